#pragma once

#include <optional>
#include <string>

// What a file says about the program it stands for: a desktop entry
// ("<id>.desktop") or an application bundle ("Name.app" with its Info.plist).
struct SProgrammDatei {
    struct Programm {
        std::string id;
        std::string name;
    };
    // None when the file is no program or names no id.
    static std::optional<Programm> lies(const std::string& pfad);
    // The name to show: the entry's Name, else the file name without ".desktop" and every ".app".
    static std::string anzeigeName(const std::string& pfad);
};

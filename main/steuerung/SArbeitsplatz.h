#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The desktop's view of running programs: which programs run, under which id
// and name, and whether they are ordinary windowed programs or background
// helpers. Main thread.
class SArbeitsplatz {
public:
    enum class Art {
        regulaer, // an ordinary program with a desktop entry
        zubehoer, // a background program or helper without one
        verboten, // never shown (hidden desktop entries)
    };
    struct Laufend {
        std::int32_t pid = 0;
        std::string id; // desktop-file or Flatpak id, else the binary's name; may be empty
        std::string name;
        Art art = Art::zubehoer;
    };

    virtual ~SArbeitsplatz() = default;
    // Every running program, in a stable order.
    virtual std::vector<Laufend> laufende() const = 0;
    // The running program a process belongs to (its own entry or that of the
    // program that started it); none when unknown.
    virtual std::optional<Laufend> fuerPid(std::int32_t pid) const = 0;
    // Where the program with this id is installed (its desktop entry), for
    // programs that do not run; none when unknown.
    virtual std::optional<std::string> ort(const std::string& id) const = 0;
};

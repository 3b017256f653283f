#pragma once

#include <QIcon>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The icon of a running program: the icon name the application gives the
// sound system, else the Icon of its desktop entry (by id, else the entry
// whose Exec, TryExec or StartupWMClass names the binary), else the theme's
// icon of that name, else the desktop's neutral program symbol, else our own.
// Lookups of desktop entries are kept for the run. Main thread.
class SProgrammSymbol {
public:
    explicit SProgrammSymbol(std::vector<std::filesystem::path> ordner);

    // The Icon value of the program's desktop entry; none without entry.
    std::optional<std::string> eintragSymbol(const std::string& id);
    // The icon to show; never null.
    QIcon fuer(const std::string& id, const std::string& symbolName);

    // An icon from an Icon value: an absolute file or a theme name; null
    // when neither gives a picture.
    static QIcon ausName(const std::string& name);
    // The last resort: a neutral sound symbol.
    static QIcon neutral();

private:
    std::vector<std::filesystem::path> ordner_;
    std::map<std::string, std::optional<std::string>> gemerkt_;
};

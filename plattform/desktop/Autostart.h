#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// Launch at login as an XDG autostart entry ("kalvero.desktop" in
// $XDG_CONFIG_HOME/autostart). The entry itself is the state: reading
// looks at what is there, so changes made by the desktop's own settings
// show up. Main thread.
class Autostart {
public:
    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
    static std::filesystem::path standardOrdner();

    explicit Autostart(std::filesystem::path ordner = standardOrdner());

    std::filesystem::path datei() const { return ordner_ / "kalvero.desktop"; }

    // True when the entry exists and is not switched off (Hidden=true or
    // X-GNOME-Autostart-enabled=false).
    bool aktiv() const;

    // Writes the entry to start the given program; none on success, else
    // the system's error (the caller words it in the interface language).
    std::optional<std::error_code> einschalten(const std::string& programm);
    // Removes the entry; a missing entry is no failure.
    std::optional<std::error_code> ausschalten();

private:
    std::filesystem::path ordner_;
};

// Desktop entry texts of the program.
namespace DesktopEintrag {

// An Exec line for the arguments, quoted and escaped as desktop entries
// require, so a path with spaces or quotes starts the right file.
std::string execZeile(const std::vector<std::string>& argumente);

// The application entry that declares the "kalvero" URL scheme
// (MimeType=x-scheme-handler/kalvero;) for the given program.
std::string anwendung(const std::string& programm);

// The autostart entry for the given program.
std::string autostart(const std::string& programm);

} // namespace DesktopEintrag

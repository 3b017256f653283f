/*
 * Reads, writes and removes the desktop entry that starts the program at login, and builds the
 * entry texts. Nothing is cached: aktiv parses the file anew on each call. einschalten gets its
 * text from DesktopEintrag::autostart, which sends the program path through execZeile, where
 * argument quoting comes first and string escaping second.
 */
#include "plattform/desktop/Autostart.h"

#include "plattform/vorgaben/DateiLesen.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string trimme(std::string s) {
    // Dropping a trailing \r lets files with CRLF line ends match the group name and values too.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    std::size_t a = 0;
    while (a < s.size() && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    return s.substr(a);
}

// Escapes for the desktop entry's string type (backslash sequences).
std::string alsWert(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\n')
            r += "\\n";
        else
            r += c;
    }
    return r;
}

} // namespace

fs::path Autostart::standardOrdner() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; a relative or empty value falls back to the home directory.
    if (xdg && *xdg == '/') return fs::path(xdg) / "autostart";
    const char* heim = std::getenv("HOME");
    return fs::path(heim ? heim : "/") / ".config" / "autostart";
}

Autostart::Autostart(fs::path ordner) : ordner_(std::move(ordner)) {}

bool Autostart::aktiv() const {
    // Only a small regular file is read: a FIFO there would block the start.
    const auto inhalt = DateiLesen::lesen(datei(), 1 << 20);
    // A missing, unreadable or oversized file (the limit is 1 MiB) counts as switched off.
    if (!inhalt.gelesen()) return false;
    std::istringstream ein(inhalt.bytes);
    bool inEintrag = false;
    std::string zeile;
    while (std::getline(ein, zeile)) {
        zeile = trimme(zeile);
        if (zeile.empty() || zeile[0] == '#') continue;
        if (zeile[0] == '[') {
            // Keys in other groups, such as desktop actions, must not decide the result.
            inEintrag = zeile == "[Desktop Entry]";
            continue;
        }
        if (!inEintrag) continue;
        const auto gleich = zeile.find('=');
        if (gleich == std::string::npos) continue;
        const std::string schluessel = trimme(zeile.substr(0, gleich));
        const std::string wert = trimme(zeile.substr(gleich + 1));
        // Either key alone switches the entry off, wherever it stands in the group; an entry with
        // neither is on.
        if (schluessel == "Hidden" && wert == "true") return false;
        if (schluessel == "X-GNOME-Autostart-enabled" && wert == "false") return false;
    }
    return true;
}

std::optional<std::error_code> Autostart::einschalten(const std::string& programm) {
    std::error_code fehler;
    fs::create_directories(ordner_, fehler);
    if (fehler) return fehler;
    // Written beside and renamed, so a half-written entry never starts anything.
    const fs::path neu = ordner_ / (".kalvero.desktop." + std::to_string(::getpid()));
    {
        std::ofstream aus(neu, std::ios::binary | std::ios::trunc);
        aus << DesktopEintrag::autostart(programm);
        // Buffered data reaches the file here, so a full disk shows up in the check below.
        aus.flush();
        if (!aus) {
            // Saved before the removal, which may change errno; EIO stands in when the stream
            // failed without setting it.
            const int nummer = errno ? errno : EIO;
            fs::remove(neu, fehler);
            return std::error_code(nummer, std::generic_category());
        }
    }
    fs::rename(neu, datei(), fehler);
    if (fehler) {
        std::error_code egal;
        fs::remove(neu, egal);
        return fehler;
    }
    return std::nullopt;
}

std::optional<std::error_code> Autostart::ausschalten() {
    std::error_code fehler;
    // Removing a missing file sets no error, so switching off twice succeeds.
    fs::remove(datei(), fehler);
    if (fehler) return fehler;
    return std::nullopt;
}

std::string DesktopEintrag::execZeile(const std::vector<std::string>& argumente) {
    std::string zeile;
    for (const auto& a : argumente) {
        if (!zeile.empty()) zeile += ' ';
        if (a.starts_with('%')) { // a field code such as %u stays bare
            zeile += a;
            continue;
        }
        const bool quoten = a.empty() || a.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
        std::string teil;
        for (char c : a) {
            // A doubled percent sign is read as a literal one: /opt/50%/k becomes /opt/50%%/k.
            if (c == '%') {
                teil += "%%";
            } else if (quoten && (c == '"' || c == '`' || c == '$' || c == '\\')) {
                teil += '\\';
                teil += c;
            } else {
                teil += c;
            }
        }
        zeile += quoten ? "\"" + teil + "\"" : teil;
    }
    // The second layer of escaping: the argument a$b is first quoted as "a\$b" and then written as
    // "a\\$b". The reader undoes the layers in reverse order.
    return alsWert(zeile);
}

std::string DesktopEintrag::anwendung(const std::string& programm) {
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Kalvero\n"
      << "Exec=" << execZeile({programm, "%u"}) << "\n"
      << "Icon=kalvero\n"
      << "Terminal=false\n"
      << "Categories=AudioVideo;Audio;Mixer;\n"
      << "MimeType=x-scheme-handler/kalvero;\n";
    return s.str();
}

// Unlike the application entry it passes no %u, as a login start has no URL to hand over.
std::string DesktopEintrag::autostart(const std::string& programm) {
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Kalvero\n"
      << "Exec=" << execZeile({programm}) << "\n"
      << "Icon=kalvero\n"
      << "Terminal=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
    return s.str();
}

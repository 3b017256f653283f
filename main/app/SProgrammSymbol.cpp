/*
 * Turns a program id and an optional icon name into a picture by trying one source after another
 * until a candidate really renders. Desktop entries are reduced to four values and matched in two
 * passes, by file name and then by command or window class. The outcome of that search is
 * remembered per id in gemerkt_, while the icons themselves are looked up again on each call.
 */
#include "main/app/SProgrammSymbol.h"

#include "main/panel/SPanelTeile.h"

#include <QFileInfo>
#include <QPixmap>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Eintrag {
    std::string symbol, exec, tryExec, wmKlasse;
};

// A file that cannot be opened yields an entry with four empty strings, which callers treat as
// having no icon.
Eintrag lies(const fs::path& datei) {
    Eintrag e;
    std::ifstream f(datei);
    bool imEintrag = false;
    for (std::string zeile; std::getline(f, zeile);) {
        if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
        if (!zeile.empty() && zeile[0] == '[') {
            // Later groups, such as desktop actions, may carry their own Icon and Exec; leaving
            // the main group keeps them from overwriting its values.
            imEintrag = zeile == "[Desktop Entry]";
            continue;
        }
        if (!imEintrag) continue;
        const auto gleich = zeile.find('=');
        if (gleich == std::string::npos) continue;
        std::string schluessel = zeile.substr(0, gleich);
        while (!schluessel.empty() && schluessel.back() == ' ')
            schluessel.pop_back();
        std::string wert = zeile.substr(gleich + 1);
        while (!wert.empty() && wert.front() == ' ')
            wert.erase(wert.begin());
        // The key must match exactly, so a localised "Icon[de]" is ignored; if a key repeats, the
        // last value wins.
        if (schluessel == "Icon") e.symbol = wert;
        if (schluessel == "Exec") e.exec = wert;
        if (schluessel == "TryExec") e.tryExec = wert;
        if (schluessel == "StartupWMClass") e.wmKlasse = wert;
    }
    return e;
}

// The file name of the command a desktop entry runs: the first word of
// Exec after an "env VAR=…" prefix, without its folder.
std::string befehl(const std::string& exec) {
    std::size_t pos = 0;
    std::string wort;
    auto naechstes = [&] {
        while (pos < exec.size() && exec[pos] == ' ')
            ++pos;
        std::string w;
        const bool zitat = pos < exec.size() && exec[pos] == '"';
        if (zitat) ++pos;
        while (pos < exec.size() && (zitat ? exec[pos] != '"' : exec[pos] != ' '))
            w += exec[pos++];
        if (zitat && pos < exec.size()) ++pos;
        return w;
    };
    wort = naechstes();
    // For "env LANG=C /usr/bin/foo %U" the words read are env, LANG=C and /usr/bin/foo, giving
    // "foo". At the end of the text the next word is empty and holds no "=", so the loop ends.
    if (fs::path(wort).filename() == "env") do
            wort = naechstes();
        while (wort.find('=') != std::string::npos);
    return fs::path(wort).filename().string();
}

std::string klein(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool hatBild(const QIcon& i) {
    // An icon made from a file name can be non-null without a loadable image, so one is rendered
    // as proof.
    return !i.isNull() && !i.pixmap(QSize(32, 32)).isNull();
}

} // namespace

SProgrammSymbol::SProgrammSymbol(std::vector<fs::path> ordner) : ordner_(std::move(ordner)) {}

std::optional<std::string> SProgrammSymbol::eintragSymbol(const std::string& id) {
    if (id.empty()) return std::nullopt;
    if (auto it = gemerkt_.find(id); it != gemerkt_.end()) return it->second;
    std::optional<std::string> gefunden;
    std::error_code f;
    // The entry named after the id.
    for (const auto& o : ordner_) {
        // The suffix is appended, since replacing the extension would cut "org.mozilla.firefox"
        // down to "org.mozilla".
        const fs::path p = o / (id + ".desktop");
        if (!fs::is_regular_file(p, f)) continue;
        const Eintrag e = lies(p);
        if (!e.symbol.empty()) gefunden = e.symbol;
        // The first folder holding the file decides, even if its entry has no Icon; the second
        // pass then still runs.
        break;
    }
    // Else the entry whose command or window class is the binary.
    const std::string k = klein(id);
    for (std::size_t i = 0; !gefunden && i < ordner_.size(); ++i) {
        if (!fs::is_directory(ordner_[i], f)) continue;
        std::vector<fs::path> dateien;
        for (const auto& d : fs::directory_iterator(ordner_[i], f))
            if (d.path().extension() == ".desktop") dateien.push_back(d.path());
        // Directory iteration has no fixed order; sorting makes the choice between several matches
        // repeatable.
        std::sort(dateien.begin(), dateien.end());
        for (const auto& d : dateien) {
            const Eintrag e = lies(d);
            if (e.symbol.empty()) continue;
            // Commands must match in case, window classes need not: "firefox" finds
            // StartupWMClass=Firefox.
            if (befehl(e.exec) == id || befehl(e.tryExec) == id ||
                (!e.wmKlasse.empty() && klein(e.wmKlasse) == k)) {
                gefunden = e.symbol;
                break;
            }
        }
    }
    // Misses are stored too, so an entry installed later is not noticed for an id already asked
    // about.
    gemerkt_[id] = gefunden;
    return gefunden;
}

QIcon SProgrammSymbol::ausName(const std::string& name) {
    if (name.empty()) return {};
    const QString n = QString::fromStdString(name);
    if (n.startsWith(QLatin1Char('/'))) {
        QIcon datei(n);
        return QFileInfo(n).isFile() && hatBild(datei) ? datei : QIcon();
    }
    QIcon thema = QIcon::fromTheme(n);
    return hatBild(thema) ? thema : QIcon();
}

QIcon SProgrammSymbol::neutral() {
    QIcon i = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (hatBild(i)) return i;
    return QIcon(QPixmap::fromImage(
        sSymbolBild(QStringLiteral("waveform.circle.fill"), 64, QColor::fromRgbF(1, 1, 1, 0.8f))));
}

QIcon SProgrammSymbol::fuer(const std::string& id, const std::string& symbolName) {
    if (QIcon i = ausName(symbolName); !i.isNull()) return i;
    if (const auto e = eintragSymbol(id))
        if (QIcon i = ausName(*e); !i.isNull()) return i;
    if (QIcon i = ausName(id); !i.isNull()) return i;
    return neutral();
}

/*
 * Holds the process-wide settings of the separation: model paths and a change callback in one
 * object built on first use, and presence flags, wish and permission in atomics. A setter stores
 * its value first and then notifies, so the callback already sees the new state. The running
 * module follows from the flags and the wish, and the active path from that module. The paths and
 * the callback have no lock, so audio threads must keep to the atomics.
 */
#include "main/ki/SKIKonfig.h"

#include <charconv>

namespace {

struct Ordner {
    std::optional<std::filesystem::path> modell, zeder;
    std::function<void()> geaendert;
};

Ordner& ordner() {
    static Ordner o;
    return o;
}

} // namespace

std::string_view rohwert(SKIModul m) {
    return m == SKIModul::standard ? "standard" : "hochwertig";
}

std::optional<SKIModul> kiModulAus(std::string_view text) {
    if (text == "standard") return SKIModul::standard;
    if (text == "hochwertig") return SKIModul::hochwertig;
    return std::nullopt;
}

// The wish counts only when both are present; with one present, that one runs whatever the wish
// says.
std::optional<SKIModul> SKIModulWahl::aktiv(bool standardDa, bool hochwertigDa, SKIModul wunsch) {
    if (standardDa && hochwertigDa) return wunsch;
    if (standardDa) return SKIModul::standard;
    if (hochwertigDa) return SKIModul::hochwertig;
    return std::nullopt;
}

bool SKIModulWahl::brauchtStandard(std::string_view funktion) {
    return funktion == "beatpause" || funktion == "nurbeat";
}

// No module compares unequal to standard, so without one the two drum functions are refused and
// other names pass.
bool SKIModulWahl::erlaubt(std::string_view funktion, std::optional<SKIModul> modul) {
    return modul == SKIModul::standard || !brauchtStandard(funktion);
}

std::optional<std::filesystem::path> SKIKonfig::modellURL() {
    return ordner().modell;
}

std::optional<std::filesystem::path> SKIKonfig::zederURL() {
    return ordner().zeder;
}

SKIModul SKIKonfig::wunsch() {
    return wunsch_.load(std::memory_order_acquire);
}

bool SKIKonfig::erlaubt() {
    return erlaubt_.load(std::memory_order_acquire);
}

// Runs on the setter's own thread before the setter returns, so a callback that calls a setter
// re-enters here. The test is needed because calling an empty std::function throws.
void SKIKonfig::gemeldet() {
    if (ordner().geaendert) ordner().geaendert();
}

void SKIKonfig::setzeModellURL(std::optional<std::filesystem::path> p) {
    standardDa_.store(p.has_value(), std::memory_order_release);
    ordner().modell = std::move(p);
    gemeldet();
}

void SKIKonfig::setzeZederURL(std::optional<std::filesystem::path> p) {
    zederDa_.store(p.has_value(), std::memory_order_release);
    ordner().zeder = std::move(p);
    gemeldet();
}

void SKIKonfig::setzeWunsch(SKIModul m) {
    wunsch_.store(m, std::memory_order_release);
    gemeldet();
}

void SKIKonfig::setzeErlaubt(bool an) {
    erlaubt_.store(an, std::memory_order_release);
    gemeldet();
}

void SKIKonfig::setzeGeaendert(std::function<void()> rueckruf) {
    ordner().geaendert = std::move(rueckruf);
}

std::optional<SKIModul> SKIKonfig::aktivesModul() {
    return SKIModulWahl::aktiv(standardDa(), zederDa(), wunsch());
}

std::optional<std::filesystem::path> SKIKonfig::aktiveURL() {
    const auto m = aktivesModul();
    if (!m) return std::nullopt;
    return *m == SKIModul::hochwertig ? zederURL() : modellURL();
}

std::string SKIFehler::text() const {
    struct Besucher {
        std::string operator()(const ModellFehlt& f) const { return "modellFehlt(\"" + f.pfad + "\")"; }
        std::string operator()(const ModellLeer& f) const { return "modellLeer(\"" + f.ausgabe + "\")"; }
        std::string operator()(const RateUnmoeglich& f) const {
            char puffer[32];
            // Gives the shortest text that reads back as the same number, so 44100.0 becomes
            // 44100; if the conversion fails, the brackets stay empty.
            const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, f.rate);
            return "rateUnmoeglich(" + std::string(puffer, fehler == std::errc{} ? ende : puffer) + ")";
        }
    };
    return std::visit(Besucher{}, fall);
}

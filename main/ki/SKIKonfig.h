#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The two separation modules: four stems, or vocals only in higher quality.
enum class SKIModul { standard, hochwertig };

std::string_view rohwert(SKIModul m);
std::optional<SKIModul> kiModulAus(std::string_view rohwert);

// Which module runs, and which functions a module allows.
struct SKIModulWahl {
    static std::optional<SKIModul> aktiv(bool standardDa, bool hochwertigDa, SKIModul wunsch);
    // The functions built on the drum stem, which only the four-stem model has.
    static bool brauchtStandard(std::string_view funktion);
    static bool erlaubt(std::string_view funktion, std::optional<SKIModul> modul);
};

// What the model manager hands the separation engine. Written on the main
// thread; the flags are read by audio threads without a lock, the folders
// only on the main thread and the engine's own queue.
class SKIKonfig {
public:
    // AI functions are offered at all. Assigning it notifies nobody.
    static inline std::atomic<bool> oeffentlich{true};
    static constexpr bool zederAngeboten = false;

    static std::optional<std::filesystem::path> modellURL();
    static std::optional<std::filesystem::path> zederURL();
    static SKIModul wunsch();
    static bool erlaubt();
    // Each write calls the change callback once, also when nothing changed.
    static void setzeModellURL(std::optional<std::filesystem::path> p);
    static void setzeZederURL(std::optional<std::filesystem::path> p);
    static void setzeWunsch(SKIModul m);
    static void setzeErlaubt(bool an);
    static void setzeGeaendert(std::function<void()> rueckruf);

    // Lock-free for audio threads.
    static bool standardDa() { return standardDa_.load(std::memory_order_acquire); }
    static bool zederDa() { return zederDa_.load(std::memory_order_acquire); }
    static std::optional<SKIModul> aktivesModul();
    static std::optional<std::filesystem::path> aktiveURL();

private:
    static void gemeldet();
    static inline std::atomic<bool> standardDa_{false}, zederDa_{false}, erlaubt_{true};
    static inline std::atomic<SKIModul> wunsch_{SKIModul::standard};
};

// Errors of the model kernels and the resampler.
struct SKIFehler {
    struct ModellFehlt {
        std::string pfad;
    };
    struct ModellLeer {
        std::string ausgabe;
    };
    struct RateUnmoeglich {
        double rate;
    };
    std::variant<ModellFehlt, ModellLeer, RateUnmoeglich> fall;

    // The case name with its payload, for the log.
    std::string text() const;
};

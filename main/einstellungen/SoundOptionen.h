#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VorgabenSpeicher;

// The program-wide options, each kept in the options store under a key
// beginning with "o.". Read once at creation; every assignment writes its key
// at once (also when the value is unchanged) and runs the option's effect.
// Main thread only.
//
// Three options feed process-wide values that other parts own: the language
// goes to SoundSprache directly; the volume curve and the route buffer go
// through the hooks of anbinden(), which the application wires at start to
// the sound chain's curve exponent and the route's buffer size (and to the
// Dock-icon policy and the main window's level).
class SoundOptionen {
public:
    enum class Feld {
        sprache,
        akzent,
        hintergrund,
        symbolStil,
        dockSymbol,
        fensterOben,
        pegelAnzeige,
        groesse,
        kurve,
        begrenzerStandard,
        puffer,
        startAusgabe,
        ausnahmen,
        geraeteAlias,
        geraeteVersteckt,
    };

    // The shared instance on the program's standard options store, created
    // on first use (thread-safe) and never destroyed.
    static SoundOptionen& gemeinsam();
    // Reads every option from the store (tests give their own store).
    explicit SoundOptionen(VorgabenSpeicher& d);
    SoundOptionen(const SoundOptionen&) = delete;
    SoundOptionen& operator=(const SoundOptionen&) = delete;

    struct Anbindung {
        std::function<void(float)> kurvenExponent;        // the chain's volume-curve exponent
        std::function<void(std::uint32_t)> pufferGroesse; // buffer of new routes, 64…4096 frames
        std::function<void(bool)> dockSymbol;             // regular (true) or accessory activation policy
        std::function<void()> fensterOben;                // re-apply the main window's level
    };
    // Installs the hooks and pushes the current curve exponent and buffer
    // size through them at once.
    void anbinden(Anbindung anbindung);

    // Called after every assignment with the field that was assigned.
    using Beobachter = std::function<void(Feld)>;
    int beobachte(Beobachter beobachter);
    void vergiss(int kennung);

    const std::string& sprache() const { return sprache_; }
    const std::string& akzent() const { return akzent_; }
    const std::string& hintergrund() const { return hintergrund_; }
    const std::string& symbolStil() const { return symbolStil_; }
    bool dockSymbol() const { return dockSymbol_; }
    bool fensterOben() const { return fensterOben_; }
    bool pegelAnzeige() const { return pegelAnzeige_; }
    const std::string& groesse() const { return groesse_; }
    const std::string& kurve() const { return kurve_; }
    bool begrenzerStandard() const { return begrenzerStandard_; }
    std::int64_t puffer() const { return puffer_; }
    const std::string& startAusgabe() const { return startAusgabe_; }
    const std::vector<std::string>& ausnahmen() const { return ausnahmen_; }
    const std::map<std::string, std::string>& geraeteAlias() const { return geraeteAlias_; }
    const std::vector<std::string>& geraeteVersteckt() const { return geraeteVersteckt_; }

    void setzeSprache(std::string wert);
    void setzeAkzent(std::string wert);
    void setzeHintergrund(std::string wert);
    void setzeSymbolStil(std::string wert);
    void setzeDockSymbol(bool wert);
    void setzeFensterOben(bool wert);
    void setzePegelAnzeige(bool wert);
    void setzeGroesse(std::string wert);
    void setzeKurve(std::string wert);
    void setzeBegrenzerStandard(bool wert);
    // Stored unchanged; new routes get it limited to 64…4096.
    void setzePuffer(std::int64_t wert);
    void setzeStartAusgabe(std::string wert);
    void setzeAusnahmen(std::vector<std::string> wert);
    void setzeGeraeteAlias(std::map<std::string, std::string> wert);
    void setzeGeraeteVersteckt(std::vector<std::string> wert);

    // "linear" → 1, "fein" → 3, anything else → 2 (exact comparison).
    static float exponent(std::string_view kurve);
    static std::uint32_t pufferGrenze(std::int64_t puffer); // limited to 64…4096

    // Panel scale: "kompakt" 0.9, "gross" 1.15, else 1.0.
    double faktor() const;
    struct Farbe {
        double rot, gruen, blau; // sRGB, opaque
        bool operator==(const Farbe&) const = default;
    };
    Farbe hintergrundFarbe() const;
    // The user's name for a device, trimmed of spaces and tabs; none when
    // there is none or it is blank.
    std::optional<std::string> geeraeteAliasFuer(std::string_view uid) const;

private:
    void gemeldet(Feld feld);

    VorgabenSpeicher& d_;
    std::string sprache_, akzent_, hintergrund_, symbolStil_;
    bool dockSymbol_ = false, fensterOben_ = false, pegelAnzeige_ = true;
    std::string groesse_, kurve_;
    bool begrenzerStandard_ = true;
    std::int64_t puffer_ = 512;
    std::string startAusgabe_;
    std::vector<std::string> ausnahmen_;
    std::map<std::string, std::string> geraeteAlias_;
    std::vector<std::string> geraeteVersteckt_;

    Anbindung anbindung_;
    std::map<int, Beobachter> beobachter_;
    int naechsteKennung_ = 1;
};

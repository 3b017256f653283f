#pragma once

#include "plattform/tasten/TastenKuerzel.h"

#include <QObject>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct SEffektEinstellung;
class TastenDienst;
class VorgabenSpeicher;
class VozurOrude;

// The DJ console's controller: switches the twelve pad entries in and out of
// the master setting, switches single pads, and keeps per pad a global key
// and a play mode (hold or toggle). It owns no audio: every switch is a
// change of the master setting through the routing controller, which saves
// and re-applies the chains. Main thread; key events arrive on it too.
class SoundDJ : public QObject {
    Q_OBJECT
public:
    // A key binding in the stored layout (macOS key code, Carbon modifier
    // mask), coded like the program's own key bindings.
    using Kuerzel = TastenKuerzel;

    // What the AI side reports; none of it exists without an AI module.
    struct KIStand {
        bool bereit = false;              // a separation model is installed
        bool laeuftImmerMit = false;      // separation can run now
        std::optional<std::string> aktiv; // "standard" or "hochwertig"
        bool oeffentlich = false;         // the AI offer is shown at all
    };

    struct Umgebung {
        VozurOrude* regie = nullptr;          // required
        VorgabenSpeicher* vorgaben = nullptr; // required: "djTasten", "djHalten", "djVorherGesamtAn"
        TastenDienst* tasten = nullptr;       // none: no global keys
        // Makes sure the key service's events are read on the main thread.
        std::function<void()> ereignisseAnschliessen;
        // Empties the app mixing desk (the desk is switched off with the pads).
        std::function<void()> mischpultLeeren;
        std::function<KIStand()> ki;
    };

    static constexpr std::string_view schluesselTasten = "djTasten";
    static constexpr std::string_view schluesselHalten = "djHalten";
    static constexpr std::string_view schluesselVorher = "djVorherGesamtAn";
    // Where unreadable stored bindings are kept, so the next save cannot destroy them.
    static constexpr std::string_view schluesselTastenUnlesbar = "djTasten.unlesbar";

    explicit SoundDJ(Umgebung umgebung, QObject* eltern = nullptr);
    ~SoundDJ() override;

    // The program's console, installed once by the shell.
    static SoundDJ& gemeinsam();
    static SoundDJ* installiert();
    static void installiere(SoundDJ* dj);

    // Installs the key receiver once, then registers the keys.
    void starten();
    // Binds (or with none unbinds) the pad's key; saves and re-registers.
    void setze(const std::string& pad, std::optional<Kuerzel> kuerzel);
    // True (hold) when unset.
    bool halten(const std::string& pad) const;
    void setzeHalten(const std::string& pad, bool halten);

    void schalte(const std::string& pad, bool an);
    bool ist(const std::string& pad) const;
    bool pultAn() const;
    void pultSchalten(bool an);

    void laenge(float sekunden);
    void schlaege(float schlaege);
    void sekundenBetrieb();
    void fahrt(float schlaege);
    void regler1(const std::string& pad, float wert);
    float wertRegler1(const std::string& pad, float standard) const;
    float schleifeSekunden() const;
    std::optional<float> schleifeSchlaege() const;
    float fahrtSchlaege() const;

    const std::map<std::string, Kuerzel>& belegung() const { return belegung_; }
    const std::map<std::string, bool>& haltenModus() const { return haltenModus_; }
    // Whether the pad's key is registered right now.
    bool aktiv(const std::string& pad) const { return refs_.count(pad) > 0; }
    KIStand kiStand() const;
    // The hot-key service the keys are registered with; none without keys.
    const TastenDienst* tastenDienst() const { return u_.tasten; }

    // A pad key went down or up (index 0…11); what the key receiver posts.
    void tasteGedrueckt(int index, bool gedrueckt);

    // The pad ids that exist only with an AI model, that use one when there,
    // and that need the standard (four-stem) model.
    static bool nurMitKI(std::string_view id);
    static bool nutztKI(std::string_view id);
    static bool brauchtStandard(std::string_view id);
    static bool erlaubt(std::string_view id, const std::optional<std::string>& modul);

signals:
    // Published state changed; views read again.
    void geaendert();

private:
    void laden();
    void registrieren();
    void sichereTasten();
    void aendereMaster(const std::function<void(std::vector<SEffektEinstellung>&)>& f);
    const std::vector<SEffektEinstellung>& master() const;

    Umgebung u_;
    std::map<std::string, Kuerzel> belegung_;
    std::map<std::string, bool> haltenModus_;
    std::map<std::string, std::uint64_t> refs_;
    bool handler_ = false;
    std::set<std::string> gedrueckt_;
};

#pragma once

#include "plattform/tasten/TastenKuerzel.h"

#include <QObject>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class SteuerungFuerTasten;
class TastenDienst;
class VorgabenSpeicher;

// The program's global keys: five actions, each with an optional binding
// stored under "tastenkuerzel" and registered system-wide with the
// signature "KALV" and the action's number. Main thread only.
class SoundTasten : public QObject {
    Q_OBJECT
public:
    // One key binding; also used by the DJ pads and the sampler pads.
    using Kuerzel = TastenKuerzel;

    enum class Aktion { fenster, alleStumm, naechsteAusgabe, lauter, leiser };
    static constexpr std::array<Aktion, 5> alleAktionen{
        Aktion::fenster, Aktion::alleStumm, Aktion::naechsteAusgabe, Aktion::lauter, Aktion::leiser};
    static std::string_view rohwert(Aktion a);
    static std::optional<Aktion> ausRohwert(std::string_view text); // exact match only
    static std::string_view titel(Aktion a);                        // German; shown through T
    static int nummer(Aktion a);

    static constexpr std::string_view schluessel = "tastenkuerzel";
    // Where an unreadable stored set is kept so the next save cannot destroy it.
    static constexpr std::string_view schluesselUnlesbar = "tastenkuerzel.unlesbar";

    // Loads the bindings; registers nothing yet.
    SoundTasten(VorgabenSpeicher& vorgaben, TastenDienst& dienst, QObject* eltern = nullptr);
    ~SoundTasten() override;

    // The shared instance on the program's options and hot-key service.
    static SoundTasten& gemeinsam();

    // The controller whose devices and window the actions use; until it is
    // set, triggered actions do nothing.
    void setzeSteuerung(SteuerungFuerTasten* steuerung) { steuerung_ = steuerung; }

    // Installs the event handling once and registers all bindings.
    void starten();
    // Binds or (with none) clears the action's binding; saves and re-registers.
    void setze(Aktion aktion, std::optional<Kuerzel> kuerzel);
    // Runs the action as if its key had been pressed.
    void ausfuehren(Aktion aktion);

    const std::map<std::string, Kuerzel>& belegung() const { return belegung_; }
    std::optional<Kuerzel> kuerzel(Aktion aktion) const;
    // The hot-key service the bindings are registered with.
    TastenDienst& dienst() const { return dienst_; }
    // Whether the action's key is registered right now.
    bool aktiv(Aktion aktion) const;

    // JSON form of a whole set; reading is strict: a missing or mistyped
    // member makes the whole document unreadable.
    static std::optional<std::map<std::string, Kuerzel>> belegungAusText(std::string_view text);
    static std::string belegungAlsText(const std::map<std::string, Kuerzel>& belegung);

    // Makes sure the service's events are read on the main thread. Every
    // owner of hot keys calls it; the first call installs the watcher, which
    // lives as long as the object given as its owner.
    static void ereignisseAnschliessen(TastenDienst& dienst, QObject* besitzer);

signals:
    void belegungGeaendert();

private:
    void laden();
    void registrieren();
    void ausloesen(int nummer);

    VorgabenSpeicher& vorgaben_;
    TastenDienst& dienst_;
    SteuerungFuerTasten* steuerung_ = nullptr;
    std::map<std::string, Kuerzel> belegung_;
    std::map<std::string, std::uint64_t> refs_;
    bool handler_ = false;
};

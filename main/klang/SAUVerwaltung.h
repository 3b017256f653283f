#pragma once

#include "main/einstellungen/SUUID.h"
#include "plattform/plugins/SPluginWirt.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SAUInstanz;
class SEffekt;
struct SEffektEinstellung;
struct SEinstellung;
struct VozurOrudeSpeicher;

// One installed effect plug-in as the effects tab offers it.
using SAUModul = SPluginModul;

// Catalogue of installed effect plug-ins and registry of their live
// instances.
//
// Every effect entry gets one instance per chain it sits in (and one per open
// editor window): an instance is never shared between chains, since a master
// entry sits in every program's chain and one shared plug-in would carry
// sound from one program into another. The instances of one entry are kept in
// step through the entry: a new one starts from the freshest state of a
// living sibling (else from the entry's stored state), a control moved in
// the editor reaches them all, and a saved state goes to the hook that
// writes it into the entry and to every sibling whose state differs.
//
// Threads: main thread only.
class SAUVerwaltung {
public:
    using ZustandHaken = std::function<void(const SUUID& eintrag, const std::vector<std::uint8_t>& zustand)>;
    using Protokoll = std::function<void(std::string_view text)>;

    // The host must outlive the registry and every instance made by it.
    explicit SAUVerwaltung(SPluginWirt& wirt, int maxBlock, Protokoll protokoll = {});
    ~SAUVerwaltung();
    SAUVerwaltung(const SAUVerwaltung&) = delete;
    SAUVerwaltung& operator=(const SAUVerwaltung&) = delete;

    // The registry the program's factory hook and windows use; none until
    // start-up sets it.
    static SAUVerwaltung* gemeinsam();
    static void setzeGemeinsam(SAUVerwaltung* v);

    std::vector<SAUModul> katalog();
    std::optional<SAUModul> modul(const std::string& kennung);

    // A new instance of the plug-in for the entry at rate fs, registered
    // under the entry. None when the identifier is empty or the plug-in is
    // not installed; a plug-in that fails to load gives an instance with
    // fehler() set. Both are written to the log. Never calls zustandSichern.
    std::shared_ptr<SAUInstanz> instanz(const SUUID& eintrag, const std::string& kennung,
                                        const std::optional<std::vector<std::uint8_t>>& zustand, float fs);

    // The living instances of an entry.
    std::vector<std::shared_ptr<SAUInstanz>> vorhanden(const SUUID& eintrag);
    // The entry was removed: its instances are released and forgotten.
    void vergessen(const SUUID& eintrag);
    // Saves the state of every entry (from one ready instance each).
    void alleSichern();
    // Moves a control of every instance of the entry.
    void setzeWert(const SUUID& eintrag, int regler, float wert);

    // Where saved states go (the program's settings); read on every save.
    ZustandHaken zustandSichern;

    // The effect factory's construction of an audio-unit slot with this registry.
    std::shared_ptr<SEffekt> neuerEffekt(const SEffektEinstellung& eintrag, float fs);

    // Writes a state into the first entry of the setting with this id. False
    // when the setting holds no such entry or the entry already holds exactly
    // these bytes.
    static bool zustandEintragen(SEinstellung& einstellung, const SUUID& eintrag,
                                 const std::vector<std::uint8_t>& zustand);

    // The write-back into the settings record: the first program whose
    // setting holds the entry gets the state, else the master setting does
    // (master entries have plug-in states to keep as well). Tells where it
    // changed something, or none when no setting holds the entry or the
    // entry already holds exactly these bytes; the caller then saves and
    // reconciles.
    struct ZustandOrt {
        std::string programm; // empty for the master setting
        bool gesamt = false;
    };
    static std::optional<ZustandOrt> zustandEintragen(VozurOrudeSpeicher& speicher, const SUUID& eintrag,
                                                      const std::vector<std::uint8_t>& zustand);

private:
    struct Vergleich {
        bool operator()(const SUUID& a, const SUUID& b) const { return a.bytes < b.bytes; }
    };

    void gesichert(SAUInstanz& quelle, const std::vector<std::uint8_t>& zustand);
    void schreibe(const std::string& text);

    SPluginWirt& wirt_;
    int maxBlock_;
    Protokoll protokoll_;
    std::map<SUUID, std::vector<std::weak_ptr<SAUInstanz>>, Vergleich> instanzen_;
};

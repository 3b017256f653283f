#pragma once

#include "main/einstellungen/VozurOrudeSpeicher.h"
#include "main/steuerung/SGeraetKlasse.h"
#include "main/steuerung/SNachbarn.h"
#include "main/steuerung/SProgramm.h"
#include "main/steuerung/SZeitgeber.h"
#include "plattform/audio/AudioSystem.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class SArbeitsplatz;
class SSchlafQuelle;
class SoundGeraete;
class SoundRegeln;
class SoundWeg;

// The controller of per-program sound: it keeps the running programs and the
// settings record, decides once a second and on every change which program
// is routed with which effective setting to which devices, builds and ends
// the routes, guards calls and recordings, follows device changes and runs
// the rules. Main thread only; published state changes are signalled.
class VozurOrude : public QObject {
    Q_OBJECT

public:
    using Speicher = VozurOrudeSpeicher;
    using Profil = VozurOrudeProfil;

    static constexpr std::string_view djMixerID = "kalvero.dj-mixer";
    static constexpr std::array<double, 3> nachfassSekunden{0.4, 1.5, 4.0};
    // Routes with a chain of their own at once. Each plays into its device
    // as one stream, and PipeWire mixes at most 128 streams into one device;
    // past that every further link fails, and a route whose output cannot be
    // linked fails and is rebuilt over and over while its program is muted.
    // The rest is left for programs that play directly and for the moment
    // a route is replaced. Programs past it play unprocessed at their own
    // level, with a note.
    static constexpr std::size_t wegGrenze = 100;
    static constexpr std::string_view grenzeMeldung =
        "Nicht bearbeitet: Kalvero bearbeitet höchstens 100 Programme zugleich – dieses klingt unverändert";

    // Where the settings record is read from and written to.
    struct Ablage {
        struct Geladen {
            std::optional<Speicher> speicher;
            std::vector<std::string> hinweise;
        };
        std::function<Geladen()> laden;
        std::function<void(const Speicher&)> sichern;
    };
    // The app options the controller and its device list read.
    struct Optionen {
        std::function<std::vector<std::string>()> ausnahmen;
        std::function<std::string()> startAusgabe;
        std::function<std::optional<std::string>(const std::string&)> geraeteAlias;
        std::function<std::vector<std::string>()> geraeteVersteckt;
    };
    // Everything the controller works with; the pointers must outlive it.
    struct Umgebung {
        AudioSystem* audio = nullptr;
        SZeitgeber* zeit = nullptr;
        SArbeitsplatz* arbeitsplatz = nullptr;
        SSchlafQuelle* schlaf = nullptr; // may be null
        Ablage ablage;
        Optionen optionen;
        std::function<void(std::string_view)> protokoll; // the event log
        SDJPlayerDienst* dj = nullptr;                   // may be null: no player
        SMixDienst* mix = nullptr;                       // may be null: no desk
        SDemoMusik* demoMusik = nullptr;                 // may be null
        STastenStarter tasten;
        bool demo = false;
        std::int32_t eigenePid = 0;
    };

    explicit VozurOrude(Umgebung umgebung, QObject* eltern = nullptr);
    ~VozurOrude() override;

    // The program's controller, installed once by the application shell.
    static VozurOrude& gemeinsam();
    static void installiere(VozurOrude* steuerung);

    // --- Start, clock, pause.
    void starten();
    void pausieren(bool an);
    void alleBeenden();
    // The program ends: every route ends, and none is built again, whatever
    // comes due meanwhile (the hand-back of a hundred routes takes seconds,
    // and the clock's next tick would otherwise build them all anew).
    void aufhoeren();
    // A call uses the default output's microphone. Routes keep running
    // through a call (routing on PipeWire never touches the call's own
    // streams); this only guards what would play into the call's headset.
    bool anrufSchutzAktiv() const;

    // --- Reconciliation and the effective setting.
    void abgleichen();
    SEinstellung einstellung(const std::string& id) const;
    SEinstellung wirksam(const std::string& id) const;
    struct Ziel {
        std::string schluessel;
        std::string haupt;
        std::vector<std::string> weitere;
        bool operator==(const Ziel&) const = default;
    };
    Ziel ziel(const SEinstellung& s) const;
    Ziel zielFuer(const SEinstellung& s, const SProgramm& prog) const;
    SEinstellung mitGesamt(const SEinstellung& a) const;
    std::pair<SGeraetKlasse, std::optional<std::string>> erkannteKlasse() const;
    void gesamtAnpassenSetzen(bool an);

    // --- Levels, spectra, visible programs.
    float pegelLive(const std::string& id) const;
    std::optional<std::array<float, 16>> spektrum(const std::string& id) const;
    std::array<float, 16> spektrumGesamt() const;
    void spektrumAn(const std::string& id, bool an);
    void visualAnmelden(bool an);
    std::vector<SProgramm> sichtbar() const;
    // A program that does not run, by its desktop entry or binary; adds it as favourite.
    void programmHinzufuegen(const std::string& pfad);

    // --- Device changes and automatic switching.
    void geraetewechsel();
    void standardAusgangPruefen();
    void geraeteAenderung();
    bool autoGeraet(const SGeraet& g) const;
    void setzeAutoGeraet(const SGeraet& g, bool an);
    void setzeAutoUmschalten(bool an);
    void setzeAutoMikrofon(bool an);

    // --- Import of another program's settings.
    static std::string soundSourceDatei();
    bool soundSourceVorhanden() const;
    void ausSoundSourceUebernehmen();
    // The same from a given file (tests, and a file the user picks).
    void ausSoundSourceUebernehmen(const std::string& datei);

    // --- Editing operations.
    void aendere(const std::string& id, const std::function<void(SEinstellung&)>& aenderung);
    void aendereGesamt(const std::function<void(SEinstellung&)>& aenderung);
    void gesamtSchalten(bool an);
    void zuruecksetzen(const std::string& id);
    bool favorit(const std::string& id) const;
    void favoritUmschalten(const std::string& id);
    void alleZeigen(bool an);
    void profilSpeichern(const std::string& name);
    void profilLaden(const Profil& profil);
    void profilLoeschen(const Profil& profil);
    void setzeLautStufe(std::int64_t stufe);
    void regelnAendern(const std::function<void(std::vector<SRegel>&)>& aenderung);
    void regelMerkerSetzen(const std::map<std::string, std::string>& merker);
    void abgleichenNachRegel();
    // True when the group was made: at least two UIDs and a name that is
    // not empty once SGruppe::bereinigterName has trimmed it.
    bool gruppeAnlegen(const std::string& name, const std::vector<std::string>& uids);
    void gruppeLoeschen(const std::string& id);
    void meldeHinweis(const std::string& text);
    // A hint that stays until the user closes it or it is taken back (when
    // the user did what it explains); a passing hint shows over it meanwhile.
    void meldeDauerHinweis(const std::string& text);
    void dauerHinweisSchliessen();
    void setzeDjMixerDa(bool da);

    // --- Published state.
    const std::vector<SProgramm>& programme() const { return programme_; }
    const Speicher& speicher() const { return speicher_; }
    const std::map<std::string, std::string>& meldungen() const { return meldungen_; }
    const std::map<std::string, float>& pegel() const { return pegel_; }
    int aktiveWege() const { return aktiveWege_; }
    const std::optional<std::string>& hinweis() const { return hinweis_; }
    const std::optional<std::string>& dauerHinweis() const { return dauerHinweis_; }
    bool pausiert() const { return pausiert_; }
    bool freigabeFehlt() const { return freigabeFehlt_; }
    // The audio server is out of reach; the audio system reconnects by itself.
    bool verbindungFehlt() const { return verbindungFehlt_; }
    bool djMixerDa() const { return djMixerDa_; }
    bool mikroInBenutzung() const { return mikroInBenutzung_; }
    int visualZaehler() const { return visualZaehler_; }

    SoundGeraete& geraete() { return *geraete_; }
    const SoundGeraete& geraete() const { return *geraete_; }
    SArbeitsplatz& arbeitsplatz() const { return *u_.arbeitsplatz; }
    SZeitgeber& zeit() const { return *u_.zeit; }
    // The running route of a program, for views and tests; null when none.
    const SoundWeg* weg(const std::string& id) const;
    std::vector<std::string> wegIds() const;

signals:
    void programmeGeaendert();
    void speicherGeaendert();
    void meldungenGeaendert();
    void pegelGeaendert();
    void aktiveWegeGeaendert();
    void hinweisGeaendert();
    void pausiertGeaendert();
    void freigabeFehltGeaendert();
    void verbindungFehltGeaendert();
    void djMixerDaGeaendert();

private:
    friend class SoundRegeln;
    void takt();
    void programmeLesen(const std::vector<SProzess>& prozesse);
    void prozesseGeaendert();
    void vorgabeSetzen();
    void beenden(const std::string& id, const std::optional<std::string>& grund = std::nullopt);
    // `melden`: a route that ended by itself is said in the log (meldeAusfall).
    void entferneWeg(const std::string& id, bool melden = true);
    void meldeAusfall(const std::string& id, const SoundWeg& w);
    void entferneAlleWege();
    void abgleichenEinmal();
    void verbindungPruefen();
    void verschieben(const SProgramm& prog, const std::set<std::uint32_t>& P, const SEinstellung& s,
                     const Ziel& z);
    void laden();
    void sichern();
    void zeigeHinweis(const std::string& text) { meldeHinweis(text); }
    void protokoll(std::string_view text) const;
    std::vector<std::string> ausnahmen() const;
    bool istAusnahme(const std::string& id) const;
    void setzeMeldungen(std::map<std::string, std::string> m);
    void setzeAktiveWege(int n);
    void speicherGeaendertMelden() { emit speicherGeaendert(); }
    std::optional<SProgramm> ruhendes(const std::string& id) const;
    const SProgramm& djMixerProgramm() const;

    Umgebung u_;
    SMixDienst standardMix_;
    SDJPlayerDienst standardDj_;
    SDemoMusik standardDemo_;
    std::unique_ptr<SoundGeraete> geraete_;
    std::unique_ptr<SoundRegeln> regeln_;

    std::vector<SProgramm> programme_;
    Speicher speicher_;
    std::map<std::string, std::string> meldungen_;
    std::map<std::string, float> pegel_;
    int aktiveWege_ = 0;
    std::optional<std::string> hinweis_;
    std::optional<std::string> dauerHinweis_;
    std::set<std::string> bekannteAusgaenge_;
    bool automatikErsterLauf_ = true;
    std::optional<std::string> vorherAusgang_;
    std::optional<std::string> automatikGeraet_;
    SZeitgeber::Griff hinweisAufgabe_;
    std::vector<SZeitgeber::Griff> abos_;
    bool pausiert_ = false;
    bool aufgehoert_ = false;
    // Routes whose program's streams did not arrive: the next pass replaces them.
    std::set<std::string> neuAufbauen_;
    bool mikroInBenutzung_ = false;
    double wachAb_ = -1e300; // no routes before this time (sleep and the wait after it)
    bool freigabeFehlt_ = false;
    bool verbindungFehlt_ = false;
    std::uint64_t gesehenAbbrueche_ = 0;
    std::map<std::string, int> stillZaehler_;
    std::vector<std::string> wartend_; // routes whose streams did not arrive at the last tick
    std::map<std::string, std::unique_ptr<SoundWeg>> wege_;
    std::map<std::string, std::set<std::uint32_t>> wegProzesse_;
    std::map<std::string, std::string> wegZiel_;
    // What the audio system does with new streams, as last given.
    AudioSystem::StromVorgabe vorgabe_;
    // Per program: the other ids its streams came under this session.
    std::map<std::string, std::set<std::string>> bundles_;
    std::map<std::string, SEinstellung> wegEinstellung_;
    // Programs left unprocessed because wegGrenze routes run; their new
    // streams do not wait for a route.
    std::set<std::string> ueberGrenze_;
    // Programs whose route failed to start: no event says when a new try
    // would work (a session manager settling, a device coming up), so the
    // tick tries again after a wait that doubles with each failure.
    struct NeuerVersuch {
        double wann = 1e300;
        double abstand = 0.0;
    };
    std::map<std::string, NeuerVersuch> neuerVersuch_;
    SZeitgeber::Griff timer_;
    int nachfassenNummer_ = 0;
    bool gestartet_ = false;
    bool djMixerDa_ = false;
    mutable std::optional<SProgramm> djMixerProgramm_;
    int visualZaehler_ = 0;
    // The reconciliation never runs inside itself; a call while it runs asks for one more pass.
    bool imAbgleich_ = false;
    bool nochmalAbgleichen_ = false;
    // Shared with delayed tasks so that they do nothing once the controller is gone.
    std::shared_ptr<VozurOrude*> selbst_;
};

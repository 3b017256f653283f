#pragma once

#include "main/djplayer/SDJAktion.h"
#include "main/djplayer/SDJAnsagen.h"
#include "main/djplayer/SDJDeckAnzeige.h"
#include "main/djplayer/SDJDirigentBasis.h"
#include "main/djplayer/SDJEintrag.h"
#include "main/djplayer/SDJExtern.h"
#include "main/djplayer/SDJFeinwelle.h"
#include "main/djplayer/SDJFeld.h"
#include "main/djplayer/SDJGesangStand.h"
#include "main/djplayer/SDJGriffStand.h"
#include "main/djplayer/SDJLeistungsStand.h"
#include "main/djplayer/SDJMeta.h"
#include "main/djplayer/SDJPegelAbgleich.h"
#include "main/djplayer/SDJSpurwelle.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/steuerung/SNachbarn.h"
#include "main/steuerung/SZeitgeber.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class SMixRekorderDatei;
class SDJMusikApp;
class SPlayerAusgabe;
class SPlayerDeck;
class SPlayerStems;
class SPlayerStemsAuftrag;
class SPlayerMischer;
class SPlayerTitel;
class SPlayerWarteschlange;
class VorgabenSpeicher;

// The one observable model of the two-deck DJ player. It owns the player
// engine (mixer, queue, output), keeps the two play lists and the queue of
// tracks to play next, puts tracks on the decks, turns every action of a
// user, of the automatic DJ or of the controller into engine commands and
// publishes the decks' state twenty times a second.
//
// Main thread only. Published fields are SDJFeld members: each write emits
// geaendert(feld) after the value changed. Background jobs (analysis, loads,
// metadata) run on a thread pool and come back through queued calls that die
// with the model. Time and delayed steps come from an injected SZeitgeber.
class SoundDJPlayer final : public QObject {
    Q_OBJECT
public:
    // One value per published field; geaendert() names the field written.
    enum class Feld {
        listen,
        decks,
        fein,
        winkel,
        tempoRegler,
        eq,
        filter,
        kanalLaut,
        crossfader,
        master,
        meldung,
        geraete,
        geraetUID,
        padsAn,
        pultPads,
        vorhoerDeck,
        vorhoerUID,
        vorhoerLaut,
        mixShow,
        mixerAlle,
        gesangLaut,
        aufbauArt,
        spurwelle,
        reglerIst,
        kiDJ,
        eifer,
        ansagenAn,
        refrainAn,
        zwischenspieleAn,
        ansageKIStimme,
        ansageStimme,
        gesamtEQAufMischpult,
        djName,
        planText,
        aufnahmeLaeuft,
        aufnahmeSekunden,
        letzteAufnahme,
        stemFortschritt,
        stemsBereit,
        stemGain,
        stemEffekt,
        aufbauLaeuft,
        schleife,
        wiederholen,
        fortschrittUebergang,
        vorgemerkt,
        meta,
        uebergangInSek,
        geplanterStil,
        pegel,
        hotCues,
        stellenStand,
        gesang,
        externe,
    };
    Q_ENUM(Feld)

    using Pfad = std::filesystem::path;
    using Titel = std::shared_ptr<SPlayerTitel>;

    // What the model works with; every member has a working default.
    struct Umgebung {
        VorgabenSpeicher* vorgaben = nullptr; // nullptr: VorgabenSpeicher::standard()
        SZeitgeber* zeitgeber = nullptr;      // nullptr: a Qt timer clock
        std::optional<bool> demo;             // none: SoundDemo::an()
        std::optional<Pfad> cacheOrdner;      // analysis cache; none: the queue's default
        // The audio output for the mixer; empty: the player output on the
        // program's audio system.
        std::function<std::unique_ptr<SPlayerAusgabe>(std::shared_ptr<SPlayerMischer>)> ausgabe;
        // The controller's reconciliation (after gesamtEQAufMischpult changes).
        std::function<void()> abgleichen;
        // The controller's djMixerDa flag.
        std::function<void(bool)> mixerDa;
        // Runs a background job; empty: the global thread pool.
        std::function<void(std::function<void()>)> hintergrund;
        // The mix recorder, its clock and the recordings' folder; empty:
        // the program's shared recorder, its clock and folder.
        SMixRekorderDatei* rekorder = nullptr;
        std::function<double()> uhr;
        std::function<std::string()> aufnahmeOrdner;
        // A random number in [0, 1); empty: the system's generator.
        std::function<double()> zufall;
        // The music player's remote control; nullptr: SDJMusikApp::gemeinsam().
        SDJMusikApp* musikApp = nullptr;
    };

    SoundDJPlayer();
    explicit SoundDJPlayer(Umgebung u, QObject* eltern = nullptr);
    ~SoundDJPlayer() override;

    // The shared instance, created on first use with the environment given
    // to einrichten() (or the defaults); lives until the program ends.
    static SoundDJPlayer& gemeinsam();
    static bool gibtEs();
    static void einrichten(Umgebung u); // before the first gemeinsam()

    // The conductor the program builds for each model (set before gemeinsam()).
    using DirigentBau = std::function<std::unique_ptr<SDJDirigentBasis>(SoundDJPlayer&)>;
    static void setzeDirigentBau(DirigentBau bau);
    // Performance-layer objects built with each model; their tick steps run
    // in registration order within each step kind.
    using LeistungBau = std::function<std::unique_ptr<SDJLeistungBasis>(SoundDJPlayer&)>;
    static void leistungBauHinzufuegen(LeistungBau bau);
    void leistungAnmelden(std::unique_ptr<SDJLeistungBasis> l);
    // The harmonic play order: (bpm, key) per track → permutation of indices.
    using HarmonischeFolge =
        std::function<std::vector<int>(const std::vector<std::pair<double, std::int64_t>>&)>;
    static void setzeHarmonischeFolge(HarmonischeFolge f);

    // ---- Owned engine ----
    SPlayerMischer& mischer() { return *mischer_; }
    SPlayerWarteschlange& warte() { return *warte_; }
    SPlayerAusgabe* ausgabe() { return ausgabe_.get(); }
    SDJDirigentBasis& dirigent() { return *dirigent_; }
    SZeitgeber& zeitgeber() { return *zeit_; }
    bool demo() const { return demo_; }

    // ---- Published state ----
    SDJFeld<std::array<std::vector<SDJEintrag>, 2>> listen{*this, int(Feld::listen)};
    SDJFeld<std::array<SDJDeckAnzeige, 2>> decks{*this, int(Feld::decks)};
    SDJFeld<std::array<SDJFeinwelle, 2>> fein{*this, int(Feld::fein)};
    SDJFeld<std::array<double, 2>> winkel{*this, int(Feld::winkel), {0, 0}};
    SDJFeld<std::array<double, 2>> tempoRegler{*this, int(Feld::tempoRegler), {1, 1}};
    SDJFeld<std::array<std::array<double, 3>, 2>> eq{
        *this, int(Feld::eq), {{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}}};
    SDJFeld<std::array<double, 2>> filter{*this, int(Feld::filter), {0.5, 0.5}};
    SDJFeld<std::array<double, 2>> kanalLaut{*this, int(Feld::kanalLaut), {1, 1}};
    SDJFeld<double> crossfader{*this, int(Feld::crossfader), 0.5};
    SDJFeld<double> master{*this, int(Feld::master), 1.0};
    SDJFeld<std::optional<std::string>> meldung{*this, int(Feld::meldung)};
    struct Geraet {
        std::string uid;
        std::string name;
        bool operator==(const Geraet&) const = default;
    };
    SDJFeld<std::vector<Geraet>> geraete{*this, int(Feld::geraete)};
    // Reads the output devices anew; `geraete` changes only when their UIDs
    // or order do, not on a new name.
    void geraeteAuffrischen();
    SDJFeld<std::optional<std::string>> geraetUID{*this, int(Feld::geraetUID)};
    SDJFeld<std::set<std::string>> padsAn{*this, int(Feld::padsAn)};
    SDJFeld<std::set<std::string>> pultPads{*this, int(Feld::pultPads)};
    SDJFeld<std::optional<int>> vorhoerDeck{*this, int(Feld::vorhoerDeck)};
    SDJFeld<std::optional<std::string>> vorhoerUID{*this, int(Feld::vorhoerUID)}; // "djVorhoerGeraet"
    SDJFeld<double> vorhoerLaut{*this, int(Feld::vorhoerLaut), 0.7};              // "djVorhoerLaut"
    SDJFeld<std::optional<SDJMixStand>> mixShow{*this, int(Feld::mixShow)};
    SDJFeld<std::optional<std::string>> mixerAlle{*this, int(Feld::mixerAlle)};
    SDJFeld<double> gesangLaut{*this, int(Feld::gesangLaut), 1.0}; // "djGesangLaut"
    SDJFeld<int> aufbauArt{*this, int(Feld::aufbauArt), 0};        // SDJAufbauArt index, 0 = aufbau
    SDJFeld<std::array<SDJSpurwelle, 2>> spurwelle{*this, int(Feld::spurwelle)};
    // Knob positions the audience hears per deck: bass, mid, high, filter, level.
    SDJFeld<std::array<std::array<double, 5>, 2>> reglerIst{
        *this, int(Feld::reglerIst), {{{0.5, 0.5, 0.5, 0.5, 1.0}, {0.5, 0.5, 0.5, 0.5, 1.0}}}};
    SDJFeld<bool> kiDJ{*this, int(Feld::kiDJ), false};
    SDJFeld<double> eifer{*this, int(Feld::eifer), 0.5};
    SDJFeld<bool> ansagenAn{*this, int(Feld::ansagenAn), true};                        // "djAnsagen"
    SDJFeld<bool> refrainAn{*this, int(Feld::refrainAn), true};                        // "djRefrain"
    SDJFeld<bool> zwischenspieleAn{*this, int(Feld::zwischenspieleAn), true};          // "djZwischenspiele"
    SDJFeld<bool> ansageKIStimme{*this, int(Feld::ansageKIStimme), false};             // "djAnsageKIStimme"
    SDJFeld<std::int64_t> ansageStimme{*this, int(Feld::ansageStimme), 0};             // "djAnsageStimme"
    SDJFeld<bool> gesamtEQAufMischpult{*this, int(Feld::gesamtEQAufMischpult), false}; // "djGesamtEQ"
    SDJFeld<std::string> djName{*this, int(Feld::djName)};                             // "djName"
    SDJFeld<std::string> planText{*this, int(Feld::planText)};
    SDJFeld<bool> aufnahmeLaeuft{*this, int(Feld::aufnahmeLaeuft), false};
    SDJFeld<int> aufnahmeSekunden{*this, int(Feld::aufnahmeSekunden), 0};
    SDJFeld<std::optional<Pfad>> letzteAufnahme{*this, int(Feld::letzteAufnahme)};
    SDJFeld<std::array<std::optional<double>, 2>> stemFortschritt{*this, int(Feld::stemFortschritt)};
    SDJFeld<std::array<bool, 2>> stemsBereit{*this, int(Feld::stemsBereit), {false, false}};
    SDJFeld<std::array<std::array<float, 4>, 2>> stemGain{
        *this, int(Feld::stemGain), {{{1, 1, 1, 1}, {1, 1, 1, 1}}}};
    SDJFeld<std::optional<SDJStemStand>> stemEffekt{*this, int(Feld::stemEffekt)};
    SDJFeld<bool> aufbauLaeuft{*this, int(Feld::aufbauLaeuft), false};
    SDJFeld<std::array<int, 2>> schleife{*this, int(Feld::schleife), {0, 0}};
    SDJFeld<std::array<SDJStellenStand, 2>> stellenStand{*this, int(Feld::stellenStand)};
    SDJFeld<bool> wiederholen{*this, int(Feld::wiederholen), true};
    SDJFeld<std::optional<double>> fortschrittUebergang{*this, int(Feld::fortschrittUebergang)};
    SDJFeld<std::vector<Pfad>> vorgemerkt{*this, int(Feld::vorgemerkt)};
    SDJFeld<std::map<Pfad, SDJMeta>> meta{*this, int(Feld::meta)};
    SDJFeld<std::optional<int>> uebergangInSek{*this, int(Feld::uebergangInSek)};
    SDJFeld<std::string> geplanterStil{*this, int(Feld::geplanterStil)};
    SDJFeld<std::array<float, 2>> pegel{*this, int(Feld::pegel), {0, 0}};
    SDJFeld<std::array<std::array<double, 4>, 2>> hotCues{
        *this, int(Feld::hotCues), {{{-1, -1, -1, -1}, {-1, -1, -1, -1}}}};
    SDJFeld<std::optional<SDJGesangStand>> gesang{*this, int(Feld::gesang)}; // the running vocal swap
    // Per deck the track the music player plays instead of the engine; at
    // most one is set.
    using SDJExtern = ::SDJExtern;
    SDJFeld<std::array<std::optional<SDJExtern>, 2>> externe{*this, int(Feld::externe)};

    // ---- Unpublished state other parts keep in the model ----
    std::array<SDJStellenStand, 2> stellenMerker;
    bool cueSelbstGestartet = false;
    double cuePlatz = 0;
    double cueReglerStart = 0.5;
    std::optional<int> cueWartetBisSteht;
    int mixNummer = 0;
    std::vector<SDJTechnik> mixVerlauf;
    float gesangBasis = 1.0f;
    int gesangNummer = 0;
    int gesangAlter = 0;
    std::vector<std::string> spruchVerlauf;
    std::string aufbauHinweis;
    int aufbauNummer = 0;
    int kiShowUebergaenge = 0;
    int kiShowZaehler = 0;
    int stemEffektNummer = 0;
    double letzterKIDrop = -1e300; // zeitgeber time; the distant past
    std::optional<int> letzteUebergangSek;
    double aufnahmeStart = 0;
    std::map<std::string, SEffektEinstellung> pultEffekte;
    std::optional<std::string> pultSpur;
    SEinstellung mixerBasis;
    bool rollAufStimme = false;
    int stimmenRollZaehler = 0; // vocal rolls switched on so far
    bool rollHalb = false;
    bool demoFest = false;
    std::optional<std::array<bool, 2>> demoSpielt;
    std::optional<std::pair<int, std::string>> demoCountdown;
    std::map<Pfad, SDJEintrag> analysen;
    std::map<std::string, std::vector<double>> hotCueSpeicher; // file path → four seconds, −1 empty
    std::array<std::optional<double>, 2> schiebeZiel;
    std::array<std::int64_t, 2> stemTitel{0, 0};
    std::array<std::shared_ptr<SPlayerStemsAuftrag>, 2> stemAuftrag;
    double letzterAbruf = -1e300; // the last state poll of the music player
    SZeitgeber::Griff fadeZeitgeber;
    bool laeuft() const { return laeuft_; }

    // The identity number of a track object (0 for none).
    static std::int64_t kennung(const SPlayerTitel* t);
    // A gain in dB as a knob position 0…1 (0.5 = 0 dB).
    static double lageAusDB(double db);
    // Knob value 0…1 → EQ gain in dB: the lower half cuts to −24, the upper boosts to +6.
    static double dbAusLage(double x);

    // From now on settings, play lists and hot cues go to this store and no
    // longer to the user's (the self-test's own store).
    void vorgabenUmlenken(std::unique_ptr<VorgabenSpeicher> v);

    // ---- Start-up and shutdown ----
    void starten();
    void beenden();
    // Headphone pre-listening ends (the DJ window's closing).
    void vorhoerenBeenden();
    // One 20 Hz step; the clock started by starten() calls it.
    void tick();

    // ---- Play lists and queue ----
    static const std::vector<std::string>& audioEndungen();
    static bool istMusik(const Pfad& url);
    // Folders replaced by everything below them at any depth, sorted by path;
    // a folder that cannot be listed gives nothing. Other paths stay as they
    // are. Links inside a folder are not followed; the walk stops after
    // ordnerHoechstens entries in all.
    static std::vector<Pfad> ordnerAufklappen(const std::vector<Pfad>& urls);
    static constexpr std::size_t ordnerHoechstens = 20000;
    struct Aufgeklappt {
        std::vector<Pfad> pfade;
        bool gekappt = false; // the cap ended the walk
    };
    // The same, counting the entries read in `gelesen` (any thread).
    static Aufgeklappt ordnerAufklappen(const std::vector<Pfad>& urls, std::atomic<std::size_t>& gelesen,
                                        std::size_t hoechstens = ordnerHoechstens);
    // Dropped or chosen paths: folders walked on a worker (progress in
    // meldung while it takes long), then `fertig` gets the music files in
    // the given order on the main thread; none at all gives the message.
    void musikLesenDann(std::vector<Pfad> urls, std::function<void(std::vector<Pfad>)> fertig);
    void hinzufuegen(const std::vector<Pfad>& urls, int seite, std::optional<int> an = std::nullopt);
    void titelLegen(const Pfad& url, int seite, std::optional<int> vor = std::nullopt);
    void inAndereListe(int seite, int index);
    void entfernen(int seite, int index);
    void verschieben(int seite, int von, int nach);
    void leeren(int seite);
    void sortiereNachTempo(int seite);
    void sortiereHarmonisch(int seite);
    void vormerken(const Pfad& url, bool vorn);
    void vormerkungEntfernen(int index);
    void vormerkungNachVorn(int index);
    void analysiereOffene();
    bool analyseLaeuft() const { return analyseLaeuft_; }

    // ---- Putting tracks on decks ----
    void aufDeckLegen(const Pfad& url, int deck, int versuch = 0);
    void laden(int deck, const Pfad& url, std::optional<int> seite = std::nullopt,
               std::optional<int> index = std::nullopt, std::function<void()> danach = {});
    void alsNaechstes(const Pfad& url);
    // Files and folders dropped on a deck; true at once (the drop is taken).
    bool dateienAbgelegt(const std::vector<Pfad>& urls, int deck);
    void ladeFuerMischer(const Pfad& url, std::function<void()> danach = {});

    // ---- Track metadata ----
    void metaHolen(const Pfad& url);
    std::string name(const std::optional<Pfad>& url, const std::string& ersatz) const;
    std::optional<QImage> cover(const std::optional<Pfad>& url) const;

    // ---- Deck transport and cues ----
    void abspielen(int deck);
    bool deckSpielt(int deck) const;
    bool deckGeladen(int deck) const;
    void alleAnhalten();
    bool spieltIrgendwas() const;
    void schiebe(int deck, double sek);
    void schiebeEnde(int deck);
    void cueSetzen(int deck);
    std::optional<double> cueSekunden(int deck) const;
    void cue(int deck);
    void hotCue(int deck, int nr);
    void hotCueLoeschen(int deck, int nr);
    void springe(int deck, double bruchteil);
    void synchronisieren(int deck);
    void tempoSetzen(int deck, double wert);
    void kill(int deck, int band, bool an);
    void uebergangJetzt();
    void deckAnhalten(int deck);

    // ---- Decks played by the music player ----
    SDJMusikApp& musikApp() const;
    bool istExtern(int deck) const { return externe()[std::size_t(deck == 1)].has_value(); }
    void externLaden(int deck, const Pfad& url);
    void externFreigeben(int deck);
    void externUebergang();
    void externTakt();
    // The music player's volume 0…100 for a deck: crossfader, channel fader, master.
    int externLautstaerke(int deck) const;
    void reglerAnwenden();
    // Animated knob moves: to a target, or (none) back to where the knob
    // stood before its first move. The clock advances them every tick.
    void reglerGriff(int deck, const std::string& regler, std::optional<double> ziel, double sekunden);
    void reglerGriffeSchritt();
    void reglerGriffeBeenden();
    // Running moves by deck number followed by knob name.
    std::map<std::string, SDJGriffStand> griffe;

    // ---- Vocal swap, vocal shift and instant mix-in ----
    // The vocals of deck `von` over the music of the other deck; a second
    // press with the same deck ends it. Refusals go to meldung.
    void gesangUmschalten(int von);
    // None when the swap started, else the translated refusal (meldung untouched).
    std::optional<std::string> gesangStarten(int von);
    // A running vocal swap and its companions end (loops, build-up, stem effect).
    void gesangBeenden();
    void gesangLautSetzen(double wert);
    // The clock's per-tick follow-up of a running swap.
    void gesangWaechter();
    // The loudness factor for the vocals of deck q over the other deck.
    std::optional<float> gesangFaktor(int q) const;
    // Jumps deck a so that its bar phase equals deck b's (both need a beat grid).
    static void taktAngleich(SPlayerDeck& a, SPlayerDeck& b);
    // The jump in beats that brings bar phase pa to pb, within −2…2; 0 when
    // it is only a few hundredths.
    static double taktSprung(double pa, double pb);
    // How far a tempo is from a track's tempo, allowing half and double tempo.
    static double tempoAbstand(double bezug, double bpm);
    void gesangVerschieben(int takte);
    void gesangNaechsteStelle();
    void sofortReinmischen(const Pfad& url);
    // Where a track sings: a stretch of continuous singing (start in seconds)
    // and the vocal phrase onsets of a per-stem waveform. The layers above
    // register them; without them no stretch and no onset is found.
    using GesangStellenSuche = std::function<std::optional<double>(const SPlayerTitel&, const SPlayerStems&)>;
    static void setzeGesangStellenSuche(GesangStellenSuche f);
    using GesangsAnfaenge = std::function<std::vector<double>(const SDJSpurwelle&)>;
    static void setzeGesangsAnfaenge(GesangsAnfaenge f);

    // ---- Player pads ----
    struct PadInfo {
        std::string titel;
        std::string symbol;
        std::string hilfe;
        SEffektArt art;
        std::array<float, 4> p;
    };
    static const std::vector<std::string>& padListe();
    static std::optional<PadInfo> padInfo(const std::string& id);
    void pad(const std::string& id, bool an);
    void padUmschalten(const std::string& id);
    void padRegler(const std::string& id, float wert);
    // Pad actions in order (the caller applies each when its beat has come).
    void pads(const std::vector<SDJAktion>& aktionen);
    // Rebuilds the master effect list (after the console's pads changed).
    void padsNeuAnwenden() { padsAnwenden(); }
    const std::map<std::string, SEffektEinstellung>& padEffekte() const { return padEffekte_; }
    // The console's pads that act as chain effects, merged into the master list.
    std::map<std::string, SEffektEinstellung> pultKettenEffekte() const;
    // The console's switched-on pad entries (the controller, each reconciliation).
    void pultUebernehmen(const std::vector<SEffektEinstellung>& effekte);
    void pultSpurenAnwenden();
    // Stems can be separated: the separation model is installed.
    static bool stemsMoeglich();
    // The per-stem waveform of arrived stems (the waveform views' computation).
    using SpurwellenRechnung = std::function<SDJSpurwelle(std::int64_t kennung, const SPlayerStems& stems)>;
    static void setzeSpurwellenRechnung(SpurwellenRechnung r);
    void stemSetzen(int deck, int stem, float gain);
    void stemStumm(int deck, int stem);
    // Stem effects, carried by the performance layer: none when the effect
    // started, else the refusal; without such a layer, the refusal that the
    // function is missing.
    std::optional<std::string> stemEffektStarten(SDJStemEffekt art, std::optional<int> deck);
    void stemEffektBeenden();
    void stemEffektUmschalten(SDJStemEffekt art, std::optional<int> deck);

    // ---- Mix recording, set list, showcase content ----
    void aufnahmeStarten();
    void aufnahmeStoppen();
    // Speaks a test announcement with the DJ name over the mix.
    void ansageProbieren();
    // Up to `max` names of the tracks that come next: the queue first, then
    // the two lists after their playing entries, taking turns.
    std::vector<std::string> setliste(std::int64_t max = 6) const;
    void demoMeta(const Pfad& url, SDJMeta m);
    void demoTitel(int deck, Titel t, double position);
    struct DemoEintrag {
        std::string name;
        double bpm = 0;
        double dauer = 0;
    };
    void demoListe(int seite, const std::vector<DemoEintrag>& eintraege);
    void demoPlan(const std::string& text);

    // ---- DJ announcement ----
    // Speaks a DJ phrase over the music, or says why not.
    void djAnsageSprechen();
    // The announcement sentences and voice the model speaks with.
    static void setzeAnsagen(SDJAnsagen a);
    // Seconds the model waits for the voice before it reports none.
    static constexpr double ansageWaechterSek = 15.0;

    // ---- Controller link ----
    // What the controller calls at each reconciliation.
    SDJPlayerDienst& dienst();
    // The same for the shared model, for the controller's neighbours: the
    // first call that needs the player creates it (so the stored lists come
    // back with the first reconciliation); the others do nothing until then.
    static SDJPlayerDienst& vertreter();
    void mixerEinstellungUebernehmen(const SEinstellung& e);
    void ausgabeNachfassen();

    // Stored under these keys in the user defaults.
    static constexpr const char* schluesselListen = "djPlayerListen";
    static constexpr const char* schluesselHotCues = "djHotCues";

signals:
    void geaendert(SoundDJPlayer::Feld feld);

private:
    friend void sdjFeldGeschrieben(SoundDJPlayer& modell, int feld);
    void feldGeschrieben(Feld f);
    void spiegeln();
    void listenSichern();
    void hotCuesAnzeige();
    void padsAnwenden();
    void stemsBestellen(int deck, const Titel& titel);
    void stemsAbbrechen(int deck);
    // A load for a deck or the mixer has delivered (or failed).
    void ladenFertig(const Pfad& url);
    void reglerSchreiben(int deck, const std::string& regler, double wert);
    double reglerLesen(int deck, const std::string& regler) const;
    void hotCuesSpeichern();
    bool showBeendenDann(std::function<void()> aktion);
    void metaArbeiten();
    void imHintergrund(std::function<void()> job);
    // Runs f on the main thread later, unless the model is gone by then.
    void zurueck(std::function<void()> f);
    void spaeter(double sekunden, std::function<void()> f);
    static SDJEintrag analyseEintrag(const Pfad& url, const SPlayerTitel& t);
    // Keeps a file's new analysis, marking it cut short when it came out
    // shorter than the one before (main thread).
    void analyseMerken(const Pfad& url, SDJEintrag e);
    static const HarmonischeFolge& harmonischeFolge();
    bool gesangLaeuft() const { return gesang().has_value(); }
    void gesangAbgleichen(int n, std::optional<int> gestartet);
    void gesangGainsAnwenden(int n);
    bool gesangGueltig(int n) const { return gesang() && gesangNummer == n; }
    void wartenUndDann(const Pfad& url, int deck, std::function<void(SoundDJPlayer&)> aktion, int zahl = 0);
    // Per deck the whole-track loudness measures of its stems, for the watcher.
    struct GesangMemo {
        std::weak_ptr<SPlayerStems> stems;
        SDJPegelAbgleich::Ganz ganz;
    };
    mutable std::array<GesangMemo, 2> gesangMemo_;
    void leseVorgaben();
    void aufnahmeSchritt();
    void syncNachfuehren();
    // Has the voice speak `satz`; `fertig` runs exactly once, with nothing
    // when the voice fails or stays silent past the watchdog.
    void sprechenLassen(const std::string& satz, std::function<void(SDJAnsagen::Clip)> fertig);
    SMixRekorderDatei& rekorder() const;
    double uhr() const;
    double zufall() const;
    void externUmschalten(int deck);
    void fadeSchritt(double start, int von, int nach);

    class Dienst;
    std::unique_ptr<Dienst> dienst_;
    // The way back from background jobs: a queued call on the model while it
    // lives; closed when it goes, so a late job posts nothing.
    class Rueckweg {
    public:
        explicit Rueckweg(QObject* ziel) : ziel_(ziel) {}
        void senden(std::function<void()> f);
        void schliessen();

    private:
        std::mutex m_;
        QObject* ziel_;
    };
    std::shared_ptr<Rueckweg> rueckweg_ = std::make_shared<Rueckweg>(this);
    Umgebung umg_;
    VorgabenSpeicher* vorgaben_;
    std::unique_ptr<VorgabenSpeicher> eigeneVorgaben_;
    std::unique_ptr<SZeitgeber> eigeneZeit_;
    SZeitgeber* zeit_;
    bool demo_;
    bool laedtVorgaben_ = false; // reading the defaults at creation writes nothing back
    // Shared with the output's render source and with background loads.
    std::shared_ptr<SPlayerMischer> mischer_;
    std::shared_ptr<SPlayerWarteschlange> warte_;
    std::unique_ptr<SPlayerAusgabe> ausgabe_;
    std::unique_ptr<SDJDirigentBasis> dirigent_;
    mutable SDJMusikApp* musikApp_ = nullptr;
    std::vector<std::unique_ptr<SDJLeistungBasis>> leistung_;
    std::map<std::string, SEffektEinstellung> padEffekte_;
    SZeitgeber::Griff zeitgeber_;
    double letzteZeit_ = 0;
    bool laeuft_ = false;
    bool analyseLaeuft_ = false;
    // Files being decoded for a deck or the mixer: their analysis comes with
    // that load, so the list's analysis does not decode them a second time.
    std::multiset<Pfad> ladenLaeuft_;
    std::set<Pfad> metaLaeuft_;
    std::vector<Pfad> metaOffen_;
    bool metaArbeiter_ = false;
    bool warRuhig_ = true;
    int ausgabeTakt_ = 0;
    // The clock's bars of each deck, worked out anew every tick into the same
    // storage and copied into the published record only when they differ.
    std::array<std::vector<double>, 2> taktBau_;
    // The track whose waveform each deck's record holds (a loaded track's
    // waveform never changes); none while it holds none.
    std::array<std::weak_ptr<SPlayerTitel>, 2> welleVon_;
    // Clock steps left in which a SYNC's new tempo is carried to the deck's
    // slider (the engine sets it on its next block).
    std::array<int, 2> syncFolgt_{0, 0};
    std::optional<bool> mixerDaGemeldet_;
    int ordnerLaeufe_ = 0;
    std::optional<std::string> ordnerFortschritt_; // the progress text shown now
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

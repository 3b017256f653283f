#pragma once

#include "main/sampler/SPadMischer.h"
#include "main/sampler/SSampleKatalog.h"
#include "plattform/tasten/TastenKuerzel.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class AudioAusgabe;
class SimAusgabe;
class QTimer;
class TastenDienst;
class VorgabenSpeicher;

// The sampler: 25 pads per bank, each playing a catalogue sound, the user's
// own file or nothing, in one of three modes, on 24 voices taken in strict
// rotation, through the master volume and a peak limiter into an audio
// output. Holds the pad settings (user defaults "padEinstellungen",
// "padBank", "padLautstaerke") and the global pad keys (signature "SAMP").
// Main thread only; the mixing runs on the output's real-time thread
// (SPadMischer). Sounds are loaded and synthesised here, on first use.
class SoundSampler : public QObject {
    Q_OBJECT
public:
    enum class Modus { einmal, schleife, halten };
    static std::string_view rohwert(Modus m);
    static std::optional<Modus> modusAusRohwert(std::string_view text); // exact match only

    // One pad's setting; every field optional, absent = not set.
    struct PadEinstellung {
        std::optional<std::string> eigeneDatei = std::nullopt; // file name in the pads folder
        std::optional<std::string> eigenerName = std::nullopt;
        std::optional<std::int64_t> katalogNr = std::nullopt;
        std::optional<bool> leer = std::nullopt;
        std::optional<Modus> modus = std::nullopt;
        std::optional<float> lautstaerke = std::nullopt; // gain factor; the voice plays at 0.7 × this
        std::optional<TastenKuerzel> taste = std::nullopt;
        bool operator==(const PadEinstellung&) const = default;
        bool istLeer() const { return *this == PadEinstellung{}; }
    };
    // The stored JSON form: an object of pad key → setting object with a
    // member per present field. Read entry by entry and member by member: a
    // member of the wrong type, an unknown mode or a gain that is no finite
    // number counts as absent, an entry that is no object is skipped; null
    // members count as absent, unknown members are ignored. None only when
    // the text is no JSON object.
    static std::string alsText(const std::map<std::string, PadEinstellung>& e);
    static std::optional<std::map<std::string, PadEinstellung>> ausText(std::string_view text);
    // A pad's stored gain: finite values clamped to 0…hoechsterPadGain.
    static constexpr float hoechsterPadGain = 4.0f;
    static std::optional<float> padGain(double wert);

    // What the sampler works with; every member has a working default.
    struct Umgebung {
        VorgabenSpeicher* vorgaben = nullptr; // nullptr: VorgabenSpeicher::standard()
        std::filesystem::path ordner;         // pads folder; empty: SPfade::daten() / "Pads"
        bool demo = false;                    // showcase mode: nothing is written to the defaults
        std::function<bool()> anrufSchutz;    // the call protection is armed
        // The live output; empty: none can be made (presses then play nothing).
        std::function<std::unique_ptr<AudioAusgabe>()> ausgabe;
        std::optional<std::string> geraet;               // output device UID; none = default output
        std::function<void(std::string_view)> protokoll; // event log; empty: SoundProtokoll
        TastenDienst* tasten = nullptr;                  // nullptr: TastenDienst::gemeinsam()
    };

    static constexpr int stimmen = SPadMischer::stimmen;
    static constexpr int rate = SPadPuffer::rate;

    explicit SoundSampler(Umgebung u, QObject* eltern = nullptr);
    ~SoundSampler() override;

    // The shared instance, made on first use with the environment given to
    // einrichten() (or the defaults); lives until the program ends.
    static SoundSampler& gemeinsam();
    static void einrichten(Umgebung u); // before the first gemeinsam()
    // The pads folder of the shared environment, created on each request.
    static std::filesystem::path ordner();

    // Pad key "bank-pad", e.g. "3-7"; bank none = the current bank.
    std::string schluessel(int pad, std::optional<int> bank = std::nullopt) const;

    // ---- Published state ----
    int bank() const { return bank_; }
    const std::map<std::string, PadEinstellung>& einstellungen() const { return einstellungen_; }
    const std::set<std::string>& aktiv() const { return aktiv_; }
    float lautstaerke() const { return lautstaerke_; }
    bool imBetrieb() const { return imBetrieb_; }

    // ---- Player ----
    // Writes the master volume to the mixer and stores it (not in showcase mode).
    void setzeLautstaerke(float v);
    void setzeAktiv(bool an);
    void druecken(int pad);
    void loslassen(int pad);
    void stoppe(int pad);
    void alleStoppen();
    void vorhoeren(long long nr);
    void vorhoerenDatei(const std::filesystem::path& datei);
    // The pad's sound (cached under its pad key); null for a cleared pad or
    // a sound that cannot be read.
    std::shared_ptr<const SPadPuffer> puffer(int pad, int bank);
    // A catalogue row's sound (row clamped into the catalogue); cached under
    // "k<row>" when asked to.
    std::shared_ptr<const SPadPuffer> puffer(long long nr, bool zwischenspeichern);
    // 24 peak values of the pad's sound, or empty.
    std::vector<float> welle(int pad);
    bool bereit(int pad) const;
    // Voices started and not stopped (a one-shot that played out still counts).
    int laufendeStimmen() const;
    // Builds the engine for offline rendering (before any press or preview).
    void fuerTest();
    // Renders frames offline and returns their peak, or −1 without an
    // offline engine.
    float testRechnen(int frames);
    // Takes in the reports of sounds that played out (the engine's timer
    // calls it; tests may call it after rendering).
    void meldungenVerarbeiten();
    // The engine exists and runs.
    bool motorLaeuft() const;

    // ---- Settings ----
    PadEinstellung einstellung(int pad, std::optional<int> bank = std::nullopt) const;
    SSample sample(int pad, std::optional<int> bank = std::nullopt) const;
    std::string name(int pad, std::optional<int> bank = std::nullopt) const;
    bool istLeer(int pad, std::optional<int> bank = std::nullopt) const;
    Modus modus(int pad, std::optional<int> bank = std::nullopt) const;
    std::string kategorie(int pad) const;
    void waehleBank(int b);
    void setzeModus(int pad, Modus m);
    void setzeKatalog(int pad, std::optional<long long> nr);
    void leeren(int pad);
    void zuruecksetzen(int pad);
    void setzeTaste(int pad, std::optional<TastenKuerzel> taste);
    // The longest own file a pad takes.
    static constexpr double hoechstSekunden = 30.0;
    // The largest file a pad plays or previews.
    static constexpr std::uint64_t padHoechstBytes = std::uint64_t(1) << 30;
    // Puts a copy of an audio file on the pad; none when done, else the
    // German message (untranslated; the caller shows it through T).
    std::optional<std::string> eigeneDatei(int pad, const std::filesystem::path& datei,
                                           std::optional<std::string> name = std::nullopt);
    // Installs the key handling once and registers the current bank's keys.
    void starten();
    // The pads whose global key is registered now.
    std::set<int> registrierteTasten() const;

    // Stored under these keys in the user defaults.
    static constexpr std::string_view schluesselEinstellungen = "padEinstellungen";
    static constexpr std::string_view schluesselBank = "padBank";
    static constexpr std::string_view schluesselLautstaerke = "padLautstaerke";

signals:
    void bankGeaendert();
    void einstellungenGeaendert();
    void aktivGeaendert();
    void lautstaerkeGeaendert();

private:
    struct Belegung {
        std::string schluessel;
        std::uint32_t start = 0; // which start of the voice this record is for
    };
    struct StimmeZustand {
        bool spielt = false; // from start until stopped or taken again
        std::shared_ptr<const SPadPuffer> puffer;
        std::uint32_t marke = 0;         // the one-shot end report still due, 0 = none
        std::optional<Belegung> meldung; // whom that report is for
    };
    struct Meldung {
        int stimme;
        std::string schluessel;
        std::uint32_t start;
    };

    bool motorStarten(bool offline);
    bool motorBereit();
    int naechsteStimme();
    bool stimmeStarten(int v, std::shared_ptr<const SPadPuffer> p, float gain, bool schleife,
                       const std::optional<Belegung>& fuer);
    void stimmeAnhalten(int v, bool mischerStoppen = true);
    void stoppeStimme(int v);
    void schleifeVergessen(int v);
    void vorhoerenMit(std::shared_ptr<const SPadPuffer> p);
    void ausAktiv(const std::string& k);
    void inAktiv(const std::string& k);
    bool keineStimmeFuer(const std::string& k) const;
    void aufraeumen();
    void speichern();
    void aendern(int pad, const std::function<void(PadEinstellung&)>& aenderung);
    void registrieren();
    void protokoll(std::string_view text) const;
    std::shared_ptr<const SPadPuffer> ausDatei(const std::filesystem::path& datei) const;

    Umgebung u_;
    VorgabenSpeicher& vorgaben_;
    TastenDienst& tasten_;
    int bank_ = 0;
    std::map<std::string, PadEinstellung> einstellungen_;
    std::set<std::string> aktiv_;
    float lautstaerke_ = 0.8f;

    std::unique_ptr<SPadMischer> mischer_;
    std::unique_ptr<AudioAusgabe> ausgabe_;
    SimAusgabe* offlineAusgabe_ = nullptr; // set in offline mode; owned by ausgabe_
    bool offline_ = false;
    bool imBetrieb_ = true;
    int naechster_ = 0;
    std::array<StimmeZustand, stimmen> stimmenZustand_{};
    std::map<int, Belegung> stimmeFuerPad_;
    std::map<std::string, int> schleifenStimme_;
    std::map<std::string, std::shared_ptr<const SPadPuffer>> puffer_;
    std::map<std::string, std::vector<float>> wellen_;
    // Buffers no voice may use any more once the mixer has finished this
    // many blocks.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const SPadPuffer>>> abgelegt_;
    std::vector<Meldung> offeneMeldungen_;
    std::uint32_t markeZaehler_ = 0;
    QTimer* meldungsTakt_ = nullptr;

    std::map<int, std::uint64_t> refs_;
    bool handler_ = false;
    std::set<int> gedrueckt_;
};

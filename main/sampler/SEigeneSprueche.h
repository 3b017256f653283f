#pragma once

#include "main/sampler/SEigenerSpruch.h"
#include "plattform/sprache/Sprachausgabe.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VorgabenSpeicher;

// The user's own phrases: short texts spoken in the voices of the
// catalogue's speakers, refined into drops and kept as CAF files in the
// folder "EigeneSprueche" inside the pads folder, listed newest first in its
// "index.json". The store publishes its state through signals; the sheet,
// the library and the pads read it and call its operations. Main thread
// only; speech is synthesised on a worker thread.
class SEigeneSprueche : public QObject {
    Q_OBJECT
public:
    using Eintrag = SEigenerSpruch::Eintrag;
    using Datei = SEigenerSpruch::Datei;
    using Auswahl = SEigenerSpruch::Auswahl;
    static constexpr int maxSprueche = SEigenerSpruch::maxSprueche;
    static constexpr int maxZeichen = SEigenerSpruch::maxZeichen;
    static constexpr std::string_view schluesselFrei = "eigeneSpruecheFrei";
    // The largest index read; a larger one counts as unreadable.
    static constexpr std::uint64_t indexHoechstBytes = std::uint64_t(1) << 20;

    // What one speaker's turn gave: the spoken samples, or the message that
    // ends the generation. `frei` is a new count of granted phrases when the
    // speech source reports one.
    struct Antwort {
        std::optional<std::vector<float>> proben;
        double rate = 0;
        std::optional<std::string> meldung;
        std::optional<int> frei;
    };
    // Speaks `text` for speaker `sprecher` and calls `fertig` once with the
    // result, on any thread (the store moves it to the main thread).
    using Anfrage = std::function<void(std::string text, int sprecher, std::function<void(Antwort)> fertig)>;

    struct Umgebung {
        std::filesystem::path ordner;         // empty: SoundSampler::ordner() / "EigeneSprueche"
        VorgabenSpeicher* vorgaben = nullptr; // nullptr: VorgabenSpeicher::standard()
        bool demo = false;                    // showcase: nothing reaches the index or the defaults
        Anfrage anfrage;                      // empty: espeak-ng on a worker thread
    };

    explicit SEigeneSprueche(Umgebung u, QObject* eltern = nullptr);
    ~SEigeneSprueche() override;

    // The shared store, made on first use with the environment given to
    // einrichten() (or the defaults); lives until the program ends.
    static SEigeneSprueche& gemeinsam();
    static void einrichten(Umgebung u); // before the first gemeinsam()
    // The folder of the shared environment, created on each request (a
    // failure to create it is ignored).
    static std::filesystem::path ordner();
    std::filesystem::path eigenerOrdner() const;

    // ---- Published state ----
    const std::vector<Eintrag>& eintraege() const { return eintraege_; }
    bool laeuft() const { return laeuft_; }
    int fortschritt() const { return fortschritt_; }
    int gesamt() const { return gesamt_; }
    const std::optional<std::string>& meldung() const { return meldung_; }
    int frei() const { return frei_; }

    // ---- Operations ----
    // The file of a spoken version in this store's folder; empty for a
    // stored name that is not a bare file name.
    std::filesystem::path url(const Datei& d) const;
    static std::string anzeigeName(const Eintrag& e, const Datei& d) {
        return SEigenerSpruch::anzeigeName(e, d);
    }
    // Deletes the phrase with this identity, its files and its index entry;
    // in showcase mode only the entry in memory.
    void loesche(const std::string& id);
    // Speaks the cleaned text once per speaker, in order, and adds the new
    // phrase at the front. Returns at once; the state tells the progress.
    void erzeuge(const std::string& text, const std::vector<int>& sprecher);

    // Clean-up of a typed text: white-space runs become one blank, the ends
    // are trimmed, the first 100 user-perceived characters stay.
    static std::string bereinigt(std::string_view text);
    // User-perceived characters (grapheme clusters) of a UTF-8 text.
    static int zeichen(std::string_view text);
    static std::string ersteZeichen(std::string_view text, int n);

    static std::optional<std::pair<std::vector<float>, double>> wavLesen(std::string_view wav) {
        return SEigenerSpruch::wavLesen(wav);
    }
    static bool verarbeite(std::string_view wav, int sprecher, const std::filesystem::path& ziel) {
        return SEigenerSpruch::verarbeite(wav, sprecher, ziel);
    }

    // The voice that stands in for a catalogue speaker on espeak-ng.
    static SprachStimme stimmeFuer(int sprecher);
    // Synthesises on the program's thread pool with `ausgabe`.
    static Anfrage anfrageMit(Sprachausgabe& ausgabe);

signals:
    void eintraegeGeaendert();
    // laeuft, fortschritt, gesamt, meldung or frei changed.
    void zustandGeaendert();

private:
    void speichern();
    void schritt();
    void antwortErhalten(Antwort a);
    void beenden();

    Umgebung u_;
    VorgabenSpeicher& vorgaben_;
    std::vector<Eintrag> eintraege_;
    bool laeuft_ = false;
    int fortschritt_ = 0;
    int gesamt_ = 0;
    std::optional<std::string> meldung_;
    int frei_ = maxSprueche;

    // The running generation.
    struct Lauf {
        std::string text;
        std::string id;
        std::vector<int> sprecher;
        std::size_t naechster = 0;
        std::vector<Datei> dateien;
    };
    std::optional<Lauf> lauf_;
    // The index on disk held records that could not be read: moved aside
    // before the first save.
    bool beiseite_ = false;
    // Answers that arrive after the store is gone are dropped through this.
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

/*
 * Lets a conductor run without audio, files or real time. DirigentAufbau builds it, gives it
 * ownership of a fake model and, if wanted, fake decorations, and keeps plain pointers to both for
 * the test. The test sets fields, the conductor reads them through the const methods, and its
 * commands change those fields or are appended to lists. A load stays pending until the test calls
 * ladenFertig, which then runs the conductor's callback. Time and chance come from the test too,
 * through the stepped clock and one fixed value.
 */
#pragma once

#include "main/autodj/SDJDirigent.h"
#include "main/player/SPlayerTitel.h"
#include "main/steuerung/SimZeitgeber.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// A small DJ player model for the conductor's tests: decks, mixer and lists
// are plain values the test sets; loads wait until the test finishes them;
// every command is recorded.
class FakeModell final : public SDJDirigentModell {
public:
    // Mind the units: sek is in seconds, while cue and sprung are in frames at 44100 per second.
    // Nothing here moves by itself, so a playing deck stays at its position until the test or a
    // cue changes it.
    struct Deck {
        bool geladen = false, spielt = false, zuEnde = false, frei = false;
        double sek = 0; // play position in seconds
        double cue = 0; // cue point in frames
        double bpm = 0; // effective tempo
        Titel titel;
        double tempo = 1;             // last tempo set at once
        std::optional<double> sprung; // last jump in frames
        bool sprungAufSchlag = false;
        int cues = 0, starts = 0, pausen = 0, entladungen = 0;
        // Stays empty until a sync is asked for, so a test can tell "never synced" from "synced
        // with deck 0".
        std::optional<int> syncMit;
        bool syncPhase = false;
    };
    // A load the conductor has asked for, kept with its callback until the test finishes it.
    struct Laden {
        int deck = -1; // −1: for the mixer
        std::string url;
        std::optional<int> seite, index;
        Danach danach;
    };

    SDJDirigent* dirigent = nullptr; // gets kiDJ writes like the model's
    std::array<Deck, 2> decks;
    bool extern_ = false, hand = false, zwischen = true, wiederhol = true;
    std::array<bool, 2> stems{false, false};
    int fuehrend_ = 0;
    bool ruhig_ = true, naechster = false, einblendung = false;
    std::int64_t uebergaenge_ = 0;
    std::array<std::vector<std::string>, 2> listen;
    std::array<std::optional<int>, 2> laeuft;
    // Entries set here take precedence over listen; the key is the pair of side and index.
    std::map<std::pair<int, int>, Eintrag> eintraege;
    std::deque<std::string> vorgemerkt;

    // Empty until the conductor first writes it, which keeps "never switched" apart from "switched
    // off".
    std::optional<bool> kiDJ;
    std::vector<std::string> meldungen;
    // Keeps every value written, so a test can check the course of a fade and not just where it
    // ended.
    std::vector<double> crossfader;
    double cfStand = 0; // where the crossfader stands
    std::array<double, 2> kanal{1, 1};
    std::vector<Laden> ladungen;
    std::vector<std::pair<int, std::optional<int>>> markierungen;
    std::vector<SDJAktion> padAktionen;
    std::vector<std::pair<std::string, bool>> padSchalter;
    std::vector<std::pair<std::string, float>> padRegler_;
    std::array<std::array<float, 4>, 2> stemGain{{{1, 1, 1, 1}, {1, 1, 1, 1}}};
    struct Griff {
        int deck;
        std::string regler;
        std::optional<double> ziel;
        double sekunden;
    };
    std::vector<Griff> griffe;
    int griffeBeendet = 0;
    bool automixAn = false;
    int automixArt = -1;
    std::int64_t automixSchlaege = 0;
    struct Geplant {
        double startA;
        std::optional<double> startB;
    };
    std::vector<Geplant> geplant;

    // Finishes the oldest pending load: the deck gets the track (or nothing).
    void ladenFertig(Titel titel) {
        // At least one load must be pending. It is taken out of the list before its callback runs,
        // because the callback may ask for the next load and so append to the same list.
        Laden l = ladungen.front();
        ladungen.erase(ladungen.begin());
        // A null track plays the failed load: the deck keeps its old state, but the callback still
        // runs, so the conductor gets its turn.
        if (l.deck >= 0 && titel) {
            Deck& d = decks[static_cast<std::size_t>(l.deck)];
            // Resets the whole deck, including its counters for cues, starts and unloads. Tests
            // that count across a load must read them beforehand.
            d = Deck{};
            d.geladen = true;
            d.titel = titel;
            d.bpm = titel->bpm;
        }
        // A load for the mixer touches no deck; it only makes naechsterBereit true.
        if (l.deck < 0 && titel) naechster = true;
        if (l.danach) l.danach();
    }

    bool externBelegt() const override { return extern_; }
    bool handBetrieb() const override { return hand; }
    bool stemsBereit(int d) const override { return stems[i(d)]; }
    bool zwischenspieleAn() const override { return zwischen; }
    bool wiederholen() const override { return wiederhol; }
    // Passes the change back to the conductor, so a switch it makes itself returns to it as a
    // nested call. The value is stored first and is already up to date during that call.
    void setzeKiDJ(bool an) override {
        kiDJ = an;
        if (dirigent) dirigent->kiAenderung(an);
    }
    void setzeMeldung(const std::string& text) override { meldungen.push_back(text); }
    void setzeCrossfader(double w) override {
        crossfader.push_back(w);
        cfStand = w;
    }
    double crossfaderStand() const override { return cfStand; }
    void setzeKanalLaut(int d, double w) override { kanal[i(d)] = w; }
    std::string name(const Titel& t) const override { return t ? t->name : ""; }

    // Hands out the requests in the order they were added and removes each one, so asking twice
    // gives two different tracks.
    std::optional<std::string> vorgemerktNehmen() override {
        if (vorgemerkt.empty()) return std::nullopt;
        std::string u = vorgemerkt.front();
        vorgemerkt.pop_front();
        return u;
    }
    std::vector<std::string> titel(int seite) const override { return listen[i(seite)]; }
    std::optional<int> laeuftIndex(int seite) const override { return laeuft[i(seite)]; }
    std::optional<Eintrag> eintrag(int seite, int index) const override {
        const auto it = eintraege.find({seite, index});
        // A set entry is returned even if its index lies outside the list.
        if (it != eintraege.end()) return it->second;
        // Otherwise an entry is made from the list with both flags off. With two tracks on a side,
        // index 1 gives the second, while 2 and -1 give nothing.
        if (index >= 0 && index < static_cast<int>(listen[i(seite)].size()))
            return Eintrag{listen[i(seite)][static_cast<std::size_t>(index)], false, false};
        return std::nullopt;
    }
    // Also moves the running index, so laeuftIndex reports the new mark at once; an empty index
    // clears it.
    void markiere(int seite, std::optional<int> index) override {
        markierungen.push_back({seite, index});
        laeuft[i(seite)] = index;
    }

    void laden(int deck, const std::string& url, std::optional<int> seite, std::optional<int> index,
               Danach danach) override {
        ladungen.push_back({deck, url, seite, index, std::move(danach)});
    }
    // Shares the queue with the deck loads, so ladenFertig finishes both kinds strictly in the
    // order of the requests.
    void ladeFuerMischer(const std::string& url, Danach danach) override {
        ladungen.push_back({-1, url, std::nullopt, std::nullopt, std::move(danach)});
    }

    // Appends the actions of several calls to one flat list; which call an action came from is not
    // kept.
    void pads(const std::vector<SDJAktion>& a) override {
        padAktionen.insert(padAktionen.end(), a.begin(), a.end());
    }
    void pad(const std::string& name, bool an) override { padSchalter.push_back({name, an}); }
    void padRegler(const std::string& name, float wert) override { padRegler_.push_back({name, wert}); }
    // The stem number is used unchecked and must lie between 0 and 3.
    void stemSetzen(int d, int stem, float gain) override {
        stemGain[i(d)][static_cast<std::size_t>(stem)] = gain;
    }
    void reglerGriff(int d, const std::string& r, std::optional<double> ziel, double sek) override {
        griffe.push_back({d, r, ziel, sek});
    }
    void reglerGriffeBeenden() override { ++griffeBeendet; }

    int fuehrend() const override { return fuehrend_; }
    bool ruhig() const override { return ruhig_; }
    bool frei(int d) const override { return decks[i(d)].frei; }
    std::int64_t uebergaenge() const override { return uebergaenge_; }
    bool naechsterBereit() const override { return naechster; }
    bool einblendungLaeuft() const override { return einblendung; }
    void setzeAutomixAn(bool an) override { automixAn = an; }
    void setzeAutomixArt(int art) override { automixArt = art; }
    void setzeAutomixSchlaege(std::int64_t s) override { automixSchlaege = s; }
    void uebergangGeplant(double a, std::optional<double> b) override { geplant.push_back({a, b}); }

    bool geladen(int d) const override { return decks[i(d)].geladen; }
    bool spielt(int d) const override { return decks[i(d)].spielt; }
    bool zuEnde(int d) const override { return decks[i(d)].zuEnde; }
    double positionSekunden(int d) const override { return decks[i(d)].sek; }
    // Derived from sek, so the two positions cannot disagree: 2 seconds are 88200 frames.
    double position(int d) const override { return decks[i(d)].sek * 44100; }
    double cuePosition(int d) const override { return decks[i(d)].cue; }
    // An empty deck reports 0, even if the test has set a tempo for it.
    double bpmWirksam(int d) const override { return decks[i(d)].geladen ? decks[i(d)].bpm : 0; }
    Titel aktuellerTitel(int d) const override { return decks[i(d)].titel; }
    // Moves the position to the cue point, for example frame 44100 to 1.0 seconds, and leaves the
    // playing state as it was.
    void cue(int d) override {
        ++decks[i(d)].cues;
        decks[i(d)].sek = decks[i(d)].cue / 44100;
    }
    void abspielen(int d) override {
        ++decks[i(d)].starts;
        decks[i(d)].spielt = true;
    }
    void pause(int d) override {
        ++decks[i(d)].pausen;
        decks[i(d)].spielt = false;
    }
    // Unloading resets the deck but carries the counters over, unlike ladenFertig. A test can
    // therefore still see afterwards how often the deck was started or paused, and that it was
    // unloaded.
    void entladen(int d) override {
        Deck leer;
        leer.cues = decks[i(d)].cues;
        leer.starts = decks[i(d)].starts;
        leer.pausen = decks[i(d)].pausen;
        leer.entladungen = decks[i(d)].entladungen + 1;
        decks[i(d)] = leer;
    }
    void synchronisiere(int d, int mit, bool phase) override {
        decks[i(d)].syncMit = mit;
        decks[i(d)].syncPhase = phase;
    }
    // Only records the request; the position stays where it was, so the test must set sek itself
    // if the conductor is to see the jump.
    void springe(int d, double frames, bool aufSchlag) override {
        decks[i(d)].sprung = frames;
        decks[i(d)].sprungAufSchlag = aufSchlag;
    }
    void setzeTempoSofort(int d, double t) override { decks[i(d)].tempo = t; }

private:
    // Turns a deck or side into an array index. Everything other than 0 becomes 1, so even -1
    // cannot reach outside the arrays.
    static std::size_t i(int d) { return d == 0 ? 0 : 1; }
};

// Counts what the conductor asks of the decorations; the test sets the answers.
class FakeDeko final : public SDJDekoration {
public:
    int schritte = 0, beendet = 0, vorbereitet = 0, refrain = 0, ansagen = 0;
    bool aktiv = false, ansage = false, refrainGewollt = false, einwurf = false;
    std::optional<std::string> absage;
    std::vector<bool> versucheManuell;

    void einwurfSchritt() override { ++schritte; }
    bool einwurfAktiv() const override { return aktiv; }
    // Counts only when an insert was active, so repeated calls to end it add nothing.
    void einwurfBeenden() override {
        if (aktiv) ++beendet;
        aktiv = false;
    }
    // With absage set the attempt is refused: the reason is returned and aktiv stays unchanged.
    // Otherwise the insert becomes active and the empty result means success. The manual flag is
    // recorded in both cases.
    std::optional<std::string> einwurfVersuch(int, const SDJUebergang*, bool manuell) override {
        versucheManuell.push_back(manuell);
        if (!absage) aktiv = true;
        return absage;
    }
    void bereiteEinblendungenVor(const SDJUebergang&, const SDJDirigentModell::Titel&,
                                 const SDJDirigentModell::Titel&) override {
        ++vorbereitet;
    }
    bool willAnsage() const override { return ansage; }
    bool willRefrain() const override { return refrainGewollt; }
    bool einwurfGewaehlt() const override { return einwurf; }
    void refrainPruefen(const SDJUebergang&, int) override { ++refrain; }
    void ansageAusloesen() override { ++ansagen; }
};

// An analysed track: bpm with a grid from frame `anker`, loud overview.
inline std::shared_ptr<SPlayerTitel> neuerTitel(const std::string& name, double bpm, double sekunden,
                                                double anker = 0, float sicherheit = 0.9f) {
    auto t = std::make_shared<SPlayerTitel>(static_cast<std::int64_t>(sekunden * 44100));
    t->name = name;
    t->bpm = bpm;
    // Frames per beat, from 44100 * 60 = 2646000 frames per minute: 120 bpm gives 22050. Without a
    // tempo the period is 0, which also avoids dividing by zero.
    t->periode = bpm > 0 ? 2'646'000.0 / bpm : 0;
    t->anker = anker;
    t->sicherheit = sicherheit;
    t->analysiert = true;
    t->welleMin.assign(1500, -0.5f);
    t->welleMax.assign(1500, 0.5f);
    return t;
}

// The same, shared between tests that only read it (long tracks are costly to make).
inline std::shared_ptr<SPlayerTitel> testTitel(const std::string& name, double bpm, double sekunden,
                                               double anker = 0, float sicherheit = 0.9f) {
    // Lives until the program ends and is keyed by all five arguments. Equal arguments return the
    // same object, so a test that changes its track must use neuerTitel, or later tests would see
    // the change.
    static std::map<std::tuple<std::string, double, double, double, float>, std::shared_ptr<SPlayerTitel>>
        fertig;
    // The lookup inserts a null pointer for a new key; the reference lets the next line fill that
    // slot directly.
    auto& t = fertig[{name, bpm, sekunden, anker, sicherheit}];
    if (!t) t = neuerTitel(name, bpm, sekunden, anker, sicherheit);
    return t;
}

// A conductor on the fake model with a stepped clock, fixed chance and the
// counting decorations.
struct DirigentAufbau {
    SimZeitgeber zeit{1000.0};
    FakeModell* m = nullptr;
    FakeDeko* deko = nullptr;
    double wurf = 0.5; // what every draw of chance returns
    std::unique_ptr<SDJDirigent> d;

    explicit DirigentAufbau(bool show = false, bool mitDeko = true) {
        auto modell = std::make_unique<FakeModell>();
        // The plain pointer has to be taken before the model is moved into the conductor, which
        // owns it from then on. It is valid only as long as d lives.
        m = modell.get();
        SDJDirigent::Umgebung u;
        // The callbacks hold the address of this object, so it must stay where it was built. The
        // clock is declared before d and therefore outlives it.
        u.uhr = [this] { return zeit.jetzt(); };
        u.spaeter = [this](double s, std::function<void()> f) { zeit.spaeter(s, std::move(f)); };
        // Reads wurf at each draw, so a test can change the outcome between two steps.
        u.zufall = [this] { return wurf; };
        u.show = show;
        d = std::make_unique<SDJDirigent>(std::move(modell), u);
        // Possible only now that the conductor exists. Until this line the model records kiDJ
        // writes without passing them back.
        m->dirigent = d.get();
        // Without decorations deko stays null, and such a test must not use it.
        if (mitDeko) {
            auto k = std::make_unique<FakeDeko>();
            deko = k.get();
            d->setzeDekoration(std::move(k));
        }
    }
};

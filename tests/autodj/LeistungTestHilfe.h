/*
 * Stands in for the DJ player behind SDJLeistungsModell, so code written against that interface
 * can run without audio. A test writes the public fields as the player's state, the code under
 * test reads them through the const overrides, and its commands change those same fields or are
 * counted and logged for later checks. Playback does not advance by itself: a deck's position
 * moves when the test or a command sets it. Delayed calls go to the stepped clock and random draws
 * come from a queue, so a run can be repeated exactly.
 */
#pragma once

#include "main/autodj/SDJLeistungsModell.h"
#include "main/player/SPlayerTitel.h"
#include "main/steuerung/SimZeitgeber.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <unistd.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A fresh folder for one test's files.
inline std::filesystem::path leistungOrdner(const std::string& name) {
    // The process id keeps test programs running side by side apart. Within one process the same
    // name gives the same folder, and a second call empties it.
    const auto o = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(o);
    std::filesystem::create_directories(o);
    return o;
}

// A small DJ player for the performance layer's tests: decks and mixer are
// plain values the test sets, every command is recorded, time is stepped.
class FakeLeistung final : public SDJLeistungsModell {
public:
    // State and record in one: the counters and sprung tell what was commanded. An empty sprung
    // means no jump yet; a later jump overwrites the earlier one.
    struct Deck {
        bool spielt = false;
        Titel titel;
        double position = 0, cue = 0, bpm = 0;
        double tempoSofort = 1;
        std::optional<double> tempo;
        std::optional<double> sprung;
        bool sprungAufSchlag = false;
        int starts = 0, pausen = 0, cues = 0, entladungen = 0;
    };
    struct Einlage {
        std::vector<float> links, rechts;
        float duck;
        bool folgen = false;
    };

    // Serves both jetzt() and spaeter(), so time stamps and delayed calls share one clock.
    SimZeitgeber zeit{1000.0};
    VorgabenSpeicher vorgabenSpeicher;
    std::deque<double> wuerfe; // chance in order; 0.5 when used up

    std::array<Deck, 2> decks;
    bool ruhig_ = true, einblendung = false, beideVoll = false;
    int fuehrend_ = 0;
    long long uebergaenge_ = 0;
    float musik = 0;
    std::vector<Einlage> einlagen;
    int gestoppt = 0;
    std::array<bool, 2> extern__{false, false};
    bool moeglich = true;
    std::array<bool, 2> stems{false, false};
    std::array<std::array<float, 4>, 2> stemGain_{{{1, 1, 1, 1}, {1, 1, 1, 1}}};
    int stemSchreibungen = 0;
    // Both pad lists keep call order and duplicates, but they are separate, so the order between a
    // switch and a knob cannot be read from them.
    std::vector<std::pair<std::string, bool>> padSchalter;
    std::vector<std::pair<std::string, float>> padRegler_;
    double cf = 0.5;
    std::array<double, 2> kanal{1, 1};
    std::array<std::array<double, 3>, 2> eq{{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}};
    std::array<double, 2> filter{0.5, 0.5};
    std::vector<std::string> meldungen;
    // meldungAus() clears this line while meldungen keeps the text, so a test can still find a
    // message that has gone.
    std::optional<std::string> zeile; // the status line as it stands
    bool ki = false;
    double eifer_ = 0.5;
    bool refrain = true;
    std::optional<int> bisUebergang;
    bool gesang = false;
    int gestartet = 0, vorhoerEnde = 0, gesangEnde = 0, zwischenEnde = 0;
    std::vector<std::pair<int, int>> angleiche;
    bool einwurf = false;
    std::optional<SDJStemEffekt> stemEffekt;
    int stemEffektNummer_ = 0;
    // While set, stemEffektStarten() refuses with this text and records nothing.
    std::optional<std::string> stemAbsage;
    std::vector<SDJStemEffekt> stemStarts;
    std::optional<SDJStemStand> stemStand_;
    std::optional<int> letzteUebergangSek_;
    std::optional<SDJMixStand> mixShow_;
    std::vector<SDJMixStand> mixShows; // every publication
    int mixNummer_ = 0;
    std::vector<SDJTechnik> mixVerlauf_;
    bool aufbau = false;
    int aufbauArt_ = 0;
    int aufbauNummer_ = 0;
    std::string aufbauHinweis_;
    int kiShowUebergaenge_ = 0, kiShowZaehler_ = 0;
    // So far in the past that the time since the last drop is huge at the start, and a minimum gap
    // measured from it counts as over.
    double letzterKIDrop_ = -1e300;

    explicit FakeLeistung(const std::filesystem::path& ordner) : vorgabenSpeicher(ordner / "optionen.json") {}

    // A deck holding a track with a beat grid at `bpm`, playing or not.
    void belege(int d, double bpm, bool spielt, double sekunden = 10) {
        // Length in frames at 44.1 kHz: the default 10 s gives 441,000.
        auto t = std::make_shared<SPlayerTitel>(static_cast<std::int64_t>(sekunden * 44100));
        t->bpm = bpm;
        // Frames per beat, 60 × 44,100 / bpm: 22,050 at 120 bpm. A bpm of 0 gives period 0 instead
        // of a division by zero.
        t->periode = bpm > 0 ? 2'646'000.0 / bpm : 0;
        // Sixteen beats last 8 s at 120 bpm but 16 s at 60 bpm, which is longer than the default
        // track.
        t->einstiegSchlag = 16;
        // Position, cue point, tempo and counters stay as they were, so a deck filled twice
        // carries them over.
        decks[i(d)].titel = t;
        decks[i(d)].bpm = bpm;
        decks[i(d)].spielt = spielt;
    }

    bool ruhig() const override { return ruhig_; }
    int fuehrend() const override { return fuehrend_; }
    long long uebergaenge() const override { return uebergaenge_; }
    float musikLaut() const override { return musik; }
    bool einblendungLaeuft() const override { return einblendung; }
    // Logs copies of the samples but leaves einblendung alone; a test that needs a running insert
    // sets that flag itself.
    void legeEin(const std::vector<float>& l, const std::vector<float>& r, float duck, bool folgen) override {
        einlagen.push_back({l, r, duck, folgen});
    }
    void stoppeEinblendung() override { ++gestoppt; }
    void setzeBeideVoll(bool an) override { beideVoll = an; }

    bool spielt(int d) const override { return decks[i(d)].spielt; }
    Titel aktuellerTitel(int d) const override { return decks[i(d)].titel; }
    double position(int d) const override { return decks[i(d)].position; }
    double cuePosition(int d) const override { return decks[i(d)].cue; }
    // The tempo is not multiplied in: a deck at 120 bpm with tempo 1.05 still reports 120. Without
    // a title the result is 0, whatever bpm still holds.
    double bpmWirksam(int d) const override { return decks[i(d)].titel ? decks[i(d)].bpm : 0; }
    void abspielen(int d) override {
        ++decks[i(d)].starts;
        decks[i(d)].spielt = true;
    }
    void pause(int d) override {
        ++decks[i(d)].pausen;
        decks[i(d)].spielt = false;
    }
    // Moves to the cue point and leaves the playing flag unchanged.
    void cue(int d) override {
        ++decks[i(d)].cues;
        decks[i(d)].position = decks[i(d)].cue;
    }
    void entladen(int d) override {
        ++decks[i(d)].entladungen;
        decks[i(d)].titel = nullptr;
        decks[i(d)].spielt = false;
    }
    // The position takes the exact frame at once; aufSchlag is recorded but does not round to a
    // beat.
    void springe(int d, double frames, bool aufSchlag) override {
        decks[i(d)].sprung = frames;
        decks[i(d)].sprungAufSchlag = aufSchlag;
        decks[i(d)].position = frames;
    }
    // A value from setzeTempo() wins over the immediate one. After setzeTempo(0, 1.05) this gives
    // 1.05 until setzeTempoSofort() clears it.
    double tempo(int d) const override { return decks[i(d)].tempo.value_or(decks[i(d)].tempoSofort); }
    void setzeTempo(int d, double t) override { decks[i(d)].tempo = t; }
    void setzeTempoSofort(int d, double t) override {
        decks[i(d)].tempoSofort = t;
        // Without this reset the older setzeTempo() value would still hide the new one.
        decks[i(d)].tempo.reset();
    }

    bool angezeigtGeladen(int d) const override { return decks[i(d)].titel != nullptr; }
    bool extern_(int d) const override { return extern__[i(d)]; }
    bool stemsMoeglich() const override { return moeglich; }
    bool stemsBereit(int d) const override { return stems[i(d)]; }
    std::array<float, 4> stemGain(int d) const override { return stemGain_[i(d)]; }
    // The stem index s must be 0 to 3, as it is not checked; the deck index is mapped by i().
    void stemSetzen(int d, int s, float g) override {
        ++stemSchreibungen;
        stemGain_[i(d)][std::size_t(s)] = g;
    }
    void pad(const std::string& id, bool an) override { padSchalter.push_back({id, an}); }
    void padRegler(const std::string& id, float w) override { padRegler_.push_back({id, w}); }
    double crossfader() const override { return cf; }
    void setzeCrossfader(double w) override { cf = w; }
    void setzeKanalLaut(int d, double w) override { kanal[i(d)] = w; }
    void setzeEQ(int d, const std::array<double, 3>& k) override { eq[i(d)] = k; }
    void setzeFilter(int d, double w) override { filter[i(d)] = w; }
    void setzeMeldung(const std::string& t) override {
        meldungen.push_back(t);
        zeile = t;
    }
    std::optional<std::string> meldung() const override { return zeile; }
    void meldungAus() override { zeile.reset(); }
    bool kiDJ() const override { return ki; }
    double eifer() const override { return eifer_; }
    bool refrainAn() const override { return refrain; }
    std::optional<int> uebergangInSek() const override { return bisUebergang; }
    bool gesangLaeuft() const override { return gesang; }
    void starten() override { ++gestartet; }
    void taktAngleich(int d, int mit) override { angleiche.push_back({d, mit}); }
    void vorhoerenBeenden() override { ++vorhoerEnde; }
    void gesangBeenden() override { ++gesangEnde; }
    bool einwurfAktiv() const override { return einwurf; }
    void zwischenspieleAbbrechen() override { ++zwischenEnde; }
    bool stemEffektLaeuft() const override { return stemEffekt.has_value(); }
    int stemEffektNummer() const override { return stemEffektNummer_; }
    std::optional<std::string> stemEffektStarten(SDJStemEffekt art, std::optional<int>) override {
        // The refusal comes before any change, so the number and stemStarts count accepted starts.
        if (stemAbsage) return stemAbsage;
        stemStarts.push_back(art);
        stemEffekt = art;
        ++stemEffektNummer_;
        return std::nullopt;
    }
    void stemEffektBeenden() override {
        // Ending when nothing runs leaves the number alone, so a changed number means a real start
        // or end.
        if (!stemEffekt) return;
        stemEffekt.reset();
        ++stemEffektNummer_;
    }
    std::optional<SDJStemStand> stemStand() const override { return stemStand_; }
    // Keeps the running effect in step with the state: a value makes stemEffektLaeuft() true with
    // its art, nullopt ends it. The number does not move here, unlike on start and end.
    void setzeStemStand(std::optional<SDJStemStand> s) override {
        stemStand_ = s;
        stemEffekt = s ? std::optional<SDJStemEffekt>(s->art) : std::nullopt;
    }
    int& stemEffektZaehler() override { return stemEffektNummer_; }
    std::optional<int>& letzteUebergangSek() override { return letzteUebergangSek_; }
    const std::optional<SDJMixStand>& mixShow() const override { return mixShow_; }
    void setzeMixShow(std::optional<SDJMixStand> s) override {
        mixShow_ = s;
        // Clearing the show is not logged, so mixShows holds published states alone.
        if (s) mixShows.push_back(*s);
    }
    int& mixNummer() override { return mixNummer_; }
    std::vector<SDJTechnik>& mixVerlauf() override { return mixVerlauf_; }
    bool aufbauLaeuft() const override { return aufbau; }
    void setzeAufbauLaeuft(bool an) override { aufbau = an; }
    int aufbauArt() const override { return aufbauArt_; }
    void setzeAufbauArt(int a) override { aufbauArt_ = a; }
    int& aufbauNummer() override { return aufbauNummer_; }
    std::string& aufbauHinweis() override { return aufbauHinweis_; }
    int& kiShowUebergaenge() override { return kiShowUebergaenge_; }
    int& kiShowZaehler() override { return kiShowZaehler_; }
    double& letzterKIDrop() override { return letzterKIDrop_; }
    double jetzt() const override { return zeit.jetzt(); }
    void spaeter(double s, std::function<void()> f) override { zeit.spaeter(s, std::move(f)); }
    double zufall() override {
        // An empty queue gives the middle value, so a test queues just the draws it cares about,
        // in the order they are asked for.
        if (wuerfe.empty()) return 0.5;
        const double w = wuerfe.front();
        wuerfe.pop_front();
        return w;
    }
    VorgabenSpeicher& vorgaben() override { return vorgabenSpeicher; }

private:
    // Maps each number other than 0 to deck 1, so no deck number can index outside the arrays.
    static std::size_t i(int d) { return d == 0 ? 0 : 1; }
};

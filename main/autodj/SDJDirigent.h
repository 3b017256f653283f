#pragma once

#include "main/autodj/SDJDirigentModell.h"
#include "main/autodj/SDJPlaner.h"
#include "main/autodj/SDJUebergang.h"
#include "main/djplayer/SDJDirigentBasis.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SDJDirigent;

// The decorations of a set around the conductor's transitions: spoken
// announcements, chorus previews and vocal drop-ins. The conductor calls them
// at fixed points of its clock; without them a set runs plain. Main thread.
class SDJDekoration {
public:
    virtual ~SDJDekoration() = default;

    // Advances a running vocal drop-in; first step of every tick.
    virtual void einwurfSchritt() = 0;
    virtual bool einwurfAktiv() const = 0;
    // Ends a running drop-in and puts everything back; nothing when none runs.
    virtual void einwurfBeenden() = 0;
    // A vocal drop-in on the user's or the planner's behalf: none when it
    // started, else the refusal text (already through T).
    virtual std::optional<std::string> einwurfVersuch(int lead, const SDJUebergang* plan, bool manuell) = 0;

    // Right after a new plan: decides and prepares this plan's extras.
    virtual void bereiteEinblendungenVor(const SDJUebergang& plan, const SDJDirigentModell::Titel& vorher,
                                         const SDJDirigentModell::Titel& naechster) = 0;
    virtual bool willAnsage() const = 0;
    virtual bool willRefrain() const = 0;
    virtual bool einwurfGewaehlt() const = 0;
    // Every calm tick before the hand-over: lays the chorus preview in on time.
    virtual void refrainPruefen(const SDJUebergang& plan, int lead) = 0;
    // When a transition starts: the prepared announcement.
    virtual void ansageAusloesen() = 0;
};

// The automatic DJ: keeps both decks busy, plans each transition, hands it to
// the mixer four beats before its mix point (or runs the two stem styles
// itself), fires the planned pad actions by beat, plays interludes over a
// lone track and closes each transition when the mixer is calm again. It has
// no timer of its own: the model's 20 Hz clock calls tick(). Main thread only.
class SDJDirigent final : public SDJDirigentBasis {
public:
    using Uhr = std::function<double()>; // seconds, monotonic
    using Spaeter =
        std::function<void(double, std::function<void()>)>; // run on the main thread after seconds
    using Zufall = std::function<double()>;                 // uniform in [0, 1)

    // Where the conductor gets time, delayed work and chance; tests step them.
    struct Umgebung {
        Uhr uhr;                  // none: the steady clock
        Spaeter spaeter;          // none: a single-shot timer of the main loop
        Zufall zufall;            // none: the system generator
        std::optional<bool> show; // none: KALVERO_DJ_SHOW is "1"
    };

    static constexpr double vorlaufSchlaege = 4.0; // hand-over this many beats before the mix point

    explicit SDJDirigent(std::unique_ptr<SDJDirigentModell> modell, Umgebung umgebung = {});
    ~SDJDirigent() override;
    SDJDirigent(const SDJDirigent&) = delete;
    SDJDirigent& operator=(const SDJDirigent&) = delete;

    // Switch on or off; the model calls it after every write of its kiDJ.
    void kiAenderung(bool an) override;
    // Ends a running vocal drop-in; true when one ran.
    bool showAbbrechen() override;
    // One step of the model's clock.
    void tick() override;
    // The mixer asks for a title for a free deck.
    void freiesDeck(int deck) override;
    // The per-deck load lock shared with loads by hand.
    bool laedt(int deck) const override;
    void ladeSperre(int deck, bool an) override;
    // A deck got a new title by hand.
    void titelGewechselt() override;
    bool gespielt(const std::string& url) const override { return gehoert_.count(url) > 0; }
    // Stops interludes before a manual transition, vocal swap or mix show.
    void zwischenspieleAbbrechen() override;
    // The next possible bar line starts an interlude (self-test).
    void zwischenspielErzwingen();
    // The show button's vocal swap now: a manual drop-in, outcome in the model's message.
    void stimmentauschJetzt();

    bool an() const { return an_; }
    double eifer() const { return eifer_; }
    void setzeEifer(double e) override;
    std::optional<SDJStil> testStil() const { return planer_.erzwungen; }
    void setzeTestStil(std::optional<SDJStil> s) { planer_.erzwungen = s; }
    bool keinUebergang() const { return keinUebergang_; }
    void setzeKeinUebergang(bool k) { keinUebergang_ = k; }
    const std::vector<SDJStil>& stile() const { return stile_; }
    // How many styles ever joined the history: it keeps only the last eight,
    // so its length stops telling new transitions apart.
    std::size_t stileGesamt() const { return stileGesamt_; }
    void setzeStile(std::vector<SDJStil> s) { stile_ = std::move(s); }
    const std::string& planText() const override { return planText_; }
    void setzePlanText(std::string t) { planText_ = std::move(t); }
    const std::optional<SDJUebergang>& plan() const { return plan_; }
    void setzePlan(std::optional<SDJUebergang> p) { plan_ = std::move(p); }
    bool geschuetztUebersprungen() const { return geschuetztUebersprungen_; }
    void setzeGeschuetztUebersprungen(bool g) { geschuetztUebersprungen_ = g; }

    // A vocal drop-in runs.
    bool einwurfAktiv() const override { return deko_ && deko_->einwurfAktiv(); }
    // Mix point and style title of the plan, for the model's countdown.
    std::optional<PlanKurz> planKurz() const override;

    // What the decorations read of the conductor.
    bool uebergangGestartet() const { return gestartetUm_.has_value(); }
    bool stimmenLaufAktiv() const { return stimmenLauf_.has_value(); }
    bool showModus() const { return show_; }
    double jetzt() const { return uhr_(); }
    double zufall() { return zufall_(); }
    SDJDirigentModell* modell() { return modell_.get(); }
    void setzeDekoration(std::unique_ptr<SDJDekoration> d) { deko_ = std::move(d); }
    SDJDekoration* dekoration() { return deko_.get(); }
    // The insertion log, newest last, at most 200 lines.
    void logEin(std::string zeile);
    const std::vector<std::string>& einblendungLog() const { return einblendungLog_; }
    void setzeEinblendungLog(std::vector<std::string> log) { einblendungLog_ = std::move(log); }

    // The display title of a style (through T).
    static std::string stilTitel(SDJStil stil);
    // The plan line; titelA is accepted and not used.
    static std::string beschreibung(const SDJUebergang& plan, const std::string& titelA,
                                    const std::string& titelB);
    // The planning summary of an analysed track.
    static SDJTitelInfo info(const SPlayerTitel& titel);
    // The mixer's transition length nearest to a plan's beats: 8, 16 or 32.
    static std::int64_t motorSchlaege(std::int64_t schlaege);

private:
    struct StimmenLauf {
        int alt = 0;
        int neu = 1;
        double start = 0;
        double schlaege = 32;
        SDJUebergang plan;
        double vorherCF = 0;
        bool syncOffen = true;
    };
    struct Schritt {
        double schlag;
        std::string pad; // a pad, or "regler:" and a knob
        bool an;
        std::optional<float> wert;
    };
    struct Zug {
        std::string name;
        std::vector<Schritt> schritte;
        bool mild;
    };
    struct Fund {
        std::string url;
        int seite = -1;
        int index = -1;
    };
    static const std::vector<Zug>& zuege();

    void start();
    // Notes the track the audience hears (the playing lead deck's); every
    // clock step, also while the conductor is off.
    void merkeGehoertes();
    // Deck d still holds the very track that was heard from it and that is
    // no longer the last one heard: played, done with.
    bool abgespielt(int deck) const;
    // Deck d needs a new track: it holds none, or (when the mixer has not
    // freed it for a track of its own) one that ended or was played.
    bool brauchtTitel(int deck) const;
    std::optional<Fund> naechsterTitel(int deck);
    void bereiteVor(int deck, bool frei);
    void planen(int lead, int other);
    // false ends the tick.
    bool uebergangStarten(int lead, int other);
    void aktionenUndEnde();
    void starteDeck(int deck);
    void stimmenStart(int lead, const SDJUebergang& plan);
    void stimmenSchritt(StimmenLauf& lauf);
    void zwischenspielPruefen(int lead);
    void zwischenSchritt(std::int64_t generation, const Schritt& schritt, int lead, double schlag);
    void zwischenAus();
    double schlagSek(int deck) const;
    // Holds the conductor weakly in delayed work.
    std::function<void()> schwach(std::function<void()> arbeit);

    std::unique_ptr<SDJDirigentModell> modell_;
    std::unique_ptr<SDJDekoration> deko_;
    Uhr uhr_;
    Spaeter spaeter_;
    Zufall zufall_;
    bool show_ = false;
    std::shared_ptr<char> leben_;

    double eifer_ = 0.5;
    std::string planText_;
    SDJPlaner<SDJSystemZufall> planer_;
    bool an_ = false;
    std::optional<SDJUebergang> plan_;
    bool planMitStems_ = false;
    bool hatGespielt_ = false;
    bool keinUebergang_ = false;
    int planDeck_ = -1;
    std::optional<double> gestartetUm_;
    std::int64_t zaehlerBeiStart_ = 0;
    std::size_t naechsteAktion_ = 0;
    std::vector<SDJStil> stile_;
    std::size_t stileGesamt_ = 0;
    std::array<bool, 2> ladeLaeuft_{false, false};
    // Files heard in this session; the play lists' titles among them are
    // not taken again (until a repeat starts the lists over).
    std::set<std::string> gehoert_;
    std::array<std::weak_ptr<SPlayerTitel>, 2> gehoertAuf_; // the track heard from each deck
    std::weak_ptr<SPlayerTitel> zuletztGehoert_;
    // The lead ran out with nothing else playing: the next playable track
    // starts as soon as one is on a deck.
    bool setWartet_ = false;
    // When each deck's present track was taken from the plan (0: not by the
    // conductor): of two ready decks the earlier track plays first.
    std::array<std::int64_t, 2> genommenAls_{0, 0};
    std::int64_t genommen_ = 0;
    std::optional<StimmenLauf> stimmenLauf_;
    bool geschuetztUebersprungen_ = false;
    std::vector<std::string> einblendungLog_;
    std::int64_t zwischenEinplanung_ = -1;
    std::int64_t letzterZug_ = -1;
    std::optional<double> letztesZwischenspiel_; // none: the distant past
    std::set<std::string> zwischenAktiv_;
    std::int64_t zwischenGeneration_ = 0;
    bool zwischenErzwingen_ = false;
};

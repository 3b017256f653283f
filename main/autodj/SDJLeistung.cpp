// The performance layer and the decorations bound to the real DJ player model.
#include "main/autodj/SDJLeistung.h"

#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJEinblendung.h"
#include "main/autodj/SDJEinblendungen.h"
#include "main/autodj/SDJEinlage.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SKIKonfig.h"
#include "main/player/SPlayerDehnung.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QPointer>

#include <random>

namespace {

// Holds a plain pointer without ownership; the layer's destructor clears it. The function-local
// static makes it usable from the first call on.
SDJLeistung*& gemeinsamZeiger() {
    static SDJLeistung* l = nullptr;
    return l;
}

// The generator is seeded once, at the first call, and both it and its state are shared by later
// calls. Nothing guards it, so calls belong on one thread.
double systemZufall() {
    static std::mt19937_64 g{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(g);
}

// Both bindings below ask through this function, so they agree on whether stems can be made. The
// configuration is read on each call, so a model address set later counts without rebuilding the
// layer.
bool stemsMoeglichJetzt() {
    return SKIKonfig::modellURL().has_value();
}

// Translates the layer's model interface into calls on the player model, its mixer, its conductor
// and the layer's stem switch. It keeps a reference to the player model and copies no playing
// state, so the player model must outlive it.
class LeistungsAnbindung final : public SDJLeistungsModell {
public:
    explicit LeistungsAnbindung(SoundDJPlayer& m) : m_(m) {}

    bool ruhig() const override { return m_.mischer().status().art == SPlayerMischStatus::Art::ruhig; }
    int fuehrend() const override { return m_.mischer().fuehrend(); }
    long long uebergaenge() const override { return m_.mischer().uebergaenge(); }
    float musikLaut() const override { return m_.mischer().musikLaut(); }
    bool einblendungLaeuft() const override { return m_.mischer().einblendungLaeuft(); }
    // With folgen passed on, one override serves both the jingles, which set it to true, and the
    // risers, which leave it at the interface's default.
    void legeEin(const std::vector<float>& l, const std::vector<float>& r, float duck, bool folgen) override {
        m_.mischer().legeEin(l, r, duck, folgen);
    }
    void stoppeEinblendung() override { m_.mischer().stoppeEinblendung(); }
    void setzeBeideVoll(bool an) override { m_.mischer().setzeBeideVoll(an); }

    bool spielt(int d) const override { return deck(d).spielt(); }
    Titel aktuellerTitel(int d) const override { return deck(d).aktuellerTitel(); }
    double position(int d) const override { return deck(d).position(); }
    double cuePosition(int d) const override { return deck(d).cuePosition(); }
    double bpmWirksam(int d) const override { return deck(d).bpmWirksam(); }
    void abspielen(int d) override { deck(d).abspielen(); }
    void pause(int d) override { deck(d).pause(); }
    void cue(int d) override { deck(d).cue(); }
    void entladen(int d) override { deck(d).entladen(); }
    void springe(int d, double f, bool s) override { deck(d).springe(f, s); }
    // Reads the stored tempo control, not the deck, so a tempo set on the deck alone would not
    // show up here.
    double tempo(int d) const override { return m_.tempoRegler()[i(d)]; }
    void setzeTempo(int d, double t) override { m_.tempoSetzen(d, t); }
    // Goes to the deck directly and then writes the same value into the tempo control, so that
    // tempo(d) and the control agree with what the deck was told. setzeTempo leaves both to the
    // player model.
    void setzeTempoSofort(int d, double t) override {
        deck(d).setzeTempoSofort(t);
        m_.tempoRegler.aendere([&](auto& r) { r[i(d)] = t; });
    }

    // Asks the player model's own deck state and not the mixer's; klangSpielen uses it to refuse a
    // jingle when neither deck shows a track.
    bool angezeigtGeladen(int d) const override { return m_.decks()[i(d)].geladen; }
    // Tracks played through the music application are not part of this player yet.
    bool extern_(int) const override { return false; }
    bool stemsMoeglich() const override { return stemsMoeglichJetzt(); }
    bool stemsBereit(int d) const override { return m_.stemsBereit()[i(d)]; }
    std::array<float, 4> stemGain(int d) const override { return m_.stemGain()[i(d)]; }
    void stemSetzen(int d, int s, float g) override { m_.stemSetzen(d, s, g); }
    void pad(const std::string& id, bool an) override { m_.pad(id, an); }
    void padRegler(const std::string& id, float w) override { m_.padRegler(id, w); }
    double crossfader() const override { return m_.crossfader(); }
    void setzeCrossfader(double w) override { m_.crossfader = w; }
    // The two channels share one value, so aendere changes this deck's entry in place and the
    // other deck keeps its own. The equaliser and filter setters work the same way.
    void setzeKanalLaut(int d, double w) override {
        m_.kanalLaut.aendere([&](auto& k) { k[i(d)] = w; });
    }
    void setzeEQ(int d, const std::array<double, 3>& k) override {
        m_.eq.aendere([&](auto& e) { e[i(d)] = k; });
    }
    void setzeFilter(int d, double w) override {
        m_.filter.aendere([&](auto& f) { f[i(d)] = w; });
    }
    void setzeMeldung(const std::string& t) override { m_.meldung = t; }
    std::optional<std::string> meldung() const override { return m_.meldung(); }
    // Sets no message at all, which is different from an empty text: meldung() then returns none,
    // and the show's comparison with its own line fails.
    void meldungAus() override { m_.meldung = std::nullopt; }
    bool kiDJ() const override { return m_.kiDJ(); }
    double eifer() const override { return m_.eifer(); }
    bool refrainAn() const override { return m_.refrainAn(); }
    std::optional<int> uebergangInSek() const override { return m_.uebergangInSek(); }
    bool gesangLaeuft() const override { return m_.gesang().has_value(); }
    void starten() override { m_.starten(); }
    void taktAngleich(int d, int mit) override {
        SoundDJPlayer::taktAngleich(m_.mischer().deck(d), m_.mischer().deck(mit));
    }
    void vorhoerenBeenden() override { m_.vorhoerenBeenden(); }
    void gesangBeenden() override { m_.gesangBeenden(); }
    bool einwurfAktiv() const override { return m_.dirigent().einwurfAktiv(); }
    void zwischenspieleAbbrechen() override { m_.dirigent().zwischenspieleAbbrechen(); }
    bool stemEffektLaeuft() const override { return m_.stemEffekt().has_value(); }
    int stemEffektNummer() const override { return m_.stemEffektNummer; }
    // Goes back into the layer that owns this binding. The pointer is null until fuer has set it,
    // so no stem effect may be started or ended before then.
    std::optional<std::string> stemEffektStarten(SDJStemEffekt art, std::optional<int> d) override {
        return stem->stemEffektStarten(art, d);
    }
    void stemEffektBeenden() override { stem->stemEffektBeenden(); }
    std::optional<SDJStemStand> stemStand() const override { return m_.stemEffekt(); }
    void setzeStemStand(std::optional<SDJStemStand> s) override { m_.stemEffekt = s; }
    // Returned by reference, so a caller raises the player model's own counter. stemEffektNummer()
    // reads the same one, which is how a delayed step notices that its effect has been replaced.
    int& stemEffektZaehler() override { return m_.stemEffektNummer; }
    std::optional<int>& letzteUebergangSek() override { return m_.letzteUebergangSek; }
    // The layer's switch, set right after the layer is built around this binding.
    SDJStemSchalter* stem = nullptr;
    const std::optional<SDJMixStand>& mixShow() const override { return m_.mixShow(); }
    void setzeMixShow(std::optional<SDJMixStand> s) override { m_.mixShow = std::move(s); }
    int& mixNummer() override { return m_.mixNummer; }
    std::vector<SDJTechnik>& mixVerlauf() override { return m_.mixVerlauf; }
    bool aufbauLaeuft() const override { return m_.aufbauLaeuft(); }
    void setzeAufbauLaeuft(bool an) override { m_.aufbauLaeuft = an; }
    int aufbauArt() const override { return m_.aufbauArt(); }
    void setzeAufbauArt(int a) override { m_.aufbauArt = a; }
    // SDJKnaller raises this number through the reference to disable the timers of an earlier
    // build-up, and SDJKiShow compares it before a planned drop.
    int& aufbauNummer() override { return m_.aufbauNummer; }
    std::string& aufbauHinweis() override { return m_.aufbauHinweis; }
    int& kiShowUebergaenge() override { return m_.kiShowUebergaenge; }
    int& kiShowZaehler() override { return m_.kiShowZaehler; }
    // Holds a time from jetzt(), since the show subtracts the two to get the seconds since its
    // last moment.
    double& letzterKIDrop() override { return m_.letzterKIDrop; }
    double jetzt() const override { return m_.zeitgeber().jetzt(); }
    // The QPointer becomes null when the player model is destroyed, and the call is then dropped.
    // It says nothing about the layer's own parts, so callbacks that capture one of those need
    // their own life flag, as the show and the jingle player have.
    void spaeter(double s, std::function<void()> f) override {
        QPointer<SoundDJPlayer> lebt(&m_);
        m_.zeitgeber().spaeter(s, [lebt, f = std::move(f)] {
            if (lebt) f();
        });
    }
    double zufall() override { return systemZufall(); }
    VorgabenSpeicher& vorgaben() override { return VorgabenSpeicher::standard(); }

private:
    // Every deck number other than 0 maps to 1, so the two-element arrays are not read out of
    // range. The deck access below passes the number on as it is.
    static std::size_t i(int d) { return d == 0 ? 0 : 1; }
    SPlayerDeck& deck(int d) const { return m_.mischer().deck(d); }
    SoundDJPlayer& m_;
};

// A narrower binding for the decorations, which reach the player model through it. It also levels
// speech and stretches clips on the way to the mixer, and like the other binding it must not
// outlive the player model.
class EinblendungsAnbindung final : public SDJEinblendungsModell {
public:
    explicit EinblendungsAnbindung(SoundDJPlayer& m) : m_(m) {}

    bool refrainAn() const override { return m_.refrainAn(); }
    bool ansagenAn() const override { return m_.ansagenAn(); }
    std::string djName() const override { return m_.djName(); }
    double crossfader() const override { return m_.crossfader(); }
    bool gesangLaeuft() const override { return m_.gesang().has_value(); }
    bool stemsMoeglich() const override { return stemsMoeglichJetzt(); }
    // The shared pointer keeps the stems alive while the caller works on them, even if the deck
    // lets go of its own.
    std::shared_ptr<SPlayerStems> stems(int d) const override { return m_.mischer().deck(d).stemsAnsicht(); }
    void taktAngleich(int d, int mit) override {
        SoundDJPlayer::taktAngleich(m_.mischer().deck(d), m_.mischer().deck(mit));
    }
    void legeEin(const std::vector<float>& l, const std::vector<float>& r, float duck) override {
        m_.mischer().legeEin(l, r, duck);
    }
    // Adds a deck and a position in its track to the insert. That argument comes after folgen, so
    // folgen has to be written out as false.
    void legeEinImTakt(const std::vector<float>& l, const std::vector<float>& r, float duck, int d,
                       double position) override {
        m_.mischer().legeEin(l, r, duck, false, SPlayerMischer::Einsatz{d, position});
    }
    // The stretched clip is complete before l and r are replaced, so they can serve as input and
    // output. Their length may differ afterwards, and sizes taken before the call no longer hold.
    void dehne(std::vector<float>& l, std::vector<float>& r, double tempo) override {
        auto clip = SPlayerDehnung::dehne(l, r, tempo);
        l = std::move(clip.links);
        r = std::move(clip.rechts);
    }
    // The duck used for levelling and the one given to the mixer must be the same constant. At
    // music loudness 0.4 the music drops to 0.088 and the speech aims at about 0.28, which is 3.2
    // times that.
    void sprich(const std::vector<float>& clip) override {
        if (clip.empty()) return;
        const auto s = SDJEinlage::sprache(clip, m_.mischer().musikLaut());
        m_.mischer().legeEin(s.links, s.rechts, SDJEinlage::sprachDuck);
    }
    void ansageErzeugen(const std::string& satz, Fertig fertig) override {
        SDJEinblendung::ansageErzeugen(satz, std::move(fertig));
    }
    std::string letzteQuelle() const override { return SDJEinblendung::letzteQuelle; }

private:
    SoundDJPlayer& m_;
};

} // namespace

// The parts take references to *m_, so m_ has to be declared before them in the class; members are
// initialised in declaration order, whatever this list says.
SDJLeistung::SDJLeistung(std::unique_ptr<SDJLeistungsModell> modell)
    : m_(std::move(modell)), show_(*m_), knaller_(*m_), kiShow_(*m_, knaller_) {}

// Cleared only while it still points here, so destroying an older layer does not unregister a
// newer one.
SDJLeistung::~SDJLeistung() {
    if (gemeinsamZeiger() == this) gemeinsamZeiger() = nullptr;
}

std::unique_ptr<SDJLeistungBasis> SDJLeistung::fuer(SoundDJPlayer& modell) {
    auto anbindung = std::make_unique<LeistungsAnbindung>(modell);
    // Taken before the move. Moving the unique_ptr changes the owner but not the object's address,
    // so the pointer stays good while the layer lives.
    auto* a = anbindung.get();
    auto l = std::make_unique<SDJLeistung>(std::move(anbindung));
    // The switch belongs to the layer, which needs the binding to be built, so this link can be
    // made only once both exist.
    a->stem = &l->stemSchalter();
    // The program builds one model; the layer built last is the one views reach.
    gemeinsamZeiger() = l.get();
    // The model made its conductor just before: it gets its decorations here.
    if (auto* d = dynamic_cast<SDJDirigent*>(&modell.dirigent()); d && !d->dekoration())
        dekorationAnbringen(*d, modell);
    return l;
}

// Null before the first layer is built and again after the registered one is destroyed, so callers
// have to check.
SDJLeistung* SDJLeistung::gemeinsam() {
    return gemeinsamZeiger();
}

// The conductor takes over the decorations, and they take over their binding. Both hold
// references, to the conductor and to the player model, so these must stay alive as long as the
// decorations do.
void SDJLeistung::dekorationAnbringen(SDJDirigent& dirigent, SoundDJPlayer& modell) {
    dirigent.setzeDekoration(
        std::make_unique<SDJEinblendungen>(dirigent, std::make_unique<EinblendungsAnbindung>(modell)));
}

// Meant to run once per tick. The value handed to the lambda is the seconds until the planned
// transition and not a clock time, despite its name; kiShowSchritt receives it as bisUebergang.
void SDJLeistung::stemEffektWaechter() {
    // The show moments run while no stem effect and no vocal swap runs.
    stem_.stemEffektWaechter([this](std::optional<int> jetzt) { kiShow_.kiShowSchritt(jetzt); });
}

/*
 * Runs an automatic DJ over two decks, driven by repeated calls to tick(). Each tick records the
 * track being heard, starts the set again when both decks are silent, refills a used-up deck, and
 * plans the way into the next track. A plan sits in plan_ until its mix point nears; then it is
 * either handed to the mixer, which sets gestartetUm_, or run here step by step with stem gains,
 * which sets stimmenLauf_. While either of these is set, planning and interludes hold back. Loads
 * finish later through callbacks, so ladeLaeuft_ marks a deck as busy in between.
 * kiAenderung(true) has to come first, since tick() otherwise does no more than keep the listening
 * history.
 */
#include "main/autodj/SDJDirigent.h"

#include "main/autodj/SDJStimmenAblauf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/mischpult/SMixKurven.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerTonart.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// Frames per second. Frame positions divided by this give seconds, and plan times multiplied by it
// give the frames the mixer calls expect.
constexpr double fs = 44100.0;
const char* const pauseText =
    "Der KI-DJ pausiert, solange ein Titel über die Musik-App läuft – Übergänge machst du "
    "von Hand mit dem Übergang-Knopf.";
const char* const geschuetztText = "Der KI-DJ überspringt kopiergeschützte Titel (m4p): Sie laufen über die "
                                   "Musik-App und lassen sich nicht mischen. Leg sie von Hand auf einen "
                                   "Plattenteller.";

// Replaces the first occurrence alone, so a text with several placeholders needs one call for
// each. Without the placeholder the text comes back unchanged.
std::string ersetze(std::string text, std::string_view platz, std::string_view wert) {
    const auto stelle = text.find(platz);
    if (stelle != std::string::npos) text.replace(stelle, platz.size(), wert);
    return text;
}

// Precision 0 rounds to a whole number: 12.7 becomes "13". A number with more digits than the
// buffer holds yields "?".
std::string ohneNachkomma(double x) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 0);
    return fehler == std::errc{} ? std::string(puffer, ende) : std::string("?");
}

// The dot must come after the last slash, so a folder such as "/a.m4p/lied" does not count as an
// ending. Upper and lower case are treated alike.
bool endetAufM4p(const std::string& url) {
    const auto punkt = url.find_last_of('.');
    const auto strich = url.find_last_of('/');
    if (punkt == std::string::npos || (strich != std::string::npos && punkt < strich)) return false;
    std::string endung = url.substr(punkt + 1);
    for (char& c : endung)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return endung == "m4p";
}

} // namespace

// Clock, timer and random source can be passed in; an empty one is replaced by a default below.
// leben_ is the token that schwach() watches, so it has to live exactly as long as this object.
SDJDirigent::SDJDirigent(std::unique_ptr<SDJDirigentModell> modell, Umgebung umgebung)
    : modell_(std::move(modell)), uhr_(std::move(umgebung.uhr)), spaeter_(std::move(umgebung.spaeter)),
      zufall_(std::move(umgebung.zufall)), leben_(std::make_shared<char>(0)), planer_(SDJSystemZufall()) {
    if (!uhr_) {
        uhr_ = [] {
            using namespace std::chrono;
            // The steady clock does not jump when the system time is changed. Its zero point is
            // arbitrary, so values from jetzt() are good for differences, not as a time of day.
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        };
    }
    if (!spaeter_) {
        spaeter_ = [](double sekunden, std::function<void()> arbeit) {
            // Rounded up to whole milliseconds so that the work does not come before its time; the
            // delay is kept between 0 and one hour.
            const int ms = static_cast<int>(std::ceil(std::clamp(sekunden, 0.0, 3600.0) * 1000));
            // The timer is tied to the application object, not to the conductor. Work that touches
            // the conductor therefore has to be wrapped in schwach() before it is passed here.
            QTimer::singleShot(ms, QCoreApplication::instance(), std::move(arbeit));
        };
    }
    if (!zufall_) {
        // Held through a shared pointer because copies of a std::function must go on drawing from
        // the same generator.
        auto quelle = std::make_shared<SDJSystemZufall>();
        zufall_ = [quelle] { return einheitsWert(*quelle); };
    }
    if (umgebung.show) {
        // An explicit setting wins over the environment variable, which switches the show on with
        // exactly "1" and nothing else.
        show_ = *umgebung.show;
    } else {
        const char* wert = std::getenv("KALVERO_DJ_SHOW");
        show_ = wert && std::string_view(wert) == "1";
    }
    planer_.eifer = eifer_;
}

SDJDirigent::~SDJDirigent() = default;

// Wraps work that may run after the conductor is gone: once leben_ has been destroyed the lock
// fails and the call does nothing. The lock holds the token, not the conductor itself, so
// callbacks and destruction belong on the same thread.
std::function<void()> SDJDirigent::schwach(std::function<void()> arbeit) {
    std::weak_ptr<char> lebt = leben_;
    return [lebt, arbeit = std::move(arbeit)] {
        if (lebt.lock()) arbeit();
    };
}

// The value is held twice, here for the interludes and in the planner for its plans; both must
// change together.
void SDJDirigent::setzeEifer(double e) {
    eifer_ = e;
    planer_.eifer = e;
}

void SDJDirigent::logEin(std::string zeile) {
    // Keeps the latest 200 lines by dropping the oldest one.
    if (einblendungLog_.size() >= 200) einblendungLog_.erase(einblendungLog_.begin());
    einblendungLog_.push_back(std::move(zeile));
}

// ---------------------------------------------------------------- texts

std::string SDJDirigent::stilTitel(SDJStil stil) {
    // There is no default branch, so a style added without a case here ends up with an empty name
    // in the plan text.
    switch (stil) {
    case SDJStil::ueberblenden:
        return T("langes Überblenden");
    case SDJStil::bassTausch:
        return T("Bass-Tausch");
    case SDJStil::filter:
        return T("Filter-Übergang");
    case SDJStil::echoOut:
        return T("Echo-Ausklang");
    case SDJStil::rollAufbau:
        return T("Beat-Roll-Aufbau");
    case SDJStil::gateAufbau:
        return T("Gate-Aufbau");
    case SDJStil::bremse:
        return T("Vinyl-Bremse");
    case SDJStil::stimmen:
        return T("Stimmen-Übergang (nur die Stimme bleibt)");
    case SDJStil::mashup:
        return T("Mashup (Gesang des alten Liedes über dem neuen)");
    }
    return {};
}

std::string SDJDirigent::beschreibung(const SDJUebergang& plan, const std::string&,
                                      const std::string& titelB) {
    // The order of the replacements matters. "%d:%02d" goes first, since a plain "%d" would
    // otherwise hit the time placeholder instead of the beat count. The title goes in last, so a
    // "%d" inside a title is left alone.
    std::string text = T("Nächster Übergang bei %d:%02d: %@ (%d Schläge) → %@");
    text = ersetze(std::move(text), "%d:%02d", SDJZeitText(plan.startA));
    text = mitWert(std::move(text), stilTitel(plan.stil));
    text = ersetze(std::move(text), "%d", std::to_string(plan.schlaege));
    return mitWert(std::move(text), titelB);
}

// Picks the nearest of 8, 16 and 32 beats; a tie goes to the smaller count. So 12 gives 8, 24
// gives 16 and 25 gives 32.
std::int64_t SDJDirigent::motorSchlaege(std::int64_t schlaege) {
    const auto abstand = [schlaege](std::int64_t x) { return schlaege > x ? schlaege - x : x - schlaege; };
    const std::int64_t kurz = abstand(16) < abstand(8) ? 16 : 8;
    return abstand(32) < abstand(kurz) ? 32 : kurz;
}

// Turns a track's frame-based analysis into the seconds the planner works with. Without a beat
// grid the energy curve, sections, peak and fade-out stay unset, and the track is marked as not
// certain.
SDJTitelInfo SDJDirigent::info(const SPlayerTitel& t) {
    SDJTitelInfo i;
    const bool raster = t.hatRaster();
    i.dauer = t.dauer();
    // Taken over when the music ends before the file does; otherwise the field keeps its default.
    if (t.musikEnde > 0 && t.musikEnde < t.frames) i.musikEnde = static_cast<double>(t.musikEnde) / fs;
    const double takt = raster ? 4 * t.periode / fs : 0;
    // With a grid the anchor is moved to beat number eins. With periode 22050, eins 2 and anker
    // 4410 this gives (44100 + 4410) / 44100 = 1.1 s.
    i.anker = raster ? (static_cast<double>(t.eins) * t.periode + t.anker) / fs : t.anker / fs;

    const std::size_t n = std::min(t.welleMin.size(), t.welleMax.size());
    // The energy curve needs waveform data and room for at least one whole bar after the anchor.
    if (takt > 0 && n > 0 && i.dauer > 0 && i.anker + takt <= i.dauer) {
        // Maps a time to a waveform column: with 1000 columns over 200 s, second 50 is column 250.
        // Negative times land on column 0.
        const auto spalte = [&](double sek) {
            return static_cast<std::int64_t>(
                std::max(0.0, std::trunc(sek / i.dauer * static_cast<double>(n))));
        };
        const auto nn = static_cast<std::int64_t>(n);
        // One value for each whole bar; a cut-off bar at the end is left out. The limit of 4000
        // bounds the loop when bars are extremely short.
        for (std::int64_t k = 0; k < 4000 && i.anker + static_cast<double>(k + 1) * takt <= i.dauer; ++k) {
            const std::int64_t von = std::min(spalte(i.anker + static_cast<double>(k) * takt), nn);
            // A bar covers at least one column, even if it is narrower than that, and neither edge
            // passes the end of the data. If the start already sits at the end, the range is empty
            // and the bar counts as 0.
            const std::int64_t bis =
                std::min(std::max(spalte(i.anker + static_cast<double>(k + 1) * takt), von + 1), nn);
            double summe = 0;
            for (std::int64_t j = von; j < bis; ++j)
                summe += std::max(std::abs(t.welleMin[static_cast<std::size_t>(j)]),
                                  std::abs(t.welleMax[static_cast<std::size_t>(j)]));
            i.energie.push_back(bis > von ? static_cast<float>(summe / static_cast<double>(bis - von))
                                          : 0.0f);
        }
        // Scales the curve so that the loudest bar is 1. A silent track stays at zero, which also
        // avoids dividing by zero.
        const float spitze = i.energie.empty() ? 0.0f : *std::max_element(i.energie.begin(), i.energie.end());
        if (spitze > 0)
            for (float& e : i.energie)
                e /= spitze;
    }

    i.bpm = t.bpm;
    i.sicher = t.sicherheit >= 0.5f && raster;
    if (raster) {
        // These beat numbers count from the raw anker, not from eins, unlike i.anker above. A
        // negative peak or fade-out beat means there is none.
        for (auto schlag : t.abschnitte)
            i.abschnitte.push_back((t.anker + t.periode * static_cast<double>(schlag)) / fs);
        if (t.hochSchlag >= 0) i.hoehepunkt = (static_cast<double>(t.hochSchlag) * t.periode + t.anker) / fs;
        if (t.ausSchlag >= 0) i.ausklang = (static_cast<double>(t.ausSchlag) * t.periode + t.anker) / fs;
    }
    return i;
}

// ---------------------------------------------------------------- control

void SDJDirigent::kiAenderung(bool an) {
    // Both directions first drop the plan and its timers, so nothing from the previous run carries
    // over into the next one.
    an_ = an;
    plan_.reset();
    planText_.clear();
    naechsteAktion_ = 0;
    gestartetUm_.reset();
    SDJDirigentModell* m = modell_.get();
    if (!m) return;
    // A vocal-swap run ends here: its stem gains go back to full and its end
    // (which unloads the old deck) never comes, so a deck filled by hand meanwhile stays.
    if (stimmenLauf_) {
        for (int d = 0; d < 2; ++d)
            for (int i = 0; i < 4; ++i)
                m->stemSetzen(d, i, 1);
        stimmenLauf_.reset();
    }
    if (an) {
        m->setzeAutomixAn(true);
        m->setzeAutomixSchlaege(16);
        start();
    } else {
        // Drop-in and interlude are ended before the automix goes off, so that no pad or control
        // stays held after the conductor has let go.
        if (deko_) deko_->einwurfBeenden();
        zwischenAus();
        m->setzeAutomixAn(false);
        m->setzeAutomixSchlaege(16);
    }
}

// Joins whatever is already happening: a playing deck plays on, a loaded but stopped one is
// resumed, and a track is taken from the lists when both decks are empty. In the first two cases
// the other deck is merely prepared.
void SDJDirigent::start() {
    SDJDirigentModell* m = modell_.get();
    if (!m) return;
    // Cleared so that tick() may start a loaded deck straight away, without waiting for a track to
    // run out.
    hatGespielt_ = false;
    setWartet_ = false;
    if (m->geladen(0) || m->geladen(1)) {
        if (m->spielt(0) || m->spielt(1)) {
            // Both playing (a crossfade by hand): the one the audience hears stays.
            const int hoerbar = m->spielt(0) && m->spielt(1) ? m->fuehrend() : m->spielt(0) ? 0 : 1;
            bereiteVor(1 - hoerbar, false);
        } else {
            // Plays on from where it stands: no cue, no crossfader change.
            m->abspielen(m->geladen(0) ? 0 : 1);
            bereiteVor(m->geladen(0) ? 1 : 0, false);
        }
        return;
    }
    const std::optional<Fund> fund = naechsterTitel(0);
    if (!fund) {
        // With nothing to play, the mode switches itself off again instead of staying on idle.
        m->setzeMeldung(T("Bitte zuerst Titel in eine Playliste ziehen."));
        m->setzeKiDJ(false);
        return;
    }
    // Set before the load is requested, because the callback clears it: a load that completes at
    // once would otherwise leave the deck marked busy.
    ladeLaeuft_[0] = true;
    m->laden(0, fund->url, fund->seite >= 0 ? std::optional<int>(fund->seite) : std::nullopt,
             fund->index >= 0 ? std::optional<int>(fund->index) : std::nullopt, schwach([this] {
                 SDJDirigentModell* m = modell_.get();
                 if (!m) return;
                 ladeLaeuft_[0] = false;
                 // If the load failed, deck 0 is empty and is not started; the other deck is still
                 // prepared, and tick() can start the set from there.
                 if (m->geladen(0)) {
                     m->setzeCrossfader(0);
                     m->abspielen(0);
                     hatGespielt_ = true;
                 }
                 bereiteVor(1, false);
             }));
}

std::optional<SDJDirigentBasis::PlanKurz> SDJDirigent::planKurz() const {
    if (!plan_) return std::nullopt;
    return PlanKurz{plan_->startA, stilTitel(plan_->stil)};
}

// True means a drop-in was running and has been ended; false means there was nothing to stop.
bool SDJDirigent::showAbbrechen() {
    if (!modell_ || !deko_ || !deko_->einwurfAktiv()) return false;
    deko_->einwurfBeenden();
    return true;
}

void SDJDirigent::zwischenspieleAbbrechen() {
    if (modell_) zwischenAus();
}

void SDJDirigent::zwischenspielErzwingen() {
    // Used up by zwischenspielPruefen() at the next usable bar line. It skips the waiting time and
    // the chance, but not the need for a reliable grid and an idle mixer.
    zwischenErzwingen_ = true;
}

void SDJDirigent::stimmentauschJetzt() {
    SDJDirigentModell* m = modell_.get();
    if (!m) return;
    const int lead = m->fuehrend();
    if (!m->spielt(lead)) {
        m->setzeMeldung(T("Erst ein Lied starten."));
        return;
    }
    // A drop-in needs both decks and their stems to itself, so it is refused during another
    // drop-in, a handed-over transition, a vocal swap or mixer work.
    if ((deko_ && deko_->einwurfAktiv()) || gestartetUm_ || stimmenLauf_ || !m->ruhig()) {
        m->setzeMeldung(T("Gerade läuft schon ein Übergang oder eine Show."));
        return;
    }
    // Without the decorations there is no drop-in to start, and nothing to report as running.
    if (!deko_) return;
    // The result is the reason for a refusal; an empty one means the drop-in has started.
    const std::optional<std::string> absage = deko_->einwurfVersuch(lead, nullptr, true);
    m->setzeMeldung(
        absage ? *absage
               : T("Stimmentausch läuft: Der Gesang des nächsten Liedes singt, der des laufenden ist weg."));
}

// ---------------------------------------------------------------- track succession

bool SDJDirigent::laedt(int deck) const {
    return ladeLaeuft_[deck == 0 ? 0 : 1];
}

void SDJDirigent::ladeSperre(int deck, bool an) {
    ladeLaeuft_[deck == 0 ? 0 : 1] = an;
}

void SDJDirigent::titelGewechselt() {
    // During a running transition the plan has to stay, because its remaining pad actions and its
    // end are still worked off from it.
    if (gestartetUm_ || stimmenLauf_) return;
    plan_.reset();
    planText_.clear();
    planMitStems_ = false;
}

void SDJDirigent::freiesDeck(int deck) {
    // The mixer has released this deck, so the next track goes through the mixer's own loading
    // path.
    if (an_) bereiteVor(deck, true);
}

// Keeps three records of the leading deck's track: the last one heard on that deck, the last one
// heard at all, and the set of URLs a set must not repeat. tick() calls it before checking whether
// the mode is on, so tracks played by hand count too.
void SDJDirigent::merkeGehoertes() {
    SDJDirigentModell* m = modell_.get();
    if (!m) return;
    const int lead = m->fuehrend() == 0 ? 0 : 1;
    if (!m->spielt(lead)) return;
    const SDJDirigentModell::Titel t = m->aktuellerTitel(lead);
    if (!t) return;
    gehoertAuf_[static_cast<std::size_t>(lead)] = t;
    zuletztGehoert_ = t;
    if (t->url) gehoert_.insert(t->url->string());
}

// A track is used up when it was heard on this deck and something else has been heard since. If A
// ran on deck 0 and deck 1 now leads with B, deck 0 is used up and deck 1 is not. A track merely
// paused is still the last one heard, so it is kept.
bool SDJDirigent::abgespielt(int deck) const {
    const SDJDirigentModell* m = modell_.get();
    if (!m || !m->geladen(deck)) return false;
    const SDJDirigentModell::Titel t = m->aktuellerTitel(deck);
    return t && gehoertAuf_[deck == 0 ? 0 : 1].lock() == t && zuletztGehoert_.lock() != t;
}

bool SDJDirigent::brauchtTitel(int deck) const {
    const SDJDirigentModell* m = modell_.get();
    if (!m) return false;
    // An empty deck wants a track even while the mixer is working; the further conditions apply to
    // a loaded one.
    if (!m->geladen(deck)) return true;
    // While the mixer runs a transition its decks are its own.
    return m->ruhig() && !m->frei(deck) && (m->zuEnde(deck) || abgespielt(deck));
}

// Looks for a track in a fixed order: the user's own request, then this deck's list, then the
// other deck's list, each from behind its current position. A second pass over the lists happens
// with repeat switched on. A side and index of -1 mean the track has no place in a list.
std::optional<SDJDirigent::Fund> SDJDirigent::naechsterTitel(int deck) {
    SDJDirigentModell* m = modell_.get();
    if (!m) return std::nullopt;
    // Asked for by the user: taken even when it was heard before.
    if (std::optional<std::string> url = m->vorgemerktNehmen()) return Fund{*url, -1, -1};
    // What is on a deck already is not taken twice.
    std::set<std::string> aufDecks;
    // A used-up track does not block itself here, so after a restart of the lists it can come
    // round again.
    for (int d = 0; d < 2; ++d)
        if (const SDJDirigentModell::Titel t = m->aktuellerTitel(d); t && t->url && !abgespielt(d))
            aufDecks.insert(t->url->string());

    for (int durchgang = 0; durchgang < 2; ++durchgang) {
        for (int seite : {deck, 1 - deck}) {
            const std::vector<std::string> titel = m->titel(seite);
            const std::optional<int> laeuft = m->laeuftIndex(seite);
            for (int i = laeuft ? *laeuft + 1 : 0; i < static_cast<int>(titel.size()); ++i) {
                std::optional<SDJDirigentModell::Eintrag> e = m->eintrag(seite, i);
                // An entry with a different URL describes another track, so its protected and
                // error flags must not be applied to this one.
                if (e && e->url != titel[static_cast<std::size_t>(i)]) e.reset();
                const std::string& url = titel[static_cast<std::size_t>(i)];
                if (endetAufM4p(url) || (e && (e->geschuetzt || e->fehler))) {
                    // Remembered so that bereiteVor() can tell the user about it with the next
                    // track it finds.
                    geschuetztUebersprungen_ = true;
                    continue;
                }
                // A set never repeats a track, nor takes one a deck holds.
                if (gehoert_.count(url) || aufDecks.count(url)) continue;
                return Fund{url, seite, i};
            }
        }
        // Played through: with repeat on, once more from the top.
        if (durchgang > 0 || !m->wiederholen() || (m->titel(0).empty() && m->titel(1).empty())) break;
        // Without these marks the second pass begins at the top of both lists instead of behind
        // the last track.
        m->markiere(0, std::nullopt);
        m->markiere(1, std::nullopt);
        // The lists start over: everything may come again but the track playing.
        gehoert_.clear();
        if (const auto t = zuletztGehoert_.lock(); t && t->url) gehoert_.insert(t->url->string());
    }
    return std::nullopt;
}

// Finds and loads the next track for a deck. With frei set, the track goes to the mixer, which
// owns the released deck; otherwise it is loaded directly, provided brauchtTitel() agrees. A deck
// that is already loading is left alone, so repeated calls from tick() do no harm.
void SDJDirigent::bereiteVor(int deck, bool frei) {
    SDJDirigentModell* m = modell_.get();
    if (!m || laedt(deck)) return;
    if (!frei && !brauchtTitel(deck)) return;
    if (frei && m->naechsterBereit()) return;
    // A played track still running on the silent deck (crossfaded away by
    // hand) is stopped for the next one; while it can be heard it stays.
    const bool stehtAn = !frei && m->geladen(deck) && m->spielt(deck);
    if (stehtAn) {
        // Crossfader 0 belongs to deck 0 and 1 to deck 1. Deck 0 therefore counts as silent from
        // 0.999 upwards, deck 1 at 0.001 or below.
        const double cf = m->crossfaderStand();
        if (!(deck == 0 ? cf >= 0.999 : cf <= 0.001)) return;
    }
    const std::optional<Fund> fund = naechsterTitel(deck);
    if (!fund) {
        m->setzeMeldung(T("Die Playlisten sind zu Ende."));
        return;
    }
    if (geschuetztUebersprungen_) {
        geschuetztUebersprungen_ = false;
        m->setzeMeldung(T(geschuetztText));
    }
    // Paused once a successor is certain; when the lists are finished the old track keeps running.
    if (stehtAn) m->pause(deck);
    // A running number for the order in which tracks were taken. With two ready decks, tick()
    // starts the one with the smaller number.
    genommenAls_[deck == 0 ? 0 : 1] = ++genommen_;
    ladeSperre(deck, true);
    auto fertig = schwach([this, deck] { ladeSperre(deck, false); });
    if (frei) {
        // ladeFuerMischer() receives the URL alone, so the list position has to be marked here;
        // laden() is given side and index itself.
        if (fund->seite >= 0) m->markiere(fund->seite, fund->index);
        m->ladeFuerMischer(fund->url, std::move(fertig));
    } else {
        m->laden(deck, fund->url, fund->seite >= 0 ? std::optional<int>(fund->seite) : std::nullopt,
                 fund->index >= 0 ? std::optional<int>(fund->index) : std::nullopt, std::move(fertig));
    }
}

// ---------------------------------------------------------------- clock

double SDJDirigent::schlagSek(int deck) const {
    // Length of a beat in seconds, 0.5 at 120 bpm. The floor of 60 bpm rules out a division by
    // zero and caps a beat at one second.
    return 60.0 / std::max(modell_->bpmWirksam(deck), 60.0);
}

// Starts from the cue point, not from where the deck stood, with the crossfader fully on its side
// before the first sound.
void SDJDirigent::starteDeck(int deck) {
    SDJDirigentModell* m = modell_.get();
    m->setzeCrossfader(deck == 0 ? 0.0 : 1.0);
    m->cue(deck);
    m->abspielen(deck);
}

void SDJDirigent::tick() {
    merkeGehoertes();
    SDJDirigentModell* m = modell_.get();
    if (!an_ || !m) return;
    if (m->externBelegt()) {
        planText_ = T(pauseText);
        // The plan is dropped while the music app plays; a fresh one is made from the positions
        // found afterwards.
        plan_.reset();
        return;
    }
    const int lead = m->fuehrend() == 0 ? 0 : 1;
    const int other = 1 - lead;
    // Comes before the check for manual operation, so a drop-in already running is carried on even
    // then.
    if (deko_) deko_->einwurfSchritt();
    if (m->handBetrieb()) return;
    if (m->spielt(0) || m->spielt(1)) {
        hatGespielt_ = true;
        setWartet_ = false;
    }

    // Nothing plays: start, refill, or go on with the next playable track.
    if (m->ruhig() && !stimmenLauf_ && !m->spielt(0) && !m->spielt(1) && !ladeLaeuft_[0] && !ladeLaeuft_[1]) {
        // A deck can start the set if its track is neither finished nor used up and the mixer has
        // not released the deck for its own next load.
        const auto startbar = [this, m](int d) {
            return m->geladen(d) && !m->zuEnde(d) && !m->frei(d) && !abgespielt(d);
        };
        // Before anything has played, a loaded deck starts at once. Later a silent deck may be a
        // pause by hand, so setWartet_ has to allow it.
        if (!hatGespielt_) {
            for (int d : {lead, other}) {
                if (startbar(d)) {
                    starteDeck(d);
                    hatGespielt_ = true;
                    return;
                }
            }
        }
        // The lead ran out (a pause by hand mid-track is left alone): the
        // set goes on, whatever the tracks' lengths, as soon as a deck holds
        // the next one.
        if (!m->geladen(lead) || m->zuEnde(lead)) setWartet_ = true;
        if (setWartet_) {
            // Of two ready decks the one holding the earlier track of the plan.
            std::optional<int> wahl;
            // The comparison is strict and lead is looked at first, so lead wins when the numbers
            // are equal.
            for (int d : {lead, other})
                if (startbar(d) && (!wahl || genommenAls_[std::size_t(d)] < genommenAls_[std::size_t(*wahl)]))
                    wahl = d;
            if (wahl) {
                const int d = *wahl;
                starteDeck(d);
                plan_.reset();
                planText_.clear();
                gestartetUm_.reset();
                // Cleared out if its track is used up, which makes room for the next one. A fresh
                // track waiting there stays loaded.
                if (m->geladen(1 - d) && !m->spielt(1 - d) && brauchtTitel(1 - d)) m->entladen(1 - d);
                setWartet_ = false;
            } else {
                // The deck the mixer freed takes its track first: the plan
                // goes on from its side.
                for (int d : {other, lead}) {
                    if (m->frei(d))
                        bereiteVor(d, true);
                    else if (brauchtTitel(d))
                        bereiteVor(d, false);
                }
            }
        }
        // Also reached during a pause by hand: the paused track stays, while a used-up or empty
        // deck is already refilled.
        for (int d : {lead, other})
            if (!m->spielt(d) && brauchtTitel(d)) bereiteVor(d, false);
    }

    if (stimmenLauf_) {
        StimmenLauf& lauf = *stimmenLauf_;
        // The first tick after stimmenStart() synchronises the new deck and starts it. The start
        // time is set again here, so the fade counts from the moment the deck really runs.
        if (lauf.syncOffen) {
            m->synchronisiere(lauf.neu, lauf.alt, true);
            m->abspielen(lauf.neu);
            lauf.syncOffen = false;
            lauf.start = jetzt();
        } else {
            stimmenSchritt(lauf);
        }
        // The vocal swap controls both decks and the crossfader, so refilling, planning and
        // interludes wait until it is over.
        return;
    }

    // Here decks are kept filled but no transition is planned; the next track starts once the
    // leading one has run out.
    if (keinUebergang_) {
        if (m->spielt(lead) && brauchtTitel(other)) bereiteVor(other, false);
        return;
    }
    if (m->spielt(lead) && brauchtTitel(other)) bereiteVor(other, false);

    // Only into a track that has not been played and has not ended.
    if (m->ruhig() && !plan_ && m->spielt(lead) && m->geladen(other) && !m->frei(other) &&
        !brauchtTitel(other) && m->aktuellerTitel(lead) && m->aktuellerTitel(other))
        planen(lead, other);

    // Stems arrived for both decks: plan again with them.
    if (plan_ && !gestartetUm_ && !planMitStems_ && m->stemsBereit(0) && m->stemsBereit(1) && m->ruhig()) {
        // The new plan is made on the next tick, since the planning step has already been passed
        // in this one. planMitStems_ is then set, which keeps this from repeating.
        plan_.reset();
        planText_.clear();
    }
    // The mix point passed without a hand-over, or a hand-over the conductor
    // did not make (a technique or transition button) left the plan's deck
    // behind: the line would name a transition that is over.
    if (plan_ && !gestartetUm_ && m->ruhig() &&
        (m->positionSekunden(lead) > plan_->startA + 8 || (planDeck_ >= 0 && lead != planDeck_))) {
        plan_.reset();
        planText_.clear();
    }
    if (plan_ && !gestartetUm_ && m->ruhig() && m->spielt(lead) && lead == planDeck_) {
        if (deko_) deko_->refrainPruefen(*plan_, lead);
        // False ends the tick at this point, so no interlude starts on top of a transition or in
        // its last beats before it.
        if (plan_ && !uebergangStarten(lead, other)) return;
    }
    zwischenspielPruefen(lead);
    if (plan_ && gestartetUm_) aktionenUndEnde();
}

// Builds the plan for going from lead to other and the line that announces it. Both tracks must be
// present; tick() checks that before calling.
void SDJDirigent::planen(int lead, int other) {
    SDJDirigentModell* m = modell_.get();
    const SDJDirigentModell::Titel alt = m->aktuellerTitel(lead);
    const SDJDirigentModell::Titel neu = m->aktuellerTitel(other);
    SDJTitelInfo a = info(*alt);
    SDJTitelInfo b = info(*neu);
    // The planner is told about matching keys when both keys are known and certain; otherwise the
    // field keeps its default instead of claiming a clash.
    if (alt->tonart >= 0 && alt->tonartSicher && neu->tonart >= 0 && neu->tonartSicher)
        a.tonartPasstZuNachfolger = SPlayerTonart::passt(alt->tonart, neu->tonart);
    a.stemsBereit = m->stemsBereit(lead);
    b.stemsBereit = m->stemsBereit(other);

    SDJUebergang p = planer_.plane(a, b, stile_);
    // Too close to plan a lead-in: the next bar line after a short breath.
    const double pos = m->positionSekunden(lead);
    // Leaves at least six seconds before the mix point. At position 100 s with beats of 0.5 s, a
    // start before 106 s is moved to a bar line looked up from 100 + 2 + 3 = 105 s.
    if (p.startA < pos + 6) p.startA = SDJPlanerRechnung::taktGrenze(a, pos + 2 + 6 * a.schlagSek(), false);

    plan_ = p;
    planDeck_ = lead;
    // The mixer's own start at the end of the music (should this plan never
    // be handed over) counts the plan's beats: a longer count left by the
    // transition before started it ahead of the mix point, a plain blend
    // instead of the planned one.
    m->setzeAutomixSchlaege(motorSchlaege(p.schlaege));
    naechsteAktion_ = 0;
    gestartetUm_.reset();
    // Notes whether stems were there for this plan, so tick() can replace it once they arrive for
    // both decks.
    planMitStems_ = m->stemsBereit(0) && m->stemsBereit(1);
    planText_ = beschreibung(p, m->name(alt), m->name(neu));

    if (!deko_) return;
    // The decorations have to be prepared first, because the questions about announcement and
    // preview below refer to this plan.
    deko_->bereiteEinblendungenVor(p, alt, neu);
    std::vector<std::string> extras;
    if (deko_->willAnsage()) extras.push_back(T("Ansage"));
    if (deko_->willRefrain())
        extras.push_back(deko_->einwurfGewaehlt() && m->stemsBereit(0) && m->stemsBereit(1)
                             ? T("Stimmen-Einwurf")
                             : T("Refrain-Vorschau"));
    if (extras.empty()) return;
    planText_ += " · " + T("Show:") + " ";
    for (std::size_t i = 0; i < extras.size(); ++i)
        planText_ += (i ? ", " : "") + extras[i];
}

// Waits for the mix point and then hands the plan over. True lets the tick go on, either because
// it is still too early or because the mixer has taken the plan; false ends the tick.
bool SDJDirigent::uebergangStarten(int lead, int other) {
    SDJDirigentModell* m = modell_.get();
    SDJUebergang& plan = *plan_;
    const double s = schlagSek(lead);
    const double p = m->positionSekunden(lead);
    const bool einwurf = deko_ && deko_->einwurfAktiv();
    // A drop-in has to be gone six beats before the mix point, which is 3 s at 120 bpm. The
    // hand-over itself is left to a later tick.
    if (einwurf && p >= plan.startA - 6 * s) {
        deko_->einwurfBeenden();
        return false;
    }
    // A deck already playing is taken over at the mix point itself.
    if (m->spielt(other) && !einwurf && plan.startA - vorlaufSchlaege * s <= p && p < plan.startA &&
        !SDJStile::brauchtStems(plan.stil))
        return false;
    // The hand-over happens vorlaufSchlaege beats ahead of the mix point, and the beat count in
    // aktionenUndEnde() starts from that same lead.
    if (p < plan.startA - vorlaufSchlaege * s) return true;

    if (SDJStile::brauchtStems(plan.stil)) {
        if (m->stemsBereit(0) && m->stemsBereit(1)) {
            stimmenStart(lead, plan);
            return false;
        }
        // The stems are no longer there for both decks, so the plan turns into a plain long blend
        // that the mixer can do on its own.
        plan.stil = SDJStil::ueberblenden;
    }
    // The mixer distinguishes a bass swap (1), a filter transition (2) and a plain blend (0). The
    // pad actions of a plan are sent separately by aktionenUndEnde().
    m->setzeAutomixArt(plan.stil == SDJStil::bassTausch ? 1 : plan.stil == SDJStil::filter ? 2 : 0);
    m->setzeAutomixSchlaege(motorSchlaege(plan.schlaege));
    // Read before the hand-over; a changed count later shows that the transition really took
    // place.
    zaehlerBeiStart_ = m->uebergaenge();
    // An incoming deck moved away from its cue point is taken from where it stands.
    std::optional<double> startB;
    // Within 0.75 s of its cue point the incoming deck counts as untouched, and the plan's entry
    // point is used.
    if (std::abs(m->position(other) - m->cuePosition(other)) <= 0.75 * fs) startB = plan.startB * fs;
    m->uebergangGeplant(plan.startA * fs, startB);
    gestartetUm_ = jetzt();
    naechsteAktion_ = 0;
    if (deko_) deko_->ansageAusloesen();
    zwischenAus();
    return true;
}

// Fires the pad actions of a handed-over plan and notices its end. The beat count begins at minus
// vorlaufSchlaege and reaches 0 at the mix point. With a lead of 8 beats at 120 bpm, that would be
// 4 s after the hand-over.
void SDJDirigent::aktionenUndEnde() {
    SDJDirigentModell* m = modell_.get();
    const double t = jetzt() - *gestartetUm_;
    const double schlag = std::max(m->bpmWirksam(planDeck_), 60.0) * t / 60 - vorlaufSchlaege;
    // Catches up on all actions that fell due since the last tick, each sent once. This relies on
    // the actions being sorted by beat.
    while (naechsteAktion_ < plan_->aktionen.size() && plan_->aktionen[naechsteAktion_].schlag <= schlag) {
        m->pads({plan_->aktionen[naechsteAktion_]});
        ++naechsteAktion_;
    }
    // An idle mixer in the first three seconds may mean it has not begun yet, so it is not taken
    // as the end.
    if (!m->ruhig() || t <= 3) return;
    // Released in any case, so that an effect whose closing action did not get its turn does not
    // stay on.
    for (const char* pad : {"roll", "gate", "echoout", "filterfahrt", "bremse"})
        m->pad(pad, false);
    // A transition that did not happen leaves no trace in the history that the planner is given.
    // The history holds the last eight styles.
    if (m->uebergaenge() != zaehlerBeiStart_) {
        stile_.push_back(plan_->stil);
        ++stileGesamt_;
        if (stile_.size() >= 9) stile_.erase(stile_.begin());
    }
    plan_.reset();
    gestartetUm_.reset();
    planText_.clear();
}

// ---------------------------------------------------------------- vocal-swap run

void SDJDirigent::stimmenStart(int lead, const SDJUebergang& plan) {
    // Prepares a vocal swap without starting the new deck: it is put in place, matched in tempo
    // and muted on all four stems. The following tick synchronises and starts it, as requested by
    // syncOffen.
    SDJDirigentModell* m = modell_.get();
    const int alt = lead;
    const int neu = 1 - lead;
    const SDJDirigentModell::Titel titel = m->aktuellerTitel(neu);
    if (!titel) return;
    m->springe(neu, plan.startB * fs, true);
    const double tempoAlt = m->bpmWirksam(alt);
    // The tempo change is limited to 8 percent. From 120 to 128 bpm needs 1.067 and is done in
    // full; 120 to 140 would need 1.167 and stops at 1.08.
    if (titel->hatRaster() && tempoAlt > 0)
        m->setzeTempoSofort(neu, std::clamp(tempoAlt / titel->bpm, 0.92, 1.08));
    for (int i = 0; i < 4; ++i)
        m->stemSetzen(neu, i, 0);
    m->setzeKanalLaut(0, 0.85);
    m->setzeKanalLaut(1, 0.85);
    StimmenLauf lauf;
    lauf.alt = alt;
    lauf.neu = neu;
    lauf.start = jetzt();
    lauf.schlaege = static_cast<double>(plan.schlaege);
    lauf.plan = plan;
    // The fade assumes the crossfader is fully on the old deck's side; its actual position is not
    // read.
    lauf.vorherCF = alt == 0 ? 0.0 : 1.0;
    lauf.syncOffen = true;
    stimmenLauf_ = lauf;
    if (deko_) deko_->ansageAusloesen();
    zwischenAus();
    planText_ =
        plan.stil == SDJStil::mashup
            ? T("Mashup läuft: der Gesang des alten Liedes singt über dem Instrumental des neuen.")
            : T("Stimmen-Übergang läuft: nur die Stimme des alten Liedes bleibt, das neue läuft darunter "
                "ein.");
}

// Carries the vocal swap one step further, from the elapsed time and the tempo of the old deck. 32
// beats at 120 bpm take 16 s, so after 4 s u is 0.25. At u = 1 the old deck is unloaded and
// refilled.
void SDJDirigent::stimmenSchritt(StimmenLauf& lauf) {
    SDJDirigentModell* m = modell_.get();
    const double bpm = std::max(60.0, m->bpmWirksam(lauf.alt));
    const double u = std::min(1.0, (jetzt() - lauf.start) * bpm / 60 / std::max(lauf.schlaege, 1.0));
    const SDJStimmenAblauf::Paar g = SDJStimmenAblauf::verstaerkung(u, lauf.plan.stil == SDJStil::mashup);
    for (int i = 0; i < 4; ++i) {
        m->stemSetzen(lauf.alt, i, g.alt[static_cast<std::size_t>(i)]);
        m->stemSetzen(lauf.neu, i, g.neu[static_cast<std::size_t>(i)]);
    }
    const double c = lauf.vorherCF;
    double cf = 0.5;
    // The crossfader glides to the centre in the first fifth, stays there so both decks can be
    // heard, and moves to the new deck in the last fifth. What is heard in the middle part is
    // decided by the stem gains.
    if (u < 0.2)
        cf = c + (0.5 - c) * SMixKurven::glatt(u / 0.2);
    else if (u > 0.8)
        cf = lauf.neu == 1 ? 0.5 + 0.5 * SMixKurven::glatt((u - 0.8) / 0.2)
                           : 0.5 - 0.5 * SMixKurven::glatt((u - 0.8) / 0.2);
    m->setzeCrossfader(cf);
    if (u < 1) return;

    // A copy is needed because lauf refers to the contents of stimmenLauf_, which is reset below
    // while the deck numbers are still in use.
    const StimmenLauf fertig = lauf;
    m->pause(fertig.alt);
    m->entladen(fertig.alt);
    // The old deck's gains go back to full after it has been stopped and unloaded, so its muted
    // parts do not flare up, and the next track there starts with all stems.
    for (int i = 0; i < 4; ++i) {
        m->stemSetzen(fertig.alt, i, 1);
        m->stemSetzen(fertig.neu, i, 1);
    }
    m->setzeCrossfader(fertig.neu == 1 ? 1.0 : 0.0);
    stile_.push_back(fertig.plan.stil);
    ++stileGesamt_;
    if (stile_.size() > 8) stile_.erase(stile_.begin());
    stimmenLauf_.reset();
    plan_.reset();
    gestartetUm_.reset();
    planText_.clear();
    // Comes after the reset, with the old deck now empty, so the next track can be taken right
    // away.
    bereiteVor(fertig.alt, false);
}

// ---------------------------------------------------------------- interludes

const std::vector<SDJDirigent::Zug>& SDJDirigent::zuege() {
    // Each row holds a name, its steps and whether it is mild enough for a low eifer_. A step
    // gives the beat offset, the pad, on or off, and an optional value; the prefix "regler:" means
    // a mixer control instead of a pad. What a row switches on it must also switch off later,
    // since otherwise it stays until zwischenAus().
    static const std::vector<Zug> tafel = {
        {"Hall-Spritzer", {{0, "hallraum", true, {}}, {2, "hallraum", false, {}}}, true},
        {"Echo-Ausklang", {{0, "echoout", true, {}}, {4, "echoout", false, {}}}, true},
        {"Bass-Pause vor dem Einsatz", {{0, "bassweg", true, {}}, {4, "bassweg", false, {}}}, true},
        {"Filter-Fahrt", {{0, "filterfahrt", true, {}}, {8, "filterfahrt", false, {}}}, false},
        {"Beat-Roll-Wirbel",
         {{0, "roll", true, 0.5f}, {2, "roll", true, 1.0f}, {4, "roll", false, {}}},
         false},
        {"Scratch",
         {{0, "rueckwaerts", true, {}},
          {0.5, "rueckwaerts", false, {}},
          {1, "rueckwaerts", true, {}},
          {1.5, "rueckwaerts", false, {}}},
         false},
        {"Gate-Stottern", {{0, "gate", true, {}}, {2, "gate", false, {}}}, false},
        {"Bass raus und auf die Eins zurück",
         {{0, "regler:bass", true, 0.0f}, {4, "regler:bass", false, {}}},
         true},
        {"Filter-Spiel", {{0, "regler:filter", true, 0.82f}, {4, "regler:filter", false, {}}}, true},
        {"Dumpf und wieder auf", {{0, "regler:filter", true, 0.2f}, {6, "regler:filter", false, {}}}, false},
        {"Höhen kurz weg", {{0, "regler:hoehen", true, 0.05f}, {2, "regler:hoehen", false, {}}}, true},
    };
    return tafel;
}

// Decides shortly before each bar line whether a short effect should start on it. Without a
// confident beat grid there is no bar line to aim for, so nothing happens.
void SDJDirigent::zwischenspielPruefen(int lead) {
    SDJDirigentModell* m = modell_.get();
    if (!m->zwischenspieleAn() || gestartetUm_ || stimmenLauf_ || !m->ruhig() || !m->spielt(lead)) return;
    const SDJDirigentModell::Titel titel = m->aktuellerTitel(lead);
    if (!titel || !titel->hatRaster() || titel->sicherheit < 0.5f) return;
    const double s = titel->periode / fs;
    // Accepts beat lengths between 0.25 s and 1.2 s, which is 240 down to 50 bpm.
    if (!(s > 0.25 && s < 1.2)) return;
    const double a = titel->anker / fs;
    const double p = m->positionSekunden(lead);
    if (!(p > a)) return;
    const double b = (p - a) / s;
    // Number of the coming bar line and the seconds left until it. With s = 0.5, a = 0 and p =
    // 7.9, b is 15.8, the line is 4 and 0.1 s remain. That is inside the 0.2 s window, so the line
    // is considered now.
    const auto linie = static_cast<std::int64_t>(std::floor(b / 4)) + 1;
    const double rest = s * (4 * static_cast<double>(linie) - b);
    if (!(rest < 0.2)) return;
    // Several ticks can fall into the window before the same line; this lets it be decided once.
    if (linie == zwischenEinplanung_) return;
    zwischenEinplanung_ = linie;

    if (!zwischenErzwingen_) {
        const double jetztSek = jetzt();
        if (letztesZwischenspiel_ && !(jetztSek - *letztesZwischenspiel_ > (show_ ? 4.0 : 10.0))) return;
        if (m->einblendungLaeuft()) return;
        // The chance grows with eifer_: 35 percent at 0, 65 percent at 0.5 and 95 percent at 1.
        const auto chance = [this] { return 0.35 + 0.6 * eifer_ > zufall(); };
        bool waehlen;
        if (plan_) {
            // Keeps clear of the planned mix point: at least 6 s with the show on, otherwise 22 s.
            // The show uses every second bar line, the normal mode every fourth and then by
            // chance.
            const double d = plan_->startA - p;
            waehlen = show_ ? d >= 6 && linie % 2 == 0 : d >= 22 && linie % 4 == 0 && chance();
        } else if (linie % 4 == 0) {
            waehlen = show_ || chance();
        } else {
            waehlen = show_ && linie % 2 == 0;
        }
        if (!waehlen) return;
    }

    // A forced interlude is used up here, so the lines after it follow the normal rules again.
    zwischenErzwingen_ = false;
    std::vector<std::int64_t> kandidaten;
    // Stronger effects need an eifer_ of at least 0.4, and the last one used is left out so that
    // it does not come twice in a row.
    for (std::size_t i = 0; i < zuege().size(); ++i)
        if ((zuege()[i].mild || eifer_ >= 0.4) && static_cast<std::int64_t>(i) != letzterZug_)
            kandidaten.push_back(static_cast<std::int64_t>(i));
    if (kandidaten.empty()) return;
    // The upper limit covers a random value of exactly 1, which would point one past the end.
    const auto wahl = std::min(static_cast<std::size_t>(zufall() * static_cast<double>(kandidaten.size())),
                               kandidaten.size() - 1);
    letzterZug_ = kandidaten[wahl];
    letztesZwischenspiel_ = jetzt();
    const Zug& zug = zuege()[static_cast<std::size_t>(letzterZug_)];
    // Steps already scheduled are not taken back from the timer. They carry this number instead,
    // and zwischenAus() makes it outdated.
    const std::int64_t generation = zwischenGeneration_;
    const double schlag = 60.0 / std::max(m->bpmWirksam(lead), 60.0);
    for (const Schritt& schritt : zug.schritte) {
        // The steps count from the bar line, not from now. With 0.1 s left and beats of 0.5 s, a
        // step at beat 4 comes after 2.1 s.
        spaeter_(std::max(rest, 0.0) + schritt.schlag * schlag,
                 schwach([this, generation, schritt, lead, schlag] {
                     zwischenSchritt(generation, schritt, lead, schlag);
                 }));
    }
    logEin("ZWISCHENSPIEL " + zug.name + " bei " + ohneNachkomma(p + rest) + " s");
}

void SDJDirigent::zwischenSchritt(std::int64_t generation, const Schritt& schritt, int lead, double schlag) {
    SDJDirigentModell* m = modell_.get();
    // A step that arrives after an abort or during a transition is dropped. Its pad needs no
    // release here, because starting a transition has already gone through zwischenAus().
    if (!m || generation != zwischenGeneration_ || gestartetUm_ || stimmenLauf_) return;
    constexpr std::string_view marke = "regler:";
    if (schritt.pad.starts_with(marke)) {
        const std::string regler = schritt.pad.substr(marke.size());
        if (schritt.an) {
            m->reglerGriff(lead, regler,
                           schritt.wert ? std::optional<double>(static_cast<double>(*schritt.wert))
                                        : std::nullopt,
                           1.5 * schlag);
        } else {
            m->reglerGriff(lead, regler, std::nullopt, 0.4 * schlag);
        }
    } else {
        // The value is set before the pad is pressed, so the effect begins with it. A second press
        // with a new value, as in the beat roll, changes the running effect.
        if (schritt.wert) m->padRegler(schritt.pad, *schritt.wert);
        m->pad(schritt.pad, schritt.an);
    }
    // Keeps track of what is held, so that zwischenAus() can release it if the closing step does
    // not get its turn.
    if (schritt.an)
        zwischenAktiv_.insert(schritt.pad);
    else
        zwischenAktiv_.erase(schritt.pad);
}

void SDJDirigent::zwischenAus() {
    SDJDirigentModell* m = modell_.get();
    // Raised before the model is checked, so steps still scheduled become void in either case.
    ++zwischenGeneration_;
    if (!m) return;
    for (const std::string& name : zwischenAktiv_)
        if (!name.starts_with("regler:")) m->pad(name, false);
    zwischenAktiv_.clear();
    m->reglerGriffeBeenden();
}

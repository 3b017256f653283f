// The vocal swap (one deck's vocals over the other deck's music), shifting
// the swapped vocals, and mixing a play-list entry in at once.
#include "main/djplayer/SoundDJPlayer.h"

#include "main/djplayer/SDJPegelAbgleich.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SPlayerStems.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Turns seconds into the sample positions that springe takes.
constexpr double fs = SPlayerTitel::abtastrate;

std::string buchstabe(int deck) {
    return deck == 0 ? "A" : "B";
}

// Puts a number in place of the first printf-style placeholder `platz`.
std::string ersetze(std::string text, std::string_view platz, std::string_view wert) {
    // Replaces a single occurrence, so a text with two equal placeholders is filled from left to
    // right by calling this twice. A text without the placeholder comes back unchanged.
    if (const auto i = text.find(platz); i != std::string::npos) text.replace(i, platz.size(), wert);
    return text;
}

std::string ganz(long long x) {
    char puffer[32];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x);
    return fehler == std::errc{} ? std::string(puffer, ende) : std::string();
}

// Rounds to a whole number, so 127.6 gives "128". A number too long for the buffer gives an empty
// string.
std::string ohneKomma(double x) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 0);
    return fehler == std::errc{} ? std::string(puffer, ende) : std::string();
}

struct Haken {
    SoundDJPlayer::GesangStellenSuche stelle;
    SoundDJPlayer::GesangsAnfaenge anfaenge;
};

// The static is built on first use, so the two setters work however early they are called. One
// pair of hooks is shared by all players.
Haken& haken() {
    static Haken h;
    return h;
}

} // namespace

void SoundDJPlayer::setzeGesangStellenSuche(GesangStellenSuche f) {
    haken().stelle = std::move(f);
}

void SoundDJPlayer::setzeGesangsAnfaenge(GesangsAnfaenge f) {
    haken().anfaenge = std::move(f);
}

// ---- Vocal swap ----

void SoundDJPlayer::gesangUmschalten(int von) {
    // Asking for the deck that already sings switches the swap off; asking for the other one ends
    // the running swap and starts anew. The source has to be compared before gesangBeenden clears
    // the state.
    if (gesang()) {
        const bool gleich = gesang()->quelle == von;
        gesangBeenden();
        if (gleich) return;
    }
    if (auto text = gesangStarten(von)) meldung = *text;
}

// Relative tempo gap, with half and double tempo also counting as a match. For 140 against 72, r
// is 1.944 and the three gaps are 0.944, 0.028 and 2.889, so the result is 0.028. The caller makes
// sure that bpm is above zero.
double SoundDJPlayer::tempoAbstand(double bezug, double bpm) {
    const double r = bezug / bpm;
    return std::min({std::abs(r - 1.0), std::abs(0.5 * r - 1.0), std::abs(2.0 * r - 1.0)});
}

// Returns nothing on success, otherwise the text saying why the swap can't start. The checks come
// before the first change to decks or stems, so a refusal leaves the running music as it was. Any
// value of `von` other than 1 means deck 0.
std::optional<std::string> SoundDJPlayer::gesangStarten(int von) {
    const int d = von == 1 ? 1 : 0;
    const int o = 1 - d;
    SPlayerDeck& deckD = mischer_->deck(d);
    SPlayerDeck& deckO = mischer_->deck(o);

    if (!stemsMoeglich()) return T("Dafür braucht Kalvero das KI-Modul (Einstellungen → KI).");
    if (istExtern(0) || istExtern(1)) return T("Mit einem kopiergeschützten Titel geht das nicht.");
    const Titel titelD = deckD.aktuellerTitel();
    const Titel titelO = deckO.aktuellerTitel();
    if (!titelD || !titelO) return T("Auf beiden Plattentellern muss ein Lied liegen.");
    if (!stemsBereit()[0] || !stemsBereit()[1])
        return T("Die Einzelspuren der beiden Lieder sind noch nicht fertig – das dauert je Lied etwas.");
    if (mischer_->status().art != SPlayerMischStatus::Art::ruhig || mixShow() || dirigent_->einwurfAktiv())
        return T("Gerade läuft schon ein Übergang oder eine Show.");
    if (!deckD.spielt() && !deckO.spielt()) return T("Erst ein Lied starten.");
    if (titelD->bpm > 0 && titelO->bpm > 0) {
        // The reference is the tempo a playing deck really has, deck `o` first; the other track
        // counts with its own tempo, as it will be synchronised. 120 against 100 gives a gap of
        // 0.2 and passes, 120 against 90 gives 0.333 and is refused. Tracks without a known tempo
        // skip this test.
        const bool oSpielt = deckO.spielt();
        const double bezug = oSpielt ? deckO.bpmWirksam() : deckD.bpmWirksam();
        const double anderer = oSpielt ? titelD->bpm : titelO->bpm;
        if (tempoAbstand(bezug, anderer) > 0.3) {
            std::string text = T("Das Tempo passt nicht zusammen (%.0f gegen %.0f Schläge pro Minute).");
            text = ersetze(text, "%.0f", ohneKomma(titelD->bpm));
            return ersetze(text, "%.0f", ohneKomma(titelO->bpm));
        }
    }

    for (auto& l : leistung_)
        l->stemEffektBeenden();
    dirigent_->zwischenspieleAbbrechen();
    if (vorhoerDeck() && mischer_->cueStumm()) vorhoerenBeenden();

    SDJGesangStand stand;
    stand.quelle = d;
    stand.crossfader = crossfader();
    if (deckD.spielt() && deckO.spielt()) {
        deckD.synchronisiere(deckO, false);
    } else {
        // Exactly one deck plays here, as two silent decks were refused above. The silent one gets
        // its position noted for gesangBeenden and its stems muted, so that it can start and be
        // aligned unheard until gesangGainsAnwenden opens the gains.
        const int s = deckD.spielt() ? o : d;
        SPlayerDeck& still = mischer_->deck(s);
        stand.platz = still.positionSekunden();
        for (int stem = 0; stem < 4; ++stem)
            stemSetzen(s, stem, 0.0f);
        // A start point is looked up only when the silent deck is the one that will sing. Without
        // a hook or a result it starts from where it stands.
        if (s == d) {
            const auto stems = deckD.stemsAnsicht();
            if (stems && haken().stelle)
                if (auto start = haken().stelle(*titelD, *stems)) deckD.springe(*start * fs, true);
        }
        stand.gestartet = s;
    }
    gesang = stand;
    gesangAlter = 0;
    crossfader = 0.5;
    // The new number goes with each delayed step, which asks gesangGueltig before it acts, so
    // steps left over from an earlier swap do nothing.
    const int n = ++gesangNummer;
    gesangAbgleichen(n, stand.gestartet);

    std::string text = T("Gesang %@ → %@: Es singt %@, dazu läuft die Musik von %@.");
    for (int x : {d, o, d, o})
        text = mitWert(text, buchstabe(x));
    meldung = text;
    return std::nullopt;
}

// The engine takes jumps, tempo and play requests on its render thread, so
// each step waits a moment before it measures or aligns.
void SoundDJPlayer::gesangAbgleichen(int n, std::optional<int> gestartet) {
    if (!gesang()) return;
    const int d = gesang()->quelle;
    // Both decks were already playing and synchronised, so one bar alignment is enough before the
    // gains change.
    if (!gestartet) {
        spaeter(0.12, [this, n, d] {
            if (!gesangGueltig(n)) return;
            taktAngleich(mischer_->deck(d), mischer_->deck(1 - d));
            gesangGainsAnwenden(n);
        });
        return;
    }
    const int s = *gestartet;
    const int p = 1 - s;
    // Timetable for a deck that has to be started: synchronise and play at 0.09 s, align at 0.25
    // s, align again at 0.41 s, set the gains at 0.53 s. The second alignment takes up what the
    // first, measured just after the start, left over.
    spaeter(0.09, [this, n, s, p] {
        if (!gesangGueltig(n)) return;
        mischer_->deck(s).synchronisiere(mischer_->deck(p), false);
        mischer_->deck(s).abspielen();
        spaeter(0.16, [this, n, s, p] {
            if (!gesangGueltig(n)) return;
            taktAngleich(mischer_->deck(s), mischer_->deck(p));
            spaeter(0.16, [this, n, s, p] {
                if (!gesangGueltig(n)) return;
                taktAngleich(mischer_->deck(s), mischer_->deck(p));
                spaeter(0.12, [this, n] { gesangGainsAnwenden(n); });
            });
        });
    });
}

// Leaves the source deck with stem 3, the vocals, and the other deck with stems 0 to 2. The vocal
// gain is the user's volume times the measured factor, such as 1.2 * 0.8 = 0.96; without a
// measurement the factor is 1. The factor is kept in gesangBasis so that gesangLautSetzen needs no
// new measurement.
void SoundDJPlayer::gesangGainsAnwenden(int n) {
    if (!gesangGueltig(n)) return;
    const int d = gesang()->quelle;
    const int o = 1 - d;
    const float f = gesangFaktor(d).value_or(1.0f);
    gesangBasis = f;
    const float g = float(gesangLaut()) * f;
    mischer_->setzeBeideVoll(true);
    for (int stem = 0; stem < 3; ++stem) {
        stemSetzen(d, stem, 0.0f);
        stemSetzen(o, stem, 1.0f);
    }
    stemSetzen(d, 3, g);
    stemSetzen(o, 3, 0.0f);
}

// Also called when no swap runs: loops, build-ups and stem effects on both decks are released in
// either case, and the rest is skipped.
void SoundDJPlayer::gesangBeenden() {
    for (auto& l : leistung_) {
        l->schleifeLoesen(0);
        l->schleifeLoesen(1);
        l->aufbauAbbrechen();
        l->stemEffektBeenden();
    }
    if (!gesang()) return;
    // A copy, because the state is cleared before its values are used. Raising the number
    // afterwards cancels alignment steps still waiting.
    const SDJGesangStand stand = *gesang();
    gesang = std::nullopt;
    ++gesangNummer;
    mischer_->setzeBeideVoll(false);
    for (int d = 0; d < 2; ++d)
        for (int stem = 0; stem < 4; ++stem)
            stemSetzen(d, stem, 1.0f);
    if (!stand.gestartet) {
        crossfader = stand.crossfader;
        return;
    }
    // The deck that the swap started goes back to pause, its old position and normal tempo. The
    // crossfader moves fully to the other deck, which was playing before, instead of to its stored
    // place.
    const int g = *stand.gestartet;
    SPlayerDeck& deck = mischer_->deck(g);
    deck.pause();
    deck.springe(stand.platz * fs, false);
    deck.setzeTempoSofort(1.0);
    crossfader = g == 0 ? 1.0 : 0.0;
}

void SoundDJPlayer::gesangLautSetzen(double wert) {
    // std::clamp would let NaN through, so it is turned into silence first.
    gesangLaut = std::isnan(wert) ? 0.0 : std::clamp(wert, 0.0, 1.5);
    if (gesang()) stemSetzen(gesang()->quelle, 3, float(gesangLaut()) * gesangBasis);
}

// Called repeatedly while the player runs; gesangAlter counts the calls since the swap began. The
// first ten do nothing, since a deck started by the swap may not play yet and the test at the end
// would stop the swap again.
void SoundDJPlayer::gesangWaechter() {
    if (!gesang()) return;
    ++gesangAlter;
    if (gesangAlter < 11) return;
    const int q = gesang()->quelle;
    // Measures anew on every tenth call, first at 20. Vocals with a gain of zero are left alone,
    // so muted vocals stay muted.
    if (gesangAlter % 10 == 0 && stemGain()[std::size_t(q)][3] > 0) {
        if (auto f = gesangFaktor(q)) {
            // Limits each correction to 9 percent so the volume glides: from 1.0 towards a
            // measured 1.5 it goes to 1.09, then to about 1.19.
            gesangBasis = std::clamp(*f, gesangBasis / 1.09f, gesangBasis * 1.09f);
            stemSetzen(q, 3, float(gesangLaut()) * gesangBasis);
        }
    }
    if (!mischer_->deck(0).spielt() || !mischer_->deck(1).spielt()) {
        gesangBeenden();
        meldung = std::string();
    }
}

// Works out how loud the vocals must be to suit the other deck's music at the current positions.
// Gives nothing unless both decks have a track and its stems.
std::optional<float> SoundDJPlayer::gesangFaktor(int q) const {
    const int quelle = q == 1 ? 1 : 0;
    const SPlayerDeck& dq = mischer_->deck(quelle);
    const SPlayerDeck& dz = mischer_->deck(1 - quelle);
    const auto sq = dq.stemsAnsicht();
    const auto sz = dz.stemsAnsicht();
    const Titel tq = dq.aktuellerTitel();
    const Titel tz = dz.aktuellerTitel();
    if (!sq || !sz || !tq || !tz) return std::nullopt;
    auto pegel = [](const SPlayerDeck& d, const SPlayerTitel& t) {
        return d.pegelAusgleich() ? t.pegelFaktor : 1.0f;
    };
    // The whole-track walks take a while; each stem set is walked once.
    auto memo = [this](int d, const std::shared_ptr<SPlayerStems>& st) {
        GesangMemo& g = gesangMemo_[std::size_t(d)];
        // The memo refers weakly to its stems, so it neither keeps them alive nor takes a new set
        // for the old one. A changed set empties the memo.
        if (g.stems.lock() != st) g = GesangMemo{st, {}};
        return &g.ganz;
    };
    return SDJPegelAbgleich::stimmFaktor(
        {sq.get(), dq.positionSekunden(), pegel(dq, *tq), memo(quelle, sq)},
        {sz.get(), dz.positionSekunden(), pegel(dz, *tz), memo(1 - quelle, sz)});
}

// Shortest jump in beats that brings `pa` to the same place in a four-beat bar as `pb`. For 5 and
// 12.5 the difference 7.5 leaves 3.5, and going back 0.5 is shorter. Gaps up to 0.04 beats give 0,
// which avoids needless jumps.
double SoundDJPlayer::taktSprung(double pa, double pb) {
    const double x = pb - pa;
    double c = x - 4.0 * std::trunc(x / 4.0);
    if (c > 2) c -= 4;
    if (c < -2) c += 4;
    return std::abs(c) > 0.04 ? c : 0.0;
}

void SoundDJPlayer::taktAngleich(SPlayerDeck& a, SPlayerDeck& b) {
    const Titel ta = a.aktuellerTitel();
    const Titel tb = b.aktuellerTitel();
    if (!ta || !tb || !ta->hatRaster() || !tb->hatRaster()) return;
    // Both positions are counted in beats of their own track's grid, shifted by `eins`, so they
    // compare despite different tempos. Deck `a` alone is moved.
    const double pa = (a.position() - ta->anker) / ta->periode - double(ta->eins);
    const double pb = (b.position() - tb->anker) / tb->periode - double(tb->eins);
    if (const double c = taktSprung(pa, pb); c != 0.0) a.springeSchlaege(c);
}

// ---- Vocal shift ----

void SoundDJPlayer::gesangVerschieben(int takte) {
    if (!gesang()) return;
    // Whole bars of four beats keep the bar alignment, so no new one is needed; -2 jumps back 8
    // beats.
    mischer_->deck(gesang()->quelle).springeSchlaege(4.0 * takte);
    meldung = ersetze(T("Gesang um %d Takt(e) verschoben."), "%d", ganz(takte));
}

void SoundDJPlayer::gesangNaechsteStelle() {
    if (!gesang()) return;
    const int q = gesang()->quelle;
    SPlayerDeck& deck = mischer_->deck(q);
    const Titel t = deck.aktuellerTitel();
    if (!t) return;
    const auto anfaenge =
        haken().anfaenge ? haken().anfaenge(spurwelle()[std::size_t(q)]) : std::vector<double>{};
    if (anfaenge.empty()) {
        meldung = T("In diesem Lied wurde keine weitere Gesangsstelle gefunden.");
        return;
    }
    const double p = deck.positionSekunden();
    // Starting with the first entry makes the search wrap round when nothing lies ahead. The 2
    // seconds of margin skip a start just reached: with 10, 45 and 90, position 44 leads to 90 and
    // position 89 back to 10.
    double stelle = anfaenge.front();
    for (double a : anfaenge)
        if (a > p + 2.0) {
            stelle = a;
            break;
        }
    double ziel = stelle * fs;
    // Goes to the beat at or before the start so the first word isn't cut. Near the beginning that
    // beat can lie before zero, hence the limit below.
    if (t->hatRaster() && t->periode > 0)
        ziel = std::floor((ziel - t->anker) / t->periode) * t->periode + t->anker;
    deck.springe(std::max(ziel, 0.0), false);
    const int n = gesangNummer;
    // The snap above finds a beat, not the right place in the bar; this corrects it once the jump
    // has been carried out.
    spaeter(0.15, [this, n, q] {
        if (gesangGueltig(n)) taktAngleich(mischer_->deck(q), mischer_->deck(1 - q));
    });
    // Converting a value that isn't finite to an integer is undefined, so it becomes 0. 125
    // seconds are shown as 2:05.
    const long long s = std::isfinite(stelle) ? (long long)stelle : 0;
    std::string text = ersetze(T("Gesang ab %d:%02d"), "%d", ganz(s / 60));
    std::string sek = ganz(s % 60);
    if (sek.size() < 2) sek.insert(0, 2 - sek.size(), '0');
    meldung = ersetze(text, "%02d", sek);
}

// ---- Instant mix-in ----

void SoundDJPlayer::sofortReinmischen(const Pfad& url) {
    if (!istMusik(url)) {
        meldung = T("Das sind keine Musikdateien (mp3, m4a, wav, aiff, flac).");
        return;
    }
    starten();
    const bool a = mischer_->deck(0).spielt();
    const bool b = mischer_->deck(1).spielt();
    // Nothing plays: the track goes on deck 0, or on deck 1 if deck 0 is loaded, and starts with
    // the crossfader fully on its side.
    if (!a && !b) {
        const int ziel = mischer_->deck(0).geladen() ? 1 : 0;
        aufDeckLegen(url, ziel, 0);
        wartenUndDann(url, ziel, [ziel](SoundDJPlayer& m) {
            m.crossfader = ziel == 1 ? 1.0 : 0.0;
            m.starten();
            m.mischer().deck(ziel).abspielen();
        });
        return;
    }
    if (a && b) {
        vormerken(url, true);
        meldung = T("Gerade laufen beide Plattenteller – der Titel ist als Nächstes vorgemerkt.");
        return;
    }
    // Exactly one deck plays, so the track is loaded on the other and the transition begins as
    // soon as it is ready.
    const int ziel = a ? 1 : 0;
    meldung = T("Wird geladen und gleich hineingemischt …");
    aufDeckLegen(url, ziel, 0);
    wartenUndDann(url, ziel, [](SoundDJPlayer& m) { m.uebergangJetzt(); });
}

void SoundDJPlayer::wartenUndDann(const Pfad& url, int deck, std::function<void(SoundDJPlayer&)> aktion,
                                  int zahl) {
    // Looks every half second for the analysed track on the deck. Counted from 0, the 120th look
    // gives up, after about a minute. If a different track ends up there, the action never runs.
    spaeter(0.5, [this, url, deck, aktion = std::move(aktion), zahl]() mutable {
        const Titel t = mischer_->deck(deck).aktuellerTitel();
        if (t && t->url && *t->url == url && t->analysiert) {
            aktion(*this);
            return;
        }
        if (zahl + 1 >= 120) {
            meldung = T("Der Titel ließ sich nicht rechtzeitig laden.");
            return;
        }
        wartenUndDann(url, deck, std::move(aktion), zahl + 1);
    });
}

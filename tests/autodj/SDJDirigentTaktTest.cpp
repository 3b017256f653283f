// The automatic DJ on the real player, rendered offline: the beats of the
// outgoing and the incoming track as they leave the decks.

#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/autodj/SDJLeistung.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/klang/SoundKette.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "tests/autodj/DirigentBuehne.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/player/PlayerTestSignale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>

namespace {

namespace fs = std::filesystem;

// The conductor as the program builds it, but with every chance taken: the
// chorus preview is always chosen.
std::unique_ptr<SDJDirigent> taktDirigent(SoundDJPlayer& modell) {
    SDJDirigent::Umgebung u;
    SZeitgeber* z = &modell.zeitgeber();
    u.uhr = [z] { return z->jetzt(); };
    u.spaeter = [z](double s, std::function<void()> f) { z->spaeter(s, std::move(f)); };
    u.zufall = [] { return 0.0; };
    u.show = false;
    auto dirigent = std::make_unique<SDJDirigent>(std::make_unique<SDJDirigentAnbindung>(modell), std::move(u));
    dirigent->setzeEifer(modell.eifer());
    return dirigent;
}

// The player's performance services join the model once, before its first build.
std::string mitLeistung(std::string name) {
    static const bool registriert = [] {
        SoundDJPlayer::leistungBauHinzufuegen(&SDJLeistung::fuer);
        return true;
    }();
    (void)registriert;
    return name;
}

struct TaktBuehne : autodjtest::DirigentBuehne {
    // Each deck's raw output since the output started.
    std::array<std::vector<float>, 2> spur;

    explicit TaktBuehne(const std::string& name)
        : DirigentBuehne(mitLeistung("takt-" + name), &taktDirigent) {
        m->mischer().setzeAbgriff([this](int deck, const float* l, const float*, int n) {
            auto& s = spur[deck == 0 ? 0 : 1];
            s.insert(s.end(), l, l + n);
        });
    }
    ~TaktBuehne() { m.reset(); } // the tap writes into spur

    // Loads the running track on deck A and the next on deck B, starts the
    // automatic DJ in the given style (no announcements, no interludes) and
    // waits for its plan: the plan's mix point (s), none without a plan.
    std::optional<double> planen(const fs::path& a, const fs::path& zwei, SDJStil stil, bool refrain) {
        m->hinzufuegen({a}, 0);
        m->hinzufuegen({zwei}, 1);
        ruhen();
        if (!d) {
            ADD_FAILURE() << "the model built no conductor";
            return std::nullopt;
        }
        d->setzeTestStil(stil);
        m->refrainAn = refrain;
        m->ansagenAn = false;
        m->zwischenspieleAn = false;
        m->starten();
        m->kiDJ = true;
        if (!bis([&] { return d->plan().has_value(); }, 5)) {
            ADD_FAILURE() << "no plan within 5 s";
            return std::nullopt;
        }
        return d->plan()->startA;
    }
};

// Onsets (frames): where the signal first passes a threshold after 150 ms below it.
std::vector<double> einsaetze(const std::vector<float>& x) {
    std::vector<double> e;
    std::size_t ruhig = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > 0.1f) {
            if (ruhig >= 6615) e.push_back(double(i));
            ruhig = 0;
        } else {
            ++ruhig;
        }
    }
    return e;
}

// Beat intervals of a click track played through (frames), each with the
// time of the beat that ends it.
struct Abstand {
    double bei, laenge;
};
std::vector<Abstand> abstaende(const std::vector<double>& e) {
    std::vector<Abstand> a;
    for (std::size_t i = 1; i < e.size(); ++i)
        a.push_back({e[i], e[i] - e[i - 1]});
    return a;
}

// The kicks of music played through (frames), followed beat by beat from the
// first: the best match of the kick's first 40 ms within 40 ms of where the
// last interval puts the next one.
std::vector<double> kickSchlaege(const std::vector<float>& x, double periode) {
    std::vector<float> vorlage(1764, 0.0f);
    playertest::kickAuf(vorlage, 0, 1.0f);
    const auto treffer = [&](std::int64_t i) {
        if (i < 0 || std::size_t(i) + vorlage.size() >= x.size()) return 0.0;
        double s = 0, e = 0;
        for (std::size_t j = 0; j < vorlage.size(); ++j) {
            s += double(x[std::size_t(i) + j]) * vorlage[j];
            e += double(x[std::size_t(i) + j]) * x[std::size_t(i) + j];
        }
        return e > 1e-9 ? s / std::sqrt(e) : 0.0;
    };
    const auto besterIn = [&](std::int64_t von, std::int64_t bis) {
        std::int64_t beste = von;
        double w = -1;
        for (std::int64_t i = von; i < bis; ++i)
            if (const double t = treffer(i); t > w) {
                w = t;
                beste = i;
            }
        return double(beste);
    };
    // The first kick: the first sound.
    std::int64_t erster = 0;
    while (std::size_t(erster) < x.size() && std::fabs(x[std::size_t(erster)]) < 0.01f)
        ++erster;
    std::vector<double> k{besterIn(std::max<std::int64_t>(erster - 441, 0), erster + 1764)};
    double abstand = periode;
    for (;;) {
        const auto erwartet = static_cast<std::int64_t>(k.back() + abstand);
        if (std::size_t(erwartet) + 4000 >= x.size()) break;
        const double n = besterIn(erwartet - 1764, erwartet + 1764);
        abstand = n - k.back();
        k.push_back(n);
    }
    return k;
}

// A bass swap from a track at 124 BPM to one at 128 BPM: the outgoing deck
// hands its tempo over to the shared one on the way to the mix point, and no
// beat interval around it leaves the trend of its neighbours by more than
// 2 ms (a jump in the beat's phase would show as one interval short or
// long). Click tracks, and music with a held bass note and hi-hats under the
// kicks, where the stretcher must keep the beats on their place.
TEST(SDJDirigentTakt, AbgehenderTaktOhneSprungAmMixPunkt) {
    for (const bool musik : {false, true}) {
        SCOPED_TRACE(musik ? "music" : "clicks");
        TaktBuehne b(musik ? "bass-musik" : "bass-klicks");
        const auto spur = [&](const char* name, double bpm) {
            if (!musik) return b.klicks(name, 60, bpm);
            const auto x = playertest::stilSpur(playertest::Stil::haus, bpm, 60, 0);
            AudioPuffer p;
            p.rate = 44100;
            p.kanaele = 2;
            p.proben.resize(x.size() * 2);
            for (std::size_t i = 0; i < x.size(); ++i)
                p.proben[2 * i] = p.proben[2 * i + 1] = x[i];
            return b.wav(name, p);
        };
        const fs::path a = spur("a.wav", 124);
        const fs::path zwei = spur("b.wav", 128);
        const auto plan = b.planen(a, zwei, SDJStil::bassTausch, false);
        ASSERT_TRUE(plan);
        const double startA = *plan;
        ASSERT_TRUE(b.bis([&] { return b.d->uebergangGestartet(); }, startA + 2));
        ASSERT_TRUE(b.bis([&] { return !b.d->plan().has_value(); }, 30));
        ASSERT_EQ(b.m->mischer().uebergaenge(), 1);

        // The outgoing deck played from 0 s at tempo 1 until the lead-in: its
        // output time is its track time up to there.
        const double periodeVor = 44100 * 60 / 124.0;
        const auto ab = abstaende(musik ? kickSchlaege(b.spur[0], periodeVor) : einsaetze(b.spur[0]));
        const double periodeGemeinsam = 44100 * 60 / b.m->mischer().deck(1).bpmWirksam();
        ASSERT_GT(ab.size(), 20u);
        int umMixPunkt = 0;
        for (std::size_t i = 1; i + 1 < ab.size(); ++i) {
            const double t = ab[i].bei / 44100;
            if (t < startA - 6 || t > startA + 6) continue;
            ++umMixPunkt;
            const double trend = 0.5 * (ab[i - 1].laenge + ab[i + 1].laenge);
            EXPECT_NEAR(ab[i].laenge / 44.1, trend / 44.1, 2.0) << "beat interval at " << t << " s";
            EXPECT_GE(ab[i].laenge, std::min(periodeVor, periodeGemeinsam) - 44) << t << " s";
            EXPECT_LE(ab[i].laenge, std::max(periodeVor, periodeGemeinsam) + 44) << t << " s";
        }
        EXPECT_GE(umMixPunkt, 20);
        // Before the lead-in the track's own beat.
        EXPECT_NEAR(ab[5].laenge, periodeVor, 20);
    }
}

// The chorus preview laid over the running track before a transition: the
// next track's chorus (high clicks at 128 BPM) plays at the running track's
// tempo (124 BPM) and starts on its beat, so over its 8 s every click of the
// preview stays within a few ms of a beat of the running deck and does not
// drift against them. Played at its own tempo it drifted by 15 ms a beat.
TEST(SDJDirigentTakt, RefrainVorschauLiegtAufDenSchlaegen) {
    TaktBuehne b("refrain");
    const fs::path a = b.klicks("a.wav", 90, 124);
    const fs::path zwei = b.klicks("b.wav", 90, 128, {.hz = 4000, .abfall = 200});
    const auto plan = b.planen(a, zwei, SDJStil::ueberblenden, true);
    ASSERT_TRUE(plan);
    const double startA = *plan;
    // Other inserts of the show may come before; the preview is the one the log names.
    const auto vorschauDa = [&] {
        for (const auto& z : b.d->einblendungLog())
            if (z.rfind("REFRAIN", 0) == 0) return true;
        return false;
    };
    ASSERT_TRUE(b.bis(vorschauDa, startA));
    const std::size_t anfang = b.aus.size();
    ASSERT_TRUE(b.bis([&] { return b.d->uebergangGestartet(); }, startA + 2));
    // Up to here the next deck is silent: the high clicks are the preview's.
    const std::size_t ende = b.aus.size();
    ASSERT_TRUE(b.bis([&] { return b.m->mischer().uebergaenge() > 0; }, 30));

    // The preview's clicks: where the second difference (which keeps the
    // 2 kHz clicks and drops the running track's 60 Hz beats) rises.
    std::vector<float> hoch(ende, 0.0f);
    for (std::size_t i = anfang; i < ende; ++i)
        hoch[i] = b.aus[i] - 2 * b.aus[i - 1] + b.aus[i - 2];
    float spitze = 0;
    for (float v : hoch)
        spitze = std::max(spitze, std::fabs(v));
    ASSERT_GT(spitze, 0.01f);
    std::vector<double> vorschau;
    std::size_t ruhig = 0;
    for (std::size_t i = 0; i < ende; ++i) {
        if (std::fabs(hoch[i]) > 0.5f * spitze) {
            if (ruhig >= 6615) vorschau.push_back(double(i));
            ruhig = 0;
        } else {
            ++ruhig;
        }
    }
    // The output comes through the master chain's limiter, later than the deck's own.
    auto schlaege = einsaetze(b.spur[0]);
    for (double& s2 : schlaege)
        s2 += b.m->mischer().kette().latenzWerte();
    ASSERT_GE(vorschau.size(), 10u) << "the preview's clicks";
    const double erster = vorschau.front() / 44100, letzter = vorschau.back() / 44100;
    EXPECT_GE(letzter - erster, 5.0);
    std::vector<double> versatz;
    for (double k : vorschau) {
        double naechster = 1e18;
        for (double s2 : schlaege)
            if (std::fabs(s2 - k) < std::fabs(naechster)) naechster = k - s2;
        versatz.push_back(naechster / 44.1);
        EXPECT_LT(std::fabs(naechster) / 44.1, 3.0) << "preview click at " << k / 44100 << " s";
    }
    // Both grids' phases come from the analysis of the attacks, which may
    // differ by a few ms between a kick and a click; over the preview that
    // offset stays.
    const auto [lo, hi] = std::minmax_element(versatz.begin(), versatz.end());
    EXPECT_LT(*hi - *lo, 1.5) << "the preview drifts against the running beats";
}

} // namespace

/*
 * Checks the invented content that fills the DJ player in showcase mode: synthesised tracks,
 * waveforms, covers and the model state built from them. Tracks are measured by their samples and
 * by the beat grid the analysis found, and waveforms are compared with that same grid. At the end
 * einrichten runs on models with and without showcase mode, and once in English. The interface
 * language is shared by the whole process, so a test that changes it has to set it back.
 */
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJPlayerDemo.h"
#include "main/djwidgets/SDJSpurwelleRechnung.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Largest absolute sample of the left channel from von up to but not including bis, both in
// seconds. A bis past the end is cut at the last frame, and an empty stretch gives 0; von must not
// be negative, since it becomes an index.
float spitze(const SPlayerTitel& t, double von, double bis) {
    float s = 0;
    for (auto i = std::int64_t(von * 44100); i < std::int64_t(bis * 44100) && i < t.frames; ++i)
        s = std::max(s, std::fabs(t.l[i]));
    return s;
}

} // namespace

TEST(SDJPlayerDemo, TitelMitTaktUndHuelle) {
    struct Fall {
        double bpm, ton;
    };
    for (const Fall f : {Fall{124, 330}, {126, 392}}) {
        const auto t = SDJPlayerDemo::titel(f.bpm, 40, "Probe", f.ton);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->name, "Probe");
        EXPECT_EQ(t->frames, 40 * 44100);
        EXPECT_FALSE(t->url);
        EXPECT_TRUE(t->analysiert);
        // Right channel copies the left.
        EXPECT_EQ(t->r[1234], t->l[1234]);
        // The analysis finds the tempo the kick was made with.
        EXPECT_NEAR(t->bpm, f.bpm, 0.5) << f.bpm;
        // Quiet start, full from 12 s, the last seconds at 0.15 of full.
        const float voll = spitze(*t, 13, 19);
        // Both ratios are taken against the peak from 13 to 19 s, so they do not depend on the
        // absolute level.
        EXPECT_NEAR(spitze(*t, 0, 0.5) / voll, 0.25, 0.05);
        EXPECT_NEAR(spitze(*t, 38, 40) / voll, 0.15, 0.04);
        // The kick sits on the found grid: the loudest moments are right after a beat.
        const double B = 60.0 * 44100 / f.bpm;
        double aufSchlag = 0, zwischen = 0;
        // Beats 40 to 59 lie in the loud part: at 124 bpm a beat is about 21339 frames, so they
        // begin between about 19.4 and 28.5 s after the anchor.
        for (int n = 40; n < 60; ++n) {
            // Built from the anchor and period the analysis found, not from f.bpm, so a grid that
            // misses the kick fails here.
            const auto s = std::int64_t(t->anker + n * t->periode);
            for (std::int64_t i = s; i < s + 400; ++i)
                aufSchlag = std::max(aufSchlag, double(std::fabs(t->l[i])));
            const auto m = std::int64_t(s + B * 0.3);
            for (std::int64_t i = m; i < m + 400; ++i)
                zwischen = std::max(zwischen, double(std::fabs(t->l[i])));
        }
        EXPECT_GT(aufSchlag, zwischen * 1.5) << f.bpm;
    }
    EXPECT_EQ(SDJPlayerDemo::titel(124, 0, "leer", 330)->frames, 0);
}

TEST(SDJPlayerDemo, SpurwelleNachPhrasen) {
    const auto t = SDJPlayerDemo::titel(124, 60, "Probe", 330);
    for (int d : {0, 1}) {
        const SDJSpurwelle w = SDJPlayerDemo::spurwelle(*t, d);
        EXPECT_EQ(w.kennung, d + 1);
        ASSERT_EQ(w.werte.size(), 4u);
        // One slot covers 512 frames and an incomplete one at the end is dropped: 60 s are 2646000
        // frames, which makes 5167 slots.
        EXPECT_EQ(w.anzahl(), t->frames / 512);
        for (std::int64_t k = 0; k < w.anzahl(); ++k) {
            const double b = std::max((512.0 * double(k) - t->anker) / t->periode, 0.0);
            // Sections are 16 beats long, repeat after four and are shifted by d. Beat 40 gives 40
            // / 16 = 2, which has no vocals for d = 0 but becomes 3 for d = 1.
            const auto abschnitt = (std::int64_t(std::floor(b)) / 16 + d) % 4;
            if (abschnitt == 0 || abschnitt == 2) {
                ASSERT_EQ(w.werte[3][std::size_t(k)], 0) << k;
            }
        }
        // Vocal phrases begin only in sections 1 and 3.
        const auto anfaenge = SDJSpurwelleRechnung::gesangsAnfaenge(w);
        // Without this an empty list would let the loop below pass with nothing checked.
        EXPECT_FALSE(anfaenge.empty()) << d;
        for (double s : anfaenge) {
            const double b = std::max((s * 44100 - t->anker) / t->periode, 0.0);
            // The small addend keeps a start at beat 16 that comes back as 15.9999999 from being
            // counted to the section before.
            const auto abschnitt = (std::int64_t(std::floor(b + 1e-6)) / 16 + d) % 4;
            EXPECT_TRUE(abschnitt == 1 || abschnitt == 3) << s;
        }
    }
    // A silent track gives four zero bytes per slot.
    SPlayerTitel still(44100);
    const SDJSpurwelle s = SDJPlayerDemo::spurwelle(still, 0);
    for (const auto& l : s.werte)
        for (auto b : l)
            EXPECT_EQ(b, 0);
}

TEST(SDJPlayerDemo, Cover) {
    // With two equal colours the background has no gradient, so differences in brightness come
    // from the discs alone.
    const QImage gleich = SDJPlayerDemo::cover(QColor(255, 159, 10), QColor(255, 159, 10));
    ASSERT_EQ(gleich.size(), QSize(200, 200));
    testhilfe::behalte(gleich, "djwidgets-bilder", "demo-cover-gleich");
    testhilfe::behalte(SDJPlayerDemo::cover(QColor(100, 210, 255), QColor(94, 92, 230)), "djwidgets-bilder",
                       "demo-cover-b");
    // A plain square: both corners alike; the large disc lighter; its hole darker.
    EXPECT_EQ(gleich.pixelColor(2, 2), gleich.pixelColor(197, 197));
    const QColor grund = gleich.pixelColor(2, 2);
    const QColor scheibe = gleich.pixelColor(100, 50);
    const QColor loch = gleich.pixelColor(100, 90);
    EXPECT_GT(scheibe.lightness(), grund.lightness());
    EXPECT_LT(loch.lightness(), scheibe.lightness());
    // The discs sit above the middle (their rectangles count from the bottom).
    EXPECT_EQ(gleich.pixelColor(100, 175), grund);
    // Two colours: the lower left holds the first, the upper right the second.
    const QImage zwei = SDJPlayerDemo::cover(Qt::red, Qt::blue);
    // QImage counts y from the top, so (3, 196) is near the lower left corner and (196, 3) near
    // the upper right.
    EXPECT_GT(zwei.pixelColor(3, 196).red(), zwei.pixelColor(196, 3).red());
    EXPECT_LT(zwei.pixelColor(3, 196).blue(), zwei.pixelColor(196, 3).blue());
}

TEST(SDJPlayerDemo, EinrichtenFuelltDasSchauModell) {
    {
        // Outside showcase mode nothing changes.
        djtest::ModellStand s("demo-aus", false);
        // This model was built with showcase mode off, so the call must leave lists, metadata and
        // decks as they are.
        SDJPlayerDemo::einrichten(*s.m);
        EXPECT_TRUE(s.m->listen()[0].empty());
        EXPECT_FALSE(s.m->kiDJ());
        EXPECT_TRUE(s.m->meta().empty());
        EXPECT_FALSE(s.m->mischer().deck(0).aktuellerTitel());
    }
    djtest::ModellStand s("demo-an", true);
    SoundDJPlayer& m = *s.m;
    SDJPlayerDemo::einrichten(m);
    const std::filesystem::path a = "/demo/Sommernacht – Demo-Titel.mp3",
                                b = "/demo/Küstenlicht – Demo-Titel.mp3";
    // The size is asserted first because at() throws on a missing path.
    ASSERT_EQ(m.meta().size(), 2u);
    EXPECT_TRUE(m.meta().at(a).cover);
    EXPECT_FALSE(m.meta().at(b).titel);
    // The decks hold the synthesised tracks under the URLs the covers are kept under.
    const auto ta = m.mischer().deck(0).aktuellerTitel();
    const auto tb = m.mischer().deck(1).aktuellerTitel();
    // Stops here if a deck is empty, since both pointers are dereferenced below.
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(ta->url, a);
    EXPECT_EQ(tb->url, b);
    EXPECT_EQ(ta->frames, 214 * 44100);
    EXPECT_NEAR(ta->bpm, 124, 0.5);
    EXPECT_TRUE(m.demoFest);
    ASSERT_EQ(m.listen()[0].size(), 4u);
    EXPECT_EQ(m.listen()[0][1].url, "/demo/Tanzfläche – Demo-Titel.mp3");
    EXPECT_EQ(m.listen()[1][3].bpm, 123);
    EXPECT_EQ(m.listen()[1][3].dauer, 205);
    EXPECT_EQ(m.listen()[1][0].status, SDJEintrag::Status::analysiert);
    EXPECT_TRUE(m.listen()[1][0].sicher);
    EXPECT_EQ(m.planText(), "Misch-Technik läuft: Filter-Welle von A nach B → Küstenlicht – Demo-Titel");
    EXPECT_TRUE(m.kiDJ());
    EXPECT_EQ(m.spurwelle()[0].kennung, 1);
    EXPECT_EQ(m.spurwelle()[1].kennung, 2);
    EXPECT_EQ(m.spurwelle()[1].anzahl(), tb->frames / 512);
    EXPECT_EQ(m.stemsBereit(), (std::array<bool, 2>{true, true}));
    EXPECT_FALSE(m.stemFortschritt()[0]);
    EXPECT_EQ(m.demoSpielt, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(m.pegel()[0], 0.55f);
    EXPECT_DOUBLE_EQ(m.crossfader(), 0.44);
    EXPECT_DOUBLE_EQ(m.filter()[1], 0.68);
    EXPECT_DOUBLE_EQ(m.eq()[1][0], 0.08);
    EXPECT_EQ(m.stemGain()[1][3], 0.0f);
    ASSERT_TRUE(m.mixShow());
    EXPECT_EQ(m.mixShow()->technik, SDJTechnik::filter);
    EXPECT_DOUBLE_EQ(m.mixShow()->fortschritt, 0.46);
    EXPECT_EQ(m.demoCountdown, (std::pair<int, std::string>{9, "Filter-Welle"}));
}

// In the English interface the invented tracks have English names, in the
// lists, on the decks (with their covers) and in the plan line.
TEST(SDJPlayerDemo, TitelInDerSpracheDerOberflaeche) {
    // Set before einrichten, which picks the track names and with them the URLs that serve as
    // metadata keys.
    SoundSprache::setzeAktuell("en");
    djtest::ModellStand s("demo-en", true);
    SoundDJPlayer& m = *s.m;
    SDJPlayerDemo::einrichten(m);
    const auto ta = m.mischer().deck(0).aktuellerTitel();
    const auto tb = m.mischer().deck(1).aktuellerTitel();
    ASSERT_TRUE(ta && tb && ta->url && tb->url);
    EXPECT_EQ(*ta->url, std::filesystem::path("/demo/Summer Night – demo track.mp3"));
    EXPECT_EQ(*tb->url, std::filesystem::path("/demo/Coastal Light – demo track.mp3"));
    EXPECT_TRUE(m.meta().at(*tb->url).cover);
    for (const auto& liste : m.listen())
        for (const auto& e : liste) {
            EXPECT_NE(e.url.string().find(" – demo track.mp3"), std::string::npos) << e.url;
            EXPECT_EQ(e.url.string().find("Demo-Titel"), std::string::npos) << e.url;
        }
    EXPECT_EQ(m.listen()[0][1].url, "/demo/Dance Floor – demo track.mp3");
    EXPECT_EQ(m.planText(), "Mixing technique running: filter wave from A to B → Coastal Light – demo track");
    // Back to German, in which the other tests of this suite expect their texts.
    SoundSprache::setzeAktuell("de");
}

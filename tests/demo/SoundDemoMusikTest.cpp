#include "main/demo/SoundDemoMusik.h"

#include "main/klang/SoundKette.h"
#include "tests/hilfe/AllokationsZaehler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

std::vector<SoundDemoMusik::Programm> demoListe() {
    return {{"demo.browser", true}, {"demo.musik", true},    {"demo.anruf", true},  {"demo.film", false},
            {"demo.spiel", false},  {"demo.podcast", false}, {"demo.radio", false}, {"demo.lernen", false},
            {"demo.news", false},   {"demo.sprache", false}};
}

const std::vector<std::vector<float>>& schleifen() {
    static const std::vector<std::vector<float>> s = [] {
        std::vector<std::vector<float>> v;
        for (const auto& t : SoundDemoMusik::tabelle())
            v.push_back(SoundDemoMusik::schleife(t.bpm, t.takte, t.grundton, t.melodie));
        return v;
    }();
    return s;
}

} // namespace

TEST(SoundDemoMusik, LaengenSechzehnSchlaege) {
    const double bpm[] = {124, 126, 118};
    ASSERT_EQ(schleifen().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(schleifen()[i].size(), std::size_t((2880000.0 / bpm[i] * 4) * 4)) << i;
    EXPECT_EQ(schleifen()[0].size(), 371612u);
    EXPECT_EQ(schleifen()[1].size(), 365714u); // the shortest
    EXPECT_EQ(schleifen()[2].size(), 390508u); // the longest
}

TEST(SoundDemoMusik, ErsterWertUndPegel) {
    // First noise draw after 12345, times the hi-hat's 0.12, plus the pad at its swell's start.
    const double n = double(std::int32_t(std::uint32_t(12345u * 1664525u + 1013904223u))) / 2147483648.0;
    EXPECT_NEAR(n, 0.0408, 1e-4);
    const double erwartet =
        0.12 * n + 0.045 * 0.65 * (std::sin(0.0) + std::sin(1.0) + std::sin(2.0) + std::sin(3.0));
    EXPECT_NEAR(erwartet, 0.0602, 1e-4);
    for (const auto& s : schleifen()) {
        EXPECT_NEAR(s[0], erwartet, 1e-6);
        float spitze = 0;
        double quadrate = 0;
        for (float x : s) {
            ASSERT_TRUE(std::isfinite(x));
            spitze = std::max(spitze, std::abs(x));
            quadrate += double(x) * x;
        }
        EXPECT_LE(spitze, 1.0f);
        // The kick alone peaks near 0.62; with the other voices the loop is loud but in range.
        EXPECT_GT(spitze, 0.6f);
        const double rms = std::sqrt(quadrate / double(s.size()));
        EXPECT_GT(rms, 0.1);
        EXPECT_LT(rms, 0.4);
    }
}

TEST(SoundDemoMusik, Deterministisch) {
    const auto& t = SoundDemoMusik::tabelle()[1];
    EXPECT_EQ(SoundDemoMusik::schleife(t.bpm, t.takte, t.grundton, t.melodie), schleifen()[1]);
    // A kick starts every beat: the sample a few milliseconds into beat 5 is
    // dominated by it in every loop, so the loops differ only in the rest.
    EXPECT_NE(schleifen()[0], schleifen()[2]);
    // Without a melody there is no lead voice; the rest is unchanged at time 0.
    const auto ohne = SoundDemoMusik::schleife(t.bpm, t.takte, t.grundton, {});
    ASSERT_EQ(ohne.size(), schleifen()[1].size());
    EXPECT_FLOAT_EQ(ohne[0], schleifen()[1][0]);
    EXPECT_TRUE(SoundDemoMusik::schleife(0, 4, 220, {}).empty());
    EXPECT_TRUE(SoundDemoMusik::schleife(120, 0, 220, {}).empty());
}

TEST(SoundDemoMusik, LesenUnabhaengigVonBlockgroesse) {
    const auto& q = schleifen()[1];
    const std::size_t start = q.size() - 300; // wraps within the block
    std::vector<float> l1(800), r1(800);
    SoundDemoMusik::lies(q, start, 1, l1.data(), r1.data(), 800);
    for (int stueck : {1, 7, 64, 100, 333}) {
        std::vector<float> l2(800), r2(800);
        for (int j = 0; j < 800; j += stueck) {
            const int n = std::min(stueck, 800 - j);
            SoundDemoMusik::lies(q, start + std::size_t(j), 1, l2.data() + j, r2.data() + j, n);
        }
        EXPECT_EQ(l1, l2) << stueck;
        EXPECT_EQ(r1, r2) << stueck;
    }
    // Gains 0.55, 0.64, 0.73 by index; odd indices are quieter on the right.
    EXPECT_FLOAT_EQ(SoundDemoMusik::verstaerkung(0), 0.55f);
    EXPECT_FLOAT_EQ(SoundDemoMusik::verstaerkung(1), 0.64f);
    EXPECT_FLOAT_EQ(SoundDemoMusik::verstaerkung(2), 0.73f);
    EXPECT_FLOAT_EQ(l1[0], q[start] * 0.64f);
    EXPECT_FLOAT_EQ(r1[0], l1[0] * 0.94f);
    EXPECT_FLOAT_EQ(l1[300], q[0] * 0.64f);
    std::vector<float> l0(4), r0(4);
    SoundDemoMusik::lies(q, 5, 2, l0.data(), r0.data(), 4);
    EXPECT_EQ(l0, r0);
}

TEST(SoundDemoMusik, AusDemoModusTutNichts) {
    SoundDemoMusik m(false, demoListe());
    EXPECT_FALSE(m.starten());
    m.tick();
    EXPECT_TRUE(m.quellen().empty());
    for (const auto& p : demoListe()) {
        EXPECT_EQ(m.pegel(p.id), 0.0f);
        EXPECT_FALSE(m.spektrum(p.id));
    }
    EXPECT_EQ(m.spektrumGesamt(), (std::array<float, 16>{}));
}

TEST(SoundDemoMusik, KettenNurFuerSpielendeProgramme) {
    SoundDemoMusik m(true, demoListe());
    EXPECT_EQ(m.spektrumGesamt(), (std::array<float, 16>{}));
    ASSERT_TRUE(m.starten());
    EXPECT_FALSE(m.starten()); // a second start changes nothing
    ASSERT_EQ(m.quellen().size(), 3u);
    EXPECT_EQ(*m.quellen()[1], schleifen()[1]);
    for (const auto& p : demoListe())
        EXPECT_EQ(m.kette(p.id) != nullptr, p.spielt) << p.id;
    EXPECT_TRUE(m.kette("demo.musik")->spektrumAn());
    for (int i = 0; i < 30; ++i)
        m.tick();
    EXPECT_EQ(m.zeiger(), 30u * 800u);
    for (const char* id : {"demo.browser", "demo.musik", "demo.anruf"}) {
        EXPECT_GT(m.pegel(id), 0.05f) << id;
        EXPECT_LE(m.pegel(id), 1.0f) << id;
        ASSERT_TRUE(m.spektrum(id)) << id;
    }
    EXPECT_EQ(m.pegel("demo.film"), 0.0f);
    EXPECT_FALSE(m.spektrum("demo.film"));
    const auto gesamt = m.spektrumGesamt();
    for (int j = 0; j < 16; ++j) {
        float groesste = 0;
        for (const char* id : {"demo.browser", "demo.musik", "demo.anruf"})
            groesste = std::max(groesste, (*m.spektrum(id))[std::size_t(j)]);
        EXPECT_EQ(gesamt[std::size_t(j)], groesste);
    }
    EXPECT_GT(*std::max_element(gesamt.begin(), gesamt.end()), 0.0f);
}

TEST(SoundDemoMusik, ZeigerUmKuerzesteSchleife) {
    SoundDemoMusik m(true, demoListe());
    ASSERT_TRUE(m.starten());
    const std::size_t kuerzeste = schleifen()[1].size();
    const std::size_t ticks = kuerzeste / 800 + 1;
    for (std::size_t i = 0; i < ticks; ++i)
        m.tick();
    EXPECT_EQ(m.zeiger(), (ticks * 800) % kuerzeste);
}

TEST(SoundDemoMusik, EinstellungWirktAbNaechstemTick) {
    SEinstellung leise;
    leise.lautstaerke = 0.1f;
    bool gedaempft = false;
    SoundDemoMusik m(true, demoListe(), [&](const std::string& id) {
        SEinstellung e;
        if (gedaempft && id == "demo.musik") e = leise;
        return e;
    });
    ASSERT_TRUE(m.starten());
    for (int i = 0; i < 20; ++i)
        m.tick();
    const float vorher = m.pegel("demo.musik");
    EXPECT_EQ(m.kette("demo.musik")->plan(), SEinstellung{});
    gedaempft = true;
    for (int i = 0; i < 20; ++i)
        m.tick();
    EXPECT_EQ(m.kette("demo.musik")->plan().lautstaerke, 0.1f);
    EXPECT_LT(m.pegel("demo.musik"), vorher * 0.5f);
    EXPECT_EQ(m.kette("demo.browser")->plan(), SEinstellung{});
}

TEST(SoundDemoMusik, TickOhneAllokation) {
    SoundDemoMusik m(true, demoListe(), [](const std::string&) { return SEinstellung{}; });
    ASSERT_TRUE(m.starten());
    m.tick(); // applies the first settings
    const auto vorher = testhilfe::allokationen();
    for (int i = 0; i < 100; ++i)
        m.tick();
    EXPECT_EQ(testhilfe::allokationen(), vorher);
}

// The loops run at real speed whatever the timer's interval: a 16 ms timer
// (what 1000 / 60 rounds to) feeds 48 000 frames per second, not 50 000.
TEST(SoundDemoMusik, ZeitGibtDieBloeckeVor) {
    const struct {
        double schritt;
        int schritte;
        std::uint64_t bloecke;
    } faelle[] = {
        {0.016, 625, 600},    // 10 s with a 16 ms timer
        {1.0 / 60, 600, 600}, // 10 s at exactly 60 Hz
        {0.005, 2000, 600},   // 10 s with a fast timer
        {0.040, 250, 600},    // 10 s with a slow timer: two blocks now and then
    };
    for (const auto& f : faelle) {
        SoundDemoMusik m(true, demoListe());
        ASSERT_TRUE(m.starten());
        for (int i = 0; i < f.schritte; ++i)
            m.vergangen(f.schritt);
        EXPECT_NEAR(double(m.bloecke()), double(f.bloecke), 1.0) << f.schritt;
    }
    // A stall of two seconds is not made up in one burst.
    SoundDemoMusik m(true, demoListe());
    ASSERT_TRUE(m.starten());
    m.vergangen(2.0);
    EXPECT_EQ(m.bloecke(), std::uint64_t(SoundDemoMusik::nachholen));
    m.vergangen(-1.0);
    EXPECT_EQ(m.bloecke(), std::uint64_t(SoundDemoMusik::nachholen));
}

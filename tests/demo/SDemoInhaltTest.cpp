/*
 * Pins down the fixed content of the demo mode: when it is switched on, which devices and programs
 * it offers, and what it sounds like in the simulated audio system. The first tests compare the
 * built-in lists row by row with expected tables, so order, ids and flags all count. The last test
 * goes the whole way: it generates the music loops, fills a SimAudioSystem with them, lets it run
 * and compares the recorded samples with a mix calculated by hand.
 */
#include "main/demo/SDemoInhalt.h"

#include "main/demo/SoundDemoMusik.h"
#include "plattform/audio/SimAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(SDemoInhalt, FlagNurBeiGenauEins) {
    struct Fall {
        const char* wert;
        bool an;
    };
    // Only the exact text "1" switches the demo on. Spaces are not trimmed, "11" is not accepted
    // as a prefix match, and a missing variable, passed as nullptr, counts as off.
    for (const Fall& f :
         {Fall{nullptr, false}, Fall{"", false}, Fall{"0", false}, Fall{"true", false}, Fall{"yes", false},
          Fall{" 1", false}, Fall{"1 ", false}, Fall{"11", false}, Fall{"1", true}})
        EXPECT_EQ(SDemoInhalt::anFuer(f.wert), f.an) << (f.wert ? f.wert : "(fehlt)");
    // The test runner unsets KALVERO_DEMO.
    EXPECT_FALSE(SDemoInhalt::an());
}

TEST(SDemoInhalt, GeraeteWieEntworfen) {
    struct Zeile {
        std::uint32_t id;
        const char *uid, *name;
        bool aus, ein;
        const char* art;
    };
    const Zeile erwartet[] = {
        {900001, "demo-lautsprecher", "Lautsprecher", true, false, "Eingebaut"},
        {900002, "demo-kopfhoerer", "Kopfhörer", true, false, "Bluetooth"},
        {900003, "demo-headset", "Headset", true, true, "USB"},
        {900004, "demo-bildschirm", "Bildschirm", true, false, "Bildschirm"},
        {900005, "demo-mikro", "Mikrofon", false, true, "Eingebaut"},
        {900006, "demo-studiomikro", "Studio-Mikrofon", false, true, "USB"},
    };
    const auto& g = SDemoInhalt::geraete();
    // An assertion that stops the test, because the loop below uses the same index for both lists.
    ASSERT_EQ(g.size(), std::size(erwartet));
    for (std::size_t i = 0; i < g.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g[i].id, erwartet[i].id);
        EXPECT_EQ(g[i].uid, erwartet[i].uid);
        EXPECT_EQ(g[i].name, erwartet[i].name);
        EXPECT_EQ(g[i].ausgang, erwartet[i].aus);
        EXPECT_EQ(g[i].eingang, erwartet[i].ein);
        EXPECT_EQ(g[i].art, erwartet[i].art);
    }
    // The counts cross-check the table: 4 outputs and 3 inputs make 6 devices because the headset
    // is counted in both.
    auto zaehle = [&](auto pred) { return std::count_if(g.begin(), g.end(), pred); };
    EXPECT_EQ(zaehle([](auto& x) { return x.ausgang; }), 4);
    EXPECT_EQ(zaehle([](auto& x) { return x.eingang; }), 3);
    EXPECT_EQ(zaehle([](auto& x) { return x.ausgang && x.eingang; }), 1);
}

TEST(SDemoInhalt, ProgrammeUndProzesse) {
    using F = SDemoInhalt::Farbe;
    struct Zeile {
        const char *id, *name, *symbol;
        F f1, f2;
        bool spielt;
    };
    const Zeile erwartet[] = {
        {"demo.browser", "Browser", "globe", F::blau, F::tuerkis, true},
        {"demo.musik", "Musik", "music.note", F::pink, F::rot, true},
        {"demo.anruf", "Video-Anruf", "video.fill", F::gruen, F::mint, true},
        {"demo.film", "Film-Player", "play.rectangle.fill", F::lila, F::indigo, false},
        {"demo.spiel", "Spiel", "gamecontroller.fill", F::orange, F::gelb, false},
        {"demo.podcast", "Podcasts", "headphones", F::lila, F::pink, false},
        {"demo.radio", "Radio", "antenna.radiowaves.left.and.right", F::rot, F::orange, false},
        {"demo.lernen", "Lernvideos", "graduationcap.fill", F::tuerkis, F::blau, false},
        {"demo.news", "Nachrichten", "newspaper.fill", F::grau, F::dunkelgrau, false},
        {"demo.sprache", "Sprachnachrichten", "waveform", F::indigo, F::blau, false},
    };
    // Templates and processes are two parallel lists: entry i of both describes the same program.
    // Inserting or moving a program therefore shifts the numbers of those after it.
    const auto& v = SDemoInhalt::vorlagen();
    const auto& p = SDemoInhalt::prozesse();
    ASSERT_EQ(v.size(), std::size(erwartet));
    ASSERT_EQ(p.size(), std::size(erwartet));
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].id, erwartet[i].id);
        EXPECT_EQ(v[i].name, erwartet[i].name);
        EXPECT_EQ(v[i].symbol, erwartet[i].symbol);
        EXPECT_EQ(v[i].farbe1, erwartet[i].f1);
        EXPECT_EQ(v[i].farbe2, erwartet[i].f2);
        EXPECT_EQ(v[i].spielt, erwartet[i].spielt);
        // Object and process numbers follow from the position: demo.musik at index 1 has object
        // 800001 and pid 70001.
        EXPECT_EQ(p[i].objekt, 800000u + i);
        EXPECT_EQ(p[i].pid, 70000 + int(i));
        EXPECT_EQ(p[i].programmId, erwartet[i].id);
        EXPECT_EQ(p[i].name, erwartet[i].name);
        EXPECT_EQ(p[i].spielt, erwartet[i].spielt);
        EXPECT_FALSE(p[i].nimmtAuf);
        EXPECT_TRUE(p[i].ausgabeGeraete.empty());
        EXPECT_EQ(SDemoInhalt::index(erwartet[i].id), int(i));
    }
    // An unknown id gives -1, so the result must be checked before it is used as an index.
    EXPECT_EQ(SDemoInhalt::index("demo.gibtsnicht"), -1);
    EXPECT_EQ(SDemoInhalt::rgb(F::blau), (SDemoInhalt::Rgb{0, 122, 255}));
}

// The simulated system plays the showcase music as the programs' sound.
TEST(SDemoInhalt, FuelltSimuliertesSystem) {
    SimAudioSystem sim;
    // The loops are held by shared pointers to const data, so the simulated system and this test
    // can read the same samples; the test needs them again below to calculate the expected mix.
    std::vector<std::shared_ptr<const std::vector<float>>> quellen;
    for (const auto& s : SoundDemoMusik::tabelle())
        quellen.push_back(std::make_shared<const std::vector<float>>(
            SoundDemoMusik::schleife(s.bpm, s.takte, s.grundton, s.melodie)));
    const auto objekte = SDemoInhalt::fuelle(sim, quellen);
    ASSERT_EQ(objekte.size(), 10u);
    EXPECT_EQ(sim.standardAusgang(), "demo-lautsprecher");
    EXPECT_EQ(sim.standardEingang(), "demo-headset");
    const auto geraete = sim.geraete();
    ASSERT_EQ(geraete.size(), 6u);
    EXPECT_EQ(geraete[2].uid, "demo-headset");
    const auto prozesse = sim.prozesse();
    ASSERT_EQ(prozesse.size(), 10u);
    // Three programs play, matching the three loops of the music table; the other seven are
    // present but add nothing to the mix.
    EXPECT_EQ(std::count_if(prozesse.begin(), prozesse.end(), [](auto& p) { return p.spielt; }), 3);

    // What the speakers hear is the three loops at their gains, from their offsets.
    sim.nimmAuf("demo-lautsprecher", true);
    sim.schritt(1000);
    const auto mit = sim.mitschnitt("demo-lautsprecher");
    // 1000 frames give 2000 values because left and right alternate. Recording has to be switched
    // on before the step, or these frames would be missing.
    ASSERT_EQ(mit.size(), 2000u);
    // The first two frames, one in the middle and the last are compared, so a wrong start or a
    // drift along the block would show.
    for (std::size_t j : {0u, 1u, 517u, 999u}) {
        float summe = 0;
        for (int m = 0; m < 3; ++m) {
            const auto& q = *quellen[std::size_t(m)];
            // Each loop starts at its own offset and wraps at its own length, hence the modulo by
            // q.size(). The left value of frame j is at 2 * j, so frame 999 is read from index
            // 1998. The small tolerance allows for rounding in the float sum.
            summe += q[(SoundDemoMusik::versatzFuer(m) + j) % q.size()] * SoundDemoMusik::verstaerkung(m);
        }
        EXPECT_NEAR(mit[2 * j], summe, 1e-5f) << j;
    }
}

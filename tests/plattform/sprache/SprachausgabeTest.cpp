/*
 * Tests speech output twice: the real espeak-ng synthesiser, reached through one shared object,
 * and a fixed replacement with predictable samples. A call to sprechen() yields a recording or
 * nothing, and in the second case the optional pointer receives the reason. Synthesised speech
 * varies, so the real one is judged by length and loudness, while the fixed one is compared sample
 * by sample.
 */
#include "plattform/sprache/EspeakSprachausgabe.h"
#include "plattform/sprache/FesteSprachausgabe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Loudness as a share of full scale: a constant 16384 gives 0.5. An empty recording counts as
// silence, which also avoids dividing by zero.
double effektiv(const SprachAufnahme& a) {
    double s = 0;
    for (std::int16_t x : a.proben)
        s += double(x) * x;
    return a.proben.empty() ? 0 : std::sqrt(s / a.proben.size()) / 32768.0;
}

TEST(EspeakSprachausgabe, StimmenNamenNachGeschlechtUndVariante) {
    struct Fall {
        SprachStimme stimme;
        const char* name;
    };
    // Variants count from 0, names from 1, and numbers outside the range wrap: male after 7,
    // female after 5. -1 gives f5; a plain remainder would lead to "f0".
    const Fall faelle[] = {
        {{"en-us", false, 0}, "en-us+m1"}, {{"en-us", false, 6}, "en-us+m7"},
        {{"en-us", false, 7}, "en-us+m1"}, {{"de", true, 0}, "de+f1"},
        {{"de", true, 4}, "de+f5"},        {{"de", true, 5}, "de+f1"},
        {{"de", true, -1}, "de+f5"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(EspeakSprachausgabe::stimmenName(f.stimme), f.name) << f.name;
}

// The real synthesiser: a short text in every language and gender the
// catalogue's speakers use gives audible speech of a plausible length.
TEST(EspeakSprachausgabe, SprichtKurzenTextHoerbar) {
    const SprachStimme stimmen[] = {
        {"en-us", false, 2}, {"en-us", true, 1}, {"de", false, 0}, {"de", true, 3}};
    for (const SprachStimme& s : stimmen) {
        Sprachausgabe::Fehler f{};
        const auto a = EspeakSprachausgabe::gemeinsam().sprechen("Hallo Welt", s, &f);
        ASSERT_TRUE(a) << EspeakSprachausgabe::stimmenName(s) << " Fehler " << int(f);
        EXPECT_GT(a->rate, 8000);
        // One sample per frame: 22050 samples at a rate of 22050 are one second.
        const double sekunden = double(a->proben.size()) / a->rate;
        EXPECT_GT(sekunden, 0.3);
        EXPECT_LT(sekunden, 5.0);
        EXPECT_GT(effektiv(*a), 0.01);
    }
}

TEST(EspeakSprachausgabe, UnbekannteSpracheIstFehler) {
    Sprachausgabe::Fehler f{};
    EXPECT_FALSE(EspeakSprachausgabe::gemeinsam().sprechen("Hallo", {"xx-nirgends", false, 0}, &f));
    // An unknown language is reported, not spoken with some other voice.
    EXPECT_EQ(f, Sprachausgabe::Fehler::stimme);
}

TEST(EspeakSprachausgabe, LeererTextGibtKeinenKlang) {
    Sprachausgabe::Fehler f{};
    EXPECT_FALSE(EspeakSprachausgabe::gemeinsam().sprechen("", {"en-us", false, 0}, &f));
    EXPECT_EQ(f, Sprachausgabe::Fehler::leer);
}

// Shell syntax and markup in a phrase are only spoken: nothing runs.
TEST(EspeakSprachausgabe, TextWirdNurGesprochen) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path marke = std::filesystem::path(tmp ? tmp : "/tmp") / "sprache-marke";
    // A marker left by an earlier run would make the last check fail.
    std::filesystem::remove(marke);
    const std::string texte[] = {
        "$(touch " + marke.string() + ")",
        "`touch " + marke.string() + "`; touch " + marke.string(),
        "<speak><audio src=\"file://" + marke.string() + "\"/>Hallo</speak>",
    };
    for (const std::string& t : texte) {
        const auto a = EspeakSprachausgabe::gemeinsam().sprechen(t, {"de", false, 0});
        ASSERT_TRUE(a) << t;
        EXPECT_GT(effektiv(*a), 0.01);
    }
    EXPECT_FALSE(std::filesystem::exists(marke));
}

// espeak-ng has global state; calls from several threads must not mix
// their samples. Its voices vary a little from call to call, so the lengths
// are compared, not the samples.
TEST(EspeakSprachausgabe, ParalleleAufrufeGebenGanzeAufnahmen) {
    const auto allein = EspeakSprachausgabe::gemeinsam().sprechen("Eins zwei drei", {"de", false, 1});
    ASSERT_TRUE(allein);
    // Sized before the threads start, so the references stay valid; each thread writes only its
    // own element and needs no lock.
    std::vector<std::optional<SprachAufnahme>> ergebnisse(4);
    std::vector<std::thread> faeden;
    for (auto& e : ergebnisse)
        faeden.emplace_back([&e] {
            e = EspeakSprachausgabe::gemeinsam().sprechen("Eins zwei drei", {"de", false, 1});
        });
    // The results may be read only after every thread has ended.
    for (auto& f : faeden)
        f.join();
    for (const auto& e : ergebnisse) {
        ASSERT_TRUE(e);
        // Samples mixed between calls would change the length; 10 % allows for the natural
        // variation.
        EXPECT_NEAR(double(e->proben.size()), double(allein->proben.size()), 0.1 * allein->proben.size());
        EXPECT_GT(effektiv(*e), 0.01);
    }
}

TEST(FesteSprachausgabe, FesteProbenUndEinstellbarerFehler) {
    FesteSprachausgabe f;
    const auto a = f.sprechen("abc", {"de", true, 0});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rate, FesteSprachausgabe::rate);
    // Each character lasts a twentieth of a second, so "abc" gives 0.15 s.
    EXPECT_EQ(a->proben.size(), 3u * FesteSprachausgabe::rate / 20);
    EXPECT_GT(effektiv(*a), 0.1);
    EXPECT_EQ(f.sprechen("abc", {"de", true, 0})->proben, a->proben);

    f.setzeFehler(Sprachausgabe::Fehler::nichtBereit);
    Sprachausgabe::Fehler grund{};
    EXPECT_FALSE(f.sprechen("abc", {"de", true, 0}, &grund));
    EXPECT_EQ(grund, Sprachausgabe::Fehler::nichtBereit);
    f.setzeFehler(std::nullopt);
    EXPECT_TRUE(f.sprechen("abc", {"de", true, 0}));
    // The refused call counts too: two before the error was set, one during it, one after.
    EXPECT_EQ(f.aufrufe(), 4);
}

} // namespace

/*
 * Checks the program options on top of a preferences store backed by a file. Creating the options
 * object reads the stored values, falls back to defaults where they are missing or mistyped, and
 * sets the language of the text function. Assignments write to the store and inform both the bound
 * routes and the registered observers. Several tests open a second store on the same file, or
 * create a second options object, to see what was really saved and what the next start makes of
 * it.
 */
#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include "tests/einstellungen/TestOrdner.h"

#include <gtest/gtest.h>

namespace {
class SoundOptionenTest : public ::testing::Test {
protected:
    void SetUp() override {
        datei = testOrdner() / "optionen.json";
        d = std::make_unique<VorgabenSpeicher>(datei);
    }
    // Creating the options object already changes the process-wide language, so each test has to
    // put it back.
    void TearDown() override { SoundSprache::setzeAktuell("system"); }
    std::filesystem::path datei;
    std::unique_ptr<VorgabenSpeicher> d;
};
} // namespace

TEST_F(SoundOptionenTest, FirstStartWithAnEmptyStore) {
    SoundOptionen o(*d);
    EXPECT_EQ(o.sprache(), "system");
    EXPECT_EQ(o.akzent(), "feuer");
    EXPECT_EQ(o.hintergrund(), "anthrazit");
    EXPECT_EQ(o.symbolStil(), "farbig");
    EXPECT_FALSE(o.dockSymbol());
    EXPECT_FALSE(o.fensterOben());
    EXPECT_TRUE(o.pegelAnzeige());
    EXPECT_EQ(o.groesse(), "normal");
    EXPECT_EQ(o.kurve(), "quadratisch");
    EXPECT_TRUE(o.begrenzerStandard());
    EXPECT_EQ(o.puffer(), 512);
    EXPECT_EQ(o.startAusgabe(), "");
    EXPECT_TRUE(o.ausnahmen().empty() && o.geraeteAlias().empty() && o.geraeteVersteckt().empty());
    // Creation writes the buffer and nothing else.
    EXPECT_EQ(VorgabenSpeicher(datei).alle(), (nlohmann::json{{"o.puffer", 512}}));

    std::vector<float> exponenten;
    std::vector<std::uint32_t> puffer;
    // Binding passes the current values on at once: "quadratisch" arrives as exponent 2 and the
    // buffer as 512. The routes are, in order, exponent, buffer, dock symbol and window on top;
    // empty ones are allowed.
    o.anbinden(
        {[&](float e) { exponenten.push_back(e); }, [&](std::uint32_t p) { puffer.push_back(p); }, {}, {}});
    EXPECT_EQ(exponenten, std::vector<float>{2.0f});
    EXPECT_EQ(puffer, std::vector<std::uint32_t>{512});
}

TEST_F(SoundOptionenTest, StoredBufferIsLimitedAndWrittenBack) {
    // Stored sizes are limited to 64 to 4096: 10 becomes 64, 100000 becomes 4096, and 1024 stays
    // as it is.
    const std::pair<std::int64_t, std::int64_t> faelle[] = {{10, 64}, {100000, 4096}, {1024, 1024}};
    for (auto [gespeichert, gelesen] : faelle) {
        d->setzeGanzzahl("o.puffer", gespeichert);
        SoundOptionen o(*d);
        EXPECT_EQ(o.puffer(), gelesen);
        EXPECT_EQ(VorgabenSpeicher(datei).ganzzahl("o.puffer"), gelesen);
    }
    // A text is no number, so the default of 512 applies instead of a limit.
    d->setzeText("o.puffer", "viel");
    EXPECT_EQ(SoundOptionen(*d).puffer(), 512);
}

TEST_F(SoundOptionenTest, BufferAssignmentStoresAsGivenButRoutesGetTheLimit) {
    SoundOptionen o(*d);
    std::uint32_t route = 0;
    o.anbinden({{}, [&](std::uint32_t p) { route = p; }, {}, {}});
    o.setzePuffer(5000);
    // The route gets the limited 4096 although the store keeps the 5000 that was assigned.
    EXPECT_EQ(route, 4096u);
    EXPECT_EQ(d->ganzzahl("o.puffer"), 5000);
    EXPECT_EQ(SoundOptionen(*d).puffer(), 4096); // the next start limits it
}

TEST_F(SoundOptionenTest, CurveNamesAndTheirExponent) {
    const std::pair<const char*, float> faelle[] = {
        {"linear", 1}, {"fein", 3}, {"Fein", 2}, {"quadratisch", 2}, {"", 2}};
    // Names are case-sensitive: "fein" gives 3, but "Fein" is unknown and gets 2 like the empty
    // name.
    for (auto [name, e] : faelle)
        EXPECT_EQ(SoundOptionen::exponent(name), e) << name;
    SoundOptionen o(*d);
    float exponent = 0;
    o.anbinden({[&](float e) { exponent = e; }, {}, {}, {}});
    o.setzeKurve("fein");
    EXPECT_EQ(exponent, 3.0f);
    EXPECT_EQ(d->text("o.kurve"), "fein");
}

TEST_F(SoundOptionenTest, MistypedValuesFallBack) {
    d->setzeText("o.pegel", "no");
    d->setzeText("o.begrenzer", "no");
    // One entry of the wrong type discards the whole value: the valid "Box" is not kept either.
    // The same holds for the list below.
    d->setze("o.alias", {{"a", "Box"}, {"b", 5}});
    d->setze("o.ausnahmen", {"a", 1});
    d->setzeGanzzahl("o.sprache", 3);
    SoundOptionen o(*d);
    EXPECT_TRUE(o.pegelAnzeige());
    EXPECT_TRUE(o.begrenzerStandard());
    EXPECT_TRUE(o.geraeteAlias().empty());
    EXPECT_TRUE(o.ausnahmen().empty());
    EXPECT_EQ(o.sprache(), "system");
    // A later assignment replaces the mistyped value, so the list can be read normally again.
    o.setzeAusnahmen({"org.x"});
    EXPECT_EQ(d->textListe("o.ausnahmen"), std::vector<std::string>{"org.x"});
}

TEST_F(SoundOptionenTest, LanguageReachesTheTextFunctionAtCreationAndAssignment) {
    d->setzeText("o.sprache", "en");
    SoundOptionen o(*d);
    EXPECT_EQ(SoundSprache::aktuell(), "en");
    o.setzeSprache("de");
    EXPECT_EQ(SoundSprache::aktuell(), "de");
    EXPECT_EQ(d->text("o.sprache"), "de");
}

TEST_F(SoundOptionenTest, DerivedValues) {
    SoundOptionen o(*d);
    // "riesig" is not a known size and gets the neutral factor 1.0.
    const std::pair<const char*, double> groessen[] = {{"kompakt", 0.9}, {"gross", 1.15}, {"riesig", 1.0}};
    for (auto [g, f] : groessen) {
        o.setzeGroesse(g);
        EXPECT_EQ(o.faktor(), f) << g;
    }
    o.setzeHintergrund("nacht");
    EXPECT_EQ(o.hintergrundFarbe(), (SoundOptionen::Farbe{0.06, 0.08, 0.17}));
    // An unknown background name gives a fallback colour and no error.
    o.setzeHintergrund("lila");
    EXPECT_EQ(o.hintergrundFarbe(), (SoundOptionen::Farbe{0.11, 0.11, 0.13}));

    // Blanks and tabs around an alias are cut off on reading. One made up only of blanks counts as
    // no alias, the same as for a device without an entry.
    o.setzeGeraeteAlias({{"a", "   "}, {"b", " \tBox links \t"}});
    EXPECT_FALSE(o.geeraeteAliasFuer("a"));
    EXPECT_EQ(o.geeraeteAliasFuer("b"), "Box links");
    EXPECT_FALSE(o.geeraeteAliasFuer("c"));
}

TEST_F(SoundOptionenTest, EveryAssignmentWritesAndNotifies) {
    SoundOptionen o(*d);
    std::vector<SoundOptionen::Feld> gemeldet;
    int oben = 0;
    std::vector<bool> dock;
    o.anbinden({{}, {}, [&](bool b) { dock.push_back(b); }, [&] { ++oben; }});
    const int k = o.beobachte([&](SoundOptionen::Feld f) { gemeldet.push_back(f); });
    o.setzeFensterOben(true);
    // The same value again on purpose: an assignment notifies even when nothing changes, hence the
    // count of 2 and the two equal entries below.
    o.setzeFensterOben(true);
    o.setzeDockSymbol(true);
    // From here on the observer is silent, so the accent is stored but missing from the reported
    // fields.
    o.vergiss(k);
    o.setzeAkzent("eis");
    EXPECT_EQ(oben, 2);
    // A single entry also shows that binding did not call this route, unlike those for exponent
    // and buffer.
    EXPECT_EQ(dock, std::vector<bool>{true});
    EXPECT_EQ(gemeldet, (std::vector<SoundOptionen::Feld>{SoundOptionen::Feld::fensterOben,
                                                          SoundOptionen::Feld::fensterOben,
                                                          SoundOptionen::Feld::dockSymbol}));
    // Opened while the first store still exists, so the values must have reached the file with the
    // assignment and not at destruction.
    const VorgabenSpeicher neu(datei);
    EXPECT_EQ(neu.wahrheit("o.oben"), true);
    EXPECT_EQ(neu.wahrheit("o.dock"), true);
    EXPECT_EQ(neu.text("o.akzent"), "eis");
}

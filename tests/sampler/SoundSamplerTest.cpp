/*
 * Exercises the pad sampler from its stored settings through sound loading and voice mixing to the
 * global keys. A fixture gives each test its own folder, settings store, fake key service and
 * simulated output, and the samplers made from it share these, so a second instance reads what the
 * first one saved. Playback tests switch a sampler to offline rendering before the first press,
 * then alternate presses with rendered blocks and compare the returned peak. Voice counts and the
 * lit pad set are read in between. The end of a sound reaches the lit set only once frames have
 * been rendered and the pending messages processed.
 */
#include "main/sampler/SoundSampler.h"

#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Rows are numbered bank * 25 + pad, so this bank starts at 31 * 25 = 775 and its pad 12 is row
// 787. Its sounds need no recording on disk.
constexpr int kDrums = 31; // synthesised bank: pad 0 "Kick Club", pad 12 "Hi-Hat zu"

// Makes an empty folder named after the running test, so tests do not see each other's files. It
// works only inside a test, because current_test_info() is null elsewhere. A second call with the
// same name in one test deletes what the first one holds.
fs::path tempOrdner(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto p = fs::path(tmp && *tmp ? tmp : "/tmp") / "sampler-test" / (std::string(info->name()) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// A mono or stereo WAV of a sine with the given peak.
void schreibeWav(const fs::path& p, int rate, int kanaele, double sekunden, float pegel) {
    // The samples are interleaved and every channel gets the same value. Float format keeps a peak
    // of exactly 1.0 free of integer rounding.
    AudioPuffer a;
    a.rate = rate;
    a.kanaele = kanaele;
    // Counts frames, not samples: 31 s at 8000 Hz are 248000 for one channel or two.
    const auto n = static_cast<std::size_t>(sekunden * rate);
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < kanaele; ++k)
            a.proben.push_back(pegel * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / rate)));
    // ASSERT_TRUE returns from this helper only, so after a failed write the calling test is
    // marked failed but runs on.
    ASSERT_TRUE(AudioDatei::schreibenWav(p.string(), a, AudioDatei::Format::float32));
}

// Owns everything the samplers borrow by pointer or by captured this. A sampler therefore has to
// be gone before the fixture is, which holds as long as it is a local of the test body.
class SoundSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        basis = tempOrdner("basis");
        vorgaben = std::make_unique<VorgabenSpeicher>(basis / "optionen.json");
        // The sampler finds its recordings through the environment variable set below. Pointing it
        // at an empty folder keeps the results independent of recordings on the machine; a test
        // that needs one writes it here.
        sprueche = basis / "Sprueche";
        fs::create_directories(sprueche);
        ::setenv("KALVERO_SPRUECHE", sprueche.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("KALVERO_SPRUECHE"); }

    SoundSampler::Umgebung umgebung(bool demo = false) {
        SoundSampler::Umgebung u;
        u.vorgaben = vorgaben.get();
        // SetUp leaves this folder uncreated. The copy failure test relies on that to put a plain
        // file in its place.
        u.ordner = basis / "Pads";
        u.demo = demo;
        // Reads the flag at the time of the call, so a test can switch call protection on and off
        // under a sampler that already exists.
        u.anrufSchutz = [this] { return anruf; };
        // Runs whenever the sampler asks for a new output, and counts failing ones too. The start
        // error is fixed at this moment, so startFehler must be set before the press that builds
        // the engine.
        u.ausgabe = [this]() -> std::unique_ptr<AudioAusgabe> {
            auto s = std::make_unique<SimAusgabe>();
            if (startFehler) s->setzeStartFehler("kaputt");
            live = s.get();
            ++ausgaben;
            return s;
        };
        u.protokoll = [this](std::string_view z) { zeilen.emplace_back(z); };
        u.tasten = &tasten;
        return u;
    }
    // Gives a sampler whose first successful press starts an engine on the simulated output.
    // Calling it again in a test stands for a program restart with the same settings.
    std::unique_ptr<SoundSampler> neu(bool demo = false) {
        return std::make_unique<SoundSampler>(umgebung(demo));
    }
    // An offline sampler on the drums bank.
    std::unique_ptr<SoundSampler> offline() {
        // The switch to offline rendering has to come before any press, because it has no effect
        // once a live engine exists.
        auto s = neu();
        s->fuerTest();
        s->waehleBank(kDrums);
        return s;
    }

    fs::path basis, sprueche;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    FakeTastenDienst tasten;
    bool anruf = false;
    bool startFehler = false;
    SimAusgabe* live = nullptr;
    int ausgaben = 0;
    std::vector<std::string> zeilen;
};

// ---------------------------------------------------------------- settings

TEST_F(SoundSamplerTest, FreshInstallPlaysTheDefaultRows) {
    auto s = neu();
    EXPECT_EQ(s->bank(), 0);
    EXPECT_FLOAT_EQ(s->lautstaerke(), 0.8f);
    EXPECT_TRUE(s->einstellungen().empty());
    EXPECT_EQ(s->sample(5).nr, 5);
    // With the bank given, the row is 3 * 25 + 5 = 80. The next check ends at the last row, 32 *
    // 25 + 24 = 824.
    EXPECT_EQ(s->sample(5, 3).nr, 80);
    EXPECT_EQ(s->sample(99, 32).nr, 824); // clamped into the catalogue
    EXPECT_EQ(s->modus(5), SoundSampler::Modus::einmal);
    EXPECT_EQ(s->name(0), "All hits, no breaks");
    EXPECT_EQ(s->kategorie(0), "Stimme");
    // The pad is the first argument but the bank comes first in the key, the same form the stored
    // settings use.
    EXPECT_EQ(s->schluessel(7, 3), "3-7");
    s->starten();
    EXPECT_TRUE(tasten.registrierungen().empty());
}

TEST_F(SoundSamplerTest, StoredBankAndVolumeAreReadAndClamped) {
    struct Fall {
        std::int64_t gespeichert;
        int bank;
    };
    // One value lies above the last bank, one below the first and one in range. Each needs its own
    // instance, since the stored value is read when the sampler is built.
    for (const Fall f : {Fall{40, 32}, Fall{-3, 0}, Fall{7, 7}}) {
        vorgaben->setzeGanzzahl("padBank", f.gespeichert);
        vorgaben->setzeZahl("padLautstaerke", 0.5);
        auto s = neu();
        EXPECT_EQ(s->bank(), f.bank) << f.gespeichert;
        EXPECT_FLOAT_EQ(s->lautstaerke(), 0.5f);
    }
    auto s = neu();
    s->waehleBank(99);
    EXPECT_EQ(s->bank(), 32);
    // The clamped 32 is saved, not the 99 that was asked for.
    EXPECT_EQ(vorgaben->ganzzahl("padBank"), 32);
    s->setzeLautstaerke(0.25f);
    EXPECT_DOUBLE_EQ(*vorgaben->zahl("padLautstaerke"), 0.25);
}

TEST_F(SoundSamplerTest, SettingOperationsKeepOnlyWhatDiffersFromTheDefault) {
    auto s = neu();
    // Parses the stored text anew at each call, so it shows what the last operation wrote. The
    // text must already exist, since the result is dereferenced unchecked; the two mode changes
    // before the first use see to that.
    const auto gespeichert = [&] { return SoundSampler::ausText(*vorgaben->text("padEinstellungen")); };
    s->setzeModus(3, SoundSampler::Modus::schleife);
    EXPECT_EQ(s->modus(3), SoundSampler::Modus::schleife);
    // Going back to the default mode leaves nothing that differs, so the whole entry disappears
    // instead of staying as an empty one.
    s->setzeModus(3, SoundSampler::Modus::einmal);
    EXPECT_TRUE(s->einstellungen().empty());
    EXPECT_TRUE(gespeichert()->empty());

    s->setzeKatalog(4, 512);
    EXPECT_EQ(s->sample(4).nr, 512);
    EXPECT_EQ((*gespeichert())["0-4"].katalogNr, 512);
    // No row number means the pad's default again, which for pad 4 of bank 0 is row 4.
    s->setzeKatalog(4, std::nullopt);
    EXPECT_EQ(s->sample(4).nr, 4);
    EXPECT_TRUE(s->einstellungen().empty());

    const TastenKuerzel k{18, 0x100, "1"};
    s->setzeTaste(6, k);
    s->setzeModus(6, SoundSampler::Modus::halten);
    // Clearing removes the sound but keeps key and mode, so that a new sound can take over the pad
    // as it was set up. Only the reset further down drops those too.
    s->leeren(6);
    EXPECT_EQ(s->name(6), "");
    EXPECT_TRUE(s->istLeer(6));
    EXPECT_EQ(s->einstellung(6).taste, k);
    EXPECT_EQ(s->modus(6), SoundSampler::Modus::halten);
    EXPECT_FALSE(s->istLeer(6, 1)); // the same pad of another bank
    s->setzeKatalog(6, 700);
    EXPECT_FALSE(s->istLeer(6));
    s->leeren(6);
    s->zuruecksetzen(6);
    EXPECT_TRUE(s->einstellungen().empty());
    EXPECT_EQ(s->name(6), s->sample(6).name);

    // A new instance reads what was stored.
    s->setzeKatalog(1, 800);
    EXPECT_EQ(neu()->sample(1).nr, 800);
}

// Read entry by entry and member by member: one bad value costs that value,
// never the other pads' settings.
TEST_F(SoundSamplerTest, StoredJsonIsReadEntryByEntry) {
    using M = SoundSampler::Modus;
    using P = SoundSampler::PadEinstellung;
    const TastenKuerzel k{18, 0x100, "1"};
    struct Fall {
        const char* text;
        std::optional<std::map<std::string, P>> gelesen;
    };
    // Each case pins how far a bad value reaches. An unknown mode or a number given as text costs
    // that member, and its entry stays even if nothing is left in it. An entry that is no object
    // is dropped alone. Only a text that is no complete JSON object gives no result at all. Gains
    // are brought into 0 to 4, so 1e39 becomes 4 and -2 becomes 0.
    const Fall faelle[] = {
        {R"({"0-3":{"katalogNr":512,"modus":"schleife"},"2-11":{"leer":true}})",
         std::map<std::string, P>{{"0-3", P{.katalogNr = 512, .modus = M::schleife}},
                                  {"2-11", P{.leer = true}}}},
        {R"({"0-3":{"modus":"laut","katalogNr":7},"0-4":{"modus":"halten"}})",
         std::map<std::string, P>{{"0-3", P{.katalogNr = 7}}, {"0-4", P{.modus = M::halten}}}},
        {R"({"0-3":{"katalogNr":"512","leer":true}})", std::map<std::string, P>{{"0-3", P{.leer = true}}}},
        {R"({"0-3":{"taste":{"taste":1,"zeichen":"a"}},"0-5":{"taste":null}})",
         std::map<std::string, P>{{"0-3", P{}}, {"0-5", P{}}}},
        {R"({"0-3":{"katalogNr":null,"unbekannt":1}})", std::map<std::string, P>{{"0-3", P{}}}},
        {R"({"0-3":7,"0-4":{"leer":true}})", std::map<std::string, P>{{"0-4", P{.leer = true}}}},
        {R"({"0-3":{"lautstaerke":1e39},"0-4":{"lautstaerke":-2},"0-5":{"lautstaerke":0.5}})",
         std::map<std::string, P>{{"0-3", P{.lautstaerke = 4.0f}},
                                  {"0-4", P{.lautstaerke = 0.0f}},
                                  {"0-5", P{.lautstaerke = 0.5f}}}},
        {R"([1,2])", std::nullopt},
        {R"({"0-3":)", std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SoundSampler::ausText(f.text), f.gelesen) << f.text;

    // Writing and reading back must give equal settings, for a partly filled entry here and for
    // one with every listed member set below.
    const auto e = *SoundSampler::ausText(faelle[0].text);
    EXPECT_EQ(SoundSampler::ausText(SoundSampler::alsText(e)), e);

    // The values are given by position, so a change in the order of the struct's fields has to be
    // followed here.
    SoundSampler::PadEinstellung voll{"a.wav", "Ä", 3, false, M::halten, 0.7f, k};
    const std::map<std::string, SoundSampler::PadEinstellung> m{{"1-2", voll}};
    EXPECT_EQ(SoundSampler::ausText(SoundSampler::alsText(m)), m);
    // The float 0.7f widened to double is about 0.69999999, so finding 0.7 in the text shows that
    // the gain is written with float precision.
    EXPECT_NE(SoundSampler::alsText(m).find("\"lautstaerke\":0.7"), std::string::npos);
    // Not a number and infinity have no nearest valid gain and count as absent, while a finite
    // value that is too large is cut to 4.
    EXPECT_EQ(SoundSampler::padGain(std::nan("")), std::nullopt);
    EXPECT_EQ(SoundSampler::padGain(INFINITY), std::nullopt);
    EXPECT_EQ(SoundSampler::padGain(9.0), 4.0f);
}

// One entry with a mode this program does not know no longer wipes every
// pad's keys, files and modes at the next save.
TEST_F(SoundSamplerTest, OneBadEntrySurvivesASaveWithTheOthers) {
    const TastenKuerzel k{18, 0x100, "1"};
    std::map<std::string, SoundSampler::PadEinstellung> vorher{
        {"0-2", {.eigeneDatei = "a.wav", .eigenerName = "A"}},
        {"0-3", {.modus = SoundSampler::Modus::halten, .taste = k}}};
    // The entry with the unknown mode goes in right behind the opening brace. Its trailing comma
    // joins it to the entries that follow, so the map above must not be empty.
    std::string text = SoundSampler::alsText(vorher);
    text.insert(1, R"("0-1":{"modus":"nie","katalogNr":12},)");
    vorgaben->setzeText("padEinstellungen", text);
    auto s = neu();
    // Changing an unrelated pad makes the sampler write all settings again, which is the moment
    // the other entries could be lost.
    s->setzeKatalog(9, 5);
    const auto gespeichert = *SoundSampler::ausText(*vorgaben->text("padEinstellungen"));
    EXPECT_EQ(gespeichert.at("0-1").katalogNr, 12);
    EXPECT_FALSE(gespeichert.at("0-1").modus);
    EXPECT_EQ(gespeichert.at("0-2"), vorher.at("0-2"));
    EXPECT_EQ(gespeichert.at("0-3"), vorher.at("0-3"));
    EXPECT_EQ(gespeichert.at("0-9").katalogNr, 5);
}

// A stored gain of 1e39 once silenced every pad through the limiter.
TEST_F(SoundSamplerTest, AHugeStoredGainDoesNotSilenceTheOtherPads) {
    vorgaben->setzeText("padEinstellungen", R"({"31-0":{"lautstaerke":1e39}})");
    auto s = offline();
    // Pad 3 on its own is the reference: it has to be audible before its survival beside the loud
    // pad means anything.
    s->druecken(3);
    const float allein = s->testRechnen(4800);
    s->alleStoppen();
    s->druecken(0);
    s->druecken(3);
    s->testRechnen(4800);
    // Measures the second 0.1 s after the presses. If the huge gain had turned the mix into
    // not-a-number, both comparisons would fail, because any ordered comparison with NaN is false.
    const float zusammen = s->testRechnen(4800);
    EXPECT_GT(allein, 0.05f);
    EXPECT_GT(zusammen, 0.05f);
    EXPECT_LE(zusammen, 1.0f);
    // A master volume that is no finite number or out of range.
    for (double v : {1e39, -1.0, 3.0}) {
        vorgaben->setzeZahl("padLautstaerke", v);
        auto t = neu();
        EXPECT_GE(t->lautstaerke(), 0.0f) << v;
        EXPECT_LE(t->lautstaerke(), 1.0f) << v;
    }
    // The setter takes values straight from a caller, so it has to keep out what the reader of
    // stored values already keeps out.
    s->setzeLautstaerke(std::nanf(""));
    EXPECT_TRUE(std::isfinite(s->lautstaerke()));
}

// Decoding stops at the limit: a file of an hour is refused without being
// read whole.
TEST_F(SoundSamplerTest, ALongFileIsRefusedFromWhatTheLimitAllows) {
    const auto quelle = tempOrdner("quelle");
    {
        WavSchreiber w;
        ASSERT_TRUE(w.oeffnen((quelle / "stunde.wav").string(), 8000, 1, AudioDatei::Format::pcm16));
        const std::vector<float> sekunde(8000, 0.0f);
        // Writing one second at a time keeps the hour out of this process's own memory, which is
        // measured next.
        for (int i = 0; i < 3600; ++i)
            ASSERT_TRUE(w.schreiben(sekunde.data(), sekunde.size()));
        ASSERT_TRUE(w.schliessen());
    }
    // ru_maxrss is the highest memory use of the process so far, in kilobytes on Linux, and does
    // not fall again. The reading is therefore taken right before the call, and the limit of 40 *
    // 1024 means a growth below 40 MB.
    struct rusage vorher {};
    ::getrusage(RUSAGE_SELF, &vorher);
    auto s = neu();
    EXPECT_EQ(s->eigeneDatei(3, quelle / "stunde.wav"),
              "Die Datei ist keine lesbare Audiodatei oder länger als 30 Sekunden.");
    struct rusage nachher {};
    ::getrusage(RUSAGE_SELF, &nachher);
    // The whole hour as floats would take 115 MB; 30 s take 1 MB.
    EXPECT_LT(nachher.ru_maxrss - vorher.ru_maxrss, 40 * 1024);
    // An hour of 16-bit samples at 8000 Hz is about 58 MB on disk, so it is removed at once.
    fs::remove_all(quelle);
}

TEST_F(SoundSamplerTest, UnreadableStoredSettingsStartEmptyAndStayUntilTheNextSave) {
    // The last closing brace is missing, so the text as a whole cannot be parsed. The unknown mode
    // alone would cost only that one value.
    const std::string kaputt = R"({"0-1":{"modus":"nie"})";
    vorgaben->setzeText("padEinstellungen", kaputt);
    auto s = neu();
    EXPECT_TRUE(s->einstellungen().empty());
    // Loading must not write, so the damaged text stays available until the user changes
    // something.
    EXPECT_EQ(vorgaben->text("padEinstellungen"), kaputt);
    s->setzeKatalog(0, 9);
    EXPECT_NE(vorgaben->text("padEinstellungen"), kaputt);
}

TEST_F(SoundSamplerTest, ShowcaseModeWritesNothing) {
    auto s = neu(true);
    s->setzeKatalog(0, 9);
    s->waehleBank(4);
    s->setzeLautstaerke(0.3f);
    // Names bank 0 explicitly because the current bank is now 4. The changes count within this
    // instance although nothing is stored.
    EXPECT_EQ(s->sample(0, 0).nr, 9);
    EXPECT_EQ(s->bank(), 4);
    EXPECT_FALSE(vorgaben->enthaelt("padEinstellungen"));
    EXPECT_FALSE(vorgaben->enthaelt("padBank"));
    EXPECT_FALSE(vorgaben->enthaelt("padLautstaerke"));
}

// ---------------------------------------------------------------- own files

TEST_F(SoundSamplerTest, OwnFileIsCopiedAndPlaysAs48kStereo) {
    const auto quelle = tempOrdner("quelle");
    schreibeWav(quelle / "Mein Jingle.wav", 44100, 1, 0.5, 0.5f);
    auto s = neu();
    EXPECT_EQ(s->eigeneDatei(2, quelle / "Mein Jingle.wav"), std::nullopt);
    const auto e = s->einstellung(2);
    ASSERT_TRUE(e.eigeneDatei);
    // The copy's name has a fixed length of 36 characters plus ".wav" and does not contain the
    // source's name; that one becomes the pad's display name.
    EXPECT_EQ(e.eigeneDatei->size(), 36u + 4u);
    EXPECT_EQ(fs::path(*e.eigeneDatei).extension(), ".wav");
    EXPECT_TRUE(fs::exists(basis / "Pads" / *e.eigeneDatei));
    EXPECT_EQ(s->name(2), "Mein Jingle");
    EXPECT_EQ(s->kategorie(2), "Eigene");
    EXPECT_TRUE(s->bereit(2));
    const auto p = s->puffer(2, 0);
    ASSERT_TRUE(p);
    // Half a second at 44100 Hz becomes 0.5 * 48000 = 24000 frames; the tolerance of 64 leaves
    // room for the edges of the rate conversion. The single channel ends up the same on both
    // sides.
    EXPECT_NEAR(p->frames(), 24000, 64);
    EXPECT_EQ(p->l, p->r);

    // A second file with a given name; the first copy stays on disk.
    schreibeWav(quelle / "ohne", 48000, 2, 0.2, 0.5f);
    // This source has no extension, yet its copy gets .wav. At 48000 Hz no conversion is needed,
    // so the length is exactly 0.2 * 48000 = 9600 frames.
    EXPECT_EQ(s->eigeneDatei(2, quelle / "ohne", "Zwei"), std::nullopt);
    EXPECT_EQ(s->name(2), "Zwei");
    EXPECT_EQ(fs::path(*s->einstellung(2).eigeneDatei).extension(), ".wav");
    EXPECT_TRUE(fs::exists(basis / "Pads" / *e.eigeneDatei));
    EXPECT_EQ(s->puffer(2, 0)->frames(), 9600);
}

TEST_F(SoundSamplerTest, UnusableOwnFilesLeaveThePadAlone) {
    const auto quelle = tempOrdner("quelle");
    schreibeWav(quelle / "lang.wav", 8000, 1, 31.0, 0.5f);
    schreibeWav(quelle / "genau.wav", 8000, 1, 30.0, 0.5f);
    std::ofstream(quelle / "text.wav") << "kein Ton";
    std::ofstream(quelle / "kaputt.wav") << "RIFF\x10\0\0\0WAVEfmt ";
    auto s = neu();
    // Gives the pad a sound of its own first, so that a refused file which cleared or replaced it
    // would be noticed.
    s->setzeKatalog(3, 760);
    for (const char* n : {"lang.wav", "text.wav", "kaputt.wav", "fehlt.wav"}) {
        EXPECT_EQ(s->eigeneDatei(3, quelle / n),
                  "Die Datei ist keine lesbare Audiodatei oder länger als 30 Sekunden.")
            << n;
        EXPECT_EQ(s->sample(3).nr, 760);
        EXPECT_FALSE(s->einstellung(3).eigeneDatei);
    }
    // The limit is inclusive: exactly 30 s is accepted, while 31 s was refused above.
    EXPECT_EQ(s->eigeneDatei(3, quelle / "genau.wav"), std::nullopt);
}

// A FIFO, a link to a device or a folder is never decoded: as a pad's
// stored own file it plays nothing and shows no wave, offered as a new own
// file it is refused; nothing blocks.
TEST_F(SoundSamplerTest, NoRegularFileIsNeverDecoded) {
    const auto quelle = tempOrdner("quelle");
    vorgaben->setzeText("padEinstellungen", R"({"0-0":{"eigeneDatei":"seltsam.wav","eigenerName":"S"}})");
    for (const KeineDatei k : alleKeineDateien) {
        SCOPED_TRACE(name(k));
        ASSERT_TRUE(legeKeineDatei(k, basis / "Pads" / "seltsam.wav"));
        ASSERT_TRUE(legeKeineDatei(k, quelle / "neu.wav"));
        // A new instance for each kind, so that no buffer loaded for the previous one can answer.
        auto s = neu();
        EXPECT_EQ(s->puffer(0, 0), nullptr);
        EXPECT_TRUE(s->welle(0).empty());
        EXPECT_EQ(s->eigeneDatei(3, quelle / "neu.wav"),
                  "Die Datei ist keine lesbare Audiodatei oder länger als 30 Sekunden.");
        EXPECT_FALSE(s->einstellung(3).eigeneDatei);
        EXPECT_TRUE(istNoch(k, basis / "Pads" / "seltsam.wav"));
    }
}

TEST_F(SoundSamplerTest, CopyFailureIsReported) {
    const auto quelle = tempOrdner("quelle");
    schreibeWav(quelle / "a.wav", 48000, 2, 0.1, 0.5f);
    // A plain file where the folder belongs makes it impossible to create the folder or to copy
    // into it.
    std::ofstream(basis / "Pads") << "eine Datei, kein Ordner";
    auto s = neu();
    EXPECT_EQ(s->eigeneDatei(0, quelle / "a.wav"), "Die Datei konnte nicht kopiert werden.");
    // After a failed copy no setting may remain, or the pad would point to a file that does not
    // exist.
    EXPECT_TRUE(s->einstellungen().empty());
}

TEST_F(SoundSamplerTest, AStoredOwnFileNameCannotLeaveThePadsFolder) {
    const auto quelle = tempOrdner("quelle");
    schreibeWav(quelle / "geheim.wav", 48000, 2, 0.1, 0.5f);
    // Seen from basis/Pads, two steps up lead to the folder that holds both basis and quelle, so
    // the path reaches a real, readable WAV. The missing buffer below therefore comes from the
    // refusal and not from a file that is absent.
    vorgaben->setzeText("padEinstellungen", R"({"0-0":{"eigeneDatei":"../)" + std::string("../") +
                                                quelle.filename().string() + R"(/geheim.wav"}})");
    auto s = neu();
    ASSERT_TRUE(s->einstellung(0).eigeneDatei);
    EXPECT_EQ(s->puffer(0, 0), nullptr);
}

TEST_F(SoundSamplerTest, RecordingsAreBroughtDownToAPeakOf095) {
    // The name ends in .m4a but the content is WAV, so decoding has to go by the content. The
    // leading number matches the recording to its row.
    schreibeWav(sprueche / "000_m.m4a", 48000, 1, 0.3, 1.0f);
    schreibeWav(sprueche / "001_w.m4a", 22050, 2, 0.3, 0.5f);
    auto s = neu();
    EXPECT_TRUE(s->bereit(0));
    EXPECT_TRUE(s->bereit(1));
    EXPECT_FALSE(s->bereit(2));
    auto spitze = [](const SPadPuffer& p) {
        float m = 0;
        for (float v : p.l)
            m = std::max(m, std::fabs(v));
        return m;
    };
    // The peak of 1.0 is lowered to 0.95, whereas the quieter recording keeps its 0.5: levels are
    // only brought down, not raised. The wider tolerance there allows for the conversion from
    // 22050 Hz.
    EXPECT_NEAR(spitze(*s->puffer(0, 0)), 0.95f, 1e-4f);
    EXPECT_NEAR(spitze(*s->puffer(1, 0)), 0.5f, 0.01f);
    EXPECT_NEAR(s->puffer(1, 0)->frames(), 14400, 64);
    EXPECT_EQ(s->puffer(2, 0), nullptr);
}

// ---------------------------------------------------------------- player

TEST_F(SoundSamplerTest, PressRendersAndMorePressesAreLouder) {
    schreibeWav(sprueche / "000_m.m4a", 48000, 1, 0.6, 0.8f);
    auto s = neu();
    s->fuerTest();
    s->druecken(0);
    // 14400 frames are the first 0.3 s of a 0.6 s recording, so the sound does not end inside the
    // measured block.
    const float einer = s->testRechnen(14400);
    EXPECT_GT(einer, 0.1f);
    s->alleStoppen();
    EXPECT_EQ(s->laufendeStimmen(), 0);
    EXPECT_TRUE(s->aktiv().empty());
    for (int i = 0; i < 5; ++i)
        s->druecken(0);
    // Pressing a one-shot pad again adds a voice instead of restarting the old one, and the copies
    // sum up.
    EXPECT_EQ(s->laufendeStimmen(), 5);
    EXPECT_GT(s->testRechnen(14400), einer);
}

TEST_F(SoundSamplerTest, FortyPressesUseTwentyFourVoicesUnderFullScale) {
    auto s = offline();
    s->setzeLautstaerke(1.0f);
    // Two different pads alternate. Presses 25 to 40 find all 24 voices taken and reuse them, so
    // the count stays at 24.
    for (int i = 0; i < 40; ++i)
        s->druecken(i % 2 == 0 ? 0 : 3);
    EXPECT_EQ(s->laufendeStimmen(), 24);
    const float spitze = s->testRechnen(48000);
    EXPECT_LE(spitze, 1.0f);
    EXPECT_GT(spitze, 0.5f);
}

TEST_F(SoundSamplerTest, OneShotLeavesTheLitSetWhenItHasPlayedOut) {
    auto s = offline();
    // The second press comes half a sound after the first. After another half plus 200 frames the
    // first voice has ended and the second is just past its middle; a further full length ends
    // that one too.
    const int frames = s->puffer(12, kDrums)->frames(); // the closed hi-hat, 0.15 s
    s->druecken(12);
    s->testRechnen(frames / 2);
    s->druecken(12);
    EXPECT_EQ(s->aktiv(), std::set<std::string>{"31-12"});
    s->testRechnen(frames / 2 + 200);
    // Rendering only reports that a voice has ended; the lit set changes when the reports are
    // processed here.
    s->meldungenVerarbeiten();
    EXPECT_EQ(s->aktiv().size(), 1u); // the second voice still plays
    s->testRechnen(frames);
    s->meldungenVerarbeiten();
    EXPECT_TRUE(s->aktiv().empty());
    EXPECT_EQ(s->laufendeStimmen(), 2); // played out, not stopped
}

TEST_F(SoundSamplerTest, AStolenVoiceTakesItsPadOutAtOnce) {
    auto s = offline();
    s->druecken(5); // voice 0
    for (int i = 0; i < 23; ++i)
        s->druecken(12);
    EXPECT_EQ(s->aktiv().count("31-5"), 1u);
    s->druecken(12); // takes voice 0 from pad 5
    // The pad goes dark without any rendering or message processing, because the press that takes
    // the voice updates the set itself.
    EXPECT_EQ(s->aktiv(), std::set<std::string>{"31-12"});
    s->testRechnen(96000);
    s->meldungenVerarbeiten();
    EXPECT_TRUE(s->aktiv().empty());
}

TEST_F(SoundSamplerTest, SamePadOnAStolenVoiceStaysLit) {
    auto s = offline();
    s->setzeLautstaerke(1.0f);
    for (int i = 0; i < 25; ++i)
        s->druecken(12); // the 25th takes voice 0, which played the same pad
    // Whatever is reported about the replaced voice must not switch off the pad, as the new voice
    // on the same slot still lights it.
    s->meldungenVerarbeiten();
    EXPECT_EQ(s->aktiv(), std::set<std::string>{"31-12"});
    // 2000 frames are about 0.04 s, well inside the 0.15 s of the hi-hat.
    s->testRechnen(2000);
    s->meldungenVerarbeiten();
    EXPECT_EQ(s->aktiv(), std::set<std::string>{"31-12"});
}

// A hold press whose release never came (the key was taken away) ends the
// older voice instead of leaving it looping for good.
TEST_F(SoundSamplerTest, AHoldPressEndsTheOlderLoopOfItsPad) {
    auto s = offline();
    s->setzeModus(13, SoundSampler::Modus::halten);
    s->druecken(13);
    s->druecken(13);
    EXPECT_EQ(s->laufendeStimmen(), 1);
    s->loslassen(13);
    EXPECT_EQ(s->laufendeStimmen(), 0);
    EXPECT_TRUE(s->aktiv().empty());
    // The first block after a stop is not judged, so a sound may still die away in it. From the
    // second block on the output must be exactly zero. Other stop checks below use the same two
    // steps.
    s->testRechnen(4800);
    EXPECT_EQ(s->testRechnen(4800), 0.0f);
}

TEST_F(SoundSamplerTest, LoopModes) {
    auto s = offline();
    s->setzeModus(12, SoundSampler::Modus::schleife);
    s->druecken(12);
    // Four seconds are far beyond the 0.15 s of the sound, so anything heard afterwards can only
    // come from looping.
    s->testRechnen(4 * 48000);
    EXPECT_GT(s->testRechnen(4800), 0.01f);
    EXPECT_EQ(s->aktiv().size(), 1u);
    s->druecken(12); // a second press ends the loop and starts nothing
    EXPECT_EQ(s->laufendeStimmen(), 0);
    EXPECT_TRUE(s->aktiv().empty());
    s->testRechnen(4800);
    EXPECT_EQ(s->testRechnen(4800), 0.0f);

    s->setzeModus(13, SoundSampler::Modus::halten);
    s->druecken(13);
    s->testRechnen(48000);
    EXPECT_GT(s->testRechnen(4800), 0.01f);
    s->loslassen(13);
    EXPECT_TRUE(s->aktiv().empty());
    EXPECT_EQ(s->laufendeStimmen(), 0);

    // A release in the other modes changes nothing.
    s->druecken(0);
    s->loslassen(0);
    EXPECT_EQ(s->laufendeStimmen(), 1);
}

TEST_F(SoundSamplerTest, ClearedPadIsSilent) {
    auto s = offline();
    // Without a bank the call means the current one, here the drums bank; that is why the buffer
    // is asked for with kDrums.
    s->leeren(4);
    EXPECT_EQ(s->puffer(4, kDrums), nullptr);
    EXPECT_FALSE(s->bereit(4));
    EXPECT_TRUE(s->welle(4).empty());
    s->druecken(4);
    EXPECT_TRUE(s->aktiv().empty());
    EXPECT_EQ(s->laufendeStimmen(), 0);
}

TEST_F(SoundSamplerTest, ThumbnailFollowsThePadsSound) {
    auto s = offline();
    const auto w = s->welle(0);
    ASSERT_EQ(w.size(), 24u);
    // Every segment looks at about 64 samples, so the top is near the peak.
    EXPECT_NEAR(*std::max_element(w.begin(), w.end()), 0.89f, 0.05f);
    EXPECT_LT(w.back(), w.front() + 0.5f);
    s->setzeKatalog(0, 790); // the crash cymbal lasts longer and decays slowly
    const auto v = s->welle(0);
    ASSERT_EQ(v.size(), 24u);
    // A thumbnail kept from the old sound would come out equal here.
    EXPECT_NE(v, w);
}

TEST_F(SoundSamplerTest, RenderingNeedsTheOfflineEngine) {
    auto s = neu();
    // -1 says that there is no offline engine, which keeps it apart from a real peak of 0, such as
    // the one for zero frames below.
    EXPECT_EQ(s->testRechnen(100), -1.0f);
    s->waehleBank(kDrums);
    s->druecken(0); // builds the live engine
    ASSERT_TRUE(s->motorLaeuft());
    s->fuerTest();
    EXPECT_EQ(s->testRechnen(100), -1.0f);
    EXPECT_EQ(offline()->testRechnen(0), 0.0f);
}

TEST_F(SoundSamplerTest, SwitchedOffPadsStayQuietButPreviewsPlay) {
    auto s = offline();
    s->setzeAktiv(false);
    s->druecken(0);
    EXPECT_EQ(s->laufendeStimmen(), 0);
    // Previews do not depend on the pads being switched on and light no pad, although row 775 is
    // also the sound of pad 0.
    s->vorhoeren(775);
    EXPECT_EQ(s->laufendeStimmen(), 1);
    EXPECT_TRUE(s->aktiv().empty());
    EXPECT_GT(s->testRechnen(4800), 0.1f);
}

TEST_F(SoundSamplerTest, PreviewOnAPadsVoiceDarkensThePad) {
    auto s = offline();
    s->druecken(0); // voice 0
    for (int i = 0; i < 23; ++i)
        s->vorhoeren(787);
    EXPECT_EQ(s->aktiv().size(), 1u);
    s->vorhoeren(787); // takes voice 0
    // Unlike a pad press, a preview that takes a voice leaves the old pad lit until the messages
    // are processed.
    EXPECT_EQ(s->aktiv().size(), 1u);
    s->meldungenVerarbeiten();
    EXPECT_TRUE(s->aktiv().empty());
}

TEST_F(SoundSamplerTest, PreviewOfAFile) {
    const auto quelle = tempOrdner("quelle");
    schreibeWav(quelle / "a.wav", 44100, 2, 0.2, 0.5f);
    auto s = offline();
    s->vorhoerenDatei(quelle / "fehlt.wav");
    EXPECT_EQ(s->laufendeStimmen(), 0);
    s->vorhoerenDatei(quelle / "a.wav");
    EXPECT_EQ(s->laufendeStimmen(), 1);
    // 0.5 is the file's peak and 0.8 the default volume; with the other two factors the expected
    // peak is about 0.198.
    EXPECT_NEAR(s->testRechnen(4800), 0.5f * 0.7f * 0.8f * 0.708f, 0.02f);
}

TEST_F(SoundSamplerTest, CallProtectionKeepsTheEngineFromStarting) {
    auto s = neu();
    s->waehleBank(kDrums);
    anruf = true;
    s->druecken(0);
    EXPECT_EQ(s->laufendeStimmen(), 0);
    EXPECT_TRUE(s->aktiv().empty());
    EXPECT_FALSE(s->motorLaeuft());
    // A blocked press writes one line and lights nothing. The preview that follows is blocked in
    // the same way and adds the second line.
    EXPECT_EQ(zeilen, std::vector<std::string>{"Pads: Motor nicht gestartet (Anruf-Schutz)"});
    s->vorhoeren(775);
    EXPECT_EQ(zeilen.size(), 2u);
    anruf = false;
    s->druecken(0);
    EXPECT_TRUE(s->motorLaeuft());
    EXPECT_EQ(s->laufendeStimmen(), 1);
    // A running engine keeps playing during a call.
    anruf = true;
    s->druecken(0);
    EXPECT_EQ(s->laufendeStimmen(), 2);
}

TEST_F(SoundSamplerTest, FailedStartIsRetriedByTheNextPress) {
    auto s = neu();
    s->waehleBank(kDrums);
    // Takes effect although the sampler already exists, because no output is created before the
    // first press.
    startFehler = true;
    s->druecken(0);
    EXPECT_FALSE(s->motorLaeuft());
    EXPECT_EQ(s->laufendeStimmen(), 0);
    startFehler = false;
    s->druecken(0);
    EXPECT_TRUE(s->motorLaeuft());
    // The failed output is not started again; the next press asks for a new one, which makes two.
    EXPECT_EQ(ausgaben, 2);
    EXPECT_EQ(s->laufendeStimmen(), 1);
}

TEST_F(SoundSamplerTest, VolumeReachesTheMixer) {
    auto s = offline();
    s->setzeLautstaerke(0.5f);
    s->vorhoeren(799); // the bell, long and steady
    // Skips the onset, so both runs are compared over the same later stretch of the bell, from 0.1
    // s to 0.15 s. Half the volume must give half the peak there.
    s->testRechnen(4800);
    const float halb = s->testRechnen(2400);
    s->alleStoppen();
    s->setzeLautstaerke(0.25f);
    s->vorhoeren(799);
    s->testRechnen(4800);
    EXPECT_NEAR(s->testRechnen(2400), halb / 2, 0.02f * halb);
}

TEST_F(SoundSamplerTest, AStalledStreamDropsPressesButStaysConsistent) {
    // Nothing renders while thousands of presses queue up; the queue fills
    // and later presses are dropped without lighting their pad.
    auto s = offline();
    // The presses go round all 25 pads, one more than there are voices, so voices keep changing
    // pads while nothing is rendered.
    for (int i = 0; i < 3000; ++i)
        s->druecken(i % 25);
    EXPECT_EQ(s->laufendeStimmen(), 24);
    EXPECT_LE(s->aktiv().size(), 24u);
    const float spitze = s->testRechnen(9600);
    EXPECT_GT(spitze, 0.0f);
    EXPECT_LE(spitze, 1.0f);
    s->alleStoppen();
    s->testRechnen(4800);
    EXPECT_EQ(s->testRechnen(4800), 0.0f);
    // A press after the stop must light and sound again, which shows that neither the full queue
    // nor a dropped press has left a voice blocked.
    s->druecken(0);
    EXPECT_EQ(s->aktiv(), std::set<std::string>{"31-0"});
    EXPECT_GT(s->testRechnen(4800), 0.1f);
}

// ---------------------------------------------------------------- keys

TEST_F(SoundSamplerTest, GlobalKeysPressAndReleasePadsOfTheCurrentBank) {
    auto s = neu();
    s->fuerTest();
    s->waehleBank(2);
    s->setzeTaste(3, TastenKuerzel{18, 0x100, "1"});
    s->setzeModus(3, SoundSampler::Modus::halten);
    // Row 787 is synthesised, so the pad has a sound even though the recordings folder is empty.
    s->setzeKatalog(3, 787);
    s->starten();
    ASSERT_EQ(tasten.registrierungen().size(), 1u);
    // The identifier joins the sampler's signature with the pad number, so a key event can be
    // traced back to its pad. The bank is not part of it, which is why the keys are exchanged when
    // the bank changes.
    EXPECT_EQ(tasten.registrierungen()[0].kennung, (TastenKennung{tastenSignatur("SAMP"), 3}));
    EXPECT_EQ(s->registrierteTasten(), std::set<int>{3});

    EXPECT_TRUE(tasten.druecke(18, 0x100));
    EXPECT_TRUE(tasten.druecke(18, 0x100)); // held: no second press
    EXPECT_EQ(s->laufendeStimmen(), 1);
    EXPECT_TRUE(tasten.loslassen(18, 0x100));
    EXPECT_EQ(s->laufendeStimmen(), 0);

    s->waehleBank(0);
    EXPECT_TRUE(tasten.registrierungen().empty());
    EXPECT_FALSE(tasten.druecke(18, 0x100));
    s->waehleBank(2);
    EXPECT_EQ(tasten.registrierungen().size(), 1u);

    s->setzeAktiv(false);
    EXPECT_TRUE(tasten.registrierungen().empty());
    s->setzeAktiv(true);
    EXPECT_EQ(tasten.registrierungen().size(), 1u);

    s->zuruecksetzen(3);
    EXPECT_TRUE(tasten.registrierungen().empty());
}

// A key held while the bank changes sends its release to no one; after the
// keys are registered again it presses again.
TEST_F(SoundSamplerTest, AKeyHeldDuringABankChangeWorksAgainAfterIt) {
    auto s = neu();
    s->fuerTest();
    s->waehleBank(kDrums);
    s->setzeTaste(12, TastenKuerzel{18, 0x100, "1"});
    s->starten();
    EXPECT_TRUE(tasten.druecke(18, 0x100));
    EXPECT_EQ(s->laufendeStimmen(), 1);
    s->waehleBank(0); // the key goes while it is held
    EXPECT_FALSE(tasten.loslassen(18, 0x100));
    s->waehleBank(kDrums);
    // Brings the voice count to 0, so that the count of 1 below proves the new press. If the key
    // still counted as held, the press would be swallowed as a repeat.
    s->alleStoppen();
    EXPECT_TRUE(tasten.druecke(18, 0x100));
    EXPECT_EQ(s->laufendeStimmen(), 1);
}

TEST_F(SoundSamplerTest, OtherSignaturesPassBy) {
    auto s = neu();
    s->starten();
    int programm = 0;
    // A second receiver under its own signature stands for the rest of the program. Key 5 must
    // reach only that one and must not appear among the sampler's registered keys.
    tasten.setzeEmpfaenger(tastenSignatur("KALV"), [&](const TastenEreignis&) { ++programm; });
    tasten.registrieren(5, 0x100, {tastenSignatur("KALV"), 0});
    s->setzeTaste(1, TastenKuerzel{6, 0x100, "z"});
    EXPECT_TRUE(tasten.druecke(5, 0x100));
    EXPECT_EQ(programm, 1);
    EXPECT_EQ(s->registrierteTasten(), std::set<int>{1});
    // A key another program holds is skipped without a word.
    tasten.belege(7, 0x100);
    s->setzeTaste(2, TastenKuerzel{7, 0x100, "x"});
    EXPECT_EQ(s->registrierteTasten(), std::set<int>{1});
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Built after InitGoogleTest, which takes its own options out of the arguments first. It lives
    // until the tests have returned, as Qt needs one application object during its use.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

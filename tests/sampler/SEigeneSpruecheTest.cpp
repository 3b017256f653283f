/*
 * Checks the store of the user's own phrases, from cleaning the text and asking for speech to the
 * files and the index on disk. The fixture replaces the speech request by a scripted one that
 * records each call and either answers at once or holds the callback back, so failures and late
 * answers can be played out. Generation goes on in the event loop, so a test starts it with
 * erzeuge and then calls warte before it looks at the result. Many tests build a second store on
 * the same folder to see what was really saved. The last fixture test uses the store's own
 * synthesiser instead.
 */
#include "main/sampler/SEigeneSprueche.h"

#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/KeineDatei.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Antwort = SEigeneSprueche::Antwort;

namespace {

// Gives an empty string when the file cannot be opened, so comparing with a non-empty text also
// proves that the file exists.
std::string lies(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Creates the folders above the file first, because SetUp only names the store's folder and does
// not create it.
void schreibe(const fs::path& p, const std::string& inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

// Half a second of a tone as a speech reply.
Antwort ton(double rate = 16000) {
    Antwort a;
    std::vector<float> x(static_cast<std::size_t>(rate / 2));
    // At the default rate of 16000 this makes 8000 samples in one channel.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 200 * double(i) / rate));
    a.proben = std::move(x);
    a.rate = rate;
    return a;
}

// A refusal carries only the message; no samples are set.
Antwort fehler(std::string m) {
    Antwort a;
    a.meldung = std::move(m);
    return a;
}

// Owns the settings and the script that the stores point into. Stores are local to the test
// bodies, so they are gone before these members are.
class SEigeneSpruecheTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The test's name is part of the path, so tests do not meet each other's files. An empty
        // TMPDIR counts like a missing one.
        basis = fs::path(tmp && *tmp ? tmp : "/tmp") / "eigene-sprueche" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(basis);
        fs::create_directories(basis);
        ordner = basis / "Pads" / "EigeneSprueche";
        vorgaben = std::make_unique<VorgabenSpeicher>(basis / "optionen.json");
    }

    // A store whose speech answers come from `antworten`, one per request,
    // in order (the requests are recorded).
    std::unique_ptr<SEigeneSprueche> neu(bool demo = false) {
        SEigeneSprueche::Umgebung u;
        u.ordner = ordner;
        u.vorgaben = vorgaben.get();
        u.demo = demo;
        // Answers inside the call itself unless halten is set; then the callback is kept and the
        // test decides when, or whether, the answer comes.
        u.anfrage = [this](std::string text, int sprecher, std::function<void(Antwort)> fertig) {
            anfragen.emplace_back(text, sprecher);
            if (halten) {
                gehalten.push_back(std::move(fertig));
                return;
            }
            // Once the script is used up, each further request gets a plain tone. The position
            // keeps counting, so a test that sets new answers later must also set naechste back to
            // 0.
            Antwort a = naechste < antworten.size() ? antworten[naechste] : ton();
            ++naechste;
            fertig(std::move(a));
        };
        return std::make_unique<SEigeneSprueche>(std::move(u));
    }

    // Runs the event loop until the generation is over (a minute at most,
    // so that a hang fails instead of blocking the run).
    static void warte(SEigeneSprueche& s) {
        QEventLoop schleife;
        // The loop is the context object, so the connection ends with it and the lambda cannot run
        // on a loop that is gone.
        QObject::connect(&s, &SEigeneSprueche::zustandGeaendert, &schleife, [&] {
            if (!s.laeuft()) schleife.quit();
        });
        QTimer::singleShot(60000, &schleife, &QEventLoop::quit);
        // Entered only while the generation runs; if it were already over, no further signal might
        // come and the loop would sit until the timer fires.
        if (s.laeuft()) schleife.exec();
        ASSERT_FALSE(s.laeuft());
    }

    fs::path basis, ordner;
    std::unique_ptr<VorgabenSpeicher> vorgaben;
    std::vector<Antwort> antworten;
    std::size_t naechste = 0;
    bool halten = false;
    std::vector<std::function<void(Antwort)>> gehalten;
    std::vector<std::pair<std::string, int>> anfragen;
};

// The number in the text must match the count of voices written.
const std::string fertig3 =
    "Fertig: 3 Stimmen. Du findest sie in der Bibliothek unter „Eigene“ – auf ein Pad ziehen.";

TEST(SEigeneSprueche, Bereinigt) {
    const std::string hundertfuenfzig(150, 'x');
    // 99 letters and the accented e make 100 characters but 102 bytes, so a limit counted in bytes
    // or code points would cut the accent off. Only the two z go.
    std::string mitAkzent(99, 'a');
    mitAkzent += "e\xcc\x81"; // e with a combining acute accent: one character
    mitAkzent += "zz";
    // The family is three emoji with two joiners, 18 bytes that count as one character: 98 + 1 + 1
    // for the b reaches 100, and the c is dropped.
    std::string mitEmoji(98, 'a');
    mitEmoji +=
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // family: one character
    mitEmoji += "bc";
    struct Fall {
        std::string ein, aus;
    };
    // Every run of white space, Unicode spaces and line separators included, becomes one space,
    // and none is left at the ends. The limit of 100 applies to what remains.
    const Fall faelle[] = {
        {"   Hallo\n\nWelt   du  ", "Hallo Welt du"},
        {"  Die\r\n\tbesten\u2028Songs\u0085von\u00a0Veltrano\u3000! ", "Die besten Songs von Veltrano !"},
        {" \n\t\u2029 ", ""},
        {hundertfuenfzig, std::string(100, 'x')},
        {mitAkzent, std::string(99, 'a') + "e\xcc\x81"},
        {mitEmoji, std::string(98, 'a') +
                       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
                       "b"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(SEigeneSprueche::bereinigt(f.ein), f.aus) << f.ein;
    EXPECT_EQ(SEigeneSprueche::zeichen("e\xcc\x81"), 1);
    EXPECT_EQ(SEigeneSprueche::zeichen("Grüße"), 5);
    EXPECT_EQ(SEigeneSprueche::zeichen(""), 0);
}

TEST_F(SEigeneSpruecheTest, LadenOhneUndMitIndex) {
    EXPECT_TRUE(neu()->eintraege().empty());
    // Without a stored count the user starts with five.
    EXPECT_EQ(neu()->frei(), 5);

    schreibe(ordner / "index.json",
             R"([{"id":"aa","text":"Eins","datum":5,"dateien":[{"sprecher":1,"datei":"aa_1.caf"}]},)"
             R"({"id":"bb","text":"Zwei","datum":4,"dateien":[]}])");
    vorgaben->setzeGanzzahl("eigeneSpruecheFrei", 9); // taken as stored
    auto s = neu();
    ASSERT_EQ(s->eintraege().size(), 2u);
    EXPECT_EQ(s->eintraege()[0].text, "Eins");
    EXPECT_EQ(s->frei(), 9);
    EXPECT_EQ(s->url(s->eintraege()[0].dateien[0]), ordner / "aa_1.caf");

    // A date that is text makes the record unreadable, so it is left out of the list.
    schreibe(ordner / "index.json", R"([{"id":"aa","text":"Eins","datum":"gestern","dateien":[]}])");
    EXPECT_TRUE(neu()->eintraege().empty());
    // A stored name that leaves the folder names no file.
    EXPECT_EQ(s->url({0, "../draussen.caf"}), fs::path());
    EXPECT_EQ(s->url({0, "/etc/passwd"}), fs::path());
}

// One bad record no longer costs the earlier phrases at the next
// generation: the readable ones stay, and the index as it was is kept aside.
TEST_F(SEigeneSpruecheTest, EinKaputterEintragKostetNichtDieAnderen) {
    const std::string alt =
        R"([{"id":"aa","text":"Eins","datum":5,"dateien":[{"sprecher":1,"datei":"aa_1.caf"}]},)"
        R"({"id":"bb","text":"Zwei","datum":"gestern","dateien":[]}])";
    schreibe(ordner / "index.json", alt);
    auto s = neu();
    ASSERT_EQ(s->eintraege().size(), 1u);
    s->erzeuge("Hallo Leute", {3});
    warte(*s);
    ASSERT_EQ(s->eintraege().size(), 2u);
    // New phrases go to the front, so the old readable one is now second.
    EXPECT_EQ(s->eintraege()[1].id, "aa");
    EXPECT_EQ(neu()->eintraege(), s->eintraege());
    std::vector<std::string> beiseite;
    for (const auto& e : fs::directory_iterator(ordner))
        if (e.path().filename().string().starts_with("index-unlesbar-")) beiseite.push_back(lies(e.path()));
    // Exactly one copy is kept, byte for byte, with the bad record still in it.
    EXPECT_EQ(beiseite, std::vector<std::string>{alt});
}

// A FIFO, a link to a device or a folder in the index's place is never
// read (the start does not block): the store starts empty, and the first
// save puts the odd thing aside and writes a real index.
TEST_F(SEigeneSpruecheTest, KeineDateiAlsIndexWirdNichtGelesen) {
    for (const KeineDatei k : alleKeineDateien) {
        SCOPED_TRACE(name(k));
        // Starts each kind with an empty folder, or the thing put aside in the round before would
        // be counted too.
        fs::remove_all(ordner);
        ASSERT_TRUE(legeKeineDatei(k, ordner / "index.json"));
        auto s = neu();
        EXPECT_TRUE(s->eintraege().empty());
        s->erzeuge("Hallo Leute", {3});
        warte(*s);
        ASSERT_EQ(s->eintraege().size(), 1u);
        EXPECT_EQ(neu()->eintraege(), s->eintraege());
        int beiseite = 0;
        for (const auto& e : fs::directory_iterator(ordner))
            beiseite += e.path().filename().string().starts_with("index-unlesbar-") && istNoch(k, e.path());
        EXPECT_EQ(beiseite, 1);
    }
}

TEST_F(SEigeneSpruecheTest, LoeschenEntferntDateienUndEintrag) {
    schreibe(ordner / "index.json",
             R"([{"id":"aa","text":"Eins","datum":5,"dateien":[{"sprecher":1,"datei":"aa_1.caf"},)"
             R"({"sprecher":2,"datei":"aa_2.caf"}]},{"id":"bb","text":"Zwei","datum":4,"dateien":[]},)"
             R"({"id":"cc","text":"Drei","datum":3,"dateien":[{"sprecher":0,"datei":"../draussen.caf"}]}])");
    schreibe(ordner / "aa_1.caf", "x"); // aa_2.caf was removed by hand
    schreibe(ordner.parent_path() / "draussen.caf", "bleibt");
    auto s = neu();
    int meldungen = 0;
    QObject::connect(s.get(), &SEigeneSprueche::eintraegeGeaendert, [&] { ++meldungen; });

    const std::string vorher = lies(ordner / "index.json");
    // An unknown id is no change: no signal is sent and the index stays as it was.
    s->loesche("gibtsnicht");
    EXPECT_EQ(meldungen, 0);
    EXPECT_EQ(lies(ordner / "index.json"), vorher);

    // The second file of this phrase is already missing, which must not stop the entry from going.
    s->loesche("aa");
    EXPECT_EQ(meldungen, 1);
    EXPECT_FALSE(fs::exists(ordner / "aa_1.caf"));
    ASSERT_EQ(s->eintraege().size(), 2u);
    EXPECT_EQ(s->eintraege()[0].id, "bb");
    EXPECT_EQ(neu()->eintraege(), s->eintraege());

    // A file name from the index that points outside the folder is not touched.
    s->loesche("cc");
    EXPECT_EQ(lies(ordner.parent_path() / "draussen.caf"), "bleibt");
    // The entry itself is gone all the same; only bb is left.
    EXPECT_EQ(neu()->eintraege().size(), 1u);
}

TEST_F(SEigeneSpruecheTest, LoeschenImSchaufenster) {
    schreibe(ordner / "index.json",
             R"([{"id":"aa","text":"Eins","datum":5,"dateien":[{"sprecher":1,"datei":"aa_1.caf"}]}])");
    schreibe(ordner / "aa_1.caf", "x");
    auto s = neu(true);
    s->loesche("aa");
    EXPECT_TRUE(s->eintraege().empty());
    // The user's real phrase stays: its file and its entry.
    EXPECT_EQ(lies(ordner / "aa_1.caf"), "x");
    // A second store without the demo flag reads the disk, where the deletion must not have
    // arrived.
    EXPECT_EQ(neu()->eintraege().size(), 1u);
}

TEST_F(SEigeneSpruecheTest, ErzeugtEinenEintragMitAllenStimmen) {
    auto s = neu();
    std::vector<std::pair<int, int>> verlauf;
    QObject::connect(s.get(), &SEigeneSprueche::zustandGeaendert,
                     [&] { verlauf.emplace_back(s->fortschritt(), s->gesamt()); });
    // The speakers are asked one by one in the order given, not sorted, each with the cleaned
    // text.
    s->erzeuge("  Die besten\nSongs  ", {7, 11, 0});
    EXPECT_TRUE(s->laeuft());
    warte(*s);
    EXPECT_EQ(anfragen, (std::vector<std::pair<std::string, int>>{
                            {"Die besten Songs", 7}, {"Die besten Songs", 11}, {"Die besten Songs", 0}}));
    ASSERT_EQ(s->eintraege().size(), 1u);
    const auto& e = s->eintraege()[0];
    EXPECT_EQ(e.text, "Die besten Songs");
    ASSERT_EQ(e.dateien.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.dateien[i].datei, e.id + "_" + std::to_string(anfragen[i].second) + ".caf");
        const auto a = AudioDatei::lesen(s->url(e.dateien[i]).string());
        ASSERT_TRUE(a);
        // The reply was 16 kHz and one channel; the stored drop is always 48 kHz stereo.
        EXPECT_EQ(a->rate, 48000);
        EXPECT_EQ(a->kanaele, 2);
    }
    EXPECT_EQ(s->meldung(), fertig3);
    EXPECT_EQ(s->fortschritt(), 3);
    EXPECT_EQ(s->gesamt(), 3);
    // The first signal already carries the total, so a progress display can start at 0 of 3.
    EXPECT_EQ(verlauf.front(), (std::pair<int, int>{0, 3}));
    EXPECT_EQ(verlauf.back(), (std::pair<int, int>{3, 3}));
    EXPECT_EQ(neu()->eintraege(), s->eintraege()); // saved

    // The same text again makes a second entry at the front.
    s->erzeuge("Die besten Songs", {1});
    warte(*s);
    ASSERT_EQ(s->eintraege().size(), 2u);
    EXPECT_NE(s->eintraege()[0].id, e.id);
}

TEST_F(SEigeneSpruecheTest, ZweiteAnfrageOhneVerbindung) {
    antworten = {ton(), fehler("Keine Verbindung zum Kalvero-Server."), ton()};
    auto s = neu();
    s->erzeuge("Hallo Leute", {3, 4, 5});
    warte(*s);
    // The failed second request ends the run, so speaker 5 is never asked. The voice finished
    // before it is kept as an entry with one file, and the progress stays at 1 of 3.
    EXPECT_EQ(anfragen.size(), 2u);
    ASSERT_EQ(s->eintraege().size(), 1u);
    EXPECT_EQ(s->eintraege()[0].dateien,
              (std::vector<SEigeneSprueche::Datei>{{3, s->eintraege()[0].id + "_3.caf"}}));
    EXPECT_EQ(s->meldung(), "Keine Verbindung zum Kalvero-Server.");
    EXPECT_EQ(s->fortschritt(), 1);
    EXPECT_EQ(s->gesamt(), 3);
}

TEST_F(SEigeneSpruecheTest, OhneGeschriebeneDateiKeinEintrag) {
    auto s = neu();
    s->erzeuge("Hallo Leute", {20, 21}); // speakers the catalogue does not have
    warte(*s);
    EXPECT_TRUE(s->eintraege().empty());
    EXPECT_FALSE(fs::exists(ordner / "index.json"));
    // Progress counts the speakers dealt with, not the files written, so it reaches 2 although
    // nothing was saved.
    EXPECT_EQ(s->fortschritt(), 2);
    // Nothing written is no success.
    EXPECT_EQ(s->meldung(), "Keine Stimme ist gelungen – es wurde nichts gespeichert.");
}

TEST_F(SEigeneSpruecheTest, NichtsStartetOhneTextOderSprecher) {
    auto s = neu();
    int zustaende = 0;
    QObject::connect(s.get(), &SEigeneSprueche::zustandGeaendert, [&] { ++zustaende; });
    // One character after cleaning is too short, a lone line break cleans to nothing, and an empty
    // speaker list has nothing to ask. All three return without a signal or a message.
    s->erzeuge("  a  ", {1});
    s->erzeuge("\n", {1});
    s->erzeuge("Hallo", {});
    EXPECT_EQ(zustaende, 0);
    EXPECT_FALSE(s->meldung());
    EXPECT_TRUE(anfragen.empty());

    // A second start while one runs is ignored.
    halten = true;
    s->erzeuge("Hallo", {1, 2});
    s->erzeuge("Anderes", {3});
    EXPECT_EQ(anfragen.size(), 1u);
    // Must be switched off before the held answer is given, because that answer leads to the
    // request for speaker 2, which would otherwise be held as well and keep warte waiting.
    halten = false;
    gehalten.front()(ton());
    warte(*s);
    // Both requests belong to the first start; had the second one been queued, there would be a
    // third.
    EXPECT_EQ(anfragen.size(), 2u);
}

TEST_F(SEigeneSpruecheTest, KontingentVerbraucht) {
    schreibe(ordner / "index.json", R"([{"id":"aa","text":"Hallo Welt","datum":5,"dateien":[]}])");
    vorgaben->setzeGanzzahl("eigeneSpruecheFrei", 0);
    auto s = neu();
    // Refused before any request is made, so the message is there at once and no event loop is
    // needed.
    s->erzeuge("Ganz neu", {1});
    EXPECT_FALSE(s->laeuft());
    EXPECT_TRUE(anfragen.empty());
    EXPECT_EQ(s->meldung(), "Du hast alle 5 eigenen Sprüche verbraucht (mehr gibt es nicht).");

    s->erzeuge("HALLO welt", {1}); // an existing text, letter case aside
    warte(*s);
    EXPECT_EQ(anfragen.size(), 1u);
    // Repeating a known phrase needs no free one, and it makes a second entry instead of replacing
    // the first.
    EXPECT_EQ(s->eintraege().size(), 2u);
}

TEST_F(SEigeneSpruecheTest, FreiFolgtDerAntwort) {
    struct Fall {
        std::optional<int> frei;
        int erwartet;
    };
    // The count from an answer is clamped to 0 to 5, unlike a stored one, and an answer without a
    // count leaves the last value, here the 3 from the row before. The store is shared by all
    // rows: after the second one no phrase is free, and the third still runs because its text is
    // already in the list.
    const Fall faelle[] = {{9, 5}, {-2, 0}, {3, 3}, {std::nullopt, 3}};
    auto s = neu();
    for (const Fall& f : faelle) {
        Antwort a = ton();
        a.frei = f.frei;
        antworten = {a};
        // Starts the script again, or the new answer would be skipped and the default tone, which
        // has no count, used instead.
        naechste = 0;
        s->erzeuge("Hallo Welt", {1});
        warte(*s);
        EXPECT_EQ(s->frei(), f.erwartet);
        EXPECT_EQ(vorgaben->ganzzahl("eigeneSpruecheFrei"), f.erwartet);
    }
    // A refusal carries the count too.
    Antwort nein = fehler("Nicht erlaubt.");
    nein.frei = 1;
    antworten = {nein};
    naechste = 0;
    s->erzeuge("Hallo Welt", {1});
    warte(*s);
    EXPECT_EQ(s->frei(), 1);
    EXPECT_EQ(s->meldung(), "Nicht erlaubt.");
}

TEST_F(SEigeneSpruecheTest, SchaufensterSchreibtNichts) {
    Antwort a = ton();
    a.frei = 2;
    antworten = {a};
    auto s = neu(true);
    s->erzeuge("Hallo Welt", {1});
    warte(*s);
    // The demo follows the answer and shows the entry in memory, but neither the settings nor the
    // index are written.
    EXPECT_EQ(s->frei(), 2);
    EXPECT_EQ(s->eintraege().size(), 1u);
    EXPECT_FALSE(vorgaben->ganzzahl("eigeneSpruecheFrei"));
    EXPECT_FALSE(fs::exists(ordner / "index.json"));
}

TEST_F(SEigeneSpruecheTest, AntwortNachDemEndeDesSpeichersWirdVerworfen) {
    halten = true;
    auto s = neu();
    s->erzeuge("Hallo Welt", {1});
    // The answer arrives after the store is destroyed, as a slow request could do. The callback
    // must notice this itself, and the events are run once so that anything it posted would show
    // up as an index.
    auto fertig = gehalten.front();
    s.reset();
    fertig(ton());
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(ordner / "index.json"));
}

// The real synthesiser speaks the phrase on a worker thread; the store
// writes an audible drop for each voice.
TEST_F(SEigeneSpruecheTest, EspeakSprichtEchteStimmen) {
    // No request function is set, so the store falls back to its own synthesiser.
    SEigeneSprueche::Umgebung u;
    u.ordner = ordner;
    u.vorgaben = vorgaben.get();
    SEigeneSprueche s(std::move(u));
    s.erzeuge("Die besten Songs von Veltrano", {0, 12});
    warte(s);
    ASSERT_EQ(s.eintraege().size(), 1u) << s.meldung().value_or("");
    ASSERT_EQ(s.eintraege()[0].dateien.size(), 2u);
    for (const auto& d : s.eintraege()[0].dateien) {
        const auto a = AudioDatei::lesen(s.url(d).string());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->rate, 48000);
        EXPECT_EQ(a->kanaele, 2);
        // More than 24000 frames is over half a second at 48 kHz.
        EXPECT_GT(a->frames(), 48000u / 2);
        double summe = 0;
        for (float x : a->proben)
            summe += double(x) * x;
        // The mean level over both channels must exceed 0.01, so a file of the right format
        // holding silence fails.
        EXPECT_GT(std::sqrt(summe / double(a->proben.size())), 0.01);
    }
}

TEST(SEigeneSprueche, StimmenDerSprecher) {
    struct Fall {
        int sprecher;
        const char* sprache;
        bool weiblich;
    };
    // The speaker's number decides language and sex of the voice and is passed on unchanged as the
    // variant, so two speakers of the same kind still differ.
    const Fall faelle[] = {{0, "en-us", false}, {7, "en-us", true}, {11, "de", false}, {14, "de", true}};
    for (const Fall& f : faelle) {
        const SprachStimme st = SEigeneSprueche::stimmeFuer(f.sprecher);
        EXPECT_EQ(st.sprache, f.sprache);
        EXPECT_EQ(st.weiblich, f.weiblich);
        EXPECT_EQ(st.variante, f.sprecher);
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The event loops and timers in these tests need an application object. It comes after
    // InitGoogleTest, which takes its own flags out of the arguments first.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

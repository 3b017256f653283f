/*
 * Checks where a spoken announcement comes from: a voice service on a loopback server, the file
 * cache, or the system voice, here a fixed substitute. The fixture installs these in the static
 * environment of SDJEinblendung, and the tests script server replies, then look at the clip, the
 * number of requests, the cache files and letzteQuelle. ki() asks for the server voice alone,
 * while ansage() runs the whole choice with its fallback. Since the environment is shared, it is
 * installed before each fixture test and replaced afterwards.
 */
#include "main/autodj/SDJEinblendung.h"

#include "plattform/sprache/FesteSprachausgabe.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/Speicherbelegung.h"
#include "tests/hilfe/TestServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// A mono PCM WAV file of n samples (8 or 16 bits) written by hand, so its
// size in bytes is exact: 44 + n × bits / 8.
QByteArray wav(int n, int bits, int rate = 16000) {
    const int bytes = n * bits / 8;
    QByteArray d;
    // WAV numbers are little-endian; shifting the low byte out first gives that order on any host.
    auto u32 = [&d](quint32 v) {
        for (int i = 0; i < 4; ++i)
            d.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&d](quint16 v) {
        d.append(char(v & 0xff));
        d.append(char(v >> 8));
    };
    d.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 + bytes - 8 = 36 + bytes.
    u32(36 + bytes);
    d.append("WAVEfmt ");
    // A format block of 16 bytes: PCM, one channel, sample rate, bytes per second, bytes per
    // sample, bits.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * bits / 8);
    u16(bits / 8);
    u16(bits);
    d.append("data");
    u32(bytes);
    for (int i = 0; i < n; ++i) {
        // A 300 Hz tone at half of full scale. The low peak matters in ServerAntworten, where a
        // result above 0.8 shows that the clip was made louder.
        const double x = 0.5 * std::sin(2 * 3.14159265358979 * 300 * i / rate);
        // 8-bit WAV samples are unsigned around 128, 16-bit ones are signed around 0.
        if (bits == 8)
            d.append(char(quint8(128 + std::lround(x * 127))));
        else
            u16(quint16(qint16(std::lround(x * 32767))));
    }
    return d;
}

// A null status leaves the field out altogether, which is a different case from a wrong value.
QByteArray antwort(const QByteArray& wavDaten, const char* status = "ok") {
    QJsonObject o;
    if (status) o.insert("status", status);
    o.insert("wav", QString::fromLatin1(wavDaten.toBase64()));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct Stimmenprobe : ::testing::Test {
    // The application comes first: the server's socket needs its event loop.
    QApplication& app = testApp();
    // Members are built in this order, so the folder exists before the preferences that are kept
    // in it.
    std::filesystem::path ordner = testOrdner("ansagen");
    VorgabenSpeicher vorgaben{ordner / "optionen.json"};
    FesteSprachausgabe sprache;
    TestServer server;

    void SetUp() override {
        SDJEinblendung::Umgebung u;
        u.sprache = &sprache;
        u.vorgaben = &vorgaben;
        u.dienst = server.basis().toStdString();
        u.cacheOrdner = (ordner / "Ansagen").string();
        u.demo = false;
        SDJEinblendung::einrichten(u);
        // A static value would otherwise carry over from the test before.
        SDJEinblendung::letzteQuelle = "Mac-Stimme";
    }
    // The environment holds raw pointers to sprache and vorgaben, so it has to be replaced before
    // the fixture destroys them.
    void TearDown() override { SDJEinblendung::einrichten({}); }

    // The server voice blocks, so it runs on a worker while the loopback
    // server answers on this thread.
    std::optional<std::vector<float>> ki(const std::string& text, int stimme = 0,
                                         const std::string& spr = "de") {
        // Written on the worker and read here after warte() returns; fertig is posted after the
        // write, so the result is complete by then.
        std::optional<std::vector<float>> ergebnis;
        EXPECT_TRUE(warte([&](std::function<void()> fertig) {
            QThreadPool::globalInstance()->start([&, fertig] {
                ergebnis = SDJEinblendung::kiStimme(text, stimme, spr, "geheim");
                // Queued to the server object, so fertig runs on this thread's event loop and not
                // on the worker.
                QMetaObject::invokeMethod(&server, fertig, Qt::QueuedConnection);
            });
        }));
        return ergebnis;
    }

    std::optional<std::vector<float>> ansage(const std::string& satz) {
        std::optional<std::vector<float>> ergebnis;
        EXPECT_TRUE(warte([&](std::function<void()> fertig) {
            // fertig is captured by value because the callback may come after the enclosing lambda
            // has returned; it may also come before ansageErzeugen() returns.
            SDJEinblendung::ansageErzeugen(satz, [&, fertig](std::optional<std::vector<float>> c) {
                ergebnis = std::move(c);
                fertig();
            });
        }));
        return ergebnis;
    }
};

TEST_F(Stimmenprobe, ServerAntworten) {
    // clip says whether usable audio is expected, gecacht whether a file stays behind. They differ
    // in the last row, where 3,000 bytes are long enough to store but cannot be decoded.
    struct {
        int status;
        QByteArray koerper;
        bool clip, gecacht;
    } faelle[] = {
        {200, antwort(wav(2000, 16)), true, true},
        {500, antwort(wav(2000, 16)), true, true},            // the status code is not looked at
        {200, antwort(wav(1957, 8)), true, true},             // 2,001 bytes
        {200, antwort(wav(1956, 8)), false, false},           // 2,000 bytes
        {200, antwort(wav(2000, 16), nullptr), false, false}, // no "status"
        {200, antwort(wav(2000, 16), "fehler"), false, false},
        {200, R"({"status":"ok","wav":"!!kein base64!!"})", false, false},
        {200, R"({"status":"ok","wav":5})", false, false},
        {200, "[]", false, false},
        {200, "kein json", false, false},
        // Kept as received, but no readable audio.
        {200, antwort(QByteArray(3000, 'x')), false, true},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        server.setze("/v1/ansage", {f.status, f.koerper});
        // A sentence of its own for each row gives a cache name of its own; otherwise the second
        // row would be answered from the first row's file.
        const std::string text = "Satz " + std::to_string(nr++);
        const auto clip = ki(text);
        EXPECT_EQ(clip.has_value(), f.clip) << text;
        if (clip) {
            EXPECT_FALSE(clip->empty());
            float spitze = 0;
            for (float v : *clip)
                spitze = std::max(spitze, std::fabs(v));
            // The peak is brought up to about 0.9 from the 0.5 of the source tone; the small
            // margin is for float rounding.
            EXPECT_LE(spitze, 0.9f + 1e-6f);
            EXPECT_GT(spitze, 0.8f);
        }
        EXPECT_EQ(std::filesystem::exists(ordner / "Ansagen" / SDJEinblendung::cacheName(text, 0, "de")),
                  f.gecacht)
            << text;
    }
}

TEST_F(Stimmenprobe, AnfrageUndCache) {
    server.setze("/v1/ansage", {200, antwort(wav(4000, 16))});
    vorgaben.setzeText(SDJEinblendung::geraetSchluessel, "geraet-7");
    ASSERT_TRUE(ki("Als Nächstes: Lied.", 1, "en"));
    ASSERT_EQ(server.zahl("/v1/ansage"), 1);
    const auto& a = server.anfragen().back();
    EXPECT_EQ(a.methode, "POST");
    EXPECT_EQ(a.kopf.value("content-type"), "application/json");
    const QJsonObject o = QJsonDocument::fromJson(a.koerper).object();
    // The exact count makes the test fail when a further field is sent along.
    EXPECT_EQ(o.size(), 5);
    EXPECT_EQ(o.value("schluessel").toString(), "geheim");
    EXPECT_EQ(o.value("geraet").toString(), "geraet-7");
    EXPECT_EQ(o.value("text").toString(), QString::fromUtf8("Als Nächstes: Lied."));
    // A missing field would read as -1, so it cannot pass for a voice number.
    EXPECT_EQ(o.value("stimme").toInt(-1), 1);
    EXPECT_EQ(o.value("sprache").toString(), "en");

    // The same sentence in other letter case comes from the cache.
    server.setze("/v1/ansage", {500, "weg"});
    // The service now has no audio to give, so a clip can come from the stored file alone.
    EXPECT_TRUE(ki("ALS NÄCHSTES: LIED.", 1, "en"));
    EXPECT_EQ(server.zahl("/v1/ansage"), 1);
    // Another voice or language is another file.
    EXPECT_FALSE(ki("Als Nächstes: Lied.", 0, "en"));
    EXPECT_FALSE(ki("Als Nächstes: Lied.", 1, "de"));
    // One request from before plus the two misses: neither was answered from the first file.
    EXPECT_EQ(server.zahl("/v1/ansage"), 3);
}

TEST_F(Stimmenprobe, KurzeCacheDateiWirdNeuGeholt) {
    // The file is planted before any request has been made, so the test creates the folder itself.
    std::filesystem::create_directories(ordner / "Ansagen");
    const auto datei = ordner / "Ansagen" / SDJEinblendung::cacheName("kurz", 0, "de");
    // 1,999 bytes is one short of the size a cache file needs to be considered. The temporary
    // stream closes at the end of the statement, so the file is complete before ki() reads it.
    std::ofstream(datei, std::ios::binary) << std::string(1999, 'x');
    server.setze("/v1/ansage", {200, antwort(wav(2000, 16))});
    EXPECT_TRUE(ki("kurz"));
    EXPECT_EQ(server.zahl("/v1/ansage"), 1);
    // A damaged file of 2,000 bytes or more goes, and the service is asked
    // once more; its answer replaces the file.
    const auto kaputt = ordner / "Ansagen" / SDJEinblendung::cacheName("kaputt", 0, "de");
    std::ofstream(kaputt, std::ios::binary) << std::string(2500, 'x');
    EXPECT_TRUE(ki("kaputt"));
    EXPECT_EQ(server.zahl("/v1/ansage"), 2);
    // 4,044 bytes instead of the planted 2,500 prove that the answer was written over the damaged
    // file.
    EXPECT_EQ(std::filesystem::file_size(kaputt), std::size_t(44 + 2000 * 2));
    EXPECT_TRUE(ki("kaputt"));
    EXPECT_EQ(server.zahl("/v1/ansage"), 2) << "then it comes from the cache again";
    // A damaged file and no service: it is gone, the next try asks again.
    std::ofstream(kaputt, std::ios::binary) << std::string(2500, 'x');
    server.setze("/v1/ansage", {500, "weg"});
    EXPECT_FALSE(ki("kaputt"));
    EXPECT_FALSE(std::filesystem::exists(kaputt));
    EXPECT_EQ(server.zahl("/v1/ansage"), 3);
}

TEST_F(Stimmenprobe, ServerStimmeNurWennGewaehlt) {
    server.setze("/v1/ansage", {200, antwort(wav(4000, 16))});
    // Nothing chosen yet: the local voice, nothing sent.
    ASSERT_TRUE(ansage("Als Nächstes: Lied."));
    EXPECT_EQ(server.zahl("/v1/ansage"), 0);
    EXPECT_EQ(SDJEinblendung::letzteQuelle, "Mac-Stimme");
    vorgaben.setzeWahrheit("djAnsageKIStimme", true);
    // The same sentence as before still goes to the server, so the local voice's clip was not
    // stored as a server answer. The changed preference takes effect without a new setup.
    ASSERT_TRUE(ansage("Als Nächstes: Lied."));
    EXPECT_EQ(server.zahl("/v1/ansage"), 1);
    EXPECT_EQ(SDJEinblendung::letzteQuelle, "KI-Stimme");
}

// A hostile server voice (an endless body, a Content-Length of 2 GiB, a
// byte every 5 s, silence after the headers) ends within its limits: the
// system voice speaks the sentence instead, nothing is cached, and the
// process grows by far less than 50 MB.
TEST_F(Stimmenprobe, FeindlicherServerLaesstDieSystemstimmeSprechen) {
    // Once with the system voice, so what it takes itself is not counted.
    ASSERT_TRUE(ansage("Zum Aufwärmen."));
    vorgaben.setzeWahrheit("djAnsageKIStimme", true);
    const std::int64_t vorher = hoechstensBelegtBytes();
    int nr = 0;
    for (const auto& f : TestServer::feindlich()) {
        SCOPED_TRACE(f.name);
        server.setze("/v1/ansage", f.antwort);
        const std::string satz = "Feindlich " + std::to_string(nr++);
        // The warm-up already left "Mac-Stimme" here; the placeholder makes sure that this call
        // sets the source.
        SDJEinblendung::letzteQuelle = "?";
        const auto clip = ansage(satz);
        ASSERT_TRUE(clip);
        EXPECT_FALSE(clip->empty());
        EXPECT_EQ(SDJEinblendung::letzteQuelle, "Mac-Stimme");
        // The file name is built from the text as fuerServer() leaves it, the form in which a
        // sentence is sent.
        EXPECT_FALSE(std::filesystem::exists(
            ordner / "Ansagen" / SDJEinblendung::cacheName(SDJEinblendung::fuerServer(satz), 0, "de")));
        // 50 << 20 is 52,428,800 bytes, measured against the level after the warm-up and over all
        // replies together.
        EXPECT_LT(hoechstensBelegtBytes() - vorher, 50 << 20);
    }
    // One request per reply: a failed one is not repeated before the system voice takes over.
    EXPECT_EQ(server.zahl("/v1/ansage"), nr);
}

TEST(SDJAnsageStimme, CacheName) {
    const auto a = SDJEinblendung::cacheName("Hallo Welt", 0, "de");
    // 40 lower-case hex digits and ".wav" make 44 characters; the first character outside the hex
    // set is the dot at index 40.
    EXPECT_EQ(a.size(), 44u);
    EXPECT_EQ(a.substr(40), ".wav");
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), 40u);
    EXPECT_EQ(a, SDJEinblendung::cacheName("HALLO welt", 0, "de"));
    // Case folding has to cover letters beyond ASCII too, or one sentence would get two files.
    EXPECT_EQ(SDJEinblendung::cacheName("Ärger", 0, "de"), SDJEinblendung::cacheName("ärger", 0, "de"));
    EXPECT_NE(a, SDJEinblendung::cacheName("Hallo Welt", 1, "de"));
    EXPECT_NE(a, SDJEinblendung::cacheName("Hallo Welt", 0, "en"));
}

TEST(SDJAnsageStimme, TextFuerDenServer) {
    testApp();
    // Long dashes become commas; the line break, the emoji, the opening curly quote, angle
    // brackets, straight double quotes and the slash vanish. The tab, the no-break space, accented
    // letters and the closing curly quote stay.
    struct {
        const char* ein;
        const char* aus;
    } faelle[] = {
        {"Aufgepasst – gleich kommt X.", "Aufgepasst , gleich kommt X."},
        {"A—B", "A,B"},
        {"Zeile\nzwei 🎉!", "Zeilezwei !"},
        {"Weiter geht's mit Café (Live) & ‘Co’: 1-2?", "Weiter geht's mit Café (Live) & Co’: 1-2?"},
        {"Tab\tund\u00a0Raum", "Tab\tund\u00a0Raum"},
        {"<script>\"x\"</script>", "scriptxscript"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SDJEinblendung::fuerServer(f.ein), f.aus) << f.ein;
    const std::string lang(300, 'a');
    EXPECT_EQ(SDJEinblendung::fuerServer(lang), std::string(160, 'a'));
    // An ä takes two bytes in UTF-8, so the limit of 160 counts characters: the expected text has
    // 320 bytes, and a cut by bytes would leave just 80 letters.
    std::string umlaute;
    for (int i = 0; i < 200; ++i)
        umlaute += "ä";
    std::string erwartet;
    for (int i = 0; i < 160; ++i)
        erwartet += "ä";
    EXPECT_EQ(SDJEinblendung::fuerServer(umlaute), erwartet);
}

TEST_F(Stimmenprobe, StimmenWahl) {
    server.setze("/v1/ansage", {200, antwort(wav(4000, 16))});
    // The server voice first, once chosen.
    vorgaben.setzeWahrheit("djAnsageKIStimme", true);
    auto clip = ansage("Als Nächstes: X.");
    ASSERT_TRUE(clip);
    EXPECT_EQ(SDJEinblendung::letzteQuelle, "KI-Stimme");
    // The substitute voice counts its calls, so 0 shows that it was not even tried.
    EXPECT_EQ(sprache.aufrufe(), 0);

    // Switched off in the settings: the system voice, and no request.
    vorgaben.setzeWahrheit("djAnsageKIStimme", false);
    // A sentence not spoken before, so the unchanged request count below cannot be due to the
    // cache.
    clip = ansage("Jetzt kommt Y.");
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->empty());
    EXPECT_EQ(SDJEinblendung::letzteQuelle, "Mac-Stimme");
    EXPECT_EQ(sprache.aufrufe(), 1);
    EXPECT_EQ(server.zahl("/v1/ansage"), 1);

    // The server fails: the system voice speaks the whole sentence.
    vorgaben.setzeWahrheit("djAnsageKIStimme", true);
    // The HTTP status is fine here; the "status" field in the body is what turns the answer down.
    server.setze("/v1/ansage", {200, R"({"status":"nein"})"});
    // 30 × 10 characters give 300, well above the 160 that are sent to the server.
    std::string lang;
    for (int i = 0; i < 30; ++i)
        lang += "Wort neun ";
    clip = ansage(lang);
    ASSERT_TRUE(clip);
    EXPECT_EQ(SDJEinblendung::letzteQuelle, "Mac-Stimme");
    EXPECT_EQ(server.zahl("/v1/ansage"), 2);
    EXPECT_EQ(
        QJsonDocument::fromJson(server.anfragen().back().koerper).object().value("text").toString().size(),
        160);
    // Speaking the full text directly and finishing it the same way gives the length to compare
    // with: the fallback must get the 300 characters, not the shortened request text.
    auto direkt = sprache.sprechen(lang, {"de"});
    ASSERT_TRUE(direkt);
    std::vector<float> proben(direkt->proben.begin(), direkt->proben.end());
    EXPECT_EQ(clip->size(), SDJEinblendung::nachbereiten(proben, direkt->rate).size());
}

TEST_F(Stimmenprobe, OhneStimmeNichts) {
    // A copy of the installed environment, so the fixture's server, folder and preferences stay in
    // place. The one voice listed is French, which leaves none for the German sentence.
    SDJEinblendung::Umgebung u = SDJEinblendung::umgebung();
    u.demo = true;
    u.stimmen = std::vector<SDJEinblendung::Stimme>{{"Amélie", "fr-FR", 3}};
    SDJEinblendung::einrichten(u);
    bool gerufen = false;
    // Both start values are the opposite of what is expected, so the checks pass only if the
    // callback ran and delivered nothing. ansage() would not do here, as its waiting hides whether
    // the callback came at once.
    std::optional<std::vector<float>> clip{std::vector<float>{1}};
    SDJEinblendung::ansageErzeugen("Hallo", [&](std::optional<std::vector<float>> c) {
        gerufen = true;
        clip = std::move(c);
    });
    // Before the call returned.
    EXPECT_TRUE(gerufen);
    EXPECT_FALSE(clip);
    EXPECT_EQ(server.zahl("/v1/ansage"), 0);
}

TEST_F(Stimmenprobe, SchauModusNimmtDieSystemstimme) {
    server.setze("/v1/ansage", {200, antwort(wav(4000, 16))});
    // The server is ready and its voice chosen, so demo mode is the one thing left that can keep
    // the request from being sent.
    vorgaben.setzeWahrheit("djAnsageKIStimme", true);
    SDJEinblendung::Umgebung u = SDJEinblendung::umgebung();
    u.demo = true;
    SDJEinblendung::einrichten(u);
    ASSERT_TRUE(ansage("Hallo"));
    EXPECT_EQ(SDJEinblendung::letzteQuelle, "Mac-Stimme");
    EXPECT_EQ(server.zahl("/v1/ansage"), 0);
}

} // namespace

// The DJ self-test run by the real program on the headless PipeWire of the
// test fixture (sink "Test-Lautsprecher"), on short synthesised beat tracks.
// The run ends the program, so it runs as a child process.
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

QString tmp(const QString& name) {
    return QDir(QDir::tempPath()).filePath(name);
}

std::vector<std::string> bericht() {
    std::ifstream f(tmp("kalvero-djtest.log").toStdString(), std::ios::binary);
    std::vector<std::string> z;
    for (std::string zeile; std::getline(f, zeile);)
        z.push_back(zeile);
    return z;
}

// The text after the line's "<seconds> s  " prefix; empty when the form is wrong.
std::string text(const std::string& zeile) {
    const auto n = zeile.find(" s  ");
    if (n == std::string::npos || n < 3) return {};
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::isdigit(static_cast<unsigned char>(zeile[i])) || zeile[i] == '.')) return {};
    if (zeile[n - 2] != '.') return {};
    return zeile.substr(n + 4);
}

// A kick every `schlag` seconds for `sekunden` seconds.
QString beat(const QString& name, double schlag, int sekunden) {
    const QString datei = tmp(name);
    if (QFile::exists(datei)) return datei;
    QProcess sox;
    const int schlaege = int(sekunden / schlag);
    sox.start("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", datei, "synth", "0.06", "sine", "55", "pad",
                      "0", QString::number(schlag - 0.06, 'f', 3), "repeat", QString::number(schlaege - 1)});
    sox.waitForFinished(30000);
    return datei;
}

// A kick on every beat over a bass, a chord tone and a high "voice".
QString lied(const QString& name, double schlag, int sekunden) {
    const QString datei = tmp(name);
    if (QFile::exists(datei)) return datei;
    const QString schlaege = beat("kick-" + name, schlag, sekunden), toene = tmp("toene-" + name);
    QProcess sox;
    sox.start("sox", {"-n",   "-r",    "44100", "-c",    "2",
                      "-b",   "16",    toene,   "synth", QString::number(sekunden),
                      "sine", "110",   "sine",  "440",   "sine",
                      "2500", "remix", "1,2,3", "1,2,3", "gain",
                      "-12"});
    sox.waitForFinished(60000);
    QProcess mix;
    mix.start("sox", {"-m", schlaege, toene, datei});
    mix.waitForFinished(60000);
    return datei;
}

// A four-stem model of our own format that splits by frequency: drums below
// 80 Hz, bass to 200 Hz, other to 1 kHz, vocals above; installed as the
// program finds an installed model in its data folder.
QString modellDaten() {
    const auto daten = std::filesystem::path(tmp("djtest-daten").toStdString());
    const auto ki = daten / "KI";
    if (!std::filesystem::exists(ki / "installiert.json")) {
        std::vector<float> m(4 * 2048, 0.0f);
        for (int b = 0; b < 2048; ++b) {
            const double hz = b * 44100.0 / 4096.0;
            const int stem = hz < 80 ? 0 : hz < 200 ? 1 : hz < 1000 ? 2 : 3;
            m[std::size_t(stem) * 2048 + std::size_t(b)] = 1.0f;
        }
        kitest::modellSchreiben(ki / "Modell.mlmodelc", "vierSpuren", {{"binMaske", m}});
        std::ofstream(ki / "installiert.json") << R"({"modell":"test","version":1,"datei":"test.zip",)"
                                               << R"("ordner":"Modell.mlmodelc","sha256":"0","groesse":1})";
    }
    return QString::fromStdString(daten.string());
}

QStringList titel() {
    return {beat("schlag-a.wav", 0.5, 24), beat("schlag-b.wav", 0.48, 24), beat("schlag-c.wav", 0.52, 24)};
}

struct Lauf {
    std::vector<std::string> zeilen; // whole lines
    std::vector<std::string> texte;  // the text after the time
    bool fertig = false;

    std::string alle() const {
        std::string a;
        for (const auto& z : zeilen)
            a += z + "\n";
        return a;
    }
    // The lines begin with these texts, in this order, other lines between them.
    void erwarte(const std::vector<std::string>& folge) const {
        auto it = texte.begin();
        for (const auto& soll : folge) {
            it = std::find_if(it, texte.end(), [&](const std::string& t) { return t.rfind(soll, 0) == 0; });
            ASSERT_NE(it, texte.end()) << "missing \"" << soll << "\" in\n" << alle();
            ++it;
        }
    }
    bool hat(const std::string& anfang) const {
        return std::any_of(texte.begin(), texte.end(),
                           [&](const auto& t) { return t.rfind(anfang, 0) == 0; });
    }
};

Lauf starte(const std::vector<std::pair<const char*, QString>>& variablen, const QStringList& dateien,
            int sekunden = 200) {
    QFile::remove(tmp("kalvero-djtest.log"));
    auto umgebung = QProcessEnvironment::systemEnvironment();
    for (const auto& [k, v] : variablen)
        umgebung.insert(k, v);
    QProcess p;
    p.setProcessEnvironment(umgebung);
    p.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), QStringList{"--djselbsttest"} + dateien);
    Lauf l;
    if (!p.waitForStarted(10000)) return l;
    l.fertig = p.waitForFinished(sekunden * 1000);
    if (!l.fertig) p.kill(), p.waitForFinished(5000);
    l.zeilen = bericht();
    for (const auto& z : l.zeilen) {
        l.texte.push_back(text(z));
        EXPECT_FALSE(l.texte.back().empty()) << z;
    }
    // Every run ends with its verdict.
    EXPECT_TRUE(l.fertig) << l.alle();
    EXPECT_FALSE(l.texte.empty());
    if (!l.texte.empty()) {
        EXPECT_EQ(l.texte.back().rfind("ERGEBNIS: ", 0), 0u) << l.alle();
    }
    return l;
}

} // namespace

TEST(SDJSelbsttestPipeWire, OhneUebergaengeEndetImErstenDurchgang) {
    const std::string einsen = "[\"1.00\", \"1.00\", \"1.00\", \"1.00\"]";
    const auto l = starte({{"KALVERO_DJ_UEBERGAENGE", "0"}}, titel());
    l.erwarte({"Testausgang: Test-Lautsprecher (Lautstärke 0)", "Titel hinzugefügt: links 1, rechts 2",
               "Analyse schlag-a: 120.0 BPM, 24 s, sicher=1", "Analyse schlag-b: 125.0 BPM, 24 s, sicher=",
               "Analyse schlag-c: 115.4 BPM, 24 s, sicher=", "LISTEN-ZIEHEN: OK", "KI-DJ an",
               "Spuren bereit: [", "A: ",
               // The loop ended before pass 2 could start a recording.
               "AUFNAHME: Datei fehlt → FEHLER", "ERGEBNIS: FEHLER (nur 0 Übergänge)"});
    // A deck's stems may be ready by then or not (the separator is quick on
    // a short title when the machine is idle); their gains start at unity.
    EXPECT_TRUE(l.hat("Spuren bereit: [false, false] Verstärkung A " + einsen) ||
                l.hat("Spuren bereit: [true, false] Verstärkung A " + einsen) ||
                l.hat("Spuren bereit: [false, true] Verstärkung A " + einsen) ||
                l.hat("Spuren bereit: [true, true] Verstärkung A " + einsen))
        << l.alle();
    EXPECT_FALSE(l.hat("HOT-CUE"));
}

TEST(SDJSelbsttestPipeWire, BeschaedigteDateienAmAnfangBeiderListen) {
    const auto l = starte({{"KALVERO_DJ_UEBERGAENGE", "0"}, {"KALVERO_DJ_DEFEKT", "1"}}, titel());
    l.erwarte({"DEFEKT-TEST: je eine beschädigte Datei am Anfang beider Listen",
               "Titel hinzugefügt: links 2, rechts 3", "Analyse kalvero-defekt: FEHLER", "Analyse schlag-a: ",
               "Analyse kalvero-defekt: FEHLER", "Analyse schlag-b: ", "Analyse schlag-c: ",
               // One file in both lists: the drag finds it in list A first, so B's first title leaves B.
               "LISTEN-ZIEHEN: FEHLER (1/4)", "KI-DJ an", "ERGEBNIS: FEHLER (nur 0 Übergänge)"});
}

TEST(SDJSelbsttestPipeWire, TechnikTestBrauchtZweiTitel) {
    const auto l = starte({{"KALVERO_DJ_TECHNIKEN", "1"}, {"KALVERO_DJ_STIL", "filter"}}, {titel()[0]});
    // With list A empty, B's title dragged to A cannot stand second there.
    l.erwarte({"Titel hinzugefügt: links 0, rechts 1", "LISTEN-ZIEHEN: FEHLER (0/1)",
               "TECHNIK-TEST: zu wenige Titel", "ERGEBNIS: FEHLER (Techniken)"});
    EXPECT_FALSE(l.hat("KI-DJ an"));
    EXPECT_FALSE(l.hat("Stil erzwungen: "));
}

TEST(SDJSelbsttestPipeWire, GeschuetzterTitelOhneMusikApp) {
    const auto l = starte({{"KALVERO_DJ_M4P", titel()[0]}}, titel());
    l.erwarte({"KI-DJ an", "M4P-TEST: m4p auf Deck B gelegt", "M4P-TEST: Deck B ist Musik-App-Deck: NEIN",
               "ERGEBNIS: FEHLER (nur 99 Übergänge)"});
    // The protected-title mode skips the monitor's own steps.
    EXPECT_FALSE(l.hat("HOT-CUE"));
    EXPECT_FALSE(l.hat("Spuren bereit: "));
    EXPECT_FALSE(l.hat("AUFNAHME"));
}

TEST(SDJSelbsttestPipeWire, TitelEndeUndUebernahme) {
    const auto l = starte({{"KALVERO_DJ_ENDE", "1"}, {"KALVERO_DJ_STIL", "Filter"}}, titel());
    l.erwarte({"KI-DJ an", "ENDE-TEST: Deck 0 springt 4 s vor sein Ende",
               "ENDE-Zustand: A geladen spielt=1 pos ", "ENDE-TEST: Deck 1 hat nach ",
               "ERGEBNIS: OK (99 Übergänge)"});
    EXPECT_FALSE(l.hat("Stil erzwungen: "));
    EXPECT_FALSE(l.hat("HOT-CUE"));
}

TEST(SDJSelbsttestPipeWire, ShowMitEinzelspuren) {
    const auto l =
        starte({{"KALVERO_DJ_SHOW", "1"}, {"KALVERO_DJ_UEBERGAENGE", "2"}, {"KALVERO_DATEN", modellDaten()}},
               {lied("lied-a.wav", 0.4, 70), lied("lied-b.wav", 0.38, 70)});
    l.erwarte({"KI-DJ an", "HOT-CUE gesetzt bei ", "HOT-CUE Sprung: von ",
               "STIMMEN-ROLL an (nur Gesang, Deck ", "STIMMEN-ROLL aus", "GESANG-TEST an: ",
               "GESANG-TEST Lautstärke: ", "GESANG-TEST läuft: ", "GESANG-TEST aus: ", "EFFEKT-TEST ",
               "NEU-TEST Aufbauten: ", "KNACKSER: ", "AUFNAHME (ganzer Lauf): ", "SHOW-TEST: Stimmen-Roll OK",
               "SHOW-TEST: Gesang-Tausch ", "SHOW-TEST: Zwischenspiel ", "ERGEBNIS: "});
    for (const auto& t : l.texte)
        if (t.rfind("HOT-CUE Sprung: ", 0) == 0) {
            EXPECT_NE(t.find(" → OK"), std::string::npos) << t;
        }
}

// Every manual technique once, each from one minute into the first title.
// The titles are as short as that allows: the old deck plays 1.5 s from the
// minute, then the longest technique's 32 beats (12.8 s at 150 bpm) and the
// hand-overs around them.
TEST(SDJSelbsttestPipeWire, AlleTechniken) {
    const auto l = starte({{"KALVERO_DJ_TECHNIKEN", "1"}, {"KALVERO_DATEN", modellDaten()}},
                          {lied("technik-a.wav", 0.4, 78), lied("technik-b.wav", 0.38, 78)}, 840);
    l.erwarte({"Titel hinzugefügt: links 1, rechts 1", "Analyse technik-a: 150.0 BPM, 78 s, sicher=1",
               "Analyse technik-b: ", "LISTEN-ZIEHEN: OK", "TECHNIK-TEST weich (A→B): "});
    EXPECT_FALSE(l.hat("KI-DJ an"));

    const std::regex form(
        R"(TECHNIK-TEST (\w+) \(([AB])→([AB])\): (\d+\.\d) s, neues Lied läuft ([01]), )"
        R"(Regler neutral ([01]), Pegel danach (\d+\.\d\d), längste Stille (\d+\.\d\d) s → )"
        R"((OK|FEHLER))");
    const std::vector<std::string> namen{"weich", "spuren", "melodie", "gesang", "filter", "echo",
                                         "roll",  "vinyl",  "rueck",   "hall",   "wechsel"};
    std::vector<std::string> gesehen;
    for (const auto& t : l.texte) {
        if (t.rfind("TECHNIK-TEST", 0) != 0) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(t, m, form)) << t << "\n" << l.alle();
        const std::size_t i = gesehen.size();
        gesehen.push_back(m[1]);
        SCOPED_TRACE(t);
        // The decks alternate, the first title always on the one that plays first.
        EXPECT_EQ(m[2].str(), i % 2 == 0 ? "A" : "B");
        EXPECT_EQ(m[3].str(), i % 2 == 0 ? "B" : "A");
        EXPECT_GT(std::stod(m[4]), 1.0);
        EXPECT_EQ(m[5].str(), "1");
        EXPECT_EQ(m[6].str(), "1");
        EXPECT_GT(std::stod(m[7]), 0.01);
        EXPECT_LE(std::stod(m[8]), 1.2);
        EXPECT_EQ(m[9].str(), "OK");
    }
    EXPECT_EQ(gesehen, namen) << l.alle();
    ASSERT_FALSE(l.texte.empty());
    EXPECT_EQ(l.texte.back(), "ERGEBNIS: OK (alle Techniken)") << l.alle();
}

// The DJ self-test run by the real program on the headless PipeWire of the
// test fixture (sink "Test-Lautsprecher"), on short synthesised beat tracks.
// The run ends the program, so it runs as a child process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <fstream>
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
    if (n == std::string::npos || n == 0) return {};
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::isdigit(static_cast<unsigned char>(zeile[i])) || zeile[i] == '.')) return {};
    if (zeile[n - 2] != '.') return {};
    return zeile.substr(n + 4);
}

// A kick every `schlag` seconds for `sekunden` seconds.
QString beat(const QString& name, double schlag, int sekunden) {
    const QString datei = tmp(name);
    QProcess sox;
    const int schlaege = int(sekunden / schlag);
    sox.start("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", datei, "synth", "0.06", "sine", "55", "pad",
                      "0", QString::number(schlag - 0.06, 'f', 3), "repeat", QString::number(schlaege - 1)});
    sox.waitForFinished(30000);
    return datei;
}

struct Fall {
    const char* name;
    std::vector<std::pair<const char*, const char*>> umgebung;
    std::vector<std::string> zeilen; // in this order, other lines between them
};

} // namespace

TEST(SDJSelbsttestPipeWire, LaufSchreibtSeineZeilenUndDasUrteil) {
    const QStringList titel{beat("schlag-a.wav", 0.5, 24), beat("schlag-b.wav", 0.48, 24),
                            beat("schlag-c.wav", 0.52, 24)};
    const std::vector<Fall> faelle{
        // The loop ends in its first pass, before a recording could start.
        {"ohne Übergänge",
         {{"KALVERO_DJ_UEBERGAENGE", "0"}},
         {"Testausgang: Test-Lautsprecher (Lautstärke 0)", "Titel hinzugefügt: links 1, rechts 2",
          "Analyse schlag-a: ", "Analyse schlag-b: ", "Analyse schlag-c: ", "LISTEN-ZIEHEN: OK", "KI-DJ an",
          "Spuren bereit: [false, false] Verstärkung A [\"1.00\", \"1.00\", \"1.00\", \"1.00\"]",
          "AUFNAHME: Datei fehlt → FEHLER", "ERGEBNIS: FEHLER (nur 0 Übergänge)"}},
        {"beschädigte Dateien und Techniken",
         {{"KALVERO_DJ_DEFEKT", "1"}, {"KALVERO_DJ_TECHNIKEN", "1"}},
         {"Testausgang: Test-Lautsprecher (Lautstärke 0)",
          "DEFEKT-TEST: je eine beschädigte Datei am Anfang beider Listen",
          "Titel hinzugefügt: links 2, rechts 3", "Analyse kalvero-defekt: FEHLER",
          "Analyse schlag-a: ", "Analyse kalvero-defekt: FEHLER", "Analyse schlag-b: ", "Analyse schlag-c: ",
          // One file in both lists: the drag finds it in list A first, so B's first title leaves B.
          "LISTEN-ZIEHEN: FEHLER (1/4)", "ERGEBNIS: FEHLER (Techniken)"}},
    };
    for (const auto& f : faelle) {
        QFile::remove(tmp("kalvero-djtest.log"));
        auto umgebung = QProcessEnvironment::systemEnvironment();
        for (const auto& [k, v] : f.umgebung)
            umgebung.insert(k, v);
        QProcess p;
        p.setProcessEnvironment(umgebung);
        p.start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")),
                QStringList{"--djselbsttest"} + titel);
        ASSERT_TRUE(p.waitForStarted(10000)) << f.name;
        const bool fertig = p.waitForFinished(90000);
        if (!fertig) p.kill(), p.waitForFinished(5000);
        EXPECT_TRUE(fertig) << f.name;

        const auto zeilen = bericht();
        ASSERT_FALSE(zeilen.empty()) << f.name;
        std::vector<std::string> texte;
        for (const auto& z : zeilen) {
            texte.push_back(text(z));
            EXPECT_FALSE(texte.back().empty()) << f.name << ": " << z;
        }
        auto it = texte.begin();
        for (const auto& soll : f.zeilen) {
            it = std::find_if(it, texte.end(), [&](const std::string& t) { return t.rfind(soll, 0) == 0; });
            ASSERT_NE(it, texte.end()) << f.name << ": missing \"" << soll << "\" in\n"
                                       << [&] {
                                              std::string alle;
                                              for (const auto& z : zeilen)
                                                  alle += z + "\n";
                                              return alle;
                                          }();
            ++it;
        }
        // The verdict is the last line.
        EXPECT_EQ(texte.back().rfind("ERGEBNIS: ", 0), 0u) << f.name;
        // Analysed beat tracks report a tempo.
        for (const auto& t : texte)
            if (t.rfind("Analyse schlag", 0) == 0)
                EXPECT_NE(t.find(" BPM, 24 s, sicher="), std::string::npos) << t;
    }
}

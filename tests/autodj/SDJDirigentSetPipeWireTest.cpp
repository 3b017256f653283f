// A whole automatic set on the headless PipeWire with the real player, the
// program's conductor and "Record mix" running: a truncated file, a very
// short one and two good songs. The recording (which holds what was played)
// shows each track once, in order, with no long silence between them; the
// truncated file is marked in its list.
#include "main/autodj/SDJDirigent.h"
#include "main/autodj/SDJDirigentAnbindung.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/mischpult/SMixRekorderDatei.h"
#include "main/player/SPlayerMischer.h"
#include "tests/autodj/SetDateien.h"
#include "tests/hilfe/DJPipeWireStand.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program's conductor for every model made while it lives.
struct EchterDirigent {
    SDJDirigent* d = nullptr;
    EchterDirigent() {
        SoundDJPlayer::setzeDirigentBau([this](SoundDJPlayer& m) {
            auto dirigent = SDJDirigentAnbindung::dirigentFuer(m);
            d = dirigent.get();
            return dirigent;
        });
    }
    ~EchterDirigent() { SoundDJPlayer::setzeDirigentBau({}); }
};

// The model's results come back through queued calls: an event loop to run them.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "SDJDirigentSetPipeWireTest";
    static char* argv[] = {name, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// Energy of one frequency in a stretch of a mono signal (Goertzel).
double energie(const std::vector<float>& x, std::size_t von, std::size_t n, double hz) {
    const double w = 2 * std::numbers::pi * hz / 44100;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = von; i < von + n && i < x.size(); ++i) {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(n * n);
}

TEST(SDJDirigentSetPipeWire, KurzeUndAbgeschnitteneTitelImEchtenSet) {
    app();
    EchterDirigent bau;
    testhilfe::DJPipeWireStand stand("autodj-set-pw");
    ASSERT_TRUE(stand.system.verbunden());
    ASSERT_TRUE(stand.system.synchronisieren());
    SoundDJPlayer& m = *stand.m;
    ASSERT_NE(bau.d, nullptr);

    // Each track has its own tone, so the recording tells them apart.
    struct Spur {
        std::string name;
        double hz;
    };
    const std::vector<Spur> spuren = {{"a", 330}, {"b", 550}, {"c", 770}, {"d", 990}};
    const fs::path voll = settest::klickDatei(stand.ordner / "a-voll.wav", 60, 120, 330, 8);
    const fs::path a = settest::abgeschnitteneFlac(voll, stand.ordner / "a.flac", 14);
    const fs::path b = settest::klickDatei(stand.ordner / "b.wav", 9, 120, 550, 8);
    const fs::path c = settest::klickDatei(stand.ordner / "c.wav", 20, 120, 770, 8);
    const fs::path d = settest::klickDatei(stand.ordner / "d.wav", 20, 120, 990, 8);
    m.hinzufuegen({a, c}, 0);
    m.hinzufuegen({b, d}, 1);
    m.wiederholen = false;
    m.starten();
    m.mischer().setzeMaster(1.0f);
    const auto takte = [&](double sekunden) {
        const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
        while (std::chrono::steady_clock::now() < ende) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stand.zeit.vorwaerts(0.05);
            QCoreApplication::processEvents();
        }
    };
    takte(0.5);
    m.aufnahmeStarten();
    ASSERT_TRUE(m.aufnahmeLaeuft());
    bau.d->setzeTestStil(SDJStil::ueberblenden);
    m.kiDJ = true;
    takte(68);
    m.kiDJ = false;
    m.aufnahmeStoppen();
    EXPECT_EQ(SMixRekorderDatei::gemeinsam().verloren(), 0);

    // The recording, mono, in half seconds (one beat of the 120 BPM clicks, so
    // every window holds a click whatever the phase of the beat against the
    // windows): which track's tone rules it.
    SF_INFO info{};
    SNDFILE* f = sf_open(m.letzteAufnahme()->c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> stereo(std::size_t(info.frames) * 2);
    sf_readf_float(f, stereo.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(std::size_t(info.frames));
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    ASSERT_GT(mono.size(), std::size_t(50 * 44100));
    constexpr std::size_t fenster = 44100 / 2;
    std::vector<int> herrscht; // per window: index of the ruling track, −1 silence
    for (std::size_t von = 0; von + fenster <= mono.size(); von += fenster) {
        int best = -1;
        double hoch = 1e-6;
        for (std::size_t s = 0; s < spuren.size(); ++s)
            if (const double e = energie(mono, von, fenster, spuren[s].hz); e > hoch) {
                hoch = e;
                best = int(s);
            }
        herrscht.push_back(best);
    }
    // The order of tracks that ruled at least two seconds, and the longest
    // silence before the last of them came.
    std::vector<std::string> folge;
    int lauf = -1, laenge = 0, stille = 0, laengsteStille = 0;
    for (const int w : herrscht) {
        laenge = w == lauf ? laenge + 1 : 1;
        lauf = w;
        if (w >= 0 && laenge == 4 && (folge.empty() || folge.back() != spuren[std::size_t(w)].name))
            folge.push_back(spuren[std::size_t(w)].name);
        if (folge.size() < spuren.size()) {
            stille = w < 0 ? stille + 1 : 0;
            laengsteStille = std::max(laengsteStille, stille);
        }
    }
    std::string bild; // one letter a half second, '.' for silence
    for (const int w : herrscht)
        bild += w < 0 ? '.' : spuren[std::size_t(w)].name[0];
    EXPECT_EQ(folge, (std::vector<std::string>{"a", "b", "c", "d"})) << bild;
    EXPECT_LE(laengsteStille, 4) << "half seconds of silence in the set";

    std::vector<std::string> kurz;
    for (const auto& liste : m.listen())
        for (const auto& e : liste)
            if (e.unvollstaendig) kurz.push_back(e.name());
    EXPECT_EQ(kurz, std::vector<std::string>{"a"});
}

} // namespace

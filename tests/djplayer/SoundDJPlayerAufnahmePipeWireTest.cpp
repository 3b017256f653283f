// "Record mix" on the headless PipeWire with the program's own recorder and
// its worker: the file holds exactly what the player's stream handed to the
// server, sample for sample, on a quiet machine and with every core loaded.
#include "main/djplayer/SoundDJPlayer.h"
#include "main/mischpult/SMixRekorderDatei.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/ausgabe/PipeWireAusgabe.h"
#include "tests/hilfe/DJPipeWireStand.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using testhilfe::warte;

// Everything the player's stream hands over, kept as it goes.
struct Band {
    std::vector<float> l, r;
    std::atomic<std::int64_t> n{0};
    explicit Band(std::size_t frames) : l(frames), r(frames) {}
};

// The player's PipeWire stream with a tap behind the player's source: the
// tap copies each block the server gets into the band (preallocated, no
// lock), so the band is what was played.
class MitschnittStrom final : public AudioAusgabe {
public:
    explicit MitschnittStrom(Band& band) : innen_("Kalvero DJ-Player") { abgriff_.band = &band; }

    bool oeffnen(const std::optional<std::string>& geraet, Quelle& quelle, const Format& format,
                 std::string* fehler) override {
        abgriff_.echt = &quelle;
        return innen_.oeffnen(geraet, abgriff_, format, fehler);
    }
    void stoppen() override { innen_.stoppen(); }
    bool laeuft() const override { return innen_.laeuft(); }

private:
    struct Abgriff final : Quelle {
        Quelle* echt = nullptr;
        Band* band = nullptr;
        void fuellen(float* l, float* r, int n) noexcept override {
            echt->fuellen(l, r, n);
            const std::int64_t da = band->n.load(std::memory_order_relaxed);
            const auto k = std::min<std::int64_t>(n, std::int64_t(band->l.size()) - da);
            std::copy_n(l, k, band->l.data() + da);
            std::copy_n(r, k, band->r.data() + da);
            band->n.store(da + k, std::memory_order_release);
        }
    };
    Abgriff abgriff_;
    PipeWireAusgabe innen_;
};

// 40 s of pseudo-random sound at 0.4: no stretch of it repeats, so the place
// of a recording in the band is unique.
std::shared_ptr<SPlayerTitel> rauschTitel() {
    std::vector<float> l(40 * 44100), r(l.size());
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < l.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        l[i] = 0.4f * (float(x >> 8) / float(1 << 24) * 2 - 1);
        x = x * 1664525u + 1013904223u;
        r[i] = 0.4f * (float(x >> 8) / float(1 << 24) * 2 - 1);
    }
    return std::make_shared<SPlayerTitel>(l, r);
}

std::int16_t alsDatei(float x) {
    return static_cast<std::int16_t>(std::trunc(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

std::vector<std::int16_t> liesShorts(const std::string& pfad, int* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(pfad.c_str(), SFM_READ, &info);
    if (!f) return {};
    *rate = info.samplerate;
    std::vector<std::int16_t> v(std::size_t(info.frames * info.channels));
    sf_readf_short(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

TEST(SoundDJPlayerAufnahmePipeWire, DateiIstDasGespielteProbeFuerProbe) {
    const QString stress = QStandardPaths::findExecutable("stress-ng");
    ASSERT_FALSE(stress.isEmpty()) << "stress-ng (scripts/setup) is missing";
    for (const bool mitLast : {false, true}) {
        SCOPED_TRACE(mitLast ? "every core loaded" : "quiet");
        Band band(std::size_t(44100) * 90);
        testhilfe::DJPipeWireStand stand(std::string("djplayer-aufnahme-pw-") + (mitLast ? "last" : "ruhig"),
                                         [&band] { return std::make_unique<MitschnittStrom>(band); });
        ASSERT_TRUE(stand.system.verbunden());
        ASSERT_TRUE(stand.system.synchronisieren());
        SoundDJPlayer& m = *stand.m;
        m.starten();
        m.mischer().setzeMaster(1.0f);
        m.mischer().deck(0).laden(rauschTitel());
        m.mischer().deck(0).abspielen();
        m.crossfader = 0.0;
        const auto takte = [&](double sekunden) {
            const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
            while (std::chrono::steady_clock::now() < ende) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                stand.zeit.vorwaerts(0.05);
            }
        };
        ASSERT_TRUE(warte([&] { return band.n.load() > 44100 / 2; }));

        QProcess last;
        if (mitLast) {
            const int kerne = int(std::max(1u, std::thread::hardware_concurrency()));
            last.start(stress, {"--cpu", QString::number(kerne), "--timeout", "60s", "--quiet"});
            ASSERT_TRUE(last.waitForStarted());
            takte(1.0);
        }
        const std::int64_t vorher = band.n.load();
        m.aufnahmeStarten();
        ASSERT_TRUE(m.aufnahmeLaeuft());
        ASSERT_TRUE(m.letzteAufnahme());
        takte(8.0);
        m.aufnahmeStoppen();
        const std::int64_t nachher = band.n.load();
        if (mitLast) {
            last.kill();
            last.waitForFinished(5000);
        }
        ASSERT_FALSE(m.aufnahmeLaeuft());
        EXPECT_EQ(SMixRekorderDatei::gemeinsam().verloren(), 0);

        int rate = 0;
        const auto s = liesShorts(m.letzteAufnahme()->string(), &rate);
        EXPECT_EQ(rate, 44100);
        const std::int64_t frames = std::int64_t(s.size() / 2);
        // The recording covers the stream's blocks from the start to the stop.
        ASSERT_GT(frames, 7 * 44100);
        EXPECT_LE(frames, nachher - vorher + 8192);
        // Where the file starts in what was played.
        const auto passt = [&](std::int64_t ab, std::int64_t anzahl) {
            std::int64_t falsch = 0;
            for (std::int64_t i = 0; i < anzahl; ++i) {
                const auto k = std::size_t(ab + i);
                falsch += s[std::size_t(2 * i)] != alsDatei(band.l[k]) ||
                          s[std::size_t(2 * i + 1)] != alsDatei(band.r[k]);
            }
            return falsch;
        };
        std::int64_t anfang = -1;
        for (std::int64_t ab = std::max<std::int64_t>(vorher - 8192, 0); ab <= vorher + 8192 && anfang < 0;
             ++ab)
            if (passt(ab, 256) == 0) anfang = ab;
        ASSERT_GE(anfang, 0) << "the file's first frames are nowhere near the start in what was played";
        ASSERT_LE(anfang + frames, nachher);
        EXPECT_EQ(passt(anfang, frames), 0) << "frames in the file that were not played there";
    }
}

} // namespace

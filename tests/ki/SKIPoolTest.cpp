#include "main/ki/SKIPool.h"
#include "main/ki/SKIMotor.h"
#include "main/ki/SKITrenner.h"
#include "main/klang/SZeitEffekte.h"
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>

namespace {

using namespace std::chrono_literals;

std::atomic<std::int64_t> audioNs{1'000'000'000'000};
std::int64_t audioUhr() noexcept {
    return audioNs.load();
}

struct Uhr {
    std::atomic<std::int64_t> ns{1'000'000'000};
    std::chrono::steady_clock::time_point operator()() const {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns.load()));
    }
};

// drums = a quarter, other = half, vocals = a quarter of the window; bass silent.
class Teiler final : public SKITrenner {
public:
    std::int64_t seg() const noexcept override { return 12000; }
    void trenne(const float* f, float* aus) override {
        std::fill(aus, aus + 8 * 12000, 0.0f);
        for (std::int64_t i = 0; i < 2 * 12000; ++i) {
            aus[i] = 0.25f * f[i];
            aus[4 * 12000 + i] = 0.5f * f[i];
            aus[6 * 12000 + i] = 0.25f * f[i];
        }
    }
};

class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        ordner = kitest::tempOrdner("pool");
        std::filesystem::create_directories(ordner / "Modell.mlmodelc");
        std::filesystem::create_directories(ordner / "ZederStimme.mlmodelc");
        SKIKonfig::setzeGeaendert({});
        SKIKonfig::oeffentlich = true;
        SKIKonfig::setzeErlaubt(true);
        SKIKonfig::setzeWunsch(SKIModul::standard);
        SKIKonfig::setzeZederURL(std::nullopt);
        SKIKonfig::setzeModellURL(ordner / "Modell.mlmodelc");
        SKIPool::Umgebung u;
        u.uhr = std::ref(uhr);
        u.jetztNs = audioUhr;
        u.motorBau = [this](const std::filesystem::path&, SKIModul m, int fs) {
            auto motor = std::make_unique<SKIMotor>(std::make_unique<Teiler>(), m, fs, 3000, 2000, 512, 700,
                                                    0.0, false);
            std::lock_guard g(m_);
            letzter = motor.get();
            ++gebaut;
            return motor;
        };
        u.protokoll = [this](const std::string& z) {
            std::lock_guard g(m_);
            protokoll.push_back(z);
        };
        pool = std::make_unique<SKIPool>(std::move(u));
        SKIKonfig::setzeGeaendert([p = pool.get()] { p->neuBewerten(); });
        SKIEffektBasis::setzeQuelle(pool.get());
    }
    void TearDown() override {
        SKIEffektBasis::setzeQuelle(nullptr);
        SKIKonfig::setzeGeaendert({});
        pool.reset();
        SKIKonfig::setzeModellURL(std::nullopt);
        SKIKonfig::setzeZederURL(std::nullopt);
    }
    bool protokolliert(const std::string& teil) {
        std::lock_guard g(m_);
        for (auto& z : protokoll)
            if (z.find(teil) != std::string::npos) return true;
        return false;
    }
    template <class E> std::unique_ptr<E> effekt(const void* kette, float x = 1.0f, int fs = 44100) {
        auto e = std::make_unique<E>(float(fs));
        e->setzeKettenKennung(kette);
        e->setzeKettenBlock(&bloecke);
        const float p[4] = {x, 0.5f, 0.5f, 0.5f};
        e->setze(p);
        e->setzeAn(true);
        return e;
    }
    void schritt() {
        std::lock_guard g(m_);
        if (letzter) letzter->abwarten();
    }

    std::filesystem::path ordner;
    // The block serial of the test's chains, counted up by each block.
    std::atomic<std::int64_t> bloecke{0};
    Uhr uhr;
    std::mutex m_;
    SKIMotor* letzter = nullptr;
    int gebaut = 0;
    std::vector<std::string> protokoll;
    std::unique_ptr<SKIPool> pool;
};

float ton(std::int64_t i, int k) {
    return float(0.5 * std::sin(0.02 * double(i) + k));
}

} // namespace

TEST_F(Pool, ZweiEffekteEinerKetteTeilenEinenBlock) {
    int kette = 0;
    auto a = effekt<SKIKaraoke>(&kette, 1.0f);
    auto b = effekt<SKINurStimme>(&kette, 1.0f);
    pool->abwarten();
    ASSERT_TRUE(pool->motorDa());
    EXPECT_TRUE(protokolliert("KI (standard): Motor geladen ("));
    const int n = 256;
    std::vector<float> l(n), r(n), la(n), ra(n), lb(n), rb(n);
    const std::int64_t latenz = pool->statistik().latenz;
    std::int64_t pos = 0, zaehlerVorher = 0;
    bool gesehen = false;
    for (int blk = 0; blk < 120; ++blk, pos += n) {
        for (int i = 0; i < n; ++i)
            la[i] = lb[i] = l[i] = ton(pos + i, 0), ra[i] = rb[i] = r[i] = ton(pos + i, 1);
        const auto kiA = a->zaehlKI(), kiB = b->zaehlKI();
        zaehlerVorher = testhilfe::allokationen();
        bloecke.fetch_add(1); // a new block of the chains
        a->prozess(la.data(), ra.data(), n);
        b->prozess(lb.data(), rb.data(), n);
        EXPECT_EQ(testhilfe::allokationen(), zaehlerVorher);
        // Past the switch ramp: both effects on the stems in this block and the last.
        if (kiA > 0 && kiB > 0 && a->zaehlKI() > kiA && b->zaehlKI() > kiB) {
            gesehen = true;
            // Karaoke x = 1: drums + bass + other = ¾ of the input a latency
            // ago; voice only x = 1: the vocals, ¼ of it. One push per block.
            for (int i = 0; i < n; ++i) {
                ASSERT_NEAR(la[i], 0.75f * ton(pos + i - latenz, 0), 1e-5f) << blk;
                ASSERT_NEAR(rb[i], 0.25f * ton(pos + i - latenz, 1), 1e-5f) << blk;
            }
        }
        schritt();
    }
    EXPECT_TRUE(gesehen);
    EXPECT_GT(a->zaehlRueckfall(), 0); // the warm-up took the classic form
}

TEST_F(Pool, UebernahmeNachStilleOderOhneNachfrage) {
    int ketteA = 0, ketteB = 0;
    auto a = effekt<SKIKaraoke>(&ketteA);
    auto b = effekt<SKIKaraoke>(&ketteB);
    pool->abwarten();
    const int n = 128;
    std::vector<float> laut(n, 0.3f), still(n, 0.0f), l(n), r(n);
    std::int64_t gA = 0, gB = 0;
    const auto frag = [&](const void* k, std::int64_t& g, const std::vector<float>& q, bool aktiv) {
        l = q;
        r = q;
        return pool->spuren(k, ++g, l.data(), r.data(), n, 44100, aktiv);
    };
    frag(&ketteA, gA, laut, true); // A takes the free worker
    audioNs += 100'000'000;
    frag(&ketteA, gA, laut, true);
    // B plays too, but A had a signal 0.1 s ago: no take-over.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(frag(&ketteB, gB, laut, true));
    // A goes silent for 0.8 s while still asking: B takes over.
    audioNs += 800'000'000;
    frag(&ketteA, gA, still, true);
    EXPECT_FALSE(frag(&ketteB, gB, laut, true)); // the take-over block itself
    audioNs += 10'000'000;
    frag(&ketteB, gB, laut, true);
    EXPECT_FALSE(frag(&ketteA, gA, laut, true)); // B had a signal just now
    // B stops asking; after 1.5 s even a silent A takes it back.
    audioNs += 1'400'000'000;
    EXPECT_FALSE(frag(&ketteA, gA, still, false));
    audioNs += 200'000'000;
    frag(&ketteA, gA, still, false);
    audioNs += 10'000'000;
    EXPECT_FALSE(frag(&ketteB, gB, laut, false)); // A owns again and was seen now
}

TEST_F(Pool, AndereRateBautNeu) {
    int kette = 0;
    auto a = effekt<SKIKaraoke>(&kette);
    pool->abwarten();
    ASSERT_EQ(pool->statistik().rate, 44100);
    auto b = effekt<SKIKaraoke>(&kette, 1.0f, 48000);
    pool->abwarten();
    const int n = 256;
    std::vector<float> l(n, 0.4f), r(n, 0.4f);
    // A chain at 48 kHz takes over after the old owner's silence.
    audioNs += 2'000'000'000;
    bloecke.fetch_add(1); // a new block of the chains
    b->prozess(l.data(), r.data(), n);
    kitest::warteBis([&] { return pool->statistik().rate == 48000; });
    EXPECT_EQ(pool->statistik().rate, 48000);
    EXPECT_TRUE(protokolliert("KI: Motor freigegeben (andere Abtastrate (48000 Hz))"));
    EXPECT_EQ(gebaut, 2);
}

TEST_F(Pool, AbbauNachDreissigSekundenLeerlauf) {
    int kette = 0;
    auto a = effekt<SKIKaraoke>(&kette);
    pool->abwarten();
    a.reset();
    pool->abwarten();
    uhr.ns += std::chrono::nanoseconds(20s).count();
    pool->wecken();
    pool->abwarten();
    a = effekt<SKIKaraoke>(&kette);
    pool->abwarten();
    EXPECT_TRUE(pool->motorDa());
    a.reset();
    pool->abwarten();
    uhr.ns += std::chrono::nanoseconds(31s).count();
    pool->wecken();
    // The line is written once the worker has finished.
    EXPECT_TRUE(kitest::warteBis([&] { return protokolliert("KI: Motor freigegeben (nach Leerlauf)"); }));
    EXPECT_FALSE(pool->motorDa());
    EXPECT_EQ(gebaut, 1);
    a = effekt<SKIKaraoke>(&kette);
    pool->abwarten();
    EXPECT_TRUE(pool->motorDa());
    EXPECT_EQ(gebaut, 2);
}

TEST_F(Pool, ModulWechselUndVerbot) {
    int kette = 0;
    auto beat = effekt<SKIBeatPause>(&kette, 1.0f);
    pool->abwarten();
    EXPECT_TRUE(pool->vierSpuren());
    SKIKonfig::setzeZederURL(ordner / "ZederStimme.mlmodelc");
    SKIKonfig::setzeWunsch(SKIModul::hochwertig);
    pool->abwarten();
    EXPECT_TRUE(protokolliert("KI: Motor freigegeben (anderes KI-Modul gewählt)"));
    EXPECT_TRUE(protokolliert("KI (hochwertig): Motor geladen"));
    EXPECT_FALSE(pool->vierSpuren());
    // Beat pause with only vocals and accompaniment: the sound stays as it is.
    const int n = 256;
    std::vector<float> l(n), r(n);
    for (int blk = 0; blk < 80; ++blk) {
        for (int i = 0; i < n; ++i)
            l[i] = r[i] = ton(blk * n + i, 0);
        const auto vorher = l;
        bloecke.fetch_add(1); // a new block of the chains
        beat->prozess(l.data(), r.data(), n);
        ASSERT_EQ(l, vorher);
        schritt();
    }
    EXPECT_EQ(beat->zaehlKI(), 0);
    // Not allowed: the worker goes and nothing is built.
    SKIKonfig::setzeErlaubt(false);
    pool->abwarten();
    EXPECT_FALSE(pool->motorDa());
    EXPECT_TRUE(protokolliert("KI: Motor freigegeben (Einstellung geändert)"));
    EXPECT_FALSE(beat->laeuftImmerMit());
    EXPECT_FALSE(SKIEffektBasis::kiMoeglich.load());
}

TEST_F(Pool, RampeBeimWechselAufDieStems) {
    int kette = 0;
    auto k = effekt<SKIKaraoke>(&kette, 0.0f); // x = 0: the rebuilt full mix
    pool->abwarten();
    const int n = 512;
    std::vector<float> l(n), r(n);
    float letzter = 0;
    for (int blk = 0; blk < 200; ++blk) {
        for (int i = 0; i < n; ++i)
            l[i] = r[i] = ton(blk * n + i, 0);
        const auto vorher = k->zaehlKI();
        bloecke.fetch_add(1); // a new block of the chains
        k->prozess(l.data(), r.data(), n);
        if (vorher == 0 && k->zaehlKI() == 1) {
            // First block from the stems: starts at the last output sample
            // and reaches the stem mix at sample 256.
            const float* s[4] = {pool->spur(0), pool->spur(1), pool->spur(2), pool->spur(3)};
            const float mix0 = s[0][0] + s[1][0] + s[2][0] + s[3][0];
            EXPECT_NEAR(l[0], letzter + (mix0 - letzter) / 256.0f, 1e-6f);
            const float mix255 = s[0][255] + s[1][255] + s[2][255] + s[3][255];
            EXPECT_NEAR(l[255], mix255, 1e-6f);
            return;
        }
        letzter = l[n - 1];
        schritt();
    }
    FAIL() << "no block came from the stems";
}

TEST_F(Pool, SchlagzeugEffekteAufDenStems) {
    // The split gives drums ¼, bass 0, other ½, vocals ¼ of the input one
    // latency earlier; beat pause keeps (1 − x)·drums and the rest, drums
    // only keeps the drums and (1 − x) of the rest.
    const float d = 0.25f, b = 0.0f, o = 0.5f, v = 0.25f;
    struct Fall {
        const char* name;
        std::function<std::unique_ptr<SKIEffektBasis>(const void*, float)> neu;
        std::function<float(float)> anteil;
    };
    const std::vector<Fall> faelle = {
        {"beat pause", [&](const void* k, float x) { return effekt<SKIBeatPause>(k, x); },
         [&](float x) { return (1 - x) * d + b + o + v; }},
        {"drums only", [&](const void* k, float x) { return effekt<SKINurSchlagzeug>(k, x); },
         [&](float x) { return d + (1 - x) * (b + o + v); }},
    };
    std::array<int, 4> ketten{};
    int fall = 0;
    for (const Fall& f : faelle) {
        for (float x : {1.0f, 0.5f}) {
            SCOPED_TRACE(std::string(f.name) + " x=" + std::to_string(x));
            // A new chain: the previous one went quiet long ago and gives way.
            audioNs += 2'000'000'000;
            auto e = f.neu(&ketten[fall++], x);
            pool->abwarten();
            const int n = 256;
            std::vector<float> l(n), r(n);
            const std::int64_t latenz = pool->statistik().latenz;
            int geprueft = 0;
            for (int blk = 0; blk < 120; ++blk) {
                const std::int64_t pos = std::int64_t(blk) * n;
                for (int i = 0; i < n; ++i)
                    l[i] = ton(pos + i, 0), r[i] = ton(pos + i, 1);
                const auto ki = e->zaehlKI();
                const auto allok = testhilfe::allokationen();
                bloecke.fetch_add(1); // a new block of the chains
                e->prozess(l.data(), r.data(), n);
                EXPECT_EQ(testhilfe::allokationen(), allok);
                if (ki > 0 && e->zaehlKI() > ki) { // on the stems, past the switch ramp
                    ++geprueft;
                    for (int i = 0; i < n; ++i) {
                        ASSERT_NEAR(l[i], f.anteil(x) * ton(pos + i - latenz, 0), 1e-5f) << blk;
                        ASSERT_NEAR(r[i], f.anteil(x) * ton(pos + i - latenz, 1), 1e-5f) << blk;
                    }
                }
                audioNs += 5'000'000;
                schritt();
            }
            EXPECT_GT(geprueft, 10);
        }
    }
}

TEST_F(Pool, StimmenHallAufDenStems) {
    // The rebuilt mix is the input one latency earlier; on top comes the
    // reverberation of the vocal stem's mono sum, 1.6·p3 strong.
    int kette = 0;
    auto e = effekt<SKIStimmenHall>(&kette, 1.0f); // p = (1, ½, ½, ½)
    pool->abwarten();
    SHall hall(44100.0f);
    const float hp[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    hall.setze(hp);
    const float g = 1.6f * 0.5f;
    const int n = 512;
    std::vector<float> l(n), r(n), vin(n), tl(n), tr(n);
    const std::int64_t latenz = pool->statistik().latenz;
    int geprueft = 0;
    float hallSpitze = 0.0f;
    for (int blk = 0; blk < 100; ++blk) {
        const std::int64_t pos = std::int64_t(blk) * n;
        for (int i = 0; i < n; ++i)
            l[i] = ton(pos + i, 0), r[i] = ton(pos + i, 1);
        const auto ki = e->zaehlKI();
        bloecke.fetch_add(1); // a new block of the chains
        e->prozess(l.data(), r.data(), n);
        if (e->zaehlKI() > ki) {
            const float* stimme = pool->spur(3);
            for (int i = 0; i < n; ++i)
                vin[i] = tl[i] = tr[i] = (stimme[i] + stimme[n + i]) / 2;
            hall.prozess(tl.data(), tr.data(), n);
            if (ki > 0) { // past the switch ramp
                ++geprueft;
                for (int i = 0; i < n; ++i) {
                    const float zusatzL = (tl[i] - vin[i]) * g, zusatzR = (tr[i] - vin[i]) * g;
                    hallSpitze = std::max(hallSpitze, std::fabs(zusatzL));
                    ASSERT_NEAR(l[i], ton(pos + i - latenz, 0) + zusatzL, 1e-4f) << blk;
                    ASSERT_NEAR(r[i], ton(pos + i - latenz, 1) + zusatzR, 1e-4f) << blk;
                }
            }
        }
        schritt();
    }
    EXPECT_GT(geprueft, 10);
    EXPECT_GT(hallSpitze, 1e-2f);
}

TEST_F(Pool, AusgeschaltetHaeltDenMotorWarm) {
    // An effect that is off feeds the worker and owns it, so switching it on
    // finds stems at once instead of the fallback's warm-up.
    int kette = 0;
    auto e = effekt<SKINurSchlagzeug>(&kette, 1.0f);
    e->setzeAn(false);
    pool->abwarten();
    const int n = 256;
    std::vector<float> l(n), r(n);
    std::int64_t pos = 0;
    for (int blk = 0; blk < 80; ++blk, pos += n) {
        for (int i = 0; i < n; ++i)
            l[i] = ton(pos + i, 0), r[i] = ton(pos + i, 1);
        const auto vorher = l;
        bloecke.fetch_add(1); // a new block of the chains
        e->prozess(l.data(), r.data(), n);
        ASSERT_EQ(l, vorher) << blk;
        schritt();
    }
    EXPECT_EQ(e->zaehlKI() + e->zaehlRueckfall(), 0);
    e->setzeAn(true);
    const std::int64_t latenz = pool->statistik().latenz;
    for (int blk = 0; blk < 2; ++blk, pos += n) {
        for (int i = 0; i < n; ++i)
            l[i] = ton(pos + i, 0), r[i] = ton(pos + i, 1);
        bloecke.fetch_add(1); // a new block of the chains
        e->prozess(l.data(), r.data(), n);
        schritt();
    }
    EXPECT_EQ(e->zaehlKI(), 2);
    EXPECT_EQ(e->zaehlRueckfall(), 0);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(l[i], 0.25f * ton(pos - n + i - latenz, 0), 1e-5f);
}

/*
 * Tests the service that queues separation jobs, runs them one after another on a worker and hands
 * the stems to callbacks. The fixture replaces the kernel, the clock and the cache folder: Kern
 * passes the input on as vocals, Uhr moves only when a test moves it, and Tor can hold the kernel
 * in the middle of a job. Holding the first job is what lets a test build up a queue in a known
 * state; opening the gate then lets everything run. Results are read from the job objects and from
 * Sammler, which keeps the order of the callbacks.
 */
#include "main/ki/SPlayerStemsDienst.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SKITrenner.h"
#include "main/ki/SPlayerStemsMerkliste.h"
#include "tests/ki/KIModellBau.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Both channels lie in one buffer, each with 4096 silent frames before and after it. For 20000
// frames a channel takes 28192 values, so l starts at 4096 and r at 32288. l and r point into
// basis, so a copied Titel would still point at the original's samples; the tests share it through
// a shared_ptr instead.
struct Titel {
    explicit Titel(std::int64_t n) : frames(n), basis(std::size_t(2 * (n + 8192)), 0.0f) {
        l = basis.data() + 4096;
        r = basis.data() + n + 8192 + 4096;
        for (std::int64_t i = 0; i < n; ++i)
            l[i] = r[i] = 0.1f * float(i % 13);
    }
    std::int64_t frames;
    std::vector<float> basis;
    float* l;
    float* r;
    std::optional<std::filesystem::path> url;
};

// A gate the test opens; the kernel waits at it on its first window.
struct Tor {
    std::mutex m;
    std::condition_variable cv;
    // Open from the start, so tests that do not care about the order run straight through.
    bool offen = true;
    // Counts arrivals and is not set back, so bisEinerWartet only helps for the first job of a
    // test, with the gate closed before that job is ordered.
    std::atomic<int> angekommen{0};
    // Until the running job stands at the gate.
    void bisEinerWartet() {
        kitest::warteBis([this] { return angekommen > 0; });
    }
    void schliessen() {
        std::lock_guard g(m);
        offen = false;
    }
    void oeffnen() {
        {
            std::lock_guard g(m);
            offen = true;
        }
        cv.notify_all();
    }
    void warten() {
        // Counted before the wait; otherwise the test could not learn that the kernel has arrived
        // while the gate is closed.
        ++angekommen;
        std::unique_lock l(m);
        cv.wait(l, [this] { return offen; });
    }
};

class Kern final : public SKITrenner {
public:
    // Holds a reference only, so the gate has to outlive the service that owns the kernel. The
    // fixture declares tor before dienst for this.
    explicit Kern(Tor& t) : tor_(t) {}
    std::int64_t seg() const noexcept override { return 8000; }
    void trenne(const float* f, float* aus) override {
        tor_.warten();
        std::fill(aus, aus + 8 * 8000, 0.0f);
        std::copy(f, f + 2 * 8000, aus + 6 * 8000);
    }

private:
    Tor& tor_;
};

struct Uhr {
    // Atomic because the test moves the time while the service's worker may read it.
    std::atomic<std::int64_t> ns{1'000'000'000};
    std::chrono::steady_clock::time_point operator()() const {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns.load()));
    }
};

// Collects the callbacks' results in order, with a name each.
struct Sammler {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::string, std::shared_ptr<SPlayerStems>>> rufe;
    SStemsRueckruf fuer(std::string name) {
        // The callback keeps this object's address, so a Sammler must live until its jobs have
        // ended.
        return [this, name](std::shared_ptr<SPlayerStems> s) {
            {
                std::lock_guard g(m);
                rufe.emplace_back(name, std::move(s));
            }
            cv.notify_all();
        };
    }
    void warteAuf(std::size_t n) {
        std::unique_lock l(m);
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(cv.wait_for(l, 30s, [&] { return rufe.size() >= n; }));
    }
};

class Dienst : public ::testing::Test {
protected:
    void SetUp() override {
        ordner = kitest::tempOrdner("dienst");
        SPlayerStemsMerkliste::setzeWurzel(ordner / "Stems");
        modell = ordner / "Modell.mlmodelc";
        std::filesystem::create_directories(modell);
        SPlayerStemsDienst::Umgebung u;
        // Passed by reference: the atomic makes Uhr impossible to copy, and the service has to see
        // the time the test sets later.
        u.uhr = std::ref(uhr);
        // Counts each load, so tests can tell a kept kernel from a new one. A folder named kaputt
        // stands for a model that cannot be loaded.
        u.kernBau = [this](const std::filesystem::path& p) -> std::unique_ptr<SKITrenner> {
            ++ladungen;
            if (p.filename() == "kaputt") throw SKIModellFehler("kaputt");
            return std::make_unique<Kern>(tor);
        };
        dienst = std::make_unique<SPlayerStemsDienst>(std::move(u));
        dienst->setzeModellURL(modell);
        dienst->setzeSchritt(3000, 1500);
    }
    void TearDown() override {
        // The gate opens first, because a kernel still held there would keep the worker from
        // ending while the service is destroyed.
        tor.oeffnen();
        dienst.reset();
    }
    std::shared_ptr<Titel> titel(std::int64_t n = 20000, std::optional<std::string> datei = std::nullopt) {
        auto t = std::make_shared<Titel>(n);
        if (datei) {
            t->url = ordner / *datei;
            // An existing file is left alone. Two tracks of the same name thus share one unchanged
            // file, and with it the cache entry.
            if (!std::filesystem::exists(*t->url)) std::ofstream(*t->url) << "x";
        }
        return t;
    }
    void fertig() {
        // The gate has to open before the wait, or abwarten would wait for a job that cannot go
        // on.
        tor.oeffnen();
        dienst->abwarten();
    }

    std::filesystem::path ordner, modell;
    Uhr uhr;
    Tor tor;
    std::atomic<int> ladungen{0};
    std::unique_ptr<SPlayerStemsDienst> dienst;
};

} // namespace

TEST_F(Dienst, GleicherTitelWirdAngeschlossenVorrangSortiert) {
    Sammler s;
    tor.schliessen();
    auto a = titel(), b = titel(), c = titel(), d = titel();
    const auto ja = dienst->bestelle(SStemTitel::von(a), false, s.fuer("a"));
    // Only once a stands at the gate is it certain to be the running job, and the order of the
    // others is decided among waiting ones.
    tor.bisEinerWartet();
    const auto jb = dienst->bestelle(SStemTitel::von(b), false, s.fuer("b"));
    const auto jc = dienst->bestelle(SStemTitel::von(c), false, s.fuer("c"));
    // Joining the waiting job returns it; priority moves it ahead of b, never
    // ahead of the running a.
    EXPECT_EQ(dienst->bestelle(SStemTitel::von(c), true, s.fuer("c2")), jc);
    EXPECT_EQ(dienst->bestelle(SStemTitel::von(a), true), ja);
    // At this point a runs and c waits ahead of b. A new order with priority goes to the very
    // front of the waiting ones, so d also passes c, which got its priority earlier.
    const auto jd = dienst->bestelle(SStemTitel::von(d), true, s.fuer("d"));
    // Four jobs, the running one included, but five callbacks: c2 joined the job of c and is
    // called right after it with the same stems.
    EXPECT_EQ(dienst->anzahl(), 4);
    fertig();
    s.warteAuf(5);
    std::vector<std::string> reihe;
    for (auto& [n, st] : s.rufe)
        reihe.push_back(n);
    EXPECT_EQ(reihe, (std::vector<std::string>{"a", "d", "c", "c2", "b"}));
    EXPECT_EQ(s.rufe[2].second, s.rufe[3].second);
    ASSERT_TRUE(jc->ergebnis());
    EXPECT_EQ(jc->ergebnis(), s.rufe[2].second);
    EXPECT_EQ(jc->fortschritt(), 1.0);
    EXPECT_FALSE(jc->ausMerkliste());
    // One load serves all four jobs.
    EXPECT_EQ(ladungen, 1);
    EXPECT_EQ(dienst->anzahl(), 0);
    EXPECT_TRUE(jd->fertig() && jb->fertig());
}

TEST_F(Dienst, AbgebrochenerAuftragWirdNichtAngeschlossen) {
    Sammler s;
    tor.schliessen();
    auto laeuft = titel(), t = titel();
    dienst->bestelle(SStemTitel::von(laeuft), false);
    tor.bisEinerWartet();
    const auto alt = dienst->bestelle(SStemTitel::von(t), false, s.fuer("alt"));
    alt->abbrechen();
    // Joining the cancelled job would give this caller no stems, so the order has to create a new
    // one. The old job keeps its place and still calls its callback, with null.
    const auto neu = dienst->bestelle(t, false, s.fuer("neu")); // the shared track itself
    EXPECT_NE(neu, alt);
    fertig();
    s.warteAuf(2);
    EXPECT_EQ(s.rufe[0].first, "alt");
    EXPECT_FALSE(s.rufe[0].second);
    EXPECT_TRUE(alt->fertig() && alt->abgebrochen());
    EXPECT_FALSE(alt->fehler());
    EXPECT_FALSE(alt->ergebnis());
    EXPECT_TRUE(s.rufe[1].second);

    // Cancelling everything while one runs: no stems, no error.
    tor.schliessen();
    auto x = titel(), y = titel();
    const auto jx = dienst->bestelle(SStemTitel::von(x), false);
    const auto jy = dienst->bestelle(SStemTitel::von(y), false);
    // The test does not wait for jx to reach the gate, so the cancel may meet it waiting or
    // running. The outcome must be the same either way.
    dienst->alleAbbrechen();
    fertig();
    for (const auto& j : {jx, jy}) {
        EXPECT_TRUE(j->fertig());
        EXPECT_FALSE(j->ergebnis());
        EXPECT_FALSE(j->fehler());
    }
}

TEST_F(Dienst, ZweiterTitelDerselbenDateiKommtAusDerMerkliste) {
    auto eins = titel(20000, "lied.wav"), zwei = titel(20000, "lied.wav");
    const auto j1 = dienst->bestelle(SStemTitel::von(eins), false);
    // Two track objects are two jobs, even for one file. The second finds the stems that the first
    // has stored when its turn comes.
    const auto j2 = dienst->bestelle(SStemTitel::von(zwei), false);
    EXPECT_NE(j1, j2);
    fertig();
    EXPECT_FALSE(j1->ausMerkliste());
    EXPECT_TRUE(j2->ausMerkliste());
    EXPECT_EQ(j2->fortschritt(), 1.0);
    ASSERT_TRUE(j2->ergebnis());
    // Stem 3 is the vocals, rows 6 and 7 of the kernel, which here equal the input. Sample 12 is
    // the peak, 0.1 * 12 = 1.2; the tolerance leaves room for the 16-bit storage.
    EXPECT_NEAR(j2->ergebnis()->zeile(3, 0)[12], eins->l[12], 1e-3f);

    // A cached track is served even without a model.
    dienst->setzeModellURL(ordner / "fehlt");
    // The configured model goes as well, so no other path to a kernel is left and j3 can only come
    // from the cache.
    SKIKonfig::setzeModellURL(std::nullopt);
    auto drei = titel(20000, "lied.wav");
    const auto j3 = dienst->bestelle(SStemTitel::von(drei), false);
    dienst->abwarten();
    EXPECT_TRUE(j3->ausMerkliste());
}

TEST_F(Dienst, Fehlerfaelle) {
    struct Fall {
        std::filesystem::path modell;
        std::int64_t frames;
        const char* fehler;
    };
    std::filesystem::create_directories(ordner / "kaputt");
    SKIKonfig::setzeModellURL(std::nullopt);
    // One case for each stage: no model folder, a model whose loading throws, and a track without
    // frames, for which the model itself is fine.
    for (const auto& f : {Fall{ordner / "fehlt", 1000, "kein KI-Modell installiert"},
                          Fall{ordner / "kaputt", 1000, "Modell nicht ladbar: kaputt"},
                          Fall{modell, 0, "Trennung fehlgeschlagen"}}) {
        dienst->setzeModellURL(f.modell);
        Sammler s;
        const auto j = dienst->bestelle(SStemTitel::von(titel(f.frames)), false, s.fuer("x"));
        s.warteAuf(1);
        // s ends with this round of the loop, so the job must be through before that.
        dienst->abwarten();
        EXPECT_EQ(j->fehler(), std::optional<std::string>(f.fehler));
        EXPECT_FALSE(s.rufe[0].second);
        EXPECT_TRUE(j->fertig());
    }
}

TEST_F(Dienst, BeendeterAuftragRuftEinenSpaetenBestellerAuch) {
    std::promise<std::shared_ptr<SPlayerStems>> spaet;
    auto t = titel();
    dienst->bestelle(SStemTitel::von(t), false, [&](std::shared_ptr<SPlayerStems>) {
        // Still the running job, already ended.
        dienst->bestelle(SStemTitel::von(t), false,
                         [&](std::shared_ptr<SPlayerStems> s) { spaet.set_value(s); });
    });
    auto f = spaet.get_future();
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(f.get());
}

TEST_F(Dienst, KernBleibtEineMinute) {
    dienst->bestelle(SStemTitel::von(titel()), false);
    dienst->abwarten();
    EXPECT_TRUE(dienst->kernGeladen());
    // The clock starts at 1 s, so this is 60 s, 59 after the first job: still under the minute.
    // Moving the test clock wakes nobody, hence wecken.
    uhr.ns += std::chrono::nanoseconds(59s).count();
    dienst->wecken();
    dienst->bestelle(SStemTitel::von(titel()), false);
    dienst->abwarten();
    EXPECT_EQ(ladungen, 1);
    // The release was called off by that job and scheduled anew after it.
    uhr.ns += std::chrono::nanoseconds(59s).count();
    dienst->wecken();
    dienst->abwarten();
    EXPECT_TRUE(dienst->kernGeladen());
    // 121 s is 61 after the second job, so the kernel goes. The worker releases it on its own
    // thread, hence the wait before the check.
    uhr.ns += std::chrono::nanoseconds(2s).count();
    dienst->wecken();
    kitest::warteBis([&] { return !dienst->kernGeladen(); });
    EXPECT_FALSE(dienst->kernGeladen());
    dienst->bestelle(SStemTitel::von(titel()), false);
    dienst->abwarten();
    EXPECT_EQ(ladungen, 2);
}

/*
 * Tests the AI effects against a synthetic stem source instead of a real separation engine. The
 * fixture installs the source; an effect's prozess asks it for the current block, the source
 * synthesises stems, and a Modell then computes the expected output from those same stems or from
 * the fallback. The source keeps just one block, so the model has to read it after prozess and
 * before the next block. Further tests run the effects inside a SoundKette, where chain identity
 * and block number decide when new stems are made, and check the SKIMischung rules directly.
 */
#include "main/klang/SKIEffektBasis.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SMitteMaschine.h"
#include "main/klang/SZeitEffekte.h"
#include "main/klang/SoundKette.h"
#include "tests/hilfe/AllokationsZaehler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Parameter = SEffekt::Parameter;
constexpr int maxBlock = SKIEffektBasis::maxBlock;

// Four stems of distinct pitch and level, left and right apart.
float stemSignal(int s, int k, std::int64_t t) {
    static constexpr float pegel[4] = {0.3f, 0.2f, 0.25f, 0.35f};
    static constexpr double schritt[4] = {0.05, 0.011, 0.031, 0.07};
    // t counts frames from the start of the run, so consecutive blocks join without a jump. The
    // 1.3 rad offset sets the right channel apart from the left.
    return pegel[s] * float(std::sin(schritt[s] * double(t) + 1.3 * k + s));
}

// Stands in for the separation engine: every push hands out the next frames
// of synthesised stems, and each request is recorded.
class StemQuelle final : public SKIStemQuelle {
public:
    StemQuelle() {
        // One vector holds both channels, hence twice maxBlock. A longer request would write past
        // the end, so the effects have to cap n themselves.
        for (auto& s : spur_)
            s.assign(2 * maxBlock, 0.0f);
    }
    void anmelden() override { ++anmeldungen; }
    void abmelden() override { ++abmeldungen; }
    void setzeKettenRate(int fs) noexcept override { kettenRate = fs; }
    bool moeglich() const noexcept override { return moeglichJetzt; }
    // Records each request but makes stems only when the block number changes, so several effects
    // of one chain share one set. The audio pointers are ignored: these stems do not depend on the
    // input.
    bool spuren(const void* kette, std::int64_t block, const float*, const float*, int n, int rate,
                bool aktiv) noexcept override {
        ++rufe;
        letzteKette = kette;
        letzteRate = rate;
        letztesN = n;
        letztesAktiv = aktiv;
        // letzterBlock starts at 0, so a run must number its first block differently, or that
        // block would find the old contents.
        if (block != letzterBlock) { // first effect of the chain in this block
            // Left occupies the first n values and right the next n: with n = 300, right frame 0
            // is at index 300. Readers must use the same n as the request.
            for (int s = 0; s < 4; ++s)
                for (int k = 0; k < 2; ++k)
                    for (int i = 0; i < n; ++i)
                        spur_[s][k * n + i] = signal(s, k, pos + i);
            // Advances even if geben is false, so the stem signal moves on during fallback blocks
            // too.
            pos += n;
            ++erzeugt;
            letzterBlock = block;
        }
        return geben;
    }
    bool vierSpuren() const noexcept override { return vier; }
    const float* spur(int s) const noexcept override { return spur_[s].data(); }

    // Tests replace this to silence or move single stems; the arguments are stem, channel and
    // absolute frame.
    std::function<float(int, int, std::int64_t)> signal = stemSignal;
    // The prepared answers: geben for spuren, vier for vierSpuren, moeglichJetzt for moeglich.
    bool geben = true, vier = true, moeglichJetzt = true;
    int anmeldungen = 0, abmeldungen = 0, kettenRate = 0;
    int rufe = 0, letzteRate = 0, letztesN = 0;
    bool letztesAktiv = false;
    const void* letzteKette = nullptr;
    // erzeugt counts blocks of stems actually made, whereas rufe counts requests. Two effects over
    // four blocks give 4 and 8.
    std::int64_t erzeugt = 0, pos = 0, letzterBlock = 0;

private:
    std::array<std::vector<float>, 4> spur_;
};

struct Block {
    std::vector<float> l, r;
    // ab is the absolute frame of the first sample; passing blk * n makes successive blocks
    // continue one signal.
    explicit Block(int n, std::int64_t ab = 0) : l(n), r(n) {
        // The plain input differs from every stem mix, so a mix cannot pass
        // for the input.
        for (int i = 0; i < n; ++i) {
            l[i] = 0.4f * float(std::sin(0.013 * double(ab + i)));
            r[i] = -0.3f * float(std::cos(0.017 * double(ab + i)));
        }
    }
};

// What a kind's output should be: from the stems, or from its fallback.
class Modell {
public:
    virtual ~Modell() = default;
    // Overwrites l and r with the expected output for the block the source currently holds. n must
    // be the frame count of that request.
    virtual void stems(const StemQuelle& q, int n, float* l, float* r) = 0;
    // Works in place: l and r hold the plain input on entry.
    virtual void rueckfall(float* l, float* r, int n) = 0;
};

// Weighted stems d, b, o, v; the fallback is the classic effect or nothing.
class MischModell final : public Modell {
public:
    MischModell(std::array<float, 4> w, std::unique_ptr<SEffekt> klassisch)
        : w_(w), klassisch_(std::move(klassisch)) {}
    void stems(const StemQuelle& q, int n, float* l, float* r) override {
        for (int i = 0; i < n; ++i) {
            l[i] = r[i] = 0.0f;
            for (int s = 0; s < 4; ++s) {
                // Channel right starts at n, following the layout that StemQuelle writes.
                l[i] += w_[s] * q.spur(s)[i];
                r[i] += w_[s] * q.spur(s)[n + i];
            }
        }
    }
    void rueckfall(float* l, float* r, int n) override {
        // Without a classic effect the input stays as it is, which is the expected fallback of
        // beatPause and nurSchlagzeug.
        if (klassisch_) klassisch_->prozess(l, r, n);
    }

private:
    std::array<float, 4> w_;
    std::unique_ptr<SEffekt> klassisch_;
};

// The rebuilt mix plus 1.6·p3 times the reverberation of the vocals' mono sum
// through a reverb set to (p0, p1, p2, 1); the fallback changes nothing.
class HallModell final : public Modell {
public:
    // The buffers hold maxBlock frames, so stems must not be called with a larger n.
    HallModell(float fs, const Parameter& p)
        : hall_(fs), g_(1.6f * p[3]), vin_(maxBlock), tl_(maxBlock), tr_(maxBlock) {
        // The fourth value is fixed at 1 and the level p[3] acts through g_ instead: a level of
        // 0.6 gives a factor of 0.96.
        const float w[4] = {p[0], p[1], p[2], 1.0f};
        hall_.setze(w);
    }
    void stems(const StemQuelle& q, int n, float* l, float* r) override {
        const float *d = q.spur(0), *b = q.spur(1), *o = q.spur(2), *v = q.spur(3);
        for (int i = 0; i < n; ++i) {
            // Both reverb inputs get the same mono sum. vin_ keeps a copy because the reverb
            // overwrites tl_ and tr_.
            vin_[i] = tl_[i] = tr_[i] = (v[i] + v[n + i]) / 2;
            l[i] = d[i] + b[i] + o[i] + v[i];
            r[i] = d[n + i] + b[n + i] + o[n + i] + v[n + i];
        }
        hall_.prozess(tl_.data(), tr_.data(), n);
        for (int i = 0; i < n; ++i) {
            // Subtracting the dry voice leaves what the reverb added, so the voice is not counted
            // twice on top of the rebuilt mix.
            l[i] += (tl_[i] - vin_[i]) * g_;
            r[i] += (tr_[i] - vin_[i]) * g_;
        }
    }
    void rueckfall(float*, float*, int) override {}

private:
    SHall hall_;
    float g_;
    std::vector<float> vin_, tl_, tr_;
};

// One row per effect kind: how to recognise its class, which parameters the factory gives it and
// how to build the model of its output. The table-driven tests run over these rows.
struct Art {
    const char* name;
    SEffektArt art;
    bool (*istKlasse)(const SEffekt*);
    Parameter standard;
    // If true, the kind must fall back whenever the source reports that it lacks four separate
    // stems, even though spuren succeeded.
    bool braucht4Spuren;
    std::function<std::unique_ptr<Modell>(float fs, const Parameter& p)> modell;
};

// A null pointer yields false, so a factory that returns nothing also fails the class check.
template <class T> bool ist(const SEffekt* e) {
    return dynamic_cast<const T*>(e) != nullptr;
}

constexpr Parameter misch{1.0f, 0.5f, 0.5f, 0.5f};

// Stem weights (drums, bass, other, vocals) at strength x, as each kind mixes.
std::array<float, 4> gewichte(SEffektArt art, float x) {
    // Strength 0 gives weight 1 for all four stems, the full mix; strength 1 removes the unwanted
    // ones. Karaoke at 0.25 keeps the vocals at 0.75.
    switch (art) {
    case SEffektArt::karaoke:
        return {1, 1, 1, 1 - x};
    case SEffektArt::nurStimme:
        return {1 - x, 1 - x, 1 - x, 1};
    case SEffektArt::beatPause:
        return {1 - x, 1, 1, 1};
    case SEffektArt::nurSchlagzeug:
        return {1, 1 - x, 1 - x, 1 - x};
    default:
        // stimmenHall is no weighted mix and has HallModell instead.
        return {0, 0, 0, 0};
    }
}

// Builds the classic effect with the same parameters as the AI effect under test, so both
// fallbacks can be compared sample by sample.
template <class Klassisch> std::unique_ptr<SEffekt> klassischMit(float fs, const Parameter& p) {
    auto k = std::make_unique<Klassisch>(fs);
    k->setze(p);
    return k;
}

// stimmenHall has to stay the last row, because its own tests fetch it with back().
const std::vector<Art>& arten() {
    static const std::vector<Art> alle = {
        {"karaoke", SEffektArt::karaoke, ist<SKIKaraoke>, misch, false,
         [](float fs, const Parameter& p) {
             return std::make_unique<MischModell>(gewichte(SEffektArt::karaoke, p[0]),
                                                  klassischMit<SKaraoke>(fs, p));
         }},
        {"nurStimme", SEffektArt::nurStimme, ist<SKINurStimme>, misch, false,
         [](float fs, const Parameter& p) {
             return std::make_unique<MischModell>(gewichte(SEffektArt::nurStimme, p[0]),
                                                  klassischMit<SNurStimme>(fs, p));
         }},
        {"beatPause", SEffektArt::beatPause, ist<SKIBeatPause>, misch, true,
         [](float, const Parameter& p) {
             return std::make_unique<MischModell>(gewichte(SEffektArt::beatPause, p[0]), nullptr);
         }},
        {"nurSchlagzeug", SEffektArt::nurSchlagzeug, ist<SKINurSchlagzeug>, misch, true,
         [](float, const Parameter& p) {
             return std::make_unique<MischModell>(gewichte(SEffektArt::nurSchlagzeug, p[0]), nullptr);
         }},
        {"stimmenHall",
         SEffektArt::stimmenHall,
         ist<SKIStimmenHall>,
         {0.6f, 0.45f, 0.8f, 0.6f},
         false,
         [](float fs, const Parameter& p) { return std::make_unique<HallModell>(fs, p); }},
    };
    return alle;
}

// Returns null if the factory's product is not an SKIEffektBasis. The factory delivers effects
// switched off, so this turns them on.
std::shared_ptr<SKIEffektBasis> baue(const Art& a, float fs, const Parameter& p) {
    auto e = std::dynamic_pointer_cast<SKIEffektBasis>(SEffektFabrik::neu(a.art, fs));
    if (e) {
        e->setze(p);
        e->setzeAn(true);
    }
    return e;
}

// Largest absolute difference over von up to but not including bis. An empty range gives 0 and so
// passes any limit.
float spitzeAbweichung(const std::vector<float>& a, const float* b, int von, int bis) {
    float m = 0.0f;
    for (int i = von; i < bis; ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

class KIStemEffekt : public ::testing::Test {
protected:
    // The source is registered globally for all AI effects, not per object, so it must be in place
    // before a test creates one.
    void SetUp() override { SKIEffektBasis::setzeQuelle(&q); }
    void TearDown() override {
        // q dies with the fixture, so the global pointer is cleared first. Effects local to a test
        // body are gone by then and have deregistered from q.
        SKIEffektBasis::setzeQuelle(nullptr);
        // Also global, and changed by one of the tests; left set, it would leak into later ones.
        SKIEffektBasis::kiMoeglich = false;
    }
    // A fresh effect starts a fresh run of stems: its block counter is 0.
    std::shared_ptr<SKIEffektBasis> neu(const Art& a, float fs, const Parameter& p) {
        q.erzeugt = 0;
        q.pos = 0;
        q.letzterBlock = 0;
        return baue(a, fs, p);
    }
    StemQuelle q;
};

} // namespace

TEST_F(KIStemEffekt, FabrikMachtJedeArtAusgeschaltetUndAngemeldet) {
    for (const Art& a : arten()) {
        SCOPED_TRACE(a.name);
        const int vorher = q.anmeldungen;
        // The fraction separates cutting from rounding: the rate passed on must be 48000, not
        // 48001.
        auto e = SEffektFabrik::neu(a.art, 48000.7f);
        ASSERT_TRUE(a.istKlasse(e.get()));
        EXPECT_FALSE(e->an());
        EXPECT_TRUE(e->blendetEin());
        EXPECT_FALSE(e->immerLaufen());
        EXPECT_EQ(e->p(), a.standard);
        EXPECT_EQ(q.anmeldungen, vorher + 1);
        EXPECT_EQ(q.kettenRate, 48000); // the whole-number part of the rate
        // The chain keeps calling it while off exactly when separation can run.
        for (bool moeglich : {true, false}) {
            q.moeglichJetzt = moeglich;
            EXPECT_EQ(e->laeuftImmerMit(), moeglich);
        }
        q.moeglichJetzt = true;
        const int ab = q.abmeldungen;
        // Releases the effect, whose destruction must deregister it exactly once.
        e.reset();
        EXPECT_EQ(q.abmeldungen, ab + 1);
    }
    // Without an engine the published mirror answers.
    SKIEffektBasis::setzeQuelle(nullptr);
    const auto e = SEffektFabrik::neu(SEffektArt::beatPause, 44100.0f);
    for (bool moeglich : {false, true}) {
        // With no source installed, laeuftImmerMit has to follow this flag on an effect that
        // already exists.
        SKIEffektBasis::kiMoeglich = moeglich;
        EXPECT_EQ(e->laeuftImmerMit(), moeglich);
    }
}

TEST_F(KIStemEffekt, StemsMischenJeArtUndStaerke) {
    // Longer than the 256-frame ramp, so the switch ends within block 0 and the later blocks can
    // be compared in full.
    const int n = 300;
    for (const Art& a : arten()) {
        if (a.art == SEffektArt::stimmenHall) continue; // its own tests below
        for (bool vier : {true, false}) {
            for (float x : {0.0f, 0.25f, 0.6f, 1.0f}) {
                SCOPED_TRACE(std::string(a.name) + (vier ? " four stems" : " two stems") +
                             " x=" + std::to_string(x));
                q.vier = vier;
                const Parameter p{x, 0.5f, 0.5f, 0.5f};
                auto e = neu(a, 44100.0f, p);
                ASSERT_TRUE(e);
                auto modell = a.modell(44100.0f, p);
                // The two kinds that need drums and bass apart count as fallback with two stems;
                // the others still mix.
                const bool mitStems = vier || !a.braucht4Spuren;
                for (int blk = 0; blk < 3; ++blk) {
                    Block b(n, std::int64_t(blk) * n);
                    // prozess works in place, so the input is copied first.
                    const Block ein = b;
                    e->prozess(b.l.data(), b.r.data(), n);
                    if (!mitStems) {
                        // Without real drums and bass the block stays as it is.
                        ASSERT_EQ(b.l, ein.l);
                        ASSERT_EQ(b.r, ein.r);
                        continue;
                    }
                    if (blk == 0) continue; // the switch ramp; checked below
                    std::vector<float> l(n), r(n);
                    modell->stems(q, n, l.data(), r.data());
                    EXPECT_LT(spitzeAbweichung(b.l, l.data(), 0, n), 1e-6f) << blk;
                    EXPECT_LT(spitzeAbweichung(b.r, r.data(), 0, n), 1e-6f) << blk;
                }
                // Block 0 counts as a stem block although its samples are not compared, hence 3.
                EXPECT_EQ(e->zaehlKI(), mitStems ? 3 : 0);
                EXPECT_EQ(e->zaehlRueckfall(), mitStems ? 0 : 3);
            }
        }
    }
}

TEST_F(KIStemEffekt, StimmenHallNurAufDerStimmeMitAusklang) {
    // The vocals sound for the first 2,000 frames only; drums, bass and other
    // go on. The reverb's tail must follow the vocals after they stop.
    q.signal = [](int s, int k, std::int64_t t) { return s == 3 && t >= 2000 ? 0.0f : stemSignal(s, k, t); };
    struct Fall {
        Parameter p;
        int n;
    };
    const std::vector<Fall> faelle = {
        {{0.6f, 0.45f, 0.8f, 0.6f}, 512},
        {{0.2f, 0.9f, 0.1f, 1.0f}, 64},
        {{0.9f, 0.1f, 1.0f, 0.25f}, 4096},
        {{0.6f, 0.45f, 0.8f, 0.0f}, 1000},
    };
    const Art& a = arten().back();
    ASSERT_EQ(a.art, SEffektArt::stimmenHall);
    for (const Fall& f : faelle) {
        SCOPED_TRACE("n=" + std::to_string(f.n) + " level=" + std::to_string(f.p[3]));
        auto e = neu(a, 48000.0f, f.p);
        // A new model per case, since its reverb has to start as empty as that of the new effect.
        auto modell = a.modell(48000.0f, f.p);
        // The classic form is kept in step although it never sounds.
        EXPECT_EQ(e->klassisch()->p(), f.p);
        float ausklang = 0.0f;
        // Covers at least 12,000 frames for each size: 188 blocks of 64, or 3 blocks of 4096
        // reaching frame 12,288.
        for (int blk = 0; blk * f.n < 12000; ++blk) {
            // Read before prozess, which advances pos; this is the absolute frame of the block's
            // first sample.
            const std::int64_t ab = q.pos;
            Block b(f.n, ab);
            e->prozess(b.l.data(), b.r.data(), f.n);
            std::vector<float> l(f.n), r(f.n);
            // Called for block 0 too, unlike in the mixing test: the model's reverb carries state,
            // and a skipped block would put it out of step.
            modell->stems(q, f.n, l.data(), r.data());
            // With 64 frames the start lies beyond the block and nothing is compared. The ramp
            // then ends with that block, so block 1 is compared from its first frame.
            const int von = blk == 0 ? 256 : 0; // past the first switch ramp
            ASSERT_LT(spitzeAbweichung(b.l, l.data(), von, f.n), 1e-5f) << blk;
            ASSERT_LT(spitzeAbweichung(b.r, r.data(), von, f.n), 1e-5f) << blk;
            // Past the vocals: what the output adds to the rebuilt mix.
            for (int i = 0; i < f.n; ++i) {
                // Leaves 300 frames after the vocals end before measuring, so the tail and not the
                // voice itself is judged.
                if (ab + i < 2000 + 300) continue;
                float mix = 0.0f;
                for (int s = 0; s < 4; ++s)
                    mix += q.spur(s)[i];
                ausklang = std::max(ausklang, std::fabs(b.l[i] - mix));
            }
        }
        // At level 0 the added part must vanish; otherwise the tail has to be clearly present.
        if (f.p[3] > 0.0f)
            EXPECT_GT(ausklang, 1e-3f);
        else
            EXPECT_LT(ausklang, 1e-6f);
    }
}

TEST_F(KIStemEffekt, StimmenHallHoertDieBegleitungNicht) {
    // Loud drums, bass and other without vocals add no reverberation; a voice
    // on one side reverberates as its mono sum, like half of it on each side.
    struct Fall {
        const char* name;
        std::function<float(int, int, std::int64_t)> signal;
        std::function<float(int, int, std::int64_t)> vergleich; // same reverb expected
    };
    // Triple level makes leakage of the accompaniment into the reverb easier to detect.
    const auto ohneStimme = [](int s, int k, std::int64_t t) {
        return s == 3 ? 0.0f : 3.0f * stemSignal(s, k, t);
    };
    const auto stille = [](int, int, std::int64_t) { return 0.0f; };
    // Twice the voice on the left has the mono sum (2v + 0) / 2 = v, the same as v on both sides
    // in mitte, so the two reverbs must match.
    const auto links = [](int s, int k, std::int64_t t) {
        return s == 3 ? (k == 0 ? 2.0f * stemSignal(3, 0, t) : 0.0f) : 0.0f;
    };
    const auto mitte = [](int s, int, std::int64_t t) { return s == 3 ? stemSignal(3, 0, t) : 0.0f; };
    const std::vector<Fall> faelle = {{"accompaniment only", ohneStimme, stille},
                                      {"voice on the left", links, mitte}};
    const Art& a = arten().back();
    const int n = 700;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<std::vector<float>> hall[2];
        // Run 0 uses the signal under test and run 1 its comparison. Each gets a new effect and
        // restarted stems, so frames line up and no old tail remains.
        for (int lauf = 0; lauf < 2; ++lauf) {
            q.signal = lauf == 0 ? f.signal : f.vergleich;
            auto e = neu(a, 44100.0f, a.standard);
            for (int blk = 0; blk < 10; ++blk) {
                Block b(n);
                e->prozess(b.l.data(), b.r.data(), n);
                // Only what the effect adds to the rebuilt mix, past the first ramp.
                std::vector<float> zusatz;
                for (int i = blk == 0 ? 256 : 0; i < n; ++i)
                    for (int k = 0; k < 2; ++k) {
                        float mix = 0.0f;
                        for (int s = 0; s < 4; ++s)
                            mix += q.spur(s)[k * n + i];
                        // The two runs have different dry mixes, so each subtracts its own before
                        // the reverbs are compared.
                        zusatz.push_back((k == 0 ? b.l[i] : b.r[i]) - mix);
                    }
                hall[lauf].push_back(std::move(zusatz));
            }
        }
        float unterschied = 0.0f, groesse = 0.0f;
        for (std::size_t blk = 0; blk < hall[0].size(); ++blk)
            for (std::size_t i = 0; i < hall[0][blk].size(); ++i) {
                unterschied = std::max(unterschied, std::fabs(hall[0][blk][i] - hall[1][blk][i]));
                groesse = std::max(groesse, std::fabs(hall[1][blk][i]));
            }
        EXPECT_LT(unterschied, 1e-5f);
        // Two silent reverbs would also agree, so the voice case must show a real one. The other
        // case compares against silence and has none to show.
        if (std::string(f.name) == "voice on the left") {
            EXPECT_GT(groesse, 1e-3f);
        }
    }
}

TEST_F(KIStemEffekt, RampeBeimWechselZwischenStemsUndErsatz) {
    // Fallback, fallback, stems, stems, fallback, fallback: each switch starts
    // at the previous output sample and reaches the new source linearly within
    // 256 samples, or at the end of a shorter block.
    const bool stemsJeBlock[] = {false, false, true, true, false, false};
    for (const Art& a : arten()) {
        for (int n : {100, 256, 700}) {
            SCOPED_TRACE(std::string(a.name) + " n=" + std::to_string(n));
            const Parameter p =
                a.art == SEffektArt::stimmenHall ? a.standard : Parameter{0.8f, 0.3f, 0.6f, 0.5f};
            auto e = neu(a, 44100.0f, p);
            auto modell = a.modell(44100.0f, p);
            // Output and source of the preceding block, from which the expected ramp is built.
            float letzterL = 0.0f, letzterR = 0.0f;
            bool warStems = false;
            for (int blk = 0; blk < 6; ++blk) {
                q.geben = stemsJeBlock[blk];
                Block b(n, std::int64_t(blk) * n);
                // Starts as the plain input because rueckfall transforms it in place; stems
                // overwrites it.
                Block ziel = b;
                // Read after the test's own buffers exist, so the difference covers prozess alone.
                // Processing must not allocate, even when the source changes.
                const auto allok = testhilfe::allokationen();
                e->prozess(b.l.data(), b.r.data(), n);
                EXPECT_EQ(testhilfe::allokationen(), allok) << blk;
                if (q.geben)
                    modell->stems(q, n, ziel.l.data(), ziel.r.data());
                else
                    modell->rueckfall(ziel.l.data(), ziel.r.data(), n);
                if (q.geben != warStems) {
                    // For n = 100 the ramp takes all 100 samples; for n = 700 it takes 256 and the
                    // remaining 444 are the pure target.
                    const int L = std::min(n, 256);
                    // Counting from 1 means the first sample already moves by 1/L and the last one
                    // equals the target. From 0.2 towards a steady 0.6 with L = 100, sample 50 is
                    // 0.4.
                    for (int j = 1; j <= L; ++j) {
                        const float t = float(j) / float(L);
                        ziel.l[j - 1] = letzterL + (ziel.l[j - 1] - letzterL) * t;
                        ziel.r[j - 1] = letzterR + (ziel.r[j - 1] - letzterR) * t;
                    }
                }
                EXPECT_LT(spitzeAbweichung(b.l, ziel.l.data(), 0, n), 1e-5f) << blk;
                EXPECT_LT(spitzeAbweichung(b.r, ziel.r.data(), 0, n), 1e-5f) << blk;
                warStems = q.geben;
                // Taken from the real output, not the model, as that is the value the next ramp
                // must continue from.
                letzterL = b.l[n - 1];
                letzterR = b.r[n - 1];
            }
            // Blocks with a ramp count for the source they switch to: 2 with stems, 4 without.
            EXPECT_EQ(e->zaehlKI(), 2);
            EXPECT_EQ(e->zaehlRueckfall(), 4);
        }
    }
}

TEST_F(KIStemEffekt, AusgeschaltetFuettertDieQuelleUndLaesstDenBlock) {
    // Only its address matters: it serves as a recognisable chain identity.
    int kette = 0;
    for (const Art& a : arten()) {
        SCOPED_TRACE(a.name);
        auto e = neu(a, 44100.0f, a.standard);
        e->setzeAn(false);
        // rufe keeps counting across the kinds, so the test compares with the value before.
        const int rufe = q.rufe;
        for (int blk = 0; blk < 3; ++blk) {
            Block b(128, blk * 128);
            const Block ein = b;
            e->prozess(b.l.data(), b.r.data(), 128);
            EXPECT_EQ(b.l, ein.l);
            EXPECT_EQ(b.r, ein.r);
        }
        // The switched-off effect still asks for stems once per block, marked inactive, which
        // keeps the source supplied while the audio passes unchanged.
        EXPECT_EQ(q.rufe, rufe + 3);
        EXPECT_FALSE(q.letztesAktiv);
        EXPECT_EQ(q.letzteRate, 44100);
        EXPECT_EQ(q.letzteKette, static_cast<const void*>(e.get())); // no chain: its own identity
        // Blocks passed while off count neither as stem blocks nor as fallback.
        EXPECT_EQ(e->zaehlKI() + e->zaehlRueckfall(), 0);
        e->setzeKettenKennung(&kette);
        e->setzeAn(true);
        Block b(128);
        e->prozess(b.l.data(), b.r.data(), 128);
        EXPECT_TRUE(q.letztesAktiv);
        EXPECT_EQ(q.letzteKette, static_cast<const void*>(&kette));
    }
}

TEST_F(KIStemEffekt, LangeBloeckeNurBisZurGrenze) {
    // Exceeds the limit by 1500 frames, to see both the processed part and the rest.
    const int n = maxBlock + 1500;
    for (const Art& a : arten()) {
        SCOPED_TRACE(a.name);
        auto e = neu(a, 44100.0f, a.standard);
        auto modell = a.modell(44100.0f, a.standard);
        Block b(n);
        const Block ein = b;
        e->prozess(b.l.data(), b.r.data(), n);
        // The request is capped, which keeps it within the source's buffers.
        EXPECT_EQ(q.letztesN, maxBlock);
        std::vector<float> l(maxBlock), r(maxBlock);
        modell->stems(q, maxBlock, l.data(), r.data());
        EXPECT_LT(spitzeAbweichung(b.l, l.data(), 256, maxBlock), 1e-5f);
        // Frames past the limit must come out exactly as they went in.
        EXPECT_TRUE(std::equal(b.l.begin() + maxBlock, b.l.end(), ein.l.begin() + maxBlock));
        EXPECT_TRUE(std::equal(b.r.begin() + maxBlock, b.r.end(), ein.r.begin() + maxBlock));
    }
}

TEST_F(KIStemEffekt, KetteFuettertAuchAusgeschalteteEffekte) {
    // Two AI effects of one chain, both off: while separation can run the
    // chain still calls them (one push per block, under the chain's identity)
    // and discards their output; otherwise it skips them.
    SEinstellung e;
    // Leaves the limiter out, so the two chains differ only in their effects.
    e.begrenzer = false;
    for (SEffektArt art : {SEffektArt::karaoke, SEffektArt::beatPause}) {
        SEffektEinstellung x(art);
        x.an = false;
        e.effekte.push_back(x);
    }
    // The same settings without effects give the reference: switched-off effects must not alter a
    // single sample.
    SEinstellung leer = e;
    leer.effekte.clear();
    for (bool moeglich : {true, false}) {
        SCOPED_TRACE(moeglich ? "possible" : "not possible");
        q.moeglichJetzt = moeglich;
        q.rufe = 0;
        q.erzeugt = 0;
        SoundKette k(48000.0f), ohne(48000.0f);
        k.setze(e);
        ohne.setze(leer);
        for (int blk = 0; blk < 4; ++blk) {
            Block b(480, blk * 480), c = b;
            k.bearbeite(b.l.data(), b.r.data(), 480);
            ohne.bearbeite(c.l.data(), c.r.data(), 480);
            EXPECT_EQ(b.l, c.l);
            EXPECT_EQ(b.r, c.r);
        }
        // Two effects over four blocks make 8 requests, yet 4 sets of stems, because both effects
        // name the same block number.
        EXPECT_EQ(q.rufe, moeglich ? 8 : 0);
        EXPECT_EQ(q.erzeugt, moeglich ? 4 : 0);
        if (moeglich) {
            // Inside a chain the effects report the chain object, not themselves, as their
            // identity.
            EXPECT_EQ(q.letzteKette, static_cast<const void*>(&k));
            EXPECT_FALSE(q.letztesAktiv);
        }
    }
}

TEST_F(KIStemEffekt, NachUmbauDerKetteBekommtDerErsteBlockSeineEigenenStems) {
    // A chain rebuild makes new AI effect objects; the chain's block serial
    // keys the hand-over, so the new effects' first block is pushed and gets
    // its own stems, not the previous block's.
    SEinstellung e;
    e.begrenzer = false;
    SEffektEinstellung karaoke(SEffektArt::karaoke);
    karaoke.an = true;
    e.effekte.push_back(karaoke);
    // Copied before the effect list is replaced, so both settings agree in everything else.
    SEinstellung umgebaut = e;
    SEffektEinstellung stimme(SEffektArt::nurStimme);
    stimme.an = true;
    SEffektEinstellung karaokeNeu(SEffektArt::karaoke); // a fresh id: a new object
    karaokeNeu.an = true;
    umgebaut.effekte = {stimme, karaokeNeu};
    q.moeglichJetzt = true;
    q.erzeugt = 0;
    q.letzterBlock = 0;
    SoundKette k(44100.0f);
    k.setze(e);
    for (int blk = 0; blk < 6; ++blk) {
        SCOPED_TRACE(blk);
        // The rebuild comes before block 3 on the same chain object, so block numbering has to
        // carry on.
        if (blk == 3) k.setze(umgebaut);
        const std::int64_t vorher = q.erzeugt;
        Block b(256, blk * 256);
        k.bearbeite(b.l.data(), b.r.data(), 256);
        EXPECT_EQ(q.erzeugt, vorher + 1); // exactly one push per block, also right after the rebuild
        // Shows that no stem frames were skipped or repeated: after block 3 the source stands at
        // frame 1024.
        EXPECT_EQ(q.pos, (blk + 1) * 256);
    }
}

TEST(SKIMischung, NurMitKI) {
    struct Fall {
        const char* funktion;
        bool nurMitKI;
    };
    // True for the functions whose fallback does nothing; karaoke and nurstimme have a classic
    // form. The match is exact, so a capital letter or a trailing space gives false.
    const Fall faelle[] = {
        {"beatpause", true}, {"nurbeat", true},     {"hall", true},
        {"karaoke", false},  {"nurstimme", false},  {"", false},
        {"Hall", false},     {"beatpause ", false}, {"echo", false},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(SKIMischung::istNurMitKI(f.funktion), f.nurMitKI) << '"' << f.funktion << '"';
}

TEST(SKIMischung, RegelnGewichtenDieStems) {
    struct Fall {
        float d, b, o, v;
    };
    // Mixed signs and an all-zero row, so a wrong sign or a constant offset in a rule would show.
    const Fall stems[] = {{0.5f, -0.25f, 0.125f, 0.75f}, {-1.0f, 0.3f, 0.0f, -0.2f}, {0, 0, 0, 0}};
    for (const Fall& f : stems)
        for (float s : {0.0f, 0.25f, 0.5f, 1.0f}) {
            // gewichte serves as the independent statement of each rule. For the first row at
            // strength 0.25, beatPause gives 0.75 · 0.5 - 0.25 + 0.125 + 0.75 = 1.0.
            const auto bp = gewichte(SEffektArt::beatPause, s);
            const auto ns = gewichte(SEffektArt::nurSchlagzeug, s);
            EXPECT_NEAR(SKIMischung::beatPause(f.d, f.b, f.o, f.v, s),
                        bp[0] * f.d + bp[1] * f.b + bp[2] * f.o + bp[3] * f.v, 1e-6f);
            // For the first row at strength 0.5 this is 0.5 + 0.5 · (-0.25 + 0.125 + 0.75) =
            // 0.8125.
            EXPECT_NEAR(SKIMischung::nurSchlagzeug(f.d, f.b, f.o, f.v, s),
                        ns[0] * f.d + ns[1] * f.b + ns[2] * f.o + ns[3] * f.v, 1e-6f);
        }
}

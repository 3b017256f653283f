// The hand-over between the main thread's setze and the audio thread's
// bearbeite: a steady tone is played block by block on one thread while the
// test's thread applies settings as fast as it can. No block may come out as
// silence, and the tone may not jump beyond what it and the ramps allow.
#include "main/einstellungen/SEinstellung.h"
#include "main/klang/SoundKette.h"
#include "tests/hilfe/AllokationsZaehler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float fs = 48000.0f;
constexpr float ton = 220.0f;
constexpr float hoehe = 0.5f;
constexpr int block = 256;
// Blocks before the checks start: the limiter's look-ahead delays the tone
// by 288 frames, the centre separation by 4,096.
constexpr int anlauf = 24;
// The time stretcher plays two seconds behind its input.
constexpr int anlaufDehner = 420;

struct Ergebnis {
    long bloecke = 0;
    long setzungen = 0;
    long stumm = 0;      // blocks with every sample exactly zero
    float sprung = 0.0f; // largest step between neighbouring samples
    // Made by the audio thread while it played: it must neither allocate
    // nor free (no replaced state or effect is released there).
    std::int64_t allokationen = 0, freigaben = 0;
};

// The next setting; `block` is the number of blocks the audio side has played.
using Erzeuger = std::function<SEinstellung(std::mt19937&, long block)>;

// Plays at least `bloecke` blocks of a stereo tone through k on an audio
// thread while this thread applies settings from `naechste`, at least
// `setzungen` of them, until the audio side is done. The first `vorlauf`
// blocks are not checked.
Ergebnis wettlauf(SoundKette& k, const Erzeuger& naechste, int bloecke, long setzungen,
                  int vorlauf = anlauf) {
    Ergebnis erg;
    std::mt19937 zufall(4711);
    k.setze(naechste(zufall, 0));
    std::atomic<bool> fertig{false};
    std::atomic<long> gesetzt{0}, gespielt{0};
    std::thread audio([&] {
        std::vector<float> l(block), r(block);
        const float w = 2.0f * 3.14159265f * ton / fs;
        float letzteL = 0.0f, letzteR = 0.0f;
        long t = 0;
        int b = 0;
        const std::int64_t alloc0 = testhilfe::allokationenDiesesFadens();
        const std::int64_t frei0 = testhilfe::freigabenDiesesFadens();
        for (; b < bloecke || gesetzt.load() < setzungen; ++b) {
            for (int i = 0; i < block; ++i, ++t) {
                l[static_cast<std::size_t>(i)] = hoehe * std::sin(w * static_cast<float>(t % 48000));
                r[static_cast<std::size_t>(i)] = hoehe * std::sin(w * static_cast<float>(t % 48000) + 0.6f);
            }
            k.bearbeite(l.data(), r.data(), block);
            gespielt.store(b + 1);
            if (b >= vorlauf) {
                bool still = true;
                for (int i = 0; i < block; ++i) {
                    const float a = l[static_cast<std::size_t>(i)], c = r[static_cast<std::size_t>(i)];
                    still = still && a == 0.0f && c == 0.0f;
                    erg.sprung = std::max({erg.sprung, std::fabs(a - letzteL), std::fabs(c - letzteR)});
                    letzteL = a;
                    letzteR = c;
                }
                if (still) ++erg.stumm;
            } else {
                letzteL = l.back();
                letzteR = r.back();
            }
        }
        erg.allokationen = testhilfe::allokationenDiesesFadens() - alloc0;
        erg.freigaben = testhilfe::freigabenDiesesFadens() - frei0;
        erg.bloecke = b;
        fertig = true;
    });
    while (!fertig.load()) {
        k.setze(naechste(zufall, gespielt.load()));
        ++erg.setzungen;
        gesetzt.store(erg.setzungen);
    }
    audio.join();
    return erg;
}

float gleich(std::mt19937& z, float a, float b) {
    return std::uniform_real_distribution<float>(a, b)(z);
}

// Volume, equaliser, shelves and balance anywhere in the ranges a dragged
// slider passes through; never muted, so every block must sound.
void zufaelligeRegler(SEinstellung& e, std::mt19937& z) {
    e.lautstaerke = gleich(z, 0.5f, 1.0f);
    e.balance = gleich(z, -0.5f, 0.5f);
    e.eqAn = z() % 4 != 0;
    for (float& g : e.eq)
        g = gleich(z, -12.0f, 12.0f);
    e.bass = gleich(z, -6.0f, 6.0f);
    e.hoehen = gleich(z, -6.0f, 6.0f);
}

// As above, but the equaliser and shelves move as dragged sliders do, up to
// 1.5 dB per block played (`weiter` when one was played since the last
// setting); a jump of the whole curve at every block would make the bands
// ring however smoothly their coefficients move.
void gezogeneRegler(SEinstellung& e, const SEinstellung& vorher, bool weiter, std::mt19937& z) {
    zufaelligeRegler(e, z);
    e.eqAn = true;
    const float schritt = weiter ? 1.5f : 0.0f;
    auto zieh = [&](float alt, float grenze) {
        return std::clamp(alt + gleich(z, -1.0f, 1.0f) * schritt, -grenze, grenze);
    };
    for (std::size_t b = 0; b < e.eq.size(); ++b)
        e.eq[b] = zieh(vorher.eq[b], 12.0f);
    e.bass = zieh(vorher.bass, 6.0f);
    e.hoehen = zieh(vorher.hoehen, 6.0f);
}

void zufaelligeParameter(SEffektEinstellung& x, std::mt19937& z) {
    x.p.resize(4);
    for (float& p : x.p)
        p = gleich(z, 0.0f, 1.0f);
}

// Kinds that are silent for a while when new, switched on or retuned:
// look-ahead, analysis or stretching delay.
bool verzoegert(SEffektArt art) {
    switch (art) {
    case SEffektArt::maximierer:
    case SEffektArt::karaoke:
    case SEffektArt::nurStimme:
    case SEffektArt::stimmenHall:
    case SEffektArt::tempoDehner:
        return true;
    default:
        return false;
    }
}

// Kinds that rightly silence a steady tone while switched on.
bool verstummt(SEffektArt art) {
    return art == SEffektArt::echoOut || art == SEffektArt::vinylBremse;
}

} // namespace

// Every effect kind, moved, switched and re-tuned while the tone plays,
// next to a neighbour of changing kind that comes and goes: no block is lost
// to the main thread.
TEST(SoundKetteUebergabe, KeinBlockWirdStummJeEffektArt) {
    long summeStumm = 0, summeBloecke = 0, summeSetzungen = 0;
    for (SEffektArt art : SEffektArten::allCases()) {
        SCOPED_TRACE(std::string(SEffektArten::rawValue(art)));
        SoundKette k(fs);
        // The entry under test keeps its id, so its object (and any delay it
        // has) lives on as in a running program; the neighbour is new each time.
        const SEffektEinstellung haupt(art);
        const Erzeuger naechste = [&](std::mt19937& z, long) {
            SEinstellung e;
            zufaelligeRegler(e, z);
            SEffektEinstellung x = haupt;
            if (verzoegert(art)) {
                // Each switch-on or retune starts its delay anew: it stays on as set.
                x.an = true;
            } else {
                zufaelligeParameter(x, z);
                x.an = !verstummt(art) && z() % 4 != 0;
            }
            SEffektArt nachbar = SEffektArten::allCases()[z() % SEffektArten::anzahl];
            while (verzoegert(nachbar) || verstummt(nachbar))
                nachbar = SEffektArten::allCases()[z() % SEffektArten::anzahl];
            SEffektEinstellung y(nachbar);
            zufaelligeParameter(y, z);
            y.an = z() % 2 == 0;
            switch (z() % 3) {
            case 0:
                e.effekte = {x};
                break;
            case 1:
                e.effekte = {x, y};
                break;
            default:
                e.effekte = {y, x};
                break;
            }
            return e;
        };
        const int vorlauf = art == SEffektArt::tempoDehner ? anlaufDehner : anlauf;
        const Ergebnis erg = wettlauf(k, naechste, vorlauf + 400, 100, vorlauf);
        EXPECT_EQ(erg.stumm, 0) << "of " << erg.bloecke << " blocks, " << erg.setzungen << " settings";
        EXPECT_EQ(erg.allokationen, 0);
        EXPECT_EQ(erg.freigaben, 0);
        summeStumm += erg.stumm;
        summeBloecke += erg.bloecke;
        summeSetzungen += erg.setzungen;
    }
    std::printf("[ Übergabe ] %ld stille von %ld Blöcken bei %ld Einstellungen\n", summeStumm, summeBloecke,
                summeSetzungen);
}

// Plain settings on a route's chain: volume, equaliser, shelves, balance and
// mute, and a list of filtering effects put in, taken out, moved and
// switched. Every change is ramped or cross-faded and no block is lost
// (muting makes silence right here, but a lost block shows as a jump to zero
// and back): the largest step between neighbouring samples stays within a
// small multiple of the tone's own.
TEST(SoundKetteUebergabe, RegelnOhneSprung) {
    SoundKette k(fs);
    std::vector<SEffektEinstellung> vorrat;
    for (SEffektArt art : {SEffektArt::filter, SEffektArt::bassWeg, SEffektArt::dialog, SEffektArt::waerme,
                           SEffektArt::telefon, SEffektArt::klarheit})
        vorrat.emplace_back(art);
    SEinstellung vorher;
    long letzterBlock = -1;
    const Erzeuger naechste = [&](std::mt19937& z, long block) {
        SEinstellung e;
        gezogeneRegler(e, vorher, block != letzterBlock, z);
        letzterBlock = block;
        e.stumm = z() % 8 == 0;
        std::shuffle(vorrat.begin(), vorrat.end(), z);
        for (std::size_t i = 0; i < z() % (vorrat.size() + 1); ++i) {
            e.effekte.push_back(vorrat[i]);
            e.effekte.back().an = z() % 2 == 0;
        }
        vorher = e;
        return e;
    };
    const Ergebnis erg = wettlauf(k, naechste, 4000, 1000);
    const float eigen = 2.0f * 3.14159265f * ton / fs * hoehe;
    std::printf("[ Übergabe ] Regler: größter Sprung %.4f (Ton %.4f) in %ld Blöcken bei %ld Einstellungen\n",
                static_cast<double>(erg.sprung), static_cast<double>(eigen), erg.bloecke, erg.setzungen);
    EXPECT_LT(erg.sprung, 4.0f * eigen);
    EXPECT_EQ(erg.allokationen, 0);
    EXPECT_EQ(erg.freigaben, 0);
}

// The chain of the program-wide setting as the DJ mixer's master runs it:
// limiter on, its equaliser, volume, balance and mute changing, its effects
// switched and moved, the console's pads in the list switched off (they
// still run every block). No lost block, no jump.
TEST(SoundKetteUebergabe, GesamtketteOhneSprung) {
    SoundKette k(fs);
    std::vector<SEffektEinstellung> effekte;
    for (SEffektArt art :
         {SEffektArt::kompressor, SEffektArt::bassPlus, SEffektArt::raumklang, SEffektArt::maximierer})
        effekte.emplace_back(art);
    for (SEffektArt art :
         {SEffektArt::filterFahrt, SEffektArt::echoOut, SEffektArt::beatRoll, SEffektArt::taktGate,
          SEffektArt::bassWeg, SEffektArt::vinylBremse, SEffektArt::rueckwaerts}) {
        effekte.emplace_back(art);
        effekte.back().an = false;
    }
    SEinstellung vorher;
    long letzterBlock = -1;
    const Erzeuger naechste = [&](std::mt19937& z, long block) {
        SEinstellung e;
        gezogeneRegler(e, vorher, block != letzterBlock, z);
        letzterBlock = block;
        e.stumm = z() % 8 == 0;
        e.effekte = effekte;
        // The program-wide effects switched and moved.
        for (std::size_t i = 0; i < 4; ++i)
            e.effekte[i].an = z() % 3 != 0;
        std::shuffle(e.effekte.begin(), e.effekte.begin() + 4, z);
        vorher = e;
        return e;
    };
    const Ergebnis erg = wettlauf(k, naechste, 4000, 1000);
    const float eigen = 2.0f * 3.14159265f * ton / fs * hoehe;
    std::printf("[ Übergabe ] Gesamt: größter Sprung %.4f (Ton %.4f) in %ld Blöcken bei %ld Einstellungen\n",
                static_cast<double>(erg.sprung), static_cast<double>(eigen), erg.bloecke, erg.setzungen);
    EXPECT_LT(erg.sprung, 4.0f * eigen);
    EXPECT_EQ(erg.allokationen, 0);
    EXPECT_EQ(erg.freigaben, 0);
}

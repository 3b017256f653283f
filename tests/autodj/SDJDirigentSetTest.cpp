// Whole sets on the real DJ player model and engine (offline render, stepped
// clock): which tracks become the one the audience hears, in which order, and
// whether the set ever stands still.

#include "main/autodj/SDJDirigent.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "tests/autodj/DirigentBuehne.h"
#include "tests/autodj/SetDateien.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Buehne = autodjtest::DirigentBuehne;

// What the set did, step by step: the track the audience hears (the
// playing lead deck's), each change noted once, and the longest stretch in
// which no deck played before the last track of the set (the `bis`-th) came.
struct Protokoll {
    std::size_t bis = 0;
    std::vector<std::string> gehoert;
    double stilleSek = 0;
    double laengsteStille = 0;

    void schritt(SoundDJPlayer& m) {
        SPlayerMischer& x = m.mischer();
        const bool spielt = x.deck(0).spielt() || x.deck(1).spielt();
        if (gehoert.size() < bis) {
            stilleSek = spielt ? 0 : stilleSek + 0.05;
            laengsteStille = std::max(laengsteStille, stilleSek);
        }
        const int lead = x.fuehrend();
        if (!x.deck(lead).spielt()) return;
        const auto t = x.deck(lead).aktuellerTitel();
        if (!t || !t->url) return;
        const std::string name = t->url->stem().string();
        if (gehoert.empty() || gehoert.back() != name) gehoert.push_back(name);
    }
};

// A truncated file and a very short one in a row: the set goes on with the
// next playable track whatever their lengths, the transition's style and how
// long a load takes, each track heard once, in order.
TEST(SDJDirigentSet, KurzeUndAbgeschnitteneTitelHaltenDenSetNichtAuf) {
    struct Fall {
        SDJStil stil;
        double verzug;
    };
    const Fall faelle[] = {
        {SDJStil::ueberblenden, 0}, {SDJStil::bassTausch, 1.5}, {SDJStil::filter, 4}, {SDJStil::echoOut, 0},
        {SDJStil::rollAufbau, 1.5}, {SDJStil::gateAufbau, 4},   {SDJStil::bremse, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(SDJDirigent::stilTitel(f.stil) + ", loads take " + std::to_string(f.verzug) + " s");
        const double verzug = f.verzug;
        Buehne b("kurz", {}, verzug);
        const fs::path a =
            settest::abgeschnitteneFlac(b.klicks("a-voll.wav", 60, 120), b.ordner / "a.flac", 14);
        const fs::path zwei = b.klicks("b.wav", 9, 120);
        const fs::path c = b.klicks("c.wav", 20, 120);
        const fs::path d = b.klicks("d.wav", 20, 120);
        b.m->hinzufuegen({a, c}, 0);
        b.m->hinzufuegen({zwei, d}, 1);
        b.m->wiederholen = false;
        b.ruhen();
        ASSERT_NE(b.d, nullptr);
        b.d->setzeTestStil(f.stil);
        b.m->kiDJ = true;
        Protokoll p;
        p.bis = 4;
        for (int i = 0; i < 20 * 75; ++i) {
            b.schritt();
            p.schritt(*b.m);
        }
        EXPECT_EQ(p.gehoert, (std::vector<std::string>{"a", "b", "c", "d"}));
        EXPECT_LT(p.laengsteStille, verzug + 3.0) << "the set stood still";
        // The cut file is marked in its list, the others are not.
        std::vector<std::string> kurz;
        for (const auto& liste : b.m->listen())
            for (const auto& e : liste)
                if (e.unvollstaendig) kurz.push_back(e.name());
        EXPECT_EQ(kurz, std::vector<std::string>{"a"});
    }
}

} // namespace

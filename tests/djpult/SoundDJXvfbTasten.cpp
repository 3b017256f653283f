// The pads' keys grabbed on the fixture's X server and pressed through the
// XTEST extension, as a keyboard would: the controller switches the pad.
#include "main/djpult/SoundDJ.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/tasten/XcbTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/plattform/tasten/XTastatur.h"
#include "tests/steuerung/SteuerungsStand.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kF9 = 101;

struct XStand {
    Stand steuerung;
    std::filesystem::path datei =
        std::filesystem::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
        ("djpult-x-" + std::to_string(::getpid()) + ".json");
    VorgabenSpeicher vorgaben{datei};
    XcbTastenDienst dienst;
    Tastatur tastatur;
    std::unique_ptr<SoundDJ> dj;

    XStand() {
        steuerung.baue();
        SoundDJ::Umgebung u;
        u.regie = steuerung.s.get();
        u.vorgaben = &vorgaben;
        u.tasten = &dienst;
        dj = std::make_unique<SoundDJ>(std::move(u));
        dj->starten();
    }
    ~XStand() {
        dj.reset();
        std::filesystem::remove(datei);
    }

    // Reads the X events and runs the switches they posted, until `bis`
    // holds; the round limit only guards against a hang.
    bool warte(const std::function<bool()>& bis) {
        for (int runde = 0; runde < 100 && !bis(); ++runde) {
            dienst.verarbeiten();
            QCoreApplication::processEvents();
            if (bis()) break;
            pollfd p{dienst.ereignisQuelle(), POLLIN, 0};
            poll(&p, 1, 50);
        }
        return bis();
    }
    // Reads until the connection has been quiet for a moment.
    void ruhig() {
        for (int runde = 0; runde < 20; ++runde) {
            dienst.verarbeiten();
            QCoreApplication::processEvents();
            pollfd p{dienst.ereignisQuelle(), POLLIN, 0};
            if (poll(&p, 1, 100) == 0) break;
        }
    }
};

TEST(SoundDJXvfb, HaltenUndUmschaltenMitEchterTaste) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    XStand s;
    ASSERT_TRUE(s.dienst.verbunden());
    s.dj->setze("bremse", SoundDJ::Kuerzel{kF9, MacTasten::control | MacTasten::umschalt, "Taste 101"});
    ASSERT_TRUE(s.dj->aktiv("bremse"));

    // Hold: on while the key is down, off when it comes up.
    s.tastatur.druecke(Super_L);
    s.tastatur.druecke(Shift_L);
    s.tastatur.druecke(F9);
    s.tastatur.synchron();
    EXPECT_TRUE(s.warte([&] { return s.dj->ist("bremse"); }));
    EXPECT_TRUE(s.dj->pultAn());
    s.tastatur.loslassen(F9);
    s.tastatur.synchron();
    EXPECT_TRUE(s.warte([&] { return !s.dj->ist("bremse"); }));
    s.tastatur.loslassen(Shift_L);
    s.tastatur.loslassen(Super_L);

    // Toggle: one tap on, the next off. (Two taps sent within the same
    // millisecond would look like auto-repeat, so each is read first.)
    s.dj->setzeHalten("bremse", false);
    s.tastatur.tippe({Super_L, Shift_L}, F9);
    EXPECT_TRUE(s.warte([&] { return s.dj->ist("bremse"); }));
    s.ruhig();
    s.tastatur.tippe({Super_L, Shift_L}, F9);
    EXPECT_TRUE(s.warte([&] { return !s.dj->ist("bremse"); }));

    // Unbound: the key is let go at once.
    s.dj->setze("bremse", std::nullopt);
    XcbTastenDienst anderes;
    EXPECT_TRUE(
        anderes.registrieren(kF9, MacTasten::control | MacTasten::umschalt, {tastenSignatur("KALV"), 0}))
        << "the grab was released";
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

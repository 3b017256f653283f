/*
 * Tests the simulated clock, on which time moves only through vorwaerts, and the lookup of
 * programs from process data. The clock tests need no waiting; the last test reads the real
 * process table and so needs a running Linux system.
 */
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/ProcArbeitsplatz.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(SimZeitgeber, AufgabenInZeitfolgeUndAbbruch) {
    SimZeitgeber z(1000.0);
    std::vector<std::string> log;
    z.spaeter(2.0, [&] { log.push_back("b"); });
    z.spaeter(1.0, [&] { log.push_back("a"); });
    auto weg = z.spaeter(1.5, [&] { log.push_back("x"); });
    int ticks = 0;
    auto takt = z.wiederholt(1.0, [&] { ++ticks; });
    // Cancelled before its due time of 1.5, so "x" must be missing from the log below.
    weg->abbrechen();
    z.vorwaerts(0.5);
    EXPECT_TRUE(log.empty());
    // Moves from 0.5 to 2.5 in one go. Tasks still run by due time, not by order of creation: "a"
    // at 1, "b" at 2, and the repeating one at both 1 and 2.
    z.vorwaerts(2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ticks, 2);
    EXPECT_DOUBLE_EQ(z.jetzt(), 1002.5);
    takt->abbrechen();
    z.vorwaerts(5);
    EXPECT_EQ(ticks, 2);
}

TEST(SimZeitgeber, MinuteDesTages) {
    SimZeitgeber z(0, 23 * 60 + 59);
    z.setzeMinute(23 * 60 + 59);
    EXPECT_EQ(z.minuteDesTages(), 1439);
    // Sixty seconds are one minute, and 1439 + 1 wraps to 0 at midnight.
    z.vorwaerts(60);
    EXPECT_EQ(z.minuteDesTages(), 0);
}

TEST(ProcArbeitsplatz, IdAusCgroup) {
    // The id is what remains of the last path part without "app-", a launcher such as "gnome-" or
    // "flatpak-", and the trailing "-4242" or "@abc123". Sessions and system services have no app
    // unit and give an empty id.
    struct Fall {
        const char* zeile;
        const char* id;
    } faelle[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox-4242.scope\n",
         "firefox"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-com.spotify.Client-1234.scope\n",
         "com.spotify.Client"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.dolphin@abc123.service\n",
         "org.kde.dolphin"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Lollypop-77.scope\n",
         "org.gnome.Lollypop"},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        {"0::/system.slice/cron.service\n", ""},
    };
    for (auto f : faelle)
        EXPECT_EQ(ProcArbeitsplatz::idAusCgroup(f.zeile), f.id) << f.zeile;
}

TEST(ProcArbeitsplatz, FindetSichSelbst) {
    ProcArbeitsplatz p;
    const auto ich = p.fuerPid(::getpid());
    ASSERT_TRUE(ich);
    EXPECT_FALSE(ich->id.empty());
    const auto alle = p.laufende();
    EXPECT_TRUE(std::any_of(alle.begin(), alle.end(), [](auto& l) { return l.pid == ::getpid(); }));
    EXPECT_FALSE(p.fuerPid(-1));
}

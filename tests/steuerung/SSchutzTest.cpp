/*
 * Pins the decisions that keep calls undisturbed: which recording counts as a call, which ids
 * belong to phone programs, whether a phone is active, and when a program must not be tapped. Each
 * is a static function of its arguments, so the tests are plain truth tables with no set-up or
 * order.
 */
#include "main/steuerung/SSchutz.h"

#include <gtest/gtest.h>

// A recording is a call when a phone program or a stream with a call role
// makes it; a plain recorder's is none, and helper services never count.
TEST(SSchutz, ZaehltAlsAnruf) {
    // The same ids appear with and without a call role. The role lifts an unknown or even an empty
    // id to a call, but not a helper such as "us.zoom.xos.ghost" or "pipewire".
    struct Fall {
        const char* bundle;
        bool anrufRolle, erwartet;
    } faelle[] = {
        {"com.apple.Siri", false, false},
        {"com.apple.Siri", true, false},
        {"com.example.recorder", false, false},
        {"com.example.recorder", true, true},
        {"", false, false},
        {"", true, true},
        {"us.zoom.xos", false, true},
        {"us.zoom.xos.ghost", false, false},
        {"us.zoom.xos.ghost", true, false},
        {"teams-for-linux", false, true},
        {"pipewire", true, false},
        {"WirePlumber", true, false},
        {"org.gnome.Recorder", false, false},
        {"org.gnome.Recorder", true, true},
        {"org.mozilla.firefox", true, true},
    };
    for (auto f : faelle)
        EXPECT_EQ(SSchutz::zaehltAlsAnruf(f.bundle, f.anrufRolle), f.erwartet)
            << f.bundle << " " << f.anrufRolle;
}

TEST(SSchutz, IstTelefonProgramm) {
    // This is wider than counting as a call: "us.zoom.xos.ghost" belongs to a phone program here.
    // A "#" before or after the id does no harm, but "###" leaves nothing to match.
    struct Fall {
        const char* bundle;
        bool erwartet;
    } faelle[] = {
        {"us.zoom.xos", true},
        {"us.zoom.xos.ghost", true},
        {"com.microsoft.teams2", true},
        {"com.skype.skype#2", true},
        {"#com.skype", true},
        {"com.apple.FaceTime", true},
        {"", false},
        {"###", false},
        {"com.example.player", false},
        // Linux ids of the same programs.
        {"us.zoom.Zoom", true},
        {"zoom", true},
        {"teams-for-linux", true},
        {"com.github.IsmaelMartinez.teams_for_linux", true},
        {"skypeforlinux", true},
        {"com.skype.Client", true},
        {"org.mozilla.firefox", false},
    };
    for (auto f : faelle)
        EXPECT_EQ(SSchutz::istTelefonProgramm(f.bundle), f.erwartet) << f.bundle;
}

TEST(SSchutz, TelefonImGang) {
    EXPECT_FALSE(SSchutz::telefonImGang({}));
    // Being a phone program is not enough; one of its two flags must be set, and either will do.
    EXPECT_FALSE(SSchutz::telefonImGang({{"us.zoom.xos", false, false}}));
    EXPECT_TRUE(SSchutz::telefonImGang({{"com.example", true, true}, {"us.zoom.xos", false, true}}));
    EXPECT_TRUE(SSchutz::telefonImGang({{"zoom", true, false}}));
}

TEST(SSchutz, NichtAbgreifen) {
    // nimmtAuf, zielHatEingang, selbstAufZiel, nurGeraetGewaehlt, anrufImGang, telefonProgramm → result
    struct Fall {
        // Recording (a) is enough alone. A target with an input (b) also needs d, e or f; playing
        // to the target itself (c) needs d. A running call and a phone program together (e, f) do
        // not block without b.
        bool a, b, c, d, e, f, erwartet;
    } faelle[] = {
        {false, false, true, false, false, false, false}, {false, false, true, true, false, false, true},
        {false, true, false, false, true, false, true},   {false, true, false, false, false, false, false},
        {true, false, false, false, false, false, true},  {false, true, false, true, false, false, true},
        {false, true, false, false, false, true, true},   {false, false, false, false, true, true, false},
    };
    for (auto f : faelle)
        EXPECT_EQ(SSchutz::nichtAbgreifen(f.a, f.b, f.c, f.d, f.e, f.f), f.erwartet)
            << f.a << f.b << f.c << f.d << f.e << f.f;
    EXPECT_DOUBLE_EQ(SSchutz::wartenNachAufwachen, 2.5);
}

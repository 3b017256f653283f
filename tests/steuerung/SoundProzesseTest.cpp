/*
 * Tests how audio processes become the list of programs a user sees, and whether one of them is
 * recording a call. alleProzesse reads the processes from an audio system, programme groups, names
 * and sorts them with the help of an SArbeitsplatz, and anrufAufnahme judges the raw processes.
 * The last argument of the latter two is the own process id, whose entries are left out. Platz and
 * SimAudioSystem stand in for the desktop and the sound server, so nothing depends on the machine.
 */
#include "main/steuerung/SoundProzesse.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "plattform/audio/SimAudioSystem.h"

#include <gtest/gtest.h>

namespace {

// A desktop whose running programs are just the entries of liste. It knows no install locations,
// so names must come from the list or the id.
struct Platz final : SArbeitsplatz {
    std::vector<Laufend> liste;
    std::vector<Laufend> laufende() const override { return liste; }
    std::optional<Laufend> fuerPid(std::int32_t pid) const override {
        for (auto& l : liste)
            if (l.pid == pid) return l;
        return std::nullopt;
    }
    std::optional<std::string> ort(const std::string&) const override { return std::nullopt; }
};

// Leaves nimmtAuf false; the recording tests build their own SProzess.
SProzess prozess(std::uint32_t objekt, std::int32_t pid, std::string bundle, bool spielt = false,
                 std::vector<std::uint32_t> geraete = {}) {
    return {objekt, pid, std::move(bundle), spielt, false, std::move(geraete)};
}

} // namespace

TEST(SoundProzesse, LeerGibtNichts) {
    Platz p;
    EXPECT_TRUE(SoundProzesse::programme({}, p, 1).empty());
}

TEST(SoundProzesse, GruppiertUndBenennt) {
    Platz p;
    // "com.example.App" and "com.example.App.renderer" both run, so a process below the second has
    // two possible owners.
    p.liste = {{10, "com.example.Browser", "Browser", SArbeitsplatz::Art::regulaer},
               {20, "com.example.App", "App", SArbeitsplatz::Art::regulaer},
               {21, "com.example.App.renderer", "Renderer", SArbeitsplatz::Art::regulaer}};
    auto liste = SoundProzesse::programme(
        {
            prozess(1, 10, "com.example.Browser"),
            prozess(2, 11, "com.example.Browser.renderer"),
            prozess(3, 12, "com.example.App.renderer.gpu"),
            prozess(4, 4711, ""),
            prozess(5, 99, "com.example.GPU"),
            prozess(6, 7, "eigenes"),
            prozess(7, 13, "com.apple.coreaudiod"),
            prozess(8, 14, "com.apple.audio.helper"),
            prozess(9, 15, "pipewire-pulse"),
        },
        p, 7);
    // Nine processes leave four programs. Browser takes in its renderer; the gpu process goes to
    // the longest matching id, "com.example.App.renderer", not to "com.example.App"; pid 7 is the
    // own process; and the last three are sound services.
    ASSERT_EQ(liste.size(), 4u);
    // Sorted by lower-cased name: Browser, GPU, Prozess 4711, Renderer.
    EXPECT_EQ(liste[0].id, "com.example.Browser");
    EXPECT_EQ(liste[0].name, "Browser");
    EXPECT_EQ(liste[0].prozesse.size(), 2u);
    EXPECT_EQ(liste[1].id, "com.example.GPU");
    EXPECT_EQ(liste[1].name, "GPU");
    // Without a bundle the pid has to serve as both id and name.
    EXPECT_EQ(liste[2].id, "pid.4711");
    EXPECT_EQ(liste[2].name, "Prozess 4711");
    EXPECT_EQ(liste[3].id, "com.example.App.renderer");
}

TEST(SoundProzesse, SpielendeZuerstDannNachName) {
    Platz p;
    // Playing programs come first, so "zeta" leads. The rest ignores case: in byte order "beta"
    // would fall behind "Gamma". With an empty desktop the names are the last part of each id.
    auto liste = SoundProzesse::programme({prozess(1, 1, "x.Alpha"), prozess(2, 2, "x.zeta", true),
                                           prozess(3, 3, "x.Gamma"), prozess(4, 4, "x.beta")},
                                          p, 0);
    ASSERT_EQ(liste.size(), 4u);
    EXPECT_EQ(liste[0].name, "zeta");
    EXPECT_EQ(liste[1].name, "Alpha");
    EXPECT_EQ(liste[2].name, "beta");
    EXPECT_EQ(liste[3].name, "Gamma");
}

TEST(SoundProzesse, AusgabeGeraeteVereint) {
    SProgramm pr{"a", "A", {prozess(1, 1, "a", true, {7, 3}), prozess(2, 2, "a", false, {3})}, {}, {}};
    // The devices of both processes are merged, sorted and freed of duplicates: {7, 3} and {3}
    // give {3, 7}. One playing process is enough for the whole program to count as playing.
    EXPECT_EQ(pr.ausgabeGeraete(), (std::vector<std::uint32_t>{3, 7}));
    EXPECT_TRUE(pr.spielt());
    EXPECT_FALSE(pr.nimmtAuf());
}

TEST(SoundProzesse, LiestDasAudioSystem) {
    SimAudioSystem sim;
    sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
    // The output device is plugged in beforehand, so the playing process has one to report. The
    // object id is given out by the simulation and kept for the comparison below.
    const auto objekt = sim.starteProzess({4711, "org.example.Player", "Player", {}, true, false, ""});
    const auto liste = SoundProzesse::alleProzesse(sim);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].objekt, objekt);
    EXPECT_EQ(liste[0].pid, 4711);
    EXPECT_EQ(liste[0].bundle, "org.example.Player");
    EXPECT_TRUE(liste[0].spielt);
    EXPECT_EQ(liste[0].ausgabeGeraete.size(), 1u);
}

TEST(SoundProzesse, AnrufAufnahme) {
    // Makes a process that records and does not play, by default with a call role.
    auto auf = [](std::int32_t pid, std::string bundle, bool anrufRolle = true) {
        return SProzess{1, pid, std::move(bundle), false, true, {}, {}, anrufRolle};
    };
    EXPECT_FALSE(SoundProzesse::anrufAufnahme({}, 7));
    EXPECT_FALSE(SoundProzesse::anrufAufnahme({auf(7, "kalvero")}, 7)) << "the program's own recording";
    // Helper services do not count even with a call role.
    EXPECT_FALSE(SoundProzesse::anrufAufnahme({auf(8, "com.apple.Siri"), auf(9, "wireplumber")}, 7));
    EXPECT_TRUE(SoundProzesse::anrufAufnahme({auf(8, "org.example.Recorder")}, 7));
    EXPECT_FALSE(SoundProzesse::anrufAufnahme({auf(8, "org.example.Recorder", false)}, 7))
        << "a recording without a call role";
    EXPECT_TRUE(SoundProzesse::anrufAufnahme({auf(8, "us.zoom.Zoom", false)}, 7)) << "a phone program";
    // The call role is set here too, so the missing recording alone makes the difference.
    auto spielt = prozess(1, 8, "org.example.Recorder", true);
    spielt.anrufRolle = true;
    EXPECT_FALSE(SoundProzesse::anrufAufnahme({spielt}, 7)) << "plays only";
}

// The call role of a process's streams comes through from the audio system.
TEST(SoundProzesse, AnrufRolleKommtDurch) {
    SimAudioSystem sim;
    SimProzess telefon{4711, "org.example.Telefon", "", {}, true, true, ""};
    // The role is a property of the stream, in PipeWire's spelling. The second process has none
    // and records as well, which shows that the flag follows the stream and not the recording.
    telefon.strom["media.role"] = "Communication";
    sim.starteProzess(telefon);
    sim.starteProzess({4712, "org.example.Recorder", "", {}, false, true, ""});
    const auto liste = SoundProzesse::alleProzesse(sim);
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_TRUE(liste[0].anrufRolle);
    EXPECT_FALSE(liste[1].anrufRolle);
    EXPECT_TRUE(SoundProzesse::anrufAufnahme(liste, 1));
    // Left alone, the recorder is no call, so the result above came from the phone process.
    EXPECT_FALSE(SoundProzesse::anrufAufnahme({liste[1]}, 1));
}

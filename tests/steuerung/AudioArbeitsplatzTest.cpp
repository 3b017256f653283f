// The running programs taken from the audio server's clients (on the
// simulated audio system) with a made-up /proc and desktop-entry folder: a
// client's process is read once, when it connects, and nothing else of /proc.
#include "main/steuerung/AudioArbeitsplatz.h"
#include "plattform/audio/SimAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Art = SArbeitsplatz::Art;

namespace {

struct Ordner {
    fs::path wurzel;
    Ordner() {
        char muster[] = "/tmp/audio-arbeitsplatz-XXXXXX";
        wurzel = ::mkdtemp(muster);
        fs::create_directories(wurzel / "proc");
        fs::create_directories(wurzel / "anwendungen");
    }
    ~Ordner() {
        std::error_code f;
        fs::remove_all(wurzel, f);
    }
    fs::path proc() const { return wurzel / "proc"; }
    // A process in the made-up /proc: its cgroup line and its binary.
    void prozess(std::int32_t pid, const std::string& cgroup, const std::string& binaer) const {
        const auto o = proc() / std::to_string(pid);
        fs::create_directories(o);
        std::ofstream(o / "cgroup") << cgroup;
        std::ofstream(o / "comm") << binaer << "\n";
    }
    void eintrag(const std::string& id, const std::string& inhalt) const {
        std::ofstream(wurzel / "anwendungen" / (id + ".desktop")) << "[Desktop Entry]\n" << inhalt;
    }
};

std::string scope(const std::string& id) {
    return "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-" + id + "-4242.scope\n";
}

SimProzess klient(std::int32_t pid, std::string programmId, std::string binaer, std::string name = "") {
    SimProzess p;
    p.pid = pid;
    p.programmId = std::move(programmId);
    p.binaer = std::move(binaer);
    p.name = std::move(name);
    p.spielt = false;
    return p;
}

} // namespace

TEST(AudioArbeitsplatz, ProgrammeKommenUndGehenMitDenKlienten) {
    Ordner o;
    o.prozess(2000, scope("org.example.Player"), "player-bin");
    o.prozess(3000, "0::/user.slice/user-1000.slice/session-2.scope\n", "spieler-01");
    o.prozess(4000, scope("org.example.Versteckt"), "versteckt");
    // A process of the machine that never connects: never listed.
    o.prozess(5000, scope("org.example.Fremd"), "fremd");
    o.prozess(5500, scope("org.example.Irrtum"), "bwrap");
    o.eintrag("org.example.Player", "Name=Player\nExec=player\n");
    o.eintrag("org.example.Versteckt", "Name=Versteckt\nNoDisplay=true\n");
    SimAudioSystem sim;
    AudioArbeitsplatz platz(sim, o.proc(), {o.wurzel / "anwendungen"});
    EXPECT_TRUE(platz.laufende().empty());

    struct Fall {
        SimProzess klient;
        SArbeitsplatz::Laufend erwartet;
    } faelle[] = {
        // The app scope's desktop id and the desktop entry's name.
        {klient(2000, "player-bin", "player-bin", "player"),
         {2000, "org.example.Player", "Player", Art::regulaer}},
        // No scope, no entry: the binary the client gives, its own name.
        {klient(3000, "spieler-01", "spieler-01", "Spieler Eins"),
         {3000, "spieler-01", "Spieler Eins", Art::zubehoer}},
        {klient(4000, "versteckt", "versteckt"), {4000, "org.example.Versteckt", "Versteckt", Art::verboten}},
        // A sandboxed client: its application id stands; its process id is the
        // sandbox's own and is not looked up.
        {klient(5500, "com.example.Sandbox", "", "Sandbox"),
         {5500, "com.example.Sandbox", "Sandbox", Art::regulaer}},
        // Gone from /proc before it was read: what the client says.
        {klient(6000, "kurz", "kurz"), {6000, "kurz", "kurz", Art::zubehoer}},
    };
    std::vector<std::uint32_t> objekte;
    for (const auto& f : faelle) {
        objekte.push_back(sim.starteProzess(f.klient));
        const auto l = platz.fuerPid(f.klient.pid);
        ASSERT_TRUE(l) << f.erwartet.id;
        EXPECT_EQ(l->pid, f.erwartet.pid);
        EXPECT_EQ(l->id, f.erwartet.id);
        EXPECT_EQ(l->name, f.erwartet.name);
        EXPECT_EQ(l->art, f.erwartet.art) << f.erwartet.id;
    }
    auto ids = [&] {
        std::vector<std::string> v;
        for (const auto& l : platz.laufende())
            v.push_back(l.id);
        return v;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"org.example.Player", "spieler-01", "org.example.Versteckt",
                                               "com.example.Sandbox", "kurz"}));
    sim.beendeProzess(objekte[1]);
    sim.beendeProzess(objekte[3]);
    EXPECT_EQ(ids(), (std::vector<std::string>{"org.example.Player", "org.example.Versteckt", "kurz"}));
    EXPECT_EQ(platz.ort("org.example.Player"),
              (o.wurzel / "anwendungen" / "org.example.Player.desktop").string());
}

TEST(AudioArbeitsplatz, JederKlientWirdEinmalGelesen) {
    Ordner o;
    o.prozess(2000, scope("org.example.Erst"), "erst");
    SimAudioSystem sim;
    AudioArbeitsplatz platz(sim, o.proc(), {o.wurzel / "anwendungen"});
    const auto erster = sim.starteProzess(klient(2000, "erst", "erst"));
    ASSERT_EQ(platz.laufende().size(), 1u);
    EXPECT_EQ(platz.laufende()[0].id, "org.example.Erst");

    // While the client stays, its process is not read again.
    o.prozess(2000, scope("org.example.Anders"), "erst");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(platz.laufende().at(0).id, "org.example.Erst");
        EXPECT_EQ(platz.fuerPid(2000)->id, "org.example.Erst");
    }
    // A second connection of the same process takes what was read.
    const auto zweiter = sim.starteProzess(klient(2000, "erst", "erst"));
    EXPECT_EQ(platz.laufende().size(), 1u);
    EXPECT_EQ(platz.laufende().at(0).id, "org.example.Erst");

    // Once it has left, a new process under the same number is read anew.
    sim.beendeProzess(erster);
    sim.beendeProzess(zweiter);
    EXPECT_TRUE(platz.laufende().empty());
    sim.starteProzess(klient(2000, "erst", "erst"));
    EXPECT_EQ(platz.fuerPid(2000)->id, "org.example.Anders");
}

// A Pulse client is first known by the Pulse server's process and without a
// binary; once its own properties arrive it is read again, as itself.
TEST(AudioArbeitsplatz, SpaeterBekannteAngabenWerdenNachgelesen) {
    Ordner o;
    o.prozess(100, "0::/user.slice/user-1000.slice/session-2.scope\n", "pipewire");
    o.prozess(2000, scope("org.example.Musik"), "musik");
    SimAudioSystem sim;
    AudioArbeitsplatz platz(sim, o.proc(), {o.wurzel / "anwendungen"});
    const auto objekt = sim.starteProzess(klient(100, "", "", "Musik"));
    ASSERT_EQ(platz.laufende().size(), 1u);
    EXPECT_EQ(platz.laufende()[0].id, "pipewire");
    sim.aendereProzess(objekt, klient(2000, "musik", "musik", "Musik"));
    ASSERT_EQ(platz.laufende().size(), 1u);
    EXPECT_EQ(platz.laufende()[0].pid, 2000);
    EXPECT_EQ(platz.laufende()[0].id, "org.example.Musik");
    EXPECT_FALSE(platz.fuerPid(100)->id.empty()) << "still readable alone";
}

TEST(AudioArbeitsplatz, FremdeProzesseEinzelnUndOhneMerken) {
    Ordner o;
    o.prozess(7000, "0::/system.slice/cron.service\n", "werkzeug");
    SimAudioSystem sim;
    AudioArbeitsplatz platz(sim, o.proc(), {o.wurzel / "anwendungen"});
    // Not a client: read when asked, never listed as running.
    EXPECT_EQ(platz.fuerPid(7000)->id, "werkzeug");
    EXPECT_TRUE(platz.laufende().empty());
    EXPECT_FALSE(platz.fuerPid(7001));
    EXPECT_FALSE(platz.fuerPid(0));
    EXPECT_FALSE(platz.fuerPid(-3));
    // A client without a process id and without any name is no program.
    sim.starteProzess(klient(0, "", ""));
    EXPECT_TRUE(platz.laufende().empty());
}

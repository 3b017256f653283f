/*
 * Exercises the simulated audio system through its public calls, without sound hardware. Devices,
 * processes and card nodes are plugged in, and a process's test tone then reaches a device
 * directly or, while a route is started, through that route's processing callback. Sound moves
 * when a test calls schritt with a frame count, or when starteTakt lets a worker pump it, and what
 * a device played is read back with mitschnitt and judged by its RMS. Events wait in a queue until
 * zustellen or a registered deliverer passes them on. The fixture supplies two outputs and a
 * microphone, while the card tests build their own system.
 */
#include "plattform/audio/SimAudioSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Leaves the id and the channel count at their defaults: the system hands out the id on plugging
// in, and the device list is expected to show 2 channels for such a device.
AudioGeraet geraet(std::string uid, std::string name, bool aus = true, bool ein = false) {
    AudioGeraet g;
    g.uid = std::move(uid);
    g.name = std::move(name);
    g.ausgang = aus;
    g.eingang = ein;
    g.art = "Virtuell";
    g.abtastrate = 48000;
    return g;
}

double rms(const std::vector<float>& v) {
    // An empty recording counts as silence, which also avoids dividing by zero. A comparison with
    // 0.0 therefore accepts both no samples and samples that are all zero.
    if (v.empty()) return 0;
    double s = 0;
    // Squares are summed in double, so thousands of small float terms lose little precision.
    for (float x : v)
        s += double(x) * x;
    return std::sqrt(s / double(v.size()));
}

// Waits on a condition with a generous bound; the bound is a safety net, not a measurement.
template <class F> bool warte(F bedingung) {
    // The steady clock cannot jump when the wall clock is set, so the bound stays 20 seconds of
    // real waiting.
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds returns true without
    // sleeping.
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Common start state for the TEST_F cases. Tests rely on the plug order: index 0 is the speaker,
// index 1 the headphones, and the first output and first input become the defaults.
class SimSystem : public ::testing::Test {
protected:
    SimSystem() {
        sys.steckeEin(geraet("lautsprecher", "Lautsprecher"));
        sys.steckeEin(geraet("kopfhoerer", "Kopfhörer"));
        sys.steckeEin(geraet("mikro", "Mikrofon", false, true));
        // Flushes the events caused by the three plugs while no observer is set, so a test that
        // registers one later sees only what it triggers itself.
        sys.zustellen();
    }
    // Starts a process playing a 1000 Hz sine and returns its object number, which routes and
    // state changes use to address it. With no output UID given it sounds on the default output.
    std::uint32_t spieler(float pegel = 0.5f, std::string aus = {}) {
        SimProzess p;
        p.pid = 4711;
        p.programmId = "org.example.Player";
        p.name = "Player";
        p.signal.form = SimSignal::Form::sinus;
        p.signal.frequenz = 1000.0f;
        p.signal.pegel = pegel;
        p.ausgabeUID = std::move(aus);
        return sys.starteProzess(p);
    }
    // A route that halves the sound and records the largest block it saw.
    WegAuftrag halbierend(std::vector<std::uint32_t> prozesse, std::string ziel,
                          std::vector<std::string> zusatz = {}) {
        WegAuftrag a;
        a.name = "Player";
        a.prozesse = std::move(prozesse);
        a.ausgabeUID = std::move(ziel);
        a.zusatzUIDs = std::move(zusatz);
        // The tests derive their block counts from this size: 1024 frames make 4 blocks.
        a.puffer = 256;
        // The callback captures the fixture, so a route built here must not run after the fixture
        // is gone.
        a.verarbeitung = [this](const AudioBlock& b) {
            // Load and store are two separate steps, so the maximum is right as long as only one
            // thread at a time runs this callback.
            groessterBlock = std::max(groessterBlock.load(), b.frames);
            // Output channel k is filled from input channel k, so a block needs at least as many
            // input channels as output channels, even when no process feeds the route.
            for (std::uint32_t k = 0; k < b.kanaeleAus; ++k)
                for (std::uint32_t i = 0; i < b.frames; ++i)
                    b.aus[k][i] = 0.5f * b.ein[k][i];
        };
        return a;
    }
    SimAudioSystem sys;
    // Atomic because starteTakt can run the callback on a worker while the test thread reads the
    // value.
    std::atomic<std::uint32_t> groessterBlock{0};
};

} // namespace

TEST_F(SimSystem, GeraeteUndStandards) {
    auto liste = sys.geraete();
    ASSERT_EQ(liste.size(), 3u);
    EXPECT_EQ(liste[0].uid, "lautsprecher");
    EXPECT_EQ(liste[0].kanaele, 2u);
    EXPECT_NE(liste[0].id, liste[1].id);
    EXPECT_EQ(sys.standardAusgang(), "lautsprecher");
    EXPECT_EQ(sys.standardEingang(), "mikro");

    EXPECT_TRUE(sys.setzeStandard(AudioRichtung::ausgang, "kopfhoerer"));
    EXPECT_EQ(sys.standardAusgang(), "kopfhoerer");
    EXPECT_FALSE(sys.setzeStandard(AudioRichtung::ausgang, "mikro")) << "a microphone cannot be the output";
    EXPECT_FALSE(sys.setzeStandard(AudioRichtung::eingang, "gibtsnicht"));
    // The two refused calls above must leave the earlier choice in place.
    EXPECT_EQ(sys.standardAusgang(), "kopfhoerer");
}

TEST_F(SimSystem, AbziehenUndWiederEinstecken) {
    std::vector<AudioEreignis> gesehen;
    sys.setzeBeobachter([&](AudioEreignis e) { gesehen.push_back(e); });
    // Makes the headphones the default first, so pulling them forces a fallback to the speaker.
    sys.setzeStandard(AudioRichtung::ausgang, "kopfhoerer");
    const auto altId = sys.geraete()[1].id;
    ASSERT_TRUE(sys.ziehe("kopfhoerer"));
    EXPECT_TRUE(gesehen.empty()) << "events are queued, never delivered inside the call";
    EXPECT_EQ(sys.standardAusgang(), "lautsprecher");
    EXPECT_EQ(sys.geraete().size(), 2u);
    EXPECT_FALSE(sys.ziehe("kopfhoerer"));

    sys.zustellen();
    // Searching the list instead of comparing it whole keeps the test independent of event order
    // and repeats.
    EXPECT_NE(std::find(gesehen.begin(), gesehen.end(), AudioEreignis::geraete), gesehen.end());
    EXPECT_NE(std::find(gesehen.begin(), gesehen.end(), AudioEreignis::standardAusgang), gesehen.end());

    sys.steckeEin(geraet("kopfhoerer", "Kopfhörer"));
    auto liste = sys.geraete();
    ASSERT_EQ(liste.size(), 3u);
    // Reading back() relies on a returning device being appended at the end of the list.
    EXPECT_NE(liste.back().id, altId) << "a device that comes back gets a new id";
    // The headphones were the chosen default before they were pulled, but coming back does not
    // restore that choice.
    EXPECT_EQ(sys.standardAusgang(), "lautsprecher");

    ASSERT_TRUE(sys.ziehe("lautsprecher"));
    ASSERT_TRUE(sys.ziehe("kopfhoerer"));
    EXPECT_EQ(sys.standardAusgang(), "") << "no output left";
    EXPECT_EQ(sys.standardEingang(), "mikro");
}

TEST_F(SimSystem, ZustellerUebergibtEreignisseDemHauptfaden) {
    std::vector<std::function<void()>> warteschlange;
    std::vector<AudioEreignis> gesehen;
    sys.setzeBeobachter([&](AudioEreignis e) { gesehen.push_back(e); });
    // With a deliverer set, the system hands over a function to run later instead of waiting for
    // zustellen. Here it is only stored, which stands in for a main thread's queue.
    sys.setzeZusteller([&](std::function<void()> f) { warteschlange.push_back(std::move(f)); });
    sys.starteProzess({});
    EXPECT_TRUE(gesehen.empty());
    ASSERT_EQ(warteschlange.size(), 1u);
    warteschlange[0]();
    // The comparison is exact: one process start yields one event and nothing left over from the
    // fixture.
    EXPECT_EQ(gesehen, std::vector<AudioEreignis>{AudioEreignis::prozesse});
}

TEST_F(SimSystem, LautstaerkeUndStummProKanal) {
    using R = AudioRichtung;
    EXPECT_EQ(*sys.lautstaerken("lautsprecher", R::ausgang), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_TRUE(sys.setzeLautstaerken("lautsprecher", R::ausgang, {0.2f, 0.6f}));
    EXPECT_EQ(*sys.lautstaerken("lautsprecher", R::ausgang), (std::vector<float>{0.2f, 0.6f}));
    // One value is applied to both channels, and 1.7 is clamped to 1.0, hence {1.0, 1.0}.
    EXPECT_TRUE(sys.setzeLautstaerken("lautsprecher", R::ausgang, {1.7f}));
    EXPECT_EQ(*sys.lautstaerken("lautsprecher", R::ausgang), (std::vector<float>{1.0f, 1.0f}));
    // Clamping works per channel: -0.3 becomes 0.0 while 0.5 stays as it is.
    EXPECT_TRUE(sys.setzeLautstaerken("lautsprecher", R::ausgang, {-0.3f, 0.5f}));
    EXPECT_EQ(*sys.lautstaerken("lautsprecher", R::ausgang), (std::vector<float>{0.0f, 0.5f}));

    // Three values fit neither accepted form for a two-channel device, which are one value for all
    // channels or one per channel. An empty list, NaN and an unknown UID are refused too, rather
    // than clamped or ignored.
    EXPECT_FALSE(sys.setzeLautstaerken("lautsprecher", R::ausgang, {0.1f, 0.2f, 0.3f}));
    EXPECT_FALSE(sys.setzeLautstaerken("lautsprecher", R::ausgang, {}));
    EXPECT_FALSE(sys.setzeLautstaerken("lautsprecher", R::ausgang, {NAN}));
    EXPECT_FALSE(sys.setzeLautstaerken("gibtsnicht", R::ausgang, {0.5f}));
    EXPECT_FALSE(sys.lautstaerken("mikro", R::ausgang).has_value()) << "a microphone has no output side";
    EXPECT_TRUE(sys.lautstaerken("mikro", R::eingang).has_value());

    // The result is an optional, so this passes only if a value exists and is false; a missing
    // device side would not compare equal.
    EXPECT_EQ(sys.stumm("lautsprecher", R::ausgang), false);
    EXPECT_TRUE(sys.setzeStumm("lautsprecher", R::ausgang, true));
    EXPECT_EQ(sys.stumm("lautsprecher", R::ausgang), true);
    EXPECT_FALSE(sys.stumm("gibtsnicht", R::ausgang).has_value());
    EXPECT_FALSE(sys.setzeStumm("mikro", R::ausgang, true));
}

TEST_F(SimSystem, ProzesseMitPidIdUndZustand) {
    const auto a = spieler();
    SimProzess aufnahme;
    aufnahme.pid = 99;
    aufnahme.programmId = "org.example.Recorder";
    // A SimProzess plays unless told otherwise, as the player above shows, so a pure recorder has
    // to switch this off.
    aufnahme.spielt = false;
    aufnahme.nimmtAuf = true;
    const auto b = sys.starteProzess(aufnahme);

    auto liste = sys.prozesse();
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0].objekt, a);
    EXPECT_EQ(liste[0].pid, 4711);
    EXPECT_EQ(liste[0].programmId, "org.example.Player");
    EXPECT_TRUE(liste[0].spielt);
    EXPECT_FALSE(liste[0].nimmtAuf);
    // The player named no output, so it is reported on the default one, the speaker at index 0.
    EXPECT_EQ(liste[0].ausgabeGeraete, std::vector<std::uint32_t>{sys.geraete()[0].id});
    EXPECT_EQ(liste[1].objekt, b);
    EXPECT_TRUE(liste[1].nimmtAuf);
    EXPECT_FALSE(liste[1].spielt);

    EXPECT_TRUE(sys.setzeSpielt(a, false));
    EXPECT_FALSE(sys.prozesse()[0].spielt);
    EXPECT_TRUE(sys.beendeProzess(b));
    EXPECT_FALSE(sys.beendeProzess(b));
    EXPECT_EQ(sys.prozesse().size(), 1u);
    // Process b has ended, so its object number is no longer accepted.
    EXPECT_FALSE(sys.setzeNimmtAuf(b, true));
}

// The call role is read from the streams' media.role, as on PipeWire: the
// playback stream carries it always, the recording one while it records.
TEST_F(SimSystem, AnrufRolleAusDenStromEigenschaften) {
    // Each row gives a role, the two activity flags and the expected result. The third row is the
    // subtle one: an idle process still counts as a call, because the role alone decides and not
    // whether sound flows.
    struct Fall {
        const char* rolle;
        bool spielt, nimmtAuf, erwartet;
    } faelle[] = {
        {"Communication", false, true, true},
        {"Phone", true, false, true},
        {"Communication", false, false, true},
        {"Music", false, true, false},
        {"", false, true, false},
    };
    for (const auto& f : faelle) {
        SimProzess p;
        p.pid = 77;
        p.spielt = f.spielt;
        p.nimmtAuf = f.nimmtAuf;
        // An empty role leaves the property out altogether instead of storing an empty text.
        if (*f.rolle) p.strom["media.role"] = f.rolle;
        const auto objekt = sys.starteProzess(p);
        ASSERT_EQ(sys.prozesse().size(), 1u);
        EXPECT_EQ(sys.prozesse()[0].anrufRolle, f.erwartet) << f.rolle << f.spielt << f.nimmtAuf;
        // Ending the process keeps the list at one entry for the next row, which the size check
        // and index 0 depend on.
        sys.beendeProzess(objekt);
    }
}

TEST_F(SimSystem, WegNimmtDenTonAnDerQuelleUndSpieltIhnVerarbeitetAufDieZiele) {
    const auto p = spieler(0.5f);
    for (auto* uid : {"lautsprecher", "kopfhoerer"})
        sys.nimmAuf(uid, true);
    // 4800 frames at 48000 Hz are 0.1 s, or 100 whole periods of the 1000 Hz tone, so no partial
    // period distorts the RMS.
    sys.schritt(4800);
    const double direkt = rms(sys.mitschnitt("lautsprecher"));
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(direkt, 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(rms(sys.mitschnitt("kopfhoerer")), 0.0);

    // The main target is repeated among the extra ones and the speaker appears twice. Each device
    // must still play the route once; mixing it in twice would double the level and miss the
    // expected half.
    auto weg = sys.weg(halbierend({p}, "kopfhoerer", {"kopfhoerer", "lautsprecher", "lautsprecher"}));
    EXPECT_FALSE(weg->laeuft());
    EXPECT_TRUE(sys.wegObjekte().empty()) << "a route holds nothing before start";
    ASSERT_EQ(weg->start(), std::nullopt);
    EXPECT_TRUE(weg->laeuft());
    EXPECT_EQ(sys.wegObjekte(), std::vector<std::string>{"Pelinklang Player"});
    const auto ids = sys.prozesse()[0].ausgabeGeraete;
    EXPECT_EQ(ids.size(), 2u) << "a routed process is heard on the route's devices";

    sys.schritt(4800);
    // The expected level holds only if mitschnitt covers just the newest step; with the louder
    // direct sound still in it, the speaker's RMS would come out higher.
    EXPECT_NEAR(rms(sys.mitschnitt("kopfhoerer")), direkt * 0.5, 0.01);
    EXPECT_NEAR(rms(sys.mitschnitt("lautsprecher")), direkt * 0.5, 0.01)
        << "only the route's sound plays on the group member, the direct sound is gone";
    // 18 blocks of 256 cover 4608 frames, and the remaining 192 need a 19th.
    EXPECT_EQ(weg->bloecke(), 4800u / 256 + 1);
    EXPECT_EQ(groessterBlock.load(), 256u);

    weg->stop();
    EXPECT_FALSE(weg->laeuft());
    EXPECT_TRUE(sys.wegObjekte().empty());
    sys.schritt(4800);
    EXPECT_NEAR(rms(sys.mitschnitt("lautsprecher")), direkt, 0.01) << "stopping gives the sound back";
    EXPECT_EQ(rms(sys.mitschnitt("kopfhoerer")), 0.0);
}

TEST_F(SimSystem, BloeckeHoechstens8192UndZaehlerBeginntNeu) {
    const auto p = spieler();
    auto a = halbierend({p}, "lautsprecher");
    // Asks for far more than a block may hold. With the limit of 8192 from the test's name, 20000
    // frames split into 8192 + 8192 + 3616, so three blocks run.
    a.puffer = 20000;
    auto weg = sys.weg(a);
    ASSERT_EQ(weg->start(), std::nullopt);
    sys.schritt(20000);
    EXPECT_EQ(groessterBlock.load(), AudioBlock::maxFrames);
    EXPECT_GT(weg->bloecke(), 2u);
    EXPECT_EQ(weg->start(), std::nullopt) << "start on a running route changes nothing";
    // The count must survive the redundant start; only a start after a stop resets it, as checked
    // below.
    EXPECT_GT(weg->bloecke(), 2u);
    weg->stop();
    // Stopping a route that is already stopped is allowed.
    weg->stop();
    ASSERT_EQ(weg->start(), std::nullopt);
    EXPECT_EQ(weg->bloecke(), 0u);
}

TEST_F(SimSystem, WegOhneEingangLaeuftAufStille) {
    auto weg = sys.weg(halbierend({}, "lautsprecher"));
    ASSERT_EQ(weg->start(), std::nullopt);
    sys.nimmAuf("lautsprecher", true);
    sys.schritt(1024);
    // 1024 / 256 is exactly 4, so no extra block follows. The callback runs although no process
    // feeds the route.
    EXPECT_EQ(weg->bloecke(), 4u);
    EXPECT_EQ(rms(sys.mitschnitt("lautsprecher")), 0.0);
}

TEST_F(SimSystem, EingespielteFehlerJeStufe) {
    using S = AudioFehler::Stufe;
    const auto p = spieler();
    sys.nimmAuf("lautsprecher", true);
    for (auto stufe : {S::abgriff, S::sammelgeraet, S::verarbeitung, S::start}) {
        // Clears the previous round's error first, so that only the stage under test can fail.
        sys.loescheFehler();
        sys.setzeFehler(stufe, -5);
        auto weg = sys.weg(halbierend({p}, "lautsprecher"));
        // The injected code comes back unchanged, together with the stage it was set for.
        EXPECT_EQ(weg->start(), (AudioFehler{stufe, -5}));
        EXPECT_FALSE(weg->laeuft());
        EXPECT_TRUE(sys.wegObjekte().empty()) << "a failed start leaves nothing behind";
        sys.schritt(480);
        EXPECT_GT(rms(sys.mitschnitt("lautsprecher")), 0.1) << "the process still sounds directly";
        EXPECT_EQ(weg->bloecke(), 0u);
        // A stop after a failed start must be harmless as well.
        weg->stop();
    }
    sys.loescheFehler();
    auto weg = sys.weg(halbierend({p}, "gibtsnicht"));
    EXPECT_EQ(weg->start(), (AudioFehler{S::sammelgeraet, -ENOENT}));
    auto zumMikro = sys.weg(halbierend({p}, "mikro"));
    // The microphone exists but has no output side, so as a target it is reported just like an
    // unknown device.
    EXPECT_EQ(zumMikro->start(), (AudioFehler{S::sammelgeraet, -ENOENT}));
    sys.setzeVerbunden(false);
    auto ohneServer = sys.weg(halbierend({p}, "lautsprecher"));
    // Without a connection the start already fails at the tap, before the target device is looked
    // at, so the stage differs from the cases above.
    EXPECT_EQ(ohneServer->start(), (AudioFehler{S::abgriff, -ECONNREFUSED}));
    EXPECT_TRUE(sys.geraete().empty());
    EXPECT_EQ(sys.standardAusgang(), "");
}

// A route that fails (as PipeWire reports a node error) is gone without a
// stop: it no longer runs, counts no blocks, and the process is heard
// directly; started again, it works.
TEST_F(SimSystem, AusgefallenerWegLaeuftNichtMehr) {
    const auto p = spieler(0.5f);
    auto weg = sys.weg(halbierend({p}, "lautsprecher"));
    ASSERT_EQ(weg->start(), std::nullopt);
    // p is the only process, so p + 1 belongs to none.
    EXPECT_FALSE(sys.wegFaelltAus(p + 1)) << "no route takes that process";
    ASSERT_TRUE(sys.wegFaelltAus(p));
    EXPECT_FALSE(weg->laeuft());
    EXPECT_TRUE(sys.wegObjekte().empty());
    // The route is already down, so there is nothing left to fail a second time.
    EXPECT_FALSE(sys.wegFaelltAus(p));
    const auto bloecke = weg->bloecke();
    sys.nimmAuf("lautsprecher", true);
    sys.schritt(4800);
    EXPECT_EQ(weg->bloecke(), bloecke);
    EXPECT_NEAR(rms(sys.mitschnitt("lautsprecher")), 0.5 / std::sqrt(2.0), 0.01);
    ASSERT_EQ(weg->start(), std::nullopt);
    EXPECT_TRUE(weg->laeuft());
    sys.schritt(4800);
    // The restarted route halves the amplitude from 0.5 to 0.25, an RMS of about 0.177, against
    // 0.354 for the direct sound before.
    EXPECT_NEAR(rms(sys.mitschnitt("lautsprecher")), 0.25 / std::sqrt(2.0), 0.01);
    weg->stop();
}

TEST_F(SimSystem, AbgezogenesZielBekommtNichtsMehr) {
    const auto p = spieler();
    auto weg = sys.weg(halbierend({p}, "lautsprecher", {"kopfhoerer"}));
    ASSERT_EQ(weg->start(), std::nullopt);
    sys.nimmAuf("lautsprecher", true);
    // Pulls the extra target while the route runs. The route must carry on for its main target
    // without a restart.
    sys.ziehe("kopfhoerer");
    sys.schritt(960);
    EXPECT_GT(rms(sys.mitschnitt("lautsprecher")), 0.05);
    EXPECT_TRUE(weg->laeuft());
}

TEST_F(SimSystem, TaktPumptUndNachStopLaeuftKeinRueckrufMehr) {
    const auto p = spieler();
    // Declared before the route whose callback refers to it, so it outlives that route.
    std::atomic<std::uint64_t> aufrufe{0};
    auto a = halbierend({p}, "lautsprecher");
    // Replaces the halving callback with one that only counts, because the test is about calls and
    // not about sound.
    a.verarbeitung = [&](const AudioBlock&) { aufrufe.fetch_add(1); };
    auto weg = sys.weg(a);
    // A second route on the same worker acts as a witness that pumping goes on after the first one
    // stops.
    auto zeuge = sys.weg(halbierend({}, "kopfhoerer"));
    ASSERT_EQ(weg->start(), std::nullopt);
    ASSERT_EQ(zeuge->start(), std::nullopt);
    sys.starteTakt(256);
    ASSERT_TRUE(warte([&] { return aufrufe.load() >= 5; }));
    weg->stop();
    // Read right after stop returns. The later comparison holds only if stop lets no callback
    // finish or begin afterwards.
    const auto nachStop = aufrufe.load();
    const auto zeugeStand = zeuge->bloecke();
    // Five more witness blocks show that the worker had real chances to call the stopped route,
    // which gives the unchanged count its meaning.
    ASSERT_TRUE(warte([&] { return zeuge->bloecke() >= zeugeStand + 5; })) << "the worker keeps running";
    EXPECT_EQ(aufrufe.load(), nachStop);
    sys.stoppeTakt();
    zeuge->stop();
}

// A USB headset as PipeWire shows it: an output node and a microphone node of
// one card, announced one after the other. The user sees one device; its
// input side is the microphone node, with a volume and a default of its own.
TEST(SimKnoten, HeadsetIstAusgangUndMikrofonEinerKarte) {
    using R = AudioRichtung;
    SimAudioSystem sys;
    sys.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2, ""});
    sys.steckeEin({0, "mikro", "Mikrofon", false, true, "USB", 48000, 1, ""});
    const AudioZuordnung::Eigenschaften karte{
        {"device.api", "alsa"}, {"device.bus", "usb"}, {"device.form-factor", "headset"}};
    // The card's properties come with its first node; the microphone below is tied to the same
    // card by device.id 77 alone.
    const auto aus = sys.steckeKnotenEin({{"media.class", "Audio/Sink"},
                                          {"node.name", "alsa_output.usb-headset"},
                                          {"node.description", "USB Headset"},
                                          {"device.id", "77"}},
                                         karte);
    // Fetches the device list anew on each call, so every check sees the current state. If the
    // headset is missing it returns a default device, which fails the id comparison.
    auto headset = [&] {
        for (const auto& g : sys.geraete())
            if (g.uid == "alsa_output.usb-headset") return g;
        return AudioGeraet{};
    };
    EXPECT_EQ(headset().id, aus);
    EXPECT_FALSE(headset().eingang) << "no microphone yet";
    EXPECT_FALSE(sys.setzeStandard(R::eingang, "alsa_output.usb-headset"));

    sys.steckeKnotenEin({{"media.class", "Audio/Source"},
                         {"node.name", "alsa_input.usb-headset"},
                         {"node.description", "USB Headset Mono"},
                         {"audio.channels", "1"},
                         {"device.id", "77"}});
    // Speaker, microphone and headset make three; a fourth entry would mean the new node was
    // listed as a device of its own.
    ASSERT_EQ(sys.geraete().size(), 3u) << "the microphone joins the headset";
    // The joined device keeps the id, UID, name and 2 channels of its output node. The
    // microphone's own name and single channel do not show here.
    EXPECT_EQ(headset(), (AudioGeraet{aus, "alsa_output.usb-headset", "USB Headset", true, true, "USB", 48000,
                                      2, "headset"}));
    ASSERT_TRUE(sys.setzeStandard(R::eingang, "alsa_output.usb-headset"));
    EXPECT_EQ(sys.standardEingang(), "alsa_output.usb-headset");
    // One value, because the microphone node was announced with one channel, while the output side
    // has two.
    EXPECT_EQ(*sys.lautstaerken("alsa_output.usb-headset", R::eingang), std::vector<float>{1.0f});
    EXPECT_TRUE(sys.setzeLautstaerken("alsa_output.usb-headset", R::eingang, {0.3f}));
    EXPECT_TRUE(sys.setzeStumm("alsa_output.usb-headset", R::eingang, true));
    EXPECT_EQ(*sys.lautstaerken("alsa_output.usb-headset", R::eingang), std::vector<float>{0.3f});
    // Changing the input volume and mute must not reach the output side under the same UID.
    EXPECT_EQ(*sys.lautstaerken("alsa_output.usb-headset", R::ausgang), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_FALSE(*sys.stumm("alsa_output.usb-headset", R::ausgang));

    // The card drops its microphone: the headset is an output only, the
    // default input falls back.
    ASSERT_TRUE(sys.zieheKnoten("alsa_input.usb-headset"));
    EXPECT_FALSE(headset().eingang);
    EXPECT_EQ(sys.standardEingang(), "mikro");
    // Pulled out: every node of the card goes.
    sys.steckeKnotenEin(
        {{"media.class", "Audio/Source"}, {"node.name", "alsa_input.usb-headset"}, {"device.id", "77"}});
    ASSERT_TRUE(sys.ziehe("alsa_output.usb-headset"));
    EXPECT_EQ(sys.geraete().size(), 2u);
    // The microphone node went with its card, so there is nothing left to pull.
    EXPECT_FALSE(sys.zieheKnoten("alsa_input.usb-headset"));
}

// A device given whole becomes the nodes and card a PipeWire card of that
// kind would have, and reads back as given.
TEST(SimKnoten, GeraetWirdKarteMitKnoten) {
    // The rows vary kind, sides, sample rate (44100 to 96000) and channels (1, 2 and 8), so a
    // value lost on the way through nodes and card shows up in the comparison.
    const AudioGeraet faelle[] = {
        {0, "usb", "USB Headset", true, true, "USB", 48000, 2, "headset"},
        {0, "intern", "Eingebaut", true, true, "Eingebaut", 48000, 2, "internal"},
        {0, "bt", "Kopfhörer", true, false, "Bluetooth", 48000, 2, "headphone"},
        {0, "hdmi", "Bildschirm", true, false, "Bildschirm", 48000, 8, ""},
        {0, "tb", "Dock", true, true, "Thunderbolt", 96000, 2, ""},
        {0, "mikro", "Mikrofon", false, true, "Sonstige", 44100, 1, ""},
        {0, "schleife", "Schleife", true, true, "Virtuell", 48000, 2, ""},
        {0, "senke", "Senke", true, false, "Virtuell", 48000, 2, ""},
    };
    for (const auto& f : faelle) {
        // A fresh system per row makes the device the only candidate for the defaults checked
        // below.
        SimAudioSystem sys;
        auto g = f;
        // The row carries id 0; the assigned id is copied into the expected value so that whole
        // devices can be compared.
        g.id = sys.steckeEin(f);
        ASSERT_EQ(sys.geraete().size(), 1u) << f.uid;
        EXPECT_EQ(sys.geraete()[0], g) << f.uid;
        if (f.ausgang) {
            EXPECT_EQ(sys.standardAusgang(), f.uid);
        }
        if (f.eingang) {
            EXPECT_EQ(sys.standardEingang(), f.uid);
        }
        // Plugged in again: new ids, the same device.
        g.id = sys.steckeEin(f);
        ASSERT_EQ(sys.geraete().size(), 1u) << f.uid;
        EXPECT_EQ(sys.geraete()[0], g) << f.uid;
    }
}

// Device list, following device changes and automatic switching.
#include "SteuerungsStand.h"

TEST(SoundGeraete, ListeSortiertVersteckt) {
    SimAudioSystem sim;
    // In these device literals the two flags after the name are the output side and the input
    // side, in that order: "Mikro" with false, true is the one device later counted by
    // eingaenge().
    sim.steckeEin({0, "z", "Zeta", true, false, "USB", 48000, 2});
    sim.steckeEin({0, "b", "Beta", true, false, "Virtuell", 48000, 2});
    sim.steckeEin({0, "a", "alpha", true, false, "USB", 48000, 2});
    sim.steckeEin({0, "m", "Mikro", false, true, "USB", 48000, 2});
    sim.steckeEin({0, "Pelinklang-1", "Pelinklang Player", true, false, "Virtuell", 48000, 2});
    // Captured by reference below, so clearing it later is seen by the next neuLesen() without
    // telling the SoundGeraete object.
    std::vector<std::string> versteckt{"z"};
    SoundGeraete g(sim,
                   {[](const std::string& uid) -> std::optional<std::string> {
                        if (uid == "a") return std::string("Alias");
                        return std::nullopt;
                    },
                    [&] { return versteckt; }},
                   false);
    // Both counters are connected before starten(), since the first reading already publishes and
    // has to be counted.
    int veroeffentlicht = 0, standard = 0;
    QObject::connect(&g, &SoundGeraete::geraeteGeaendert, [&] { ++veroeffentlicht; });
    QObject::connect(&g, &SoundGeraete::standardGeaendert, [&] { ++standard; });
    g.starten();
    std::vector<std::string> namen;
    for (auto& x : g.alle())
        namen.push_back(x.name);
    // Virtual devices sort after the others, and by name within each group: Beta comes last
    // although B precedes M and Z. "alpha" is listed under its alias, and the player's own virtual
    // output "Pelinklang-1" is left out altogether.
    EXPECT_EQ(namen, (std::vector<std::string>{"Alias", "Mikro", "Zeta", "Beta"}));
    EXPECT_EQ(g.geraete().size(), 3u) << "the hidden device is not shown";
    EXPECT_TRUE(g.geraet("z")) << "but found";
    EXPECT_EQ(g.eingaenge().size(), 1u);
    // Alias and Beta. Zeta is an output too, but hidden, so the filtered lists leave it out while
    // alle() and geraet() still know it.
    EXPECT_EQ(g.ausgaenge().size(), 2u);
    EXPECT_FALSE(g.geraet(""));
    EXPECT_FALSE(g.geraet(std::nullopt));
    EXPECT_EQ(veroeffentlicht, 1);
    g.neuLesen();
    EXPECT_EQ(veroeffentlicht, 1) << "an unchanged list is not published again";
    // One signal per reading, whether or not the list changed: one from starten(), one from
    // neuLesen().
    EXPECT_EQ(standard, 2) << "the defaults are";
    versteckt.clear();
    g.neuLesen();
    // No device came or went here. The hidden set counts as part of the list, so a change to it
    // alone must publish again.
    EXPECT_EQ(veroeffentlicht, 2);
}

TEST(SoundGeraete, LautstaerkeUndStumm) {
    SimAudioSystem sim;
    sim.steckeEin({0, "a", "A", true, false, "USB", 48000, 2});
    SoundGeraete g(sim, {}, false);
    g.starten();
    const SGeraet d = *g.geraet("a");
    sim.setzeLautstaerken("a", AudioRichtung::ausgang, {0.2f, 0.6f});
    // The channels differ, and the single value reported is their mean: (0.2 + 0.6) / 2 = 0.4.
    EXPECT_NEAR(*g.lautstaerke(d, true), 0.4f, 1e-6f);
    // Values outside 0 to 1 are clamped and still count as set, so 1.7 reads back as 1.0 and -0.3
    // as 0.0. Only NaN is refused, and it leaves the previous value in place.
    EXPECT_TRUE(g.setzeLautstaerke(d, true, 1.7f));
    EXPECT_EQ(*g.lautstaerke(d, true), 1.0f);
    EXPECT_TRUE(g.setzeLautstaerke(d, true, -0.3f));
    EXPECT_EQ(*g.lautstaerke(d, true), 0.0f);
    EXPECT_FALSE(g.setzeLautstaerke(d, true, std::nanf(""))) << "not a number: ignored";
    EXPECT_EQ(*g.lautstaerke(d, true), 0.0f) << "never full volume";
    EXPECT_FALSE(g.lautstaerke(d, false)) << "no input side";
    // Takes no device: it toggles the output in use, here "a" as the only one plugged in.
    g.stummUmschalten();
    EXPECT_EQ(sim.stumm("a", AudioRichtung::ausgang), true);
    g.stummUmschalten();
    EXPECT_EQ(sim.stumm("a", AudioRichtung::ausgang), false);
}

TEST(VozurOrudeGeraete, WegFolgtDemGeraet) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    auto e = halbeLautstaerke();
    e.ausgabeUID = "boxen";
    t.start->programme["a"] = e;
    auto& s = t.baue();
    t.programm("a");
    t.laufe(1.0);
    // The fatal check matters: weg() is dereferenced next. The route is looked up afresh at each
    // step because every device change replaces it, so a pointer kept from before would be stale.
    ASSERT_TRUE(t.geroutet("a"));
    EXPECT_EQ(t.s->weg("a")->ausgabeUID(), "boxen");

    t.sim.ziehe("boxen");
    t.laufe(0.5);
    ASSERT_TRUE(t.geroutet("a"));
    EXPECT_EQ(t.s->weg("a")->ausgabeUID(), "lautsprecher") << "an unplugged device falls back to the default";
    EXPECT_TRUE(t.hatLog("Abgriff gestartet: a → Lautsprecher"));

    t.sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 48000, 2});
    t.laufe(0.5);
    EXPECT_EQ(t.s->weg("a")->ausgabeUID(), "boxen") << "and comes back when it is plugged in";
    // The log line is counted from the beginning of the test: once for the first route, once for
    // the return. The changed rate below makes it three.
    EXPECT_EQ(t.zaehle("Abgriff gestartet: a → Studio Boxen"), 2);

    // A changed rate rebuilds the route for the new rate.
    t.sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 96000, 2});
    t.laufe(0.5);
    ASSERT_TRUE(t.geroutet("a"));
    EXPECT_EQ(t.s->weg("a")->fs(), 96000.0f);
    EXPECT_EQ(t.zaehle("Abgriff gestartet: a → Studio Boxen"), 3);
    (void)s;
}

TEST(VozurOrudeGeraete, StandardWechselOhneMeldung) {
    Stand t;
    t.baue();
    // Lets the follow-up passes from the start run out, so that they can't be what notices the
    // change.
    t.laufe(5.0);
    // The audio system switches its default without telling anybody.
    t.sim.setzeZusteller([](std::function<void()>) {});
    t.sim.setzeStandard(AudioRichtung::ausgang, "boxen");
    t.laufe(1.0);
    // With the delivery discarding every event, only the controller's own regular look at the
    // default can find the change, and it has to do so within a second.
    EXPECT_TRUE(t.hatLog("Systemausgabe hat gewechselt (ohne Meldung bemerkt) – gleiche an"));
    EXPECT_EQ(t.s->geraete().standardAusgang(), "boxen");
}

TEST(VozurOrudeGeraete, NachfassenNurFuerDieLetzteAenderung) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["a"] = halbeLautstaerke();
    auto& s = t.baue();
    // The start's own follow-ups must be over before passes are counted. The mixer call counter
    // stands for the number of reconciling passes.
    t.laufe(5.0);
    int mixer = t.dj.mixerAufrufe;
    s.geraetewechsel();
    t.zeit.vorwaerts(0.2);
    s.geraetewechsel();
    EXPECT_EQ(t.dj.mixerAufrufe - mixer, 2) << "each change reconciles at once";
    mixer = t.dj.mixerAufrufe;
    // Clock from the first change: the second came at 0.2 s, this step reaches 0.4 s, when the
    // cancelled follow-up would have run, and the next reaches 0.6 s, which is 0.4 s after the
    // second change.
    t.zeit.vorwaerts(0.2);
    EXPECT_EQ(t.dj.mixerAufrufe, mixer) << "the first change's 0.4 s follow-up is cancelled";
    t.zeit.vorwaerts(0.2);
    EXPECT_EQ(t.dj.mixerAufrufe - mixer, 1) << "the second's runs";
    t.zeit.vorwaerts(3.9);
    // Still counted from just after the second change: the follow-up at 0.6 s plus at least two
    // more passes by 4.5 s. A lower bound, so additional passes do no harm.
    EXPECT_GE(t.dj.mixerAufrufe - mixer, 3);
}

TEST(VozurOrudeGeraete, AutomatischAufBluetoothUndZurueck) {
    Stand t;
    auto& s = t.baue();
    t.laufe(5.0);
    t.sim.steckeEin({0, "bt", "Kopfhörer", true, false, "Bluetooth", 48000, 2});
    t.laufe(1.4);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher") << "waits 1.5 s";
    // 1.6 s after plugging in, just past the wait.
    t.laufe(0.2);
    EXPECT_EQ(s.geraete().standardAusgang(), "bt");
    EXPECT_EQ(*s.hinweis(), "Ausgabe umgestellt auf „Kopfhörer“.");

    t.sim.ziehe("bt");
    t.laufe(0.5);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher");
    EXPECT_EQ(*s.hinweis(), "Gerät getrennt – Ausgabe zurück auf „Lautsprecher“.");
}

TEST(VozurOrudeGeraete, AutomatikRegeln) {
    Stand t;
    // Plugged in before baue(), so it belongs to the devices found at start and not to the new
    // arrivals.
    t.sim.steckeEin({0, "schon", "Schon da", true, false, "Bluetooth", 48000, 2});
    auto& s = t.baue();
    t.laufe(5.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher") << "devices present at start never switch";

    // A USB headset is not taken unless the user allows it; then with its microphone.
    s.setzeAutoMikrofon(true);
    t.sim.steckeEin({0, "usb", "USB Headset", true, true, "USB", 48000, 2});
    t.laufe(2.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher");
    // Permission is looked at when a device arrives, so the headset is pulled and plugged in again
    // after being allowed.
    t.sim.ziehe("usb");
    t.laufe(0.5);
    s.setzeAutoGeraet(SGeraet{0, "usb", "USB Headset", true, true, "USB", 48000}, true);
    t.sim.steckeEin({0, "usb", "USB Headset", true, true, "USB", 48000, 2});
    t.laufe(2.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "usb");
    // The input moves along only because setzeAutoMikrofon(true) was set above and the headset has
    // an input side.
    EXPECT_EQ(s.geraete().standardEingang(), "usb");

    // A Bluetooth device the user forbade is never taken.
    s.setzeAutoGeraet(SGeraet{0, "bt2", "Box", true, false, "Bluetooth", 48000}, false);
    t.sim.steckeEin({0, "bt2", "Box", true, false, "Bluetooth", 48000, 2});
    t.laufe(2.0);
    // The state carries over from step to step: "usb" is still the default from the switch above.
    EXPECT_EQ(s.geraete().standardAusgang(), "usb");

    // Off: a new device is recorded but not taken, also after switching back on.
    s.setzeAutoUmschalten(false);
    t.sim.steckeEin({0, "bt3", "Buds", true, false, "Bluetooth", 48000, 2});
    t.laufe(2.0);
    s.setzeAutoUmschalten(true);
    // Pulling a device that isn't the default gives the controller another change to react to;
    // bt3, already recorded, must not be picked up by it.
    t.sim.ziehe("lautsprecher");
    t.laufe(2.0);
    EXPECT_NE(s.geraete().standardAusgang(), "bt3");
}

TEST(VozurOrudeGeraete, KurzEingestecktWirdNichtGewaehlt) {
    Stand t;
    auto& s = t.baue();
    t.laufe(5.0);
    t.sim.steckeEin({0, "bt", "Kopfhörer", true, false, "Bluetooth", 48000, 2});
    t.laufe(0.5);
    t.sim.ziehe("bt");
    // 2.5 s after plugging in, well past the 1.5 s wait, so a switch left pending by the pulled
    // device would show by now.
    t.laufe(2.0);
    EXPECT_EQ(s.geraete().standardAusgang(), "lautsprecher");
    EXPECT_EQ(*s.hinweis(), "Gerät getrennt – Ausgabe zurück auf „Lautsprecher“.");
}

// A USB headset as PipeWire brings it: its output node first, the microphone
// node of the same card a moment later. The controller sees one device with
// an input, takes both sides when it switches, and a recording program on the
// headset's microphone for a call begins the call lock; without the
// microphone node it does not.
TEST(VozurOrudeGeraete, HeadsetAusZweiKnotenEinerKarte) {
    for (const bool mitMikrofon : {true, false}) {
        Stand t;
        // A second microphone, so that there is an input to stay on when the headset brings none.
        t.sim.steckeEin({0, "mikro", "Eingebautes Mikrofon", false, true, "Eingebaut", 48000, 1});
        auto& s = t.baue();
        t.laufe(5.0);
        const std::string uid = "alsa_output.usb-headset";
        s.setzeAutoMikrofon(true);
        // A USB device is not taken by itself, so it is allowed before its first node appears.
        s.setzeAutoGeraet(SGeraet{0, uid, "USB Headset", true, true, "USB", 48000}, true);
        // The first map describes the node, the second its card. Both nodes carry device.id 90,
        // which is what joins them into one device.
        t.sim.steckeKnotenEin(
            {{"media.class", "Audio/Sink"},
             {"node.name", uid},
             {"node.description", "USB Headset"},
             {"device.id", "90"}},
            {{"device.api", "alsa"}, {"device.bus", "usb"}, {"device.form-factor", "headset"}});
        // The microphone arrives inside the 1.5 s wait, before the switch is decided. The 2 s that
        // follow cover a full wait even when counted from the second node.
        t.laufe(0.3);
        if (mitMikrofon)
            t.sim.steckeKnotenEin({{"media.class", "Audio/Source"},
                                   {"node.name", "alsa_input.usb-headset"},
                                   {"node.description", "USB Headset Mono"},
                                   {"device.id", "90"}});
        t.laufe(2.0);
        ASSERT_TRUE(s.geraete().geraet(uid)) << mitMikrofon;
        EXPECT_EQ(s.geraete().geraet(uid)->eingang, mitMikrofon);
        EXPECT_EQ(s.geraete().standardAusgang(), uid) << mitMikrofon;
        // The joined device goes by its output node's name, so the default input is reported as
        // uid and not as "alsa_input.usb-headset".
        EXPECT_EQ(s.geraete().standardEingang(), mitMikrofon ? uid : "mikro");
        // Asked of the audio system itself as well, to show that the controller's view and the
        // real default agree.
        EXPECT_EQ(t.sim.standardEingang(), mitMikrofon ? uid : "mikro");

        // Plays nothing and only records, with a call role on its stream; it records from the
        // default input, which is the headset in one round and "mikro" in the other.
        t.programm("org.example.Anruf", false, SArbeitsplatz::Art::regulaer, true, "",
                   {{"media.role", "Communication"}});
        t.laufe(1.0);
        EXPECT_TRUE(s.mikroInBenutzung());
        // The microphone is in use in both rounds, but the protection needs the output device to
        // have an input side too.
        EXPECT_EQ(s.anrufSchutzAktiv(), mitMikrofon);
    }
}

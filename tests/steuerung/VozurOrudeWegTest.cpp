// The road of one request, end to end on the simulated audio system.
#include "SteuerungsStand.h"

TEST(VozurOrudeWeg, ProgrammBekommtSeinenWegUndVerliertIhn) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    const float direkt = t.hoere("lautsprecher");
    EXPECT_LT(direkt, 1e-6f);

    const auto objekt = t.programm("org.example.Player", true, SArbeitsplatz::Art::regulaer, false, "Player");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player")) << "within one second";
    EXPECT_TRUE(t.hatLog("Abgriff gestartet: org.example.Player → Lautsprecher"));
    EXPECT_EQ(s.aktiveWege(), 1);
    EXPECT_EQ(t.sim.wegObjekte(), (std::vector<std::string>{"Pelinklang Player"}));
    const float halb = t.hoere("lautsprecher");
    EXPECT_GT(halb, 0.01f);
    EXPECT_LT(halb, 0.5f * 0.7071f * 0.8f);

    // An edit changes the chain in place: same route, no new log line, the blocks keep counting.
    const SoundWeg* weg = s.weg("org.example.Player");
    const auto bloecke = weg->bloecke();
    s.aendere("org.example.Player", [](SEinstellung& e) { e.lautstaerke = 0.2f; });
    EXPECT_EQ(s.weg("org.example.Player"), weg);
    EXPECT_EQ(weg->kette().plan().lautstaerke, 0.2f);
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.Player → Lautsprecher"), 1);
    t.laufe(0.3);
    EXPECT_GT(weg->bloecke(), bloecke);
    EXPECT_LT(t.hoere("lautsprecher"), halb);

    // Stops: the route ends at the next tick and the program plays directly.
    t.beende(objekt, "org.example.Player");
    t.laufe(1.0);
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_TRUE(t.sim.wegObjekte().empty());
    EXPECT_EQ(s.aktiveWege(), 0);
}

TEST(VozurOrudeWeg, NeutraleEinstellungBeendetDenWeg) {
    Stand t;
    auto& s = t.baue();
    t.programm("org.example.Player");
    t.laufe(1.0);
    EXPECT_FALSE(t.geroutet("org.example.Player")) << "neutral: no route";
    s.aendere("org.example.Player", [](SEinstellung& e) {
        e.eqAn = true;
        e.eq[3] = 4;
    });
    EXPECT_TRUE(t.geroutet("org.example.Player"));
    s.aendere("org.example.Player", [](SEinstellung& e) { e = SEinstellung(); });
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_EQ(s.speicher().programme.count("org.example.Player"), 0u);
    const float direkt = t.hoere("lautsprecher");
    EXPECT_NEAR(direkt, 0.5f * 0.7071f, 0.01f);
}

TEST(VozurOrudeWeg, SchlafUndAufwachen) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    t.baue();
    t.programm("org.example.Player");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    t.schlaf.ein();
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_TRUE(t.hatLog("Alle Abgriffe beendet (1)"));
    t.schlaf.auf();
    t.zeit.vorwaerts(2.4);
    EXPECT_FALSE(t.geroutet("org.example.Player")) << "waits 2.5 s after waking";
    t.zeit.vorwaerts(0.1);
    EXPECT_TRUE(t.geroutet("org.example.Player"));
}

// A phone program that plays, or a call on the headset the player is routed
// to, leaves the route as it is: routing never touches the call's streams.
// The call only arms the protection, and only on a device with a microphone.
TEST(VozurOrudeWeg, EinAnrufLaesstJedenWegStehen) {
    for (const bool amHeadset : {false, true}) {
        Stand t;
        t.sim.steckeEin({0, "headset", "Headset", true, true, "USB", 48000, 2});
        t.start = VozurOrude::Speicher{};
        t.start->programme["org.example.Player"] = halbeLautstaerke();
        auto& s = t.baue();
        t.programm("org.example.Player");
        t.laufe(1.0);
        ASSERT_TRUE(t.geroutet("org.example.Player"));
        if (amHeadset) t.sim.setzeStandard(AudioRichtung::ausgang, "headset");
        t.laufe(1.0);
        const SoundWeg* weg = t.geroutet("org.example.Player") ? s.weg("org.example.Player") : nullptr;
        ASSERT_TRUE(weg) << amHeadset;

        const auto zoom = t.programm("us.zoom.Zoom", true);
        t.programm("org.example.Softphone", false, SArbeitsplatz::Art::regulaer, true, "",
                   {{"media.role", "Communication"}});
        t.laufe(6.0);
        EXPECT_TRUE(s.mikroInBenutzung()) << amHeadset;
        EXPECT_EQ(s.anrufSchutzAktiv(), amHeadset);
        EXPECT_EQ(s.weg("org.example.Player"), weg) << amHeadset << ": the same route all along";
        t.sim.setzeSpielt(zoom, false);
        t.laufe(6.0);
        EXPECT_EQ(s.weg("org.example.Player"), weg) << amHeadset;
        for (const auto& zeile : t.log)
            EXPECT_FALSE(zeile.starts_with("Abgriff beendet") || zeile.starts_with("Alle Abgriffe"))
                << amHeadset << ": " << zeile;
    }
}

// Only a call arms the protection: a phone program, or a recording by a
// program whose stream carries a call role. Whatever records from the
// headset's microphone, every route keeps playing at its setting.
TEST(VozurOrudeWeg, NurEinAnrufAmHeadsetSchuetztUndKeinerBeendetDenWeg) {
    struct Fall {
        const char* id;
        AudioZuordnung::Eigenschaften strom;
        bool anruf;
    } faelle[] = {
        {"org.gnome.SoundRecorder", {}, false},
        {"pw-record", {{"media.role", "Music"}}, false},
        {"com.obsproject.Studio", {{"media.role", "Production"}}, false},
        {"org.example.Softphone", {{"media.role", "Communication"}}, true},
        {"org.example.Pulse", {{"media.role", "phone"}}, true},
        {"zoom", {}, true},
    };
    for (const auto& f : faelle) {
        Stand t;
        t.sim.steckeEin({0, "headset", "Headset", true, true, "USB", 48000, 2});
        t.sim.setzeStandard(AudioRichtung::ausgang, "headset");
        t.start = VozurOrude::Speicher{};
        t.start->programme["org.example.Player"] = halbeLautstaerke();
        auto& s = t.baue();
        t.programm("org.example.Player");
        t.laufe(1.0);
        ASSERT_TRUE(t.geroutet("org.example.Player")) << f.id;
        const SoundWeg* weg = s.weg("org.example.Player");
        const float halb = t.hoere("headset");
        ASSERT_LT(halb, 0.5f * 0.7071f * 0.8f) << f.id;

        t.programm(f.id, false, SArbeitsplatz::Art::regulaer, true, "", f.strom);
        t.laufe(2.0);
        EXPECT_EQ(s.mikroInBenutzung(), f.anruf) << f.id;
        EXPECT_EQ(s.anrufSchutzAktiv(), f.anruf) << f.id;
        EXPECT_EQ(s.weg("org.example.Player"), weg) << f.id << ": the same route all along";
        EXPECT_NEAR(t.hoere("headset"), halb, 0.01f) << f.id;
        EXPECT_EQ(t.hatLog("Mikrofon wird für einen Anruf benutzt – Anruf-Schutz bereit"), f.anruf) << f.id;
        for (const auto& zeile : t.log)
            EXPECT_FALSE(zeile.starts_with("Abgriff beendet") || zeile.starts_with("Anruf-Sperre"))
                << f.id << ": " << zeile;
    }
}

// The watchdog goes by what the audio system says, not by the blocks: a
// route whose blocks stand still (a busy machine, a paused stream) is left
// alone however long; one the audio system reports as failed is replaced at
// the next tick, with the reason in the log.
TEST(VozurOrudeWeg, WaechterBautNurEinenAusgefallenenWegNeu) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    const auto objekt = t.programm("org.example.Player");
    t.laufe(5.0); // past the follow-ups of the start's device events
    ASSERT_TRUE(t.geroutet("org.example.Player")) << "a running route survives its ticks";
    const SoundWeg* weg = s.weg("org.example.Player");
    const float halb = t.hoere("lautsprecher");

    // No block for a minute: the same route, nothing logged, no message.
    const auto bloecke = weg->bloecke();
    for (int i = 0; i < 60; ++i)
        t.zeit.vorwaerts(1.0);
    EXPECT_EQ(weg->bloecke(), bloecke) << "it stood still";
    EXPECT_EQ(s.weg("org.example.Player"), weg);
    EXPECT_EQ(s.meldungen().count("org.example.Player"), 0u);
    for (const auto& zeile : t.log)
        EXPECT_FALSE(zeile.starts_with("Abgriff beendet")) << zeile;
    EXPECT_NEAR(t.hoere("lautsprecher"), halb, 0.01f) << "and it plays on at its setting";

    // The audio system reports it failed: ended and built anew at the next tick.
    ASSERT_TRUE(t.sim.wegFaelltAus(objekt));
    EXPECT_FALSE(weg->laeuft());
    t.laufe(1.0);
    EXPECT_TRUE(std::any_of(t.log.begin(), t.log.end(), [](const std::string& z) {
        return z.starts_with("Abgriff beendet (Wächter): org.example.Player, ");
    }));
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.Player → Lautsprecher"), 2);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    EXPECT_TRUE(s.weg("org.example.Player")->laeuft());
    EXPECT_EQ(s.meldungen().count("org.example.Player"), 0u);
    EXPECT_EQ(t.sim.wegObjekte(), std::vector<std::string>{"Pelinklang org.example.Player"})
        << "the failed one is gone";
    EXPECT_NEAR(t.hoere("lautsprecher"), halb, 0.01f);
}

// A start that fails (a session manager still settling, a device not up yet)
// is said and tried again by itself, with waits that grow, until it works;
// nothing else has to happen in the meantime.
TEST(VozurOrudeWeg, StartfehlerWirdGemeldetUndSpaeterNeuVersucht) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    t.sim.setzeFehler(AudioFehler::Stufe::abgriff, -1);
    t.programm("org.example.Player");
    t.laufe(1.0);
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_EQ(s.meldungen().at("org.example.Player"),
              "Abgriff nicht möglich (Status -1) – evtl. fehlt die Freigabe „Audioaufnahme“");
    EXPECT_TRUE(t.hatLog("Abgriff gescheitert: org.example.Player, Abgriff nicht möglich (Status -1) – evtl. "
                         "fehlt die Freigabe „Audioaufnahme“"));

    t.laufe(20.0);
    const auto versuche = t.zaehle("Abgriff gestartet: org.example.Player → Lautsprecher");
    EXPECT_GE(versuche, 3) << "tried again without being asked";
    EXPECT_LE(versuche, 7) << "but not at every tick";
    EXPECT_FALSE(t.geroutet("org.example.Player"));

    t.sim.loescheFehler();
    t.laufe(31.0);
    EXPECT_TRUE(t.geroutet("org.example.Player")) << "routed once the start works";
    EXPECT_EQ(s.meldungen().count("org.example.Player"), 0u);
    const auto danach = t.zaehle("Abgriff gestartet: org.example.Player → Lautsprecher");
    t.laufe(60.0);
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.Player → Lautsprecher"), danach)
        << "and left alone then";
}

TEST(VozurOrudeWeg, PauseUndWeiter) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    for (auto id : {"a.eins", "a.zwei", "a.drei"})
        t.start->programme[id] = halbeLautstaerke();
    auto& s = t.baue();
    for (auto id : {"a.eins", "a.zwei", "a.drei"})
        t.programm(id);
    t.laufe(1.0);
    ASSERT_EQ(s.aktiveWege(), 3);
    s.pausieren(true);
    EXPECT_TRUE(t.hatLog("Alle Abgriffe beendet (3)"));
    EXPECT_EQ(s.aktiveWege(), 0);
    EXPECT_EQ(*s.hinweis(),
              "Kalvero ist pausiert – alle Programme klingen jetzt ganz normal. Über Rechtsklick auf "
              "das Symbol wieder einschalten.");
    t.laufe(1.0);
    EXPECT_EQ(s.aktiveWege(), 0);
    s.pausieren(false);
    EXPECT_EQ(s.aktiveWege(), 3);
    EXPECT_EQ(*s.hinweis(), "Kalvero arbeitet wieder.");
}

TEST(VozurOrudeWeg, ZweiterStartAendertNichts) {
    Stand t;
    auto& s = t.baue();
    const auto offen = t.zeit.offen();
    s.starten();
    EXPECT_EQ(t.zeit.offen(), offen);
}

TEST(VozurOrudeWeg, ProgrammListeFiltert) {
    Stand t;
    t.ausnahmen = {"org.example.Ausnahme"};
    auto& s = t.baue();
    t.programm("org.example.Ausnahme");
    const auto helfer = t.programm("org.example.Helfer", false, SArbeitsplatz::Art::zubehoer);
    t.programm("org.example.Versteckt", true, SArbeitsplatz::Art::verboten);
    t.programm("org.example.Still", false, SArbeitsplatz::Art::regulaer);
    t.laufe(1.0);
    auto ids = [&] {
        std::vector<std::string> v;
        for (auto& p : s.programme())
            v.push_back(p.id);
        return v;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"org.example.Still"}));
    t.sim.setzeSpielt(helfer, true);
    t.laufe(1.0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"org.example.Helfer", "org.example.Still"}));
}

TEST(VozurOrudeWeg, AbgleichenLaeuftNieInSichSelbst) {
    Stand t;
    auto& s = t.baue();
    int tiefe = 0, tiefsteTiefe = 0;
    const int vorher = t.dj.mixerAufrufe;
    bool einmal = true;
    t.dj.beiMixer = [&] {
        ++tiefe;
        tiefsteTiefe = std::max(tiefe, tiefsteTiefe);
        if (einmal) {
            einmal = false;
            s.abgleichen(); // arrives while the pass runs
        }
        --tiefe;
    };
    s.abgleichen();
    EXPECT_EQ(tiefsteTiefe, 1);
    EXPECT_EQ(t.dj.mixerAufrufe - vorher, 2) << "the request made it run once more afterwards";
}

// Silence at a route is the program's own while its streams arrive there:
// digital zeros, a click track's gaps, noise far down. Only a program that
// plays while its streams are not linked into its route gets the hint: the
// route is built again once after two ticks, and when that does not help
// either, the hint shows after the fourth, and goes with the setting.
TEST(VozurOrudeWeg, NurStilleHinweisWennDerStromNichtAnkommt) {
    struct Fall {
        const char* name;
        SimSignal signal;
        bool getrennt;
    } faelle[] = {
        {"zeros", {SimSignal::Form::stille, 0, 0, {}}, false},
        {"noise at -60 dBFS", {SimSignal::Form::rauschen, 0, 0.001f, {}}, false},
        {"tone", {SimSignal::Form::sinus, 440, 0.25f, {}}, false},
        {"links removed", {SimSignal::Form::sinus, 440, 0.25f, {}}, true},
    };
    for (const auto& f : faelle) {
        Stand t;
        t.start = VozurOrude::Speicher{};
        t.start->programme["org.example.Player"] = halbeLautstaerke();
        auto& s = t.baue();
        t.platz.liste.push_back({4242, "org.example.Player", "Player", SArbeitsplatz::Art::regulaer});
        const auto objekt =
            t.sim.starteProzess({4242, "org.example.Player", "Player", f.signal, true, false, ""});
        t.laufe(1.0);
        ASSERT_TRUE(t.geroutet("org.example.Player")) << f.name;
        const SoundWeg* erster = s.weg("org.example.Player");
        if (f.getrennt) t.sim.trenne(objekt, true);
        t.laufe(3.0);
        EXPECT_FALSE(s.freigabeFehlt()) << f.name << ": three ticks are not yet enough";
        EXPECT_EQ(s.weg("org.example.Player") != erster, f.getrennt) << f.name << ": built again once";
        t.laufe(3.0);
        EXPECT_EQ(s.freigabeFehlt(), f.getrennt) << f.name;
        EXPECT_EQ(t.zaehle("Abgriff bekommt keinen Ton vom Programm, wird neu aufgebaut: org.example.Player"),
                  f.getrennt ? 1 : 0)
            << f.name;
        if (!f.getrennt) continue;
        t.sim.trenne(objekt, false);
        t.laufe(1.0);
        EXPECT_FALSE(s.freigabeFehlt()) << f.name << ": linked again";
        t.sim.trenne(objekt, true);
        t.laufe(5.0);
        ASSERT_TRUE(s.freigabeFehlt());
        s.aendere("org.example.Player", [](SEinstellung& e) { e = SEinstellung(); });
        t.laufe(1.0);
        EXPECT_FALSE(s.freigabeFehlt()) << f.name << ": no setting, no hint";
    }
}

// The end of the program: every route goes, and none comes back, whatever
// comes due while the hand-back takes its time (the clock's ticks, a new
// program with a setting, a device's change).
TEST(VozurOrudeWeg, NachDemAufhoerenEntstehtKeinWegMehr) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    t.start->programme["org.example.Zweiter"] = halbeLautstaerke();
    auto& s = t.baue();
    t.programm("org.example.Player", true, SArbeitsplatz::Art::regulaer, false, "Player");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    s.aufhoeren();
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_TRUE(t.hatLog("Alle Abgriffe beendet (1)"));
    t.programm("org.example.Zweiter", true, SArbeitsplatz::Art::regulaer, false, "Zweiter");
    s.abgleichen();
    t.laufe(3.0);
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_FALSE(t.geroutet("org.example.Zweiter"));
    EXPECT_TRUE(t.sim.wegObjekte().empty());
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.Player → Lautsprecher"), 1);
}

// A hundred routes at once keep the session manager busy for many seconds,
// moving one stream after another. While some waiting route gets its streams
// at every tick, the others are at work too: none is built again (that would
// put it at the end of the queue) and no hint shows. Once nothing moves any
// more, the one left waiting is built again, and then the hint shows.
TEST(VozurOrudeWeg, WartenAufDenSitzungsverwalterIstKeinAusfall) {
    constexpr int anzahl = 6;
    Stand t;
    t.start = VozurOrude::Speicher{};
    std::vector<std::string> ids;
    for (int i = 0; i < anzahl; ++i) {
        ids.push_back("org.example.Player" + std::to_string(i));
        t.start->programme[ids.back()] = halbeLautstaerke();
    }
    auto& s = t.baue();
    std::vector<std::uint32_t> objekte;
    for (int i = 0; i < anzahl; ++i) {
        const auto pid = std::uint32_t(4300 + i);
        const auto name = "Player" + std::to_string(i);
        t.platz.liste.push_back({pid, ids[i], name, SArbeitsplatz::Art::regulaer});
        objekte.push_back(t.sim.starteProzess(
            {pid, ids[i], name, {SimSignal::Form::sinus, 440, 0.25f, {}}, true, false, ""}));
    }
    t.laufe(1.0);
    std::vector<const SoundWeg*> erste;
    for (const auto& id : ids) {
        ASSERT_TRUE(t.geroutet(id)) << id;
        erste.push_back(s.weg(id));
    }
    for (auto o : objekte)
        t.sim.trenne(o, true);
    t.laufe(1.0);
    for (int i = 0; i + 1 < anzahl; ++i) {
        t.sim.trenne(objekte[i], false);
        t.laufe(1.0);
        for (int j = 0; j < anzahl; ++j)
            EXPECT_EQ(s.weg(ids[j]), erste[j]) << "tick " << i << ": " << ids[j] << " kept its route";
        EXPECT_FALSE(s.freigabeFehlt()) << "tick " << i;
    }
    const auto& letzter = ids.back();
    t.laufe(1.0);
    EXPECT_NE(s.weg(letzter), erste.back()) << "nothing moved: the one left waiting is built again";
    EXPECT_EQ(t.zaehle("Abgriff bekommt keinen Ton vom Programm, wird neu aufgebaut: " + letzter), 1);
    for (int j = 0; j + 1 < anzahl; ++j)
        EXPECT_EQ(s.weg(ids[j]), erste[j]) << ids[j];
    t.laufe(3.0);
    EXPECT_TRUE(s.freigabeFehlt()) << "it does not help either: the hint";
}

TEST(VozurOrudeWeg, SchaufensterModus) {
    Stand t;
    VozurOrude::Umgebung u;
    u.audio = &t.sim;
    u.zeit = &t.zeit;
    u.arbeitsplatz = &t.platz;
    u.demo = true;
    int gesichert = 0;
    u.ablage.sichern = [&](const VozurOrude::Speicher&) { ++gesichert; };
    VozurOrude s(std::move(u));
    s.starten();
    EXPECT_EQ(s.geraete().alle().size(), 6u);
    EXPECT_EQ(s.geraete().standardAusgang(), "demo-lautsprecher");
    EXPECT_EQ(s.geraete().standardEingang(), "demo-headset");
    t.programm("org.example.Player");
    t.laufe(2.0);
    EXPECT_EQ(s.programme(), SoundDemo::programme());
    EXPECT_TRUE(s.speicher().alleZeigen);
    s.aendere(s.programme().front().id, [](SEinstellung& e) { e.lautstaerke = 0.5f; });
    EXPECT_EQ(gesichert, 0) << "nothing is written";
    EXPECT_EQ(s.aktiveWege(), 0) << "and nothing routed";
    s.ausSoundSourceUebernehmen();
    EXPECT_FALSE(s.hinweis());
}

// Only a device chosen: the program is sent there and stays there, with no
// tap, no protection ending it and no silence warning.
TEST(VozurOrudeWeg, NurGeraetGewaehltSchicktDasProgrammDauerhaftHin) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    SEinstellung nurBoxen;
    nurBoxen.ausgabeUID = "boxen";
    t.start->programme["org.example.Player"] = nurBoxen;
    auto& s = t.baue();
    t.programm("org.example.Player", true, SArbeitsplatz::Art::regulaer, false, "Player");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    const SoundWeg* weg = s.weg("org.example.Player");
    EXPECT_TRUE(weg->nurVerschieben());
    EXPECT_TRUE(t.sim.wegObjekte().empty()) << "nothing of ours in the way";

    const float direkt = 0.5f * 0.7071f;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(t.hoere("boxen"), direkt, 0.01f) << "second " << i;
        EXPECT_LT(t.hoere("lautsprecher"), 1e-6f) << "second " << i;
        EXPECT_EQ(s.weg("org.example.Player"), weg) << "the same move, never ended and made again";
    }
    EXPECT_FALSE(s.freigabeFehlt());
    EXPECT_EQ(t.zaehle("Umgeleitet: org.example.Player → Studio Boxen"), 1);
    for (const auto& zeile : t.log)
        EXPECT_EQ(zeile.find("Abgriff"), std::string::npos) << zeile;

    // The device goes: the program plays on the default; it comes back: moved again.
    t.sim.ziehe("boxen");
    t.laufe(1.0);
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_NEAR(t.hoere("lautsprecher"), direkt, 0.01f);
    t.sim.steckeEin({0, "boxen", "Studio Boxen", true, false, "USB", 48000, 2});
    t.laufe(1.0);
    EXPECT_NEAR(t.hoere("boxen"), direkt, 0.01f);
    EXPECT_EQ(t.zaehle("Umgeleitet: org.example.Player → Studio Boxen"), 2);

    // A volume as well: now the sound needs the chain, on the same device.
    s.aendere("org.example.Player", [](SEinstellung& e) { e.lautstaerke = 0.5f; });
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    EXPECT_FALSE(s.weg("org.example.Player")->nurVerschieben());
    EXPECT_EQ(s.weg("org.example.Player")->ausgabeUID(), "boxen");
    const float halb = t.hoere("boxen");
    EXPECT_GT(halb, 0.01f);
    EXPECT_LT(halb, direkt * 0.8f);
    EXPECT_LT(t.hoere("lautsprecher"), 1e-6f);

    // Back to the default device: no route at all.
    s.aendere("org.example.Player", [](SEinstellung& e) { e = SEinstellung(); });
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_NEAR(t.hoere("lautsprecher"), direkt, 0.01f);
}

// Ticks that come close together (the main thread was busy) or a cycle longer
// than a tick must not end a route that plays.
TEST(VozurOrudeWeg, WaechterLaesstEinenWegMitLangemZyklusLeben) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    t.programm("org.example.Player");
    t.laufe(5.0);
    const SoundWeg* weg = s.weg("org.example.Player");
    ASSERT_TRUE(weg);
    t.zeit.vorwaerts(1.0); // one tick without a block
    EXPECT_EQ(s.weg("org.example.Player"), weg);
    t.laufe(3.0);
    EXPECT_EQ(s.weg("org.example.Player"), weg);
    EXPECT_EQ(s.meldungen().count("org.example.Player"), 0u);
}

// Each new route waits for the server, so a pass that starts many of them
// holds the main thread for seconds while the routes already running play on.
// The tick that ran the pass, and the ticks that were due meanwhile and follow
// at once, must not take that for routes that stood still.
TEST(VozurOrudeWeg, WaechterNachEinemLangenAbgleich) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    for (const char* id : {"org.example.A", "org.example.B", "org.example.C"})
        t.start->programme[id] = halbeLautstaerke();
    auto& s = t.baue();
    t.programm("org.example.A");
    t.laufe(5.0);
    ASSERT_TRUE(t.geroutet("org.example.A"));

    t.beimLog = [&](std::string_view zeile) {
        if (!zeile.starts_with("Abgriff gestartet")) return;
        t.sim.schritt(3 * 48000); // the running routes play on meanwhile
        t.zeit.vergeht(3.0);
    };
    t.programm("org.example.B");
    t.programm("org.example.C");
    t.zeit.vorwaerts(1.0); // the tick that finds both and starts their routes: 6 s
    t.beimLog = nullptr;
    ASSERT_TRUE(t.geroutet("org.example.B"));
    ASSERT_TRUE(t.geroutet("org.example.C"));
    t.zeit.abarbeiten(); // the ticks missed meanwhile
    t.laufe(3.0);
    for (const char* id : {"org.example.A", "org.example.B", "org.example.C"}) {
        EXPECT_TRUE(t.geroutet(id)) << id;
        EXPECT_EQ(s.meldungen().count(id), 0u) << id;
    }
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.B → Lautsprecher"), 1);
    EXPECT_FALSE(std::any_of(t.log.begin(), t.log.end(), [](const std::string& z) {
        return z.starts_with("Abgriff beendet (Wächter)");
    }));

    // Blocks that then stand still for long end no route either; a route the
    // audio system reports as failed is replaced, and says so in the log.
    for (int i = 0; i < 10; ++i)
        t.zeit.vorwaerts(1.0);
    for (const char* id : {"org.example.A", "org.example.B", "org.example.C"})
        EXPECT_TRUE(t.geroutet(id)) << id;
    EXPECT_FALSE(std::any_of(t.log.begin(), t.log.end(), [](const std::string& z) {
        return z.starts_with("Abgriff beendet (Wächter)");
    }));
    ASSERT_TRUE(t.sim.wegFaelltAus(s.weg("org.example.A")->prozesse().front()));
    t.zeit.vorwaerts(1.0);
    EXPECT_TRUE(std::any_of(t.log.begin(), t.log.end(), [](const std::string& z) {
        return z.starts_with("Abgriff beendet (Wächter): org.example.A");
    }));
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.A → Lautsprecher"), 2);
    ASSERT_TRUE(t.geroutet("org.example.A"));
    EXPECT_TRUE(s.weg("org.example.A")->laeuft());
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.B → Lautsprecher"), 1)
        << "the others stay as they are";
}

// The audio server goes away and comes back: the state is shown and logged,
// and the routes are built again by themselves.
TEST(VozurOrudeWeg, VerbindungGehtUndKommtWieder) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    t.programm("org.example.Player");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    EXPECT_FALSE(s.verbindungFehlt());

    int signale = 0;
    QObject::connect(&s, &VozurOrude::verbindungFehltGeaendert, [&] { ++signale; });
    t.sim.setzeVerbunden(false);
    t.laufe(3.0);
    EXPECT_TRUE(s.verbindungFehlt());
    EXPECT_EQ(signale, 1);
    EXPECT_FALSE(t.geroutet("org.example.Player"));
    EXPECT_EQ(s.meldungen().count("org.example.Player"), 0u) << "no route error while the server is away";
    EXPECT_TRUE(t.hatLog("Verbindung zu PipeWire verloren – alle Programme klingen unbearbeitet, Kalvero "
                         "verbindet sich neu"));
    const auto beendet = [&](std::string_view anfang) {
        return std::count_if(t.log.begin(), t.log.end(),
                             [&](const std::string& z) { return z.starts_with(anfang); });
    };
    EXPECT_EQ(beendet("Abgriff beendet (Verbindung verloren): org.example.Player, "), 1)
        << "the route that went with the server is said once";
    EXPECT_EQ(beendet("Abgriff beendet"), 1);

    t.sim.setzeVerbunden(true);
    t.laufe(1.0);
    EXPECT_FALSE(s.verbindungFehlt());
    EXPECT_EQ(signale, 2);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    EXPECT_TRUE(s.weg("org.example.Player")->laeuft());
    EXPECT_TRUE(t.hatLog("Wieder mit PipeWire verbunden – Abgriffe werden neu aufgebaut"));
    const float halb = t.hoere("lautsprecher");
    EXPECT_GT(halb, 0.01f);
    EXPECT_LT(halb, 0.5f * 0.7071f * 0.8f);
}

// The server goes away and is back before the controller looks: the break is
// still logged, and the route it took is built again.
TEST(VozurOrudeWeg, VerbindungsbruchZwischenZweiBlickenWirdBemerkt) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    t.programm("org.example.Player");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player"));

    int signale = 0;
    QObject::connect(&s, &VozurOrude::verbindungFehltGeaendert, [&] { ++signale; });
    t.sim.setzeVerbunden(false);
    t.sim.setzeVerbunden(true);
    t.laufe(1.0);
    EXPECT_FALSE(s.verbindungFehlt());
    EXPECT_EQ(signale, 0) << "nothing to show any more";
    EXPECT_TRUE(t.hatLog("Verbindung zu PipeWire verloren – alle Programme klingen unbearbeitet, Kalvero "
                         "verbindet sich neu"));
    EXPECT_TRUE(t.hatLog("Wieder mit PipeWire verbunden – Abgriffe werden neu aufgebaut"));
    EXPECT_EQ(std::count_if(t.log.begin(), t.log.end(),
                            [](const std::string& z) { return z.starts_with("Abgriff beendet"); }),
              1);
    EXPECT_TRUE(std::any_of(t.log.begin(), t.log.end(), [](const std::string& z) {
        return z.starts_with("Abgriff beendet (Wächter): org.example.Player, Verbindung verloren, ");
    })) << "the route the break took is said, with why";
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    EXPECT_TRUE(s.weg("org.example.Player")->laeuft());
    EXPECT_GT(t.hoere("lautsprecher"), 0.01f);
}

// A program with a setting that starts while the controller runs is held, not
// heard, until its route is there, and the route comes with the stream's own
// event, not at the next tick; programs without a setting play at once; one
// whose only setting is a device plays there from its first sample.
TEST(VozurOrudeWeg, NeueStroemeWartenAufIhrenWeg) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Leise"] = halbeLautstaerke();
    SEinstellung nurBoxen;
    nurBoxen.ausgabeUID = "boxen";
    t.start->programme["org.example.Boxen"] = nurBoxen;
    auto& s = t.baue();
    const float direkt = 0.5f * 0.7071f;

    struct Fall {
        std::string id;
        float lautsprecherVorher, boxenVorher; // before the controller has seen the program
        bool geroutet;
    };
    for (const Fall& f : {Fall{"org.example.Leise", 0, 0, true}, Fall{"org.example.Frei", direkt, 0, false},
                          Fall{"org.example.Boxen", 0, direkt, true}}) {
        SCOPED_TRACE(f.id);
        for (const auto* uid : {"lautsprecher", "boxen"}) {
            t.sim.nimmAuf(uid, true);
            t.sim.mitschnitt(uid);
        }
        const auto objekt = t.programm(f.id);
        t.sim.schritt(4800); // the events are not delivered yet
        EXPECT_NEAR(Stand::rms(t.sim.mitschnitt("lautsprecher")), f.lautsprecherVorher, 0.01f);
        EXPECT_NEAR(Stand::rms(t.sim.mitschnitt("boxen")), f.boxenVorher, 0.01f);
        t.zeit.abarbeiten(); // no time passes: the event alone
        EXPECT_EQ(t.geroutet(f.id), f.geroutet);
        for (const auto* uid : {"lautsprecher", "boxen"})
            t.sim.nimmAuf(uid, false);
        t.beende(objekt, f.id);
        t.laufe(1.0);
    }

    // A routed program is heard processed from its first step: nothing was lost
    // while it waited, and nothing passed the default output unprocessed.
    t.sim.nimmAuf("lautsprecher", true);
    t.sim.mitschnitt("lautsprecher");
    t.programm("org.example.Leise");
    t.zeit.abarbeiten();
    t.sim.schritt(4800);
    const float verarbeitet = Stand::rms(t.sim.mitschnitt("lautsprecher"));
    EXPECT_GT(verarbeitet, 0.05f);
    EXPECT_LT(verarbeitet, direkt * 0.8f);
    t.sim.nimmAuf("lautsprecher", false);

    // An exception is never held.
    t.ausnahmen = {"org.example.Leise"};
    s.abgleichen();
    t.sim.nimmAuf("lautsprecher", true);
    t.sim.mitschnitt("lautsprecher");
    t.programm("org.example.Leise");
    t.sim.schritt(4800);
    EXPECT_GT(Stand::rms(t.sim.mitschnitt("lautsprecher")), 0.2f);
}

// A stream still waiting when no route takes it (here: the controller is
// paused by the time it looks) is let go at the end of the pass.
TEST(VozurOrudeWeg, WartenderStromOhneWegGehtWeiter) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Leise"] = halbeLautstaerke();
    auto& s = t.baue();
    t.programm("org.example.Leise");
    // The program is never listed by the desktop, so nothing routes it.
    t.platz.liste.clear();
    t.zeit.abarbeiten();
    EXPECT_FALSE(t.geroutet("org.example.Leise"));
    EXPECT_NEAR(t.hoere("lautsprecher"), 0.5f * 0.7071f, 0.01f);
    (void)s;
}

// A program that chose its own device and has only a volume is routed to that
// device, not to the default output.
TEST(VozurOrudeWeg, EigenesGeraetDesProgrammsBleibt) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    const auto pid = t.naechstePid++;
    t.platz.liste.push_back({pid, "org.example.Player", "Player", SArbeitsplatz::Art::regulaer});
    t.sim.starteProzess(
        {pid, "org.example.Player", "Player", {SimSignal::Form::sinus, 440, 0.5f, {}}, true, false, "boxen"});
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    EXPECT_EQ(s.weg("org.example.Player")->ausgabeUID(), "boxen");
    const float boxen = t.hoere("boxen");
    EXPECT_GT(boxen, 0.05f);
    EXPECT_LT(boxen, 0.5f * 0.7071f * 0.8f);
    EXPECT_LT(t.hoere("lautsprecher"), 1e-6f);
}

// A second instance of a routed program joins its route: the route is not
// made again, and both are heard through it; the first one quitting leaves
// the route to the second.
TEST(VozurOrudeWeg, ZweiteInstanzTrittDemWegBei) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->programme["org.example.Player"] = halbeLautstaerke();
    auto& s = t.baue();
    const auto erste = t.programm("org.example.Player");
    t.laufe(1.0);
    ASSERT_TRUE(t.geroutet("org.example.Player"));
    const SoundWeg* weg = s.weg("org.example.Player");
    const float eine = t.hoere("lautsprecher");

    const auto pid = t.naechstePid++;
    t.platz.liste.push_back({pid, "org.example.Player", "Player", SArbeitsplatz::Art::regulaer});
    const auto zweite = t.sim.starteProzess(
        {pid, "org.example.Player", "Player", {SimSignal::Form::sinus, 440, 0.5f, {}}, true});
    t.laufe(1.0);
    EXPECT_EQ(s.weg("org.example.Player"), weg) << "the same route";
    EXPECT_EQ(weg->prozesse().size(), 2u);
    EXPECT_GT(t.hoere("lautsprecher"), eine * 1.5f) << "both in phase through the route";

    t.sim.beendeProzess(erste);
    t.laufe(1.0);
    EXPECT_EQ(s.weg("org.example.Player"), weg);
    EXPECT_NEAR(t.hoere("lautsprecher"), eine, 0.01f);
    EXPECT_EQ(t.zaehle("Abgriff gestartet: org.example.Player → Lautsprecher"), 1);
    (void)zweite;
}

// The device a program's only setting names is not there: its new streams are
// not pinned anywhere, and follow the default output when it changes.
TEST(VozurOrudeWeg, FehlendesGeraetHaeltNeueStroemeNichtFest) {
    Stand t;
    t.sim.steckeEin({0, "kopfhoerer", "Kopfhörer", true, false, "USB", 48000, 2, {}});
    t.start = VozurOrude::Speicher{};
    SEinstellung nurBoxen;
    nurBoxen.ausgabeUID = "boxen";
    t.start->programme["org.example.Player"] = nurBoxen;
    t.sim.ziehe("boxen");
    t.baue();
    t.programm("org.example.Player");
    t.laufe(1.0);
    EXPECT_GT(t.hoere("lautsprecher"), 0.2f);
    t.sim.setzeStandard(AudioRichtung::ausgang, "kopfhoerer");
    t.laufe(1.0);
    EXPECT_GT(t.hoere("kopfhoerer"), 0.2f) << "follows the default";
    EXPECT_LT(t.hoere("lautsprecher"), 1e-6f);
}

// Past the route limit a program plays as it is, with a note saying why, and
// stays so while the routes run; a routed program never loses its route to
// it. Once a route ends the next program gets one, once.
TEST(VozurOrudeWeg, UeberDerGrenzeKlingtEinProgrammUnveraendertMitHinweis) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    const std::size_t n = VozurOrude::wegGrenze + 3;
    auto id = [](std::size_t i) { return "org.example.P" + std::to_string(1000 + i); };
    for (std::size_t i = 0; i < n; ++i)
        t.start->programme[id(i)] = halbeLautstaerke();
    auto& s = t.baue();
    std::vector<std::uint32_t> objekte;
    for (std::size_t i = 0; i < n; ++i)
        objekte.push_back(t.programm(id(i)));
    t.laufe(3.0);
    EXPECT_EQ(std::size_t(s.aktiveWege()), VozurOrude::wegGrenze);
    std::vector<std::string> ohne;
    for (std::size_t i = 0; i < n; ++i) {
        if (t.geroutet(id(i))) {
            EXPECT_EQ(s.meldungen().count(id(i)), 0u) << id(i);
            continue;
        }
        ohne.push_back(id(i));
        ASSERT_TRUE(s.meldungen().count(id(i))) << id(i);
        EXPECT_EQ(s.meldungen().at(id(i)), VozurOrude::grenzeMeldung);
    }
    ASSERT_EQ(ohne.size(), 3u);

    // Many ticks later: the same programs routed, no route started again.
    const auto starts = std::count_if(
        t.log.begin(), t.log.end(), [](const std::string& z) { return z.starts_with("Abgriff gestartet"); });
    EXPECT_EQ(std::size_t(starts), VozurOrude::wegGrenze);
    t.laufe(10.0);
    EXPECT_EQ(std::count_if(t.log.begin(), t.log.end(),
                            [](const std::string& z) { return z.starts_with("Abgriff gestartet"); }),
              starts);
    for (const auto& o : ohne)
        EXPECT_FALSE(t.geroutet(o));

    // A routed program quits: one waiting program is routed, its note goes.
    std::size_t weg = 0;
    while (!t.geroutet(id(weg)))
        ++weg;
    t.beende(objekte[weg], id(weg));
    t.laufe(2.0);
    EXPECT_EQ(std::size_t(s.aktiveWege()), VozurOrude::wegGrenze);
    const auto jetzt =
        std::count_if(ohne.begin(), ohne.end(), [&](const std::string& o) { return t.geroutet(o); });
    EXPECT_EQ(jetzt, 1);
    for (const auto& o : ohne)
        EXPECT_EQ(s.meldungen().count(o), t.geroutet(o) ? 0u : 1u) << o;
}

/*
 * Drives the player output against a simulated audio system and simulated streams, so that
 * starting, choosing a device and following system changes can be checked without sound hardware.
 * The fixture joins a mixer, three devices and a factory that counts the streams it builds and can
 * make them fail to start. Tests call the output and then look at the stream it holds, the build
 * count and the messages from its callback. For a system change a test alters the simulated system
 * first and then hands over the event itself, since the reaction depends on the state found at
 * that moment.
 */
#include "main/player/SPlayerAusgabe.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerMischer.h"
#include "plattform/audio/SimAudioSystem.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "tests/player/SpielwerkHilfe.h"

#include <gtest/gtest.h>

using namespace spielwerk;

namespace {

using F = SPlayerAusgabe::Fehler;

// The text stays empty for errors without a cause; beschreibung then gives the kind alone,
// otherwise the kind with the text in quotes and brackets.
F fehler(F::Art art, std::string text = {}) {
    return F{art, std::move(text)};
}

// Only "lautsprecher" gets a display name, so the other devices exercise the fallback to the UID.
AudioGeraet geraet(const std::string& uid, bool ausgang = true) {
    AudioGeraet g;
    g.uid = uid;
    g.name = uid == "lautsprecher" ? "Lautsprecher" : "";
    g.ausgang = ausgang;
    g.eingang = !ausgang;
    return g;
}

// Members are initialised in the order of declaration, so system and mischer must stand before
// ausgabe, whose initialiser uses both. The lambdas hold this, so a fixture has to stay at the
// address where it was built.
struct Aufbau {
    SimAudioSystem system{44100};
    std::shared_ptr<SPlayerMischer> mischer = std::make_shared<SPlayerMischer>();
    std::optional<std::string> startFehler;
    int gebaut = 0;
    SPlayerAusgabe ausgabe{mischer, &system, [this] {
                               ++gebaut;
                               auto s = std::make_unique<SimAusgabe>();
                               // startFehler is read each time a stream is built, so a test sets
                               // or clears it before the call that builds the next one.
                               s->setzeStartFehler(startFehler);
                               return s;
                           }};
    std::vector<std::string> meldungen;

    Aufbau() {
        system.steckeEin(geraet("lautsprecher"));
        system.steckeEin(geraet("kopfhoerer"));
        system.steckeEin(geraet("mikrofon", false));
        system.setzeStandard(AudioRichtung::ausgang, "lautsprecher");
        ausgabe.onGeraetGeaendert = [this](const std::string& m) { meldungen.push_back(m); };
    }
    // The cast holds because the factory builds nothing but SimAusgabe. The pointer is null after
    // stopping and may change with a rebuild, so fetch it anew instead of keeping it.
    SimAusgabe* sim() const { return static_cast<SimAusgabe*>(ausgabe.strom()); }
};

TEST(SPlayerAusgabe, ListetNurAusgaengeMitUid) {
    Aufbau a;
    const auto liste = a.ausgabe.geraeteHier();
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0].uid, "lautsprecher");
    EXPECT_EQ(liste[0].name, "Lautsprecher");
    EXPECT_EQ(liste[1].name, "kopfhoerer"); // no name: the UID stands in
    // The static queries use an environment shared by the whole process. It is set back to null
    // below, before the local system is destroyed, and without one the device list is empty.
    SPlayerAusgabe::setzeUmgebung(&a.system, {});
    EXPECT_EQ(SPlayerAusgabe::geraete(), liste);
    EXPECT_EQ(SPlayerAusgabe::standardGeraet()->uid, "lautsprecher");
    EXPECT_FALSE(SPlayerAusgabe::geraet("mikrofon"));
    SPlayerAusgabe::setzeUmgebung(nullptr, {});
    EXPECT_TRUE(SPlayerAusgabe::geraete().empty());
}

TEST(SPlayerAusgabe, StartenSpieltDenMischerUndZaehlt) {
    Aufbau a;
    a.mischer->a().laden(sinus(2, 440));
    a.mischer->a().abspielen();
    EXPECT_FALSE(a.ausgabe.starten());
    EXPECT_TRUE(a.ausgabe.laeuft());
    EXPECT_FALSE(a.ausgabe.starten()); // a second start does nothing
    EXPECT_EQ(a.sim()->oeffnungen(), 1);
    EXPECT_EQ(a.sim()->format().rate, 44100);
    EXPECT_FALSE(a.sim()->geraet()); // follows the system's output
    std::vector<float> l(22050), r(22050);
    // The test plays the sound device's part here and pulls half a second, 22050 frames at 44100
    // Hz, from the mixer through the stream.
    ASSERT_TRUE(a.sim()->rechnen(l.data(), r.data(), 22050));
    EXPECT_EQ(a.ausgabe.gerechnet(), 22050);
    EXPECT_GE(a.ausgabe.aufrufe(), 1);
    // Only the second half of the buffer counts, so the first quarter of a second cannot affect
    // the expected level of 0.3536.
    EXPECT_NEAR(rms(l, 11025, 22050), 0.5 / std::sqrt(2.0), 0.01);
    a.ausgabe.stoppen();
    EXPECT_FALSE(a.ausgabe.laeuft());
    EXPECT_EQ(a.ausgabe.strom(), nullptr);
    a.ausgabe.stoppen(); // stopping a stopped output: nothing
}

TEST(SPlayerAusgabe, StartfehlerUndKeineAusgabe) {
    Aufbau a;
    a.startFehler = "Server weg";
    EXPECT_EQ(a.ausgabe.starten(), (F{F::Art::startFehlgeschlagen, "Server weg"}));
    EXPECT_FALSE(a.ausgabe.laeuft());

    // This factory's streams would start, so the error has to come from the system having no
    // output device.
    SimAudioSystem leer{44100};
    SPlayerAusgabe ohne(std::make_shared<SPlayerMischer>(), &leer,
                        [] { return std::make_unique<SimAusgabe>(); });
    EXPECT_EQ(ohne.starten(), fehler(F::Art::keineAusgabe));
    EXPECT_EQ(fehler(F::Art::keineAusgabe).beschreibung(), "keineAusgabe");
    EXPECT_EQ(fehler(F::Art::startFehlgeschlagen, "geraetUnbekannt").beschreibung(),
              "startFehlgeschlagen(\"geraetUnbekannt\")");
}

TEST(SPlayerAusgabe, GeraetWaehlen) {
    Aufbau a;
    EXPECT_EQ(a.ausgabe.setzeGeraet("gibtsnicht"), fehler(F::Art::geraetUnbekannt));
    EXPECT_FALSE(a.ausgabe.geraeteUID());
    EXPECT_FALSE(a.ausgabe.setzeGeraet("kopfhoerer")); // stopped: only stored
    EXPECT_EQ(a.ausgabe.strom(), nullptr);
    EXPECT_FALSE(a.ausgabe.starten());
    EXPECT_EQ(a.sim()->geraet(), "kopfhoerer");
    EXPECT_FALSE(a.ausgabe.setzeGeraet(std::nullopt));
    EXPECT_TRUE(a.ausgabe.laeuft());
    EXPECT_FALSE(a.sim()->geraet());

    // A device that fails while running: the old choice comes back.
    a.ausgabe.setzeGeraet("lautsprecher");
    // Streams built from here on fail, on the old device too. So only the stored choice can come
    // back, and the output is started again once the error is cleared.
    a.startFehler = "belegt";
    EXPECT_EQ(a.ausgabe.setzeGeraet("kopfhoerer"), (F{F::Art::startFehlgeschlagen, "belegt"}));
    EXPECT_EQ(a.ausgabe.geraeteUID(), "lautsprecher");
    a.startFehler.reset();
    EXPECT_FALSE(a.ausgabe.starten());
    EXPECT_EQ(a.sim()->geraet(), "lautsprecher");
}

TEST(SPlayerAusgabe, SystemwechselBautNeu) {
    Aufbau a;
    ASSERT_FALSE(a.ausgabe.starten());
    int vorher = a.gebaut;
    a.ausgabe.ereignis(AudioEreignis::standardAusgang); // the same default: nothing to do
    a.ausgabe.ereignis(AudioEreignis::geraete);
    EXPECT_EQ(a.gebaut, vorher);
    EXPECT_TRUE(a.meldungen.empty());
    a.system.setzeStandard(AudioRichtung::ausgang, "kopfhoerer");
    a.ausgabe.ereignis(AudioEreignis::standardAusgang);
    EXPECT_EQ(a.gebaut, vorher + 1);
    EXPECT_EQ(a.meldungen, std::vector<std::string>{T("Die Systemausgabe hat gewechselt.")});

    // With a chosen device the default's change is not followed.
    a.meldungen.clear();
    ASSERT_FALSE(a.ausgabe.setzeGeraet("kopfhoerer"));
    // Read again after the choice, because that call may build a stream itself and only builds
    // caused by the event should count.
    vorher = a.gebaut;
    a.system.setzeStandard(AudioRichtung::ausgang, "lautsprecher");
    a.ausgabe.ereignis(AudioEreignis::standardAusgang);
    EXPECT_EQ(a.gebaut, vorher);
    EXPECT_TRUE(a.meldungen.empty());

    // The chosen device goes away: first that, then the rebuild on the system output.
    a.system.ziehe("kopfhoerer");
    a.ausgabe.ereignis(AudioEreignis::geraete);
    EXPECT_EQ(a.meldungen, (std::vector<std::string>{
                               T("Das gewählte Gerät ist nicht mehr da – es wird die Systemausgabe benutzt."),
                               T("Die Ausgabe wurde vom System umgestellt.")}));
    EXPECT_FALSE(a.ausgabe.geraeteUID());
    EXPECT_TRUE(a.ausgabe.laeuft());

    // The server gone: the rebuild fails and says why.
    a.meldungen.clear();
    a.system.setzeVerbunden(false);
    a.ausgabe.ereignis(AudioEreignis::verbindung);
    EXPECT_FALSE(a.ausgabe.laeuft());
    EXPECT_EQ(a.meldungen, std::vector<std::string>{T("Die Ausgabe konnte nicht neu gestartet werden: ") +
                                                    "keineAusgabe"});
}

TEST(SPlayerAusgabe, EreignisseErreichenJedeLebendeAusgabe) {
    Aufbau a, b;
    ASSERT_FALSE(a.ausgabe.starten());
    ASSERT_FALSE(b.ausgabe.starten());
    a.system.setzeStandard(AudioRichtung::ausgang, "kopfhoerer");
    b.system.setzeStandard(AudioRichtung::ausgang, "kopfhoerer");
    SPlayerAusgabe::meldeAllen(AudioEreignis::standardAusgang);
    // One build from starten and one from the event make two, although each output has a system of
    // its own.
    EXPECT_EQ(a.gebaut, 2);
    EXPECT_EQ(b.gebaut, 2);
    {
        Aufbau c; // gone before the next event
        ASSERT_FALSE(c.ausgabe.starten());
    }
    // The default is unchanged since the last event, so the count stays at 2. The output destroyed
    // above must have left the list of live ones, or this call would reach a dead object.
    SPlayerAusgabe::meldeAllen(AudioEreignis::standardAusgang);
    EXPECT_EQ(a.gebaut, 2);
}

} // namespace

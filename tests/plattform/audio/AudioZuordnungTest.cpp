/*
 * Checks the functions that turn PipeWire's property maps and stored strings into what the program
 * works with: kinds of nodes, devices, programs, volumes and remembered targets. No server is
 * needed, since properties are written out as maps and questions about running nodes or processes
 * are answered by lambdas. Where a function takes two maps, the first belongs to the node and the
 * second to the card or client behind it. The device list near the end brings the single rules
 * together: pairing a microphone with an output, kind, form factor and fallbacks.
 */
#include "plattform/audio/AudioZuordnung.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AudioZuordnung;

TEST(AudioZuordnung, ArtAusGeraeteEigenschaften) {
    struct Fall {
        Eigenschaften knoten, geraet;
        const char* art;
    };
    // The rows show which property wins. A Bluetooth bus counts even under the ALSA api, and an
    // HDMI node is a screen although its card sits on the PCI bus, while the analog node of the
    // same card is built in. A null sink or a node marked virtual needs no card to be recognised.
    // An ALSA card with neither bus nor form factor falls through to "Sonstige".
    const Fall faelle[] = {
        {{{"node.name", "bluez_output.AA"}}, {{"device.api", "bluez5"}}, "Bluetooth"},
        {{{"node.name", "x"}}, {{"device.api", "alsa"}, {"device.bus", "bluetooth"}}, "Bluetooth"},
        {{{"node.name", "alsa_output.usb-Foo"}}, {{"device.api", "alsa"}, {"device.bus", "usb"}}, "USB"},
        {{{"node.name", "fw"}}, {{"device.api", "alsa"}, {"device.bus", "firewire"}}, "Thunderbolt"},
        {{{"node.name", "alsa_output.pci-0000_00_1f.3.hdmi-stereo"}},
         {{"device.api", "alsa"}, {"device.bus", "pci"}},
         "Bildschirm"},
        {{{"node.name", "tv"}}, {{"device.api", "alsa"}, {"device.form-factor", "tv"}}, "Bildschirm"},
        {{{"node.name", "alsa_output.pci-0000_00_1f.3.analog-stereo"}},
         {{"device.api", "alsa"}, {"device.bus", "pci"}},
         "Eingebaut"},
        {{{"node.name", "intern"}},
         {{"device.api", "alsa"}, {"device.form-factor", "internal"}},
         "Eingebaut"},
        {{{"node.name", "test_lautsprecher"}, {"factory.name", "support.null-audio-sink"}}, {}, "Virtuell"},
        {{{"node.name", "loop"}, {"node.virtual", "true"}}, {}, "Virtuell"},
        {{{"node.name", "raop_sink.x"}, {"device.api", "raop"}}, {}, "Sonstige"},
        {{{"node.name", "alsa_output.platform"}}, {{"device.api", "alsa"}}, "Sonstige"},
    };
    // The message reads node.name with at(), which throws when the key is absent, so every row
    // needs that property.
    for (const auto& f : faelle)
        EXPECT_EQ(art(f.knoten, f.geraet), f.art) << f.knoten.at("node.name");
}

TEST(AudioZuordnung, ProgrammIdNimmtFlatpakDannDesktopDannBinary) {
    EXPECT_EQ(programmId({{"pipewire.access.portal.app_id", "org.example.Player"},
                          {"application.id", "andere"},
                          {"application.process.binary", "player"}},
                         {}),
              "org.example.Player");
    // The portal's id wins even when it stands only in the second map and the first already offers
    // a binary.
    EXPECT_EQ(programmId({{"application.process.binary", "player"}},
                         {{"pipewire.access.portal.app_id", "org.example.Flat"}}),
              "org.example.Flat");
    // The ".desktop" ending is cut off, so the id has the same form as one from the portal.
    EXPECT_EQ(programmId({{"application.id", "org.gnome.Totem.desktop"}}, {}), "org.gnome.Totem");
    EXPECT_EQ(programmId({{"application.process.binary", "pw-cat"}}, {}), "pw-cat");
    EXPECT_EQ(programmId({}, {{"application.process.binary", "firefox-esr"}}), "firefox-esr");
    EXPECT_EQ(programmId({}, {}), "");
}

TEST(AudioZuordnung, KnotenArten) {
    EXPECT_TRUE(istGeraet({{"media.class", "Audio/Sink"}, {"node.name", "a"}}));
    EXPECT_TRUE(istGeraet({{"media.class", "Audio/Source"}, {"node.name", "mic"}}));
    EXPECT_TRUE(istGeraet({{"media.class", "Audio/Duplex"}, {"node.name", "d"}}));
    // The program's own nodes are kept out in two ways: by the beginning of their name and, for
    // any other name, by the kalvero.weg mark.
    EXPECT_FALSE(istGeraet({{"media.class", "Audio/Sink"}, {"node.name", "Pelinklang Player"}}));
    EXPECT_FALSE(istGeraet({{"media.class", "Audio/Sink"}, {"node.name", "x"}, {"kalvero.weg", "1"}}));
    // The Pulse server's stand-in while there is no other sink is no output.
    EXPECT_FALSE(istGeraet({{"media.class", "Audio/Sink"},
                            {"node.name", "auto_null"},
                            {"node.description", "Dummy Output"},
                            {"node.virtual", "true"}}));
    // A monitor hands back what a sink plays and is no microphone. It is recognised by the ending
    // of its name or, as in the next check, by device.class.
    EXPECT_FALSE(istGeraet({{"media.class", "Audio/Source"}, {"node.name", "a.monitor"}}));
    EXPECT_FALSE(
        istGeraet({{"media.class", "Audio/Source"}, {"node.name", "m"}, {"device.class", "monitor"}}));
    EXPECT_FALSE(istGeraet({{"media.class", "Audio/Source"}, {"node.name", "m"}, {"node.hidden", "true"}}));
    EXPECT_FALSE(istGeraet({{"media.class", "Video/Source"}, {"node.name", "cam"}}));
    EXPECT_FALSE(istGeraet({{"media.class", "Stream/Output/Audio"}, {"node.name", "app"}}));

    EXPECT_TRUE(istWiedergabe({{"media.class", "Stream/Output/Audio"}}));
    EXPECT_FALSE(istWiedergabe({{"media.class", "Stream/Output/Audio"}, {"kalvero.weg", "1"}}));
    EXPECT_FALSE(istWiedergabe({{"media.class", "Stream/Input/Audio"}}));

    EXPECT_TRUE(istAufnahme({{"media.class", "Stream/Input/Audio"}}));
    // A stream that captures from a sink or a monitor records what is being played, so it does not
    // count as using a microphone.
    EXPECT_FALSE(istAufnahme({{"media.class", "Stream/Input/Audio"}, {"stream.capture.sink", "true"}}));
    EXPECT_FALSE(istAufnahme({{"media.class", "Stream/Input/Audio"}, {"stream.monitor", "true"}}));
    EXPECT_FALSE(istAufnahme({{"media.class", "Stream/Output/Audio"}}));
}

// A call is told by the role an application gives its playing or recording
// stream; devices, monitors and the routes' own nodes never count.
TEST(AudioZuordnung, AnrufRolleEinesStroms) {
    // Both "Phone" and "phone" are accepted, so case does not matter for the role. The last two
    // rows carry a call role and still give false, because the stream records a sink or belongs to
    // a route.
    struct Fall {
        Eigenschaften props;
        bool erwartet;
    } faelle[] = {
        {{{"media.class", "Stream/Input/Audio"}, {"media.role", "Communication"}}, true},
        {{{"media.class", "Stream/Output/Audio"}, {"media.role", "Communication"}}, true},
        {{{"media.class", "Stream/Output/Audio"}, {"media.role", "Phone"}}, true},
        {{{"media.class", "Stream/Input/Audio"}, {"media.role", "phone"}}, true},
        {{{"media.class", "Stream/Input/Audio"}, {"media.role", "Music"}}, false},
        {{{"media.class", "Stream/Input/Audio"}, {"media.role", "Production"}}, false},
        {{{"media.class", "Stream/Input/Audio"}}, false},
        {{{"media.class", "Audio/Source"}, {"media.role", "Communication"}}, false},
        {{{"media.class", "Stream/Input/Audio"},
          {"media.role", "Communication"},
          {"stream.capture.sink", "true"}},
         false},
        {{{"media.class", "Stream/Output/Audio"}, {"media.role", "Communication"}, {"kalvero.weg", "1"}},
         false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(anrufRolle(f.props), f.erwartet)
            << f.props.at("media.class") << " "
            << (f.props.count("media.role") ? f.props.at("media.role") : "");
}

TEST(AudioZuordnung, LautstaerkeSkala) {
    // The user's scale is the cube root of the linear gain: 0.5 * 0.5 * 0.5 = 0.125. Input outside
    // 0 to 1 is clamped first, so 1.7 gives full level and -0.3 silence.
    EXPECT_FLOAT_EQ(nutzerZuLinear(0.5f), 0.125f);
    EXPECT_FLOAT_EQ(nutzerZuLinear(1.7f), 1.0f);
    EXPECT_FLOAT_EQ(nutzerZuLinear(-0.3f), 0.0f);
    EXPECT_NEAR(linearZuNutzer(0.125f), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(linearZuNutzer(0.0f), 0.0f);
    // There and back must give the same value, or a slider would drift each time its own setting
    // is read back.
    for (float v : {0.0f, 0.1f, 0.33f, 0.9f, 1.0f})
        EXPECT_NEAR(linearZuNutzer(nutzerZuLinear(v)), v, 1e-6);
}

TEST(AudioZuordnung, ZusatzOhneHauptgeraetUndDoppelte) {
    // The main device "A", the empty name and repeats drop out, and the rest keep the order of
    // their first appearance. Otherwise one device would be given the same sound twice.
    EXPECT_EQ(zusatzOhneDoppelte("A", {"A", "X", "A", "Y", "X", ""}), (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(zusatzOhneDoppelte("A", {}).empty());
}

TEST(AudioZuordnung, StandardWertAlsJson) {
    EXPECT_EQ(nameAusJson(R"({"name":"test_lautsprecher"})"), "test_lautsprecher");
    // An absent name, broken JSON and a name that is no string all give an empty string instead of
    // an exception.
    EXPECT_EQ(nameAusJson(R"({"andere":1})"), "");
    EXPECT_EQ(nameAusJson("kaputt{"), "");
    EXPECT_EQ(nameAusJson(R"({"name":5})"), "");
    // Quotes in a name must be escaped on writing, or the result could not be read back.
    EXPECT_EQ(nameAusJson(jsonMitName("a \"b\"")), "a \"b\"");
}

TEST(AudioZuordnung, BauformVonKarteKnotenOderSymbol) {
    struct Fall {
        Eigenschaften knoten, geraet;
        const char* bauform;
    };
    // A stated form factor beats the icon name: the first card is "internal" despite its headset
    // icon. The node's own properties serve when the card has none, and the result is in lower
    // case. An icon is matched by its beginning, so "audio-headset-usb" is a headset; a plain
    // sound card icon says nothing about the form.
    const Fall faelle[] = {
        {{}, {{"device.form-factor", "internal"}, {"device.icon-name", "audio-headset"}}, "internal"},
        {{{"device.form-factor", "Headset"}}, {}, "headset"},
        {{}, {{"device.icon-name", "audio-headset-usb"}}, "headset"},
        {{}, {{"device.icon-name", "audio-headphones-bluetooth"}}, "headphone"},
        {{{"device.icon-name", "video-display"}}, {}, "tv"},
        {{}, {{"device.icon-name", "audio-card-analog-pci"}}, ""},
        {{}, {}, ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(bauform(f.knoten, f.geraet), f.bauform);
}

// A headset's output and microphone are two nodes of one card; HDMI of the
// same card never gets the microphone, nor does a node of another card.
TEST(AudioZuordnung, MikrofonGehoertZumAusgangDerselbenKarte) {
    const Eigenschaften hdmi{{"media.class", "Audio/Sink"},
                             {"device.id", "40"},
                             {"node.name", "alsa_output.pci-0000_00_1f.3.hdmi-stereo"}};
    const Eigenschaften intern{{"media.class", "Audio/Sink"},
                               {"device.id", "40"},
                               {"node.name", "alsa_output.pci-0000_00_1f.3.analog-stereo"}};
    const Eigenschaften internMikro{{"media.class", "Audio/Source"}, {"device.id", "40"}};
    const Eigenschaften headset{{"media.class", "Audio/Sink"}, {"device.id", "50"}};
    const Eigenschaften headsetMikro{{"media.class", "Audio/Source"}, {"device.id", "50"}};
    const Eigenschaften usbMikro{{"media.class", "Audio/Source"}, {"device.id", "60"}};
    // Neither of these two names a card. Two absent ids must not count as equal, or unrelated
    // nodes would become a pair.
    const Eigenschaften nullSenke{{"media.class", "Audio/Sink"}};
    const Eigenschaften nullQuelle{{"media.class", "Audio/Source"}};
    // Without device.id the ALSA card joins them.
    const Eigenschaften karteAus{{"media.class", "Audio/Sink"}, {"api.alsa.card", "3"}};
    const Eigenschaften karteEin{{"media.class", "Audio/Source"}, {"api.alsa.card", "3"}};
    // The microphone of card 50 comes before its output here, so pairing cannot rely on the order
    // of the nodes.
    const auto paare = mikrofonPaare({{10, &hdmi},
                                      {11, &intern},
                                      {12, &internMikro},
                                      {20, &headsetMikro},
                                      {21, &headset},
                                      {30, &usbMikro},
                                      {40, &nullSenke},
                                      {41, &nullQuelle},
                                      {50, &karteAus},
                                      {51, &karteEin}});
    // Maps each microphone to its output. 12 goes to 11 and not to 10, although the HDMI node
    // shares card 40 and comes first. 30 has no output on its card and stays out.
    const std::map<std::uint32_t, std::uint32_t> erwartet{{12, 11}, {20, 21}, {51, 50}};
    EXPECT_EQ(paare, erwartet);
}

TEST(AudioZuordnung, VerwaisteZieleEinesBeendetenProgramms) {
    // Node "Pelinklang Player 42.1" exists; process 42 runs, 43 does not.
    auto knotenDa = [](std::string_view n) { return n == "Pelinklang Player 42.1"; };
    auto lebt = [](std::int64_t pid) { return pid == 42; };
    struct Fall {
        const char* ziel;
        const char* marke;
        bool verwaist;
    } faelle[] = {
        {"Pelinklang Player 43.1", "43", true},  // the writer was killed
        {"Pelinklang Player 43.1", "", true},    // no mark, our node is gone
        {"Pelinklang Player 42.1", "42", false}, // a running route
        {"boxen", "43", true},                   // a device move of a killed run
        {"boxen", "42", false},                  // a device move of this run
        {"boxen", "", false},                    // someone else's choice
        {"42", "", false},                       // a serial set by another tool
        {"Pelinklang Player 42.1", "kaputt", true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(AudioZuordnung::zielVerwaist(f.ziel, f.marke, knotenDa, lebt), f.verwaist)
            << f.ziel << " / " << f.marke;
}

// The list the user sees from the nodes: the headset is one device with an
// input, the microphone of a card without an output stays a device of its
// own, and each side of a device names the node that carries it.
TEST(AudioZuordnung, GeraeteAusKnotenUndIhrenSeiten) {
    const Eigenschaften headset{{"media.class", "Audio/Sink"},
                                {"device.id", "50"},
                                {"node.name", "alsa_output.usb-headset"},
                                {"node.description", "USB Headset"},
                                {"audio.rate", "44100"}};
    const Eigenschaften headsetMikro{{"media.class", "Audio/Source"},
                                     {"device.id", "50"},
                                     {"node.name", "alsa_input.usb-headset"},
                                     {"node.description", "USB Headset Mono"}};
    const Eigenschaften webcam{{"media.class", "Audio/Source"},
                               {"device.id", "60"},
                               {"node.name", "alsa_input.usb-webcam"},
                               {"node.nick", "Webcam"}};
    const Eigenschaften schleife{
        {"media.class", "Audio/Duplex"}, {"node.name", "schleife"}, {"node.virtual", "true"}};
    const Eigenschaften usbKarte{
        {"device.api", "alsa"}, {"device.bus", "usb"}, {"device.form-factor", "headset"}};
    const Eigenschaften webcamKarte{{"device.api", "alsa"}, {"device.bus", "usb"}};
    // The microphone stands first and has a fourth value of its own, 1; the merged headset must
    // carry the 2 of its output. The last node has neither card nor fourth value.
    const std::vector<GeraeteKnoten> knoten{{20, &headsetMikro, &usbKarte, 1},
                                            {21, &headset, &usbKarte, 2},
                                            {30, &webcam, &webcamKarte, 0},
                                            {40, &schleife}};

    // 48000 is the fallback for nodes without audio.rate: the headset keeps its 44100, the others
    // get 48000.
    const auto liste = geraete(knoten, 48000);
    ASSERT_EQ(liste.size(), 3u);
    EXPECT_EQ(liste[0], (AudioGeraet{21, "alsa_output.usb-headset", "USB Headset", true, true, "USB", 44100,
                                     2, "headset"}));
    // The name comes from node.nick when there is no description; the loop node below has neither
    // and shows its node.name.
    EXPECT_EQ(liste[1],
              (AudioGeraet{30, "alsa_input.usb-webcam", "Webcam", false, true, "USB", 48000, 0, ""}));
    EXPECT_EQ(liste[2], (AudioGeraet{40, "schleife", "schleife", true, true, "Virtuell", 48000, 0, ""}));

    // A device is known by the uid of its output, so asking the headset for its input leads to
    // node 20. A duplex node serves both sides itself, and an unknown uid gives 0.
    struct Seite {
        std::string uid;
        AudioRichtung richtung;
        std::uint32_t knoten;
    } seiten[] = {
        {"alsa_output.usb-headset", AudioRichtung::ausgang, 21},
        {"alsa_output.usb-headset", AudioRichtung::eingang, 20},
        {"alsa_input.usb-webcam", AudioRichtung::eingang, 30},
        {"alsa_input.usb-webcam", AudioRichtung::ausgang, 30}, // the caller finds it has no output
        {"schleife", AudioRichtung::eingang, 40},
        {"fehlt", AudioRichtung::ausgang, 0},
    };
    for (const auto& s : seiten)
        EXPECT_EQ(seitenKnoten(knoten, s.uid, s.richtung), s.knoten) << s.uid;

    // The way back: the microphone's node name leads to the headset that lists it. A default
    // input, which the server names by node, can thus be shown as a device.
    EXPECT_EQ(geraetVonKnoten(knoten, "alsa_input.usb-headset"), "alsa_output.usb-headset");
    EXPECT_EQ(geraetVonKnoten(knoten, "alsa_input.usb-webcam"), "alsa_input.usb-webcam");
    EXPECT_EQ(geraetVonKnoten(knoten, "fehlt"), "");
}

TEST(AudioZuordnung, KlientMitProzessUndNamen) {
    // The process id the application states wins over the socket's peer, which may be a server
    // acting for it.
    const auto k = klient(77, {{"application.process.id", "4242"},
                               {"pipewire.sec.pid", "99"},
                               {"application.process.binary", "spieler-01"},
                               {"application.name", "Spieler Eins"}});
    EXPECT_EQ(k, (AudioKlient{77, 4242, "", "spieler-01", "Spieler Eins"}));
    // Only the socket's peer is known; a Flatpak's id comes from the portal.
    const auto f =
        klient(78, {{"pipewire.sec.pid", "99"}, {"pipewire.access.portal.app_id", "org.example.App"}});
    EXPECT_EQ(f, (AudioKlient{78, 99, "org.example.App", "", ""}));
    // A negative process id is no process and becomes 0.
    EXPECT_EQ(klient(79, {{"application.process.id", "-3"}}).pid, 0);
}

// The key WirePlumber remembers a stream's target by: its first property of
// role, application id, application name, media name and node name.
TEST(AudioZuordnung, GedaechtnisSchluesselEinesStroms) {
    // The key is the media class without "Stream/", then the property's name and its value. With
    // both role and application name present, the role is used. A stream with none of the
    // properties, or a node that is no stream, has no key.
    struct Fall {
        AudioZuordnung::Eigenschaften knoten;
        const char* schluessel;
    } faelle[] = {
        {{{"media.class", "Stream/Output/Audio"}, {"media.role", "Music"}, {"application.name", "mpv"}},
         "Output/Audio:media.role:Music"},
        {{{"media.class", "Stream/Output/Audio"},
          {"application.name", "mpv Media Player"},
          {"node.name", "mpv"}},
         "Output/Audio:application.name:mpv Media Player"},
        {{{"media.class", "Stream/Input/Audio"}, {"node.name", "pw-cat"}}, "Input/Audio:node.name:pw-cat"},
        {{{"media.class", "Stream/Output/Audio"}}, ""},
        {{{"media.class", "Audio/Sink"}, {"node.name", "alsa_output.pci"}}, ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(AudioZuordnung::gedaechtnisSchluessel(f.knoten), f.schluessel) << f.schluessel;
}

TEST(AudioZuordnung, GedaechtnisZieleAusDerZustandsdatei) {
    // Only lines in [restore-stream] whose key ends in ":target" count, so the volume line is
    // skipped. Spaces around the equals sign and the carriage return are trimmed, an empty target
    // is dropped, and the last line needs no newline.
    const auto ziele = AudioZuordnung::gedaechtnisZiele(
        "[other]\n"
        "Output/Audio:media.role:Movie:target=nicht diese Gruppe\n"
        "[restore-stream]\n"
        "# comment\n"
        "Output/Audio:media.role:Music:volume=0.5\n"
        "Output/Audio:media.role:Music:target=alsa_output.usb-Headset\n"
        "Output/Audio:application.name:mpv\\sMedia\\sPlayer:target = Pelinklang mpv 12.1\r\n"
        "Output/Audio:media.name:a\\eb\\o1\\c:target=\\stwo\\\\parts\n"
        "Output/Audio:node.name:leer:target=\n"
        "kaputt ohne gleich\n"
        "Output/Audio:node.name:x:target=letzte");
    // Escapes in keys and values are resolved: \s is a space, \e an equals sign, \o and \c the
    // square brackets, and a doubled backslash a single one. Trimming has to come before that, or
    // the leading space of " two\parts" would be lost.
    const std::map<std::string, std::string> erwartet{
        {"Output/Audio:media.role:Music", "alsa_output.usb-Headset"},
        {"Output/Audio:application.name:mpv Media Player", "Pelinklang mpv 12.1"},
        {"Output/Audio:media.name:a=b[1]", " two\\parts"},
        {"Output/Audio:node.name:x", "letzte"},
    };
    EXPECT_EQ(ziele, erwartet);
    EXPECT_TRUE(AudioZuordnung::gedaechtnisZiele("").empty());
}

// Carrying out remote commands against a fake controller.
#include "main/app/SoundFernsteuerung.h"
#include "main/app/SFernbefehl.h"
#include "main/app/SoundTasten.h"
#include "main/einstellungen/SoundSprache.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/app/FakeSteuerung.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

namespace {

// GoogleTest builds this fixture anew for each test, so volumes, hints and stored programs never
// carry over. The language set through SoundSprache lives outside it, which is why tests that
// change it set it back to "system" at the end.
class Fernsteuerung : public ::testing::Test {
protected:
    // Device "a" starts as the default output at 0.2. The order of the list matters too: the test
    // of the next output expects the step from "a" to land on "b".
    void SetUp() override {
        steuerung.geraete = {{{"a", "Lautsprecher", "Eingebaut"}, 0.2f},
                             {{"b", "Kopfhörer", "USB"}, 0.5f},
                             {{"v", "Virtuelles Gerät", "Virtuell"}, 0.5f}};
        steuerung.standard = "a";
        // The key actions get the controller here and not in their constructor. The window, mute
        // and next-output commands are checked on this same fake.
        tasten.setzeSteuerung(&steuerung);
    }
    // Dereferences both the lookup and the optional volume, so the device must exist and its
    // volume must be set; otherwise the behaviour is undefined.
    float volumen(const std::string& uid) { return *steuerung.finde(uid)->lautstaerke; }

    // Members are built in the order of declaration: tasten is handed vorgaben and dienst, and
    // fern is handed steuerung and tasten. Keep each one below what it is given.
    FakeSteuerung steuerung;
    // TMPDIR must be set in the environment, as a null result from getenv cannot be turned into a
    // path.
    VorgabenSpeicher vorgaben{std::filesystem::path(std::getenv("TMPDIR")) / "fern.json"};
    FakeTastenDienst dienst;
    SoundTasten tasten{vorgaben, dienst};
    SoundFernsteuerung fern{steuerung, tasten};
};

} // namespace

TEST_F(Fernsteuerung, VolumeStepsFollowTheDefaultOutput) {
    struct Fall {
        const char* url;
        float vorher;
        float nachher;
    };
    // Raising is limited, lowering is not. A step of 0,5 upwards adds just 0.1 (0.2 to 0.3), while
    // downwards it takes the full 0.5 (0.6 to 0.1) and stops at 0. An absolute value of 1 rises by
    // 0.25 at most, from 0.2 to 0.45, yet 0.3 is reached from 0.9 at once. An unreadable step
    // falls back to the default 0.05, a negative one changes nothing, and both comma and point
    // work as decimal sign.
    const Fall faelle[] = {
        {"kalvero://lauter", 0.2f, 0.25f},
        {"kalvero://lauter?schritt=0,5", 0.2f, 0.3f},
        {"kalvero://leiser?schritt=0,5", 0.6f, 0.1f},
        {"kalvero://leiser?schritt=0,5", 0.3f, 0.0f},
        {"kalvero://lauter?schritt=-1", 0.2f, 0.2f},
        {"kalvero://lauter?schritt=abc", 0.2f, 0.25f},
        {"kalvero://lauter", 0.98f, 1.0f},
        {"kalvero://lautstaerke?wert=1", 0.2f, 0.45f},
        {"kalvero://lautstaerke?wert=0.3", 0.9f, 0.3f},
    };
    for (const auto& f : faelle) {
        // Each case sets its own starting volume, since all of them act on the same device and
        // would otherwise build on the result before.
        steuerung.finde("a")->lautstaerke = f.vorher;
        fern.empfangen(f.url);
        EXPECT_FLOAT_EQ(volumen("a"), f.nachher) << f.url;
    }
    EXPECT_TRUE(steuerung.hinweise.empty());
}

TEST_F(Fernsteuerung, VolumeWithoutDeviceOrReadableVolume) {
    // With no readable volume there is nothing to step from, so the relative command must leave it
    // unset instead of inventing a value.
    steuerung.finde("a")->lautstaerke.reset();
    fern.empfangen("kalvero://lauter");
    EXPECT_FALSE(steuerung.finde("a")->lautstaerke.has_value());
    fern.empfangen("kalvero://lautstaerke?wert=1"); // ceiling 0.25 when unreadable
    EXPECT_FLOAT_EQ(volumen("a"), 0.25f);
    // No device has this identifier. Both commands must then do nothing, without a hint and
    // without falling back to "a", which keeps its 0.25.
    steuerung.standard = "fehlt";
    fern.empfangen("kalvero://lautstaerke?wert=1");
    fern.empfangen("kalvero://leiser");
    EXPECT_FLOAT_EQ(volumen("a"), 0.25f);
    EXPECT_TRUE(steuerung.hinweise.empty());
}

TEST_F(Fernsteuerung, WindowMuteAndNextOutputGoThroughTheKeyActions) {
    // Scheme and command are matched in any case.
    fern.empfangen("KALVERO://FENSTER");
    fern.empfangen("kalvero://stumm");
    fern.empfangen("kalvero://ausgabe");
    EXPECT_EQ(steuerung.fensterGezeigt, 1);
    EXPECT_EQ(steuerung.stummGeschaltet, 1);
    EXPECT_EQ(steuerung.standard, "b");
    // The system sound moves along with the default output. Of the three commands, the change of
    // output is the one that leaves a hint.
    EXPECT_EQ(steuerung.systemTon, "b");
    EXPECT_EQ(steuerung.hinweise, std::vector<std::string>{"Ausgabe: Kopfhörer"});
}

TEST_F(Fernsteuerung, ProgramsAreFoundByIdOrNameAndChangedInOrder) {
    // The lookup draws on running programs, favourites and stored entries. "Musikbox" is there to
    // compete with "Musik.app" for the same search word.
    steuerung.laufend = {{"org.radio", "Radio"}, {"org.musikbox", "Musikbox"}};
    steuerung.favs = {"com.musik", "org.radio"};
    steuerung.namen = {{"com.musik", "Musik.app"}};
    steuerung.gespeichert["x"] = SEinstellung();

    EXPECT_EQ(fern.programmFinden(std::nullopt, "MUSIK"), "com.musik"); // exact before contained
    EXPECT_EQ(fern.programmFinden(std::nullopt, "box"), "org.musikbox");
    EXPECT_EQ(fern.programmFinden(std::nullopt, "X"), "x"); // no installed name: the identifier
    // A given identifier wins over the name and is returned as it stands, although "frei" is known
    // nowhere and "Radio" would have matched org.radio.
    EXPECT_EQ(fern.programmFinden("frei", "Radio"), "frei");
    EXPECT_EQ(fern.programmFinden(std::nullopt, ""), std::nullopt);
    EXPECT_EQ(fern.programmFinden(std::nullopt, "fehlt"), std::nullopt);

    fern.empfangen("kalvero://programm?name=musik&stumm=ja");
    EXPECT_TRUE(steuerung.gespeichert["com.musik"].stumm);
    // The absolute value is applied before the step: 0.5 + 0.2 = 0.7. The other order would end at
    // 0.5.
    fern.empfangen("kalvero://programm?id=x&lautstaerke=0.5&schritt=0.2");
    EXPECT_FLOAT_EQ(steuerung.gespeichert["x"].lautstaerke, 0.7f);
    // A program without an entry starts from full volume, so 1.0 - 0.3 gives 0.7.
    fern.empfangen("kalvero://programm?id=neu&schritt=-0,3");
    EXPECT_FLOAT_EQ(steuerung.gespeichert["neu"].lautstaerke, 0.7f);
    fern.empfangen("kalvero://programm?name=Nirgends&stumm=1");
    // An empty id counts as not given and the empty name matches nothing, so the hint ends right
    // after the colon.
    fern.empfangen("kalvero://programm?id=&name=&stumm=1");
    EXPECT_EQ(steuerung.hinweise,
              (std::vector<std::string>{"Programm nicht gefunden: Nirgends", "Programm nicht gefunden: "}));
}

TEST_F(Fernsteuerung, ProfilesByNameInAnyCaseAndRules) {
    // Two profiles differ only in case. The first in the list wins, so ABEND loads p2, and the
    // hint shows the stored spelling "Abend".
    steuerung.profilListe = {{"p1", "Morgen"}, {"p2", "Abend"}, {"p3", "abend"}};
    fern.empfangen("kalvero://profil?name=ABEND");
    fern.empfangen("kalvero://profil?name=Nacht");
    // The word "stumm" is accepted as a yes here, just as "nein" is a no.
    fern.empfangen("kalvero://regeln?an=stumm");
    fern.empfangen("kalvero://regeln?an=nein");
    EXPECT_EQ(steuerung.geladeneProfile, std::vector<std::string>{"p2"});
    EXPECT_EQ(steuerung.regelnGesetzt, (std::vector<bool>{true, false}));
    EXPECT_EQ(steuerung.hinweise,
              (std::vector<std::string>{"Profil „Abend“ geladen.", "Profil nicht gefunden: Nacht",
                                        "Alle Regeln an.", "Alle Regeln aus."}));
}

// The hint of an unknown command speaks the interface language; the others
// are the remote control's own German texts, in English as well. A failed
// command says why to a later start that forwarded it, a successful one nothing.
TEST_F(Fernsteuerung, HintsInEnglishAndWhatFailed) {
    steuerung.profilListe = {{"p2", "Abend"}};
    SoundSprache::setzeAktuell("en");
    const struct {
        const char* adresse;
        const char* hinweis;
        std::optional<std::string> misslungen;
    } faelle[] = {
        {"kalvero://profil?name=abend", "Profil „Abend“ geladen.", std::nullopt},
        {"kalvero://profil?name=Nacht", "Profil nicht gefunden: Nacht", "Profil nicht gefunden: Nacht"},
        {"kalvero://programm?name=Nirgends&stumm=1", "Programm nicht gefunden: Nirgends",
         "Programm nicht gefunden: Nirgends"},
        {"kalvero://regeln?an=ja", "Alle Regeln an.", std::nullopt},
        {"kalvero://regeln?an=nein", "Alle Regeln aus.", std::nullopt},
        {"kalvero://gibtsnicht", "Unknown remote command: kalvero://gibtsnicht", std::nullopt},
    };
    for (const auto& f : faelle) {
        // Hints pile up in the fake, so they are cleared to compare the one hint of this case.
        steuerung.hinweise.clear();
        fern.empfangen(f.adresse);
        EXPECT_EQ(steuerung.hinweise, std::vector<std::string>{f.hinweis}) << f.adresse;
        // The failure belongs to the latest command alone: the rules case after the missing
        // program must report nothing again. An unknown command is not kept here either.
        EXPECT_EQ(fern.misslungen(), f.misslungen) << f.adresse;
    }
    SoundSprache::setzeAktuell("system");
}

TEST_F(Fernsteuerung, UnknownCommandsShowTheirFirstSixtyCharacters) {
    // The head has 12 characters, so 188 more make 200, well past the 60 that the hint shows.
    const std::string lang = "kalvero://x?" + std::string(188, 'a');
    ASSERT_EQ(lang.size(), 200u);
    fern.empfangen(lang);
    // A value that is neither yes nor no makes the whole command unknown, and the rules stay
    // untouched.
    fern.empfangen("kalvero://regeln?an=2");
    fern.empfangen(""); // no URL at all: silently ignored
    ASSERT_EQ(steuerung.hinweise.size(), 2u);
    EXPECT_EQ(steuerung.hinweise[0], "Unbekannter Fernbefehl: " + lang.substr(0, 60));
    EXPECT_EQ(steuerung.hinweise[1], "Unbekannter Fernbefehl: kalvero://regeln?an=2");
}

TEST_F(Fernsteuerung, RefusedProgramIdsStoreNothing) {
    // Three ways to be refused: %00 decodes to a NUL, %FF%FE is not valid UTF-8, and 300
    // characters exceed the limit of 255. The NUL appears as "?" in the hint.
    fern.empfangen("kalvero://programm?id=a%00b&stumm=1");
    fern.empfangen("kalvero://programm?id=%FF%FE&lautstaerke=0.5");
    fern.empfangen("kalvero://programm?id=" + std::string(300, 'x') + "&stumm=1");
    EXPECT_TRUE(steuerung.gespeichert.empty());
    ASSERT_EQ(steuerung.hinweise.size(), 3u);
    for (const auto& h : steuerung.hinweise)
        EXPECT_TRUE(h.starts_with("Ungültige Programmkennung „")) << h;
    EXPECT_EQ(steuerung.hinweise[0],
              "Ungültige Programmkennung „a?b“: erlaubt sind 1 bis 255 Zeichen aus A–Z, "
              "a–z, 0–9 und „. _ - +“.");
    SoundSprache::setzeAktuell("en");
    // The static call gives the message for a text without a controller and without carrying
    // anything out.
    EXPECT_EQ(SoundFernsteuerung::meldung("kalvero://programm?id=a/b&stumm=1"),
              "Invalid app id “a/b”: 1 to 255 characters from A–Z, a–z, 0–9 and “. _ - +” are allowed.");
    SoundSprache::setzeAktuell("system");
}

// A flood of new ids makes only a bounded number of entries; programs that
// run, are stored, are favourites or are installed keep being reached.
TEST_F(Fernsteuerung, NewIdsByUrlMakeABoundedNumberOfEntries) {
    steuerung.laufend = {{"org.radio", "Radio"}};
    steuerung.favs = {"com.fav"};
    steuerung.namen = {{"org.installiert", "Installiert"}};
    steuerung.gespeichert["gespeichert"] = SEinstellung();
    for (int i = 0; i < 1000; ++i)
        fern.empfangen("kalvero://programm?id=neu" + std::to_string(i) + "&stumm=1");
    // The entry stored beforehand does not count towards the limit: 1 + 16 = 17. The first
    // sixteen, neu0 to neu15, are kept and each later id gets one refusal, 1000 - 16 = 984 hints.
    EXPECT_EQ(steuerung.gespeichert.size(), 1u + SoundFernsteuerung::hoechstNeue);
    EXPECT_TRUE(steuerung.gespeichert.count("neu0"));
    EXPECT_TRUE(steuerung.gespeichert.count("neu" + std::to_string(SoundFernsteuerung::hoechstNeue - 1)));
    EXPECT_FALSE(steuerung.gespeichert.count("neu" + std::to_string(SoundFernsteuerung::hoechstNeue)));
    ASSERT_EQ(steuerung.hinweise.size(), 1000u - SoundFernsteuerung::hoechstNeue);
    EXPECT_EQ(steuerung.hinweise.front(), "Kein neuer Eintrag für „neu16“: Fernbefehle legen höchstens 16 "
                                          "Einträge für Programme an, die weder laufen noch bekannt sind.");

    // A new id already entered stays reachable; known programs too.
    for (const char* id : {"neu3", "org.radio", "com.fav", "org.installiert", "gespeichert"})
        fern.empfangen(std::string("kalvero://programm?id=") + id + "&stumm=1");
    for (const char* id : {"neu3", "org.radio", "com.fav", "org.installiert", "gespeichert"})
        EXPECT_TRUE(steuerung.gespeichert[id].stumm) << id;
    // The count is unchanged, so none of the five commands was refused although the limit is used
    // up.
    EXPECT_EQ(steuerung.hinweise.size(), 1000u - SoundFernsteuerung::hoechstNeue);
}

TEST(SoundFernsteuerungAnfang, CountsUserPerceivedCharacters) {
    EXPECT_EQ(SoundFernsteuerung::anfang("abc", 60), "abc");
    // Each umlaut takes two bytes in UTF-8, so a cut by bytes would return "ä" alone.
    EXPECT_EQ(SoundFernsteuerung::anfang("äöü", 2), "äö");
    // e + combining acute, then a flag of two regional indicators: two characters
    EXPECT_EQ(SoundFernsteuerung::anfang("e\u0301\U0001F1E9\U0001F1EAx", 2), "e\u0301\U0001F1E9\U0001F1EA");
}

// Whether a text was a command reaches the caller (a forwarding start ends
// non-zero on it); the hint and the error output speak the interface
// language.
TEST_F(Fernsteuerung, UnknownCommandsAnswerFalseInTheInterfaceLanguage) {
    struct Fall {
        const char* url;
        bool befehl;
    };
    // A known command without its required value, such as lautstaerke without wert, is no command,
    // nor is one with a control character inside.
    const Fall faelle[] = {{"kalvero://fenster", true}, {"KALVERO://STUMM", true},
                           {"kalvero://unsinn", false}, {"kalvero://lautstaerke", false},
                           {"kalvero:", false},         {"kalvero://fen\x1b[2Jster", false}};
    for (const auto& f : faelle) {
        // The static judgement and the actual execution must agree, as a caller may ask the first
        // without having a controller.
        EXPECT_EQ(SoundFernsteuerung::istBefehl(f.url), f.befehl) << f.url;
        EXPECT_EQ(fern.empfangen(f.url), f.befehl) << f.url;
    }
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        const std::string erwartet = std::string_view(sprache) == "en"
                                         ? "Unknown remote command: kalvero://unsinn"
                                         : "Unbekannter Fernbefehl: kalvero://unsinn";
        EXPECT_EQ(SoundFernsteuerung::meldung("kalvero://unsinn"), erwartet);
        steuerung.hinweise.clear();
        fern.empfangen("kalvero://unsinn");
        EXPECT_EQ(steuerung.hinweise, std::vector<std::string>{erwartet});
    }
    // An escape sequence would act on the terminal the message goes to.
    SoundSprache::setzeAktuell("de");
    // Each control character, ESC and DEL alike, becomes one "?", while the printable rest of the
    // sequence stays readable.
    EXPECT_EQ(SoundFernsteuerung::meldung("kalvero://a\x1b[2J\x7f"),
              "Unbekannter Fernbefehl: kalvero://a?[2J?");
    SoundSprache::setzeAktuell("system");
}

// Beyond the limit a text is refused before it is read, with its length and
// the limit in the interface language; at the limit it is still read.
TEST_F(Fernsteuerung, OverlongTextsAreRefusedBeforeTheyAreRead) {
    const std::string kopf = "kalvero://fenster?x=";
    // Filled up to exactly 65536 bytes: the head has 20, so 65516 follow. The unknown parameter x
    // does not keep the text from being a window command.
    const std::string grenze = kopf + std::string(SFernbefehl::hoechstLaenge - kopf.size(), 'a');
    const std::string darueber = grenze + "a";
    EXPECT_TRUE(SoundFernsteuerung::istBefehl(grenze));
    EXPECT_FALSE(SoundFernsteuerung::istBefehl(darueber));
    EXPECT_FALSE(SFernbefehl::lesen(darueber).has_value());
    EXPECT_TRUE(fern.empfangen(grenze));
    EXPECT_EQ(steuerung.fensterGezeigt, 1);
    EXPECT_FALSE(fern.empfangen(darueber));
    // The count stays at 1, which shows that the refused text was not carried out.
    EXPECT_EQ(steuerung.fensterGezeigt, 1);
    for (const char* sprache : {"de", "en"}) {
        SoundSprache::setzeAktuell(sprache);
        const std::string erwartet =
            std::string_view(sprache) == "en"
                ? "Remote command refused: 65537 bytes long, at most 65536 bytes are allowed."
                : "Fernbefehl abgelehnt: 65537 Bytes lang, erlaubt sind höchstens 65536 Bytes.";
        EXPECT_EQ(SoundFernsteuerung::meldung(darueber), erwartet);
        steuerung.hinweise.clear();
        fern.empfangen(darueber);
        EXPECT_EQ(steuerung.hinweise, std::vector<std::string>{erwartet});
    }
    SoundSprache::setzeAktuell("system");
}

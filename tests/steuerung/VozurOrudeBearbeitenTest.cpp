// Editing operations, hints, levels and spectra, visible programs, import.
#include "SteuerungsStand.h"

#include <filesystem>
#include <fstream>
#include <regex>

TEST(VozurOrudeBearbeiten, AendereSpeichertNurEigenes) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    t.start->gesamtAn = true;
    t.start->gesamt.lautstaerke = 0.1f;
    auto& s = t.baue();
    // Taken after `baue`, so saves made while starting do not count.
    const int vorher = t.gesichert;
    s.aendere("a", [](SEinstellung& e) { e.stumm = true; });
    EXPECT_EQ(t.gesichert, vorher + 1);
    EXPECT_TRUE(s.speicher().programme.at("a").stumm);
    // The overall volume of 0.1 is in force here, but it must not leak into the program's own
    // entry when only `stumm` is changed.
    EXPECT_EQ(s.speicher().programme.at("a").lautstaerke, 1.0f)
        << "starts from the stored, not the effective one";
    s.aendere("a", [](SEinstellung& e) { e.stumm = false; });
    EXPECT_EQ(s.speicher().programme.count("a"), 0u);
    s.aendere("a", [](SEinstellung& e) {
        e.lautstaerke = 7.0f;
        e.verstaerkung = 99;
    });
    EXPECT_EQ(s.einstellung("a").lautstaerke, 1.0f) << "values are clamped like every write";
    EXPECT_EQ(s.einstellung("a").verstaerkung, 8);
    s.zuruecksetzen("a");
    s.zuruecksetzen("a");
    EXPECT_EQ(s.speicher().programme.count("a"), 0u);
    // Three changes and two resets make five saves: the second reset saves too, although its entry
    // is already gone.
    EXPECT_EQ(t.gesichert, vorher + 5);
}

TEST(VozurOrudeBearbeiten, FavoritenProfileGruppen) {
    Stand t;
    auto& s = t.baue();
    s.favoritUmschalten("a");
    s.favoritUmschalten("b");
    s.favoritUmschalten("c");
    // The second toggle takes `b` out and the third appends it again, so it ends up behind `c`.
    s.favoritUmschalten("b");
    s.favoritUmschalten("b");
    EXPECT_EQ(s.speicher().favoriten, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(s.favorit("c"));

    s.aendere("a", [](SEinstellung& e) { e.stumm = true; });
    s.profilSpeichern("Abend");
    s.profilSpeichern("Abend");
    ASSERT_EQ(s.speicher().profile.size(), 2u);
    EXPECT_NE(s.speicher().profile[0].id, s.speicher().profile[1].id);
    // A copy, since the profile is deleted from the list further down and a reference into it
    // would not survive that.
    const auto profil = s.speicher().profile[0];
    s.aendere("b", [](SEinstellung& e) { e.stumm = true; });
    // Loading replaces the set of program entries instead of merging: `b`, changed after the
    // profile was saved, disappears.
    s.profilLaden(profil);
    EXPECT_EQ(s.speicher().programme.count("b"), 0u);
    EXPECT_EQ(s.speicher().programme.count("a"), 1u);
    s.profilLoeschen(profil);
    EXPECT_EQ(s.speicher().profile.size(), 1u);

    // A group needs at least two devices and a name that is not empty after trimming, where line
    // breaks and the no-break space count as blank too.
    EXPECT_FALSE(s.gruppeAnlegen("Nur eins", {"x"}));
    EXPECT_FALSE(s.gruppeAnlegen(" \t ", {"x", "y"}));
    EXPECT_FALSE(s.gruppeAnlegen("\n\r\n\u00a0", {"x", "y"}));
    EXPECT_TRUE(s.speicher().gruppen.empty());
    EXPECT_TRUE(s.gruppeAnlegen("  Wohnzimmer\t", {"lautsprecher", "boxen"}));
    ASSERT_EQ(s.speicher().gruppen.size(), 1u);
    const auto g = s.speicher().gruppen[0];
    EXPECT_EQ(g.name, "Wohnzimmer");
    EXPECT_TRUE(std::regex_match(g.id, std::regex("[0-9a-f]{8}")));
    s.aendere("a", [&](SEinstellung& e) { e.ausgabeUID = g.kennung(); });
    // Loading the profile had removed `b`, so this entry exists for its output alone. Deleting the
    // group has to clear the reference from each program that used it.
    s.aendere("b", [&](SEinstellung& e) { e.ausgabeUID = g.kennung(); });
    const int vorher = t.gesichert;
    s.gruppeLoeschen("gibtsnicht");
    EXPECT_EQ(t.gesichert, vorher);
    s.gruppeLoeschen(g.id);
    EXPECT_TRUE(s.speicher().gruppen.empty());
    EXPECT_FALSE(s.speicher().programme.at("a").ausgabeUID);
    EXPECT_FALSE(s.speicher().programme.at("b").ausgabeUID) << "the entry stays, now without output";
}

TEST(VozurOrudeBearbeiten, HinweisNeunSekunden) {
    Stand t;
    auto& s = t.baue();
    s.meldeHinweis("eins");
    // "eins" is due to vanish at 9 s, "zwei", set at 5 s, at 14 s. The check at 10 s falls between
    // the two, and the last step reaches 14.1 s.
    t.zeit.vorwaerts(5);
    s.meldeHinweis("zwei");
    t.zeit.vorwaerts(5);
    EXPECT_EQ(*s.hinweis(), "zwei") << "the first hint's task does not clear the second";
    t.zeit.vorwaerts(4.1);
    EXPECT_FALSE(s.hinweis());
}

TEST(VozurOrudeBearbeiten, RegelMerkerNurBeiAenderung) {
    Stand t;
    auto& s = t.baue();
    const int vorher = t.gesichert;
    // Nothing was remembered before, so an empty set is no change and must not cause a save.
    s.regelMerkerSetzen({});
    EXPECT_EQ(t.gesichert, vorher);
    s.regelMerkerSetzen({{"ausgang:", "x"}});
    EXPECT_EQ(t.gesichert, vorher + 1);
}

TEST(VozurOrudeBearbeiten, PegelSpektrumUndVisualisierung) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    // Half volume is enough to get `a` a route, and with it a level. `neutral` has nothing to
    // process and stays unrouted until a visualiser signs on.
    t.start->programme["a"] = halbeLautstaerke();
    auto& s = t.baue();
    EXPECT_EQ(s.spektrumGesamt(), (std::array<float, 16>{}));
    EXPECT_EQ(s.pegelLive("a"), 0.0f);
    EXPECT_FALSE(s.spektrum("a"));
    t.programm("a");
    t.programm("neutral");
    t.programm("aufnahme", true, SArbeitsplatz::Art::regulaer, true);
    t.laufe(2.0);
    EXPECT_GT(s.pegelLive("a"), 0.01f);
    EXPECT_GT(s.pegel().at("a"), 0.0f);
    EXPECT_FALSE(t.geroutet("neutral"));
    // The level comes with the route, but a program's spectrum is asked for separately and needs
    // some played audio before its bands rise.
    s.spektrumAn("a", true);
    t.laufe(0.5);
    const auto baender = *s.spektrum("a");
    EXPECT_GT(*std::max_element(baender.begin(), baender.end()), 0.0f);

    // Sign-ons are counted: two on and one off leave 1, so the routes stay. The extra sign-off at
    // the end must stop at 0, or the next sign-on would not count.
    s.visualAnmelden(true);
    s.visualAnmelden(true);
    s.visualAnmelden(false);
    EXPECT_EQ(s.visualZaehler(), 1);
    EXPECT_TRUE(t.geroutet("neutral")) << "a playing neutral program is routed for the visualiser";
    EXPECT_FALSE(t.geroutet("aufnahme")) << "a recording one is not";
    t.laufe(0.5);
    const auto gesamt = s.spektrumGesamt();
    EXPECT_GT(*std::max_element(gesamt.begin(), gesamt.end()), 0.0f);
    s.visualAnmelden(false);
    s.visualAnmelden(false);
    EXPECT_EQ(s.visualZaehler(), 0);
    EXPECT_FALSE(t.geroutet("neutral"));
}

TEST(VozurOrudeBearbeiten, Sichtbar) {
    Stand t;
    t.start = VozurOrude::Speicher{};
    // The three favourites cover different cases: one is known to the fake desktop but not
    // running, one runs silently, and one cannot be located at all and is therefore left out of
    // the list.
    t.start->favoriten = {"org.example.Ruhend", "still.favorit", "org.example.Nirgends"};
    auto& s = t.baue();
    t.programm("spielt");
    t.programm("still", false);
    t.programm("still.favorit", false);
    t.laufe(1.0);
    s.setzeDjMixerDa(true);
    std::vector<std::string> ids;
    for (auto& p : s.sichtbar())
        ids.push_back(p.id);
    // Playing and running favourites come first, then the DJ mixer, then the favourite at rest.
    // `still` is silent and no favourite, so it appears only once all are shown, which makes five.
    EXPECT_EQ(
        ids, (std::vector<std::string>{"spielt", "still.favorit", "kalvero.dj-mixer", "org.example.Ruhend"}));
    EXPECT_TRUE(s.sichtbar().back().prozesse.empty());
    EXPECT_EQ(s.sichtbar()[2].name, "DJ-Player");
    s.alleZeigen(true);
    EXPECT_EQ(s.sichtbar().size(), 5u);
}

TEST(VozurOrudeBearbeiten, ProgrammHinzufuegen) {
    Stand t;
    auto& s = t.baue();
    const auto ordner = std::filesystem::temp_directory_path() / "kalvero-hinzu";
    std::filesystem::create_directories(ordner);
    const auto pfad = (ordner / "org.example.Example.desktop").string();
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(pfad) << "[Desktop Entry]\nType=Application\nName=Example\n";
    s.programmHinzufuegen(pfad);
    // Adding the same file again must not make a second favourite. The id is the file name without
    // its extension, while the hint shows the name from inside the file.
    s.programmHinzufuegen(pfad);
    EXPECT_EQ(s.speicher().favoriten, (std::vector<std::string>{"org.example.Example"}));
    EXPECT_EQ(s.speicher().pfade.at("org.example.Example"), pfad);
    EXPECT_EQ(*s.hinweis(), "„Example“ hinzugefügt – Einstellungen gelten ab dem Start.");
    s.programmHinzufuegen((ordner / "nichts.txt").string());
    EXPECT_EQ(*s.hinweis(), "Das ist kein Programm.");
}

TEST(VozurOrudeBearbeiten, ImportAusDerAnderenAnwendung) {
    Stand t;
    auto& s = t.baue();
    EXPECT_FALSE(s.soundSourceVorhanden()) << "normally absent on Linux";
    s.ausSoundSourceUebernehmen();
    EXPECT_EQ(*s.hinweis(), "SoundSource-Einstellungen nicht gefunden.");
    EXPECT_TRUE(s.speicher().favoriten.empty());

    const auto ordner = std::filesystem::temp_directory_path() / "kalvero-import";
    std::filesystem::create_directories(ordner);
    for (auto name : {"spieler", "leise", "kein-favorit"})
        std::ofstream(ordner / (std::string(name) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\n";
    // The environment variable has to be set to the test data directory, because a string cannot
    // be built from the null that `getenv` otherwise returns.
    std::ifstream vorlage(std::string(std::getenv("KALVERO_TESTDATEN")) + "/daten/Sources.plist");
    std::string inhalt{std::istreambuf_iterator<char>(vorlage), {}};
    // The template holds a placeholder instead of a folder, so its paths can point at the desktop
    // files just written.
    inhalt = std::regex_replace(inhalt, std::regex("@ORDNER@"), ordner.string());
    const auto datei = (ordner / "Sources.plist").string();
    std::ofstream(datei) << inhalt;

    // Already a favourite before the import, so it keeps its place at the front and is not counted
    // as new: the hint reports only one.
    s.favoritUmschalten("leise");
    const int vorher = t.gesichert;
    s.ausSoundSourceUebernehmen(datei);
    // However many programs it touches, the import is saved once.
    EXPECT_EQ(t.gesichert, vorher + 1);
    EXPECT_EQ(*s.hinweis(), "Aus SoundSource übernommen: 1 neue Favoriten, 1 mit eigenem Ausgabegerät.");
    EXPECT_EQ(s.speicher().favoriten, (std::vector<std::string>{"leise", "spieler"}));
    const auto sp = s.einstellung("spieler");
    EXPECT_EQ(sp.lautstaerke, 0.5f);
    EXPECT_EQ(sp.verstaerkung, 2);
    EXPECT_EQ(sp.ausgabeUID, std::optional<std::string>("boxen"));
    EXPECT_EQ(s.speicher().programme.count("leise"), 0u) << "a neutral result gets no entry";
    EXPECT_EQ(s.speicher().pfade.at("leise"), (ordner / "leise.desktop").string());
    EXPECT_EQ(s.speicher().programme.count("kein-favorit"), 0u);
}

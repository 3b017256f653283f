// The installed-application scan over desktop entries in temporary folders.
#include "main/panel/SoundProgrammListe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder tree and a neutral locale. TearDown leaves the environment alone,
// so a test that changes LANG or LC_ALL relies on the next SetUp to reset it.
class ProgrammSuche : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps the tests' folders apart. The seed can be the same from run to run,
        // so the path may already exist with files from an aborted run; hence the removal before
        // the folder is created.
        wurzel_ = fs::temp_directory_path() /
                  ("programmsuche-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(wurzel_);
        fs::create_directories(wurzel_);
        ::setenv("LANG", "C", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
    }
    void TearDown() override { fs::remove_all(wurzel_); }

    fs::path ordner(const std::string& name) {
        fs::create_directories(wurzel_ / name);
        return wurzel_ / name;
    }
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before a scan reads it.
    static void schreibe(const fs::path& p, const std::string& inhalt) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << inhalt;
    }
    // The extra text follows Exec and so still belongs to the [Desktop Entry] group. Pass whole
    // lines, each ending in a newline.
    static std::string anwendung(const std::string& name, const std::string& mehr = "") {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/false %U\n" + mehr;
    }

    fs::path wurzel_;
};

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
std::vector<std::string> ids(const std::vector<SInstalliertesProgramm>& l) {
    std::vector<std::string> r;
    for (const auto& e : l)
        r.push_back(e.id);
    return r;
}

TEST_F(ProgrammSuche, DasErsteGefundeneEntscheidetUndDerPfadBleibtWieGelistet) {
    const auto nutzer = ordner("nutzer"), system = ordner("system");
    schreibe(nutzer / "org.example.Player.desktop", anwendung("Mein Player"));
    schreibe(system / "org.example.Player.desktop", anwendung("Player"));
    schreibe(system / "org.example.Editor.desktop", anwendung("Editor"));
    // Reached twice: once one level below the first folder, once directly.
    schreibe(system / "kde" / "rechner.desktop", anwendung("Rechner"));
    // Folder order is precedence: the user's folder comes first, so its Player entry wins over the
    // system's. A subfolder becomes part of the id, joined by a dash, so one file gives
    // kde-rechner through system and rechner through system/kde, and both stay.
    const auto l = SProgrammSuche::alleIn({nutzer, system, system / "kde"});
    // Sorted by name: Editor, Mein Player, Rechner, Rechner. This has to be an ASSERT because l[1]
    // is read next.
    ASSERT_EQ(ids(l), (std::vector<std::string>{"org.example.Editor", "org.example.Player", "kde-rechner",
                                                "rechner"}));
    EXPECT_EQ(l[1].name, "Mein Player");
    EXPECT_EQ(l[1].url, (nutzer / "org.example.Player.desktop").string());
}

TEST_F(ProgrammSuche, VerstecktesKeineAnwendungUndEigenesWerdenNichtGelistet) {
    const auto nutzer = ordner("nutzer"), system = ordner("system");
    // A user's Hidden entry masks the system's entry of the same id.
    schreibe(nutzer / "maskiert.desktop", "[Desktop Entry]\nType=Application\nName=X\nHidden=true\n");
    schreibe(system / "maskiert.desktop", anwendung("Maskiert"));
    schreibe(system / "helfer.desktop", anwendung("Helfer", "NoDisplay=true\n"));
    schreibe(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Webseite\nURL=https://example.org\n");
    // There is no group header, so the Name line belongs to no [Desktop Entry].
    schreibe(system / "kaputt.desktop", "kein Eintrag\nName=Nichts\n");
    // Differs from the listed "gut" entry just in id and name, so its absence comes from one of
    // those and not from its content.
    schreibe(system / "kalvero.desktop", anwendung("Kalvero"));
    schreibe(system / "notiz.txt", anwendung("Notiz"));
    schreibe(system / ".versteckt.desktop", anwendung("Punkt"));
    schreibe(system / "gut.desktop", anwendung("Gut"));
    // Name only in another group does not count; the id stands in.
    schreibe(system / "ohnename.desktop",
             "[Desktop Entry]\nType=Application\n[Desktop Action neu]\nName=Neu\n");
    // The folder "fehlt" is never created; a missing folder must add nothing and not end the scan.
    // "ohnename" also shows that an entry without Exec is listed.
    EXPECT_EQ(ids(SProgrammSuche::alleIn({nutzer, system, wurzel_ / "fehlt"})),
              (std::vector<std::string>{"gut", "ohnename"}));
}

TEST_F(ProgrammSuche, VerweiseGeltenUndBehaltenIhrenPfad) {
    const auto echt = ordner("echt"), liste = ordner("liste");
    schreibe(echt / "ziel.desktop", anwendung("Ziel"));
    fs::create_symlink(echt / "ziel.desktop", liste / "verweis.desktop");
    // The target does not exist, so this link must yield no entry.
    fs::create_symlink(echt / "fehlt.desktop", liste / "tot.desktop");
    const auto l = SProgrammSuche::alleIn({liste});
    ASSERT_EQ(l.size(), 1u);
    // Id and path come from the link, not from its target: "verweis", not "ziel".
    EXPECT_EQ(l[0].id, "verweis");
    EXPECT_EQ(l[0].url, (liste / "verweis.desktop").string());
}

TEST_F(ProgrammSuche, SortiertOhneGrossKleinschreibung) {
    const auto o = ordner("o");
    schreibe(o / "a.desktop", anwendung("banane"));
    schreibe(o / "b.desktop", anwendung("Apfel"));
    schreibe(o / "c.desktop", anwendung("Zitrone"));
    schreibe(o / "d.desktop", anwendung("clementine"));
    std::vector<std::string> namen;
    for (const auto& e : SProgrammSuche::alleIn({o}))
        namen.push_back(e.name);
    // A plain byte comparison would put Zitrone before banane, and sorting by id would start with
    // banane, so this order proves a case-insensitive sort by name.
    EXPECT_EQ(namen, (std::vector<std::string>{"Apfel", "banane", "clementine", "Zitrone"}));
}

TEST_F(ProgrammSuche, NameNachSpracheUndEscapes) {
    const auto o = ordner("o");
    schreibe(o / "x.desktop", "[Desktop Entry]\nType=Application\nName=Calculator\nName[de]=Rechner\n"
                              "Name[de_AT]=Taschenrechner\nComment=a\\sb\n");
    // The file itself contains \s, which the reader must turn into a space.
    schreibe(o / "y.desktop", "[Desktop Entry]\nType=Application\nName=Zwei\\sWorte\n");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    // There is no Name[de_DE], so the lookup falls back to Name[de]. The second entry has no
    // translation and keeps its plain Name.
    auto l = SProgrammSuche::alleIn({o});
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].name, "Rechner");
    EXPECT_EQ(l[1].name, "Zwei Worte");
    ::setenv("LC_ALL", "de_AT.UTF-8", 1);
    // LC_ALL outranks LANG, which is still de_DE, and the exact Name[de_AT] beats Name[de]. The
    // locale is read anew on each scan.
    EXPECT_EQ(SProgrammSuche::alleIn({o})[0].name, "Taschenrechner");
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(SProgrammSuche::alleIn({o})[0].name, "Calculator");
}

TEST(ProgrammSucheOrte, AusDerUmgebung) {
    // The first three fields are passed to orteFuer in this order; nullptr stands for an unset
    // variable.
    struct Fall {
        const char *datenHeim, *heim, *datenOrdner;
        std::vector<fs::path> erwartet;
    };
    // Case one uses the defaults below the home folder and /usr. In case two "relativ" and the
    // empty part between the colons are dropped, and the user's Flatpak folder still comes from
    // the home folder although the data home is set. In case three a relative data home and no
    // home leave no user folder, and the system Flatpak folder, already named, is not added again.
    const std::vector<Fall> faelle = {
        {nullptr,
         "/home/a",
         nullptr,
         {"/home/a/.local/share/applications", "/home/a/.local/share/flatpak/exports/share/applications",
          "/usr/local/share/applications", "/usr/share/applications",
          "/var/lib/flatpak/exports/share/applications"}},
        {"/daten",
         "/home/a",
         "/opt/share:relativ::/usr/share/",
         {"/daten/applications", "/home/a/.local/share/flatpak/exports/share/applications",
          "/opt/share/applications", "/usr/share/applications",
          "/var/lib/flatpak/exports/share/applications"}},
        {"relativ",
         nullptr,
         "/var/lib/flatpak/exports/share",
         {"/var/lib/flatpak/exports/share/applications"}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SProgrammSuche::orteFuer(f.datenHeim, f.heim, f.datenOrdner), f.erwartet);
}

TEST(ProgrammSucheFiltern, NameOderIdOhneGrossKlein) {
    const std::vector<SInstalliertesProgramm> l = {
        {"org.mozilla.firefox", "Firefox", "/a"},
        {"com.spotify.Client", "Spotify", "/b"},
        {"org.gnome.Lollypop", "Musik", "/c"},
    };
    struct Fall {
        std::string suche;
        std::vector<std::string> erwartet;
    };
    // Blank input returns the whole list. "  FIRE\t" is trimmed to FIRE before matching. "org."
    // finds two ids and keeps them in input order.
    const std::vector<Fall> faelle = {
        {"", {"org.mozilla.firefox", "com.spotify.Client", "org.gnome.Lollypop"}},
        {" \t ", {"org.mozilla.firefox", "com.spotify.Client", "org.gnome.Lollypop"}},
        {"  FIRE\t", {"org.mozilla.firefox"}},
        {"fire", {"org.mozilla.firefox"}},
        {"lolly", {"org.gnome.Lollypop"}}, // only in the id
        {"org.", {"org.mozilla.firefox", "org.gnome.Lollypop"}},
        {"xyz", {}},
    };
    // The search text is added to the message because a failure inside the loop would not show
    // which case it was.
    for (const auto& f : faelle)
        EXPECT_EQ(ids(SProgrammSuche::filtern(l, f.suche)), f.erwartet) << f.suche;
}

} // namespace

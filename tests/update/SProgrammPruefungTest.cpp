/*
 * Builds small signed program folders on disk, changes them in one respect and checks whether they
 * still pass, then covers swapping and locating such folders. The release helpers write a folder
 * with its list inhalt.txt and the signature inhalt.sig. pruefen gives a plain yes or no and also
 * compares build and identifier, while inhaltPruefen names the reason for a refusal and listeLesen
 * judges the text of the list alone. A test that edits a folder on purpose must sign it again
 * afterwards, or the signature is what fails first. All folders lie below one temporary directory
 * of the fixture.
 */
#include "main/update/SProgrammPruefung.h"

#include "ReleaseBau.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory and its own key pair. The process number in the name keeps
// test processes running at the same time apart.
class ProgrammPruefung : public ::testing::Test {
protected:
    void SetUp() override {
        basis = fs::temp_directory_path() / ("pruefung-" + std::to_string(::getpid()));
        // A directory left by an earlier process with the same number would otherwise mix with the
        // new one.
        fs::remove_all(basis);
        fs::create_directories(basis);
    }
    void TearDown() override {
        // One test takes the write permission from basis. Without giving it back, the entries
        // inside could not be deleted.
        fs::permissions(basis, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(basis);
    }
    fs::path basis;
    // googletest builds a new fixture object for every test, so no key is shared between tests.
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();
};

TEST_F(ProgrammPruefung, GepruefterOrdnerUndJedeVerletzung) {
    struct Fall {
        const char* was;
        std::function<void(const fs::path&)> aendern;
        std::string pub;
        std::int64_t build;
        bool gueltig;
    };
    const auto pub = release::pubText(paar);
    // Each case differs from the good one in a single respect: the key, the expected build or one
    // change on disk. A file that was added counts as much as one that was changed or removed, so
    // the list must describe the folder completely.
    const Fall faelle[] = {
        {"gut", [](const fs::path&) {}, pub, 240, true},
        {"falscher Schlüssel", [](const fs::path&) {}, release::pubText(SKrypto::ed25519Neu()), 240, false},
        {"anderer Build", [](const fs::path&) {}, pub, 241, false},
        {"Datei verändert", [](const fs::path& o) { release::schreibe(o / "daten/klang.txt", "anders"); },
         pub, 240, false},
        {"Datei hinzugefügt", [](const fs::path& o) { release::schreibe(o / "daten/neu.txt", "x"); }, pub,
         240, false},
        {"Datei fehlt", [](const fs::path& o) { fs::remove(o / "daten/klang.txt"); }, pub, 240, false},
        {"Liste nach dem Signieren verändert",
         [](const fs::path& o) {
             // The signature was made over the list as it stood before this line was added.
             auto l = release::lies(o / "inhalt.txt");
             l += std::string(64, '0') + "  daten/geist.txt\n";
             release::schreibe(o / "inhalt.txt", l);
         },
         pub, 240, false},
        {"Verweis im Ordner", [](const fs::path& o) { fs::create_symlink("/etc/passwd", o / "daten/p"); },
         pub, 240, false},
        {"Signatur fehlt", [](const fs::path& o) { fs::remove(o / "inhalt.sig"); }, pub, 240, false},
    };
    int i = 0;
    for (const auto& f : faelle) {
        // Each case gets its own folder, p0, p1 and so on, so that a change does not carry over
        // into the next.
        const auto o = basis / ("p" + std::to_string(i++));
        release::programmOrdner(o, "2.4", 240, paar);
        f.aendern(o);
        EXPECT_EQ(SProgrammPruefung::pruefen(o, f.pub, f.build, "de.dorlek.kalvero"), f.gueltig) << f.was;
    }
}

// A list has one reading: every line in its one form, paths that name one
// file each, in one order.
TEST_F(ProgrammPruefung, EineListeHatGenauEineLesart) {
    const std::string h(64, 'a');
    struct Fall {
        const char* was;
        std::string text;
        bool gueltig;
    };
    // An entry is 64 lowercase hex digits, exactly two spaces, a relative path and a line feed,
    // which the last entry needs as well. A third space therefore belongs to the name and is
    // valid, while one space is not. Paths must be sorted and unique, so info.json comes before
    // kalvero, and they may hold no control characters and no empty, "." or ".." pieces. An empty
    // text is a valid list without entries.
    const Fall faelle[] = {
        {"leer", "", true},
        {"zwei Einträge", h + "  info.json\n" + h + "  kalvero\n", true},
        {"Unterordner", h + "  daten/klang.txt\n", true},
        {"ohne letztes Zeilenende", h + "  kalvero", false},
        {"Wagenrücklauf", h + "  kalvero\r\n", false},
        {"ein Leerzeichen", h + " kalvero\n", false},
        {"Name mit Leerzeichen am Anfang", h + "   kalvero\n", true},
        {"Großbuchstaben im Hash", std::string(64, 'A') + "  kalvero\n", false},
        {"kurzer Hash", std::string(63, 'a') + "  kalvero\n", false},
        {"leerer Pfad", h + "  \n", false},
        {"Tabulator im Namen", h + "  kal\tvero\n", false},
        {"Steuerzeichen 0x7f", h + "  kal\x7fvero\n", false},
        {"Punkt-Stück", h + "  ./kalvero\n", false},
        {"Punkt-Punkt-Stück", h + "  daten/../kalvero\n", false},
        {"leeres Stück", h + "  daten//klang.txt\n", false},
        {"absolut", h + "  /kalvero\n", false},
        {"Schrägstrich am Ende", h + "  daten/\n", false},
        {"doppelt", h + "  kalvero\n" + h + "  kalvero\n", false},
        {"falsch sortiert", h + "  kalvero\n" + h + "  info.json\n", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SProgrammPruefung::listeLesen(f.text).has_value(), f.gueltig) << f.was;
    // In the text the hash comes first, in the parsed entry the path does. Two different hashes
    // show that each stays with its own path.
    const auto e = SProgrammPruefung::listeLesen(h + "  info.json\n" + std::string(64, 'b') + "  kalvero\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, (SProgrammPruefung::Eintraege{{"info.json", h}, {"kalvero", std::string(64, 'b')}}));
}

// A file whose name holds a line end and an entry's text reads like two
// entries: a folder missing the program and its helper must not pass for
// the signed one.
TEST_F(ProgrammPruefung, EinZeilenendeImNamenIstKeinZweiterEintrag) {
    const auto echt = basis / "echt";
    release::programmOrdner(echt, "2.4", 240, paar);
    release::schreibe(echt / "ressourcen/update_helfer.sh", "#!/bin/bash\n");
    // The helper was written after programmOrdner had made the list, so the folder has to be
    // listed and signed anew.
    release::signiereOrdner(echt, paar);
    const auto liste = release::lies(echt / "inhalt.txt");
    const auto hash = [&](const char* name) { return SKrypto::hex(*SKrypto::sha256Datei(echt / name)); };

    const auto falsch = basis / "falsch";
    fs::create_directories(falsch);
    // List and signature are taken over unchanged, so both are valid in the wrong folder too and
    // only the comparison with the files can refuse it.
    for (const char* n : {"info.json", "inhalt.txt", "inhalt.sig"})
        fs::copy_file(echt / n, falsch / n);
    fs::create_directories(falsch / "daten");
    fs::copy_file(echt / "daten/klang.txt", falsch / "daten/klang.txt");
    // The path contains a slash, so this makes a directory named "kalvero", line feed, hash, two
    // spaces and "ressourcen", with update_helfer.sh inside. The content is that of kalvero, so
    // its hash matches as well. Printed as hash, two spaces and path, this one file gives exactly
    // the two lines for kalvero and the helper.
    release::schreibe(
        falsch / ("kalvero\n" + hash("ressourcen/update_helfer.sh") + "  ressourcen/update_helfer.sh"),
        release::lies(echt / "kalvero"));
    // Written out line by line the way the list is, both read alike.
    ASSERT_NE(liste.find("  kalvero\n" + hash("ressourcen/update_helfer.sh") + "  ressourcen/"),
              std::string::npos);

    EXPECT_TRUE(SProgrammPruefung::pruefen(echt, release::pubText(paar), 240, "de.dorlek.kalvero"));
    EXPECT_FALSE(SProgrammPruefung::pruefen(falsch, release::pubText(paar), 240, "de.dorlek.kalvero"));
    // The finding is a difference in content, so signature and list were accepted before the files
    // were compared.
    EXPECT_EQ(SProgrammPruefung::inhaltPruefen(falsch, release::pubText(paar)),
              SProgrammPruefung::Befund::abweichung);
    // The signing side makes no list for such a folder.
    EXPECT_FALSE(SProgrammPruefung::inhaltsListe(falsch));
}

// A list the key holder signed is still refused when it is not in its one
// form, and a folder that is a link is no program folder.
TEST_F(ProgrammPruefung, BefundeDerInhaltspruefung) {
    using B = SProgrammPruefung::Befund;
    const auto pub = release::pubText(paar);
    struct Fall {
        const char* was;
        std::function<fs::path(const fs::path&)> machen; // gives the folder to check
        B befund;
    };
    // Signs any text with the right key, so that a case gets past the signature and fails for the
    // form of the list.
    const auto signiereText = [&](const fs::path& o, const std::string& text) {
        release::schreibe(o / "inhalt.txt", text);
        release::schreibe(o / "inhalt.sig", release::signiere(SProgrammPruefung::bereich, text, paar) + "\n");
    };
    const Fall faelle[] = {
        {"gut", [](const fs::path& o) { return o; }, B::gut},
        {"Verweis an Stelle des Ordners",
         [](const fs::path& o) {
             // The link is placed next to the folder, so the folder it leads to stays complete and
             // correctly signed. It is refused only for being a link.
             const auto v = o.parent_path() / (o.filename().string() + "-verweis");
             fs::create_directory_symlink(o, v);
             return v;
         },
         B::keinOrdner},
        {"fehlt", [](const fs::path& o) { return o / "nicht-da"; }, B::keinOrdner},
        {"Signatur fehlt",
         [](const fs::path& o) {
             fs::remove(o / "inhalt.sig");
             return o;
         },
         B::listeFehlt},
        {"fremder Schlüssel",
         [](const fs::path& o) {
             // The list is right and the signature fits it, but it comes from a key other than the
             // one in pub.
             release::signiereOrdner(o, SKrypto::ed25519Neu());
             return o;
         },
         B::signatur},
        {"signiert, aber ein Eintrag doppelt",
         [&](const fs::path& o) {
             auto text = release::lies(o / "inhalt.txt");
             // The + 1 takes the line feed along, so the first entry stands twice as a whole line.
             const auto erste = text.substr(0, text.find('\n') + 1);
             signiereText(o, erste + text);
             return o;
         },
         B::listeUngueltig},
        {"signiert, aber mit ./",
         [&](const fs::path& o) {
             auto text = release::lies(o / "inhalt.txt");
             // 64 hex digits and two spaces fill positions 0 to 65, so position 66 is where the
             // first path begins and "./" lands directly in front of it.
             text.insert(66, "./");
             signiereText(o, text);
             return o;
         },
         B::listeUngueltig},
        {"Verweis darin",
         [](const fs::path& o) {
             // The link leads to a file of the same folder and is still refused: what counts is
             // the kind of the entry, not its target.
             fs::create_symlink("kalvero", o / "auch");
             return o;
         },
         B::fremdeArt},
        {"Datei dazu",
         [](const fs::path& o) {
             release::schreibe(o / "mehr.txt", "x");
             return o;
         },
         B::abweichung},
    };
    int i = 0;
    for (const auto& f : faelle) {
        const auto o = basis / ("b" + std::to_string(i++));
        release::programmOrdner(o, "2.4", 240, paar);
        const auto pruefling = f.machen(o);
        EXPECT_EQ(SProgrammPruefung::inhaltPruefen(pruefling, pub), f.befund) << f.was;
        // Ties both checks together: with the key, build and identifier all fitting, pruefen may
        // say yes exactly when the finding is gut.
        EXPECT_EQ(SProgrammPruefung::pruefen(pruefling, pub, 240, "de.dorlek.kalvero"), f.befund == B::gut)
            << f.was;
        if (f.befund == B::keinOrdner) {
            EXPECT_FALSE(SProgrammPruefung::inhaltsListe(pruefling)) << f.was;
        }
    }
}

// The swap: both folders trade places in one step, each keeping its identity.
TEST_F(ProgrammPruefung, TauschenVertauschtBeideOrdner) {
    const auto programm = basis / "kalvero";
    const auto neu = basis / ".kalvero.neu.1";
    release::programmOrdner(programm, "2.3", 230, paar);
    release::programmOrdner(neu, "2.4", 240, paar);
    // The inode number identifies the folder itself, whatever its name. It shows that the folders
    // were moved and not copied. A failing stat gives 0.
    const auto inode = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto alt = inode(programm);
    // tauschen returns something that is false on success. The third path is a name it may use for
    // the old folder, and nothing may be left there afterwards.
    ASSERT_FALSE(SProgrammOrt::tauschen(neu, programm, basis / ".kalvero.alt.1"));
    EXPECT_EQ(inode(neu), alt);
    EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.4");
    EXPECT_EQ(SProgrammPruefung::info(neu)->version, "2.3");
    EXPECT_FALSE(fs::exists(basis / ".kalvero.alt.1"));
    // Nothing to swap with: nothing changes.
    EXPECT_TRUE(SProgrammOrt::tauschen(basis / "fehlt", programm, basis / ".kalvero.alt.1"));
    EXPECT_EQ(SProgrammPruefung::info(programm)->version, "2.4");
}

TEST_F(ProgrammPruefung, KennungUndInfoMuessenPassen) {
    // The folder is signed correctly and has the right build. Only its identifier differs from the
    // one asked for.
    release::programmOrdner(basis / "fremd", "2.4", 240, paar, {}, {}, "org.example.anders");
    EXPECT_FALSE(
        SProgrammPruefung::pruefen(basis / "fremd", release::pubText(paar), 240, "de.dorlek.kalvero"));
    // A signed folder whose info.json is not what the program needs.
    release::programmOrdner(basis / "ohne", "2.4", 240, paar);
    // This info.json has identifier and build but no version. Signing again below makes list and
    // hash fit the new text, so the refusal comes from the missing value.
    release::schreibe(basis / "ohne/info.json", R"({"kennung":"de.dorlek.kalvero","build":240})");
    release::signiereOrdner(basis / "ohne", paar);
    EXPECT_FALSE(
        SProgrammPruefung::pruefen(basis / "ohne", release::pubText(paar), 240, "de.dorlek.kalvero"));
    const auto i = SProgrammPruefung::info(basis / "fremd");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->version, "2.4");
    // info gives the build as text, whereas pruefen expects it as a number.
    EXPECT_EQ(i->build, "240");
}

TEST_F(ProgrammPruefung, OrtUndVorigeVersion) {
    EXPECT_FALSE(SProgrammOrt::programmOrdner().empty());
    // Holds only while a file of this name lies in the folder that programmOrdner reports, so
    // renaming it breaks this line.
    EXPECT_TRUE(fs::is_regular_file(SProgrammOrt::programmOrdner() / "UpdateKernTest"));
    const auto o = basis / "Kalvero";
    fs::create_directories(o);
    EXPECT_TRUE(SProgrammOrt::ersetzbar(o));
    // Permission bits do not stop root from writing, so the read-only check would fail there.
    if (::geteuid() != 0) {
        // Replacing a folder changes the entries of its parent, so the parent's write permission
        // is what ersetzbar has to look at.
        fs::permissions(basis, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(SProgrammOrt::ersetzbar(o)) << "the folder holding it is read-only";
        fs::permissions(basis, fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_EQ(SProgrammOrt::helfer(o), o / "ressourcen/update_helfer.sh");
    // At this point basis holds only the folder Kalvero. Once a program folder named
    // Programm-vorher lies beside it, the previous version counts as present.
    EXPECT_FALSE(SProgrammOrt::vorigeDa(basis));
    release::programmOrdner(basis / "Programm-vorher", "2.3", 230, paar);
    EXPECT_TRUE(SProgrammOrt::vorigeDa(basis));
}

} // namespace

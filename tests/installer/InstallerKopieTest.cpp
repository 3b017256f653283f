/*
 * Checks on real temporary folders how a program tree is copied, verified, swapped in and
 * announced to the desktop, and how running copies are ended. The path is the same in most tests:
 * InstallerKopie::kopieren writes the source beside the target into temporaer(), then
 * echtheitPruefen checks that copy, asks its questions, moves it to ziel() and writes the command
 * link and the desktop entry. The second call needs the result of the first. Failure tests compare
 * the installed tree before and after, because a run that stops must leave it unchanged and no
 * temporary folder behind.
 */
#include "installer/main/InstallerKopie.h"
#include "plattform/desktop/Autostart.h"

#include "tests/installer/PaketBau.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <map>

namespace fs = std::filesystem;
using namespace paketbau;

namespace {

// Gives each test an empty root, a new key pair and the places built from both; o is initialised
// from wurzel and paar, so they must stay declared before it. The functions return an error or
// nothing, so ASSERT_FALSE on a call means that it succeeded. berichte collects the progress of
// every copy made through the fixture and is not cleared between calls.
struct Kopie : ::testing::Test {
    fs::path wurzel = frischerOrdner("installer-kopie");
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();
    InstallerKopie::Orte o = orte(wurzel, paar);
    std::vector<double> berichte;

    std::optional<InstallerKopie::Fehler> kopieren() {
        return InstallerKopie::kopieren(o, [this](double x) { berichte.push_back(x); });
    }
    // Copy and check, as the install sequence runs them.
    std::optional<InstallerKopie::Fehler> installieren() {
        if (auto f = kopieren()) return f;
        return InstallerKopie::echtheitPruefen(o);
    }
    void TearDown() override { fs::remove_all(wurzel); }
};

// Every item of a tree with what it is: "d", "l -> target" or "f <bytes>".
std::map<std::string, std::string> bestand(const fs::path& baum) {
    std::map<std::string, std::string> b;
    // The iterator does not descend into links to folders, so such a link counts as one entry and
    // its target's contents are not listed twice.
    for (fs::recursive_directory_iterator it(baum), ende; it != ende; ++it) {
        const auto rel = it->path().lexically_relative(baum).generic_string();
        // Has to be asked before is_directory, which follows links: a link to a folder would
        // otherwise be noted as "d", and a copy that had turned the link into a real folder could
        // pass as equal.
        if (it->is_symlink())
            b[rel] = "l -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            b[rel] = "d";
        else
            b[rel] = "f " + lies(it->path());
    }
    return b;
}

} // namespace

TEST_F(Kopie, CopiesTheTreeWithLinksAsLinksAndReportsBytes) {
    programmBaum(*o.quelle, "2.0");
    // An empty folder and an empty file add no bytes, so they would go missing unnoticed if only
    // the progress were checked. They also make reports that repeat the previous value.
    fs::create_directories(*o.quelle / "ressourcen" / "leer");
    schreibe(*o.quelle / "ressourcen" / "nichts.txt", "");
    fs::create_symlink("../Sprueche", *o.quelle / "ressourcen" / "phrasen"); // to a folder
    fs::create_symlink("../info.json", *o.quelle / "ressourcen" / "info");   // to a file
    fs::create_symlink("/nirgends/da", *o.quelle / "kaputt");                // dangling

    ASSERT_FALSE(kopieren());
    // The copy lies beside the target until it has passed its check.
    EXPECT_EQ(bestand(o.temporaer()), bestand(*o.quelle));
    // Asked again apart from the comparison, since the whole test rests on links staying links,
    // even the one whose target does not exist.
    EXPECT_TRUE(fs::is_symlink(o.temporaer() / "ressourcen" / "phrasen"));
    EXPECT_TRUE(fs::is_symlink(o.temporaer() / "kaputt"));
    EXPECT_EQ(fs::status(o.temporaer() / "kalvero").permissions(),
              fs::status(*o.quelle / "kalvero").permissions());
    // Copying alone must not install anything; only the check moves the tree into place.
    EXPECT_FALSE(fs::exists(o.ziel()));

    // One report per item, never going back, ending at the whole.
    std::string fehler;
    // The same list the copy works from, so its order and sizes give the expected value for every
    // report.
    const auto liste = InstallerKopie::kopierListe(*o.quelle, &fehler);
    ASSERT_TRUE(liste);
    ASSERT_EQ(berichte.size(), liste->size());
    EXPECT_TRUE(std::is_sorted(berichte.begin(), berichte.end()));
    EXPECT_DOUBLE_EQ(berichte.back(), 1.0);
    std::int64_t gesamt = 0, bisher = 0;
    for (const auto& e : *liste)
        gesamt += e.groesse;
    for (std::size_t i = 0; i < liste->size(); ++i) {
        // Each report is the share of bytes done including the item just copied. With sizes 0, 30
        // and 70 the reports would be 0, 0.3 and 1.
        bisher += (*liste)[i].groesse;
        EXPECT_DOUBLE_EQ(berichte[i], double(bisher) / double(gesamt)) << (*liste)[i].pfad;
    }
}

TEST_F(Kopie, ListNamesEveryFolderBeforeItsContentsAndFoldersHaveNoSize) {
    programmBaum(*o.quelle, "2.0");
    fs::create_symlink("../Sprueche", *o.quelle / "ressourcen" / "verweis");
    std::string fehler;
    const auto liste = InstallerKopie::kopierListe(*o.quelle, &fehler);
    ASSERT_TRUE(liste);
    std::vector<fs::path> gesehen;
    for (const auto& e : *liste) {
        const auto eltern = e.pfad.parent_path();
        // The source folder itself is not in the list, so items directly below it have no listed
        // parent. For all others the parent must already have been seen, or the copy would write
        // into a folder that does not exist yet.
        if (eltern != *o.quelle) {
            EXPECT_NE(std::find(gesehen.begin(), gesehen.end(), eltern), gesehen.end()) << e.pfad;
        }
        gesehen.push_back(e.pfad);
        if (e.ordner) {
            EXPECT_EQ(e.groesse, 0);
        }
        // A link to a folder counts as a plain item, and its size is the length of the target
        // text, here 11 for "../Sprueche", not the size of what it points to.
        if (e.pfad.filename() == "verweis") {
            EXPECT_FALSE(e.ordner);
            EXPECT_EQ(e.groesse, std::int64_t(std::string("../Sprueche").size()));
        }
    }
    // kalvero, info.json, ressourcen, its helper and link, Sprueche, two phrases
    EXPECT_EQ(liste->size(), 8u);
}

// With a total of 0 bytes the share would be 0 divided by 0. Each of the three items (a, a/b and
// a/leer) reports 1 instead, so the progress never becomes NaN.
TEST_F(Kopie, EmptyTreeReportsTheWholeForEveryItem) {
    fs::create_directories(*o.quelle / "a" / "b");
    schreibe(*o.quelle / "a" / "leer", "");
    ASSERT_FALSE(kopieren());
    ASSERT_EQ(berichte.size(), 3u);
    for (double x : berichte)
        EXPECT_DOUBLE_EQ(x, 1.0);
}

TEST_F(Kopie, ReplacesAnOlderInstallAndClearsALeftoverTemporaryTree) {
    programmBaum(o.ziel(), "1.0");
    schreibe(o.ziel() / "Sprueche" / "alt.ogg", "nur alt");
    // temporaer() and beiseite() may already exist from a run that broke off. Old content in them
    // must not get into the new tree, which the comparison with the source below would show.
    schreibe(o.temporaer() / "rest.txt", "von einem abgebrochenen Lauf");
    schreibe(o.beiseite() / "rest.txt", "von einem abgebrochenen Lauf");
    programmBaum(*o.quelle, "2.0");
    signiere(*o.quelle, paar);

    ASSERT_FALSE(installieren());
    EXPECT_EQ(bestand(o.ziel()), bestand(*o.quelle));
    // The tree is replaced as a whole and not merged, so a file that only the old version had is
    // gone.
    EXPECT_FALSE(fs::exists(o.ziel() / "Sprueche" / "alt.ogg"));
    EXPECT_FALSE(fs::exists(o.temporaer()));
    EXPECT_FALSE(fs::exists(o.beiseite()));
}

TEST_F(Kopie, ACopyThatBreaksOffLeavesTheOlderInstallAsItWas) {
    programmBaum(o.ziel(), "1.0");
    const auto vorher = bestand(o.ziel());
    programmBaum(*o.quelle, "2.0");
    // An item no copy can take (a named pipe) breaks the copy off after the
    // first items were written.
    ASSERT_EQ(::mkfifo((*o.quelle / "ressourcen" / "rohr").c_str(), 0600), 0);

    // The pipe must be refused by its kind: opening it for reading would block until somebody
    // writes to it.
    const auto f = kopieren();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->art, InstallerKopie::Fehler::Art::kopieren);
    EXPECT_TRUE(f->beschreibung().starts_with("Kopieren fehlgeschlagen: „")) << f->beschreibung();
    EXPECT_NE(f->beschreibung().find("rohr"), std::string::npos);
    EXPECT_EQ(bestand(o.ziel()), vorher);
    EXPECT_FALSE(fs::exists(o.temporaer()));
    // At least one report shows that the copy had begun before it failed, so the cleanup above had
    // something to remove. A last value below 1 shows that it never claimed to be complete.
    EXPECT_FALSE(berichte.empty());
    EXPECT_LT(berichte.back(), 1.0);
}

TEST_F(Kopie, RefusesWithoutSourceOrWritableTarget) {
    struct Fall {
        const char* name;
        std::function<void(InstallerKopie::Orte&)> vorbereiten;
        InstallerKopie::Fehler::Art art;
        std::string meldung;
    };
    const fs::path zielAlsDatei = wurzel / "home" / "datei";
    const std::vector<Fall> faelle = {
        {"no tree carried", [](auto& o) { o.quelle.reset(); }, InstallerKopie::Fehler::Art::quelleFehlt,
         "Das Programmpaket fehlt im Installer."},
        {"tree gone", [](auto&) {}, InstallerKopie::Fehler::Art::quelleFehlt,
         "Das Programmpaket fehlt im Installer."},
        {"target folder is a file",
         [&](auto& o) {
             // This case puts a real source on the disk, which stays there because the root is not
             // cleared between cases. It has to come after "tree gone", which relies on the source
             // being absent.
             programmBaum(*o.quelle, "2.0");
             schreibe(zielAlsDatei, "x");
             o.zielOrdner = zielAlsDatei;
         },
         InstallerKopie::Fehler::Art::zielNichtBeschreibbar,
         "Ich darf nicht nach „" + zielAlsDatei.string() + "“ schreiben."},
    };
    for (const auto& fall : faelle) {
        // A fresh copy of the places for each case, so a source taken away or a changed target
        // does not carry over to the next one.
        auto orte = o;
        fall.vorbereiten(orte);
        const auto f = InstallerKopie::kopieren(orte, [](double) {});
        ASSERT_TRUE(f) << fall.name;
        EXPECT_EQ(f->art, fall.art) << fall.name;
        EXPECT_EQ(f->beschreibung(), fall.meldung) << fall.name;
        EXPECT_FALSE(fs::exists(orte.temporaer())) << fall.name;
    }
}

TEST_F(Kopie, CreatesTheMissingTargetFolder) {
    programmBaum(*o.quelle, "2.0");
    signiere(*o.quelle, paar);
    // Makes sure the folder is really missing beforehand; otherwise the test would pass without
    // the installer creating anything.
    ASSERT_FALSE(fs::exists(o.zielOrdner));
    ASSERT_FALSE(installieren());
    EXPECT_TRUE(fs::is_regular_file(o.programm()));
}

// The check runs on the copy before the installed tree is touched: a tree
// that fails it leaves a working install exactly as it was.
TEST_F(Kopie, SignatureCheckPassesOnlyForTheSignedTree) {
    // aendern receives the copied tree and the places, so a case can spoil either the files or the
    // key used for checking.
    struct Fall {
        const char* name;
        std::function<void(const fs::path& baum, InstallerKopie::Orte&)> aendern;
        std::string grund; // empty: passes
    };
    const std::vector<Fall> faelle = {
        {"untouched", [](auto&, auto&) {}, ""},
        {"other key", [](auto&, auto& o) { o.schluessel = pub(SKrypto::ed25519Neu()); },
         "Die Signatur der Inhaltsliste ist ungültig."},
        {"built-in key of this build", [](auto&, auto& o) { o.schluessel.reset(); },
         "Die Signatur der Inhaltsliste ist ungültig."},
        {"file changed", [](const fs::path& b, auto&) { schreibe(b / "kalvero", "#!/bin/sh\nrm -rf ~\n"); },
         "Die Dateien des Programms passen nicht zur signierten Liste."},
        {"file added", [](const fs::path& b, auto&) { schreibe(b / "Sprueche" / "neu.so", "x"); },
         "Die Dateien des Programms passen nicht zur signierten Liste."},
        {"link added", [](const fs::path& b, auto&) { fs::create_symlink("/bin/sh", b / "sh"); },
         "Das Programm enthält Einträge, die keine Dateien oder Ordner sind."},
        {"list missing", [](const fs::path& b, auto&) { fs::remove(b / SProgrammPruefung::liste); },
         "Die signierte Inhaltsliste fehlt."},
        {"signature garbled",
         [](const fs::path& b, auto&) { schreibe(b / SProgrammPruefung::signatur, "kein base64"); },
         "Die Signatur der Inhaltsliste ist ungültig."},
    };
    // Every case runs once without and once with an older install, since a refusal must leave
    // nothing behind in the first and the old tree in the second.
    for (bool vorher : {false, true}) {
        for (const auto& fall : faelle) {
            fs::remove_all(wurzel);
            if (vorher) programmBaum(o.ziel(), "1.0");
            const auto alt = vorher ? bestand(o.ziel()) : std::map<std::string, std::string>{};
            programmBaum(*o.quelle, "2.0");
            signiere(*o.quelle, paar);
            ASSERT_FALSE(kopieren()) << fall.name;
            auto orte = o;
            // The change is made after copying and in the copy, while the source stays intact. A
            // check that read the source instead would let every spoiled tree through.
            fall.aendern(o.temporaer(), orte);
            const auto f = InstallerKopie::echtheitPruefen(orte);
            const fs::path befehl = o.befehlOrdner / "kalvero";
            // Both working folders must be gone whatever the result: moved into place or deleted
            // after success, deleted after a refusal.
            EXPECT_FALSE(fs::exists(o.temporaer())) << fall.name;
            EXPECT_FALSE(fs::exists(o.beiseite())) << fall.name;
            if (fall.grund.empty()) {
                EXPECT_FALSE(f) << fall.name;
                EXPECT_EQ(lies(o.programm()), "#!/bin/sh\necho 2.0\n") << fall.name;
                EXPECT_TRUE(fs::equivalent(befehl, o.programm())) << fall.name;
                continue;
            }
            ASSERT_TRUE(f) << fall.name;
            EXPECT_EQ(f->art, InstallerKopie::Fehler::Art::pruefung) << fall.name;
            EXPECT_EQ(f->beschreibung(), "Die Echtheitsprüfung schlägt fehl: " + fall.grund) << fall.name;
            // Nothing unverified reaches the place the desktop starts, and
            // the install that was there stays as it was.
            if (vorher)
                EXPECT_EQ(bestand(o.ziel()), alt) << fall.name;
            else
                EXPECT_FALSE(fs::exists(o.ziel())) << fall.name;
            // symlink_status looks at the link itself. Plain exists would follow it and also
            // report a dangling link as missing, so a command wrongly left behind would not be
            // noticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(befehl))) << fall.name;
        }
    }
}

// A run that died between its two renames left the working tree aside and
// no program in place: the next run puts it back before anything else.
TEST_F(Kopie, TheNextRunPutsATreeLeftAsideBack) {
    // The number at the end of these folder names is that of the process that made them. 999999999
    // and 999999998 are above the largest process number Linux gives out, so their owners count as
    // dead, while the parent of this test is certainly alive.
    fs::create_directories(o.zielOrdner);
    programmBaum(o.zielOrdner / ".kalvero-alt-999999999", "1.0");
    programmBaum(o.zielOrdner / ".kalvero-neu-999999998", "2.0");
    // A living installer's folders stay.
    programmBaum(o.zielOrdner / (".kalvero-neu-" + std::to_string(::getppid())), "3.0");
    programmBaum(*o.quelle, "2.0");
    const auto f = installieren(); // unsigned: stops at the check
    ASSERT_TRUE(f);
    // The old version is back although this run itself fails, so the repair does not depend on the
    // new package being good.
    EXPECT_EQ(lies(o.programm()), "#!/bin/sh\necho 1.0\n");
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(o.zielOrdner))
        namen.push_back(e.path().filename().string());
    // The order of a directory listing is not defined, so the names are sorted before comparing.
    // What remains is the restored program and the living process's folder; the dead one's
    // half-finished copy has been deleted.
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{".kalvero-neu-" + std::to_string(::getppid()), "kalvero"}));
}

// The swap: old aside, new in, old deleted at the end; any failure puts the
// old one back.
TEST_F(Kopie, SwapPutsTheOldTreeBackOnAnyFailure) {
    // scheitertBeiUmbenennung counts from 1. With an older install, move 1 takes the old tree
    // aside and move 2 brings the new one in; in a first install the new tree is already move 1.
    // The same number therefore hits a different step depending on vorher.
    struct Fall {
        const char* name;
        bool vorher;
        int scheitertBeiUmbenennung; // 0: none
        bool ok;
        std::string version; // of the tree in place afterwards; empty: none
    };
    const std::vector<Fall> faelle = {
        {"first install", false, 0, true, "2.0"},
        {"replaces", true, 0, true, "2.0"},
        {"moving the old one aside fails", true, 1, false, "1.0"},
        {"moving the new one in fails", true, 2, false, "1.0"},
        {"first install, moving in fails", false, 1, false, ""},
    };
    for (const auto& f : faelle) {
        fs::remove_all(wurzel);
        if (f.vorher) programmBaum(o.ziel(), "1.0");
        programmBaum(o.temporaer(), "2.0");
        int aufrufe = 0;
        // The rename call is passed in so that a chosen move can fail. Only that one call fails:
        // when move 2 breaks, the move that brings the old tree back is number 3 and really
        // happens.
        const auto fehler = InstallerKopie::einsetzen(o.temporaer(), o.ziel(), o.beiseite(),
                                                      [&](const char* von, const char* nach) {
                                                          if (++aufrufe == f.scheitertBeiUmbenennung) {
                                                              // Sets errno as the real rename does on failure,
                                                              // because the error text is built from it and
                                                              // checked below.
                                                              errno = EXDEV;
                                                              return -1;
                                                          }
                                                          return ::rename(von, nach);
                                                      });
        EXPECT_EQ(!fehler, f.ok) << f.name;
        if (fehler) {
            EXPECT_NE(fehler->find(std::strerror(EXDEV)), std::string::npos) << f.name << ": " << *fehler;
        }
        if (f.version.empty())
            EXPECT_FALSE(fs::exists(o.ziel())) << f.name;
        else
            EXPECT_EQ(lies(o.programm()), "#!/bin/sh\necho " + f.version + "\n") << f.name;
        // The aside folder has to be gone in every case: deleted after a successful swap, or moved
        // back after a failed one.
        EXPECT_FALSE(fs::exists(o.beiseite())) << f.name;
    }
}

TEST_F(Kopie, AVerifiedTreeIsAnnouncedToTheDesktop) {
    programmBaum(*o.quelle, "2.0");
    signiere(*o.quelle, paar);
    // A command left by an earlier install by other means gives way once
    // the user lets it.
    schreibe(o.befehlOrdner / "kalvero", "alt");
    ASSERT_FALSE(kopieren());
    ASSERT_FALSE(InstallerKopie::echtheitPruefen(o, [](const InstallerKopie::Frage&) { return true; }));

    // Relative, so the whole of ~/.local can move.
    EXPECT_EQ(fs::read_symlink(o.befehlOrdner / "kalvero"), fs::path("../lib/kalvero/kalvero"));
    EXPECT_TRUE(fs::equivalent(o.befehlOrdner / "kalvero", o.programm()));
    const auto eintrag = lies(o.datenHeim / "applications" / "kalvero.desktop");
    // The entry starts the command link and not the program file behind it; execZeile quotes the
    // path the same way the installer does, so the test holds for any temporary folder name.
    EXPECT_NE(
        eintrag.find("Exec=" + DesktopEintrag::execZeile({(o.befehlOrdner / "kalvero").string()}) + " %u\n"),
        std::string::npos)
        << eintrag;
    EXPECT_NE(eintrag.find("Icon=kalvero\n"), std::string::npos);
}

// A file named like a line of the list stands for nothing but itself: a
// package missing the program and its helper is refused.
TEST_F(Kopie, ANameWithALineEndIsNoSecondEntry) {
    // A complete, signed package serves as the model. Its list and signature are copied unchanged,
    // so the signature itself is valid and only the comparison of the files can refuse the tree.
    const auto echt = wurzel / "echt";
    programmBaum(echt, "2.0");
    signiere(echt, paar);
    const auto helfer = SKrypto::hex(*SKrypto::sha256Datei(echt / "ressourcen" / "update_helfer.sh"));
    fs::create_directories(*o.quelle);
    for (const char* n : {"info.json", "inhalt.txt", "inhalt.sig"})
        fs::copy_file(echt / n, *o.quelle / n);
    fs::copy(echt / "Sprueche", *o.quelle / "Sprueche");
    // The slash splits this into a folder whose name contains a line end and a file inside it.
    // Written as "hash, two blanks, path", the single file would read exactly like the two lines
    // for kalvero and its helper, and its content gives the right hash for the first of them.
    schreibe(*o.quelle / ("kalvero\n" + helfer + "  ressourcen/update_helfer.sh"), lies(echt / "kalvero"));
    programmBaum(o.ziel(), "1.0");
    const auto vorher = bestand(o.ziel());

    const auto f = installieren();
    ASSERT_TRUE(f);
    EXPECT_EQ(
        f->beschreibung(),
        "Die Echtheitsprüfung schlägt fehl: Die Dateien des Programms passen nicht zur signierten Liste.");
    EXPECT_EQ(bestand(o.ziel()), vorher);
    EXPECT_FALSE(fs::exists(o.temporaer()));
}

// Only the installer's own command is replaced without a word: nothing, a
// link to the program it installs, or a link into another Kalvero folder.
// Anything else is asked about; kept, it stays and the desktop entry starts
// the program in its folder.
TEST_F(Kopie, ACommandNotOursIsReplacedOnlyWhenTheUserSays) {
    const fs::path befehl = o.befehlOrdner / "kalvero";
    const fs::path andere = wurzel / "opt" / "kalvero";
    // anlegen prepares what stands at the command's place before the install; gefragt says whether
    // the user must be asked about it.
    struct Fall {
        const char* name;
        std::function<void()> anlegen;
        bool gefragt;
    };
    const std::vector<Fall> faelle = {
        {"nothing there", [] {}, false},
        {"our link", [&] { fs::create_symlink("../lib/kalvero/kalvero", befehl); }, false},
        {"a dangling link to our place", [&] { fs::create_symlink(o.programm(), befehl); }, false},
        {"a link into another Kalvero folder",
         [&] {
             programmBaum(andere, "0.9");
             fs::create_symlink(andere / "kalvero", befehl);
         },
         false},
        {"another program's script", [&] { schreibe(befehl, "#!/bin/sh\necho fremd\n"); }, true},
        {"a link to another program", [&] { fs::create_symlink("/bin/true", befehl); }, true},
        {"a link named kalvero elsewhere",
         [&] {
             // The file name alone does not make it one of ours: unlike the folder under opt, this
             // one holds no other part of the program, so the question is asked.
             schreibe(wurzel / "fremd" / "kalvero", "#!/bin/sh\n");
             fs::create_symlink(wurzel / "fremd" / "kalvero", befehl);
         },
         true},
    };
    for (bool ja : {true, false}) {
        for (const auto& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + (ja ? ", replace" : ", keep"));
            fs::remove_all(wurzel);
            fs::create_directories(o.befehlOrdner);
            f.anlegen();
            // Reads the content only of a regular file. For a link the target is kept separately,
            // since reading through it would compare some other file, or fail if the link dangles.
            const auto vorher = fs::exists(fs::symlink_status(befehl)) && !fs::is_symlink(befehl)
                                    ? std::optional<std::string>(lies(befehl))
                                    : std::nullopt;
            const auto verweisVorher = fs::is_symlink(befehl) ? fs::read_symlink(befehl) : fs::path();
            programmBaum(*o.quelle, "2.0");
            signiere(*o.quelle, paar);
            ASSERT_FALSE(kopieren());
            std::vector<std::string> fragen;
            ASSERT_FALSE(InstallerKopie::echtheitPruefen(o, [&](const InstallerKopie::Frage& q) {
                fragen.push_back(q.text);
                return ja;
            }));
            // The answer concerns only the command. The program itself is installed even when the
            // user keeps the foreign one.
            EXPECT_EQ(lies(o.programm()), "#!/bin/sh\necho 2.0\n");
            const auto eintrag = lies(o.datenHeim / "applications" / "kalvero.desktop");
            // Without a question, or after a yes, the link must be ours and the entry must use it.
            // Only a question answered with no goes on to the checks below the continue.
            if (!f.gefragt || ja) {
                EXPECT_EQ(fragen.size(), f.gefragt ? 1u : 0u);
                EXPECT_EQ(fs::read_symlink(befehl), fs::path("../lib/kalvero/kalvero"));
                EXPECT_NE(eintrag.find("Exec=" + DesktopEintrag::execZeile({befehl.string()}) + " %u\n"),
                          std::string::npos)
                    << eintrag;
                continue;
            }
            ASSERT_EQ(fragen.size(), 1u);
            EXPECT_EQ(fragen[0], "„" + befehl.string() +
                                     "“ gehört nicht zu Kalvero. Durch einen Verweis auf Kalvero ersetzen?");
            if (vorher)
                EXPECT_EQ(lies(befehl), *vorher);
            else
                EXPECT_EQ(fs::read_symlink(befehl), verweisVorher);
            EXPECT_NE(eintrag.find("Exec=" + DesktopEintrag::execZeile({o.programm().string()}) + " %u\n"),
                      std::string::npos)
                << eintrag;
        }
    }
}

// An older build goes over a newer one only when the user chooses it; the
// same or a newer build is installed without a question.
TEST_F(Kopie, AnOlderBuildNeedsTheUsersChoice) {
    // installiert and mitgebracht are build numbers, and -1 means that nothing is installed. ja is
    // the answer given if a question comes, gefragt and ersetzt are what is expected.
    struct Fall {
        int installiert, mitgebracht;
        bool ja;
        bool gefragt, ersetzt;
    };
    // The version texts stay 1.0 installed and 2.0 carried throughout. In the case 5 to 2 the
    // carried package counts as older despite its higher version text, so the build number
    // decides. Equal numbers, including 0 and 0, raise no question.
    const Fall faelle[] = {
        {0, 0, false, false, true}, {5, 5, false, false, true}, {3, 5, false, false, true},
        {5, 2, false, true, false}, {5, 2, true, true, true},   {-1, 2, false, false, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::to_string(f.installiert) + " → " + std::to_string(f.mitgebracht) +
                     (f.ja ? " ja" : ""));
        fs::remove_all(wurzel);
        if (f.installiert >= 0) programmBaum(o.ziel(), "1.0", f.installiert);
        const auto vorher = f.installiert >= 0 ? bestand(o.ziel()) : std::map<std::string, std::string>{};
        programmBaum(*o.quelle, "2.0", f.mitgebracht);
        signiere(*o.quelle, paar);
        ASSERT_FALSE(kopieren());
        std::vector<InstallerKopie::Frage> fragen;
        const auto fehler = InstallerKopie::echtheitPruefen(o, [&](const InstallerKopie::Frage& q) {
            fragen.push_back(q);
            return f.ja;
        });
        EXPECT_EQ(!fragen.empty(), f.gefragt);
        if (f.gefragt) {
            EXPECT_EQ(fragen[0].text,
                      "Hier ist schon eine neuere Version von Kalvero installiert (1.0). Trotzdem "
                      "die ältere Version 2.0 installieren?");
            EXPECT_EQ(fragen[0].ja, "Ältere installieren");
        }
        EXPECT_FALSE(fs::exists(o.temporaer()));
        if (f.ersetzt) {
            EXPECT_FALSE(fehler);
            EXPECT_EQ(lies(o.programm()), "#!/bin/sh\necho 2.0\n");
            continue;
        }
        // A no is returned as an error and not as a quiet success, so the sequence does not go on
        // as if the program had been installed. The tree is unchanged and no command link has been
        // made.
        ASSERT_TRUE(fehler);
        EXPECT_EQ(fehler->beschreibung(), "Die installierte Version ist neuer – es wurde nichts verändert.");
        EXPECT_EQ(bestand(o.ziel()), vorher);
        EXPECT_FALSE(fs::exists(fs::symlink_status(o.befehlOrdner / "kalvero")));
    }
}

// Quoted only where the path needs it: launchers that split the line at
// blanks (xdg-open on a bare window manager) run a quoted path as it stands.
TEST(InstallerDesktopEintrag, ExecStartsTheInstalledCommandQuotedWhereNeeded) {
    // The last line has no line end and its value is also "kalvero". It must come out untouched,
    // so replacing the word wherever it appears would be wrong.
    const std::string vorlage =
        "[Desktop Entry]\nName=Kalvero\nExec=kalvero %u\nTryExec=kalvero\nIcon=kalvero\n"
        "[Desktop Action neu]\nExec=kalvero --fenster\nX-Andere=kalvero";
    struct Fall {
        std::string programm, exec, tryExec;
    };
    // A blank, $ or a quotation mark puts the path in quotes. Inside them $ becomes \\$ with two
    // backslashes, because the entry file's own escaping comes on top of the quoting. A percent
    // sign is doubled in Exec, where it starts a field code such as %u, but does not need quotes.
    // TryExec is a plain path and takes none of this.
    const std::vector<Fall> faelle = {
        {"/home/ana/.local/bin/kalvero", R"(Exec=/home/ana/.local/bin/kalvero %u)",
         "TryExec=/home/ana/.local/bin/kalvero"},
        {"/home/Ana Lena/.local/bin/kalvero", R"(Exec="/home/Ana Lena/.local/bin/kalvero" %u)",
         "TryExec=/home/Ana Lena/.local/bin/kalvero"},
        {"/home/a$b\"c/bin/kalvero", R"(Exec="/home/a\\$b\\"c/bin/kalvero" %u)",
         "TryExec=/home/a$b\"c/bin/kalvero"},
        {"/home/100%/bin/kalvero", R"(Exec=/home/100%%/bin/kalvero %u)", "TryExec=/home/100%/bin/kalvero"},
    };
    for (const auto& f : faelle) {
        const auto text = InstallerKopie::desktopEintrag(vorlage, f.programm);
        EXPECT_NE(text.find("\n" + f.exec + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n" + f.tryExec + "\n"), std::string::npos) << text;
        // Cuts the three characters " %u" off the end, which leaves the quoted command for the
        // second Exec line, the one with --fenster in place of the field code.
        const std::string start = f.exec.substr(0, f.exec.size() - 3);
        EXPECT_NE(text.find("\n" + start + " --fenster\n"), std::string::npos) << "the action starts it too";
        EXPECT_TRUE(text.ends_with("\nX-Andere=kalvero")) << text;
        EXPECT_TRUE(text.starts_with("[Desktop Entry]\nName=Kalvero\n"));
    }
}

TEST(InstallerKiWunsch, HoldsExactlyJaOrNeinAndIsReplaced) {
    const auto wurzel = frischerOrdner("installer-wunsch");
    InstallerKopie::Orte o;
    o.kiOrdner = wurzel / "fehlt" / "noch" / "Kalvero";
    // The change from "nein" back to "ja" matters: writing the shorter word over the longer one
    // without emptying the file would leave "jain".
    for (bool gewuenscht : {true, false, true}) {
        InstallerKopie::kiWunschSchreiben(o, gewuenscht);
        EXPECT_EQ(lies(o.kiOrdner / "KI-Wunsch.txt"), gewuenscht ? "ja" : "nein");
    }
    // Nothing else is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(o.kiOrdner), fs::directory_iterator()), 1);
    fs::remove_all(wurzel);
}

TEST(InstallerKiWunsch, TheProgramsDataFolderIsTheDefault) {
    const auto o = InstallerKopie::orte();
    const char* daten = std::getenv("XDG_DATA_HOME");
    // Stops here if the test environment has not set the variable, since building a path from a
    // null pointer is undefined.
    ASSERT_NE(daten, nullptr);
    EXPECT_EQ(o.kiOrdner, fs::path(daten) / "Kalvero");
    EXPECT_EQ(o.datenHeim, fs::path(daten));
    EXPECT_EQ(o.ziel(), fs::path(std::getenv("HOME")) / ".local" / "lib" / "kalvero");
    EXPECT_EQ(o.programm(), o.ziel() / "kalvero");
    EXPECT_EQ(o.befehlOrdner, fs::path(std::getenv("HOME")) / ".local" / "bin");
    // The own process number keeps two installers running at once out of each other's folders, and
    // lets a later run tell abandoned folders from those still in use.
    EXPECT_EQ(o.temporaer().filename(), ".kalvero-neu-" + std::to_string(::getpid()));
}

// Ending running copies, with a fake process list.
TEST(InstallerBeenden, AsksFirstAndForcesAfterSixSeconds) {
    struct Fall {
        const char* name;
        int laeuftNochNachWartezeiten; // -1: none running; 99: never ends by itself
        std::vector<int> wartezeiten;
        std::vector<std::pair<pid_t, bool>> signale;
    };
    // 30 waits of 200 ms make the six seconds given for a voluntary end. After forcing there is
    // one more wait of 500 ms.
    std::vector<int> dreissig(30, 200);
    auto erzwungen = dreissig;
    erzwungen.push_back(500);
    std::vector<std::pair<pid_t, bool>> gebeten = {{41, false}, {42, false}};
    // All copies are asked first and only after the waits are all of them forced, in the same
    // order. A pair of request and force for each process in turn would not match.
    auto hart = gebeten;
    hart.insert(hart.end(), {{41, true}, {42, true}});
    const std::vector<Fall> faelle = {
        {"none running", -1, {}, {}},
        {"ends at once", 0, {}, gebeten},
        {"ends within the first wait", 1, {200}, gebeten},
        {"ends after 29 waits", 29, std::vector<int>(29, 200), gebeten},
        {"never ends", 99, erzwungen, hart},
    };
    for (const auto& f : faelle) {
        std::vector<int> wartezeiten;
        std::vector<std::pair<pid_t, bool>> signale;
        int gewartet = 0;
        bool geklaert = false;
        InstallerKopie::Prozesse p;
        // Plays the process list: both copies run until the first signal, then until enough waits
        // have passed or one was forced. With 29 the list is empty after the 29th wait, so neither
        // a 30th wait nor a force may follow. The 99 is never reached within 30 waits.
        p.finden = [&]() -> std::vector<pid_t> {
            if (f.laeuftNochNachWartezeiten < 0) return {};
            if (signale.empty()) return {41, 42};
            if (gewartet >= f.laeuftNochNachWartezeiten || geklaert) return {};
            return {41, 42};
        };
        p.beenden = [&](pid_t pid, bool h) {
            signale.emplace_back(pid, h);
            if (h) geklaert = true;
        };
        p.warten = [&](int ms) {
            wartezeiten.push_back(ms);
            // Counts only the polite waits; the 500 ms after forcing says nothing about a
            // voluntary end.
            if (ms == 200) ++gewartet;
        };
        InstallerKopie::laufendesBeenden(p);
        EXPECT_EQ(wartezeiten, f.wartezeiten) << f.name;
        EXPECT_EQ(signale, f.signale) << f.name;
    }
}

// Ending real processes: a copy of `sleep` as the installed program, one
// polite and one that ignores the request to quit. A process of the same
// name elsewhere is neither found nor signalled.
TEST(InstallerBeenden, OnlyProcessesOfTheInstalledProgramAreFoundAndEnded) {
    const auto wurzel = frischerOrdner("installer-prozesse");
    // The process number in the name keeps test runs going on at the same time from finding each
    // other's processes.
    const std::string name = "kalvero-probe-" + std::to_string(::getpid());
    const fs::path programm = wurzel / "lib" / name;
    const fs::path fremd = wurzel / "anderswo" / name;
    for (const auto& p : {programm, fremd}) {
        fs::create_directories(p.parent_path());
        fs::copy_file("/bin/sleep", p);
        fs::permissions(p, fs::perms::owner_all);
    }
    // Starts p as a child that sleeps for at most 60 seconds, so one left over by a failed test
    // ends by itself. If exec fails, _exit leaves the child at once; otherwise it would go on
    // running this test a second time.
    auto starte = [](const fs::path& p, bool stur) {
        const pid_t kind = ::fork();
        if (kind == 0) {
            if (stur) std::signal(SIGTERM, SIG_IGN); // stays ignored across exec
            ::execl(p.c_str(), p.filename().c_str(), "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return kind;
    };
    const pid_t andere = starte(fremd, false);
    ASSERT_GT(andere, 0);

    for (bool stur : {false, true}) {
        const pid_t kind = starte(programm, stur);
        ASSERT_GT(kind, 0);
        // Until exec has happened the child still runs this test program.
        for (int i = 0; i < 2000 && InstallerKopie::prozesseMitProgramm(programm).empty(); ++i)
            ::usleep(1000);
        // Exactly the one child: the program of the same name in the other folder is running too,
        // so the match goes by the full path and not by the name.
        ASSERT_EQ(InstallerKopie::prozesseMitProgramm(programm), std::vector<pid_t>{kind});
        // signalSenden compares the process with the program before it sends anything and returns
        // false for a stranger, even when force is asked for. This matters because a process
        // number may have passed to another process since the search.
        EXPECT_FALSE(InstallerKopie::signalSenden(andere, true, programm));
        EXPECT_FALSE(InstallerKopie::signalSenden(::getppid(), false, programm));

        InstallerKopie::Prozesse p;
        p.finden = [&] { return InstallerKopie::prozesseMitProgramm(programm); };
        p.beenden = [&](pid_t pid, bool hart) { InstallerKopie::signalSenden(pid, hart, programm); };
        // A stubborn process is forced without waiting the real six seconds.
        p.warten = [stur](int ms) { ::usleep(stur ? 0 : ms * 1000); };
        // The polite child ends on the request. The stubborn one passes through all the waits,
        // which take no time here, until it is forced.
        InstallerKopie::laufendesBeenden(p);

        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The signal that ended the child shows which way was taken. SIGTERM for the polite one
        // means that it was not forced; the stubborn one ignores SIGTERM, so only SIGKILL can have
        // ended it.
        EXPECT_EQ(WTERMSIG(status), stur ? SIGKILL : SIGTERM);
        EXPECT_TRUE(InstallerKopie::prozesseMitProgramm(programm).empty());
    }
    // The other program of the same name still runs.
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child is still alive, whereas an ended child would
    // return its number. It is then killed and collected so that no process outlives the test.
    EXPECT_EQ(::waitpid(andere, &status, WNOHANG), 0);
    ::kill(andere, SIGKILL);
    ::waitpid(andere, &status, 0);
    fs::remove_all(wurzel);
}

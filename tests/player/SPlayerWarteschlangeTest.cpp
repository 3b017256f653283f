/*
 * Checks the two-sided queue as a plain list of paths: inserting, removing, moving, stepping on to
 * the next track, and the export and import as JSON. Alongside the lists each side keeps an
 * optional index of the running track, and most cases check that it still points at the same track
 * after the list has changed. No track is loaded here, so the paths need not exist, except for the
 * import, which looks for the files.
 */
#include "main/player/SPlayerWarteschlange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using Q = SPlayerWarteschlange;
using S = SPlayerWarteschlange::Seite;
using P = std::filesystem::path;

std::vector<P> pfade(std::initializer_list<const char*> namen) {
    std::vector<P> v;
    for (const char* n : namen)
        v.emplace_back(std::string("/musik/") + n);
    return v;
}

// Marks after inserting, since markiere ignores an index that is not below the count. Marking an
// empty queue first would leave nothing running.
Q mit(std::vector<P> links, std::optional<std::int64_t> laeuft = std::nullopt) {
    Q q(P("/tmp/nirgends"));
    q.einfuegen(links, S::links);
    q.markiere(S::links, laeuft);
    return q;
}

TEST(SPlayerWarteschlange, EinfuegenKlemmtUndSchiebtDenLaufendenMit) {
    struct Fall {
        std::vector<P> vorher;
        std::optional<std::int64_t> laeuft;
        std::vector<P> neu;
        // No value appends; a value outside the list is clamped to its ends, so -5 inserts at 0
        // and 5 in a list of two inserts at 2.
        std::optional<std::int64_t> an;
        std::vector<P> nachher;
        std::optional<std::int64_t> laeuftNachher;
    };
    // Inserting at or before the running track pushes it back by the number of new tracks: running
    // 1, three tracks put in at 1, gives 4. Inserting behind it leaves the index alone.
    const std::vector<Fall> faelle{
        {pfade({"A", "B"}), 0, pfade({"U"}), 0, pfade({"U", "A", "B"}), 1},
        {pfade({"A", "B"}), 0, pfade({"U"}), std::nullopt, pfade({"A", "B", "U"}), 0},
        {pfade({"A", "B"}), std::nullopt, pfade({"U"}), -5, pfade({"U", "A", "B"}), std::nullopt},
        {pfade({"A", "B"}), 1, pfade({"U"}), 5, pfade({"A", "B", "U"}), 1},
        {pfade({"A", "B"}), 1, pfade({"U1", "U2", "U3"}), 1, pfade({"A", "U1", "U2", "U3", "B"}), 4},
    };
    for (const Fall& f : faelle) {
        Q q = mit(f.vorher, f.laeuft);
        q.einfuegen(f.neu, S::links, f.an);
        EXPECT_EQ(q.titel(S::links), f.nachher);
        EXPECT_EQ(q.laeuftIndex(S::links), f.laeuftNachher);
        EXPECT_EQ(q.anzahl(S::rechts), 0);
    }
    Q q = mit(pfade({"A"}));
    // The result is the index where the track landed: 99 clamps to 1 behind the single A.
    EXPECT_EQ(q.einfuegen(P("/x"), S::links, 99), 1);
}

TEST(SPlayerWarteschlange, EntfernenRueckt) {
    struct Fall {
        std::optional<std::int64_t> laeuft;
        std::int64_t index;
        bool entfernt;
        std::optional<std::int64_t> laeuftNachher;
    };
    // Removing the running track sets the mark one back, from 3 to 2, and from 0 to none. Removing
    // an earlier track also lowers it by one, while a later one leaves it alone. An index of -1 or
    // 4 is refused and changes nothing.
    for (const Fall& f : {Fall{0, 0, true, std::nullopt}, Fall{3, 3, true, 2}, Fall{3, 1, true, 2},
                          Fall{1, 3, true, 1}, Fall{2, -1, false, 2}, Fall{2, 4, false, 2}}) {
        Q q = mit(pfade({"A", "B", "C", "D"}), f.laeuft);
        EXPECT_EQ(q.entfernen(S::links, f.index).has_value(), f.entfernt);
        EXPECT_EQ(q.anzahl(S::links), f.entfernt ? 3 : 4);
        EXPECT_EQ(q.laeuftIndex(S::links), f.laeuftNachher) << f.index;
    }
}

TEST(SPlayerWarteschlange, VerschiebenFolgtDemLaufenden) {
    struct Fall {
        std::int64_t von, nach;
        std::optional<std::int64_t> laeuft;
        bool ok;
        std::vector<P> nachher;
        std::optional<std::int64_t> laeuftNachher;
    };
    // The target counts in the list after the track was taken out: moving B from 1 to 2 leaves A C
    // D and puts B at 2, giving A C B D. A target too large is clamped to the end, but a source
    // outside the list is refused.
    const std::vector<Fall> faelle{
        {0, 10, 0, true, pfade({"B", "C", "D", "A"}), 3}, {0, 10, 2, true, pfade({"B", "C", "D", "A"}), 1},
        {3, 0, 1, true, pfade({"D", "A", "B", "C"}), 2},  {1, 2, 3, true, pfade({"A", "C", "B", "D"}), 3},
        {4, 0, 1, false, pfade({"A", "B", "C", "D"}), 1}, {-1, 0, 1, false, pfade({"A", "B", "C", "D"}), 1},
    };
    for (const Fall& f : faelle) {
        Q q = mit(pfade({"A", "B", "C", "D"}), f.laeuft);
        EXPECT_EQ(q.verschieben(S::links, f.von, f.nach), f.ok);
        EXPECT_EQ(q.titel(S::links), f.nachher);
        EXPECT_EQ(q.laeuftIndex(S::links), f.laeuftNachher) << f.von << "->" << f.nach;
    }
}

TEST(SPlayerWarteschlange, ZwischenDenSeiten) {
    Q q = mit(pfade({"A", "B"}), 1);
    // Moving within one side is refused here, even with a valid index; verschieben does that.
    EXPECT_FALSE(q.verschiebeZwischen(S::links, 0, S::links, 0));
    EXPECT_FALSE(q.verschiebeZwischen(S::links, 5, S::rechts));
    EXPECT_TRUE(q.verschiebeZwischen(S::links, 0, S::rechts));
    EXPECT_EQ(q.titel(S::links), pfade({"B"}));
    EXPECT_EQ(q.titel(S::rechts), pfade({"A"}));
    // B was running at 1 and moves up to 0 because A left from in front of it.
    EXPECT_EQ(q.laeuftIndex(S::links), 0);
    q.leeren(S::links);
    EXPECT_EQ(q.anzahl(S::links), 0);
    EXPECT_FALSE(q.laeuftIndex(S::links));
}

TEST(SPlayerWarteschlange, NaechsterUndMarkieren) {
    Q q = mit(pfade({"A", "B"}));
    EXPECT_EQ(q.vorschau(S::links), pfade({"A"})[0]);
    EXPECT_EQ(q.naechster(S::links), pfade({"A"})[0]);
    EXPECT_EQ(q.naechster(S::links), pfade({"B"})[0]);
    // At the end of the list there is no next track, and the mark stays on the last one instead of
    // being cleared.
    EXPECT_FALSE(q.naechster(S::links));
    EXPECT_EQ(q.laeuftIndex(S::links), 1);
    q.markiere(S::links, 2); // equal to the count: ignored
    EXPECT_EQ(q.laeuftIndex(S::links), 1);
    q.markiere(S::links, std::nullopt);
    EXPECT_FALSE(q.laeuftIndex(S::links));
}

TEST(SPlayerWarteschlange, AbwechselndNimmtDieAndereSeite) {
    Q q(P("/tmp/nirgends"));
    q.einfuegen(pfade({"L0", "L1"}), S::links);
    q.einfuegen(pfade({"R0", "R1"}), S::rechts);
    std::vector<std::pair<S, P>> soll{
        {S::links, "/musik/L0"}, {S::rechts, "/musik/R0"}, {S::links, "/musik/L1"}, {S::rechts, "/musik/R1"}};
    for (const auto& s : soll)
        EXPECT_EQ(q.naechsterAbwechselnd(), s);
    EXPECT_FALSE(q.naechsterAbwechselnd());
    // The call that found nothing leaves the last side as it was.
    EXPECT_EQ(q.letzteSeite, S::rechts);

    // With the left side empty, the right one is asked twice in a row instead of the alternation
    // ending.
    Q nurRechts(P("/tmp/nirgends"));
    nurRechts.einfuegen(pfade({"R0", "R1"}), S::rechts);
    EXPECT_EQ(nurRechts.naechsterAbwechselnd()->second, P("/musik/R0"));
    EXPECT_EQ(nurRechts.naechsterAbwechselnd()->second, P("/musik/R1"));
}

TEST(SPlayerWarteschlange, ExportUndImportHinUndZurueck) {
    const P ordner = std::filesystem::temp_directory_path() / "warteschlange_test";
    std::filesystem::create_directories(ordner);
    std::vector<P> da;
    for (const char* n : {"eins.wav", "zwei mit ä.flac", "drei.mp3"}) {
        da.push_back(ordner / n);
        std::ofstream(da.back()) << "x";
    }
    Q q(P("/tmp/nirgends"));
    q.einfuegen(da[0], S::links);
    // The export writes the missing file like the others. The import leaves it out, so four paths
    // go out and three come back.
    q.einfuegen({da[1], ordner / "fehlt.wav", da[2]}, S::rechts);
    q.markiere(S::links, 0);
    const std::string doc = q.exportiere();
    auto q2 = [](const P& p) { return "\"" + p.string() + "\""; };
    EXPECT_EQ(doc,
              "[[" + q2(da[0]) + "],[" + q2(da[1]) + "," + q2(ordner / "fehlt.wav") + "," + q2(da[2]) + "]]");

    Q r(P("/tmp/nirgends"));
    // An old track and its mark, to show that an import replaces both sides and clears the running
    // index.
    r.einfuegen(P("/alt"), S::links);
    r.markiere(S::links, 0);
    EXPECT_EQ(r.importiere(doc), 3);
    EXPECT_EQ(r.titel(S::links), std::vector<P>{da[0]});
    EXPECT_EQ(r.titel(S::rechts), (std::vector<P>{da[1], da[2]}));
    EXPECT_FALSE(r.laeuftIndex(S::links));
    std::filesystem::remove_all(ordner);
}

TEST(SPlayerWarteschlange, SchlechteDokumenteAendernNichts) {
    // Only an array of exactly two arrays of strings is taken. Anything else gives 0 before the
    // queue is touched, so list and mark survive.
    for (const char* doc :
         {"", "{}", "[[]]", "[[],[],[]]", "[[1],[]]", "[\"a\",[]]", "[[\"/x\"],[] ", "nicht json"}) {
        Q q = mit(pfade({"A"}), 0);
        EXPECT_EQ(q.importiere(doc), 0) << doc;
        EXPECT_EQ(q.titel(S::links), pfade({"A"}));
        EXPECT_EQ(q.laeuftIndex(S::links), 0);
    }
    // A relative path names no file of the user's; existing or not, it is dropped.
    Q q = mit(pfade({"A"}));
    // The folder \".\" exists but is relative and is dropped, while \"/\" is absolute and exists,
    // so the count is 1. The document itself is well formed, which is why the old A is replaced by
    // an empty left side.
    EXPECT_EQ(q.importiere("[[\".\"],[\"/\"]]"), 1);
    EXPECT_EQ(q.anzahl(S::links), 0);
    EXPECT_EQ(q.titel(S::rechts), std::vector<P>{P("/")});
}

TEST(SPlayerWarteschlange, SeiteAusZahl) {
    EXPECT_EQ(Q::seite(0), S::links);
    EXPECT_EQ(Q::seite(1), S::rechts);
    EXPECT_FALSE(Q::seite(2));
    EXPECT_FALSE(Q::seite(-1));
}

} // namespace

/*
 * Checks the German to English text table, both as stored pairs and as the lookup map built from
 * them, and the translation function that uses it. A small scanner extracts format placeholders so
 * that both languages can be compared, and it has a test of its own because the table check relies
 * on it. Most table tests walk over the stored pairs by index and look for broken rows: duplicate
 * keys, changed placeholders, lost edge blanks or wording that belongs to another platform. The
 * fixture serves the test that switches the language, since that setting outlives a single test.
 */
#include "main/einstellungen/SoundEnglisch.h"
#include "main/einstellungen/SoundSprache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The format placeholders a caller fills in after the lookup. A percent sign
// followed by anything else ("0,1 % Verzerrung", "100 %;") is running text.
std::vector<std::string_view> platzhalter(std::string_view text) {
    // No form is a prefix of another, so at most one can match at a position and their order here
    // does not matter.
    static constexpr std::array<std::string_view, 5> formen = {"%@", "%d", "%02d", "%.0f", "%%"};
    std::vector<std::string_view> gefunden;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        const std::string_view rest = text.substr(i);
        for (std::string_view form : formen) {
            if (rest.starts_with(form)) {
                // The stored view points to the static literal and not into the scanned text, so
                // the result stays valid after that text is gone.
                gefunden.push_back(form);
                // Skips the rest of the form; the loop's own increment adds the last step. In
                // "%%d" the scan goes from 0 to 2 and finds only "%%". Without the jump, the
                // second percent sign would start a false "%d".
                i += form.size() - 1;
                break;
            }
        }
    }
    return gefunden;
}

// Joins the forms into one string so that a mismatch prints as a readable line. The forms contain
// no blanks, so equal strings mean equal lists.
std::string alsText(const std::vector<std::string_view>& liste) {
    std::string s;
    for (auto p : liste)
        s.append(p).append(" ");
    return s;
}

class SoundEnglischTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a chosen language cannot leak into later tests of the
    // same process.
    void TearDown() override { SoundSprache::setzeAktuell("system"); }
};

} // namespace

TEST(PlatzhalterScanner, FindsOnlyTheFiveFormsInOrder) {
    struct Fall {
        std::string_view text;
        std::vector<std::string_view> erwartet;
    } faelle[] = {
        {"Gesang %d %%", {"%d", "%%"}},
        {"Nächster Übergang bei %d:%02d: %@ (%d Schläge) → %@", {"%d", "%02d", "%@", "%d", "%@"}},
        {"(%.0f gegen %.0f Schläge pro Minute)", {"%.0f", "%.0f"}},
        {"bei unter 0,1 % Verzerrung", {}},
        {"zeigt weiter 100 %; die Stufe", {}},
        {"100 % = so laut", {}},
        {"%%d", {"%%"}},
        {"am Ende %", {}},
        {"", {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(platzhalter(f.text), f.erwartet) << f.text;
}

TEST(SoundEnglisch, EveryKeyIsStoredOnce) {
    // A second pair for one key would be dropped silently when the table is built.
    std::set<std::string_view> gesehen;
    for (std::size_t i = 0; i < SoundEnglisch::anzahl(); ++i) {
        const auto& paar = SoundEnglisch::paare()[i];
        EXPECT_TRUE(gesehen.insert(paar.deutsch).second) << "twice: " << paar.deutsch;
    }
    // The map keeps one entry per key, so equal sizes confirm that no pair was lost while building
    // it.
    EXPECT_EQ(SoundEnglisch::tabelle().size(), SoundEnglisch::anzahl());
}

TEST(SoundEnglisch, TableHoldsEveryPairAsStored) {
    const auto& tabelle = SoundEnglisch::tabelle();
    for (std::size_t i = 0; i < SoundEnglisch::anzahl(); ++i) {
        const auto& paar = SoundEnglisch::paare()[i];
        auto it = tabelle.find(paar.deutsch);
        // Must be a fatal assertion, because the next line dereferences the iterator.
        ASSERT_NE(it, tabelle.end()) << paar.deutsch;
        EXPECT_EQ(it->second, paar.englisch) << paar.deutsch;
    }
}

TEST(SoundEnglisch, EnglishKeepsThePlaceholdersInOrder) {
    int mitPlatzhaltern = 0;
    for (std::size_t i = 0; i < SoundEnglisch::anzahl(); ++i) {
        const auto& paar = SoundEnglisch::paare()[i];
        const auto deutsch = platzhalter(paar.deutsch);
        // Counts the rows that have placeholders at all; the lower bound after the loop needs this
        // number.
        if (!deutsch.empty()) ++mitPlatzhaltern;
        // Both directions: an English text may not gain a placeholder either.
        EXPECT_EQ(alsText(platzhalter(paar.englisch)), alsText(deutsch))
            << paar.deutsch << "\n  → " << paar.englisch;
    }
    // The table holds formats, so the check above is not vacuous.
    EXPECT_GE(mitPlatzhaltern, 51);
}

TEST(SoundEnglisch, PiecesKeepTheirBlanksAtTheEdges) {
    // Callers join translated pieces with numbers and names ("Aus SoundSource übernommen: " + n +
    // " neue Favoriten, " …); an English piece without its blank runs the words together.
    int stuecke = 0;
    for (std::size_t i = 0; i < SoundEnglisch::anzahl(); ++i) {
        const auto& paar = SoundEnglisch::paare()[i];
        // front() and back() are undefined on an empty view, so an empty key is skipped before
        // they are called.
        if (paar.deutsch.empty()) continue;
        const bool vorn = paar.deutsch.front() == ' ';
        const bool hinten = paar.deutsch.back() == ' ';
        if (vorn || hinten) ++stuecke;
        // Stops the test here for the same reason: the English text is about to be read at both
        // ends.
        ASSERT_FALSE(paar.englisch.empty()) << paar.deutsch;
        EXPECT_EQ(paar.englisch.front() == ' ', vorn)
            << "„" << paar.deutsch << "“ → „" << paar.englisch << "“";
        EXPECT_EQ(paar.englisch.back() == ' ', hinten)
            << "„" << paar.deutsch << "“ → „" << paar.englisch << "“";
    }
    // Fails if no row has an edge blank, since the loop would then have compared nothing of
    // interest.
    EXPECT_GT(stuecke, 0);
}

TEST(SoundEnglisch, ProgramDescriptionIsFoundOnlyWithExactLineBreaks) {
    const auto& tabelle = SoundEnglisch::tabelle();
    std::vector<std::string_view> mitZwei;
    for (std::size_t i = 0; i < SoundEnglisch::anzahl(); ++i) {
        const auto& paar = SoundEnglisch::paare()[i];
        // Gathers the keys with exactly two line breaks. The program description must be the only
        // one, so a second such text makes the size assertion below fail.
        if (std::count(paar.deutsch.begin(), paar.deutsch.end(), '\n') == 2) mitZwei.push_back(paar.deutsch);
        if (std::count(paar.deutsch.begin(), paar.deutsch.end(), '\n') == 0) {
            EXPECT_EQ(std::count(paar.englisch.begin(), paar.englisch.end(), '\n'), 0) << paar.deutsch;
        }
    }
    ASSERT_EQ(mitZwei.size(), 1u);

    const std::string genau = "Lautstärke, Klang und Ausgabegerät für jedes Programm einzeln –\n"
                              "mit 10-Band-Equalizer, Bass, Kompressor und Effekten.\n"
                              "Ohne Treiber: nutzt PipeWire, das Tonsystem deines Linux-Desktops.";
    EXPECT_EQ(mitZwei.front(), genau);
    // The lookup compares the whole text byte by byte, so the key has to match down to its line
    // breaks.
    const auto it = tabelle.find(genau);
    ASSERT_NE(it, tabelle.end());
    EXPECT_EQ(std::count(it->second.begin(), it->second.end(), '\n'), 2);

    // Builds near misses of the key by putting another string in place of each line break;
    // everything else stays the same.
    auto ersetzt = [&genau](std::string_view durch) {
        std::string s;
        for (char c : genau) {
            if (c == '\n')
                s.append(durch);
            else
                s.push_back(c);
        }
        return s;
    };
    // Six variants that must not be found: breaks turned into blanks, dropped, or written as CR
    // LF, an extra break at the end or at the start, and a literal backslash followed by n.
    for (const std::string& anders :
         {ersetzt(" "), ersetzt(""), ersetzt("\r\n"), genau + "\n", "\n" + genau, ersetzt("\\n")}) {
        EXPECT_FALSE(tabelle.contains(anders)) << anders;
    }
}

TEST_F(SoundEnglischTest, TellingRowsThroughT) {
    // T takes no language argument and follows the one set here, so this has to come before the
    // lookups.
    SoundSprache::setzeAktuell("en");
    struct Fall {
        std::string_view deutsch;
        std::string_view englisch;
    } faelle[] = {
        {"Abbrechen", "Cancel"},
        {"Über", "About"},
        {"Takt", "Beat"},
        {"Sek.", "sec."},
        {"Flach (Aus)", "Flat (off)"},
        {"Programme", "Programs"},
        {"Gesang ab %d:%02d", "Vocals from %d:%02d"},
        {"Nächster Übergang bei %d:%02d: %@ (%d Schläge) → %@",
         "Next transition at %d:%02d: %@ (%d beats) → %@"},
        {"Das Tempo passt nicht zusammen (%.0f gegen %.0f Schläge pro Minute).",
         "The tempos do not fit together (%.0f against %.0f beats per minute)."},
        {"Der Gesang von %@ singt hier über der Musik von %@. Nochmal drücken: alles wie vorher.",
         "%@’s vocals sing here over %@’s music. Press again: back to before."},
        {"Gemessen im Prüfstand: Mega ≈ +6 dB, Ultra ≈ +10 dB lauter – bei unter 0,1 % Verzerrung; nichts "
         "übersteuert. Sehr laut abgemischte Musik hat von Natur aus wenig Reserve. Mit der Regel "
         "„Lautstärke "
         "begrenzen (Ohren-Schutz)“ kannst du zu bestimmten Zeiten eine Obergrenze setzen.",
         "Measured on the test bench: Mega ≈ +6 dB, Ultra ≈ +10 dB louder – at under 0.1 % distortion; "
         "nothing "
         "clips. Very loudly mastered music naturally has little headroom left. With the rule “Limit volume "
         "(hearing protection)” you can set a ceiling for certain times."},
        {"Nimmt den Ton des Players als WAV-Datei auf (Ordner Musik → Kalvero-Mitschnitte).",
         "Records the player's sound as a WAV file (folder Music → Kalvero-Mitschnitte)."},
        {"⚠ gleich wie „Alle“ – anderes wählen", "⚠ same as “Everyone” – choose another"},
        // Linux wording replaces the macOS names in key and text alike.
        {"Wie das System (jetzt: %@)", "Same as the system (now: %@)"},
        {"Aus: Kalvero lebt nur im Infobereich.", "Off: Kalvero lives only in the system tray."},
        {"Im Dateimanager zeigen", "Show in file manager"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(T(f.deutsch), f.englisch) << f.deutsch;

    // The macOS forms are no keys: shown as passed.
    EXPECT_EQ(T("%@ (wie der Mac)"), "%@ (wie der Mac)");
    EXPECT_EQ(T("Im Finder zeigen"), "Im Finder zeigen");

    SoundSprache::setzeAktuell("de");
    // With German active the key itself comes back. The doubled percent sign stays doubled,
    // because the placeholders are filled in after the lookup.
    EXPECT_EQ(T("Hochwertige Stimme wird geladen … %d %%"), "Hochwertige Stimme wird geladen … %d %%");
}

TEST(SoundEnglisch, NoTextNamesAMacOsOnlyThing) {
    // Whole words (a plural "s" counts): "macht" is fine.
    auto nenntWort = [](std::string_view text, std::string_view wort) {
        // Only ASCII letters count as part of a word. Bytes of multi-byte characters such as „ or
        // – act as a boundary, so a name inside German quotation marks is still found.
        auto istBuchstabe = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        // A rejected hit does not end the search: in "Docking am Dock" the first hit is followed
        // by a letter, and the second one is reported.
        for (std::size_t pos = text.find(wort); pos != std::string_view::npos;
             pos = text.find(wort, pos + 1)) {
            const bool davor = pos > 0 && istBuchstabe(text[pos - 1]);
            const std::size_t ende = pos + wort.size();
            // "Macs" is reported because of the exception for "s", while "Macht" is not, as an "h"
            // follows. The length test comes first, so a word at the very end never reads past the
            // text.
            const bool danach = ende < text.size() && istBuchstabe(text[ende]) && text[ende] != 's';
            if (!davor && !danach) return true;
        }
        return false;
    };
    // The search is case-sensitive, so "macOS" needs an entry of its own: "Mac" does not match
    // inside it.
    constexpr std::string_view verboten[] = {"Mac",
                                             "macOS",
                                             "Finder",
                                             "Dock",
                                             "Menüleiste",
                                             "menu bar",
                                             "Apple",
                                             "Audio Unit",
                                             "System Settings",
                                             "Systemeinstellungen",
                                             "⌘"};
    for (std::size_t i = 0; i < SoundEnglisch::anzahl(); ++i) {
        const auto& paar = SoundEnglisch::paare()[i];
        for (std::string_view wort : verboten) {
            EXPECT_FALSE(nenntWort(paar.deutsch, wort)) << wort << " in " << paar.deutsch;
            EXPECT_FALSE(nenntWort(paar.englisch, wort)) << wort << " in " << paar.englisch;
        }
    }
}

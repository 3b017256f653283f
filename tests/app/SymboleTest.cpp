// Every symbol name the program asks for is one of its resources: a missing
// one is drawn as nothing (and Qt warns on every start).
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djpult/SDJKern.h"
#include "main/einstellfenster/SEinstellSeite.h"
#include "main/einstellungen/SEffektArt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// KALVERO_TESTDATEN must be set and point to a folder two levels below the source root.
fs::path wurzel() {
    return fs::path(std::getenv("KALVERO_TESTDATEN")) / "../..";
}

// A file that cannot be opened gives an empty string and no error; the minimum counts in the tests
// keep such a failure from passing unnoticed.
std::string lies(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The names under the resource prefix "/symbole" of every resource file.
std::set<std::string> vorhandene() {
    std::set<std::string> namen;
    // [\s\S] is used because a dot does not match line breaks. The lazy repeat stops at the first
    // closing tag, so files of a following block with another prefix are not taken in.
    const std::regex block(R"re(<qresource prefix="/symbole">([\s\S]*?)</qresource>)re");
    const std::regex datei(R"re(<file(?:\s+alias="([^"]+)")?>([^<]+)</file>)re");
    for (const char* ordner : {"ressourcen", "main"})
        for (const auto& e : fs::recursive_directory_iterator(wurzel() / ordner)) {
            if (e.path().extension() != ".qrc") continue;
            const std::string text = lies(e.path());
            for (std::sregex_iterator b(text.begin(), text.end(), block), ende; b != ende; ++b) {
                // The inner iterator refers to the string it searches, so the match needs a named
                // copy that outlives the loop. The same holds for text above.
                const std::string inhalt = (*b)[1];
                for (std::sregex_iterator d(inhalt.begin(), inhalt.end(), datei); d != ende; ++d) {
                    // An alias wins over the path. Without one only the last path component
                    // counts, so "a/b.svg" gives "b".
                    std::string name =
                        (*d)[1].matched ? std::string((*d)[1]) : fs::path((*d)[2]).filename().string();
                    // The file must be there too.
                    EXPECT_TRUE(fs::exists(e.path().parent_path() / std::string((*d)[2]))) << (*d)[2];
                    if (name.ends_with(".svg")) namen.insert(name.substr(0, name.size() - 4));
                }
            }
        }
    return namen;
}

// Dotted literals that are no symbols: program ids, option keys, file names.
bool keinSymbol(const std::string& s) {
    // A symbol whose name began or ended like one of these would drop out of the check silently,
    // so new entries should be as narrow as possible.
    for (const char* anfang : {"com.", "org.", "us.", "de.", "demo.", "kalvero.", "o."})
        if (s.starts_with(anfang)) return true;
    for (const char* endung :
         {".json", ".log", ".bin", ".sig", ".txt", ".plist", ".caf", ".s16", ".unlesbar", ".onnx"})
        if (s.ends_with(endung)) return true;
    return false;
}

struct Fund {
    std::string name, datei;
};

// Symbol names in the sources: dotted names anywhere, and single words
// handed to a symbol parameter or field.
std::vector<Fund> imQuelltext() {
    // Needs at least one dot and lower-case letters or digits throughout: "a.b.2" matches, "a" and
    // "A.b" do not.
    const std::regex gepunktet(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re");
    // Finds single words by their surroundings: an identifier containing "symbol", then a bracket,
    // comma, brace or equals sign, then the literal, as in symbol = "a".
    const std::regex alsSymbol(
        R"re([sS]ymbol[A-Za-z]*\s*[(=,{]\s*(?:QStringLiteral\()?"([a-z][a-z0-9.]*)")re");
    std::vector<Fund> funde;
    for (const auto& e : fs::recursive_directory_iterator(wurzel() / "main")) {
        const auto endung = e.path().extension();
        if (endung != ".cpp" && endung != ".h") continue;
        const std::string text = lies(e.path());
        // A dotted name handed to a symbol parameter matches both patterns and is listed twice.
        // That does no harm, as the list is only used for lookups, but its size counts matches and
        // not distinct names.
        for (const auto* muster : {&gepunktet, &alsSymbol})
            for (std::sregex_iterator it(text.begin(), text.end(), *muster), ende; it != ende; ++it) {
                const std::string name = (*it)[1];
                if (!keinSymbol(name)) funde.push_back({name, e.path().filename().string()});
            }
    }
    return funde;
}

} // namespace

TEST(Symbole, EveryNameInTheSourcesIsAResource) {
    const auto da = vorhandene();
    // Both minimum counts guard against an empty scan. With a wrong root or a broken pattern the
    // loop below would have nothing to check and would pass.
    ASSERT_GT(da.size(), 100u);
    const auto funde = imQuelltext();
    ASSERT_GT(funde.size(), 100u);
    for (const auto& f : funde)
        EXPECT_TRUE(da.count(f.name)) << f.name << " in " << f.datei;
}

// Covers names that reach the program through its tables, asking the tables themselves instead of
// searching the source text. Each symbol is paired with the id of its owner, so that a failure
// shows which entry to correct.
TEST(Symbole, EveryNameInTheTablesIsAResource) {
    const auto da = vorhandene();
    std::vector<std::pair<std::string, std::string>> namen;
    for (const auto art : SEffektArten::allCases())
        namen.emplace_back(SEffektArten::symbol(art), SEffektArten::rawValue(art));
    for (const auto& p : SDJKern::pads())
        namen.emplace_back(p.symbol, p.id);
    // An id without pad information is skipped here and does not fail the test.
    for (const auto& id : SoundDJPlayer::padListe())
        if (const auto info = SoundDJPlayer::padInfo(id)) namen.emplace_back(info->symbol, id);
    for (const auto s : SEinstellSeiten::seitenleiste(true))
        namen.emplace_back(SEinstellSeiten::symbol(s), SEinstellSeiten::rohwert(s));
    ASSERT_GT(namen.size(), 60u);
    for (const auto& [symbol, wer] : namen)
        EXPECT_TRUE(da.count(symbol)) << symbol << " (" << wer << ")";
}

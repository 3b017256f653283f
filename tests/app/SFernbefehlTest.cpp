// Reading remote-control URLs into commands.
#include "main/app/SFernbefehl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using B = SFernbefehl;

// One row of the URL table: the text and the command it must give; nullopt in erwartet means that
// lesen must refuse the URL.
struct Fall {
    const char* url;
    std::optional<SFernbefehl> erwartet;
};

// Wraps one command in the optional that lesen returns, so a row can name just the command, such
// as B::Lauter{0.05f}, which converts to B::Befehl on the call.
std::optional<SFernbefehl> befehl(B::Befehl b) {
    return SFernbefehl{std::move(b)};
}

} // namespace

// A missing or unreadable number is treated by command: lauter falls back to a step of 0.05, while
// lautstaerke has no fallback and the URL is refused. programm needs an id or a name and also
// something to do, so id=x with only an unreadable stumm value gives nothing.
TEST(SFernbefehl, ReadsTheCommandsOfTheUrlTable) {
    // Readable numbers outside the range are clamped, not refused: a lauter step of 0,5 gives 0.1
    // and -1 gives 0, a leiser step of 7 gives 1, and a program's own step may be negative, so -5
    // gives -1. An empty id still counts as given and comes back as "", while an empty profile
    // name is refused.
    const Fall faelle[] = {
        {"kalvero://fenster", befehl(B::Fenster{})},
        {"KALVERO://FENSTER", befehl(B::Fenster{})},
        {"kalvero://stumm", befehl(B::StummUmschalten{})},
        {"kalvero://ausgabe?egal=1", befehl(B::AusgabeWeiter{})},
        {"kalvero://lauter", befehl(B::Lauter{0.05f})},
        {"kalvero://lauter?schritt=0,5", befehl(B::Lauter{0.1f})},
        {"kalvero://lauter?schritt=0.02", befehl(B::Lauter{0.02f})},
        {"kalvero://lauter?schritt=-1", befehl(B::Lauter{0.0f})},
        {"kalvero://lauter?schritt=abc", befehl(B::Lauter{0.05f})},
        {"kalvero://lauter?schritt=inf", befehl(B::Lauter{0.05f})},
        {"kalvero://lauter?schritt", befehl(B::Lauter{0.05f})}, // no value: not entered
        {"kalvero://leiser?schritt=0,5", befehl(B::Leiser{0.5f})},
        {"kalvero://leiser?schritt=7", befehl(B::Leiser{1.0f})},
        {"kalvero://lautstaerke?wert=1", befehl(B::Lautstaerke{1.0f})},
        {"kalvero://lautstaerke?wert=0.3", befehl(B::Lautstaerke{0.3f})},
        {"kalvero://lautstaerke?wert=-2", befehl(B::Lautstaerke{0.0f})},
        {"kalvero://lautstaerke?WERT=0,25", befehl(B::Lautstaerke{0.25f})},        // names are case-blind
        {"kalvero://lautstaerke?wert=0.1&wert=0.9", befehl(B::Lautstaerke{0.9f})}, // later wins
        {"kalvero://lautstaerke", std::nullopt},
        {"kalvero://lautstaerke?wert=nan", std::nullopt},
        {"kalvero://lautstaerke?wert=1e99", std::nullopt},
        {"kalvero://lautstaerke?wert=0.5x", std::nullopt},
        {"kalvero://programm?name=musik&stumm=ja", befehl(B::Programm{std::nullopt, "musik", {}, true, {}})},
        {"kalvero://programm?name=musik", std::nullopt},
        {"kalvero://programm?id=x&lautstaerke=0.5&schritt=0.2", befehl(B::Programm{"x", {}, 0.5f, {}, 0.2f})},
        {"kalvero://programm?id=x&stumm=vielleicht", std::nullopt},
        {"kalvero://programm?id=&stumm=LAUT", befehl(B::Programm{"", {}, {}, false, {}})},
        {"kalvero://programm?lautstaerke=0.5", std::nullopt},
        {"kalvero://programm?id=x&lautstaerke=3&schritt=-5", befehl(B::Programm{"x", {}, 1.0f, {}, -1.0f})},
        {"kalvero://programm?name=Gro%C3%9Fe%20Musik&stumm=1",
         befehl(B::Programm{std::nullopt, "Große Musik", {}, true, {}})},
        {"kalvero://profil?name=ABEND", befehl(B::Profil{"ABEND"})},
        {"kalvero://profil?name=", std::nullopt},
        {"kalvero://profil", std::nullopt},
        {"kalvero://regeln?an=stumm", befehl(B::Regeln{true})},
        {"kalvero://regeln?an=aus", befehl(B::Regeln{false})},
        {"kalvero://regeln?an=2", std::nullopt},
        {"kalvero://regeln", std::nullopt},
        {"kalvero://unbekannt", std::nullopt},
        {"anders://fenster", std::nullopt},
        {"kalvero:fenster", std::nullopt}, // no host
        {"kalvero://", std::nullopt},
        {"fenster", std::nullopt},
        {"kalvero://nutzer@fenster:99/pfad#anker", befehl(B::Fenster{})},
    };
    for (const auto& f : faelle) {
        auto b = SFernbefehl::lesen(f.url);
        EXPECT_EQ(b.has_value(), f.erwartet.has_value()) << f.url;
        // Both optionals are read only when both hold a command; a mismatch is already reported
        // above, and dereferencing an empty one would be undefined.
        if (b && f.erwartet) {
            EXPECT_TRUE(*b == *f.erwartet) << f.url << " gab Art " << b->befehl.index();
        }
    }
}

// An empty optional is unequal to every number, so the equality checks prove both that the text
// was read and which float it gave.
TEST(SFernbefehl, NumbersTakeCommaOrPointAndMustReadWhole) {
    EXPECT_EQ(SFernbefehl::zahl("0,1"), 0.1f);
    EXPECT_EQ(SFernbefehl::zahl("0.1"), 0.1f);
    EXPECT_EQ(SFernbefehl::zahl("+2"), 2.0f);
    EXPECT_EQ(SFernbefehl::zahl("-0,5"), -0.5f);
    EXPECT_EQ(SFernbefehl::zahl("1e-1"), 0.1f);
    EXPECT_EQ(SFernbefehl::zahl(".5"), 0.5f);
    // The comma stands for the point, so 1,2,3 has one too many. Blanks at either end are not
    // skipped, a second sign is refused, and 1e40 lies above float's largest value of about
    // 3.4e38.
    for (const char* kein : {"", "abc", "1,2,3", " 1", "1 ", "--1", "+-1", "inf", "-infinity", "nan", "1e40"})
        EXPECT_FALSE(SFernbefehl::zahl(kein).has_value()) << kein;
}

TEST(SFernbefehl, SwitchWordsAreCaseBlind) {
    // stumm and LAUT are switch words too, so stumm=LAUT reads as false and regeln?an=stumm as
    // true.
    for (const char* ja : {"1", "ja", "JA", "an", "True", "stumm"})
        EXPECT_EQ(SFernbefehl::schalter(ja), true) << ja;
    // Compared with false, not just tested for falsehood: an empty optional is unequal to false,
    // so an unread word cannot pass for off.
    for (const char* nein : {"0", "nein", "Aus", "false", "LAUT"})
        EXPECT_EQ(SFernbefehl::schalter(nein), false) << nein;
    for (const char* kein : {"", "2", "vielleicht", "ja "})
        EXPECT_FALSE(SFernbefehl::schalter(kein).has_value()) << kein;
}

// istUrl is a coarse check that asks for no scheme: irgendwas passes here, while lesen refuses
// fenster, which has none either.
TEST(SFernbefehl, OnlyEmptyTextsAndControlCharactersAreNoUrl) {
    EXPECT_FALSE(SFernbefehl::istUrl(""));
    EXPECT_FALSE(SFernbefehl::istUrl("kalvero://fen\nster"));
    EXPECT_TRUE(SFernbefehl::istUrl("irgendwas"));
    EXPECT_TRUE(SFernbefehl::istUrl("kalvero://programm?name=mit leerzeichen"));
}

// The rules hold for the decoded text: a%0Ab has no control character as written, yet decodes to a
// line feed and is refused. Each programm URL carries stumm=1, since without anything to do it
// would be refused whatever its id or name.
TEST(SFernbefehl, ProgramIdsAndNamesMustBeShortReadableUtf8) {
    const std::string lang255(255, 'a');
    const std::string lang256(256, 'a');
    const struct {
        // Owns its text, because the rows joined with lang255 or lang256 are temporaries that a
        // const char* would outlive.
        std::string url;
        bool angenommen;
    } faelle[] = {
        {"kalvero://programm?id=" + lang255 + "&stumm=1", true},
        {"kalvero://programm?id=" + lang256 + "&stumm=1", false},
        {"kalvero://programm?name=" + lang256 + "&stumm=1", false},
        {"kalvero://profil?name=" + lang256, false},
        {"kalvero://programm?id=a%00b&stumm=1", false},     // NUL
        {"kalvero://programm?id=a%0Ab&stumm=1", false},     // line feed
        {"kalvero://programm?id=a%7Fb&stumm=1", false},     // DEL
        {"kalvero://programm?id=a%C2%85b&stumm=1", false},  // C1 control
        {"kalvero://programm?id=%FF%FE&stumm=1", false},    // no UTF-8
        {"kalvero://programm?id=%C3&stumm=1", false},       // cut sequence
        {"kalvero://programm?id=%C0%AF&stumm=1", false},    // overlong
        {"kalvero://programm?id=%ED%A0%80&stumm=1", false}, // surrogate
        {"kalvero://programm?name=%E2%80%9EZ%C3%BCrich%E2%80%9C&stumm=1", true},
        {"kalvero://programm?name=%F0%9F%8E%B5&stumm=1", true}, // four bytes
        {"kalvero://profil?name=Abend%09", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SFernbefehl::lesen(f.url).has_value(), f.angenommen) << f.url.substr(0, 80);
}

// Ids as the audio layer forms them: Flatpak and desktop-file ids, binary
// names, "pid." and the process number.
TEST(SFernbefehl, ProgramIdsAreFormedLikeTheAudioLayersIds) {
    const struct {
        // A std::string with a given length keeps the NUL inside "a\0b"; a const char* would end
        // at the a.
        std::string id;
        bool gut;
    } faelle[] = {
        {"org.mozilla.firefox", true},
        {"com.spotify.Client", true},
        {"firefox-esr", true},
        {".firefox-wrapped", true},
        {"python3.11", true},
        {"wine64-preloader", true},
        {"gnome-c++-tool", true},
        {"snap_app", true},
        {"pid.1234", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"", false},
        {"Web Content", false},
        {"a/b", false},
        {"../einstellungen", false},
        {"firefox;rm", false},
        {"a\"b", false},
        {"$(x)", false},
        {"a*", false},
        {"Zürich", false},
        {"\xF0\x9F\x8E\xB5", false},
        {std::string("a\0b", 3), false},
        {"a\tb", false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(SFernbefehl::gueltigeProgrammId(f.id), f.gut) << f.id.substr(0, 40);
        // The id goes in unencoded, so the plus signs of gnome-c++-tool must stay as they are:
        // read as blanks, they would be refused like the one in Web Content. An empty id is not
        // valid by itself but still reads as a command, hence the extra condition.
        EXPECT_EQ(SFernbefehl::lesen("kalvero://programm?stumm=1&id=" + f.id).has_value(),
                  f.gut || f.id.empty())
            << f.id.substr(0, 40);
    }
}

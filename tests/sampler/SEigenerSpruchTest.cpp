/*
 * Checks custom phrases in four respects: their JSON index, the speaker selections and names, the
 * reading of WAV bytes, and the step from WAV bytes to a finished CAF file. WAV input is built in
 * memory: riff wraps chunks whose bodies come from fmt, fmtArt, proben and floats, all of them
 * writing through le16 and le32, and the resulting string goes to E::wavLesen or E::verarbeite.
 * The tables of cases put a label or the input into the failure message, so that a failure points
 * to its row. Only the last test writes files, in a directory from spruchOrdner.
 */
#include "main/sampler/SEigenerSpruch.h"

#include "plattform/audiodatei/AudioDatei.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using E = SEigenerSpruch;

namespace {

// Gives the running test an empty directory named after it. current_test_info knows a test only
// while one runs, so this must be called from a test body. Leftovers of an earlier run are removed
// before the directory is made again; a second call in the same test would therefore empty what
// the first one held. An unset or empty TMPDIR falls back to /tmp.
fs::path spruchOrdner() {
    const char* tmp = std::getenv("TMPDIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto p = fs::path(tmp && *tmp ? tmp : "/tmp") / "eigener-spruch" / info->name();
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Appends the low byte first whatever the host's byte order, so 0x1234 becomes 34 12. le32 keeps
// the same order by sending its low half first.
void le16(std::string& s, std::uint16_t v) {
    s += char(v & 0xff);
    s += char(v >> 8);
}
void le32(std::string& s, std::uint32_t v) {
    le16(s, std::uint16_t(v & 0xffff));
    le16(s, std::uint16_t(v >> 16));
}

struct Stueck {
    std::string id;
    std::string inhalt;
    std::optional<std::uint32_t> groesse = std::nullopt; // the size field when it lies
};

// A RIFF file from chunks, written the way the reader expects them.
std::string riff(const std::vector<Stueck>& stuecke) {
    std::string s = "RIFF";
    // The overall size stays 0, so the cases that decode also require a reader that gets by
    // without it.
    le32(s, 0);
    s += "WAVE";
    for (const Stueck& c : stuecke) {
        s += c.id;
        le32(s, c.groesse.value_or(std::uint32_t(c.inhalt.size())));
        s += c.inhalt;
        // A chunk of odd length is followed by a padding byte that its size does not count: "abc"
        // takes 8 + 3 + 1 bytes. A chunk with a false size gets no padding.
        if (c.inhalt.size() % 2 && !c.groesse) s += '\0';
    }
    return s;
}

// Builds the 16-byte body for 16-bit PCM. Byte rate and frame size follow from the channels: two
// at 44100 Hz give 176400 and 4, and zero channels make both zero.
std::string fmt(std::uint16_t kanaele, std::uint32_t rate) {
    std::string s;
    le16(s, 1);
    le16(s, kanaele);
    le32(s, rate);
    le32(s, rate * 2u * kanaele);
    le16(s, std::uint16_t(2 * kanaele));
    le16(s, 16);
    return s;
}

// A "fmt " chunk of any format tag and sample width; the extensible form
// carries its sub-format (float).
std::string fmtArt(std::uint16_t art, std::uint16_t bits, std::uint16_t kanaele, std::uint32_t rate) {
    std::string s;
    le16(s, art);
    le16(s, kanaele);
    le32(s, rate);
    le32(s, rate * (bits / 8u) * kanaele);
    le16(s, std::uint16_t((bits / 8) * kanaele));
    le16(s, bits);
    if (art == 0xFFFE) {
        // The 22 counts the bytes after it: 2 for the valid bits, 4 for the channel mask and 16
        // for the sub-format, whose first two hold the tag 3. The body grows from 16 to 40 bytes.
        le16(s, 22);
        le16(s, bits);
        le32(s, 0);
        le16(s, 3);
        s += std::string(14, '\0');
    }
    return s;
}

std::string floats(std::initializer_list<float> werte) {
    std::string s;
    for (float f : werte) {
        // Copying the bytes yields the bit pattern without breaking the aliasing rules; le32 then
        // fixes the byte order.
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        le32(s, b);
    }
    return s;
}

std::string proben(std::initializer_list<std::int16_t> werte) {
    std::string s;
    // The cast to unsigned keeps the two's complement bits, so -16384 is written as 00 C0.
    for (std::int16_t v : werte)
        le16(s, std::uint16_t(v));
    return s;
}

// An index must come back equal to what was written, including umlauts, an emoji, typographic
// quotes and a record without files. Dates are compared as exact doubles, which works because a
// fraction of .125 has an exact binary form.
TEST(SEigenerSpruch, IndexHinUndZurueck) {
    const std::vector<E::Eintrag> liste = {
        {"3fa9c0d2",
         "Die besten Songs von Veltrano",
         787654321.125,
         {{7, "3fa9c0d2_7.caf"}, {11, "3fa9c0d2_11.caf"}}},
        {"00ff00aa", "Grüße 👋 „hier“", 1.5, {}},
    };
    const std::string text = E::indexAlsText(liste);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"datum\":787654321.125"), std::string::npos) << text;
    const auto zurueck = E::indexAusText(text);
    ASSERT_TRUE(zurueck);
    EXPECT_EQ(*zurueck, liste);
    // An empty array is a valid index without records, unlike the nullopt for unreadable text.
    EXPECT_EQ(E::indexAusText("[]"), std::vector<E::Eintrag>{});
}

// A date without a fraction reads as a double, a negative speaker is kept as it stands, and the
// unknown keys x and neu do not cost the record.
TEST(SEigenerSpruch, IndexAusFremdenZahlenUndZusatzschluesseln) {
    const auto l = E::indexAusText(
        R"([{"id":"a","text":"t","datum":12,"dateien":[{"sprecher":-2,"datei":"a_-2.caf","x":1}],"neu":true}])");
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 1u);
    EXPECT_EQ((*l)[0].datum, 12.0);
    EXPECT_EQ((*l)[0].dateien, (std::vector<E::Datei>{{-2, "a_-2.caf"}}));
}

// Element by element: a bad record costs that record (or that file), never
// the phrases beside it; only a text that is no JSON array reads as none.
TEST(SEigenerSpruch, EinUnpassendesElementKostetNurSichSelbst) {
    const std::string gut =
        R"({"id":"g","text":"gut","datum":2,"dateien":[{"sprecher":3,"datei":"g_3.caf"}]})";
    const E::Eintrag gutE{"g", "gut", 2, {{3, "g_3.caf"}}};
    struct Fall {
        std::string text;
        std::optional<std::vector<E::Eintrag>> gelesen;
        bool vollstaendig;
    };
    // The bad record sits between two good ones, so reading has to carry on after it and not
    // merely keep what came before.
    auto um = [&](const std::string& schlecht) { return "[" + gut + "," + schlecht + "," + gut + "]"; };
    const std::vector<E::Eintrag> zweiGute{gutE, gutE};
    // A fault in a record's own fields drops the record, a fault in one file drops only that file.
    // With speakers 1.5 and 1 in one record, the file for 1 remains; where all three file elements
    // are unusable, the record stays with an empty list. Losing even one file makes the index
    // count as incomplete.
    const std::vector<Fall> faelle = {
        {"", std::nullopt, false},
        {"{}", std::nullopt, false},
        {"[{\"id\":", std::nullopt, false},
        {um("1"), zweiGute, false},
        {um(R"({"id":"a","text":"t","dateien":[]})"), zweiGute, false},                      // no datum
        {um(R"({"id":"a","text":"t","datum":"2024-01-01","dateien":[]})"), zweiGute, false}, // date as text
        {um(R"({"id":"a","text":"t","datum":1})"), zweiGute, false},                         // no dateien
        {um(R"({"id":7,"text":"t","datum":1,"dateien":[]})"), zweiGute, false},              // id not a text
        {um(R"({"id":"a","text":"t","datum":1,"dateien":[{"sprecher":1.5,"datei":"x"},{"sprecher":1,"datei":"y"}]})"),
         std::vector<E::Eintrag>{gutE, {"a", "t", 1, {{1, "y"}}}, gutE}, false},
        {um(R"({"id":"a","text":"t","datum":1,"dateien":[{"sprecher":1},3,{"sprecher":99999999999,"datei":"x"}]})"),
         std::vector<E::Eintrag>{gutE, {"a", "t", 1, {}}, gutE}, false},
        {"[" + gut + "]", std::vector<E::Eintrag>{gutE}, true},
    };
    for (const auto& f : faelle) {
        // Starts as true, so the rows that expect false pass only if the flag is really written.
        bool vollstaendig = true;
        EXPECT_EQ(E::indexAusText(f.text, &vollstaendig), f.gelesen) << f.text;
        EXPECT_EQ(vollstaendig, f.vollstaendig) << f.text;
    }
}

TEST(SEigenerSpruch, AuswahlRohwerteUndSprecher) {
    struct Fall {
        E::Auswahl a;
        const char* roh;
        const char* titel;
        std::vector<int> sprecher;
    };
    // Men and women split the 15 speakers without overlap, and so do English (0 to 10) and German
    // (11 to 14).
    const Fall faelle[] = {
        {E::Auswahl::alle, "alle", "Alle Stimmen", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {E::Auswahl::maenner, "maenner", "Nur Männer", {0, 1, 2, 3, 4, 5, 6, 11, 13}},
        {E::Auswahl::frauen, "frauen", "Nur Frauen", {7, 8, 9, 10, 12, 14}},
        {E::Auswahl::englisch, "englisch", "Englisch", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {E::Auswahl::deutsch, "deutsch", "Deutsch", {11, 12, 13, 14}},
    };
    // Fatal on purpose: the loop below uses one index for both arrays.
    ASSERT_EQ(std::size(E::alleAuswahlen), std::size(faelle));
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const Fall& f = faelle[i];
        EXPECT_EQ(E::alleAuswahlen[i], f.a);
        EXPECT_EQ(E::rohwert(f.a), f.roh);
        EXPECT_EQ(E::auswahlAusRohwert(f.roh), f.a);
        EXPECT_EQ(E::titel(f.a), f.titel);
        EXPECT_EQ(E::sprecher(f.a), f.sprecher) << f.roh;
    }
    // Raw values match exactly, so a title, a capital letter, an empty text or a trailing blank
    // finds no selection.
    for (const char* kein : {"Alle Stimmen", "Alle", "", "deutsch "})
        EXPECT_FALSE(E::auswahlAusRohwert(kein)) << kein;
}

TEST(SEigenerSpruch, NamenUndIdentitaeten) {
    const E::Eintrag e{"3fa9c0d2", "Hallo", 0, {}};
    EXPECT_EQ(E::anzeigeName(e, {7, "x"}), "Hallo · Shimmer");
    EXPECT_EQ(E::anzeigeName(e, {11, "x"}), "Hallo · Florian");
    EXPECT_EQ(E::anzeigeName(e, {99, "x"}), "Hallo · Shimmer"); // beyond the table: the last speaker
    EXPECT_EQ(E::anzeigeName(e, {-3, "x"}), "Hallo · Onyx");
    EXPECT_EQ(E::dateiName("3fa9c0d2", 7), "3fa9c0d2_7.caf");

    // A bare name is a single path component that can name a file: not empty, without a slash, and
    // neither . nor .., which stand for directories. Leading dots alone are accepted, as ..x
    // shows.
    const std::pair<const char*, bool> namen[] = {
        {"3fa9c0d2_7.caf", true},
        {"a", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../a.caf", false},
        {"/etc/passwd", false},
        {"a/b", false},
    };
    for (const auto& [n, ok] : namen)
        EXPECT_EQ(E::blosserName(n), ok) << n;

    const std::string a = E::neueId(), b = E::neueId();
    EXPECT_NE(a, b);
    for (const std::string& id : {a, b}) {
        ASSERT_EQ(id.size(), 8u);
        for (char c : id)
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    }
    // 2024-01-01 lies 725846400 s after 2001-01-01.
    EXPECT_GT(E::jetzt(), 725846400.0);
}

TEST(SEigenerSpruch, WavLesen) {
    // The RIFF header takes 12 bytes and the format chunk 24, so the resize adds 8 zero bytes
    // where a data header would stand.
    std::string fest44 = riff({{"fmt ", fmt(1, 8000)}});
    fest44.resize(44, '\0');
    const std::string sechsundvierzig = riff({{"fmt ", fmt(1, 22050)}, {"data", proben({16384})}});
    std::string ohneRiff = sechsundvierzig;
    ohneRiff[0] = 'X';
    std::string kurzesFmt = "RIFF";
    le32(kurzesFmt, 0);
    kurzesFmt += "WAVEfmt ";
    le32(kurzesFmt, 16);
    kurzesFmt += std::string(40, '\0'); // long enough, but the data chunk never comes
    struct Fall {
        const char* name;
        std::string wav;
        // Empty when the reader must refuse the file; the rate is then not compared.
        std::optional<std::vector<float>> proben;
        double rate = 0;
    };
    // Samples are scaled to the range around 1.0 and channels averaged: 100 and 300 give 200 /
    // 32768. An oversized data chunk ends with the bytes present, and an incomplete last frame is
    // dropped; if no whole frame is left, the file is refused. Without a format chunk, 16-bit mono
    // at 48000 Hz is assumed. In 24 bits, 00 00 40 is 0x400000 / 2^23 = 0.5; 8-bit samples are
    // unsigned around 128, so 0xc0 gives 64 / 128 = 0.5. Literals with zero bytes need their
    // explicit length, or the string would end early.
    const Fall faelle[] = {
        {"44 Bytes", fest44, std::nullopt},
        {"46 Bytes, ein Sample", sechsundvierzig, std::vector<float>{0.5f}, 22050},
        {"kein RIFF", ohneRiff, std::nullopt},
        {"ohne data", kurzesFmt, std::nullopt},
        {"zwei Kanaele gemittelt",
         riff({{"fmt ", fmt(2, 44100)}, {"data", proben({16384, -16384, 32767, 32767, 100, 300})}}),
         std::vector<float>{0.0f, 32767.0f / 32768.0f, 200.0f / 32768.0f}, 44100},
        {"ungerader Zwischenblock",
         riff({{"fmt ", fmt(1, 16000)}, {"LIST", "abc"}, {"data", proben({-32768, 8192})}}),
         std::vector<float>{-1.0f, 0.25f}, 16000},
        {"data-Groesse alle Bits",
         riff({{"fmt ", fmt(1, 8000)}, {"data", proben({8192, 8192, 8192}), 0xffffffffu}}),
         std::vector<float>{0.25f, 0.25f, 0.25f}, 8000},
        {"ohne fmt", riff({{"junk", "12345678901234567890"}, {"data", proben({4096, 4096})}}),
         std::vector<float>{0.125f, 0.125f}, 48000},
        {"null Kanaele wie einer", riff({{"fmt ", fmt(0, 8000)}, {"data", proben({8192, 8192})}}),
         std::vector<float>{0.25f, 0.25f}, 8000},
        {"halber Rahmen am Ende", riff({{"fmt ", fmt(2, 8000)}, {"data", proben({8192, 8192, 8192})}}),
         std::vector<float>{0.25f}, 8000},
        {"kein ganzer Rahmen",
         riff({{"fmt ", fmt(2, 8000)}, {"data", proben({8192})}, {"pad ", "1234567890"}}), std::nullopt},
        // Other sample formats are read as what they are, not as 16 bit.
        {"24 Bit",
         riff({{"fmt ", fmtArt(1, 24, 1, 8000)}, {"data", std::string("\x00\x00\x40\x00\x00\xc0", 6)}}),
         std::vector<float>{0.5f, -0.5f}, 8000},
        {"32 Bit", riff({{"fmt ", fmtArt(1, 32, 1, 8000)}, {"data", std::string("\x00\x00\x00\x20", 4)}}),
         std::vector<float>{0.25f}, 8000},
        {"8 Bit", riff({{"fmt ", fmtArt(1, 8, 1, 8000)}, {"data", std::string("\xc0\x40", 2)}}),
         std::vector<float>{0.5f, -0.5f}, 8000},
        {"Float 32", riff({{"fmt ", fmtArt(3, 32, 2, 8000)}, {"data", floats({0.5f, 0.25f})}}),
         std::vector<float>{0.375f}, 8000},
        {"Float 32 erweitert", riff({{"fmt ", fmtArt(0xFFFE, 32, 1, 8000)}, {"data", floats({-0.75f})}}),
         std::vector<float>{-0.75f}, 8000},
        {"A-Law", riff({{"fmt ", fmtArt(6, 8, 1, 8000)}, {"data", "abcd"}}), std::nullopt},
        {"12 Bit", riff({{"fmt ", fmtArt(1, 12, 1, 8000)}, {"data", "abcd"}}), std::nullopt},
    };
    for (const Fall& f : faelle) {
        const auto r = E::wavLesen(f.wav);
        // Must be fatal, because the lines below dereference both optionals.
        ASSERT_EQ(r.has_value(), f.proben.has_value()) << f.name;
        if (!r) continue;
        // Exact comparison works since the expected values are integers divided by powers of two,
        // which a float holds without rounding.
        EXPECT_EQ(r->first, *f.proben) << f.name;
        EXPECT_EQ(r->second, f.rate) << f.name;
    }
}

TEST(SEigenerSpruch, VerarbeiteSchreibtStereoCafMit48k) {
    const fs::path ordner = spruchOrdner();
    std::string pcm;
    // One second of a 220 Hz tone with silence in the first and last 2000 samples. The detour
    // through int16_t matters: converting a negative double straight to an unsigned type is
    // undefined.
    for (int i = 0; i < 16000; ++i)
        le16(pcm, std::uint16_t(std::int16_t(12000 * std::sin(2 * M_PI * 220 * i / 16000.0) *
                                             (i > 2000 && i < 14000 ? 1 : 0))));
    const std::string wav = riff({{"fmt ", fmt(1, 16000)}, {"data", pcm}});
    const fs::path ziel = ordner / "3fa9c0d2_7.caf";
    ASSERT_TRUE(E::verarbeite(wav, 7, ziel));
    const auto gelesen = AudioDatei::lesen(ziel.string());
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(gelesen->rate, 48000);
    EXPECT_EQ(gelesen->kanaele, 2);
    float spitze = 0;
    for (float x : gelesen->proben)
        spitze = std::max(spitze, std::abs(x));
    // The input peaks near 12000 / 32768 = 0.37, so this low bound only asks that sound survives,
    // not at which level.
    EXPECT_GT(spitze, 0.05f);

    struct Fall {
        const char* name;
        std::string wav;
        int sprecher;
        fs::path ziel;
    };
    // Three rows use the good recording, so only the speaker number or the missing folder can make
    // them fail. Valid speakers are 0 to 14. A failure must leave no file behind.
    const Fall faelle[] = {
        {"unlesbar", "kein wav", 0, ordner / "a.caf"},
        {"Sprecher zu gross", wav, 15, ordner / "b.caf"},
        {"Sprecher negativ", wav, -1, ordner / "c.caf"},
        {"Ordner fehlt", wav, 0, ordner / "fehlt" / "d.caf"},
    };
    for (const Fall& f : faelle) {
        EXPECT_FALSE(E::verarbeite(f.wav, f.sprecher, f.ziel)) << f.name;
        EXPECT_FALSE(fs::exists(f.ziel)) << f.name;
    }
}

} // namespace

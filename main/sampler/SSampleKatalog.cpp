/*
 * Builds the fixed list of samples, cuts it into banks and gives the banks and phrases their
 * display names. The list is made on the first call of alle(): baue puts the spoken phrases first,
 * speaker by speaker, and appends the rows of synthZeilen behind them. A sample's number is its
 * position in that list, and banks are plain slices of it, so the order of the tables decides
 * numbers, bank contents and bank names together. Numbers written out in baue and bankName have to
 * agree with the tables.
 */
#include "main/sampler/SSampleKatalog.h"

#include <algorithm>

namespace {

// One synthesised sound. The length and meaning of p depend on art: sirene rows carry five values,
// impact rows three and tom rows two, so a row cannot switch to another art without a matching p.
struct SynthZeile {
    const char* name;
    const char* kategorie;
    SSynthArt art;
    std::vector<float> p;
};

// Rows 750-824 in row order.
const std::vector<SynthZeile>& synthZeilen() {
    // A row's position fixes its sample number and its bank, so inserting or moving a row shifts
    // every later one. The category does not follow the bank or the art: "Shaker" is an "Effekt"
    // among the drum rows, and "Tape Stop" is "Wucht" though its art is effekt. Rows of art
    // effekt, and likewise those of perc, differ in p only by the first value, which therefore has
    // to stay distinct within each art.
    static const std::vector<SynthZeile> zeilen{
        {"Sirene Polizei", "Sirene", SSynthArt::sirene, {700.0f, 1500.0f, 2.0f, 2.4f, 0.0f}}, // 750
        {"Sirene Alarm", "Sirene", SSynthArt::sirene, {500.0f, 1100.0f, 4.0f, 2.0f, 0.0f}},   // 751
        {"Sirene Dub", "Sirene", SSynthArt::sirene, {300.0f, 1400.0f, 1.0f, 2.8f, 1.0f}},     // 752
        {"Airhorn", "Horn", SSynthArt::horn, {440.0f, 0.0f, 0.0f, 0.0f}},                     // 753
        {"Airhorn Doppel", "Horn", SSynthArt::horn, {440.0f, 1.0f, 0.0f, 0.0f}},              // 754
        {"Airhorn Tief", "Horn", SSynthArt::horn, {330.0f, 0.0f, 0.0f, 0.0f}},                // 755
        {"Horn Fanfare", "Horn", SSynthArt::horn, {392.0f, 3.0f, 0.0f, 0.0f}},                // 756
        {"Laser Runter", "Laser", SSynthArt::laser, {4000.0f, 200.0f, 0.35f, 0.0f}},          // 757
        {"Laser Hoch", "Laser", SSynthArt::laser, {300.0f, 5000.0f, 0.35f, 0.0f}},            // 758
        {"Laser Wobble", "Laser", SSynthArt::laser, {2500.0f, 300.0f, 0.5f, 1.0f}},           // 759
        {"Zap", "Laser", SSynthArt::effekt, {4.0f, 0.0f, 0.0f, 0.0f}},                        // 760
        {"Rewind", "Effekt", SSynthArt::effekt, {2.0f, 0.0f, 0.0f, 0.0f}},                    // 761
        {"Tape Stop", "Wucht", SSynthArt::effekt, {1.0f, 0.0f, 0.0f, 0.0f}},                  // 762
        {"Scratch 1", "Effekt", SSynthArt::effekt, {0.0f, 0.0f, 0.0f, 0.0f}},                 // 763
        {"Scratch 2", "Effekt", SSynthArt::effekt, {9.0f, 0.0f, 0.0f, 0.0f}},                 // 764
        {"Whoosh", "Effekt", SSynthArt::effekt, {12.0f, 0.0f, 0.0f, 0.0f}},                   // 765
        {"Whoosh Lang", "Effekt", SSynthArt::effekt, {13.0f, 0.0f, 0.0f, 0.0f}},              // 766
        {"Riser Kurz", "Riser", SSynthArt::riser, {1.5f, 200.0f, 6000.0f, 0.6f}},             // 767
        {"Riser Lang", "Riser", SSynthArt::riser, {5.0f, 150.0f, 8000.0f, 0.7f}},             // 768
        {"Downlifter", "Wucht", SSynthArt::riser, {2.2f, 3000.0f, 120.0f, 0.4f}},             // 769
        {"Impact Groß", "Wucht", SSynthArt::impact, {2.4f, 45.0f, 0.7f}},                     // 770
        {"Boom Tief", "Wucht", SSynthArt::impact, {3.0f, 32.0f, 0.3f}},                       // 771
        {"Zünder", "Wucht", SSynthArt::effekt, {3.0f, 0.0f, 0.0f, 0.0f}},                     // 772
        {"Glitch", "Effekt", SSynthArt::effekt, {10.0f, 0.0f, 0.0f, 0.0f}},                   // 773
        {"Stotter", "Effekt", SSynthArt::effekt, {11.0f, 0.0f, 0.0f, 0.0f}},                  // 774
        {"Kick Club", "Drums", SSynthArt::kick, {150.0f, 48.0f, 0.4f, 0.5f, 1.5f}},           // 775
        {"Kick Tief", "Drums", SSynthArt::kick, {110.0f, 38.0f, 0.6f, 0.2f, 1.2f}},           // 776
        {"Kick Punch", "Drums", SSynthArt::kick, {190.0f, 55.0f, 0.28f, 0.8f, 2.0f}},         // 777
        {"Kick Techno", "Drums", SSynthArt::kick, {210.0f, 50.0f, 0.34f, 0.9f, 3.0f}},        // 778
        {"Snare Klassik", "Drums", SSynthArt::snare, {190.0f, 0.55f, 0.22f, 0.8f, 0.0f}},     // 779
        {"Snare Scharf", "Drums", SSynthArt::snare, {230.0f, 0.75f, 0.16f, 1.0f, 0.0f}},      // 780
        {"Snare Tief", "Drums", SSynthArt::snare, {150.0f, 0.45f, 0.3f, 0.6f, 0.0f}},         // 781
        {"Rimshot", "Drums", SSynthArt::perc, {0.0f, 0.0f, 0.0f, 0.0f}},                      // 782
        {"Clap Klassik", "Drums", SSynthArt::clap, {11.0f, 0.22f, 0.6f, 0.0f}},               // 783
        {"Clap Breit", "Drums", SSynthArt::clap, {18.0f, 0.32f, 0.5f, 0.0f}},                 // 784
        {"Clap Hall", "Drums", SSynthArt::clap, {14.0f, 0.55f, 0.5f, 0.0f}},                  // 785
        {"Finger-Snap", "Drums", SSynthArt::perc, {6.0f, 0.0f, 0.0f, 0.0f}},                  // 786
        {"Hi-Hat zu", "Drums", SSynthArt::hat, {0.05f, 0.8f, 0.0f}},                          // 787
        {"Hi-Hat offen", "Drums", SSynthArt::hat, {0.38f, 0.75f, 1.0f}},                      // 788
        {"Hi-Hat dunkel", "Drums", SSynthArt::hat, {0.07f, 0.5f, 0.0f}},                      // 789
        {"Becken Crash", "Drums", SSynthArt::hat, {1.4f, 0.65f, 1.0f}},                       // 790
        {"Tom Hoch", "Drums", SSynthArt::tom, {220.0f, 0.28f}},                               // 791
        {"Tom Tief", "Drums", SSynthArt::tom, {100.0f, 0.42f}},                               // 792
        {"Conga", "Drums", SSynthArt::perc, {3.0f, 0.0f, 0.0f, 0.0f}},                        // 793
        {"Cowbell", "Drums", SSynthArt::perc, {1.0f, 0.0f, 0.0f, 0.0f}},                      // 794
        {"Shaker", "Effekt", SSynthArt::perc, {2.0f, 0.0f, 0.0f, 0.0f}},                      // 795
        {"Tamburin", "Effekt", SSynthArt::perc, {5.0f, 0.0f, 0.0f, 0.0f}},                    // 796
        {"Claves", "Effekt", SSynthArt::perc, {4.0f, 0.0f, 0.0f, 0.0f}},                      // 797
        {"Triangel", "Effekt", SSynthArt::effekt, {16.0f, 0.0f, 0.0f, 0.0f}},                 // 798
        {"Glocke", "Effekt", SSynthArt::effekt, {17.0f, 0.0f, 0.0f, 0.0f}},                   // 799
        {"808 Tief", "Bass", SSynthArt::bass, {41.0f, 0.9f, 1.5f, 0.2f}},                     // 800
        {"808 Mitte", "Bass", SSynthArt::bass, {55.0f, 0.7f, 1.8f, 0.15f}},                   // 801
        {"808 Hoch", "Bass", SSynthArt::bass, {73.0f, 0.55f, 2.0f, 0.1f}},                    // 802
        {"808 Rutsch", "Bass", SSynthArt::bass, {60.0f, 1.0f, 1.6f, 1.0f}},                   // 803
        {"Sub Drop", "Bass", SSynthArt::bass, {90.0f, 1.6f, 1.0f, 1.0f}},                     // 804
        {"Bass Growl", "Bass", SSynthArt::effekt, {7.0f, 0.0f, 0.0f, 0.0f}},                  // 805
        {"Bass Wub", "Bass", SSynthArt::effekt, {8.0f, 0.0f, 0.0f, 0.0f}},                    // 806
        {"Bass Stab A", "Bass", SSynthArt::stab, {55.0f, 4.0f, 0.3f, 0.35f}},                 // 807
        {"Stab Dur", "Stab", SSynthArt::stab, {262.0f, 0.0f, 0.35f, 0.7f}},                   // 808
        {"Stab Moll", "Stab", SSynthArt::stab, {262.0f, 1.0f, 0.35f, 0.7f}},                  // 809
        {"Stab Sept", "Stab", SSynthArt::stab, {220.0f, 2.0f, 0.35f, 0.7f}},                  // 810
        {"Stab Power", "Stab", SSynthArt::stab, {196.0f, 3.0f, 0.3f, 0.8f}},                  // 811
        {"Stab Hoch", "Stab", SSynthArt::stab, {523.0f, 0.0f, 0.25f, 0.9f}},                  // 812
        {"Rave Stab", "Stab", SSynthArt::stab, {330.0f, 1.0f, 0.55f, 1.0f}},                  // 813
        {"House Stab", "Stab", SSynthArt::stab, {247.0f, 2.0f, 0.45f, 0.6f}},                 // 814
        {"Orgel Stab", "Stab", SSynthArt::stab, {294.0f, 0.0f, 0.9f, 0.3f}},                  // 815
        {"Trance Stab", "Stab", SSynthArt::stab, {349.0f, 1.0f, 0.22f, 1.0f}},                // 816
        {"Dub Chord", "Stab", SSynthArt::stab, {208.0f, 1.0f, 1.1f, 0.4f}},                   // 817
        {"Sci-Fi Piep", "Laser", SSynthArt::laser, {1800.0f, 1800.0f, 0.12f, 0.8f}},          // 818
        {"Funkloch", "Laser", SSynthArt::laser, {900.0f, 4500.0f, 0.6f, 0.6f}},               // 819
        {"Blubb", "Effekt", SSynthArt::effekt, {14.0f, 0.0f, 0.0f, 0.0f}},                    // 820
        {"Pop", "Effekt", SSynthArt::effekt, {15.0f, 0.0f, 0.0f, 0.0f}},                      // 821
        {"Funk-Piepser", "Effekt", SSynthArt::effekt, {6.0f, 0.0f, 0.0f, 0.0f}},              // 822
        {"Riser Rauschen", "Riser", SSynthArt::riser, {2.5f, 400.0f, 9000.0f, 1.0f}},         // 823
        {"Donner", "Wucht", SSynthArt::impact, {3.6f, 28.0f, 1.0f}},                          // 824
    };
    return zeilen;
}

// Length in bytes of the UTF-8 sequence that starts with c.
std::size_t folgeLaenge(unsigned char c) {
    if (c < 0x80) return 1;
    // The leading bits tell the length: "ü" starts with 0xC3, and 0xC3 >> 5 is 6, so two bytes;
    // "…" starts with 0xE2, and 0xE2 >> 4 is 0xE, so three.
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    // A stray continuation byte or an invalid lead byte counts as one, so the loop in zeichen
    // moves forward on any input.
    return 1;
}

// Splits the text into code points, not bytes, so that nameAusText can cut without tearing an
// umlaut apart. The pieces are views into s and are valid only as long as its characters are.
std::vector<std::string_view> zeichen(std::string_view s) {
    std::vector<std::string_view> z;
    for (std::size_t i = 0; i < s.size();) {
        // A sequence cut off at the end of the text is shortened to the bytes that are left.
        const std::size_t n = std::min(folgeLaenge(static_cast<unsigned char>(s[i])), s.size() - i);
        z.push_back(s.substr(i, n));
        i += n;
    }
    return z;
}

// Phrases have to come before the synthesised rows, because bankName takes the low banks for
// speakers and the last three for effects.
std::vector<SSample> baue() {
    std::vector<SSample> alle;
    alle.reserve(825);
    const auto& texte = SSpruchTexte::alle();
    for (int r = 0; r < SSampleKatalog::sprueche; ++r) {
        // Phrases are numbered speaker by speaker. With 50 per speaker, r = 123 is speaker 2 and
        // that speaker's phrase 23.
        const int s = r / SSampleKatalog::proSprecher;
        const std::string_view text = texte[s][r % SSampleKatalog::proSprecher];
        SSample x;
        x.nr = r;
        x.name = SSampleKatalog::nameAusText(text);
        x.kategorie = "Stimme";
        x.art = SSynthArt::stimme;
        // The first value cycles through 0 to 4 along the phrases, the second is the speaker's
        // index; r = 123 gives 3 and, with 50 per speaker, 2.
        x.p = {static_cast<float>(r % 5), static_cast<float>(s), 0.0f, 0.0f};
        x.text = std::string(text);
        // Has to match the table in sprecher(): indices 0 to 10 are the "EN" entries, 11 to 14 the
        // "DE" ones. Adding or moving a speaker there means changing this limit too.
        x.sprache = s <= 10 ? "en-US" : "de-DE";
        alle.push_back(std::move(x));
    }
    for (const auto& z : synthZeilen()) {
        SSample x;
        // Read before the push, so the number equals the index the sample is about to get and
        // continues where the phrases stopped. Text and language keep their defaults for these
        // samples.
        x.nr = static_cast<std::int64_t>(alle.size());
        x.name = z.name;
        x.kategorie = z.kategorie;
        x.art = z.art;
        x.p = z.p;
        alle.push_back(std::move(x));
    }
    return alle;
}

} // namespace

// The index is the speaker's identity: it selects the phrase texts and is kept in the records of
// the user's own phrases, so reordering the table would assign saved recordings to other speakers.
// A name alone is not unique, since "Onyx" (0 and 13) and "Shimmer" (7 and 14) occur once per
// language.
const std::array<SSprecher, 15>& SSampleKatalog::sprecher() {
    static constexpr std::array<SSprecher, 15> tabelle{{
        {"Onyx", "m", "EN"},
        {"Echo", "m", "EN"},
        {"Fable", "m", "EN"},
        {"Alloy", "m", "EN"},
        {"Adam", "m", "EN"},
        {"Brian", "m", "EN"},
        {"Andrew", "m", "EN"},
        {"Shimmer", "w", "EN"},
        {"Nova", "w", "EN"},
        {"Ava", "w", "EN"},
        {"Emma", "w", "EN"},
        {"Florian", "m", "DE"},
        {"Seraphina", "w", "DE"},
        {"Onyx", "m", "DE"},
        {"Shimmer", "w", "DE"},
    }};
    return tabelle;
}

// The list is not changed after it is built, so the reference can be kept and read from several
// threads.
const std::vector<SSample>& SSampleKatalog::alle() {
    // A function-local static is built once even when first uses race.
    static const std::vector<SSample> alle = baue();
    return alle;
}

int SSampleKatalog::bankAnzahl() {
    // Integer division leaves out an incomplete last bank, so bank() can slice a full bank for
    // every index below this count.
    return static_cast<int>(alle().size()) / proBank;
}

std::vector<SSample> SSampleKatalog::bank(int b) {
    // An index out of range is clamped to the nearest bank: with 33 banks, -1 gives bank 0 and 40
    // gives bank 32. The result is a copy of the samples, not a view into the list.
    const int k = std::max(std::min(b, bankAnzahl() - 1), 0);
    const auto& a = alle();
    return {a.begin() + proBank * k, a.begin() + proBank * (k + 1)};
}

std::string SSampleKatalog::bankName(int b) {
    static constexpr std::array<const char*, 3> effekte{"DJ-Effekte", "Drums", "Bass & Stabs"};
    // Banks 0 to 29 belong to the 15 speakers, two each; 30, 31 and 32 select the three effect
    // names, and anything higher gets the last one. These limits are written out here and do not
    // follow bankAnzahl().
    if (b > 29) return effekte[static_cast<std::size_t>(std::min(b, 32) - 30)];
    const int k = std::max(b, 0);
    // The bank's first sample number divided by the phrases per speaker gives the speaker. With 25
    // samples per bank and 50 phrases per speaker, bank 5 starts at 125, which is speaker 2, and 5
    // % 2 + 1 is 2: "Fable (EN) 2". The language is needed to tell the speakers with equal names
    // apart.
    const SSprecher& s = sprecher()[static_cast<std::size_t>(proBank * k / proSprecher)];
    return std::string(s.name) + " (" + std::string(s.sprache) + ") " + std::to_string(k % 2 + 1);
}

std::string SSampleKatalog::nameAusText(std::string_view text) {
    // Drops a single closing mark only; "?!" would keep its "?".
    if (!text.empty() && (text.back() == '!' || text.back() == '?')) text.remove_suffix(1);
    auto z = zeichen(text);
    // Counted in characters, so umlauts do not shorten the limit. Up to 24 the text stays whole; a
    // longer one keeps at most 23, which with the ellipsis makes 24 again.
    if (z.size() <= 24) return std::string(text);
    z.resize(23);
    // Without this a cut right after a word or a comma would leave a gap or a comma before the
    // ellipsis.
    while (!z.empty() && (z.back() == " " || z.back() == ","))
        z.pop_back();
    std::string name;
    for (auto c : z)
        name += c;
    return name + "…";
}

/*
 * Turns track names into an announcement sentence, ranks the voices that could speak it and makes
 * a raw recording into a clip ready for mixing. Names pass through nenne before they enter a
 * phrasing, and besteStimme compares the scores that stimmenWert gives. The functions share no
 * state, so they can be called in any order. A missing voice or an unusable recording shows up as
 * an empty result, which the caller has to check.
 */
#include "main/autodj/SDJEinblendung.h"

#include "main/autodj/SDJNamen.h"
#include "main/einstellungen/SoundSprache.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

std::string SDJEinblendung::letzteQuelle = "Mac-Stimme";

// ---- Texts ----

std::string SDJEinblendung::nenne(const std::string& name, bool englisch) {
    const std::string sauber = SDJNamen::ohneKlammern(name);
    const auto teile = SDJNamen::teile(sauber);
    // Without a separator there is no artist to move behind the title, so the cleaned name is
    // spoken as it stands.
    if (teile.size() < 2) return sauber;
    return SDJNamen::verbinde(teile, 1) + (englisch ? " by " : " von ") + teile[0];
}

std::string SDJEinblendung::ansageText(const std::string& naechster, const std::optional<std::string>& vorher,
                                       const std::string& djName, long long variante) {
    return ansageText(naechster, vorher, djName, variante, SoundSprache::englisch());
}

std::string SDJEinblendung::ansageText(const std::string& naechster, const std::optional<std::string>& vorher,
                                       const std::string& djName, long long variante, bool englisch) {
    const bool e = englisch;
    const std::string n = nenne(naechster, e);
    const std::string d = SDJNamen::getrimmt(djName);
    std::vector<std::string> k;
    k.push_back(e ? "Up next: " + n + "." : "Als Nächstes: " + n + ".");
    k.push_back(e ? "Here comes " + n + "!" : "Weiter geht's mit " + n + "!");
    k.push_back(e ? "Get ready \u2013 " + n + "." : "Aufgepasst \u2013 gleich kommt " + n + ".");
    if (vorher) {
        const std::string v = nenne(*vorher, e);
        k.push_back(e ? "That was " + v + ". Now " + n + "." : "Das war " + v + ". Jetzt kommt " + n + ".");
    } else {
        // Both branches add exactly one phrasing, so a missing predecessor does not shift the
        // index of the later ones.
        k.push_back(e ? "Now playing " + n + "." : "Jetzt kommt " + n + ".");
    }
    if (!d.empty()) {
        k.push_back(e ? "Here are the hot tracks from " + d + ". Next: " + n + "."
                      : "Hier sind die heißen Songs von " + d + ". Gleich: " + n + ".");
        k.push_back(e ? d + " presents: " + n + "!" : d + " präsentiert: " + n + "!");
    }
    // |variante| without overflow for the most negative value.
    const unsigned long long betrag = variante < 0 ? 0ULL - static_cast<unsigned long long>(variante)
                                                   : static_cast<unsigned long long>(variante);
    // There are four phrasings without a DJ name and six with one, so the same number can pick
    // different sentences: -7 becomes 7, which is index 3 of four but index 1 of six.
    return k[betrag % k.size()];
}

// ---- Voices ----

int SDJEinblendung::stimmenWert(std::string_view name, int qualitaet) {
    static constexpr std::array<std::string_view, 11> bevorzugt{
        "anna", "markus", "yannick", "petra", "viktor", "samantha", "daniel", "karen", "alex", "ava", "tom"};
    static constexpr std::array<std::string_view, 27> spass{
        "grandma", "grandpa", "rocko",   "reed",   "sandy",     "shelley", "eddy",   "flo",       "bad news",
        "bells",   "boing",   "bubbles", "cellos", "good news", "jester",  "organ",  "superstar", "trinoids",
        "whisper", "wobble",  "zarvox",  "albert", "bahh",      "fred",    "junior", "kathy",     "ralph"};
    std::string klein(name);
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values, which UTF-8 bytes can be.
    for (char& c : klein)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto beginnt = [&klein](std::string_view p) { return klein.compare(0, p.size(), p) == 0; };
    // A quality step outweighs the name bonus: a preferred voice of quality 1 scores 15, a plain
    // one of quality 2 scores 20. A novelty voice of quality 2 also lands on 15.
    int wert = 10 * qualitaet;
    if (std::any_of(bevorzugt.begin(), bevorzugt.end(), beginnt)) wert += 5;
    if (std::any_of(spass.begin(), spass.end(), beginnt)) wert -= 5;
    return wert;
}

std::optional<std::size_t> SDJEinblendung::besteStimme(const std::vector<Stimme>& stimmen,
                                                       std::string_view praefix) {
    std::optional<std::size_t> beste;
    // Has no meaning until beste is set; the first match is therefore taken even with a negative
    // score.
    int besterWert = 0;
    for (std::size_t i = 0; i < stimmen.size(); ++i) {
        if (stimmen[i].sprache.compare(0, praefix.size(), praefix) != 0) continue;
        const int w = stimmenWert(stimmen[i].name, stimmen[i].qualitaet);
        // Only a strictly better voice replaces the first one found.
        if (!beste || w > besterWert) {
            beste = i;
            besterWert = w;
        }
    }
    return beste;
}

// ---- Post-processing ----

std::vector<float> SDJEinblendung::nachbereiten(const std::vector<float>& proben, double rate) {
    constexpr double R = 44100.0;
    const std::size_t n = proben.size();
    // The negated comparison also rejects a NaN rate, which rate <= 0 would let through.
    if (n == 0 || !(rate > 0) || !std::isfinite(rate)) return {};
    const double laenge = std::floor(static_cast<double>(n) * R / rate);
    // The upper limit bounds the allocation below when a tiny rate would stretch the recording
    // enormously.
    if (!(laenge > 100) || laenge > 1e9) return {};
    const auto d = static_cast<std::size_t>(laenge);

    // Reads past the end repeat the last sample, which the k + 1 below relies on; NaN and infinity
    // become silence so that they cannot spread through the filter state.
    auto x = [&proben, n](std::size_t k) {
        const float v = proben[std::min(k, n - 1)];
        return std::isfinite(v) ? static_cast<double>(v) : 0.0;
    };
    std::vector<float> aus(d);
    const double c = std::exp(-2.0 * std::numbers::pi * 90.0 / R);
    double s = 0;
    double spitze = 0;
    for (std::size_t i = 0; i < d; ++i) {
        // Position in the recording: at 22050 Hz, output sample 3 falls on 1.5, halfway between
        // samples 1 and 2.
        const double p = static_cast<double>(i) * rate / R;
        const auto k = static_cast<std::size_t>(p);
        const double a = x(k);
        const double v = a + (x(k + 1) - a) * (p - static_cast<double>(k));
        // s is a one-pole low-pass following the signal; subtracting it leaves the high-pass
        // output.
        s = (1 - c) * v + c * s;
        const double y = v - s;
        aus[i] = static_cast<float>(y);
        spitze = std::max(spitze, std::fabs(y));
    }
    // Near-silence would otherwise be amplified to full level by the division below.
    if (!(spitze > 0.0001)) return {};
    const double g = 0.9 / spitze;
    const std::size_t f = static_cast<std::size_t>(0.02 * R); // 882
    for (std::size_t k = 0; k < d; ++k) {
        double m = g;
        if (k < f)
            m = g * static_cast<double>(k) / static_cast<double>(f);
        else if (k + f > d)
            m = g * static_cast<double>(d - k) / static_cast<double>(f);
        aus[k] = static_cast<float>(aus[k] * m);
    }
    return aus;
}

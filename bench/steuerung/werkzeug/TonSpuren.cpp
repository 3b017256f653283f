// Judges a monitor recording of many programs, each playing the tone
// testhilfe::tonFrequenz(i) at amplitude A, in windows of 100 ms every 50 ms:
//
// <programme> is a count N (programs 1…N) or a range "von-bis" (programs von…bis).
//
//   steuerung_tonspuren <aufnahme.wav> <programme> <A> ende <ab-s>
//     the longest time each program is silent (below a quarter of the routed
//     level A/4, half volume) from second <ab-s> on; exit status 1 when one
//     is silent for more than 0.5 s.
//   steuerung_tonspuren <aufnahme.wav> <programme> <A> last <ab-s> <faktor>
//     each half second from <ab-s> on, per program: muted (below a quarter of
//     A·faktor), at its setting (A·faktor within a factor of two) or
//     unprocessed at its own level (above A/2), or in between; counts of
//     each, how often a program changed between processed and unprocessed
//     (muted and in-between half seconds are dropouts of a loaded graph and
//     take no side), its last state; exit status 1 when a program was muted
//     for a whole half second or changed sides.
//   steuerung_tonspuren <aufnahme.wav> <programme> <A> ankunft <ab-s> <faktor> <frist-s>
//     per program, when from second <ab-s> on it is at its setting (as for
//     last) and stays there to the end of the recording, in quarter seconds;
//     the latest of these, and each program that gets there later than
//     <frist-s> or never, with what it was at the end (muted, unprocessed,
//     in between); exit status 1 when one is late or never there.
#include "tests/hilfe/TonSpuren.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<float> liesWav(const char* pfad) {
    std::ifstream f(pfad, std::ios::binary);
    const std::vector<char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t pos = 12;
    while (pos + 8 <= d.size()) {
        std::uint32_t groesse;
        std::memcpy(&groesse, d.data() + pos + 4, 4);
        const bool daten = std::memcmp(d.data() + pos, "data", 4) == 0;
        pos += 8;
        if (daten) {
            std::vector<float> w(std::min<std::size_t>(d.size() - pos, groesse) / 4);
            std::memcpy(w.data(), d.data() + pos, w.size() * 4);
            return w;
        }
        pos += groesse + (groesse & 1);
    }
    return {};
}

float median(std::vector<float> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "steuerung_tonspuren <aufnahme.wav> <programme> <A> ende|last <ab-s> [faktor]\n");
        return 2;
    }
    const auto aufnahme = liesWav(argv[1]);
    const std::string bereich = argv[2];
    const auto strich = bereich.find('-');
    const int erstes = strich == std::string::npos ? 1 : std::stoi(bereich.substr(0, strich));
    const int programme =
        strich == std::string::npos ? std::stoi(bereich) : std::stoi(bereich.substr(strich + 1)) - erstes + 1;
    const float a = std::stof(argv[3]);
    const std::string art = argv[4];
    const double ab = std::stod(argv[5]);
    constexpr double rate = 48000, schrittS = 0.05;
    std::vector<double> frequenzen;
    for (int i = 0; i < programme; ++i)
        frequenzen.push_back(testhilfe::tonFrequenz(erstes - 1 + i));
    const auto pegel = testhilfe::tonPegel(aufnahme, rate, frequenzen, 4800, 2400);
    const auto fenster = pegel.empty() ? 0 : pegel[0].size();
    const auto abFenster = std::size_t(ab / schrittS);
    std::printf("Aufnahme %.1f s, %d Programme, ausgewertet ab %.1f s\n", double(fenster) * schrittS,
                programme, ab);
    if (fenster <= abFenster + 20) {
        std::printf("zu kurz\n");
        return 1;
    }

    if (art == "ende") {
        const float boden = a / 4 / 4;
        std::size_t schlimmste = 0, ueber = 0;
        int wer = 0;
        for (int i = 0; i < programme; ++i) {
            // A window half in a gap still holds half the tone: only whole
            // windows of silence count, plus the window's own length.
            const auto still = testhilfe::laengsteStille(pegel[std::size_t(i)], abFenster, boden);
            const auto dauer = still ? still + 1 : 0;
            if (dauer > schlimmste) schlimmste = dauer, wer = i;
            if (double(dauer) * schrittS > 0.5) ++ueber;
        }
        std::printf("laengste Stille eines Programms: %.2f s (Programm %d, %.0f Hz); "
                    "Programme laenger als 0,5 s still: %zu\n",
                    double(schlimmste) * schrittS, erstes + wer, frequenzen[std::size_t(wer)], ueber);
        std::vector<float> danach;
        for (int i = 0; i < programme; ++i)
            danach.push_back(
                median(std::vector<float>(pegel[std::size_t(i)].end() - 20, pegel[std::size_t(i)].end())));
        std::printf("Pegel am Ende (Median der Programme): %.4f (eigener Pegel %.4f)\n", median(danach), a);
        return ueber ? 1 : 0;
    }

    const double faktor = argc > 6 ? std::stod(argv[6]) : 0.25;
    const float eingestellt = float(a * faktor);
    // 0 muted, 1 at its setting, 2 unprocessed, 3 in between.
    auto zustand = [&](float p) {
        if (p < eingestellt / 4) return 0;
        if (p > eingestellt / 2 && p < eingestellt * 2) return 1;
        if (p > a / 2) return 2;
        return 3;
    };
    static const char* const namen[] = {"stumm", "eingestellt", "unbearbeitet", "dazwischen"};

    if (art == "ankunft") {
        const double frist = argc > 7 ? std::stod(argv[7]) : 2.0;
        double spaeteste = 0;
        int zuSpaet = 0, nie = 0;
        std::size_t endZaehler[4] = {};
        for (int i = 0; i < programme; ++i) {
            const auto& p = pegel[std::size_t(i)];
            // The first quarter second from which on every one is at the setting.
            std::size_t ab = p.size(), letztes = 0;
            int zuletzt = -1;
            for (std::size_t f = abFenster; f + 5 <= p.size(); f += 5) {
                zuletzt = zustand(median(std::vector<float>(p.begin() + long(f), p.begin() + long(f) + 5)));
                if (zuletzt != 1)
                    ab = p.size();
                else if (ab == p.size())
                    ab = f;
                letztes = f;
            }
            if (zuletzt >= 0) ++endZaehler[zuletzt];
            const bool da = ab <= letztes;
            const double zeit = da ? double(ab - abFenster) * schrittS : 0;
            if (da) spaeteste = std::max(spaeteste, zeit);
            if (!da) ++nie;
            if (da && zeit > frist) ++zuSpaet;
            if (!da || zeit > frist)
                std::printf(
                    "  Programm %d (%.0f Hz): %s, zuletzt %s\n", erstes + i, frequenzen[std::size_t(i)],
                    da ? ("eingestellt ab " + std::to_string(zeit) + " s").c_str() : "nie eingestellt",
                    zuletzt >= 0 ? namen[zuletzt] : "-");
        }
        std::printf(
            "ankunft: spaetestens %.1f s; nach mehr als %.1f s: %d; nie: %d; zuletzt eingestellt %zu, "
            "unbearbeitet %zu, stumm %zu, dazwischen %zu\n",
            spaeteste, frist, zuSpaet, nie, endZaehler[1], endZaehler[2], endZaehler[0], endZaehler[3]);
        return zuSpaet || nie ? 1 : 0;
    }
    int stumm = 0, wechselnd = 0, gesamtAussetzer = 0;
    std::size_t zaehler[4] = {}, endZaehler[4] = {};
    for (int i = 0; i < programme; ++i) {
        const auto& p = pegel[std::size_t(i)];
        int vorher = -1, seite = -1, wechsel = 0, aussetzer = 0;
        bool warStumm = false;
        for (std::size_t f = abFenster; f + 10 <= p.size(); f += 10) {
            const int z = zustand(median(std::vector<float>(p.begin() + long(f), p.begin() + long(f) + 10)));
            ++zaehler[z];
            warStumm = warStumm || z == 0;
            aussetzer += z == 0 || z == 3;
            if (z == 1 || z == 2) {
                if (seite >= 0 && z != seite) ++wechsel;
                seite = z;
            }
            vorher = z;
        }
        if (vorher >= 0) ++endZaehler[vorher];
        stumm += warStumm;
        wechselnd += wechsel > 0;
        gesamtAussetzer += aussetzer;
        if (warStumm || wechsel)
            std::printf(
                "  Programm %d (%.0f Hz): %s, %d Wechsel, %d halbe Sekunden mit Aussetzern, zuletzt %s\n",
                erstes + i, frequenzen[std::size_t(i)], warStumm ? "stumm" : "nie stumm", wechsel, aussetzer,
                vorher >= 0 ? namen[vorher] : "-");
    }
    std::printf("halbe Sekunden: stumm %zu, eingestellt %zu, unbearbeitet %zu, dazwischen %zu\n", zaehler[0],
                zaehler[1], zaehler[2], zaehler[3]);
    std::printf("zuletzt: eingestellt %zu, unbearbeitet %zu, stumm %zu, dazwischen %zu; "
                "je stumm gewesen: %d, zwischen bearbeitet und unbearbeitet gewechselt: %d; "
                "halbe Sekunden mit Aussetzern: %d\n",
                endZaehler[1], endZaehler[2], endZaehler[0], endZaehler[3], stumm, wechselnd,
                gesamtAussetzer);
    return stumm || wechselnd ? 1 : 0;
}

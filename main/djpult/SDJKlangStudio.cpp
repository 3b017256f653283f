/*
 * Renders the DJ sounds by mixing mono layers, synthesised or read from recordings, into one
 * growing buffer. erzeuge() picks the layers and the settings for the sound and variant, then
 * sends the buffer through saettige(), raum() and fertig(), in that order. raum() is where mono
 * becomes stereo, and fertig() brings the result to the common loudness. The plain sound skips the
 * mixing, saturation and room and goes straight to fertig(). The layer functions keep their phases
 * and filters in local variables, so calls do not influence each other.
 */
#include "main/djpult/SDJKlangStudio.h"

#include "main/djpult/SDJPegel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <system_error>

namespace {

constexpr double fs = SDJKlaenge::fs;
constexpr double zweiPi = 2.0 * std::numbers::pi;

int samples(double sekunden) {
    return static_cast<int>(sekunden * fs);
}

// Adds g·x into the buffer at `sekunden`, growing the buffer as needed.
void einmischen(std::vector<float>& puffer, const std::vector<float>& x, double sekunden, float g) {
    // A negative time is clamped to the start. The buffer only ever grows, so a short layer mixed
    // in after a long one leaves the long one's tail intact.
    const std::size_t o = std::size_t(std::max(0, samples(sekunden)));
    if (puffer.size() < o + x.size()) puffer.resize(o + x.size(), 0.0f);
    for (std::size_t j = 0; j < x.size(); ++j)
        puffer[o + j] += g * x[j];
}

double dauer(const std::vector<float>& aufnahme) {
    return double(aufnahme.size()) / fs;
}

std::vector<float> links(SDJKlang k) {
    return SDJKlaenge::erzeuge(k).links;
}

SDJStereo fertig(const SDJStereo& s) {
    // Productions and plain sounds both pass through here with the same target, so a fallback aims
    // at the loudness of the production it replaces.
    return SDJPegel::laut(s.links, s.rechts, 0.26);
}

SDJStereo schlicht(SDJKlang k) {
    return fertig(SDJKlaenge::erzeuge(k));
}

std::function<double(double)> fest(double schritt) {
    // A constant reading speed for lies(): 0.5 plays an octave lower and needs twice the time to
    // cover the same stretch of recording.
    return [schritt](double) { return schritt; };
}

std::vector<float> clubHorn(const std::vector<float>& horn) {
    std::vector<float> b;
    struct Stoss {
        double start, laenge;
    };
    // Three short blasts and a long one that ends at 1.5 s, each given as start and length in
    // seconds.
    constexpr Stoss stoesse[] = {{0.00, 0.12}, {0.16, 0.12}, {0.32, 0.12}, {0.50, 1.00}};
    // Reading speed and gain: a fifth up, an octave up, and the original pitch.
    constexpr std::pair<double, float> schichten[] = {{1.5, 0.9f}, {2.0, 0.45f}, {1.0, 0.5f}};
    for (const auto& st : stoesse) {
        const double L = st.laenge;
        for (const auto& [rate, g] : schichten) {
            // Each blast starts 7 % sharp and settles with a 30 ms time constant, then sags by up
            // to 6 % over its last 0.12 s. For the short blasts L - 0.12 is 0, so the sag spans
            // the whole blast.
            auto schritt = [rate, L](double tau) {
                return rate *
                       (1.0 + 0.07 * std::exp(-tau / 0.03) - 0.06 * std::max((tau - (L - 0.12)) / 0.12, 0.0));
            };
            // Reads from 1.5 s into the recording. If the recording is shorter than that, lies()
            // returns silence and only the synthetic horn below is heard.
            einmischen(b, SDJKlangStudio::lies(horn, 1.5 * fs, schritt, L), st.start, g);
        }
    }
    einmischen(b, links(SDJKlang::hupe), 0.0, 0.45f);
    return b;
}

std::vector<float> dubSirene() {
    const int n = 79380; // 1.8 s
    std::vector<float> x(static_cast<std::size_t>(n));
    double phase = 0.0, y = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        // The wobble's phase in turns. Its rate is the derivative, 3.2 + 4.4·t Hz, so it speeds up
        // from 3.2 Hz to about 11 Hz at 1.8 s. The triangle w made from it moves the pitch between
        // 520 and 1420 Hz.
        double a = (2.2 * t + 3.2) * t;
        a -= std::floor(a);
        const double w = a < 0.5 ? 2.0 * a : 2.0 - 2.0 * a;
        const double ton = std::tanh(5.0 * std::sin(zweiPi * phase));
        phase += (520.0 + 900.0 * w) / fs;
        phase -= std::floor(phase);
        // A one-pole low-pass that rounds off the nearly square wave from the tanh.
        y += (ton - y) * 0.45;
        x[std::size_t(i)] = float(0.65 * y * std::min((1.8 - t) / 0.06, 1.0) * std::min(t / 0.01, 1.0));
    }
    return x;
}

std::vector<float> laserKanone(const SDJKlangStudio::Aufnahmen& a) {
    const int n = 24255; // 0.55 s of charge
    std::vector<float> b(static_cast<std::size_t>(n));
    SDJRauschen rauschen(0x3ADE68B1u);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double p = i / (0.55 * fs);
        const double sinus = std::sin(zweiPi * phase);
        // The charge climbs exponentially from 120 Hz towards 2640 Hz, while its level grows with
        // p²: halfway it is at about 563 Hz and a quarter of full level.
        phase += 120.0 * std::pow(22.0, p) / fs;
        phase -= std::floor(phase);
        b[std::size_t(i)] = float((0.12 * rauschen.naechstes() + 0.5 * sinus) * p * p);
    }
    // Shot, bass drop and recorded bang all start where the charge ends. Without the recording
    // only that one layer is left out.
    const double o = n / fs;
    einmischen(b, SDJKlangStudio::schuss(0.9, 3800, 45), o, 1.2f);
    einmischen(b, SDJKlangStudio::bassSturz(1.0, 160, 35), o, 1.0f);
    if (a.knallHart) einmischen(b, *a.knallHart, o, 0.55f);
    return b;
}

} // namespace

std::array<std::string_view, 3> SDJKlangStudio::varianten(SDJKlang k) {
    switch (k) {
    case SDJKlang::hupe:
        return {"Club-Airhorn", "Riesenhorn", "Schlicht"};
    case SDJKlang::sirene:
        return {"Großalarm", "Dub-Sirene", "Schlicht"};
    case SDJKlang::laser:
        return {"Laser-Salve", "Laser-Kanone", "Schlicht"};
    case SDJKlang::einschlag:
        return {"Kino-Einschlag", "Explosion", "Schlicht"};
    }
    // Reached only by a value outside the four cases. In each list the position is the variant
    // number, and the last name stands for every number other than 0 and 1.
    return {"", "", "Schlicht"};
}

std::vector<float> SDJKlangStudio::lies(const std::vector<float>& aufnahme, double start,
                                        const std::function<double(double)>& schritt, double laenge) {
    const int n = std::max(0, samples(laenge));
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    double q = start;
    for (int k = 0; k < n; ++k) {
        const double tau = k / fs;
        // Written as a negation so that NaN stops the loop too; converting a negative or NaN
        // position to an index would be undefined.
        if (!(q >= 0.0)) break;
        const std::size_t i = static_cast<std::size_t>(q);
        // Interpolation needs the following sample as well. Once the recording runs out the rest
        // stays 0, so the result has its full length in any case.
        if (i + 1 >= aufnahme.size()) break;
        // Linear interpolation: position 10.25 takes three quarters of sample 10 and one quarter
        // of sample 11.
        const double v = aufnahme[i] + (double(aufnahme[i + 1]) - aufnahme[i]) * (q - double(i));
        // Fades in over 4 ms and out over the last 25 ms, so that cutting into a recording does
        // not click.
        x[std::size_t(k)] = float(v * std::min(tau / 0.004, 1.0) * std::min((laenge - tau) / 0.025, 1.0));
        q += schritt(tau);
    }
    return x;
}

std::vector<float> SDJKlangStudio::saettige(std::vector<float> x, double drive) {
    // Dividing by tanh(drive) maps full scale to 0.8 whatever the drive. With drive 2 an input of
    // 0.5 becomes about 0.63, so quiet parts gain most. A drive of 0 would divide 0 by 0;
    // erzeuge() skips the call then.
    const double norm = std::tanh(drive);
    for (float& v : x)
        v = float(0.8 * std::tanh(drive * v) / norm);
    return x;
}

std::vector<float> SDJKlangStudio::bassSturz(double dauer, double von, double bis) {
    const int n = std::max(0, samples(dauer));
    std::vector<float> x(static_cast<std::size_t>(n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double v = 0.7 * std::tanh(2.2 * std::sin(zweiPi * phase)) * std::exp(-t / (0.35 * dauer)) *
                         std::min((dauer - t) / 0.05, 1.0) * std::min(t / 0.002, 1.0);
        // The phase is summed from the momentary frequency, which keeps the wave continuous while
        // the pitch falls from `von` to `bis`. For 160 to 35 Hz it has reached about 81 Hz after
        // 0.12 s.
        phase += ((von - bis) * std::exp(-t / 0.12) + bis) / fs;
        phase -= std::floor(phase);
        x[std::size_t(i)] = float(v);
    }
    return x;
}

std::vector<float> SDJKlangStudio::schuss(double dauer, double von, double bis) {
    const int n = std::max(0, samples(dauer));
    std::vector<float> x(static_cast<std::size_t>(n));
    double mu = 0.0, phi = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        // The time constant scales with the length, so short shots drop faster: about 37 ms for a
        // shot of 0.17 s.
        const double f = (von - bis) * std::exp(-t / (0.22 * dauer)) + bis;
        const double v =
            0.6 * std::tanh(2.0 * (std::sin(zweiPi * phi) + 0.4 * std::sin(2.0 * zweiPi * phi))) *
            std::exp(-t / (0.55 * dauer)) * std::min((dauer - t) / 0.01, 1.0) * std::min(t / 0.001, 1.0);
        // Frequency modulation: a second oscillator at 1.51 times the pitch swings it by ±45 %.
        // The ratio is not a whole number, which gives the metallic, inharmonic tone.
        phi += (1.0 + 0.45 * std::sin(zweiPi * mu)) * f / fs;
        mu += 1.51 * f / fs;
        phi -= std::floor(phi);
        mu -= std::floor(mu);
        x[std::size_t(i)] = float(v);
    }
    return x;
}

SDJStereo SDJKlangStudio::raum(const std::vector<float>& x, double echo, float rueck, float anteil,
                               double nachklang) {
    const std::size_t n = x.size() + std::size_t(std::max(0, samples(nachklang)));
    SDJStereo s;
    s.links.assign(n, 0.0f);
    std::copy(x.begin(), x.end(), s.links.begin());
    s.rechts = s.links;

    // At least one sample, so that k * D advances and ends the echo loop even when `rueck` does
    // not make h shrink.
    const std::size_t D = std::size_t(std::max(samples(echo), 1));
    float h = anteil;
    // Echoes run until they drop to 0.03 or leave the buffer. With `anteil` 0.3 and `rueck` 0.5
    // the levels are 0.3, 0.15, 0.075 and 0.0375, hence four echoes. Odd ones are loud on the
    // left, even ones on the right.
    for (std::size_t k = 1; h > 0.03f && k * D < n; ++k) {
        auto& voll = k % 2 == 1 ? s.links : s.rechts;
        auto& leise = k % 2 == 1 ? s.rechts : s.links;
        for (std::size_t j = 0; j < x.size() && k * D + j < n; ++j) {
            voll[k * D + j] += h * x[j];
            leise[k * D + j] += 0.35f * h * x[j];
        }
        h *= rueck;
    }

    struct Kamm {
        std::vector<float> puffer;
        std::size_t index = 0;
        float s = 0.0f;
        explicit Kamm(std::size_t laenge) : puffer(laenge, 0.0f) {}
        // A feedback delay: returns what was stored one buffer length ago and stores the input
        // plus 0.8 of the low-passed output. The factor below 1 makes the ringing die away, high
        // tones first.
        float operator()(float ein) {
            const float y = puffer[index];
            s += (y - s) * 0.5f;
            puffer[index] = 0.8f * s + ein;
            if (++index == puffer.size()) index = 0;
            return y;
        }
    };
    // Delays of about 25 to 37 ms, different on each side, so the two channels ring differently
    // and the room sounds wide.
    Kamm kl[] = {Kamm(1116), Kamm(1356), Kamm(1617)};
    Kamm kr[] = {Kamm(1188), Kamm(1422), Kamm(1557)};
    for (std::size_t i = 0; i < n; ++i) {
        // After the input ends the combs are fed silence and ring out through the added tail.
        const float ein = i < x.size() ? x[i] : 0.0f;
        for (auto& k : kl)
            s.links[i] += 0.12f * k(ein);
        for (auto& k : kr)
            s.rechts[i] += 0.12f * k(ein);
    }

    // Fades the last 0.2 s, or the whole buffer if it is shorter. j counts back from the end, so
    // the very last sample is multiplied by 0.
    const std::size_t m = std::min<std::size_t>(n, 8820);
    for (std::size_t j = 0; j < m; ++j) {
        const float g = float(j) / float(m);
        s.links[n - 1 - j] *= g;
        s.rechts[n - 1 - j] *= g;
    }
    float spitze = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        spitze = std::max({spitze, std::fabs(s.links[i]), std::fabs(s.rechts[i])});
    if (spitze > 0.8f) {
        // One factor for both channels keeps the stereo balance. Quieter results are not raised
        // here; that is left to the levelling.
        const float g = 0.8f / spitze;
        for (std::size_t i = 0; i < n; ++i) {
            s.links[i] *= g;
            s.rechts[i] *= g;
        }
    }
    return s;
}

SDJStereo SDJKlangStudio::erzeuge(SDJKlang k, int variante, const Aufnahmen& a) {
    std::vector<float> b;
    double drive = 0.0; // 0: no saturation
    double echo = 0.0, nachklang = 0.0;
    float rueck = 0.0f, anteil = 0.0f;
    auto raumWerte = [&](double e, float r, float an, double n) {
        echo = e;
        rueck = r;
        anteil = an;
        nachklang = n;
    };
    if (variante != 0 && variante != 1) return schlicht(k);
    switch (k) {
    case SDJKlang::hupe:
        if (!a.horn) return schlicht(k);
        if (variante == 0) {
            b = clubHorn(*a.horn);
            drive = 2.6;
            raumWerte(0.19, 0.5f, 0.3f, 0.9);
        } else {
            einmischen(b, lies(*a.horn, 0.0, fest(1.0), 2.6), 0.0, 1.0f);
            einmischen(b, lies(*a.horn, 0.2 * fs, fest(0.5), 2.4), 0.0, 0.8f);
            einmischen(b, bassSturz(0.9, 120, 45), 0.0, 0.7f);
            drive = 2.2;
            raumWerte(0.33, 0.45f, 0.25f, 1.2);
        }
        break;
    case SDJKlang::sirene:
        if (variante == 0) {
            if (!a.sirene) return schlicht(k);
            // Speeds up from 1.05 to 1.15 over the first two seconds, then holds.
            auto schritt = [](double tau) { return 1.05 + 0.1 * std::min(0.5 * tau, 1.0); };
            einmischen(b, lies(*a.sirene, 0.35 * fs, schritt, 3.2), 0.0, 1.0f);
            einmischen(b, links(SDJKlang::sirene), 0.0, 0.3f);
            einmischen(b, bassSturz(0.8, 90, 40), 0.0, 0.6f);
            drive = 2.4;
            raumWerte(0.27, 0.45f, 0.28f, 0.9);
        } else {
            b = dubSirene();
            // drive stays 0, so saettige() is skipped; dubSirene() has already shaped its tone
            // with tanh.
            raumWerte(0.28, 0.62f, 0.6f, 1.6);
        }
        break;
    case SDJKlang::laser:
        if (variante == 0) {
            // Five overlapping shots, 0.12 s apart, whose starting pitch steps down from 5200 to
            // 3800 Hz. The longer final shot follows at 0.62 s.
            for (int s = 0; s < 5; ++s) {
                einmischen(b, schuss(0.17, 5200.0 - 350.0 * s, 160), s * 0.12, 1.0f);
                einmischen(b, bassSturz(0.1, 180, 60), s * 0.12, 0.45f);
            }
            einmischen(b, schuss(0.55, 6500, 70), 0.62, 1.1f);
            drive = 1.8;
            raumWerte(0.14, 0.55f, 0.45f, 0.9);
        } else {
            b = laserKanone(a);
            drive = 2.0;
            raumWerte(0.21, 0.5f, 0.35f, 1.0);
        }
        break;
    case SDJKlang::einschlag:
        if (variante == 0) {
            einmischen(b, links(SDJKlang::einschlag), 0.0, 0.7f);
            einmischen(b, bassSturz(2.2, 140, 28), 0.0, 1.0f);
            if (a.knallTief) {
                einmischen(b, *a.knallTief, 0.0, 0.9f);
                // Half speed for 1.9 times the length uses 95 % of the recording, so the fade-out
                // in lies() completes before the samples run out.
                einmischen(b, lies(*a.knallTief, 0.0, fest(0.5), 1.9 * dauer(*a.knallTief)), 0.0, 0.6f);
            }
            if (a.knallHart) einmischen(b, *a.knallHart, 0.0, 0.7f);
            drive = 2.3;
            raumWerte(0.31, 0.4f, 0.2f, 1.4);
        } else {
            // Here the recordings carry the sound, so both are required; the variant above merely
            // drops the missing layers.
            if (!a.knallTief || !a.knallHart) return schlicht(k);
            b = *a.knallTief;
            einmischen(b, *a.knallHart, 0.05, 0.8f);
            einmischen(b, lies(*a.knallTief, 0.0, fest(0.62), 1.6 * dauer(*a.knallTief)), 0.09, 0.8f);
            einmischen(b, bassSturz(1.6, 90, 30), 0.0, 0.8f);
            drive = 2.0;
            raumWerte(0.4, 0.4f, 0.22f, 1.2);
        }
        break;
    }
    // Saturation comes before the room, so the echoes repeat the distorted sound instead of being
    // distorted together with it.
    if (drive > 0.0) b = saettige(std::move(b), drive);
    return fertig(raum(b, echo, rueck, anteil, nachklang));
}

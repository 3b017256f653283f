/*
 * Builds the showcase state in one pass: einrichten() checks the global showcase switch, then the
 * overload taking a model checks that model's own flag and fills it. titel() synthesises and
 * analyses a track, demoTitel() puts it on a deck, and the closing loop fetches it back from the
 * mixer so that spurwelle() can derive the stem picture from its samples, periode and anker. The
 * tracks must therefore be on the decks before that loop runs. Nothing random enters the sound,
 * the covers or the waveforms, so the same arguments give the same result.
 */
#include "main/djwidgets/SDJPlayerDemo.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerAnalyse.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/steuerung/SNachbarn.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

std::shared_ptr<SPlayerTitel> SDJPlayerDemo::titel(double bpm, double dauer, const std::string& name,
                                                   double ton) {
    constexpr double fs = SPlayerTitel::abtastrate;
    const double B = 60.0 * fs / bpm;
    // A negative duration becomes zero frames, because a negative count cast to size_t would ask
    // for a huge buffer.
    const auto N = std::int64_t(std::floor(std::max(dauer, 0.0) * fs));
    std::vector<float> l(static_cast<std::size_t>(N));
    constexpr float zweiPi = 2.0f * std::numbers::pi_v<float>;
    for (std::int64_t i = 0; i < N; ++i) {
        const double t = double(i) / fs;
        double A = 1;
        // Loudness rises from 0.25 to 1 over the first 12 s and falls over the last 20 s, but not
        // below 0.15. With dauer 214 the fall starts at 194 s and reaches 0.5 at 204 s.
        if (t < 12)
            A = 0.25 + 0.75 * t / 12;
        else if (t > dauer - 20)
            A = std::max((dauer - t) / 20, 0.15);
        float K = 0;
        // Frames since the last beat. B is usually not a whole number, so each beat start is
        // computed from i afresh; adding up a rounded length would drift.
        const double q = double(i) - std::floor(double(i) / B) * B;
        if (q < 0.12 * fs)
            K = std::sin(zweiPi * 58.0f * float(q / fs)) * 0.7f * float(std::exp(-q / (0.03 * fs)));
        // Shifted by half a beat, so h is 0 midway between two kicks. At 126 bpm that is 0.238 s
        // after the beat, when the 0.12 s kick is over. Kick and hat thus don't add up, and the
        // sum stays under 0.7 + 0.14 + 0.08 = 0.92.
        const double h = std::fmod(double(i) + B / 2, B);
        if (h < 0.03 * fs)
            K += 0.18f * std::sin(zweiPi * 7000.0f * float(h / fs)) * float(std::exp(-h / (0.008 * fs)));
        const float L = 0.14f * std::sin(zweiPi * 55.0f * float(double(i) / fs));
        const float P = 0.08f * std::sin(zweiPi * float(ton) * float(double(i) / fs));
        // Swell of the tone P alone, between 0.2 and 1.0, with a period of 480 / bpm seconds,
        // which is eight beats.
        const float S = 0.6f + 0.4f * std::sin(zweiPi * float(t / (480.0 / bpm)));
        l[static_cast<std::size_t>(i)] = float(A) * (S * P + L + K);
    }
    auto titel = std::make_shared<SPlayerTitel>(l, std::nullopt);
    titel->name = name;
    SPlayerAnalyse::analysiere(*titel);
    return titel;
}

QImage SDJPlayerDemo::cover(const QColor& c1, const QColor& c2) {
    QImage bild(200, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    // 55° counter-clockwise from the x axis in drawing coordinates with the
    // origin at the bottom left, i.e. towards the upper right here.
    const double w = 55.0 * std::numbers::pi / 180.0;
    // Qt's y axis points down, hence the minus sign.
    const QPointF richtung(std::cos(w), -std::sin(w));
    // Half the gradient's length is the projection of a corner onto its direction: 100 × (0.574 +
    // 0.819) ≈ 139. The lower left corner thus gets exactly c1 and the upper right exactly c2.
    const double halb = 100.0 * (std::fabs(std::cos(w)) + std::fabs(std::sin(w)));
    const QPointF mitte(100, 100);
    QLinearGradient verlauf(mitte - richtung * halb, mitte + richtung * halb);
    verlauf.setColorAt(0, c1);
    verlauf.setColorAt(1, c2);
    p.fillRect(bild.rect(), verlauf);
    p.setPen(Qt::NoPen);
    // The discs' rectangles, turned from bottom-left to top-left origin.
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.28f));
    // Both discs share the centre (100, 90): this one spans y 30 to 150, the small one 70 to 110.
    p.drawEllipse(QRectF(40, 200 - 50 - 120, 120, 120));
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.22f));
    p.drawEllipse(QRectF(80, 200 - 90 - 40, 40, 40));
    return bild;
}

SDJSpurwelle SDJPlayerDemo::spurwelle(const SPlayerTitel& t, int d) {
    constexpr std::int64_t schritt = SDJSpurwelle::schritt;
    const std::int64_t F = t.frames;
    // Only whole steps count; frames left over at the end get no value.
    const std::int64_t n = std::max<std::int64_t>(F, 0) / schritt;
    std::vector<std::vector<std::uint8_t>> w(4, std::vector<std::uint8_t>(static_cast<std::size_t>(n), 0));
    // Only the upper end needs a limit, since the factors below are never negative.
    const auto byte = [](double v) { return std::uint8_t(std::min(v, 255.0)); };
    for (std::int64_t k = 0; k < n; ++k) {
        float spitze = 0;
        for (std::int64_t j = schritt * k; j < std::min(schritt * k + schritt, F); j += 16)
            spitze = std::max(spitze, std::fabs(t.l[j]));
        // Beats since the anchor, negative before it. Without a period it stays 0, so the whole
        // track counts as one phrase.
        const double b = t.periode > 0 ? (double(schritt * k) - t.anker) / t.periode : 0.0;
        const double bp = std::max(b, 0.0);
        // 16-beat phrases, deck B one phrase ahead of deck A.
        const std::int64_t phrase = std::int64_t(std::floor(bp)) / 16 + d;
        // Beat 20 lies in phrase 1, which is section 1 on deck 0 and section 2 on deck 1. bp and d
        // are not negative, so the remainder is 0 to 3.
        const std::int64_t abschnitt = phrase % 4;
        const double g = 0.75 + 0.25 * std::sin(0.037 * double(k)) * std::sin(0.011 * double(k) + d);
        // Decays within each beat from 1 to the floor of 0.25, reached after about 0.47 of a beat.
        // Subtracting the floor also works before the anchor: b = −0.25 gives 0.75.
        const double e = std::max(1.0 - 1.6 * (b - std::floor(b)), 0.25);
        const auto i = static_cast<std::size_t>(k);
        w[0][i] = byte(spitze * 200.0 * e);
        w[1][i] = byte(spitze * 170.0 * g * (abschnitt == 0 ? 0.4 : 1.0));
        w[2][i] = byte(spitze * 120.0 * g);
        w[3][i] = (abschnitt == 1 || abschnitt == 3)
                      ? byte(spitze * 190.0 * (0.5 + 0.5 * std::fabs(std::sin(0.09 * double(k)))))
                      : 0;
    }
    return SDJSpurwelle{d + 1, std::move(w)};
}

namespace {

using Pfad = std::filesystem::path;

// Only puts a path together; no file is opened here.
Pfad demoUrl(const std::string& name) {
    return Pfad("/demo/" + name + ".mp3");
}

} // namespace

void SDJPlayerDemo::einrichten() {
    // Returns before gemeinsam() is called, so the shared model isn't touched outside the
    // showcase.
    if (!SoundDemo::an()) return;
    einrichten(SoundDJPlayer::gemeinsam());
}

void SDJPlayerDemo::einrichten(SoundDJPlayer& m) {
    if (!m.demo()) return;
    // The invented tracks are named in the interface language.
    const std::string a = T("Sommernacht – Demo-Titel"), b = T("Küstenlicht – Demo-Titel");
    m.demoMeta(demoUrl(a),
               SDJMeta{std::nullopt, std::nullopt, cover(QColor(255, 159, 10), QColor(255, 55, 95))});
    m.demoMeta(demoUrl(b),
               SDJMeta{std::nullopt, std::nullopt, cover(QColor(100, 210, 255), QColor(94, 92, 230))});
    m.demoTitel(0, titel(124, 214, a, 330), 150);
    m.demoTitel(1, titel(126, 198, b, 392), 6);
    // The first row of each list repeats the name, tempo and duration passed to titel() above;
    // change them together.
    m.demoListe(0, {{a, 124, 214},
                    {T("Tanzfläche – Demo-Titel"), 126, 188},
                    {T("Goldene Stunde – Demo-Titel"), 122, 203},
                    {T("Nachtfahrt – Demo-Titel"), 128, 226}});
    m.demoListe(1, {{b, 126, 198},
                    {T("Sonnenwende – Demo-Titel"), 125, 211},
                    {T("Funkenflug – Demo-Titel"), 127, 192},
                    {T("Morgenrot – Demo-Titel"), 123, 205}});
    m.demoPlan(T("Misch-Technik läuft: Filter-Welle von A nach B → Küstenlicht – Demo-Titel"));
    m.kiDJ = true;
    m.pad("echoout", false);
    // Needs the demoTitel() calls above. A deck that reports no track is skipped and keeps its
    // stem values as they were.
    for (int d = 0; d < 2; ++d) {
        const auto t = m.mischer().deck(d).aktuellerTitel();
        if (!t) continue;
        m.spurwelle.aendere([&](auto& s) { s[std::size_t(d)] = spurwelle(*t, d); });
        m.stemsBereit.aendere([&](auto& s) { s[std::size_t(d)] = true; });
        m.stemFortschritt.aendere([&](auto& s) { s[std::size_t(d)] = std::nullopt; });
    }
    m.demoSpielt = std::array<bool, 2>{true, true};
    m.pegel = {0.55f, 0.47f};
    m.crossfader = 0.44;
    m.filter = {0.31, 0.68};
    m.eq = {{{0.5, 0.5, 0.42}, {0.08, 0.5, 0.5}}};
    m.stemGain = {{{1, 1, 1, 1}, {1, 0.35f, 0.7f, 0}}};
    // The mix record, the plan line and the countdown tell one story, a filter mix from deck 0 to
    // deck 1, so a change to one needs the others changed too.
    SDJMixStand show;
    show.technik = SDJTechnik::filter;
    show.alt = 0;
    show.neu = 1;
    show.fortschritt = 0.46;
    m.mixShow = show;
    m.demoCountdown = std::pair<int, std::string>{9, T("Filter-Welle")};
}

// The waveforms and the platter keep what does not change between frames as
// pictures; what they show stays what drawing everything afresh showed. The
// pictures in bilder/ were drawn by the views before they kept any (set
// KALVERO_BILDER_NEU to a folder to draw them again there); a frame may differ
// from them by the rounding of laying a kept picture over the background, at
// most 2 of 255 in a channel (3 in the close-up, whose frame is drawn off the
// widget and laid over the background once more); where a kept part is laid
// on turned, or meets a rounded clip, by the bounds given there.
#include "main/djwidgets/SDJPlatte.h"
#include "main/djwidgets/SDJWelle.h"
#include "main/djwidgets/SDJWelleZoom.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace djtest;

namespace {

SDJSpurwelle schichtSpuren(std::int64_t n) {
    std::vector<std::vector<std::uint8_t>> w(4, std::vector<std::uint8_t>(std::size_t(n)));
    for (std::int64_t i = 0; i < n; ++i) {
        const double s = 0.5 + 0.5 * std::sin(double(i) * 0.37) * std::cos(double(i) * 0.011);
        w[0][std::size_t(i)] = std::uint8_t(40 + 150 * s);
        w[1][std::size_t(i)] = std::uint8_t(120 * (1 - s));
        w[2][std::size_t(i)] = std::uint8_t(30 + (i * 7) % 60);
        w[3][std::size_t(i)] = (i / 200) % 2 ? std::uint8_t(90 * s) : 0;
    }
    return SDJSpurwelle{7, w};
}

std::vector<float> schichtWelle(int n, float a, double phase) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = a * float(0.2 + 0.8 * std::fabs(std::sin(i * 0.29 + phase)));
    return v;
}

std::vector<float> schichtMinus(std::vector<float> v) {
    for (auto& x : v)
        x = -x;
    return v;
}

QImage schichtCover() {
    // Soft content, as a photo has.
    QImage b(300, 300, QImage::Format_ARGB32);
    QPainter p(&b);
    QLinearGradient g(0, 0, 300, 300);
    g.setColorAt(0, QColor(200, 40, 160));
    g.setColorAt(1, QColor(40, 200, 240));
    p.fillRect(b.rect(), g);
    return b;
}

struct SchichtAbstand {
    int groesste = 0;
    double mittel = 0; // per channel
    int pixel = 0;     // that differ at all
    QPoint wo;         // where the largest difference is
};

using Bereich = std::function<bool(int x, int y)>;

// Over the pixels for which `drin` is true.
SchichtAbstand schichtAbstand(const QImage& a, const QImage& b, const Bereich& drin) {
    SchichtAbstand d;
    long summe = 0, anzahl = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!drin(x, y)) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int k[] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))};
            const int m = std::max({k[0], k[1], k[2], k[3]});
            summe += k[0] + k[1] + k[2] + k[3];
            anzahl += 4;
            if (m > d.groesste) d.wo = QPoint(x, y);
            d.groesste = std::max(d.groesste, m);
            d.pixel += m > 0;
        }
    d.mittel = anzahl ? double(summe) / double(anzahl) : 0;
    return d;
}

// A part of the picture held to other bounds.
struct Ausnahme {
    Bereich drin;
    int groesste = 255;
    double mittel = 255;
};

// Against the picture of the same state drawn before the views kept any: at
// most `grenze` of 255 apart in a channel, but in the exception's part.
void schichtVergleich(QWidget& w, const QString& name, int grenze = 2, const Ausnahme& ausnahme = {}) {
    const QImage bild = rendere(w, name).convertToFormat(QImage::Format_ARGB32);
    if (const char* neu = std::getenv("KALVERO_BILDER_NEU")) {
        QDir().mkpath(neu);
        ASSERT_TRUE(bild.save(QString(neu) + "/" + name + ".png"));
        return;
    }
    const char* daten = std::getenv("KALVERO_TESTDATEN");
    ASSERT_TRUE(daten);
    const QImage frueher =
        QImage(QString(daten) + "/bilder/" + name + ".png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(frueher.isNull()) << name.toStdString();
    ASSERT_EQ(frueher.size(), bild.size()) << name.toStdString();
    const auto bericht = [&](const SchichtAbstand& d) {
        return name.toStdString() + ": " + std::to_string(d.pixel) + " pixels differ, most at " +
               std::to_string(d.wo.x()) + "," + std::to_string(d.wo.y()) + ", mean " +
               std::to_string(d.mittel);
    };
    const Bereich& aus = ausnahme.drin;
    const SchichtAbstand d = schichtAbstand(frueher, bild, [&](int x, int y) { return !aus || !aus(x, y); });
    EXPECT_LE(d.groesste, grenze) << bericht(d);
    if (aus) {
        const SchichtAbstand e = schichtAbstand(frueher, bild, aus);
        EXPECT_LE(e.groesste, ausnahme.groesste) << bericht(e);
        EXPECT_LE(e.mittel, ausnahme.mittel) << bericht(e);
    }
}

// The squares of side 10 in the corners of a w × h view, where its rounded
// clip meets a laid-on picture rather than a stroke.
Ausnahme ecken(int w, int h) {
    return {[w, h](int x, int y) { return (x < 10 || x >= w - 10) && (y < 10 || y >= h - 10); }, 24};
}

// A window of 8 s over 512 points: 64 points a second, so these positions put
// the window's start on a whole column.
constexpr double schichtFenster = 8;
double schichtSpalte(int spalte) {
    return spalte / 64.0 + schichtFenster / 2;
}

} // namespace

// The close-up as it scrolls: the kept strip, copied at each position, with
// the grid, marks, cue and play head over it, whether per stem or plain, and
// whether it is given all or only what moves.
TEST(SDJSchichten, ZoomWelleWieFrischGemalt) {
    for (const bool mitSpur : {true, false}) {
        SDJWelleZoom::Werte v;
        if (mitSpur)
            v.spur = schichtSpuren(4000);
        else {
            v.maxW = schichtWelle(4000, 0.45f, 0);
            v.minW = schichtMinus(schichtWelle(4000, 0.4f, 1));
        }
        v.fenster = schichtFenster;
        v.anker = 0.3;
        v.periode = 0.48;
        v.marken = {12.5, -1, 14.25};
        v.cue = 13.0;
        v.position = schichtSpalte(700);
        SDJWelleZoom z(v);
        z.resize(512, 64);
        const QString art = mitSpur ? "spur" : "welle";
        for (const int spalte : {700, 713, 1100, 0, -150}) {
            v.position = schichtSpalte(spalte);
            // At some positions only what moves is given, the waveform kept.
            if (spalte == 713 || spalte == 0)
                z.folge(v.lage());
            else
                z.setze(v);
            schichtVergleich(z, QString("zoom-%1-%2").arg(art).arg(spalte), 3, ecken(512, 64));
        }
        if (!std::getenv("KALVERO_BILDER_NEU")) {
            // 700, 713 and 1100 share one strip; 0 and −150 another.
            EXPECT_EQ(z.wellenAufbauten(), 2);
        }
        // Another zoom draws the strip anew.
        v.fenster = 4;
        v.position = 2 + 900 / 128.0;
        z.folge(v.lage());
        schichtVergleich(z, QString("zoom-%1-fenster4").arg(art), 3, ecken(512, 64));
    }
}

// The overview: its picture kept per size, pale up to the play head.
TEST(SDJSchichten, UebersichtWieFrischGemalt) {
    for (const bool mitSpur : {true, false}) {
        SDJWelle::Werte v;
        if (mitSpur)
            v.spur = schichtSpuren(9000);
        else {
            v.welleMax = schichtWelle(600, 0.8f, 0);
            v.welleMin = schichtMinus(schichtWelle(600, 0.7f, 2));
        }
        v.schlagBruchteile = {0.1, 0.2, 0.3, 0.4};
        v.mischpunkt = 0.8;
        v.stellen = {0.25, 0.6};
        SDJWelle w(v);
        w.resize(420, 40);
        const QString art = mitSpur ? "spur" : "welle";
        for (const double pos : {0.0, 0.371, 0.5, 0.9995, 1.0}) {
            v.position = pos;
            // At some positions only what moves is given, the waveform kept.
            if (pos == 0.5 || pos == 1.0)
                w.folge({v.position, v.schlagBruchteile, v.stellen});
            else
                w.setze(v);
            schichtVergleich(w, QString("uebersicht-%1-%2").arg(art).arg(pos));
        }
        if (!std::getenv("KALVERO_BILDER_NEU")) {
            EXPECT_EQ(w.wellenAufbauten(), 1);
        }
        w.resize(300, 30);
        schichtVergleich(w, QString("uebersicht-%1-klein").arg(art));
        // Ticks, mix point and marked spots are kept as one layer: one that
        // changes draws it anew, as a view given them at once draws them.
        struct Aenderung {
            std::vector<double> schlagBruchteile, stellen;
            std::optional<double> mischpunkt;
            bool nurLage;
        };
        for (const Aenderung& a :
             {Aenderung{{0.1, 0.2, 0.3, 0.4}, {0.25, 0.45, 0.6}, 0.8, true},
              Aenderung{{0.15, 0.35, 0.55}, {0.45}, 0.8, true},
              Aenderung{{0.15, 0.35, 0.55}, {0.45}, 0.3, false}, Aenderung{{}, {}, std::nullopt, false}}) {
            v.schlagBruchteile = a.schlagBruchteile;
            v.stellen = a.stellen;
            v.mischpunkt = a.mischpunkt;
            if (a.nurLage)
                w.folge({v.position, v.schlagBruchteile, v.stellen});
            else
                w.setze(v);
            SDJWelle frisch(v);
            frisch.resize(w.size());
            EXPECT_EQ(rendere(w, "uebersicht-geaendert"), rendere(frisch, "uebersicht-frisch"))
                << art.toStdString() << " " << a.stellen.size() << " spots";
        }
    }
}

// The platter at several angles, with a title and with a cover, at two sizes.
TEST(SDJSchichten, PlatteWieFrischGemalt) {
    for (const bool mitCover : {false, true}) {
        SDJPlatte::Werte v{0, "Sommernacht – Demo-Titel", QColor(255, 159, 10), true, {}};
        if (mitCover) v.cover = schichtCover();
        SDJPlatte p(v);
        for (const int seite : {190, 251}) {
            p.resize(seite, seite);
            for (const double winkel : {0.0, 33.0, 217.5}) {
                v.winkel = winkel;
                p.setze(v);
                // The grooves (4 to 7.5 % white) are kept unturned: as circles
                // they differ from turned ones only in how the curve is cut
                // into lines, at most 6 of 255; unturned not at all. The
                // label is laid on turned from a picture of twice the
                // pixels: the same look, its edges and glyphs placed within a
                // pixel, so single edge pixels differ much, the whole little.
                const double r = (mitCover ? 45 : 31) * seite / (SDJPlatte::grundSeite + 2 * SDJPlatte::rand);
                const Ausnahme etikett{[r, seite](int x, int y) {
                                           return std::hypot(x + 0.5 - seite / 2.0, y + 0.5 - seite / 2.0) <=
                                                  r;
                                       },
                                       255, 2};
                schichtVergleich(
                    p, QString("platte-%1-%2-%3").arg(mitCover ? "cover" : "titel").arg(seite).arg(winkel),
                    winkel == 0 ? 2 : 6, etikett);
            }
        }
    }
}

namespace {
// The platter's beat ring, as a subclass lays it on.
class RingPlatte : public SDJPlatte {
public:
    RingPlatte() : SDJPlatte(Werte{}) {}
    using SDJPlatte::maleRing;
};
} // namespace

// The beat ring laid on from its kept picture looks as the stroke it
// replaces, at every strength of a beat's fade, on circles that begin
// between pixels, at two pixel ratios; a new size or colour is drawn anew.
TEST(SDJSchichten, RingWieGestrichen) {
    RingPlatte platte;
    const QColor farbe(255, 159, 10);
    for (const double dpr : {1.0, 2.0})
        for (const QRectF kreis : {QRectF(8, 8, 174, 174), QRectF(10.25, 9.6, 231.5, 231.5)})
            for (const QColor f : {farbe, QColor(50, 200, 255)})
                for (const double staerke : {0.7, 0.41, 0.09, 0.004}) {
                    const QSize pixel(int(260 * dpr), int(260 * dpr));
                    QImage gestrichen(pixel, QImage::Format_ARGB32_Premultiplied);
                    gestrichen.setDevicePixelRatio(dpr);
                    gestrichen.fill(QColor(30, 24, 40));
                    QImage gelegt = gestrichen;
                    const QImage grund = gestrichen;
                    {
                        QPainter p(&gestrichen);
                        p.setRenderHint(QPainter::Antialiasing);
                        p.setBrush(Qt::NoBrush);
                        QColor c = f;
                        c.setAlphaF(float(staerke));
                        p.setPen(QPen(c, 3));
                        p.drawEllipse(kreis);
                    }
                    {
                        QPainter p(&gelegt);
                        platte.maleRing(p, kreis, f, staerke);
                    }
                    const SchichtAbstand d = schichtAbstand(gestrichen.convertToFormat(QImage::Format_ARGB32),
                                                            gelegt.convertToFormat(QImage::Format_ARGB32),
                                                            [](int, int) { return true; });
                    EXPECT_LE(d.groesste, 2) << "dpr " << dpr << ", circle at " << kreis.x() << ", strength "
                                             << staerke << ": most at " << d.wo.x() << "," << d.wo.y();
                    // Not a ring left out: the stroke's pixels are there.
                    const SchichtAbstand ring = schichtAbstand(grund.convertToFormat(QImage::Format_ARGB32),
                                                               gelegt.convertToFormat(QImage::Format_ARGB32),
                                                               [](int, int) { return true; });
                    if (staerke > 0.05) EXPECT_GT(ring.pixel, 500) << "strength " << staerke;
                }
}

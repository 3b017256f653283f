#include "main/klangbild/KlangMaler.h"
#include "main/klangbild/KlangDaten.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace {

constexpr double t0 = 800000000.0;

QImage leer(int w, int h) {
    QImage b(w, h, QImage::Format_ARGB32_Premultiplied);
    b.fill(Qt::transparent);
    return b;
}

QImage nurStil(KlangStil s, const KlangDaten& d, int w = 400, int h = 250,
               KlangFarbe f = KlangFarbe::feuerEis) {
    QImage b = leer(w, h);
    QPainter p(&b);
    p.setRenderHint(QPainter::Antialiasing);
    KlangMaler::zeichne(p, QSizeF(w, h), t0, d, s, f);
    return b;
}

int alpha(const QImage& b, double x, double y) {
    return qAlpha(b.pixel(int(x), int(y)));
}

// A lively state: a few seconds of a beat-driven, tilted spectrum.
KlangDaten lebendig() {
    KlangDaten d(t0, [n = 0.0]() mutable { return std::fmod((n += 0.377), 1.0); });
    double t = t0;
    for (int i = 0; i < 90; ++i) {
        std::array<float, 16> s{};
        for (int k = 0; k < 16; ++k)
            s[k] = float(0.85 - 0.04 * k + 0.12 * std::sin(0.7 * k + 0.2 * i) + (i % 20 == 0 ? 0.3 : 0));
        d.aktualisieren(s, t += 1 / 60.0);
    }
    return d;
}

TEST(KlangMaler, JederStilAlsBild) {
    testApp();
    const KlangDaten d = lebendig();
    KlangMaler maler;
    for (KlangStil s : KlangVokabular::stile) {
        for (KlangFarbe f : {KlangFarbe::feuerEis, KlangFarbe::neon}) {
            QImage bild(560, 320, QImage::Format_ARGB32_Premultiplied);
            maler.male(bild, t0 + 1.5, d, KlangBildWahl{s, f, KlangReaktion::puls, {}, 0.4, 18});
            bewahre(bild,
                    QString("stil-%1-%2")
                        .arg(QString::fromUtf8(rohwert(s).data()), QString::fromUtf8(rohwert(f).data())));
            // The corners are cut round; the middle is covered.
            EXPECT_EQ(qAlpha(bild.pixel(0, 0)), 0) << rohwert(s);
            EXPECT_EQ(qAlpha(bild.pixel(280, 160)), 255) << rohwert(s);
        }
        // The style alone draws something, except the image-only style.
        const QImage allein = nurStil(s, d);
        int gedeckt = 0;
        for (int y = 0; y < allein.height(); y += 2)
            for (int x = 0; x < allein.width(); x += 2)
                gedeckt += qAlpha(allein.pixel(x, y)) > 0;
        if (s == KlangStil::nurBild)
            EXPECT_EQ(gedeckt, 0);
        else
            EXPECT_GT(gedeckt, 50) << rohwert(s);
    }
}

} // namespace

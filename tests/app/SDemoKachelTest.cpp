#include "main/app/SDemoKachel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

QImage male(const QString& symbol, const QColor& f1, const QColor& f2, int seite = 128) {
    QImage bild(seite, seite, QImage::Format_ARGB32);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    SDemoKachel::malen(p, QRectF(0, 0, seite, seite), symbol, f1, f2);
    return bild;
}

int abstand(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST(SDemoKachel, VerlaufUndRand) {
    const QColor rot(255, 0, 0), blau(0, 0, 255);
    const QImage b = male(QStringLiteral("gibt.es.nicht"), rot, blau);
    // Outside the 4-point inset and in the rounded corners: nothing.
    EXPECT_EQ(qAlpha(b.pixel(1, 64)), 0);
    EXPECT_EQ(qAlpha(b.pixel(6, 6)), 0);
    EXPECT_EQ(qAlpha(b.pixel(64, 64)), 255);
    // −60°: the first colour at the top left, the second at the bottom right.
    EXPECT_LT(abstand(b.pixelColor(20, 12), rot), abstand(b.pixelColor(20, 12), blau));
    EXPECT_LT(abstand(b.pixelColor(108, 116), blau), abstand(b.pixelColor(108, 116), rot));
    // Along the gradient's direction the colour changes; across it, it does not.
    const QColor a = b.pixelColor(64, 64);
    const QColor quer = b.pixelColor(64 + 26, 64 - 15); // perpendicular to (0.5, 0.866)
    EXPECT_LE(abstand(a, quer), 6);
    // Without a symbol there is no white.
    for (int y = 8; y < 120; y += 4)
        for (int x = 8; x < 120; x += 4)
            ASSERT_FALSE(b.pixelColor(x, y) == QColor(Qt::white)) << x << "," << y;
}

TEST(SDemoKachel, SymbolWeissInDerMitte) {
    const QColor f1 = SDemoKachel::farbe(SDemoInhalt::Farbe::blau);
    const QColor f2 = SDemoKachel::farbe(SDemoInhalt::Farbe::tuerkis);
    for (const auto& v : SDemoInhalt::vorlagen()) {
        const QString name = QString::fromUtf8(v.symbol.data(), qsizetype(v.symbol.size()));
        const QImage b = male(name, f1, f2);
        int weiss = 0, aussen = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const bool w = abstand(b.pixelColor(x, y), Qt::white) < 30;
                if (!w) continue;
                if (x >= 32 && x < 96 && y >= 32 && y < 96)
                    ++weiss;
                else
                    ++aussen;
            }
        EXPECT_GT(weiss, 300) << v.symbol; // the symbol shows, white
        EXPECT_EQ(aussen, 0) << v.symbol;  // inside its 64-point square, centred
    }
}

TEST(SDemoKachel, IconMaltInJederGroesse) {
    const QIcon i = SDemoKachel::fuerProgramm("demo.musik");
    ASSERT_FALSE(i.isNull());
    for (int s : {16, 64, 256}) {
        const QImage b = i.pixmap(s, s).toImage();
        ASSERT_EQ(b.width(), s);
        const QColor mitte = b.pixelColor(s / 2, s / 4);
        EXPECT_EQ(mitte.alpha(), 255) << s;
    }
    EXPECT_TRUE(SDemoKachel::fuerProgramm("gibt.es.nicht").isNull());
    EXPECT_EQ(SDemoKachel::farbe(SDemoInhalt::Farbe::pink), QColor(255, 45, 85));
}

// All ten tiles side by side, saved for a look at them.
TEST(SDemoKachel, AlleKachelnAlsBild) {
    QImage bild(10 * 128, 128, QImage::Format_ARGB32);
    bild.fill(Qt::transparent);
    {
        QPainter p(&bild);
        int x = 0;
        for (const auto& v : SDemoInhalt::vorlagen()) {
            SDemoKachel::fuerProgramm(v.id).paint(&p, QRect(x, 0, 128, 128));
            x += 128;
        }
    }
    EXPECT_EQ(bild.pixelColor(64, 64).alpha(), 255);
    EXPECT_TRUE(bild.save(QDir(QDir::tempPath()).filePath("demo-kacheln.png")));
}

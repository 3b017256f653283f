// Offscreen Qt with a real font: a widget renders into an image whose pixels
// show both its background and its text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>

TEST(OffscreenHarness, WidgetRendersToPngWithText) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("offscreen"));
    ASSERT_FALSE(QFontDatabase::families().isEmpty()) << "keine Schrift gefunden";

    QLabel label(QStringLiteral("Kalvero ÄÖÜ"));
    label.setStyleSheet(QStringLiteral("background: #1e64c8; color: white; font-size: 28px;"));
    label.resize(240, 60);
    QImage bild(label.size(), QImage::Format_ARGB32);
    bild.fill(Qt::black);
    label.render(&bild);

    const QString pfad =
        QString::fromLocal8Bit(qgetenv("KALVERO_BUILD")) + QStringLiteral("/offscreen-probe.png");
    ASSERT_TRUE(bild.save(pfad));
    QImage gelesen(pfad);
    ASSERT_EQ(gelesen.size(), QSize(240, 60));

    EXPECT_EQ(QColor(gelesen.pixel(2, 2)), QColor(0x1e, 0x64, 0xc8));
    int hell = 0;
    for (int y = 0; y < gelesen.height(); ++y)
        for (int x = 0; x < gelesen.width(); ++x)
            if (qGray(gelesen.pixel(x, y)) > 200) ++hell;
    // Glyphs are drawn: a real share of the label is white, not all of it.
    EXPECT_GT(hell, 100);
    EXPECT_LT(hell, 240 * 60 / 2);
}

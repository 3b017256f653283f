// Program icons: the sound system's icon name, then the desktop entry found
// by id or by binary, then a neutral symbol; never an empty picture.
#include "main/app/SProgrammSymbol.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct Ordner {
    fs::path wurzel = fs::path(std::getenv("TMPDIR")) / "symbole-test";
    Ordner() {
        fs::remove_all(wurzel);
        fs::create_directories(wurzel / "apps");
    }
    ~Ordner() { fs::remove_all(wurzel); }
    void eintrag(const std::string& datei, const std::string& text) {
        std::ofstream(wurzel / "apps" / datei) << text;
    }
    // A one-colour picture as an icon file.
    std::string bild(const std::string& name, QColor farbe) {
        QImage b(48, 48, QImage::Format_ARGB32);
        b.fill(farbe);
        const fs::path p = wurzel / (name + ".png");
        b.save(QString::fromStdString(p.string()));
        return p.string();
    }
};

QColor mitte(const QIcon& i) {
    return i.pixmap(QSize(32, 32)).toImage().pixelColor(16, 16);
}

} // namespace

TEST(SProgrammSymbol, FindsTheIconOfEveryRouteInOrder) {
    Ordner o;
    const std::string rot = o.bild("rot", Qt::red), gruen = o.bild("gruen", Qt::green),
                      blau = o.bild("blau", Qt::blue), gelb = o.bild("gelb", Qt::yellow);
    o.eintrag("org.example.Player.desktop",
              "[Desktop Entry]\nName=Player\nExec=player %U\nIcon=" + rot + "\n");
    o.eintrag("vlc-ish.desktop", "[Desktop Action x]\nExec=falsch\n[Desktop "
                                 "Entry]\nName=Video\nExec=/usr/bin/videospieler --x %U\nIcon=" +
                                     gruen + "\n");
    o.eintrag("umgebung.desktop",
              "[Desktop Entry]\nExec=env A=1 B=2 /opt/spiel/bin/spiel\nIcon=" + blau + "\n");
    o.eintrag("klasse.desktop", "[Desktop Entry]\nExec=start.sh\nStartupWMClass=Brause\nIcon=" + gelb + "\n");
    o.eintrag("ohne.desktop", "[Desktop Entry]\nExec=ohnebild\n");
    SProgrammSymbol s({o.wurzel / "apps", o.wurzel / "fehlt"});

    EXPECT_EQ(s.eintragSymbol("org.example.Player"), rot); // by id
    EXPECT_EQ(s.eintragSymbol("videospieler"), gruen);     // by Exec's binary
    EXPECT_EQ(s.eintragSymbol("spiel"), blau);             // behind env
    EXPECT_EQ(s.eintragSymbol("brause"), gelb);            // by window class
    EXPECT_EQ(s.eintragSymbol("ohnebild"), std::nullopt);  // an entry without Icon
    EXPECT_EQ(s.eintragSymbol("ffplay"), std::nullopt);    // no entry at all

    // The sound system's icon name comes first.
    EXPECT_EQ(mitte(s.fuer("org.example.Player", blau)), QColor(Qt::blue));
    EXPECT_EQ(mitte(s.fuer("org.example.Player", "")), QColor(Qt::red));
    EXPECT_EQ(mitte(s.fuer("videospieler", "gibt-es-nicht-im-thema")), QColor(Qt::green));
    // Nothing known: the neutral symbol, a picture that is not a white square.
    const QIcon n = s.fuer("ffplay", "");
    ASSERT_FALSE(n.isNull());
    const QImage b = n.pixmap(QSize(32, 32)).toImage();
    int durchsichtig = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            durchsichtig += b.pixelColor(x, y).alpha() < 40;
    EXPECT_GT(durchsichtig, b.width() * b.height() / 10);
}

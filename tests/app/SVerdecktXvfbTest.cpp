// Covered windows on the fixture's X server (no window manager, so windows
// stand where they are put): one that another covers completely paints
// nothing while it goes on asking to; partly covered or uncovered, it paints.
#include "main/app/SVerdeckt.h"
#include "tests/app/AppWarten.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

using apptest::warteBis;

// A window that asks to be painted every 20 ms and counts what it paints.
class Anzeige : public QWidget {
public:
    Anzeige() {
        setAttribute(Qt::WA_ShowWithoutActivating);
        connect(&uhr_, &QTimer::timeout, this, [this] { update(); });
        uhr_.start(20);
    }
    int gemalt = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++gemalt; }

private:
    QTimer uhr_;
};

// What the window paints in 300 ms.
int malenIn300ms(Anzeige& a) {
    a.gemalt = 0;
    QEventLoop schleife;
    QTimer::singleShot(300, &schleife, &QEventLoop::quit);
    schleife.exec();
    return a.gemalt;
}

} // namespace

TEST(SVerdecktXvfb, GanzVerdecktMaltNichtTeilweiseUndFreiSchon) {
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"));
    SVerdeckt verdeckt;
    Anzeige unten;
    unten.setGeometry(100, 100, 200, 150);
    unten.show();
    ASSERT_TRUE(warteBis([&] { return unten.gemalt > 0; }));
    EXPECT_GT(malenIn300ms(unten), 3);
    EXPECT_FALSE(SVerdeckt::ruht(unten));

    QWidget oben;
    oben.setAttribute(Qt::WA_ShowWithoutActivating);
    oben.setGeometry(50, 50, 400, 300);
    oben.show();
    ASSERT_TRUE(warteBis([&] { return SVerdeckt::ruht(unten); })) << "the server reports it covered";
    EXPECT_EQ(malenIn300ms(unten), 0);

    // Half of it shows: it paints again, and goes on.
    oben.move(200, 50);
    ASSERT_TRUE(warteBis([&] { return !SVerdeckt::ruht(unten); }));
    EXPECT_GT(malenIn300ms(unten), 3);

    // Covered again, then the cover goes.
    oben.move(50, 50);
    ASSERT_TRUE(warteBis([&] { return SVerdeckt::ruht(unten); }));
    oben.hide();
    ASSERT_TRUE(warteBis([&] { return !SVerdeckt::ruht(unten); }));
    EXPECT_GT(malenIn300ms(unten), 3);
}

/*
 * Checks that the Qt layout wraps fixed-size widgets at the expected widths and sets their
 * geometry to match.
 */
#include "BuehneStand.h"

#include "main/buehne/FlowLayoutQt.h"

#include <gtest/gtest.h>

namespace {

class Fest : public QWidget {
public:
    explicit Fest(QSize s) : s_(s) {}
    QSize sizeHint() const override { return s_; }

private:
    QSize s_;
};

TEST(FlowLayoutQt, UmbrechenWieDieRechnung) {
    testApp();
    QWidget w;
    auto* l = new FlowLayoutQt(6, &w);
    std::vector<Fest*> teile;
    for (int i = 0; i < 3; ++i) {
        teile.push_back(new Fest({100, 20}));
        l->addWidget(teile.back());
    }
    // The widths below leave no room for margins, so a nonzero default would invalidate them.
    ASSERT_EQ(l->contentsMargins(), QMargins());
    EXPECT_EQ(l->count(), 3);
    // One row needs 3 * 100 + 2 * 6 = 312. At 311 the third widget wraps, giving 20 + 6 + 20 = 46.
    EXPECT_EQ(l->heightForWidth(210), 46);
    EXPECT_EQ(l->heightForWidth(311), 46);
    EXPECT_EQ(l->heightForWidth(312), 20);
    w.resize(210, 46);
    l->setGeometry(QRect(0, 0, 210, 46));
    EXPECT_EQ(teile[0]->geometry(), QRect(0, 0, 100, 20));
    EXPECT_EQ(teile[1]->geometry(), QRect(106, 0, 100, 20));
    EXPECT_EQ(teile[2]->geometry(), QRect(0, 26, 100, 20));
    // Unproposed width: one line up to 500 points.
    EXPECT_EQ(l->sizeHint(), QSize(312, 20));
}

} // namespace

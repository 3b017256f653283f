/*
 * Tests the flow calculation on plain numbers, without widgets. Each table row is measured first,
 * and the measured size then becomes the bounds for placing, so both steps must break rows at the
 * same points. Two single tests cover a shifted origin and the default spacing.
 */
#include "main/buehne/FlowLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

using G = FlowLayout::Groesse;
using P = FlowLayout::Punkt;

struct Fall {
    const char* name;
    double abstand;
    // nullopt means no width is offered; the table expects the same rows as for 500.
    std::optional<double> breite;
    std::vector<G> teile;
    G groesse;
    std::vector<P> orte; // placed in bounds of the measured size at (0, 0)
};

const double unendlich = std::numeric_limits<double>::infinity();

// Spacing applies between rows too, and the tallest item sets the row height. In "oben buendig"
// the first row is 30 high, so the next starts at 30 + 8 = 38 and the total is 43. At width 0 each
// item still gets its own row: 5 + 4 + 7 + 4 + 9 = 29.
const std::vector<Fall> faelle = {
    {"leer", 6, 300, {}, {300, 0}, {}},
    {"eines", 6, 300, {{40, 17}}, {300, 17}, {{0, 0}}},
    {"drei in 210", 6, 210, {{100, 20}, {100, 20}, {100, 20}}, {210, 46}, {{0, 0}, {106, 0}, {0, 26}}},
    {"offen wie 500",
     6,
     std::nullopt,
     {{200, 10}, {200, 10}, {200, 10}},
     {500, 26},
     {{0, 0}, {206, 0}, {0, 16}}},
    {"genau passend", 6, 206, {{100, 20}, {100, 20}}, {206, 20}, {{0, 0}, {106, 0}}},
    {"eins zu breit", 6, 206.5, {{100, 20}, {100.6, 20}}, {206.5, 46}, {{0, 0}, {0, 26}}},
    {"breiter als alles", 6, 50, {{80, 10}, {20, 12}}, {50, 28}, {{0, 0}, {0, 16}}},
    {"breite 0", 4, 0, {{10, 5}, {10, 7}, {10, 9}}, {0, 29}, {{0, 0}, {0, 9}, {0, 20}}},
    {"oben buendig", 8, 300, {{50, 10}, {50, 30}, {250, 5}}, {300, 43}, {{0, 0}, {58, 0}, {0, 38}}},
    {"unendlich", 6, unendlich, {{300, 10}, {300, 12}}, {unendlich, 12}, {{0, 0}, {306, 0}}},
};

class FlowLayoutFaelle : public ::testing::TestWithParam<Fall> {};

TEST_P(FlowLayoutFaelle, MessenUndPlatzierenGebenDieselbenZeilen) {
    const Fall& f = GetParam();
    FlowLayout l{f.abstand};
    const G g = l.sizeThatFits(f.breite, f.teile);
    EXPECT_EQ(g.breite, f.groesse.breite);
    EXPECT_DOUBLE_EQ(g.hoehe, f.groesse.hoehe);
    EXPECT_EQ(l.placeSubviews({0, 0, g.breite, g.hoehe}, f.teile), f.orte);
}

INSTANTIATE_TEST_SUITE_P(Tabelle, FlowLayoutFaelle, ::testing::ValuesIn(faelle), [](const auto& info) {
    std::string n = info.param.name;
    // GoogleTest allows only letters, digits and underscores in parameter names, and they must
    // stay unique after the replacement.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(FlowLayout, PlatziertVomRahmenUrsprungAus) {
    FlowLayout l;
    // Both items need 60 + 6 + 60 = 126, more than 110, so the second drops to y = 20 + 10 + 6 =
    // 36.
    const auto orte = l.placeSubviews({10, 20, 110, 100}, {{60, 10}, {60, 10}});
    EXPECT_EQ(orte, (std::vector<P>{{10, 20}, {10, 36}}));
}

TEST(FlowLayout, StandardAbstandIstSechs) {
    EXPECT_EQ(FlowLayout{}.abstand, 6);
}

} // namespace

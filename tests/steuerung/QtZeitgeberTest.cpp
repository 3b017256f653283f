// Tasks on Qt's timers and the handles to them.
#include "main/steuerung/QtZeitgeber.h"
#include "tests/hilfe/PipeWireTestHilfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "QtZeitgeberTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

using testhilfe::warte;

// Lets events run for a twentieth of a second.
void laufen() {
    warte([] { return false; }, 0.05);
}

} // namespace

// A repeating task that cancels itself and drops the last handle to it in its
// own call lives until that call has returned, and does not run again; a
// one-shot runs once with no handle held; a cancelled one stops.
TEST(QtZeitgeber, AufgabeLebtBisIhrLaufEndet) {
    app();
    QtZeitgeber z;
    int laeufe = 0;
    bool lebteNoch = false;
    std::weak_ptr<int> zeuge;
    SZeitgeber::Griff griff;
    {
        auto beweis = std::make_shared<int>(7);
        zeuge = beweis;
        griff = z.wiederholt(0.001, [&laeufe, &lebteNoch, &zeuge, &griff, beweis] {
            ++laeufe;
            griff->abbrechen();
            griff.reset();
            lebteNoch = !zeuge.expired() && *beweis == 7;
        });
    }
    ASSERT_TRUE(warte([&] { return laeufe > 0; }, 5));
    laufen();
    EXPECT_EQ(laeufe, 1);
    EXPECT_TRUE(lebteNoch) << "the task was destroyed while it ran";
    EXPECT_TRUE(zeuge.expired()) << "and went once it had returned";

    int einmal = 0;
    z.spaeter(0.001, [&einmal] { ++einmal; });
    ASSERT_TRUE(warte([&] { return einmal > 0; }, 5));
    laufen();
    EXPECT_EQ(einmal, 1);

    int takte = 0;
    auto takt = z.wiederholt(0.001, [&takte] { ++takte; });
    ASSERT_TRUE(warte([&] { return takte >= 3; }, 5));
    takt->abbrechen();
    const int bisher = takte;
    laufen();
    EXPECT_EQ(takte, bisher);
}

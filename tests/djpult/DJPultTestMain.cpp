// The console's controller and views run inside one offscreen application
// object, as in the program.
#include <gtest/gtest.h>

#include "main/panel/SAnimation.h"

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Pictures show the settled look.
    SAnimiert::sofort = true;
    return RUN_ALL_TESTS();
}

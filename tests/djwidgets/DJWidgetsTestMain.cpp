// The DJ widgets run inside one offscreen application object, as in the
// program; pictures show the settled look.
#include <gtest/gtest.h>

#include "main/panel/SAnimation.h"

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    SAnimiert::sofort = true;
    return RUN_ALL_TESTS();
}

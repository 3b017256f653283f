#include "main/panel/SAnimation.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    SAnimiert::sofort = true; // every animation reaches its end at once
    return RUN_ALL_TESTS();
}

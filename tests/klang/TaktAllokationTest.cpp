/*
 * Allocates one int and expects the shared count to rise, which shows that the counter sees
 * operator new.
 */
#include "tests/hilfe/AllokationsZaehler.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

TEST(TaktAllokation, ZaehlerSiehtNew) {
    const auto vorher = takttest::allokationen();
    auto p = std::make_unique<int>(3);
    EXPECT_GT(takttest::allokationen(), vorher);
    EXPECT_EQ(*p, 3);
}

#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

// Counts every allocation through operator new in this test program, so that
// a test can assert that a process call allocated nothing.
namespace {
std::atomic<int64_t> zaehler{0};
}

int64_t takttest::allokationen() noexcept {
    return zaehler.load(std::memory_order_relaxed);
}

void* operator new(std::size_t n) {
    zaehler.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

TEST(TaktAllokation, ZaehlerSiehtNew) {
    const auto vorher = takttest::allokationen();
    auto p = std::make_unique<int>(3);
    EXPECT_GT(takttest::allokationen(), vorher);
    EXPECT_EQ(*p, 3);
}

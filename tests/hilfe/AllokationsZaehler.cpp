#include "tests/hilfe/AllokationsZaehler.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::int64_t> zaehler{0};
thread_local std::int64_t eigeneAllokationen = 0;
thread_local std::int64_t eigeneFreigaben = 0;
} // namespace

std::int64_t testhilfe::allokationen() noexcept {
    return zaehler.load(std::memory_order_relaxed);
}

std::int64_t testhilfe::allokationenDiesesFadens() noexcept {
    return eigeneAllokationen;
}

std::int64_t testhilfe::freigabenDiesesFadens() noexcept {
    return eigeneFreigaben;
}

// Replacing the global operators counts every allocation of the program,
// including those inside the standard library.
void* operator new(std::size_t n) {
    zaehler.fetch_add(1, std::memory_order_relaxed);
    ++eigeneAllokationen;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    if (p) ++eigeneFreigaben;
    std::free(p);
}
void operator delete[](void* p) noexcept {
    if (p) ++eigeneFreigaben;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    if (p) ++eigeneFreigaben;
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    if (p) ++eigeneFreigaben;
    std::free(p);
}
// The library's temporary buffers (std::stable_sort) use the non-throwing
// form; it must pair with the replaced delete as well.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    zaehler.fetch_add(1, std::memory_order_relaxed);
    ++eigeneAllokationen;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    if (p) ++eigeneFreigaben;
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    if (p) ++eigeneFreigaben;
    std::free(p);
}

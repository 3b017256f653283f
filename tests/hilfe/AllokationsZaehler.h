#pragma once

#include <cstdint>

namespace testhilfe {

// Number of operator new calls so far in this process; a test compares two
// readings around a call that must not allocate.
std::int64_t allokationen() noexcept;

// The same for the calling thread alone, and the frees it made; an audio
// thread compares two readings around its loop.
std::int64_t allokationenDiesesFadens() noexcept;
std::int64_t freigabenDiesesFadens() noexcept;

} // namespace testhilfe

#pragma once

#include <cstdint>

namespace testhilfe {

// Number of operator new calls so far in this process; a test compares two
// readings around a call that must not allocate.
std::int64_t allokationen() noexcept;

} // namespace testhilfe

// Counting allocations: a benchmark program that links this replaces the
// global operator new with one that counts every call, so a benchmark can
// report allocations per iteration.
#pragma once

#include <cstdint>

namespace sorvane::bench {

// The number of allocations since the program started.
uint64_t AllocationCount();

} // namespace sorvane::bench

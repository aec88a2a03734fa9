// Counting allocations: a benchmark program that links this replaces malloc,
// calloc, realloc and the aligned allocations with ones that count every
// call, so a benchmark can report heap allocations per iteration, the C++
// program's (operator new allocates with malloc) and every library's
// (Qt's strings and containers) alike.
#pragma once

#include <cstdint>

namespace sorvane::bench {

// The number of allocations since the program started.
uint64_t AllocationCount();

} // namespace sorvane::bench

#pragma once

#include <cstddef>

namespace pellax {

// The two shapes of the core's pixel loops, shared out over OpenMP's threads with a static
// schedule (after pbrt-v4's ParallelFor). Every index is run exactly once and each run sees
// only its own part, so a result never depends on the number of threads. Loops that keep a
// buffer per thread (omp_get_thread_num) write their own pragma.

// body(y) for every row y in [0, rows).
template <typename Body>
void parallelForRows(int rows, const Body& body) {
#pragma omp parallel for schedule(static)
    for (int y = 0; y < rows; ++y)
        body(y);
}

// A flat range of `count` items in blocks of `block` (the last may be shorter), so each
// thread gets contiguous runs: body(begin, n) for the n items from `begin`.
template <typename Body>
void parallelForBlocks(std::size_t count, std::size_t block, const Body& body) {
    const long long n = static_cast<long long>(count);
    const long long size = static_cast<long long>(block);
    const long long blocks = (n + size - 1) / size;
#pragma omp parallel for schedule(static)
    for (long long b = 0; b < blocks; ++b) {
        const long long begin = b * size;
        body(static_cast<std::size_t>(begin), static_cast<std::size_t>(n - begin < size ? n - begin : size));
    }
}

// The block parallelForBlocks runs pixel loops in: 4096 pixels, 48 KiB of Colour3f.
constexpr std::size_t PIXEL_BLOCK = 4096;

}  // namespace pellax

/*
 * Reads the steady clock's tick count and scales it to seconds by the clock period's ratio.
 */
#include "util/timing.h"

#include <chrono>

namespace pellax {

double currentTimeSeconds() {
    using clock = std::chrono::steady_clock;
    const auto ticks = clock::now().time_since_epoch().count();
    return static_cast<double>(ticks) * static_cast<double>(clock::period::num) /
           static_cast<double>(clock::period::den);
}

}  // namespace pellax

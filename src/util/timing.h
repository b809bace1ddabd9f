#pragma once

namespace pellax {

// Seconds on a monotonic high-resolution clock; only differences of two readings mean anything.
double currentTimeSeconds();

}  // namespace pellax

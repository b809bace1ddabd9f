#pragma once

// Seconds on a monotonic high-resolution clock; only differences of two readings mean anything.
double currentTimeSeconds();

#pragma once

namespace pellax {

// 2 pi, the one definition for the core: in double precision, and as the float nearest to
// it (6.2831855f) for single-precision formulas.
constexpr double TWO_PI = 6.283185307179586;
constexpr float TWO_PI_FLOAT = static_cast<float>(TWO_PI);

}  // namespace pellax

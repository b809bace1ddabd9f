#pragma once

#include <cstring>

namespace pellax {

// Four floats in one SSE register, through the compiler's vector extension: the element-wise
// operators are the scalar single-precision operations lane by lane (see VECTOR PATHS
// REPRODUCE THE SCALAR BITS in core_conventions.h). Loads and stores go through memcpy, so
// no alignment is assumed.
typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Vec4 v) {
    std::memcpy(p, &v, sizeof v);
}

inline Vec4 splat4(float f) {
    return Vec4{f, f, f, f};
}

}  // namespace pellax

#pragma once

#include <cstddef>
#include <vector>

namespace pellax {

// PNG's five row filters (the type byte that starts each filtered row).
enum class PngFilter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Filters one row of `row_bytes` bytes (pixels of `pixel_bytes` bytes: 3 for 8-bit RGB, 6
// for 16-bit) as PNG compresses it: out gets the filter type, then the filtered bytes. The
// row gets the filter whose output has the smallest sum of absolute values taken as signed
// bytes (the usual heuristic: small residuals compress well). `above` is the previous
// unfiltered row, all zero for the first; `scratch` has room for 5 x row_bytes bytes.
void filterPngRowAdaptive(const unsigned char* row, const unsigned char* above, std::size_t row_bytes, int pixel_bytes,
                          unsigned char* out, unsigned char* scratch);

// Applies one filter to one row, writing row_bytes bytes to out.
void filterPngRow(PngFilter filter, const unsigned char* row, const unsigned char* above, std::size_t row_bytes,
                  int pixel_bytes, unsigned char* out);

}  // namespace pellax

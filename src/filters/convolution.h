#pragma once

#include "filters/array2d.h"

namespace pellax {

class Image;
class TaskProgress;

// Convolution of a float RGB image with an odd-sized float kernel, directly for small
// kernels and through zero-padded FFTs (lengths with the factors 2, 3 and 5) for large ones.

// True when the cost estimate picks the direct path for a kw x kh kernel on a W x H image.
bool useDirectConvolution(int kernel_width, int kernel_height, int width, int height);
// Progress steps `convolve` counts: H on the direct path, b + a / 2 + 1 + 4 (a + H) on the FFT
// path (a x b the padded size).
int convolutionSteps(int kernel_width, int kernel_height, int width, int height);

// Chooses the path by the cost estimate. dst gets src's dimensions; it may be src itself.
void convolve(const Image& src, Image& dst, const Array2D<float>& kernel, TaskProgress* progress);
// Correlation with the kernel renormalised over its part inside the image at the borders.
// Resizes dst to src's dimensions. One progress step per row.
void convolveDirect(const Image& src, Image& dst, const Array2D<float>& kernel, TaskProgress* progress);
// Convolution of the zero-extended source (no renormalisation: edges darken).
// dst gets src's dimensions; it may be src itself (each channel is written after it has
// been read). Working memory: one complex array of the padded size and half of another
// for the kernel's spectrum.
void convolveFFT(const Image& src, Image& dst, const Array2D<float>& kernel, TaskProgress* progress);

}  // namespace pellax

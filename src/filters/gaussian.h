#pragma once

class Image;

// Adds the separable 2-D Gaussian blur of src (standard deviation sigma, pixels) into dst,
// which must already have src's dimensions and is not cleared.
void gaussianBlur(const Image& src, Image& dst, float sigma);
// Resizes dst to src's dimensions, clears it and writes the blur of src along rows only.
void gaussianBlurHorizontal(const Image& src, Image& dst, float sigma);

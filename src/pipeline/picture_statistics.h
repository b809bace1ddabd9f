#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellax {

class Image;

// What the viewer's info panel says about a picture's light: the luminance (CIE Y) of its
// source samples as read, before white balance and tone mapping. Samples whose Y is NaN or
// infinite are left out of all four figures.
struct SourceLuminance {
    std::uint64_t counted = 0;  // samples with a finite Y
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    // exp of the mean natural log of Y over the samples with Y > 0 (the geometric mean, the
    // "key" Reinhard's operator scales to); 0 when no sample is positive.
    double log_average = 0.0;
};

// Of an XYZ image (the session's source). The same image gives the same bits whatever the
// number of threads.
SourceLuminance measureSourceLuminance(const Image& xyz);

// The figures as lines "luminance min: 0.04", four significant digits; one line saying there
// is none when no sample was finite.
std::vector<std::string> sourceLuminanceLines(const SourceLuminance& statistics);

}  // namespace pellax

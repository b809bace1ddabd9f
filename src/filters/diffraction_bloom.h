#pragma once

#include <vector>

#include "filters/array2d.h"

namespace pellax {

class Image;
class TaskProgress;

// (J1(t) / t)^2, the Airy intensity up to a constant factor; t below 1e-7 (or NaN) is
// taken as 1e-7.
double airyIntensity(double t);

struct AiryMinima {
    double first = 0.0;  // the first dark ring, about 3.8317
    double last = 0.0;   // the ring inside which 99.99 % of the energy lies, about 6368.8
    int count = 0;       // rings found up to and including `last`
};
// The dark rings of the pattern, found by walking it in steps of 0.001 until 99.99 % of its
// energy lies inside, each ring refined by a ternary search to 1e-9.
const AiryMinima& airyMinima();

// The diffraction-limited bloom: an Airy-pattern kernel kept between passes, applied by
// convolution. One object lives for the whole process.
class DiffractionBloom {
public:
    DiffractionBloom();

    // Releases the kernel first when the radius changes; recomputes it unless radius and
    // clamped size are unchanged. progress may be null; a cancelled pass stops the kernel
    // between row bands with PassCancelled and leaves no kernel.
    void setParameters(double radius, int max_width, int max_height, TaskProgress* progress);
    // Progress steps `apply` will count for src with the current kernel.
    int numProgressSteps(const Image& src) const;
    // Convolves src with the kernel into dst (dst has src's dimensions). progress may be null;
    // a cancelled pass stops it between bands with PassCancelled, dst then half written.
    void apply(const Image& src, Image& dst, TaskProgress* progress) const;
    // Drops the kernel (0 x 0); it is built again when next needed.
    void release();

    int kernelWidth() const { return kernel_width; }
    int kernelHeight() const { return kernel_height; }
    const std::vector<float>& kernelValues() const { return kernel.values(); }
    const Array2D<float>& kernelArray() const { return kernel; }
    double getRadius() const { return radius; }

private:
    void computeKernel(TaskProgress* progress);

    int kernel_width = 0;
    int kernel_height = 0;
    Array2D<float> kernel;  // row-major, kernel_width x kernel_height
    int max_width = 0;
    int max_height = 0;
    double radius = 0.0;
};

}  // namespace pellax

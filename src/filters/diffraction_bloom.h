#pragma once

#include <vector>

class Image;
class TaskProgress;

// The diffraction-limited bloom: an Airy-pattern kernel kept between passes, applied by
// convolution. One object lives for the whole process.
class DiffractionBloom {
public:
    DiffractionBloom();

    // Releases the kernel first when the radius changes; recomputes it unless radius and
    // clamped size are unchanged. progress may be null.
    void setParameters(double radius, int max_width, int max_height, TaskProgress* progress);
    // Progress steps `apply` will count for src with the current kernel.
    int numProgressSteps(const Image& src) const;
    // Convolves src with the kernel into dst (dst has src's dimensions). progress may be null.
    void apply(const Image& src, Image& dst, TaskProgress* progress) const;
    // Drops the kernel (0 x 0); it is built again when next needed.
    void release();

    int kernelWidth() const { return kernel_width; }
    int kernelHeight() const { return kernel_height; }
    const std::vector<float>& kernelValues() const { return kernel; }
    double getRadius() const { return radius; }

private:
    void computeKernel(TaskProgress* progress);

    int kernel_width = 0;
    int kernel_height = 0;
    std::vector<float> kernel;  // row-major, kernel_width x kernel_height
    int max_width = 0;
    int max_height = 0;
    double radius = 0.0;
};

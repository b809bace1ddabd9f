#pragma once

#include <cstddef>
#include <vector>

// A width x height grid of values on the heap, row-major: element (x, y) at x + y * width.
// Used for the bloom kernel and the complex arrays of the FFT convolution.
template <typename T>
class Array2D {
public:
    Array2D() = default;
    Array2D(int width, int height) { resize(width, height); }
    Array2D(int width, int height, const T& value) { resize(width, height, value); }

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    // Resizes to width x height (0 x 0 when either is not positive); new elements are value-initialised (0 for numbers).
    void resize(int width, int height) {
        values_.resize(count(width, height));
        setSize(width, height);
    }
    // Resizes and sets every element to value.
    void resize(int width, int height, const T& value) {
        values_.assign(count(width, height), value);
        setSize(width, height);
    }
    void fill(const T& value) { values_.assign(values_.size(), value); }
    // 0 x 0 with the storage handed back.
    void release() {
        std::vector<T>().swap(values_);
        width_ = 0;
        height_ = 0;
    }

    T& operator()(int x, int y) { return values_[index(x, y)]; }
    const T& operator()(int x, int y) const { return values_[index(x, y)]; }
    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }

    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }
    T* row(int y) { return values_.data() + index(0, y); }
    const T* row(int y) const { return values_.data() + index(0, y); }
    const std::vector<T>& values() const { return values_; }

private:
    static std::size_t count(int width, int height) {
        if (width <= 0 || height <= 0)
            return 0;
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    void setSize(int width, int height) {
        const bool any = !values_.empty();
        width_ = any ? width : 0;
        height_ = any ? height : 0;
    }
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<T> values_;
};

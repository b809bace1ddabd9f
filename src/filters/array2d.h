#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pellax {

// Allocator for arrays of many megabytes: such blocks are 2 MiB aligned and marked for
// transparent huge pages, because faulting in fresh memory one 4 KiB page at a time costs
// far more than filling it (tens of microseconds per page on virtual machines).
template <typename T>
struct LargeBufferAllocator {
    using value_type = T;

    LargeBufferAllocator() = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < HUGE_PAGE) {
            return static_cast<T*>(::operator new(bytes));
        }
        const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void* p = std::aligned_alloc(HUGE_PAGE, rounded);
        if (!p)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure only costs speed
#endif
        return static_cast<T*>(p);
    }

    // Elements are default-initialised, which leaves numbers unset: every user of such an
    // array writes it whole, and its first writes, often from several threads, are what
    // fault the fresh pages in (a zero fill would do that once more, on one thread).
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < HUGE_PAGE)
            ::operator delete(p);
        else
            std::free(p);
    }

    template <typename U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeBufferAllocator<U>&) const noexcept {
        return false;
    }

private:
    static constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
};

// A width x height grid of values on the heap, row-major: element (x, y) at x + y * width.
// Used for the bloom kernel and the complex arrays of the FFT convolution.
template <typename T, typename Allocator = std::allocator<T>>
class Array2D {
public:
    Array2D() = default;
    Array2D(int width, int height) { resize(width, height); }
    Array2D(int width, int height, const T& value) { resize(width, height, value); }

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    // Resizes to width x height (0 x 0 when either is not positive); new elements are
    // value-initialised (0 for numbers), except with LargeBufferAllocator, which leaves
    // numbers unset.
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
        std::vector<T, Allocator>().swap(values_);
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
    const std::vector<T, Allocator>& values() const { return values_; }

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
    std::vector<T, Allocator> values_;
};

}  // namespace pellax

/*
 * Unit tests that pin down how Image behaves. They cover the empty default, row-major storage with
 * rows back to back, deep copies that keep the array when sizes match, moves that empty the
 * source, and resize keeping the overlap. They also cover a failed resize leaving the image
 * intact, clipped addition at an offset, and block-averaging downsample. Most tests fill images
 * from patternAt and rebuild expected values from it, then compare with expectPixel, which checks
 * each channel with sameBits rather than ==.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "common/test_images.h"
#include "core/image.h"

using namespace pellax;

namespace {

// Pixel (x, y) of the test images: distinct, exactly representable values.
Colour3f patternAt(int x, int y) {
    // Pixel (2, 1) gives (12, 112, -12): small integers that float holds exactly, so halving them
    // in ZeroAndScale stays exact.
    return Colour3f(static_cast<float>(x + 10 * y), static_cast<float>(100 + x + 10 * y),
                    static_cast<float>(-x - 10 * y));
}

Image patternImage(int w, int h) {
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.setPixel(x, y, patternAt(x, y));
    return im;
}

void expectPixel(const Image& im, int x, int y, const Colour3f& c) {
    const Colour3f& p = im.getPixel(x, y);
    EXPECT_TRUE(sameBits(p.r, c.r) && sameBits(p.g, c.g) && sameBits(p.b, c.b))
        << "pixel (" << x << ", " << y << ") is (" << p.r << ", " << p.g << ", " << p.b << "), expected (" << c.r
        << ", " << c.g << ", " << c.b << ")";
}

}  // namespace

TEST(ImageCore, DefaultImageIsEmpty) {
    const Image im;
    EXPECT_EQ(im.getWidth(), 0);
    EXPECT_EQ(im.getHeight(), 0);
    EXPECT_EQ(im.numPixels(), 0u);
}

// With width 3, pixel (1, 1) sits at flat index 1 + 1 * 3 = 4, and row(y) + x must be the address
// getPixel returns, so rows carry no padding.
TEST(ImageCore, PixelsAreRowMajorWithRowsBackToBack) {
    const Image im = patternImage(3, 2);
    const Colour3f* flat = im.data();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(flat[x + y * 3].r, patternAt(x, y).r);
            EXPECT_EQ(im.row(y) + x, &im.getPixel(x, y));
        }
}

TEST(ImageCore, CopiesAreDeep) {
    Image original = patternImage(3, 2);
    Image copy(original);
    copy.setPixel(1, 1, Colour3f(-5.0f, -5.0f, -5.0f));
    expectPixel(original, 1, 1, patternAt(1, 1));

    Image assigned(7, 7);
    assigned = original;
    EXPECT_EQ(assigned.getWidth(), 3);
    EXPECT_EQ(assigned.getHeight(), 2);
    original.setPixel(0, 0, Colour3f(9.0f, 9.0f, 9.0f));
    expectPixel(assigned, 0, 0, patternAt(0, 0));
    expectPixel(assigned, 2, 1, patternAt(2, 1));
}

// target is zeroed first so the pattern can only come from the copy; an unchanged data() pointer
// shows the same-size array was reused, not reallocated.
TEST(ImageCore, AssignmentOfSameSizeReusesTheArrayAndSelfAssignmentChangesNothing) {
    const Image source = patternImage(4, 3);
    Image target(4, 3);
    target.zero();
    const Colour3f* before = target.data();
    target = source;
    EXPECT_EQ(target.data(), before);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            expectPixel(target, x, y, patternAt(x, y));

    // Assigning through a reference to itself must keep both the array and the pixels.
    Image& alias = target;
    target = alias;
    EXPECT_EQ(target.data(), before);
    expectPixel(target, 3, 2, patternAt(3, 2));
}

TEST(ImageCore, MoveLeavesTheSourceEmpty) {
    Image source = patternImage(2, 2);
    Image moved(std::move(source));
    EXPECT_EQ(source.getWidth(), 0);
    EXPECT_EQ(source.numPixels(), 0u);
    expectPixel(moved, 1, 1, patternAt(1, 1));
}

TEST(ImageCore, ResizeKeepsTheCommonRegionAtTheSameCoordinates) {
    Image im = patternImage(4, 3);
    // Shrinking from 4 wide to 2 and growing from 3 high to 5 leaves a 2 by 3 common region; rows
    // 3 and 4 are new and go unchecked.
    im.resize(2, 5);
    ASSERT_EQ(im.getWidth(), 2);
    ASSERT_EQ(im.getHeight(), 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            expectPixel(im, x, y, patternAt(x, y));

    const Colour3f* before = im.data();
    // Resizing to the current size must keep the same array.
    im.resize(2, 5);
    EXPECT_EQ(im.data(), before);
}

TEST(ImageCore, LargeArraysBehaveLikeSmallOnes) {
    // Arrays of several megabytes are allocated differently (aligned for huge pages).
    Image im = patternImage(1100, 1000);
    // Both the copy and its growth run on the large array; the sampled points include the old last
    // row 999 and last column 1099.
    Image copy = im;
    copy.resize(1200, 1001);
    for (int y : {0, 517, 999})
        for (int x : {0, 733, 1099})
            expectPixel(copy, x, y, patternAt(x, y));
    im.resize(3, 2);
    expectPixel(im, 2, 1, patternAt(2, 1));
}

TEST(ImageCore, FailedResizeLeavesTheImageAsItWas) {
    Image im = patternImage(3, 2);
    // A negative width must throw std::bad_alloc, and the old size and pixels must survive the
    // throw.
    EXPECT_THROW(im.resize(-1, 4), std::bad_alloc);
    EXPECT_EQ(im.getWidth(), 3);
    EXPECT_EQ(im.getHeight(), 2);
    expectPixel(im, 2, 1, patternAt(2, 1));
}

TEST(ImageCore, ZeroAndScale) {
    Image im = patternImage(3, 2);
    im.scale(0.5f);
    expectPixel(im, 2, 1, Colour3f(6.0f, 56.0f, -6.0f));

    im.zero();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expectPixel(im, x, y, Colour3f(0.0f, 0.0f, 0.0f));
}

TEST(ImageCore, AddImageClipsAtEveryEdge) {
    struct Case {
        int x0, y0;
    };
    // Offsets hang the 3 by 3 source off each edge: (-1, 2) left and bottom, (2, -2) right and
    // top, (3, 3) overlapping only the corner. (-3, 0), (4, 0), (0, -3) and (-100, -100) lie fully
    // outside, and (1, 1) fits inside.
    const Case cases[] = {{-1, 2}, {2, -2}, {3, 3}, {-3, 0}, {4, 0}, {0, -3}, {-100, -100}, {1, 1}};
    const Image src = patternImage(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset (" << c.x0 << ", " << c.y0 << ")");
        // Filling with 1000 shows that addImage adds to existing values and leaves pixels outside
        // the overlap alone.
        Image target(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                target.setPixel(x, y, Colour3f(1000.0f, 1000.0f, 1000.0f));
        target.addImage(src, c.x0, c.y0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Each target pixel maps back to a source pixel; at offset (-1, 2), target (0, 3)
                // maps to source (1, 1), expecting 1000 plus (11, 111, -11).
                const int sx = x - c.x0;
                const int sy = y - c.y0;
                Colour3f expected(1000.0f, 1000.0f, 1000.0f);
                if (sx >= 0 && sx < 3 && sy >= 0 && sy < 3)
                    expected += patternAt(sx, sy);
                expectPixel(target, x, y, expected);
            }
    }
}

TEST(ImageCore, AddImageAtMinusOneTwoTouchesOnlyTheLowerLeftCorner) {
    const Image src = patternImage(3, 3);
    Image target(4, 4);
    target.zero();
    target.addImage(src, -1, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // At offset (-1, 2) only x 0..1 and y 2..3 overlap, e.g. target (1, 3) takes source
            // (2, 1).
            if (x <= 1 && y >= 2)
                expectPixel(target, x, y, patternAt(x + 1, y - 2));
            else
                expectPixel(target, x, y, Colour3f(0.0f, 0.0f, 0.0f));
        }
}

TEST(ImageCore, DownsampleDropsPartialBlocksAndAveragesInSinglePrecision) {
    Image im = patternImage(5, 3);
    // 5 / 2 = 2 columns and 3 / 2 = 1 row; column 4 and row 2 are dropped. Block (1, 0) averages x
    // 2..3, y 0..1: (2 + 3 + 12 + 13) / 4 = 7.5.
    im.downsample(2);
    ASSERT_EQ(im.getWidth(), 2);
    ASSERT_EQ(im.getHeight(), 1);
    // (0 + 1 + 10 + 11) / 4 and so on: exact in single precision.
    expectPixel(im, 0, 0, Colour3f(5.5f, 105.5f, -5.5f));
    expectPixel(im, 1, 0, Colour3f(7.5f, 107.5f, -7.5f));
}

TEST(ImageCore, DownsampleByThreeMatchesASerialSum) {
    // Values whose sums round, so that the order of the additions and the weight matter.
    Image im(7, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            im.setPixel(x, y,
                        Colour3f(0.1f * static_cast<float>(x + 1) + 1e-3f * static_cast<float>(y),
                                 1.0f / static_cast<float>(1 + x + y), 1e7f * static_cast<float>(y % 2) + 0.37f));
    // downsample works in place, so the original is kept for the reference sums.
    const Image source = im;
    im.downsample(3);
    ASSERT_EQ(im.getWidth(), 2);
    ASSERT_EQ(im.getHeight(), 2);
    // The reference sums each 3 by 3 block row by row in float, then multiplies once by 1/9
    // rounded to float; the 1e7 in blue on odd rows makes 0.37 round, so another order or dividing
    // by 9 would change the bits.
    const float w = static_cast<float>(1.0 / 9.0);
    for (int oy = 0; oy < 2; ++oy)
        for (int ox = 0; ox < 2; ++ox) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const Colour3f& p = source.getPixel(3 * ox + i, 3 * oy + j);
                    r += p.r;
                    g += p.g;
                    b += p.b;
                }
            expectPixel(im, ox, oy, Colour3f(r * w, g * w, b * w));
        }
}

TEST(ImageCore, DownsampleByLessThanOneLeavesTheImage) {
    Image im = patternImage(3, 2);
    // A factor of 0 must leave both the size and the pixels unchanged.
    im.downsample(0);
    ASSERT_EQ(im.getWidth(), 3);
    expectPixel(im, 2, 1, patternAt(2, 1));
}

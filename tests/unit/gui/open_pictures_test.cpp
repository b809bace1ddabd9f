// OpenPictures: which picture is shown and which is the reference as pictures are added,
// paged through and closed, by scripts with their outcomes worked out by hand.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/open_pictures.h"

using namespace pellax;

namespace {

// Adds one OpenPicture per name, in the order given, with only its path set. Nothing is selected
// or marked as the reference, so the paging test can check that current() starts empty.
OpenPictures openNamed(const std::vector<std::string>& names) {
    OpenPictures pictures;
    for (const std::string& name : names) {
        OpenPicture picture;
        picture.path = name;
        pictures.add(picture);
    }
    return pictures;
}

// Lists the paths from index 0 up to size(), so a whole collection compares against a vector of
// names in one check.
std::vector<std::string> namesOf(const OpenPictures& pictures) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        names.push_back(pictures.at(i).path);
    return names;
}

// Turns an optional index into that picture's path, or "-" when there is none, so a missing shown
// picture or reference compares as a plain string.
std::string nameAt(const OpenPictures& pictures, std::optional<std::size_t> index) {
    return index ? pictures.at(*index).path : "-";
}

}  // namespace

TEST(OpenPicturesTest, ClosingKeepsTheShownPictureAndTheReferenceWhereTheyWere) {
    struct Case {
        const char* what;
        std::size_t shown, reference, closed;
        std::vector<std::string> left;
        const char* shown_after;
        const char* reference_after;
    };
    // Each row starts from a, b, c, d. Take "one before both": shown is 2 (c), the reference is 3
    // (d), and 0 (a) is closed. Both indices drop by one and still name c and d. In "the shown
    // one", closing index 1 lets c slide into the shown slot. In "the shown last one", closing
    // index 3 leaves index 3 out of range, so the new last, c, is shown.
    const Case cases[] = {
        {"one before both", 2, 3, 0, {"b", "c", "d"}, "c", "d"},
        {"one after both", 0, 1, 3, {"a", "b", "c"}, "a", "b"},
        {"the shown one: its successor", 1, 3, 1, {"a", "c", "d"}, "c", "d"},
        {"the shown last one: the new last", 3, 0, 3, {"a", "b", "c"}, "c", "a"},
        {"the reference: none left", 0, 2, 2, {"a", "b", "d"}, "a", "-"},
        {"the shown reference", 1, 1, 1, {"a", "c", "d"}, "c", "-"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh set of four, so no case inherits the selection or reference of
        // the one before.
        OpenPictures pictures = openNamed({"a", "b", "c", "d"});
        pictures.markReference(c.reference);
        pictures.select(c.shown);
        pictures.close(c.closed);
        EXPECT_EQ(namesOf(pictures), c.left) << c.what;
        EXPECT_EQ(nameAt(pictures, pictures.current()), c.shown_after) << c.what;
        EXPECT_EQ(nameAt(pictures, pictures.reference()), c.reference_after) << c.what;
        // shown() must point at the element stored at current(), and it must be null exactly when
        // current() is empty.
        EXPECT_EQ(pictures.shown(), pictures.current() ? &pictures.at(*pictures.current()) : nullptr) << c.what;
    }
    // The last one closed: nothing shown, no reference.
    OpenPictures one = openNamed({"a"});
    // Shown and reference are the same single picture, so closing it has to clear both.
    one.select(0);
    one.markReference(0);
    one.close(0);
    EXPECT_TRUE(one.empty());
    EXPECT_FALSE(one.current());
    EXPECT_FALSE(one.reference());
    EXPECT_EQ(one.shown(), nullptr);
}

TEST(OpenPicturesTest, PagingGoesRoundAndOutOfRangeIndicesChangeNothing) {
    OpenPictures pictures = openNamed({"a", "b", "c"});
    // Added, not shown yet.
    EXPECT_FALSE(pictures.current());
    // With nothing selected there is nothing to page from, so next() gives no index.
    EXPECT_FALSE(pictures.next());
    pictures.select(0);
    // Paging wraps at both ends and leaves the selection where it is. From index 0, next() gives 1
    // ("b"), and the following previous() still counts from 0 and wraps to 2 ("c").
    EXPECT_EQ(nameAt(pictures, pictures.next()), "b");
    EXPECT_EQ(nameAt(pictures, pictures.previous()), "c");
    pictures.select(2);
    // From the last index, next() wraps to 0 ("a"), and previous() gives 1 ("b").
    EXPECT_EQ(nameAt(pictures, pictures.next()), "a");
    EXPECT_EQ(nameAt(pictures, pictures.previous()), "b");
    // find() looks a picture up by its path. A path that was never added gives no index.
    EXPECT_EQ(pictures.find("b"), std::optional<std::size_t>(1));
    EXPECT_FALSE(pictures.find("e"));

    // Indices 7 and 3 lie past the end of three pictures. The expectations below require select,
    // markReference and close to ignore them: the selection stays at 2 from the select(2) above,
    // no reference is set, and all three names remain.
    pictures.select(7);
    pictures.markReference(3);
    pictures.close(3);
    EXPECT_EQ(namesOf(pictures), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(nameAt(pictures, pictures.current()), "c");
    EXPECT_FALSE(pictures.reference());

    // One picture has nothing to page to.
    OpenPictures one = openNamed({"a"});
    // A single picture has no other picture to page to, in either direction.
    one.select(0);
    EXPECT_FALSE(one.next());
    EXPECT_FALSE(one.previous());
}

TEST(OpenPicturesTest, AThumbnailFitsItsSquareWithTheAspectKept) {
    struct Case {
        int width, height, thumb_width, thumb_height;
    };
    // The larger side is brought to 48 and the aspect is kept. 96 x 48 becomes 48 x 24. 32 x 384
    // scales by 48/384 = 1/8, giving 4 x 48. 20 x 10 already fits, so it keeps its size. In 1536 x
    // 1 the height would scale to 1/32, but the test expects it to stay at 1 rather than drop to
    // 0.
    const Case cases[] = {{96, 48, 48, 24}, {32, 384, 4, 48}, {20, 10, 20, 10}, {1536, 1, 48, 1}};
    for (const Case& c : cases) {
        Image result(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                result.setPixel(x, y, Colour3f(0.5f, 0.5f, 0.5f));
        const RgbImage thumbnail = thumbnailOf(result);
        EXPECT_EQ(thumbnail.width, c.thumb_width) << c.width << " x " << c.height;
        EXPECT_EQ(thumbnail.height, c.thumb_height) << c.width << " x " << c.height;
    }
    // An empty image gives a thumbnail of width 0.
    EXPECT_EQ(thumbnailOf(Image()).width, 0);
}

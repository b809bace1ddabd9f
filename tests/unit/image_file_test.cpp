// The one entry point for HDR files: every kind back to its values, the choice of reader
// by content, memory against disk, the header lines, and bad files of each kind refused
// with a reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "image_file_fixtures.h"
#include "io/image_file.h"
#include "io/image_file_kind.h"
#include "io/omi/omi_file.h"
#include "io/picture/picture_metadata_reader.h"

using namespace pellax;

namespace {

using ImageFileKindsTest = ImageFileTest;

// The scene as a grey file holds it: each pixel's red value.
RgbPixels greyOf(RgbPixels pixels) {
    // Pixels are interleaved as three floats, so k lands on each red value. For example, {0.2,
    // 0.5, 0.9} becomes {0.2, 0.2, 0.2}.
    for (std::size_t k = 0; k < pixels.rgb.size(); k += 3)
        pixels.rgb[k + 1] = pixels.rgb[k + 2] = pixels.rgb[k];
    return pixels;
}

// Catches only FileError and returns its message; any other exception type escapes to the test.
// The loaded image is thrown away. A load that succeeds returns the "(no error)" marker, so an
// EXPECT_EQ against the expected message fails with a readable value.
std::string loadError(const std::function<LoadedImage()>& load) {
    try {
        load();
    } catch (const FileError& e) {
        return e.what();
    }
    return "(no error)";
}

// Replaces the first `from` in bytes by `to` (same length).
std::vector<unsigned char> patched(std::vector<unsigned char> bytes, const std::string& from, const std::string& to) {
    // Only the first match is patched. A missing match records a test failure without stopping the
    // test and returns the bytes unchanged. Because `to` has the same length as `from`, the file's
    // length and every later offset stay put, so only the patched field differs.
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << "no '" << from << "' to patch";
    if (at != bytes.end())
        std::copy(to.begin(), to.end(), at);
    return bytes;
}

// Each value goes through uint32 so a negative keeps its two's-complement bits, then its bytes are
// emitted low byte first. For example, 16 becomes 10 00 00 00 and 9999 (0x270F) becomes 0F 27 00
// 00, matching OpenEXR's little-endian ints.
std::string littleEndian(std::initializer_list<std::int32_t> values) {
    std::string bytes;
    for (std::int32_t v : values)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff));
    return bytes;
}

}  // namespace

// Writes each format with its own writer, loads it through the single entry point, and compares
// against the RGB that was written after the fixture's D65 white-balance step.
TEST_F(ImageFileKindsTest, EveryKindGivesBackItsValuesThroughTheWhiteBalanceStage) {
    const RgbPixels scene = testScene();
    struct Case {
        const char* file;
        std::function<void(const std::string&)> write;
        RgbPixels expected;
        double tolerance;  // of each pixel's largest value
    };
    // Half and grey cases expect the scene as those files can hold it, not the scene itself. The
    // RGBE tolerance of 1/128 follows from the largest component's mantissa lying in 128..255, so
    // one mantissa step is at most 1/128 of that component.
    const Case cases[] = {
        {"float.exr", [&](const std::string& p) { writeExr(p, scene); }, scene, 1e-4},
        {"float.tif", [&](const std::string& p) { writeWithOiio(p, scene, OIIO::TypeDesc::FLOAT, 3, "zip"); }, scene,
         1e-4},
        {"half.tif", [&](const std::string& p) { writeWithOiio(p, scene, OIIO::TypeDesc::HALF, 3, "lzw"); },
         roundedToHalf(scene), 1e-4},
        {"grey.tif", [&](const std::string& p) { writeWithOiio(p, scene, OIIO::TypeDesc::FLOAT, 1); }, greyOf(scene),
         1e-4},
        {"little.pfm", [&](const std::string& p) { writeFileBytes(p, pfmBytes(scene, false, false)); }, scene, 1e-4},
        {"big.pfm", [&](const std::string& p) { writeFileBytes(p, pfmBytes(scene, false, true)); }, scene, 1e-4},
        {"grey.pfm", [&](const std::string& p) { writeFileBytes(p, pfmBytes(scene, true, false)); }, greyOf(scene),
         1e-4},
        // 8-bit mantissas sharing the largest component's exponent.
        {"rle.hdr", [&](const std::string& p) { writeWithOiio(p, scene, OIIO::TypeDesc::FLOAT); }, scene, 1.0 / 128},
        {"flat.hdr", [&](const std::string& p) { writeFileBytes(p, flatRadianceBytes()); },
         RgbPixels{2, 1, {1.0f, 0.5f, 0.25f, 3.125f, 1.5625f, 0.0f}}, 1e-4},
    };
    for (const Case& c : cases) {
        // Tags every failure inside this iteration with the case's file name.
        SCOPED_TRACE(c.file);
        c.write(path(c.file));
        const LoadedImage loaded = loadImageFile(path(c.file));
        // RGB formats carry no supersampling and default to the D65 white, unlike the .omi file
        // checked in HeaderLinesOfEachKind.
        EXPECT_EQ(loaded.info.supersample_factor, 1);
        EXPECT_EQ(loaded.info.default_white_x, D65_WHITE_X);
        EXPECT_EQ(loaded.info.default_white_y, D65_WHITE_Y);
        expectRgbNear(whiteBalancedD65(loaded.xyz), c.expected, c.tolerance);
    }
}

// The comparison is exact, not within a tolerance: float data from EXR, big-endian PFM and float
// TIFF must convert to bit-identical XYZ.
TEST_F(ImageFileKindsTest, OneSceneInEveryFloatFormatLoadsToTheSameXyz) {
    const RgbPixels scene = testScene();
    writeExr(path("a.exr"), scene);
    writeFileBytes(path("a.pfm"), pfmBytes(scene, false, true));
    writeWithOiio(path("a.tif"), scene, OIIO::TypeDesc::FLOAT);
    const Image exr = loadImageFile(path("a.exr")).xyz;
    for (const char* other : {"a.pfm", "a.tif"}) {
        const Image xyz = loadImageFile(path(other)).xyz;
        // ASSERT rather than EXPECT, so the pixel loop never reads past a shorter image.
        ASSERT_EQ(xyz.numPixels(), exr.numPixels()) << other;
        for (std::size_t k = 0; k < xyz.numPixels(); ++k) {
            EXPECT_EQ(xyz.data()[k].r, exr.data()[k].r) << other << " pixel " << k;
            EXPECT_EQ(xyz.data()[k].g, exr.data()[k].g) << other << " pixel " << k;
            EXPECT_EQ(xyz.data()[k].b, exr.data()[k].b) << other << " pixel " << k;
        }
    }
}

TEST_F(ImageFileKindsTest, HeaderLinesOfEachKind) {
    const RgbPixels scene = testScene();
    // Stored as 12 x 8 with supersample factor 2, so the header lines report 12/2 = 6 by 8/2 = 4.
    // The loaded picture itself keeps the stored 12 pixels of width.
    Image stored(12, 8);
    stored.zero();
    writeOmiFile(path("in.omi"), stored, 2, 1234.5);
    writeFileBytes(path("in.pfm"), pfmBytes(scene, true, false));
    writeWithOiio(path("in.tif"), scene, OIIO::TypeDesc::HALF, 3, "lzw");
    writeWithOiio(path("in.hdr"), scene, OIIO::TypeDesc::FLOAT);
    writeFileBytes(path("flat.hdr"), flatRadianceBytes());
    struct Case {
        const char* file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"in.omi",
         {"width: 6", "height: 4", "supersample_factor: 2", "num_samples: 1234.5", "kind: OMI", "channels: X, Y, Z",
          "channel_type: float", "compression: none"}},
        {"in.pfm", {"kind: PFM", "width: 8", "height: 2", "channels: Y", "channel_type: float", "compression: none"}},
        {"in.tif",
         {"kind: TIFF", "width: 8", "height: 2", "channels: R, G, B", "channel_type: half", "compression: lzw"}},
        {"in.hdr",
         {"kind: Radiance HDR", "width: 8", "height: 2", "channels: R, G, B",
          "channel_type: RGBE (8-bit mantissas, shared exponent)", "compression: RLE"}},
        {"flat.hdr",
         {"kind: Radiance HDR", "width: 2", "height: 1", "channels: R, G, B",
          "channel_type: RGBE (8-bit mantissas, shared exponent)", "compression: none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The full load and the header-only read must give the same lines, in the same order, for
        // every kind.
        EXPECT_EQ(imageFileInfoLines(loadImageFile(path(c.file)).info), c.lines);
        EXPECT_EQ(imageFileInfoLines(readImageFileInfo(path(c.file))), c.lines);
    }
    // An .omi file keeps its picture as stored and the equal-energy white.
    const LoadedImage omi = loadImageFile(path("in.omi"));
    EXPECT_EQ(omi.xyz.getWidth(), 12);
    EXPECT_EQ(omi.info.supersample_factor, 2);
    // The default white for .omi is the equal-energy white x = 1/3, where the formats in the
    // earlier test use D65.
    EXPECT_EQ(omi.info.default_white_x, 1.0f / 3.0f);
}

TEST_F(ImageFileKindsTest, TheReaderFollowsTheContentNotTheName) {
    const RgbPixels scene = testScene();
    // Each name deliberately claims a different kind than the bytes, so these three checks pass
    // only if the reader is chosen by content.
    writeExr(path("exr.hdr"), scene);
    writeFileBytes(path("pfm.tif"), pfmBytes(scene, false, false));
    Image stored(2, 2);
    stored.zero();
    writeOmiFile(path("omi.exr"), stored, 1, 1.0);
    EXPECT_EQ(loadImageFile(path("exr.hdr")).info.kind, ImageFileKind::OpenExr);
    EXPECT_EQ(loadImageFile(path("pfm.tif")).info.kind, ImageFileKind::Pfm);
    EXPECT_EQ(loadImageFile(path("omi.exr")).info.kind, ImageFileKind::Omi);

    // Bytes of no kind: the reader the name asks for says what is wrong; .omi as before.
    struct Case {
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"bad.omi", "Invalid Image File: magic number invalid"},
        {"bad", "Invalid Image File: magic number invalid"},
        {"bad.txt",
         "the file is of no kind Pellax reads: it reads .omi, .exr, .hdr, .pic, .pfm, .tif, .tiff, .avif, "
         ".heic, .heif, .hif, .jxl files"},
        {"bad.exr", "the file is not a valid OpenEXR file: it does not begin like one"},
        {"bad.avif", "the file is not a valid AVIF file: it does not begin like one"},
        {"bad.HEIC", "the file is not a valid HEIF file: it does not begin like one"},
        {"bad.jxl", "the file is not a valid JPEG XL file: it does not begin like one"},
        {"bad.PIC", "the file is not a valid Radiance HDR file: it does not begin like one"},
        {"bad.pfm", "the file is not a valid PFM file: it does not begin like one"},
        {"bad.tiff", "the file is not a valid TIFF file: it does not begin like one"},
    };
    // Every file gets the same twelve bytes, which match no kind, so the message depends only on
    // the name. .omi and a name without an extension both reach the .omi reader. An unknown
    // extension lists the readable ones. A known extension, in any letter case, gets that reader's
    // complaint.
    for (const Case& c : cases) {
        // Twelve bytes of plain text that begin like no supported kind.
        writeFileBytes(path(c.file), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
        EXPECT_EQ(loadError([&] { return loadImageFile(path(c.file)); }), c.message) << c.file;
    }
    // A picture of a common kind that is not HDR is named, whatever its name says.
    writeFileBytes(path("photo.exr.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13});
    // The bytes start with the eight-byte PNG signature. The content is named even though the name
    // ends in .exr before .png.
    EXPECT_EQ(loadError([&] { return loadImageFile(path("photo.exr.png")); }),
              "the file is a PNG file, which Pellax does not read: it reads .omi, .exr, .hdr, .pic, .pfm, .tif, .tiff, "
              ".avif, .heic, .heif, .hif, .jxl files");
    // The path is quoted back, followed by the system's reason in parentheses.
    EXPECT_EQ(loadError([&] { return loadImageFile(path("missing.exr")); }),
              "Failed to open file '" + path("missing.exr") + "' for reading. (No such file or directory)");
    // A folder given as a file is named as one, whatever its name says.
    ASSERT_EQ(mkdir(path("folder.exr").c_str(), 0755), 0);
    // mkdir succeeded above, so opening this name finds a directory rather than a file.
    EXPECT_EQ(loadError([&] { return loadImageFile(path("folder.exr")); }),
              "Failed to open file '" + path("folder.exr") + "' for reading. (it is a folder)");
}

// The table of kinds read both ways: every extension of a kind, in any case and after a
// folder with a dot, names that kind, and no two kinds share a name or an extension.
TEST(ImageFileKindTable, EveryExtensionNamesItsOwnKind) {
    // Sets detect duplicates: insert's .second is false when the name or extension was already
    // present in any kind.
    std::set<std::string> names, extensions;
    for (const ImageFileKind kind : imageFileKinds()) {
        EXPECT_TRUE(names.insert(imageFileKindName(kind)).second) << imageFileKindName(kind);
        // ASSERT, because a kind with no extension could never be named by a file and the checks
        // below would silently pass.
        ASSERT_FALSE(imageFileKindExtensions(kind).empty()) << imageFileKindName(kind);
        for (const std::string& extension : imageFileKindExtensions(kind)) {
            EXPECT_TRUE(extensions.insert(extension).second) << extension;
            std::string upper = extension;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The dot in the folder "a.b" must not be taken as the extension; only the last path
            // component counts.
            EXPECT_EQ(imageFileKindOfName("a.b/picture." + extension), kind) << extension;
            EXPECT_EQ(imageFileKindOfName("picture." + upper), kind) << upper;
        }
    }
    EXPECT_EQ(imageFileKindOfName("picture.png"), std::nullopt);
    // An extension on a folder does not name the file inside it.
    EXPECT_EQ(imageFileKindOfName("folder.exr/picture"), std::nullopt);
}

// The ISO base media files tell AVIF from HEIF by the brands of their first box (an AVIF
// brand wins, as AVIF files carry HEIF's 'mif1' too); JPEG XL comes bare or in its container.
TEST(ImageFileKindTable, CodedPicturesAreKnownByTheirFirstBytes) {
    // Builds an ISO BMFF 'ftyp' box: a four-byte big-endian size, "ftyp", the major brand, a
    // zeroed four-byte minor version, then the compatible brands. The size counts its own four
    // bytes plus the body and is written into the low byte only. For example, ftyp("avif",
    // "mif1miaf") has a 20-byte body and a size of 24.
    auto ftyp = [](const std::string& major, const std::string& compatible) {
        const std::string body = "ftyp" + major + std::string(4, '\0') + compatible;
        return std::string({0, 0, 0, static_cast<char>(4 + body.size())}) + body;
    };
    struct Case {
        std::string bytes;
        std::optional<ImageFileKind> kind;
    };
    // The 'mif1' + "avif" case is HEIF because the box size covers only 16 bytes, so the trailing
    // brand lies outside it. The JPEG XL cases are the bare codestream signature FF 0A and the
    // 12-byte signature box. The last case cuts that box to 10 bytes and matches no kind.
    const Case cases[] = {
        {ftyp("avif", "mif1miaf"), ImageFileKind::Avif},
        {ftyp("mif1", "miafavif"), ImageFileKind::Avif},
        {ftyp("avis", "msf1"), ImageFileKind::Avif},
        {ftyp("heic", "mif1heic"), ImageFileKind::Heif},
        {ftyp("mif1", "heic"), ImageFileKind::Heif},
        {ftyp("isom", "mp41"), std::nullopt},
        {ftyp("mif1", "") + "avif", ImageFileKind::Heif},  // a brand after the box's end
        {std::string("\xff\x0a\xfa", 3), ImageFileKind::JpegXl},
        {std::string("\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12), ImageFileKind::JpegXl},
        {std::string("\0\0\0\x0cJXL \x0d\x0a", 10), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // Streams the raw bytes into the failure message to identify the case.
        EXPECT_EQ(imageFileKindOfContent(bytes, c.bytes.size()), c.kind) << c.bytes;
    }
}

TEST_F(ImageFileKindsTest, MemoryAndDiskGiveTheSamePicture) {
    const RgbPixels scene = testScene();
    Image stored(3, 2);
    // Pixel k holds (0.5k, 1, 2), so every pixel differs and a reordering between the two paths
    // would show.
    for (std::size_t k = 0; k < stored.numPixels(); ++k)
        stored.data()[k] = Colour3f(0.5f * static_cast<float>(k), 1.0f, 2.0f);
    writeOmiFile(path("in.omi"), stored, 1, 8.0);
    writeExr(path("in.exr"), scene);
    writeFileBytes(path("in.pfm"), pfmBytes(scene, false, false));
    writeWithOiio(path("in.tif"), scene, OIIO::TypeDesc::FLOAT);
    writeWithOiio(path("in.hdr"), scene, OIIO::TypeDesc::FLOAT);
    for (const char* file : {"in.omi", "in.exr", "in.pfm", "in.tif", "in.hdr"}) {
        SCOPED_TRACE(file);
        const std::vector<unsigned char> bytes = readFileBytes(path(file));
        const LoadedImage from_disk = loadImageFile(path(file));
        // The disk path is passed along with the bytes, so anything taken from the name matches
        // the disk load.
        const LoadedImage from_memory = loadImageFileFromMemory(bytes.data(), bytes.size(), path(file));
        EXPECT_EQ(imageFileInfoLines(from_memory.info), imageFileInfoLines(from_disk.info));
        ASSERT_EQ(from_memory.xyz.numPixels(), from_disk.xyz.numPixels());
        // Compared bytewise, so the two paths must agree to the bit, not just within a tolerance.
        EXPECT_EQ(
            std::memcmp(from_memory.xyz.data(), from_disk.xyz.data(), from_disk.xyz.numPixels() * sizeof(Colour3f)), 0);
    }
}

TEST_F(ImageFileKindsTest, BadFilesAreRefusedWithAReason) {
    const RgbPixels scene = testScene();
    writeExr(path("in.exr"), scene);
    ExrLayout tiles;
    // One-pixel tiles give the largest number of tiles for a patched window, testing tile tables
    // rather than scanlines.
    tiles.tiled = true;
    tiles.tile_size = 1;
    writeExr(path("tiles.exr"), scene, tiles);
    writeWithOiio(path("in.tif"), scene, OIIO::TypeDesc::FLOAT, 3, "zip");
    writeWithOiio(path("in.hdr"), scene, OIIO::TypeDesc::FLOAT);
    const std::vector<unsigned char> exr = readFileBytes(path("in.exr")), tiled = readFileBytes(path("tiles.exr"));
    const std::vector<unsigned char> tif = readFileBytes(path("in.tif")), hdr = readFileBytes(path("in.hdr"));
    const std::vector<unsigned char> pfm = pfmBytes(scene, false, false);
    auto firstHalf = [](const std::vector<unsigned char>& bytes) {
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    };
    // Scrambles everything past the first `keep` bytes.
    auto scrambled = [](std::vector<unsigned char> bytes, std::size_t keep) {
        // Each kept-past byte k becomes byte * 73 + k modulo 256. The first `keep` bytes are
        // untouched, so the header still parses and only the data that follows is garbage.
        for (std::size_t k = keep; k < bytes.size(); ++k)
            bytes[k] = static_cast<unsigned char>(bytes[k] * 73 + k);
        return bytes;
    };
    // The EXR attribute layout: name, NUL, type name, NUL, then a byte size of 16 (four int32s).
    // Followed by {0, 0, 7, 1} it is the box from (0,0) to (7,1), an 8 x 2 picture. Patched to {0,
    // 0, 9999, 9999} it claims 10000 x 10000.
    const std::string window =
        "dataWindow" + std::string(1, '\0') + "box2i" + std::string(1, '\0') + littleEndian({16});
    const std::string display =
        "displayWindow" + std::string(1, '\0') + "box2i" + std::string(1, '\0') + littleEndian({16});
    const std::string text_pfm(pfm.begin(), pfm.end());

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string reason;  // a part of the message
    };
    // Reasons show how each file is refused. "truncated" means the header claims more pixels than
    // the file's bytes can hold. "more than Pellax" means a size past a fixed limit. A format name
    // means the format's own reader failed. The HDR patch changes the run-length scanline width 00
    // 08 to 00 09. The TIFF message's number is 13000 × 13000 × 3 channels × 4 bytes = 2028000000.
    const Case cases[] = {
        {"exr truncated", firstHalf(exr), "OpenEXR"},
        {"exr corrupt pixels", scrambled(exr, exr.size() - 60), "OpenEXR"},
        {"exr data window of 10000 x 10000 in a small file",
         patched(exr, window + littleEndian({0, 0, 7, 1}), window + littleEndian({0, 0, 9999, 9999})), "truncated"},
        {"exr 1 x 1 tiles over 10000 x 10000",
         patched(tiled, window + littleEndian({0, 0, 7, 1}), window + littleEndian({0, 0, 9999, 9999})), "truncated"},
        {"exr data window of 20000 x 20000",
         patched(exr, window + littleEndian({0, 0, 7, 1}), window + littleEndian({0, 0, 19999, 19999})),
         "more than Pellax"},
        {"exr display window beyond the limits",
         patched(exr, display + littleEndian({0, 0, 7, 1}), display + littleEndian({0, 0, 29999, 1})),
         "more than Pellax"},
        {"exr data window beyond the limits",
         patched(exr, window + littleEndian({0, 0, 7, 1}), window + littleEndian({0, 0, 7, 25000})), "OpenEXR"},
        {"tiff truncated", firstHalf(tif), "TIFF"},
        {"tiff corrupt pixels", scrambled(tif, 16), "TIFF"},
        {"hdr truncated", firstHalf(hdr), "Radiance HDR"},
        {"hdr scanline of the wrong width",
         patched(hdr, std::string("\x02\x02\x00\x08", 4), std::string("\x02\x02\x00\x09", 4)), "Radiance HDR"},
        {"hdr 100000 pixels a side", patched(hdr, "-Y 2 +X 8", "-Y 2 +X 100000"), "more than Pellax"},
        {"pfm truncated", firstHalf(pfm), "truncated"},
        {"pfm 20000 x 20000 in a small file",
         [&] {
             // Puts a new header, claiming 20000 x 8000 with a negative (little-endian) scale, in
             // front of the original pixel bytes.
             const std::string text = "PF\n20000 8000\n-1.0\n" + text_pfm.substr(13);
             return std::vector<unsigned char>(text.begin(), text.end());
         }(),
         "truncated"},
        {"pfm no size", patched(pfm, "8 2", "x y"), "PFM"},
        // 13000 x 13000 float pixels (2 GB) claimed by a file of some hundred bytes: refused
        // from the file's length where that bounds what its strip can decode to, else when
        // the first strip fails to decode.
        {"tiff 13000 x 13000 uncompressed", floatTiffBytes(13000, 13000, 1, std::vector<unsigned char>(12)),
         "truncated: its header describes 2028000000 bytes"},
        {"tiff 13000 x 13000 deflated", floatTiffBytes(13000, 13000, 8, std::vector<unsigned char>(100, 7)),
         "truncated: its header describes 2028000000 bytes"},
        {"tiff 13000 x 13000 zstd", floatTiffBytes(13000, 13000, 50000, std::vector<unsigned char>(100, 7)), "TIFF"},
    };
    // The hand-made TIFF itself is one Pellax reads.
    writeFileBytes(path("honest.tif"), floatTiffBytes(1, 1, 1, std::vector<unsigned char>(12)));
    // Shows that floatTiffBytes makes a readable TIFF, so the 13000 x 13000 cases fail only
    // because of their claimed size.
    EXPECT_EQ(loadImageFile(path("honest.tif")).info.width, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the one name "bad", which has no extension, so the refusal comes from
        // the content.
        writeFileBytes(path("bad"), c.bytes);
        const std::string message = loadError([&] { return loadImageFile(path("bad")); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // Loading from memory must refuse with exactly the same message as loading from disk.
        EXPECT_EQ(loadError([&] { return loadImageFileFromMemory(c.bytes.data(), c.bytes.size(), path("bad")); }),
                  message);
        // The header lines alone (info) refuse a header that claims more than the file holds.
        if (c.reason.rfind("truncated", 0) == 0) {
            // Wrapped to return a LoadedImage only so loadError can be reused; the image part is
            // empty.
            EXPECT_EQ(loadError([&] { return LoadedImage{Image(), readImageFileInfo(path("bad")), {}}; }), message);
        }
        // A header that lies is refused before any allocation from it when only the
        // metadata of the picture is read, too (a look taken from an EXR).
        if (std::string(c.name).rfind("exr", 0) == 0 && c.reason != "OpenEXR") {
            try {
                readPictureMetadata(path("bad"));
                // Reached only if readPictureMetadata returns normally, which counts as a failure.
                ADD_FAILURE() << "the metadata of a lying header was read";
            } catch (const FileError& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            }
        }
    }
}

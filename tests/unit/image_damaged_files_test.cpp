// Damaged and hostile files through the one loader: headers that read one way to one of
// OpenEXR's readers and another way to the other, headers that claim far more pixels than
// the file holds, and paths that are no regular file. The flipped copies of real files run
// under valgrind too (tests/CMakeLists.txt), which sees writes inside the libraries.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <omp.h>

#include <OpenEXR/ImfOpaqueAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTiledOutputFile.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/exr_test_files.h"
#include "core/image_size_limits.h"
#include "image_file_fixtures.h"
#include "io/image_file.h"
#include "io/omi/omi_file.h"

using namespace pellax;

namespace {

using DamagedFileTest = ImageFileTest;

// The message a load ends with, or "(loaded)".
std::string loadOutcome(const std::function<void()>& load) {
    try {
        load();
    } catch (const FileError& e) {
        return e.what();
    }
    return "(loaded)";
}

RgbPixels ramp(int width, int height) {
    RgbPixels pixels{width, height, {}};
    for (int k = 0; k < width * height; ++k)
        pixels.rgb.insert(pixels.rgb.end(), {0.01f * static_cast<float>(k % 97), 0.5f, 2.0f});
    return pixels;
}

// ACES primaries: their green x of 0 puts zero bytes in the attribute's value, where the
// core library, told a longer size, stops parsing and falls back to a 64 x 64 picture.
Imf::Chromaticities acesPrimaries() {
    return Imf::Chromaticities(Imath::V2f(0.7347f, 0.2653f), Imath::V2f(0.0f, 1.0f), Imath::V2f(0.0001f, -0.077f),
                               Imath::V2f(0.32168f, 0.33767f));
}

// A 100 x 70 RLE picture with chromaticities, as a renderer writes it.
std::vector<unsigned char> chromaticitiesFile(const std::string& path) {
    ExrLayout layout;
    layout.type = Imf::HALF;
    layout.compression = Imf::RLE_COMPRESSION;
    layout.chromaticities = acesPrimaries();
    writeExr(path, ramp(100, 70), layout);
    return readFileBytes(path);
}

bool loadedWhole(const LoadedImage& loaded) {
    return imageSizeAllowed(loaded.xyz.getWidth(), loaded.xyz.getHeight()) && loaded.info.supersample_factor >= 1 &&
           loaded.xyz.getWidth() / loaded.info.supersample_factor == loaded.info.width &&
           loaded.xyz.getHeight() / loaded.info.supersample_factor == loaded.info.height;
}

}  // namespace

TEST_F(DamagedFileTest, AnAttributeSizeThatLiesIsRefusedBeforeEitherExrReaderSeesIt) {
    const std::vector<unsigned char> good = chromaticitiesFile(path("good.exr"));
    ASSERT_EQ(loadImageFile(path("good.exr")).info.width, 100);
    struct Case {
        const char* name;
        const char* attribute;
        const char* type;
        std::uint32_t size;
    };
    const Case cases[] = {
        // The C++ library reads 32 bytes and a 100 x 70 RLE picture, the core library skips
        // on and sees 64 x 64 ZIP: the picture was sized from one and filled by the other.
        {"chromaticities of 128 bytes", "chromaticities", "chromaticities", 128},
        {"chromaticities of 31 bytes", "chromaticities", "chromaticities", 31},
        {"a data window of 17 bytes", "dataWindow", "box2i", 17},
        {"a compression of 0 bytes", "compression", "compression", 0},
        {"a channel list one byte short", "channels", "chlist", 3 * 18},
        {"a channel list of 2 GB", "channels", "chlist", 0x7ffffff0u},
        {"a negative size", "lineOrder", "lineOrder", 0xffffffffu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = good;
        putLittleEndian32(bytes, exrAttributeSizeAt(bytes, c.attribute, c.type), c.size);
        writeFileBytes(path("lie.exr"), bytes);
        const std::string message = loadOutcome([&] { loadImageFile(path("lie.exr")); });
        EXPECT_NE(
            message.find("the OpenEXR file's header is damaged: its attribute '" + std::string(c.attribute) + "'"),
            std::string::npos)
            << message;
        EXPECT_EQ(loadOutcome([&] { readImageFileInfo(path("lie.exr")); }), message);
    }
}

TEST_F(DamagedFileTest, AStringOrUnknownAttributeMayNotClaimMoreThanTheFileHolds) {
    // Written by OpenEXR, then made to claim 2 GB: the libraries would allocate it.
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque" : "string");
        Imf::Header header(4, 4);
        header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
        if (opaque)
            header.insert("blob", Imf::OpaqueAttribute("pellaxTestType"));
        else
            header.insert("owner", Imf::StringAttribute("someone"));
        {
            std::vector<float> y(16, 1.0f);
            Imf::FrameBuffer frame;
            frame.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(y.data()), 4, 16));
            Imf::OutputFile out(path("in.exr").c_str(), header);
            out.setFrameBuffer(frame);
            out.writePixels(4);
        }
        std::vector<unsigned char> bytes = readFileBytes(path("in.exr"));
        putLittleEndian32(bytes,
                          exrAttributeSizeAt(bytes, opaque ? "blob" : "owner", opaque ? "pellaxTestType" : "string"),
                          0x7ffffff0u);
        const std::string message = loadOutcome([&] { loadImageFileFromMemory(bytes.data(), bytes.size(), "in.exr"); });
        EXPECT_NE(message.find("says it holds 2147483632 bytes, and"), std::string::npos) << message;
    }
}

// Every byte of the headers, the chunk tables and the first block of real files, changed in
// turn: the loader refuses the file or gives a picture of the size its description says.
// Under valgrind a write past a buffer inside OpenEXR or OpenImageIO fails the run.
TEST_F(DamagedFileTest, FlippedCopiesOfRealFilesAreRefusedOrReadWhole) {
    // Thousands of tiny pictures: a team of threads woken for each costs more than the rest.
    omp_set_num_threads(1);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    files.emplace_back("rle with chromaticities", chromaticitiesFile(path("chromaticities.exr")));
    ExrLayout tiles;
    tiles.tiled = true;
    tiles.levels = Imf::MIPMAP_LEVELS;
    tiles.compression = Imf::PIZ_COMPRESSION;
    tiles.data_x = 2;
    tiles.display_window = Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(11, 3));
    writeExr(path("tiles.exr"), ramp(8, 4), tiles);
    files.emplace_back("tiled mip-map piz", readFileBytes(path("tiles.exr")));
    writeExrParts(path("parts.exr"), 4, 2,
                  {{"depth", {{"Z", testPlane(4, 2, 1)}}},
                   {"beauty", {{"R", testPlane(4, 2, 2)}, {"G", testPlane(4, 2, 3)}, {"B", testPlane(4, 2, 4)}}}});
    files.emplace_back("two parts", readFileBytes(path("parts.exr")));
    writeWithOiio(path("in.tif"), ramp(8, 4), OIIO::TypeDesc::FLOAT, 3, "zip");
    files.emplace_back("in.tif", readFileBytes(path("in.tif")));
    writeWithOiio(path("in.hdr"), ramp(8, 4), OIIO::TypeDesc::FLOAT);
    files.emplace_back("in.hdr", readFileBytes(path("in.hdr")));

    for (const auto& [name, good] : files) {
        SCOPED_TRACE(name);

        ASSERT_TRUE(loadedWhole(loadImageFileFromMemory(good.data(), good.size(), name)));
        // The headers and tables come first; the rest is pixel data, of which the start will do.
        const std::size_t span = std::min<std::size_t>(good.size(), 700);
        for (std::size_t at = 0; at < span; ++at) {
            for (const unsigned char value :
                 {static_cast<unsigned char>(good[at] ^ 0xff), static_cast<unsigned char>(0x80)}) {
                if (value == good[at])
                    continue;
                std::vector<unsigned char> bytes = good;
                bytes[at] = value;
                try {
                    EXPECT_TRUE(loadedWhole(loadImageFileFromMemory(bytes.data(), bytes.size(), name)))
                        << "byte " << at << " = " << int(value);
                } catch (const FileError&) {
                }
            }
        }
    }
}

namespace {

// A tiled OpenEXR file of one uncompressed 20000 x 8947 tile whose block says it holds no
// bytes: the C++ library decodes it to a black picture.
std::vector<unsigned char> emptyTileExr(const std::string& path) {
    {
        Imf::Header header(20000, 8947);
        header.compression() = Imf::NO_COMPRESSION;
        for (const char* name : {"R", "G", "B"})
            header.channels().insert(name, Imf::Channel(Imf::HALF));
        header.setTileDescription(Imf::TileDescription(16384, 16384));
        Imf::TiledOutputFile out(path.c_str(), header);  // closed with no tile written
    }
    std::vector<unsigned char> bytes = readFileBytes(path);
    // Two tiles (16384 wide): both table entries point at one block each, of 0 bytes.
    const std::size_t table = bytes.size() - 16;
    for (int tile = 0; tile < 2; ++tile) {
        putLittleEndian64(bytes, table + 8 * static_cast<std::size_t>(tile), bytes.size());
        bytes.resize(bytes.size() + 20, 0);
        putLittleEndian32(bytes, bytes.size() - 20, static_cast<std::uint32_t>(tile));
    }
    return bytes;
}

// An OpenEXR file whose renderer stopped after the first of its blocks.
std::vector<unsigned char> unfinishedExr(const std::string& path, int side, Imf::Compression compression, int rows) {
    {
        Imf::Header header(side, side);
        header.compression() = compression;
        for (const char* name : {"R", "G", "B"})
            header.channels().insert(name, Imf::Channel(Imf::HALF));
        std::vector<half> values(static_cast<std::size_t>(side) * static_cast<std::size_t>(rows) * 3, half(0.5f));
        Imf::FrameBuffer frame;
        const char* names[] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c)
            frame.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(values.data() + c), 6,
                                              6 * static_cast<std::size_t>(side)));
        Imf::OutputFile out(path.c_str(), header);
        out.setFrameBuffer(frame);
        out.writePixels(rows);
    }
    return readFileBytes(path);
}

// A 1 x 1 picture in a display window of `side` x `side`.
std::vector<unsigned char> paddedExr(const std::string& path, int side) {
    ExrLayout layout;
    layout.type = Imf::HALF;
    layout.display_window = Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(side - 1, side - 1));
    writeExr(path, ramp(1, 1), layout);
    return readFileBytes(path);
}

std::vector<unsigned char> textBytes(const std::string& text, std::size_t size, unsigned char fill) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.resize(std::max(size, bytes.size()), fill);
    return bytes;
}

// Set in the environment of a child run of one test (see runLimitedChild).
constexpr const char* LIMITED_CHILD = "PELLAX_TEST_LIMITED_CHILD";

// Runs this test program again for the one test `name`, with LIMITED_CHILD set: a fresh
// process, without the library thread pools a fork would leave behind. Its exit status,
// or -1 when it did not exit.
// Unused in a sanitised build, where the address-space limit cannot hold.
[[maybe_unused]] int runLimitedChild(const std::string& name) {
    const std::string filter = "--gtest_filter=" + name;
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setenv(LIMITED_CHILD, "1", 1);
        execl("/proc/self/exe", "limited-child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(101);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The process's address space now, from /proc/self/status (kB), 0 when unknown.
long long addressSpaceKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoll(line.substr(7));
    return 0;
}

}  // namespace

// A few hundred bytes may claim gigabytes of pixels. Each file here is refused from what it
// holds before the picture is allocated; in a child process whose address space leaves
// room for far less than any of the claims, each load still ends in that refusal.
TEST_F(DamagedFileTest, ClaimsOfPixelsTheFileDoesNotHoldAreRefusedBeforeAllocation) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string reason;  // a part of the message
    };
    const Case cases[] = {
        {"exr tiles of 20000 x 8947 that hold nothing", emptyTileExr(path("empty.exr")),
         "the OpenEXR file is truncated: its header describes 1073640000 bytes of pixels, more than its 40 bytes"},
        {"exr of 13000 x 13000 with one block written",
         unfinishedExr(path("dwab.exr"), 13000, Imf::DWAB_COMPRESSION, 256),
         "50 of the 51 blocks of pixels are missing"},
        {"exr of 300 x 300 stopped after 32 rows", unfinishedExr(path("zip.exr"), 300, Imf::ZIP_COMPRESSION, 32),
         "17 of the 19 blocks of pixels are missing"},
        {"exr display window of 13000 x 13000 around one pixel", paddedExr(path("padded.exr"), 13000),
         "display window (13000 x 13000) is far larger than its data window (1 x 1)"},
        {"tiff zstd tile of 20000 x 8960 in 270 bytes",
         floatTiffBytes(20000, 8947, 50000, std::vector<unsigned char>(100, 7), true),
         "the TIFF file is truncated: its header describes 2150400000 bytes"},
        {"tiff deflate at 4000:1", floatTiffBytes(13000, 13000, 8, std::vector<unsigned char>(507000, 7)),
         "the TIFF file is truncated: its header describes 2028000000 bytes"},
        {"tiff lzma tile of 20000 x 8960", floatTiffBytes(20000, 8947, 34925, std::vector<unsigned char>(100, 7), true),
         "blocks of pixels decode to 2150400000 bytes each"},
        {"radiance of 13000 x 13000 in 100 bytes",
         textBytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 13000 +X 13000\n", 100, 2),
         "the Radiance HDR file is truncated: its header describes 13000 scanlines of 13000 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path("claim"), c.bytes);
        const std::string message = loadOutcome([&] { loadImageFile(path("claim")); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(loadOutcome([&] { loadImageFileFromMemory(c.bytes.data(), c.bytes.size(), path("claim")); }),
                  message);
    }

    // Again in a fresh process of this program whose address space may grow by 768 MB
    // only, less than any of the claims: its exit status counts the loads that did not end
    // in a FileError (a failed allocation, or a picture).
    if (std::getenv(LIMITED_CHILD)) {
        const long long now_kb = addressSpaceKb();
        const rlim_t limit = static_cast<rlim_t>((now_kb + 768 * 1024) * 1024);
        const struct rlimit bound = {limit, limit};
        if (now_kb == 0 || setrlimit(RLIMIT_AS, &bound) != 0)
            _exit(100);
        int failures = 0;
        for (const Case& c : cases) {
            try {
                loadImageFileFromMemory(c.bytes.data(), c.bytes.size(), c.name);
                ++failures;
            } catch (const FileError&) {
            } catch (const std::bad_alloc&) {
                ++failures;
            }
        }
        _exit(failures);
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space far beyond any limit set here";
#else
    EXPECT_EQ(runLimitedChild("DamagedFileTest.ClaimsOfPixelsTheFileDoesNotHoldAreRefusedBeforeAllocation"), 0)
        << "loads that allocated or read before refusing";
#endif
}
// The codecs' bounds leave room for real files at their most compressible: a picture of one
// value in every OpenEXR compression, and in the TIFF compressions OpenImageIO writes.
TEST_F(DamagedFileTest, PicturesOfOneValueInEveryCompressionAreRead) {
    const RgbPixels black{256, 256, std::vector<float>(256 * 256 * 3, 0.0f)};
    for (const Imf::Compression compression :
         {Imf::NO_COMPRESSION, Imf::RLE_COMPRESSION, Imf::ZIPS_COMPRESSION, Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION,
          Imf::PXR24_COMPRESSION, Imf::B44_COMPRESSION, Imf::B44A_COMPRESSION, Imf::DWAA_COMPRESSION,
          Imf::DWAB_COMPRESSION}) {
        for (const bool tiled : {false, true}) {
            SCOPED_TRACE(std::to_string(int(compression)) + (tiled ? " tiled" : ""));
            ExrLayout layout;
            layout.type = Imf::HALF;
            layout.compression = compression;
            layout.tiled = tiled;
            layout.tile_size = 256;
            writeExr(path("black.exr"), black, layout);
            EXPECT_EQ(loadImageFile(path("black.exr")).xyz.getPixel(255, 255).g, 0.0f);
        }
    }
    for (const char* compression : {"zip", "lzw", "packbits", "zstd", "none"}) {
        SCOPED_TRACE(compression);
        writeWithOiio(path("black.tif"), black, OIIO::TypeDesc::FLOAT, 3, compression);
        EXPECT_EQ(loadImageFile(path("black.tif")).xyz.getPixel(255, 255).g, 0.0f);
    }
    writeWithOiio(path("black.hdr"), black, OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(loadImageFile(path("black.hdr")).xyz.getPixel(255, 255).g, 0.0f);
}

TEST_F(DamagedFileTest, OnlyRegularFilesAreOpened) {
    // A named pipe with no writer would block the reader for ever.
    const std::string fifo = path("pipe.exr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {fifo, "Failed to open file '" + fifo + "' for reading. (it is a named pipe, not a regular file)"},
        {"/dev/null", "Failed to open file '/dev/null' for reading. (it is a character device, not a regular file)"},
        {dir_, "Failed to open file '" + dir_ + "' for reading. (it is a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(loadOutcome([&] { loadImageFile(c.path); }), c.reason);
        EXPECT_EQ(loadOutcome([&] { loadStoredImage(c.path); }), c.reason);
        EXPECT_EQ(loadOutcome([&] { readImageFileInfo(c.path); }), c.reason);
        Image image;
        OmiFile header;
        EXPECT_EQ(loadOutcome([&] { header.read(image, c.path); }), c.reason);
    }
}

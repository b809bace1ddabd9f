// SHA-256 against the examples of FIPS 180-4's companion (NIST's "SHA-256" example values)
// and lengths about the padding's block edges against coreutils' sha256sum.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "util/sha256.h"

using namespace pellax;

namespace {

// Hashes the string's bytes, viewed as unsigned char, over their full length.
std::string hashOf(const std::string& text) {
    return sha256Hex(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(Sha256, TheStandardsExamplesHashToTheirPublishedValues) {
    EXPECT_EQ(hashOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hashOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hashOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 1,000,000 bytes is exactly 15625 blocks of 64, so the padding fills a whole extra block.
    EXPECT_EQ(hashOf(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Every length from 0 to 130 bytes crosses the padding's edges (55, 56, 63, 64 bytes, ...).
TEST(Sha256, EveryLengthAboutTheBlockEdgesMatchesSha256sum) {
    const TemporaryFolder folder("pellax-sha256-test");
    ASSERT_FALSE(folder.path().empty());
    std::vector<unsigned char> bytes;
    for (int length = 0; length <= 130; ++length) {
        const std::string path = folder.file("bytes");
        writeFileBytes(path, bytes);
        // The path is single-quoted for the shell, so it must contain no quote mark.
        std::FILE* tool = popen(("sha256sum '" + path + "'").c_str(), "r");
        ASSERT_NE(tool, nullptr);
        char digest[65] = {};
        // %64s reads the first word, the 64 hex digits, into a buffer that has room for the
        // terminator.
        const bool read = std::fscanf(tool, "%64s", digest) == 1;
        // The pipe is closed before the ASSERT so it is not left open on failure.
        pclose(tool);
        ASSERT_TRUE(read);
        EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), digest) << length;
        // A byte is appended after each check, so the first round hashes zero bytes. Values wrap
        // modulo 256; for example, length 7 gives 270, stored as 14.
        bytes.push_back(static_cast<unsigned char>(length * 37 + 11));
    }
}

}  // namespace

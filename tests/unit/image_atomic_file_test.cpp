#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "util/atomic_file.h"
#include "image_file_fixtures.h"

using namespace pellax;

namespace {

class AtomicFileTest : public ImageFileTest {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            found.push_back(entry.path().filename().string());
        return found;
    }
    static mode_t modeOf(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    }
};

std::vector<unsigned char> bytesOf(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

}  // namespace

TEST_F(AtomicFileTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    const mode_t saved = umask(027);
    // Written from several threads at once, as a batch does: none may disturb the umask.
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k)
                writeFileAtomically(path("new" + std::to_string(i)), bytesOf("x"));
        });
    for (std::thread& writer : writers)
        writer.join();
    const mode_t after = umask(saved);
    EXPECT_EQ(after, 027);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(modeOf(path("new" + std::to_string(i))), 0640u);

    const std::string kept = path("kept");
    writeFileAtomically(kept, bytesOf("old"));
    ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
    writeFileAtomically(kept, bytesOf("new"));
    EXPECT_EQ(modeOf(kept), 0604u);
    EXPECT_EQ(readFileBytes(kept), bytesOf("new"));
}

TEST_F(AtomicFileTest, AFileNotCommittedLeavesTheOldOneAndNoTemporary) {
    const std::string target = path("picture.png");
    writeFileAtomically(target, bytesOf("whole"));
    {
        AtomicFile file(target);
        file.write("half", 4);
        EXPECT_EQ(readFileBytes(target), bytesOf("whole")) << "nothing shows under the name before the commit";
    }
    EXPECT_EQ(readFileBytes(target), bytesOf("whole"));
    EXPECT_EQ(names(), std::vector<std::string>{"picture.png"});
}

TEST_F(AtomicFileTest, AnUnwritableFolderIsAFileErrorNamingThePath) {
    const std::string target = path("no/such/folder/out.png");
    try {
        AtomicFile file(target);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot write '" + target + "'"), std::string::npos) << e.what();
    }
}

TEST_F(AtomicFileTest, StaleTemporariesOfThatFileAloneAreRemoved) {
    const std::string target = path("frame.png");
    // What a writer killed mid-write leaves, beside another file's temporary.
    writeFileAtomically(path(".frame.png.Ab12Cd"), bytesOf("partial"));
    writeFileAtomically(path(".other.png.Ab12Cd"), bytesOf("partial"));
    AtomicFile::removeStaleTemporaries(target);
    EXPECT_EQ(names(), std::vector<std::string>{".other.png.Ab12Cd"});
}

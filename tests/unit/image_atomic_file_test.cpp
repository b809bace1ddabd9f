#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "image_file_fixtures.h"
#include "util/atomic_file.h"

using namespace pellax;

namespace {

class AtomicFileTest : public ImageFileTest {
protected:
    // Directory order is unspecified, so callers sort the list or compare against a single name.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            found.push_back(entry.path().filename().string());
        return found;
    }
    // Keeps only the permission bits: 07777 masks off the file-type bits of st_mode.
    static mode_t modeOf(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    }
};

std::vector<unsigned char> bytesOf(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

}  // namespace

TEST_F(AtomicFileTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    // Under umask 027, new files are expected at 0666 & ~027 = 0640. Eight threads write 20 times
    // each, and umask(saved) hands back the mask still in force, which must still be 027.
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
    // After chmod to 0604, the replacement keeps 0604 instead of taking the umask-derived mode.
    ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
    writeFileAtomically(kept, bytesOf("new"));
    EXPECT_EQ(modeOf(kept), 0604u);
    EXPECT_EQ(readFileBytes(kept), bytesOf("new"));
}

TEST_F(AtomicFileTest, AFileNotCommittedLeavesTheOldOneAndNoTemporary) {
    const std::string target = path("picture.png");
    writeFileAtomically(target, bytesOf("whole"));
    {
        // This AtomicFile goes out of scope without commit(). The target keeps its old bytes, and
        // the only name left in the folder is the target.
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
        // The message must quote the path exactly as given.
        EXPECT_NE(std::string(e.what()).find("Cannot write '" + target + "'"), std::string::npos) << e.what();
    }
}

TEST_F(AtomicFileTest, StaleTemporariesOfThatFileAloneAreRemovedAndLiveWritersKeepTheirs) {
    const std::string target = path("frame.png");
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // A writer that has ended: a child process, waited for, so its pid is free.
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string dead = ".frame.png." + std::string(host) + "-" + std::to_string(ended) + ".Ab12Cd";
    // Another program writing the same file right now (this process stands for it), and a
    // writer on another machine sharing the folder.
    const std::string live = ".frame.png." + std::string(host) + "-" + std::to_string(getpid()) + ".Ef34Gh";
    const std::string remote = ".frame.png.other-machine-" + std::to_string(ended) + ".Ij56Kl";
    // Writes five names. One has no host-pid part, one belongs to the ended writer, one to this
    // live process, one to another host, and one to another target. Only the first two are
    // expected to go.
    for (const std::string& name :
         {std::string(".frame.png.Ab12Cd"), dead, live, remote, std::string(".other.png.Ab12Cd")})
        writeFileAtomically(path(name), bytesOf("partial"));
    AtomicFile writing(target);  // a live writer of this process

    AtomicFile::removeStaleTemporaries(target);
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    // The temporary of the open AtomicFile `writing` also has to survive, since its writer is
    // still live.
    std::vector<std::string> expected = {live, remote, ".other.png.Ab12Cd",
                                         std::filesystem::path(writing.temporaryPath()).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST_F(AtomicFileTest, ASignalHandlerCanRemoveTheLiveTemporaries) {
    AtomicFile first(path("a.png"));
    {
        AtomicFile done(path("b.png"));
        done.commit();
    }
    AtomicFile second(path("c.png"));
    // The three names are a.png's temporary, the committed b.png and c.png's temporary.
    ASSERT_EQ(names().size(), 3u);
    // Both uncommitted temporaries go, and the committed file stays.
    AtomicFile::removeLiveTemporaries();
    EXPECT_EQ(names(), std::vector<std::string>{"b.png"});
}

TEST_F(AtomicFileTest, CheckingAnOutputCreatesNothingAndFailsAsTheWriteWould) {
    // A plain missing target in an existing folder passes. It fails for a missing folder, a path
    // through a regular file, and a target that is itself a folder. The listing afterwards shows
    // that none of the checks created anything.
    AtomicFile::checkWritable(path("out.png"));
    writeFileAtomically(path("file"), bytesOf("not a folder"));
    ASSERT_EQ(mkdir(path("folder.png").c_str(), 0755), 0);
    for (const std::string& bad : {path("no/such/out.png"), path("file/out.png"), path("folder.png")})
        EXPECT_THROW(AtomicFile::checkWritable(bad), FileError) << bad;
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"file", "folder.png"}));
}

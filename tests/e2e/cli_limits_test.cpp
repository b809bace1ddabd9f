// pellax-cli under the limits it is run with: OpenMP's thread count caps every pool of
// threads (a batch's jobs share it), and a limited address space ends a render with a
// message or leaves it fewer threads, never in a library's exit.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"

using namespace pellax;

namespace {

// The threads of process `pid` now (0 once it is gone).
int threadsOf(pid_t pid) {
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

class CliLimitsTest : public CliFixture {
protected:
    // Runs pellax-cli with OMP_NUM_THREADS set and returns the most threads it was seen with;
    // its exit status goes to `exit_code`. The pools live from their first use to the end
    // of the pass (OpenEXR's to the end of the process), so sampling sees them.
    int mostThreads(const std::vector<std::string>& arguments, const char* omp_threads, int& exit_code) const {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("OMP_NUM_THREADS", omp_threads, 1);
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                _exit(127);
            std::vector<char*> argv{const_cast<char*>(PELLAX_CLI_PATH)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(PELLAX_CLI_PATH, argv.data());
            _exit(127);
        }
        int most = 0;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            most = std::max(most, threadsOf(pid));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return most;
    }
};

TEST_F(CliLimitsTest, TheOpenMpThreadCountCapsEveryPoolAndABatchSharesIt) {
    // An OpenEXR input, so that its decoding pool is used; glare for a pass of some length.
    ASSERT_EQ(cli("sample '" + path("s.omi") + "' --width 800 --height 600 --supersample 1").exit_code, 0);
    ASSERT_EQ(cli("render '" + path("s.omi") + "' -o '" + path("f1.exr") + "'").exit_code, 0);
    for (const char* copy : {"f2.exr", "f3.exr", "f4.exr"})
        ASSERT_EQ(std::system(("cp '" + path("f1.exr") + "' '" + path(copy) + "'").c_str()), 0);
    struct Case {
        const char* omp_threads;
        std::vector<std::string> arguments;
        int most;  // counted by hand
    };
    const std::vector<std::string> frames{path("f1.exr"), path("f2.exr"), path("f3.exr"), path("f4.exr")};
    const auto batch = [&](const char* jobs) {
        std::vector<std::string> arguments{"batch"};
        arguments.insert(arguments.end(), frames.begin(), frames.end());
        for (const std::string& more : {std::string("-o"), path(std::string("out") + jobs + "/{stem}.png"),
                                        std::string("--glare"), std::string("--jobs"), std::string(jobs)})
            arguments.push_back(more);
        return arguments;
    };
    const Case cases[] = {
        // The main thread, which reads, runs the pass and writes, and the pass's watcher.
        {"1", {"render", path("f1.exr"), "-o", path("one.png"), "--glare"}, 2},
        // Four jobs of one thread each, each with its watcher; OpenEXR's pool has none.
        {"4", batch("4"), 8},
        // Two jobs of two threads, each with its watcher, and a pool of two.
        {"4", batch("2"), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("OMP_NUM_THREADS=") + c.omp_threads + " " + c.arguments[0] + " " + c.arguments.back());
        int exit_code = -1;
        const int most = mostThreads(c.arguments, c.omp_threads, exit_code);
        EXPECT_EQ(exit_code, 0);
        EXPECT_GE(most, 1);
        EXPECT_LE(most, c.most);
    }
}

TEST_F(CliLimitsTest, ALimitedAddressSpaceEndsARenderWithAMessageOrLeavesItFewerThreads) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit this test sets";
#else
    // A 3200 x 2400 source (92 MB) with glare: about 450 MB at the most, whatever the cores.
    ASSERT_EQ(cli("sample '" + path("s.omi") + "' --width 1600 --height 1200").exit_code, 0);
    const std::string render = "render '" + path("s.omi") + "' -o '" + path("out.png") + "' --glare";
    // Too little for the pictures: one line saying so, status 1. A thread that cannot start
    // used to end the program from inside OpenMP ("Thread creation failed"), also with 1.
    for (const char* limit_kb : {"200000", "300000", "400000"}) {
        SCOPED_TRACE(limit_kb);
        const RunResult run = cli(render, std::string("ulimit -v ") + limit_kb + "; ");
        if (run.exit_code == 0)
            continue;  // a machine with few cores may fit it
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find("ot enough memory"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(exists(path("out.png")));
    }
    // Room for the pictures, if not for a thread per core: the render runs with fewer.
    const RunResult fits = cli(render, "ulimit -v 600000; ");
    EXPECT_EQ(fits.exit_code, 0) << fits.err;
    EXPECT_EQ(fits.err, "");
    EXPECT_TRUE(exists(path("out.png")));
#endif
}

}  // namespace

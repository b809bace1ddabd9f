// The real viewer on the test's X display: started on a file, it must show the processed
// picture on screen (found in a screenshot, with display bytes computed here from the
// colour and tone-mapping formulas), and quit on Alt-F4.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "core/image.h"
#include "io/omi/omi_file.h"

using namespace pellax;

extern char** environ;

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

std::array<double, 3> mulVec(const Matrix& m, const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// File XYZ -> linear sRGB with a Bradford adaptation from the equal-energy white (the
// viewer's default white balance, x = y = 1/3) to D65, from the published matrices.
Matrix whiteBalanceMatrix() {
    const Matrix bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Matrix bradford_inverse = {
        {{0.986993, -0.147054, 0.159963}, {0.432305, 0.51836, 0.049291}, {-0.008529, 0.040043, 0.968487}}};
    const Matrix to_srgb = {
        {{3.24071, -1.53726, -0.498571}, {-0.969258, 1.87599, 0.0415557}, {0.0556352, -0.203996, 1.05707}}};
    auto white = [](double x, double y) {
        return std::array<double, 3>{x / y, 1.0, (1.0 - x - y) / y};
    };
    const auto source = mulVec(bradford, white(1.0 / 3.0, 1.0 / 3.0));
    const auto destination = mulVec(bradford, white(0.31273, 0.32902));
    Matrix scale{};
    for (int i = 0; i < 3; ++i)
        scale[i][i] = destination[i] / source[i];
    return multiply(to_srgb, multiply(multiply(bradford_inverse, scale), bradford));
}

double luminanceOf(const std::array<double, 3>& c) {
    return 0.3 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

constexpr int BLOCK = 8;
constexpr int BLOCKS_X = 12;
constexpr int BLOCKS_Y = 8;
constexpr int WIDTH = BLOCK * BLOCKS_X;
constexpr int HEIGHT = BLOCK * BLOCKS_Y;

// Linear RGB of each block before tone mapping: an irregular arrangement of eight colours,
// another one for each `shift`.
std::array<double, 3> blockColour(int bx, int by, int shift) {
    static const double palette[8][3] = {{1.0, 0.2, 0.1}, {0.1, 0.8, 0.2},  {0.2, 0.3, 1.5},  {0.0, 0.0, 0.0},
                                         {2.0, 2.0, 2.0}, {0.5, 0.5, 0.05}, {0.05, 0.4, 0.6}, {0.9, 0.05, 0.7}};
    const double* c = palette[(bx * 3 + by * 5 + bx * by + shift) % 8];
    return {c[0], c[1], c[2]};
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// The fixture's XYZ samples and the display bytes the viewer's defaults must make of them:
// white balance, Reinhard (pre- and post-scale 1, burn 6), display gamma.
void makeFixture(Image& samples, Picture& expected, int shift = 0) {
    const Matrix to_rgb = whiteBalanceMatrix();
    const Matrix to_xyz = inverse(to_rgb);
    samples = Image(WIDTH, HEIGHT);
    std::vector<std::array<double, 3>> linear(WIDTH * HEIGHT);
    double luminance_sum = 0.0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const auto rgb = blockColour(x / BLOCK, y / BLOCK, shift);
            const auto xyz = mulVec(to_xyz, rgb);
            samples.setPixel(
                x, y, Colour3f(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])));
            linear[y * WIDTH + x] = rgb;
            luminance_sum += luminanceOf(rgb);
        }
    }
    const double scale = 0.1 / (luminance_sum / (WIDTH * HEIGHT));
    const double white = 6.0 * 0.1;
    expected.width = WIDTH;
    expected.height = HEIGHT;
    expected.rgb.clear();
    for (const auto& rgb : linear) {
        std::array<double, 3> c = {rgb[0] * scale, rgb[1] * scale, rgb[2] * scale};
        const double l = luminanceOf(c);
        const double f = (l / (white * white) + 1.0) / (l + 1.0);
        for (double v : c) {
            const double shown = std::pow(v * f, 0.45454544) * 255.0;
            expected.rgb.push_back(static_cast<unsigned char>(shown >= 255.0 ? 255 : static_cast<int>(shown)));
        }
    }
}

bool readPpm(const std::string& path, Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max_value = 0;
    in >> magic >> picture.width >> picture.height >> max_value;
    in.get();
    if (!in || magic != "P6" || max_value != 255 || picture.width <= 0 || picture.height <= 0)
        return false;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return static_cast<std::size_t>(in.gcount()) == picture.rgb.size();
}

bool close(const unsigned char* a, const unsigned char* b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > 3)
            return false;
    return true;
}

// Top-left corner of `expected` inside `screen`, if it is there.
bool findPicture(const Picture& screen, const Picture& expected, int& found_x, int& found_y) {
    for (int oy = 0; oy + expected.height <= screen.height; ++oy) {
        for (int ox = 0; ox + expected.width <= screen.width; ++ox) {
            bool match = true;
            for (int y = 0; y < expected.height && match; ++y)
                for (int x = 0; x < expected.width && match; ++x)
                    match = close(screen.at(ox + x, oy + y), expected.at(x, y));
            if (match) {
                found_x = ox;
                found_y = oy;
                return true;
            }
        }
    }
    return false;
}

// User plus system CPU time of a running process, in seconds, from /proc/PID/stat.
double cpuSeconds(pid_t pid) {
    const std::string stat = readFileText("/proc/" + std::to_string(pid) + "/stat");
    // The command name (field 2) may hold spaces: count fields after its closing parenthesis.
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos)
        return -1.0;
    std::istringstream fields(stat.substr(close_paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

#ifndef PELLAX_GUI_PATH
#define PELLAX_GUI_PATH ""
#endif

class GuiEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(PELLAX_GUI_PATH).empty())
            GTEST_SKIP() << "the viewer is not built";
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (!haveTool("import") || !haveTool("xdotool"))
            GTEST_SKIP() << "needs ImageMagick's import and xdotool";
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Starts the viewer with a private home, so that it keeps its window size there; on
    // `file` unless it is empty.
    void launch(const std::string& program, const std::string& file) {
        std::vector<std::string> env_strings = {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/.config"};
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0)
                env_strings.push_back(entry);
        }
        std::vector<char*> env;
        for (std::string& s : env_strings)
            env.push_back(s.data());
        env.push_back(nullptr);
        std::string program_copy = program, file_copy = file;
        char* argv[] = {program_copy.data(), file.empty() ? nullptr : file_copy.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
    }

    // xdotool's selection of the viewer's main window (its title names the file).
    std::string viewerWindow() const {
        return "xdotool search --all --pid " + std::to_string(pid) + " --name '^Pellax Tone Mapper: '";
    }

    // Takes screenshots until `shows` holds for one; false after `seconds` or when the viewer
    // ends.
    bool waitForScreen(const std::function<bool(const Picture&)>& shows, int seconds = 60) {
        const std::string shot = dir + "/screen.ppm";
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (exited(status)) {
                ADD_FAILURE() << "the viewer ended early";
                return false;
            }
            // Bring the viewer to the front in case another program's window covers it.
            std::system((viewerWindow() + " windowraise >/dev/null 2>&1").c_str());
            if (std::system(("import -window root -depth 8 '" + shot + "' >/dev/null 2>&1").c_str()) != 0)
                continue;
            Picture screen;
            if (readPpm(shot, screen) && shows(screen))
                return true;
        }
        return false;
    }

    // Takes screenshots until `expected` appears on screen: where it is.
    bool waitForPicture(const Picture& expected, int& found_x, int& found_y) {
        return waitForScreen([&](const Picture& screen) { return findPicture(screen, expected, found_x, found_y); });
    }

    // Starts the viewer on the block fixture and waits until its picture is on screen: its
    // expected bytes and where it is.
    void openBlocks(Picture& expected, int& found_x, int& found_y) {
        Image samples;
        makeFixture(samples, expected);
        const std::string fixture = dir + "/blocks.omi";
        writeOmiFile(fixture, samples, 1, 16.0);
        launch(PELLAX_GUI_PATH, fixture);
        ASSERT_TRUE(waitForPicture(expected, found_x, found_y)) << "the processed picture did not appear on screen";
    }

    // Sends keys to the viewer with the pointer at (x, y). There is no window manager: the
    // viewer gets the keyboard focus (and the pointer) from here.
    void typeAt(int x, int y, const std::string& keys) {
        std::system((viewerWindow() + " windowraise windowfocus --sync >/dev/null 2>&1").c_str());
        std::system(
            ("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " " + keys + " >/dev/null 2>&1")
                .c_str());
    }

    // CPU time the viewer spends over `seconds` of wall time while nobody touches it.
    double cpuSecondsAtRest(int seconds) {
        const double before = cpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double after = cpuSeconds(pid);
        EXPECT_GE(before, 0.0);
        return after - before;
    }

    bool exited(int& status) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            return true;
        }
        return false;
    }

    TemporaryFolder folder{"pellax-e2e-gui"};
    const std::string dir = folder.path();
    pid_t pid = -1;
};

TEST_F(GuiEndToEnd, ShowsTheProcessedPictureAndQuitsOnAltF4) {
    Picture expected;
    int found_x = -1, found_y = -1;
    ASSERT_NO_FATAL_FAILURE(openBlocks(expected, found_x, found_y));
    int status = 0;
    typeAt(found_x + WIDTH / 2, found_y + HEIGHT / 2, "key alt+F4");
    const auto quit_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < quit_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gone = exited(status);
    }
    ASSERT_TRUE(gone) << "Alt-F4 did not close the viewer";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // It kept its window size in the private home.
    const std::string stored = readFileText(dir + "/.Pellax");
    EXPECT_NE(stored.find("width="), std::string::npos) << stored;
}

// A viewer left open must cost nothing: over 5 s at rest, with a picture shown (its file
// watched for changes) and with no file open, it may use only a small fraction of a core (a
// busy machine can only lower what it gets, so this cannot fail through load).
TEST_F(GuiEndToEnd, CostsNoCpuAtRest) {
    constexpr double limit = 0.25;

    Image samples;
    Picture expected;
    makeFixture(samples, expected);
    const std::string fixture = dir + "/blocks.omi";
    writeOmiFile(fixture, samples, 1, 16.0);
    // Watching the file for changes must cost nothing either.
    std::ofstream(dir + "/.Pellax") << "[File]\nWatchForChanges=1\n";
    launch(PELLAX_GUI_PATH, fixture);
    int found_x = -1, found_y = -1;
    // The picture is shown in the same tick that logs "Done.".
    ASSERT_TRUE(waitForPicture(expected, found_x, found_y)) << "the processed picture did not appear on screen";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double with_picture = cpuSecondsAtRest(5);
    EXPECT_LT(with_picture, limit) << "CPU seconds over 5 s at rest with a picture, watched";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;

    launch(PELLAX_GUI_PATH, "");
    const std::string find_window =
        "xdotool search --all --pid " + std::to_string(pid) + " --name '^Pellax Tone Mapper$' >/dev/null 2>&1";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shown = std::system(find_window.c_str()) == 0;
    }
    ASSERT_TRUE(shown) << "the viewer's window did not appear";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double empty = cpuSecondsAtRest(5);
    EXPECT_LT(empty, limit) << "CPU seconds over 5 s at rest with no file open";
}

// Where pixels of one kind are in a screenshot.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
    void add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
        ++count;
    }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// A 3840 x 2160 render, grey with a coloured square in each corner (a tenth of each side):
// magenta, cyan, yellow and white, none of them a colour the rest of the window uses.
constexpr int RENDER_WIDTH = 3840;
constexpr int RENDER_HEIGHT = 2160;

Image cornerMarkedRender() {
    const Matrix to_xyz = inverse(whiteBalanceMatrix());
    auto xyzOf = [&](double r, double g, double b) {
        const auto xyz = mulVec(to_xyz, {r, g, b});
        return Colour3f(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
    };
    const Colour3f grey = xyzOf(0.2, 0.2, 0.2);
    // Bright enough to show near full strength after tone mapping.
    const Colour3f corners[4] = {xyzOf(3.0, 0.0, 3.0), xyzOf(0.0, 3.0, 3.0), xyzOf(3.0, 3.0, 0.0),
                                 xyzOf(6.0, 6.0, 6.0)};
    Image render(RENDER_WIDTH, RENDER_HEIGHT);
    const int mw = RENDER_WIDTH / 10, mh = RENDER_HEIGHT / 10;
    for (int y = 0; y < RENDER_HEIGHT; ++y) {
        for (int x = 0; x < RENDER_WIDTH; ++x) {
            const bool left = x < mw, right = x >= RENDER_WIDTH - mw, top = y < mh, bottom = y >= RENDER_HEIGHT - mh;
            Colour3f c = grey;
            if (top && left)
                c = corners[0];
            else if (top && right)
                c = corners[1];
            else if (bottom && left)
                c = corners[2];
            else if (bottom && right)
                c = corners[3];
            render.setPixel(x, y, c);
        }
    }
    return render;
}

// At 400% the viewer magnifies only what it paints; on screen every picture pixel must be a
// whole 4 x 4 block of its own bytes, nothing shifted or cut.
TEST_F(GuiEndToEnd, ZoomedInEveryPixelIsABlockOnScreen) {
    Picture expected;
    int found_x = -1, found_y = -1;
    ASSERT_NO_FATAL_FAILURE(openBlocks(expected, found_x, found_y));

    constexpr int M = 4;
    Picture magnified;
    magnified.width = WIDTH * M;
    magnified.height = HEIGHT * M;
    for (int y = 0; y < magnified.height; ++y)
        for (int x = 0; x < magnified.width; ++x)
            magnified.rgb.insert(magnified.rgb.end(), expected.at(x / M, y / M), expected.at(x / M, y / M) + 3);
    typeAt(found_x + WIDTH / 2, found_y + HEIGHT / 2, "key ctrl+plus sleep 0.5 key ctrl+plus");
    EXPECT_TRUE(waitForPicture(magnified, found_x, found_y)) << "the picture at 400% did not appear on screen";
}

TEST_F(GuiEndToEnd, ALargeRenderOpensFittedWhole) {
    const std::string fixture = dir + "/render.omi";
    writeOmiFile(fixture, cornerMarkedRender(), 1, 64.0);
    launch(PELLAX_GUI_PATH, fixture);

    // Screenshots until all four corners are on screen.
    Box boxes[4];
    const bool found = waitForScreen(
        [&](const Picture& screen) {
            for (Box& box : boxes)
                box = Box();
            // The corner's colour (0 magenta, 1 cyan, 2 yellow), or -1.
            const auto corner = [&](int x, int y) {
                if (x < 0 || x >= screen.width)
                    return -1;
                const unsigned char* p = screen.at(x, y);
                const bool r = p[0] > 200, g = p[1] > 200, b = p[2] > 200;
                const bool r0 = p[0] < 60, g0 = p[1] < 60, b0 = p[2] < 60;
                return r && b && g0 ? 0 : g && b && r0 ? 1 : r && g && b0 ? 2 : -1;
            };
            for (int y = 0; y < screen.height; ++y) {
                for (int x = 0; x < screen.width; ++x) {
                    // Only squares wider than the list's thumbnail of the same picture, whose
                    // corners are a few pixels across.
                    const int c = corner(x, y);
                    if (c >= 0 && (corner(x - 8, y) == c || corner(x + 8, y) == c))
                        boxes[c].add(x, y);
                }
            }
            return boxes[0].count > 100 && boxes[1].count > 100 && boxes[2].count > 100;
        },
        90);
    ASSERT_TRUE(found) << "the corners of the render did not all appear on screen";
    // The corners sit where a whole 16:9 picture puts them: magenta and cyan along the top,
    // yellow under magenta, each a tenth of the picture's sides.
    const Box& magenta = boxes[0];
    const Box& cyan = boxes[1];
    const Box& yellow = boxes[2];
    EXPECT_NEAR(magenta.top, cyan.top, 1);
    EXPECT_NEAR(magenta.left, yellow.left, 1);
    const double width = cyan.right - magenta.left + 1;
    const double height = yellow.bottom - magenta.top + 1;
    EXPECT_GT(width, 200.0) << "a fitted picture, not a corner of it";
    EXPECT_NEAR(width / height, 16.0 / 9.0, 0.05);
    for (const Box* box : {&magenta, &cyan, &yellow}) {
        EXPECT_NEAR(box->width(), width / 10.0, 2.0);
        EXPECT_NEAR(box->height(), height / 10.0, 2.0);
        // A solid square; where its edges fall inside a shown pixel both ways, its inner
        // corner pixel is a blend with the grey that may pass for neither.
        EXPECT_GE(box->count, static_cast<long>(box->width()) * box->height() - 1) << "a solid square";
    }
}

TEST_F(GuiEndToEnd, AWatchedFileOverwrittenShowsTheNewPicture) {
    // File > Watch for Changes was left on.
    std::ofstream(dir + "/.Pellax") << "[File]\nWatchForChanges=1\n";
    Image samples;
    Picture first;
    makeFixture(samples, first);
    const std::string fixture = dir + "/progressive.omi";
    writeOmiFile(fixture, samples, 1, 16.0);
    launch(PELLAX_GUI_PATH, fixture);
    int found_x = -1, found_y = -1;
    ASSERT_TRUE(waitForPicture(first, found_x, found_y)) << "the first picture did not appear on screen";

    // The renderer writes its next pass over the same file.
    Picture second;
    makeFixture(samples, second, 3);
    writeOmiFile(fixture, samples, 1, 32.0);
    ASSERT_TRUE(waitForPicture(second, found_x, found_y)) << "the rewritten file's picture did not appear";
}

TEST(GuiCommandLine, HelpAndVersionNeedNoDisplay) {
    TemporaryFolder folder("pellax-gui-command-line");
    const std::string out = folder.file("out.txt"), err = folder.file("err.txt");
    struct Case {
        const char* arguments;
        int exit_code;
        const char* out;  // the start of stdout
        const char* err;  // a part of stderr ("" for none)
    };
    const Case cases[] = {
        {"--help", 0, "Usage: pellax [FILE]", ""},
        {"-h", 0, "Usage: pellax [FILE]", ""},
        {"--version", 0, "pellax 0.", ""},
        {"--frobnicate", 2, "", "Error: unknown option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + std::string(PELLAX_GUI_PATH) + "' " +
                                    c.arguments + " >'" + out + "' 2>'" + err + "' </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        EXPECT_EQ(readFileText(out).rfind(c.out, 0), 0u) << readFileText(out);
        if (*c.err) {
            EXPECT_NE(readFileText(err).find(c.err), std::string::npos) << readFileText(err);
        } else {
            EXPECT_EQ(readFileText(err), "");
        }
    }
}

}  // namespace

// Not a test: measures how long a tone-mapping change takes to reach the screen for a
// 1920 x 1080 picture rendered with 2 x 2 samples per pixel, against the processing pass
// alone on the same buffers, and what an idle timer tick costs. Prints the figures.
//
//   xvfb-run -a build/<dir>/tests/gui/gui_update_latency_harness
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "core/image.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "pipeline/processing_session.h"

using namespace pellax;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

class TimedWindow : public MainWindow {
public:
    TimedWindow() : MainWindow("Pellax Tone Mapper", wxPoint(50, 50), wxSize(1000, 800)) {}
    using MainWindow::histogramWindow;
    using MainWindow::imageWindow;
    using MainWindow::parameterPanel;
    using MainWindow::updateCycle;
    wxThreadError createWorkerThread(wxThread* thread) override {
        pass_started = Clock::now();
        return thread->Create();
    }
    Clock::time_point pass_started;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST(UpdateLatency, ToneMappingChangeToScreen) {
    const int factor = 2;
    const int width = 1920 * factor;
    const int height = 1080 * factor;
    Image scene(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            scene.setPixel(x, y,
                           Colour3f(0.2f + 0.5f * static_cast<float>(x) / static_cast<float>(width),
                                    0.3f + 0.4f * static_cast<float>(y) / static_cast<float>(height),
                                    0.1f + 0.01f * static_cast<float>((x * 7 + y * 3) % 100)));
    const TemporaryFolder folder("pellax-latency");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("scene.omi");
    writeOmiFile(path, scene, factor, 4.0);

    TimedWindow* frame = new TimedWindow;
    frame->loadImage(path);
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return frame->updateCycle().state() == UpdateState::Idle && frame->imageWindow().hasImage(); }, 120000));

    // The pass alone, tone mapping only, on a session like the frame's.
    PassRequest pass;
    pass.settings = frame->parameterPanel().settings();
    pass.supersample_factor = factor;
    pass.histogram_bins = frame->histogramWindow().GetSize().GetWidth();
    ProcessingSession session;
    session.setSource(scene);
    TaskProgress progress;
    session.runPass(pass, progress, [](const std::string&) {});
    pass.tonemap_only = true;
    std::vector<double> pass_ms;
    for (int i = 0; i < 7; ++i) {
        const Clock::time_point start = Clock::now();
        session.runPass(pass, progress, [](const std::string&) {});
        pass_ms.push_back(msSince(start, Clock::now()));
    }

    // Change to picture on screen: a Burn change (as the user makes it), then events run
    // until the image window has painted the new result.
    std::vector<double> total_ms, wait_ms, after_ms;
    for (int i = 0; i < 12; ++i) {
        pumpEventsFor(37 * (i % 3));  // changes land at different phases of the timer
        const long paints = frame->imageWindow().paintedCount();
        const std::size_t log_length = frame->logText().size();
        const Clock::time_point changed = Clock::now();
        // Watches for the worker's end from outside the GUI thread, which may be busy then.
        std::atomic<bool> watching{true};
        Clock::time_point finished{};
        std::thread watcher([&] {
            while (watching.load() && frame->updateCycle().state() != UpdateState::Finished)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            finished = Clock::now();
        });
        frame->parameterPanel().slider("reinhard-burn")->setValue(i % 2 ? 6.0f : 5.0f);
        const bool ok = pumpEventsUntil(
            [&] {
                return frame->logText().size() > log_length && frame->updateCycle().state() == UpdateState::Idle &&
                       frame->imageWindow().paintedCount() > paints;
            },
            20000);
        const Clock::time_point shown = Clock::now();
        watching.store(false);
        watcher.join();
        ASSERT_TRUE(ok);
        total_ms.push_back(msSince(changed, shown));
        wait_ms.push_back(msSince(changed, frame->pass_started));
        // Everything but the worker's own run.
        after_ms.push_back(msSince(changed, shown) - msSince(frame->pass_started, finished));
    }

    // Handing a result to the windows, and one full repaint of the picture.
    std::vector<double> hand_over_ms, repaint_ms;
    for (int i = 0; i < 7; ++i) {
        const Clock::time_point start = Clock::now();
        frame->imageWindow().setImage(frame->updateCycle().session().result(), 1.0f);
        frame->histogramWindow().setHistogram(frame->updateCycle().session().histogram());
        hand_over_ms.push_back(msSince(start, Clock::now()));
        const long paints = frame->imageWindow().paintedCount();
        const Clock::time_point paint_start = Clock::now();
        pumpEventsUntil([&] { return frame->imageWindow().paintedCount() > paints; }, 5000);
        repaint_ms.push_back(msSince(paint_start, Clock::now()));
    }

    // An idle tick.
    const int ticks = 20000;
    const Clock::time_point tick_start = Clock::now();
    for (int i = 0; i < ticks; ++i)
        frame->updateTick();
    const double tick_us = msSince(tick_start, Clock::now()) * 1000.0 / ticks;

    std::printf("1920 x 1080, supersample factor 2, tone-map-only pass\n");
    std::printf("  pass alone (median of %zu):              %8.1f ms\n", pass_ms.size(), median(pass_ms));
    std::printf("  change -> picture painted (median):     %8.1f ms (max %.1f)\n", median(total_ms),
                *std::max_element(total_ms.begin(), total_ms.end()));
    std::printf("  beyond the pass in the viewer (median): %8.1f ms (max %.1f)\n", median(after_ms),
                *std::max_element(after_ms.begin(), after_ms.end()));
    std::printf("    of which waiting for the tick (median): %6.1f ms (max %.1f)\n", median(wait_ms),
                *std::max_element(wait_ms.begin(), wait_ms.end()));
    std::printf("  setImage + setHistogram (median):       %8.1f ms\n", median(hand_over_ms));
    std::printf("  until painted after that (median):      %8.1f ms\n", median(repaint_ms));
    std::printf("  ratio change->screen / pass alone:      %8.2f\n", median(total_ms) / median(pass_ms));
    std::printf("  idle tick:                              %8.2f us\n", tick_us);

    delete frame;
}

}  // namespace

// Latency of the real viewer window (not a Google Benchmark: it needs a display; run it under
// xvfb-run). For each case a 1600 x 1000 frame opens a procedural scene at Fit, then a
// scripted drag moves one slider through 100 positions by posting the slider's own scroll
// events, one step about every frame of a 60 Hz pointer once the previous step is on the
// screen. Measured: from posting a step's event to the next paint of the picture. Prints
// one line per case: name median_ms p95_ms. Cases: a Reinhard burn drag at three sizes, a
// Gaussian bloom weight drag (effect-) and the local mapper's detail (local-); -zoom100 at
// 100% over the middle of the picture instead of Fit.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/release/bench/viewer_latency [CASE...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choicebk.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/slider.h>

#include "core/image.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/image_window.h"
#include "gui/main_window/main_window.h"
#include "io/omi/omi_file.h"
#include "pipeline/parameters.h"

using namespace pellax;

namespace {

using Clock = std::chrono::steady_clock;

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class LatencyWindow : public MainWindow {
public:
    LatencyWindow() : MainWindow("Pellax Tone Mapper", wxPoint(0, 0), wxSize(1600, 1000)) {}
    using MainWindow::imageWindow;
    using MainWindow::parameterPanel;
    using MainWindow::updateCycle;
    void showMessageBox(const wxString& message, const wxString&, long, wxWindow*) override {
        std::fprintf(stderr, "viewer_latency: %s\n", message.utf8_str().data());
    }
};

// Runs the toolkit's events until `done` holds; false after `seconds`.
template <typename Done>
bool pumpUntil(const Done& done, double seconds) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        if (done())
            return true;
        if (std::chrono::duration<double>(Clock::now() - start).count() > seconds)
            return false;
        usleep(200);
    }
}

void pumpFor(double seconds) {
    const Clock::time_point start = Clock::now();
    pumpUntil([&] { return std::chrono::duration<double>(Clock::now() - start).count() >= seconds; }, seconds + 1);
}

bool atRest(LatencyWindow& frame) {
    return frame.updateCycle().state() == UpdateState::Idle && frame.updateCycle().pending() == UpdateRequest::None;
}

// A render-like scene: gradients, texture, a dark corner and a few small bright lights.
Image scene(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        Colour3f* row = image.row(y);
        const float fy = static_cast<float>(y) / static_cast<float>(height);
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(width);
            float v = 0.05f + 0.8f * fx * fy + 0.15f * std::sin(fx * 40.0f) * std::sin(fy * 30.0f);
            if (fx > 0.7f && fy < 0.3f)
                v *= 0.05f;
            const float dx = fx - 0.5f, dy = fy - 0.4f;
            if (dx * dx + dy * dy < 0.0004f)
                v = 40.0f;
            row[x] = Colour3f(0.95f * v, v, (0.7f + 0.3f * fy) * v);
        }
    }
    return image;
}

wxSlider* sliderOf(TechSlider& control) {
    for (wxWindow* child : control.GetChildren())
        if (wxSlider* slider = dynamic_cast<wxSlider*>(child))
            return slider;
    return nullptr;
}

// What a case drags: the Reinhard burn, the local mapper's detail, or the Gaussian bloom's
// weight (a full pass).
enum class Drag { ReinhardBurn, LocalDetail, BloomWeight };

struct Case {
    const char* name;
    int width, height, factor;
    Drag drag;
    // At 100%, scrolled to the middle, rather than at Fit: the part in view is previewed.
    bool zoomed_in = false;
};

const char* sliderKey(Drag drag) {
    switch (drag) {
    case Drag::LocalDetail:
        return "local-detail";
    case Drag::BloomWeight:
        return "gaussian-weight";
    case Drag::ReinhardBurn:
        break;
    }
    return "reinhard-burn";
}

bool runCase(const Case& c, const std::string& folder) {
    const std::string path = folder + "/" + c.name + ".omi";
    writeOmiFile(path, scene(c.width * c.factor, c.height * c.factor), c.factor, 4.0);
    LatencyWindow* frame = new LatencyWindow;
    frame->SetSize(wxSize(1600, 1000));
    frame->loadImage(path);
    std::filesystem::remove(path);
    wxCommandEvent zoom(wxEVT_MENU, c.zoomed_in ? ID_ZOOM_100 : ID_ZOOM_FIT);
    frame->GetEventHandler()->ProcessEvent(zoom);
    ParameterPanel& panel = frame->parameterPanel();
    panel.autoCheck()->SetValue(true);
    if (c.drag == Drag::BloomWeight)
        panel.choiceBook("bloom")->SetSelection(2);  // Gaussian
    if (c.drag == Drag::LocalDetail)
        panel.choiceBook("tonemap")->SetSelection(findParameter("tonemap")->choiceIndex("local"));
    if (!pumpUntil([&] { return atRest(*frame) && frame->imageWindow().hasImage(); }, 600)) {
        std::fprintf(stderr, "viewer_latency: %s: the first picture never came\n", c.name);
        return false;
    }
    if (c.zoomed_in) {
        ImageWindow& view = frame->imageWindow();
        const wxSize client = view.GetClientSize();
        view.Scroll((c.width - client.x) / 2, (c.height - client.y) / 2);
        pumpFor(0.1);
    }
    TechSlider* control = panel.slider(sliderKey(c.drag));
    wxSlider* slider = control ? sliderOf(*control) : nullptr;
    if (!slider) {
        std::fprintf(stderr, "viewer_latency: no slider\n");
        return false;
    }
    std::vector<double> ms;
    const int steps = 100;
    for (int i = 0; i < steps; ++i) {
        // Up and back down the middle of the range, as a hand would.
        const int position = 300 + (i < steps / 2 ? i : steps - i) * 6;
        const long painted = frame->imageWindow().paintedCount();
        slider->SetValue(position);
        wxScrollEvent* event = new wxScrollEvent(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position);
        event->SetEventObject(slider);
        const Clock::time_point posted = Clock::now();
        wxQueueEvent(slider->GetEventHandler(), event);
        if (!pumpUntil([&] { return frame->imageWindow().paintedCount() > painted; }, 60)) {
            std::fprintf(stderr, "viewer_latency: %s: step %d never painted\n", c.name, i);
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
        pumpFor(0.016);
    }
    const bool rested = pumpUntil([&] { return atRest(*frame); }, 600);
    frame->Destroy();
    pumpFor(0.05);
    std::sort(ms.begin(), ms.end());
    std::printf("%s %.1f %.1f\n", c.name, ms[ms.size() / 2],
                ms[static_cast<std::size_t>(std::ceil(0.95 * ms.size())) - 1]);
    std::fflush(stdout);
    return rested;
}

}  // namespace

int main(int argc, char** argv) {
    // A private home: the frame neither reads nor changes the user's settings.
    char home_template[] = "/tmp/pellax-viewer-latency-XXXXXX";
    const char* home = mkdtemp(home_template);
    if (!home) {
        std::perror("viewer_latency");
        return 1;
    }
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);

    const Case cases[] = {
        {"tonemap-1080p-f1", 1920, 1080, 1, Drag::ReinhardBurn},
        {"tonemap-4k-f2", 3840, 2160, 2, Drag::ReinhardBurn},
        {"tonemap-8k-f1", 7680, 4320, 1, Drag::ReinhardBurn},
        {"effect-4k-f2", 3840, 2160, 2, Drag::BloomWeight},
        {"local-4k-f2", 3840, 2160, 2, Drag::LocalDetail},
        {"tonemap-8k-f1-zoom100", 7680, 4320, 1, Drag::ReinhardBurn, true},
        {"effect-4k-f2-zoom100", 3840, 2160, 2, Drag::BloomWeight, true},
    };
    int wx_argc = 1;
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(wx_argc, argv)) {
        std::fprintf(stderr, "viewer_latency: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    int status = 0;
    if (wxTheApp->CallOnInit()) {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        for (const Case& c : cases) {
            bool wanted = argc == 1;
            for (int i = 1; i < argc; ++i)
                wanted = wanted || c.name == std::string(argv[i]);
            if (wanted && !runCase(c, home))
                status = 1;
        }
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    std::filesystem::remove_all(home);
    return status;
}

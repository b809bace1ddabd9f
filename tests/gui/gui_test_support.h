#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "common/test_files.h"
#include "core/image.h"
#include "display/histogram.h"
#include "pipeline/processing_session.h"
#include "pipeline/processing_settings.h"
#include "util/task_progress.h"

namespace pellax {

// How many times longer a wait may last in a sanitised build, where a pass is ten to twenty
// times slower (more on two busy cores). A wait ends at its event; the limit only ends a
// test that would otherwise hang.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long WAIT_LIMIT_SCALE = 10;
#else
constexpr long WAIT_LIMIT_SCALE = 1;
#endif

// Runs the toolkit's events (timers, repaints, queued events) until `done` holds or
// `timeout_ms` (times WAIT_LIMIT_SCALE) has passed; returns whether `done` held.
inline bool pumpEventsUntil(const std::function<bool()>& done, long timeout_ms = 20000) {
    timeout_ms *= WAIT_LIMIT_SCALE;
    wxStopWatch watch;
    for (;;) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        if (done())
            return true;
        if (watch.Time() > timeout_ms)
            return false;
        wxMilliSleep(2);
    }
}

// Runs the toolkit's events for about `ms` milliseconds.
inline void pumpEventsFor(long ms) {
    wxStopWatch watch;
    pumpEventsUntil([&] { return watch.Time() >= ms; }, ms + 1000);
}

// The bytes of a toolkit picture (empty for none).
inline std::vector<unsigned char> bytesOf(const wxImage& image) {
    if (!image.IsOk())
        return {};
    const unsigned char* data = image.GetData();
    return std::vector<unsigned char>(data, data + static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 3);
}

// The zoom choice of a window, found as a user finds it: by its name.
inline wxChoice* zoomChoiceOf(wxWindow& frame) {
    return dynamic_cast<wxChoice*>(frame.FindWindow("Zoom"));
}

// Chooses a zoom item as the user does.
inline void chooseZoom(wxWindow& frame, int index) {
    wxChoice* zoom = zoomChoiceOf(frame);
    zoom->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, zoom->GetId());
    event.SetInt(index);
    event.SetEventObject(zoom);
    zoom->GetEventHandler()->ProcessEvent(event);
}

// Readable sizes in test failures.
inline void PrintTo(const wxSize& size, std::ostream* os) {
    *os << size.x << " x " << size.y;
}

// The toolkit reports a window's virtual size as at least its client size.
inline wxSize shownVirtualSize(const wxWindow& window, const wxSize& virtual_size) {
    const wxSize client = window.GetClientSize();
    return wxSize(std::max(client.x, virtual_size.x), std::max(client.y, virtual_size.y));
}

// XYZ samples with a different colour in every sample, some structure and one bright light.
inline Image makeScene(int width, int height) {
    Image scene(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            scene.setPixel(x, y,
                           Colour3f(0.05f + 0.03f * static_cast<float>(x % 7) + 0.002f * static_cast<float>(y),
                                    0.04f + 0.025f * static_cast<float>(y % 5) + 0.003f * static_cast<float>(x),
                                    0.06f + 0.02f * static_cast<float>((x + 2 * y) % 9)));
        }
    }
    scene.setPixel(width / 3, height / 2, Colour3f(6.0f, 7.0f, 5.0f));
    return scene;
}

// The core's full pass of `request` on `samples`, in a session of its own: the picture it
// makes, with the pass's histogram in `histogram`.
inline Image corePassDisplay(const Image& samples, const PassRequest& request, ImageHistogram& histogram) {
    ProcessingSession session;
    session.setSource(samples);
    TaskProgress progress;
    EXPECT_TRUE(session.runPass(request, progress, [](const std::string&) {}));
    histogram = session.histogram();
    return session.takeResult();
}

}  // namespace pellax

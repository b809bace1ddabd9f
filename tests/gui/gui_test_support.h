#pragma once

#include <algorithm>
#include <functional>
#include <ostream>

#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/window.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

// Runs the toolkit's events (timers, repaints, queued events) until `done` holds or
// `timeout_ms` has passed; returns whether `done` held.
inline bool pumpEventsUntil(const std::function<bool()>& done, long timeout_ms = 20000) {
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

// Readable sizes in test failures.
inline void PrintTo(const wxSize& size, std::ostream* os) { *os << size.x << " x " << size.y; }

// The toolkit reports a window's virtual size as at least its client size.
inline wxSize shownVirtualSize(const wxWindow& window, const wxSize& virtual_size) {
    const wxSize client = window.GetClientSize();
    return wxSize(std::max(client.x, virtual_size.x), std::max(client.y, virtual_size.y));
}

#include "gui/image_thread.h"

#include <exception>
#include <string>

#include "core/thread_budget.h"
#include "gui/update_cycle.h"

namespace pellax {

ImageThread::ImageThread(UpdateCycle* cycle, const PassRequest& request, std::optional<PixelRegion> first)
    : wxThread(wxTHREAD_DETACHED), cycle_(cycle), request_(request), first_(first) {}

wxThread::ExitCode ImageThread::Entry() {
    UpdateCycle* const owner = cycle_;
    const LogSink log = [owner](const std::string& line) {
        owner->queueLogLine(line);
    };
    bool cancelled = false;
    try {
        // A new thread, so a new OpenMP team: as much of it as can start now.
        startThreadTeam();
        if (first_) {
            RegionPicture part{*first_, Image()};
            bool made = false;
            try {
                made = owner->session().runRegionPass(request_, part.region, part.picture, owner->progress());
            } catch (const PassCancelled&) {
                throw;
            } catch (const std::exception&) {
                // The whole pass follows and reports what went wrong.
            }
            if (made)
                owner->offerRegionPicture(std::move(part));
        }
        // A failed pass has logged its reason and left the result empty.
        owner->session().runPass(request_, owner->progress(), log);
    } catch (const PassCancelled&) {
        // A newer request, another file or quitting stopped it: not a failure to report.
        cancelled = true;
    } catch (const std::exception& e) {
        // runPass reports its own failures; this only keeps a stray exception in the thread.
        log(std::string("Processing failed: ") + e.what());
        owner->progress().finish();
    } catch (...) {
        log("Processing failed.");
        owner->progress().finish();
    }
    // Always the last action, so the window never stays waiting for a pass that ended.
    owner->workerFinished(cancelled);
    return static_cast<ExitCode>(0);
}

}  // namespace pellax

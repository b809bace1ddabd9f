// Entry point of every GUI test program: starts the toolkit on the current X display, gives
// the program a private home directory (so that no test reads or writes the user's real
// configuration store), then runs GoogleTest.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "common/test_files.h"
#include "core/thread_budget.h"

namespace {

class GuiTestApp : public wxApp {
public:
    // No command-line parsing: GoogleTest has taken its flags already.
    bool OnInit() override {
        // The viewer registers these two at start-up; the save tests need them.
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxJPEGHandler);
        return true;
    }
};

// A failed toolkit assertion (a misused sizer flag, say) fails the running test instead of
// opening a dialog that nobody closes.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "toolkit assertion failed at " << file.utf8_str().data() << ":" << line << " in "
                  << func.utf8_str().data() << ": " << cond.utf8_str().data() << " " << msg.utf8_str().data();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // As the viewer starts (app_main.cpp).
    pellax::setUpProcessThreads();
    // Listing the tests (done at build time, maybe without a display) needs no toolkit.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // Removed when main returns, after the toolkit is done with it.
    const pellax::TemporaryFolder home("pellax-gui-test");
    if (home.path().empty()) {
        std::fprintf(stderr, "cannot create a private home directory for the GUI tests\n");
        return 1;
    }
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file(".config").c_str(), 1);

    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit: the GUI tests need an X display\n");
        return 1;
    }
    int result = 1;
    if (wxTheApp->CallOnInit()) {
        // Toolkit errors (a failed image write, say) go to stderr instead of a dialog.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxSetAssertHandler(failOnAssert);
        // An active loop lets the tests pump events, timers included, with wxYield.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        result = RUN_ALL_TESTS();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return result;
}

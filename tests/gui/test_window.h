#pragma once

// The real main frame with its modal dialogs replaced by recorded answers, and readers of
// its log: shared by the tests that drive the whole viewer.
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/thread.h>
#include <wx/window.h>

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include "core/image.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"

namespace pellax {

struct ShownMessage {
    wxString text;
    wxString caption;
    long style;
    wxWindow* parent;
};

// The real frame, with its modal dialogs replaced by recorded answers, counting the passes
// it starts.
class TestWindow : public MainWindow {
public:
    TestWindow() : MainWindow("Pellax Tone Mapper", wxPoint(50, 50), wxSize(1000, 800)) {}

    using MainWindow::colourPanel;
    using MainWindow::colourSettings;
    using MainWindow::config;
    using MainWindow::fileWatcher;
    using MainWindow::histogramWindow;
    using MainWindow::imageWindow;
    using MainWindow::parameterPanel;
    using MainWindow::recentFiles;
    using MainWindow::timer;
    using MainWindow::updateCycle;

    void showMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        messages.push_back({message, caption, style, parent});
    }
    std::vector<std::string> chooseOpenPaths() override { return open_answers; }
    wxString chooseSavePath(const wxString& message, const wxString& folder, const wxString& default_file,
                            const wxString& wildcard) override {
        save_questions.push_back(message + "|" + folder + "|" + default_file + "|" + wildcard);
        return save_answer;
    }
    bool confirmReplace(const wxString& path) override {
        replace_questions.push_back(path);
        return replace_answer;
    }
    wxString chooseLookPath() override { return look_answer; }
    wxThreadError createWorkerThread(wxThread* thread) override {
        if (refuse_threads)
            return wxTHREAD_NO_RESOURCE;
        ++passes_started;
        return thread->Create();
    }

    std::vector<ShownMessage> messages;
    std::vector<std::string> open_answers;
    wxString save_answer;
    wxString look_answer;
    std::vector<wxString> save_questions;
    // Files the frame asked about replacing, and the answer it gets.
    std::vector<wxString> replace_questions;
    bool replace_answer = true;
    bool refuse_threads = false;
    int passes_started = 0;
};

// A test on the real frame with a fixture file: a 24 x 16 scene stored with supersample
// factor 2, in a folder of the test's own.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        fixture = dir + "/scene.omi";
        scene = makeScene(24, 16);
        writeOmiFile(fixture, scene, 2, 4.0);
        frame = new TestWindow;
    }

    void TearDown() override {
        if (frame && frame->IsBeingDeleted())
            pumpEventsUntil([&] { return !frame; }, 5000);
        if (frame)
            delete frame.get();
    }

    TemporaryFolder folder{"pellax-frame-test"};
    const std::string dir = folder.path();
    std::string fixture;
    Image scene;
    wxWeakRef<TestWindow> frame;
};

inline std::vector<std::string> logLines(const MainWindow& frame) {
    std::vector<std::string> lines;
    const std::string all(frame.logText().utf8_str().data());
    std::string::size_type start = 0;
    while (start < all.size()) {
        std::string::size_type end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline bool lastLineIs(const MainWindow& frame, const std::string& text) {
    const std::vector<std::string> lines = logLines(frame);
    return !lines.empty() && lines.back() == text;
}

// Whether the frame has finished: no pass running or asked for, and the log ends with the
// last pass's "Done.".
inline bool idleAndDone(TestWindow& frame) {
    return frame.updateCycle().state() == UpdateState::Idle && frame.updateCycle().pending() == UpdateRequest::None &&
           lastLineIs(frame, "Done.");
}

// Runs the toolkit's events until the frame has finished; false after `timeout_ms`.
inline bool waitUntilDone(TestWindow& frame, long timeout_ms = 20000) {
    return pumpEventsUntil([&] { return idleAndDone(frame); }, timeout_ms);
}

}  // namespace pellax

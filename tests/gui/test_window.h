#pragma once

// The real main frame with its modal dialogs replaced by recorded answers, and readers of
// its log: shared by the tests that drive the whole viewer.
#include <string>
#include <utility>
#include <vector>

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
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

// A dialog the frame showed: its title and its texts, in order, with where each lies on the
// screen.
struct ShownDialog {
    wxString title;
    std::vector<std::pair<wxString, wxRect>> texts;
};

inline void collectTexts(wxWindow& window, std::vector<std::pair<wxString, wxRect>>& texts) {
    for (wxWindow* child : window.GetChildren()) {
        if (wxStaticText* text = dynamic_cast<wxStaticText*>(child))
            texts.emplace_back(text->GetLabel(), text->GetScreenRect());
        collectTexts(*child, texts);
    }
}

// The real frame, with its modal dialogs replaced by recorded answers, counting the passes
// it starts.
class TestWindow : public MainWindow {
public:
    // What an earlier frame of the test program left in the store (Auto, the side panel
    // hidden or resized) reaches the next one only when it is kept.
    enum class Remembered { Forget, Keep };
    explicit TestWindow(Remembered remembered = Remembered::Forget)
        : MainWindow(titleAfter(remembered), wxPoint(50, 50), wxSize(1000, 800)) {}

    static wxString titleAfter(Remembered remembered) {
        if (remembered == Remembered::Forget) {
            wxConfig store("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
            store.DeleteGroup("/Controls");
            store.DeleteGroup("/WindowPos/SidePanel");
            store.Flush();
        }
        return "Pellax Tone Mapper";
    }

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
    // Shows the dialog without a modal loop, long enough to read its texts where they lie.
    int showModalDialog(wxDialog& dialog) override {
        dialog.Show();
        pumpEventsUntil([&] { return dialog.IsShownOnScreen(); }, 20000);
        ShownDialog shown{dialog.GetTitle(), {}};
        collectTexts(dialog, shown.texts);
        dialogs.push_back(shown);
        dialog.Hide();
        return wxID_OK;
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
    // A screen of another size than the display's, for restoreGeometry.
    wxRect workArea() const override { return work_area.IsEmpty() ? MainWindow::workArea() : work_area; }
    wxThreadError createWorkerThread(wxThread* thread) override {
        if (refuse_threads)
            return wxTHREAD_NO_RESOURCE;
        ++passes_started;
        return thread->Create();
    }

    std::vector<ShownMessage> messages;
    std::vector<ShownDialog> dialogs;
    std::vector<std::string> open_answers;
    wxString save_answer;
    wxString look_answer;
    std::vector<wxString> save_questions;
    // Files the frame asked about replacing, and the answer it gets.
    std::vector<wxString> replace_questions;
    bool replace_answer = true;
    bool refuse_threads = false;
    int passes_started = 0;
    wxRect work_area;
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

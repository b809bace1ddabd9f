// The main frame with its real windows, timer and worker thread: loading, the update cycle,
// what is shown, the log, the Save items, quitting, zoom, geometry and the file commands.
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "core/image.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "display/histogram.h"
#include "filters/diffraction_bloom.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "io/picture/picture_metadata_reader.h"
#include "pipeline/look.h"
#include "pipeline/processing_session.h"
#include "test_window.h"

using namespace pellax;

namespace {

// Whether the Save items are enabled; they always go together.
bool saveItemsEnabled(MainWindow& frame) {
    // The PNG item is the reference; each other Save item that differs adds a failure naming its
    // id, but the PNG item's state is still returned, so a caller sees one answer.
    const bool png = frame.GetMenuBar()->IsEnabled(ID_SAVE_PNG);
    for (const int id : {ID_SAVE_JPEG, ID_SAVE_PNG16, ID_SAVE_EXR})
        EXPECT_EQ(frame.GetMenuBar()->IsEnabled(id), png) << id;
    return png;
}

// What the core makes of the scene with the controls' default settings: the picture at 100%
// and its histogram.
struct Expected {
    // The 8-bit picture the frame should show at zoom 1.0, compared byte for byte with the image
    // window's picture.
    RgbImage picture;
    // Filled by corePassDisplay as it runs; its bin count is whatever the caller passes as bins.
    ImageHistogram histogram;
};

// Only the supersample factor and the bin count are set, and every other setting keeps its
// default, so this matches a frame whose controls are untouched; callers pass the histogram
// window's width as bins, one bin per column.
Expected corePass(const Image& samples, int factor, int bins) {
    PassRequest pass;
    pass.supersample_factor = factor;
    pass.histogram_bins = bins;
    Expected expected;
    // The display image comes back as the result and the histogram through the out-parameter;
    // toDisplayImage then renders it at zoom 1.0, which is 100%.
    const Image display = corePassDisplay(samples, pass, expected.histogram);
    toDisplayImage(display, expected.picture, 1.0f);
    return expected;
}

// A JPEG file without its comment segments (marker FF FE), which sit before the image data.
std::string withoutJpegComments(const std::string& jpeg) {
    // The first two bytes, the start-of-image marker, are kept as they are; the walk over segments
    // begins after them.
    std::string result = jpeg.substr(0, 2);
    std::size_t at = 2;
    // Each pass needs the marker byte pair and the two length bytes, so four bytes must remain; a
    // byte other than FF, or a short tail, ends the walk, and whatever is left is appended
    // unchanged.
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        // The big-endian length counts its own two bytes but not the marker; FF FE 00 10, for
        // example, gives 16, so the segment spans 18 bytes and the next marker is at at + 18.
        const std::size_t length =
            (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        // Scan data is not split into length-counted segments, so the walk cannot go past this
        // point.
        if (marker == 0xDA)  // start of scan: the rest is image data
            break;
        // Every segment other than a comment is copied whole, marker included, so the output
        // differs from the input only by the removed comments.
        if (marker != 0xFE)
            result += jpeg.substr(at, 2 + length);
        at += 2 + length;
    }
    // The tail from start of scan, or from wherever the walk stopped, is appended byte for byte.
    return result + jpeg.substr(at);
}

// Each test starts with a fresh frame and uses its frame, fixture, scene and dir members; tests
// that stop the timer drive the update cycle through updateTick.
class MainWindowTest : public FrameTest {
protected:
    // Loads the fixture and lets the timer run the update it requests.
    void loadAndWait() {
        // Loading queues a full request and does not run it; the pump gives the timer its ticks to
        // start the pass and take its result.
        frame->loadImage(fixture);
        // Log lines arrive in order, so "Done." as the last line means the load's pass is over and
        // its result has been taken.
        ASSERT_TRUE(pumpEventsUntil([&] { return lastLineIs(*frame, "Done."); }));
    }

    // With the timer stopped, the test makes the ticks itself.
    void waitForWorkerEnd() {
        // This blocks until the worker thread ends; the result then waits in state Finished until
        // the next updateTick takes it, which is why callers tick after this.
        frame->updateCycle().waitForWorker();
        ASSERT_EQ(frame->updateCycle().state(), UpdateState::Finished);
    }

    // The zoom choice control, looked up in the frame; the tests read its selected label.
    wxChoice* zoomChoice() { return zoomChoiceOf(*frame); }

    // Starts a pass that takes a while (a diffraction bloom over a larger picture), so that
    // the test can act while it runs.
    void startLongPass() {
        // The picture is large enough that a diffraction bloom over it runs for a while, which
        // gives the test time to act during the pass.
        const std::string big = dir + "/big.omi";
        writeOmiFile(big, makeScene(1000, 700), 1, 1.0);
        frame->loadImage(big);
        // ChangeSelection sends no page-change event, so this adds no request of its own; the pass
        // started below is the load's full request.
        frame->parameterPanel().choiceBook("bloom")->ChangeSelection(1);
        // The caller has stopped the timer, so this tick is the only one and starts the worker at
        // once; the assertion checks that the pass is still running.
        frame->updateTick();
        ASSERT_EQ(frame->updateCycle().state(), UpdateState::Running);
    }
};

TEST_F(MainWindowTest, StartsEmptyWithSaveAndApplyDisabled) {
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper");
    EXPECT_FALSE(saveItemsEnabled(*frame));
    EXPECT_FALSE(frame->parameterPanel().applyButton()->IsEnabled());
    EXPECT_FALSE(frame->imageWindow().hasImage());
    EXPECT_FALSE(frame->histogramWindow().hasHistogram());
    // Field 0 holds the last message and field 1 the progress line, as the later tests check; the
    // tests make no checks on field 2.
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 3);
    EXPECT_EQ(zoomChoice()->GetStringSelection(), "100%");
    // The view is at rest while nothing is loaded, so the timer stays stopped until there is work.
    EXPECT_FALSE(frame->timer().IsRunning()) << "a viewer at rest has no timer running";
    // Requests with nothing loaded start nothing.
    frame->parameterPanel().requestPass(UpdateRequest::Full);
    // Neither request is queued when nothing is loaded: the tick below starts nothing and the
    // pending request is None.
    frame->parameterPanel().requestPass(UpdateRequest::ToneMap);
    frame->updateTick();
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);
    // This is checked separately from the next line, so a stray full request gives its own
    // message.
    EXPECT_NE(frame->updateCycle().pending(), UpdateRequest::Full);
    EXPECT_EQ(frame->updateCycle().pending(), UpdateRequest::None);
    EXPECT_FALSE(saveItemsEnabled(*frame));
}

TEST_F(MainWindowTest, MenusHaveTheirLabelsAcceleratorsAndHelp) {
    struct Item {
        int id;
        const char* label;
        const char* accelerator;
        const char* help;
    };
    const Item items[] = {
        {ID_OPEN, "Open...", "Ctrl+O", "Open HDR images (OMI, OpenEXR, Radiance HDR, PFM, TIFF)"},
        {ID_RELOAD, "Reload", "Ctrl+R", "Read the file again, keeping the settings and the view (also F5)"},
        {ID_WATCH, "Watch for Changes", "", "Reload the file whenever it changes on disk"},
        {ID_SAVE_PNG, "Save As PNG...", "Ctrl+S", "Save as PNG"},
        {ID_SAVE_JPEG, "Save As JPEG...", "", "Save as JPEG"},
        {ID_SAVE_PNG16, "Save As 16-bit PNG...", "", "Save as PNG with 16 bits per channel"},
        {ID_SAVE_EXR, "Save Scene-Linear EXR...", "",
         "Save the effects' result without tone mapping as OpenEXR, for compositing"},
        {ID_LOAD_LOOK, "Load Look...", "", "Set every control from a look file or a saved picture"},
        {ID_SAVE_LOOK, "Save Look...", "", "Save the controls' settings as a look file"},
        {ID_EXIT, "Exit", "Alt+F4", "Quit this program"},
        {ID_CLOSE_PICTURE, "Close Picture", "Ctrl+W", "Close the picture shown; the next one is shown"},
        {ID_ZOOM_FIT, "Fit", "F", "Show the whole picture in the view"},
        {ID_ZOOM_100, "100%", "1", "Show the picture at 100%"},
        {ID_ZOOM_IN, "Zoom In", "Ctrl++", "Show the picture larger"},
        {ID_ZOOM_OUT, "Zoom Out", "Ctrl+-", "Show the picture smaller"},
        {ID_SHOW_CLIPPING, "Show Clipping", "J", "Red where a channel is at 255, blue where all are 0"},
        {ID_TAKE_SNAPSHOT, "Take Snapshot", "S", "Keep the picture shown now; hold C to see it"},
        {ID_NEXT_PICTURE, "Next Picture", "Page Down", "Show the next open picture (also ])"},
        {ID_PREVIOUS_PICTURE, "Previous Picture", "Page Up", "Show the previous open picture (also [)"},
        {ID_SHOW_CONTROLS, "Show Controls", "F9",
         "Show the side panel of controls beside the picture; drag its edge to resize it"},
        {ID_SHORTCUTS, "Keyboard Shortcuts", "F1", "List every key"},
        {ID_ABOUT, "About...", "", "Show about dialog"},
    };
    wxMenuBar* bar = frame->GetMenuBar();
    // A hard assertion, because the checks below index menus 0 to 2.
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "File");
    EXPECT_EQ(bar->GetMenuLabelText(1), "View");
    EXPECT_EQ(bar->GetMenuLabelText(2), "Help");
    for (const Item& item : items) {
        wxMenuItem* menu_item = bar->FindItem(item.id);
        ASSERT_NE(menu_item, nullptr) << item.label;
        EXPECT_EQ(menu_item->GetItemLabelText(), item.label);
        // GetAccel returns a new entry owned by the caller, or null when the item has no
        // accelerator, so an empty string is expected then.
        std::unique_ptr<wxAcceleratorEntry> accel(menu_item->GetAccel());
        EXPECT_EQ(accel ? accel->ToString() : wxString(), item.accelerator) << item.label;
        EXPECT_EQ(menu_item->GetHelp(), item.help);
    }
    // The item's position is checked through the menu that holds it: About is under Help and Show
    // Clipping under View.
    EXPECT_EQ(bar->FindItem(ID_ABOUT)->GetMenu(), bar->GetMenu(2));
    EXPECT_EQ(bar->FindItem(ID_SHOW_CLIPPING)->GetMenu(), bar->GetMenu(1));
    // Watch for Changes and Show Clipping are toggles, so their menu items must be checkable.
    EXPECT_TRUE(bar->FindItem(ID_WATCH)->IsCheckable());
    EXPECT_TRUE(bar->FindItem(ID_SHOW_CLIPPING)->IsCheckable());
    // Nothing to reload before a file is open.
    EXPECT_FALSE(bar->IsEnabled(ID_RELOAD));
}

TEST_F(MainWindowTest, LoadShowsTheCorePassPictureAndLogsInOrder) {
    loadAndWait();

    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + fixture);
    // The fixture has 24 x 16 samples at factor 2, which gives the 12 x 8 picture checked below
    // and four samples per pixel, as the log line "num_samples: 4" says.
    EXPECT_EQ(frame->supersampleFactor(), 2);
    // The reader's description of the file comes first, in a fixed order, and then the two lines
    // of the single update.
    const std::vector<std::string> expected_log = {
        "width: 12",         "height: 8",           "supersample_factor: 2", "num_samples: 4", "kind: OMI",
        "channels: X, Y, Z", "channel_type: float", "compression: none",     "Updating...",          "Done."};
    EXPECT_EQ(logLines(*frame), expected_log);
    EXPECT_EQ(frame->statusText(), "Done.");
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);

    // One histogram bin per pixel column of the histogram window, so the expected pass must use
    // the same count.
    const int bins = frame->histogramWindow().GetSize().GetWidth();
    const Expected expected = corePass(scene, 2, bins);
    const wxImage shown = frame->imageWindow().getZoomedImage();
    ASSERT_EQ(shown.GetWidth(), 12);
    ASSERT_EQ(shown.GetHeight(), 8);
    EXPECT_EQ(bytesOf(shown), expected.picture.bytes);
    // A picture, not a flat field.
    EXPECT_NE(std::count(expected.picture.bytes.begin(), expected.picture.bytes.end(), expected.picture.bytes[0]),
              static_cast<long>(expected.picture.bytes.size()));
    // The scroll area fits the 12 x 8 picture as the image window lays it out, which
    // shownVirtualSize computes.
    EXPECT_EQ(frame->imageWindow().GetVirtualSize(), shownVirtualSize(frame->imageWindow(), wxSize(12, 8)));

    // The session keeps the histogram of the last pass, so its counts are compared with the core's
    // channel by channel.
    EXPECT_EQ(frame->updateCycle().session().histogram().num_bins, bins);
    EXPECT_EQ(frame->updateCycle().session().histogram().red_counts, expected.histogram.red_counts);
    EXPECT_EQ(frame->updateCycle().session().histogram().green_counts, expected.histogram.green_counts);
    EXPECT_EQ(frame->updateCycle().session().histogram().blue_counts, expected.histogram.blue_counts);
    EXPECT_TRUE(frame->histogramWindow().hasHistogram());

    // The status line shows the last message at the next tick.
    frame->updateTick();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Done.");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "");
}

TEST_F(MainWindowTest, SaveItemsAreEnabledOnceAPictureIsFinishedAndSaveItDuringTheNextPass) {
    // The test gives the ticks itself, so every change of state happens where the test expects it.
    frame->timer().Stop();
    frame->loadImage(fixture);
    // A loaded file alone enables no Save item; they need a finished picture.
    EXPECT_FALSE(saveItemsEnabled(*frame));

    // A pass is running, but nothing has been finished yet.
    frame->updateTick();  // starts the full update
    EXPECT_NE(frame->updateCycle().state(), UpdateState::Idle);
    EXPECT_FALSE(saveItemsEnabled(*frame));
    waitForWorkerEnd();
    // A worker in state Finished has a result that no tick has taken, so the Save items stay off.
    EXPECT_FALSE(saveItemsEnabled(*frame));  // finished, but not yet taken

    // Taking the result shows the picture, returns the cycle to Idle and enables the Save items.
    frame->updateTick();
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);
    EXPECT_TRUE(saveItemsEnabled(*frame));
    EXPECT_TRUE(lastLineIs(*frame, "Done."));
    const std::vector<unsigned char> finished = bytesOf(frame->imageWindow().getZoomedImage());

    // While the next pass runs (nothing here takes its result), Save writes the picture
    // finished last; the scene-linear result, which the pass rewrites, is refused, said why.
    frame->parameterPanel().slider("reinhard-burn")->setValue(2.0f);
    frame->updateTick();
    ASSERT_NE(frame->updateCycle().state(), UpdateState::Idle);
    EXPECT_TRUE(saveItemsEnabled(*frame));
    const std::string during = dir + "/during.png";
    // The path the frame's save dialog returns in this test; an empty answer means the dialog was
    // cancelled.
    frame->save_answer = during;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    wxImage reread;
    ASSERT_TRUE(reread.LoadFile(during, wxBITMAP_TYPE_PNG));
    // The PNG holds the last finished picture byte for byte, not anything the running pass has
    // produced.
    EXPECT_EQ(bytesOf(reread), finished);
    // The number of questions asked so far; if it has not grown after the EXR command, no save
    // dialog was shown.
    const std::size_t questions = frame->save_questions.size();
    frame->save_answer = dir + "/during.exr";
    wxCommandEvent save_exr(wxEVT_MENU, ID_SAVE_EXR);
    frame->GetEventHandler()->ProcessEvent(save_exr);
    EXPECT_EQ(frame->save_questions.size(), questions) << "no dialog for a save that cannot be done";
    EXPECT_FALSE(wxFileExists(dir + "/during.exr"));
    // The refusal is reported in the status line, not in a message box.
    EXPECT_EQ(frame->statusText(), "No scene-linear result to save now: save it once the update is done.");

    waitForWorkerEnd();
    // Taking the second pass's result keeps the Save items on and replaces the picture, so the
    // bytes must differ from those of the first pass.
    frame->updateTick();
    EXPECT_TRUE(saveItemsEnabled(*frame));
    const std::vector<std::string> lines = logLines(*frame);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "Done.");
    EXPECT_NE(bytesOf(frame->imageWindow().getZoomedImage()), finished);
}

TEST_F(MainWindowTest, RequestsDuringARunSupersedeItWithExactlyOneMoreFullRun) {
    frame->timer().Stop();
    // The full request from the load, started by the tick below.
    frame->loadImage(fixture);
    frame->updateTick();
    ASSERT_NE(frame->updateCycle().state(), UpdateState::Idle);

    // Changes while the worker runs: a full and a tone-map request together. The running
    // pass is asked to stop (unless it has just finished).
    frame->parameterPanel().requestPass(UpdateRequest::ToneMap);
    frame->parameterPanel().requestPass(UpdateRequest::Full);
    frame->parameterPanel().requestPass(UpdateRequest::ToneMap);
    waitForWorkerEnd();
    // One tick takes the first pass's result and at once starts one run for all three requests, so
    // none is left pending.
    frame->updateTick();  // takes the first pass and starts the newer request at once
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Running);
    EXPECT_EQ(frame->updateCycle().pending(), UpdateRequest::None);
    waitForWorkerEnd();
    // This second run was started fresh and finished without being cancelled.
    EXPECT_FALSE(frame->updateCycle().lastPassCancelled());
    // The first tick takes the second result; the second finds no request and leaves the cycle
    // Idle.
    frame->updateTick();
    frame->updateTick();  // nothing left to do
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);

    const std::vector<std::string> lines = logLines(*frame);
    EXPECT_EQ(lines.back(), "Done.");
    // One "Updating..." for the load and one for the combined requests; the tone-map requests add
    // no run of their own.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Updating..."), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Updating tonemapped image..."), 0);
}

TEST_F(MainWindowTest, AChangeIsTakenUpWithoutWaitingForTheTimer) {
    frame->timer().Stop();
    frame->loadImage(fixture);
    // Even with the timer stopped, the pump reaches "Done.", so a request starts its pass through
    // events and does not wait for a tick.
    ASSERT_TRUE(pumpEventsUntil([&] { return lastLineIs(*frame, "Done."); }, 10000));

    // A tone-mapping control changed, as the user changes it.
    TechSlider* burn = frame->parameterPanel().slider("reinhard-burn");
    ASSERT_NE(burn, nullptr);
    // setValue here behaves as a user's change: it requests a tone-map pass without any explicit
    // tick.
    burn->setValue(5.0f);
    ASSERT_TRUE(pumpEventsUntil([&] { return lastLineIs(*frame, "Done."); }, 10000));
    const std::vector<std::string> lines = logLines(*frame);
    ASSERT_GE(lines.size(), 2u);
    // The line before "Done." names the pass that ran: a tone-map-only update, not a full one.
    EXPECT_EQ(lines[lines.size() - 2], "Updating tonemapped image...");

    PassRequest pass;
    // The expected picture uses the same settings as the frame: burn 5.0, supersample factor 2 and
    // one bin per histogram column.
    pass.settings.reinhard_burn = 5.0f;
    pass.supersample_factor = 2;
    pass.histogram_bins = frame->histogramWindow().GetSize().GetWidth();
    ImageHistogram histogram;
    const Image display = corePassDisplay(scene, pass, histogram);
    RgbImage expected;
    toDisplayImage(display, expected, 1.0f);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), expected.bytes);
}

TEST_F(MainWindowTest, WorkerLogLinesWaitForTheTickAndKeepTheirOrder) {
    frame->timer().Stop();
    // A message logged on the window's own thread reaches the log and the status line at once.
    frame->logMessage("first");
    // Messages logged from another thread are only queued; joining before the checks makes sure
    // all three are in the queue.
    std::thread worker([&] {
        frame->logMessage("from worker 1");
        frame->logMessage("from worker 2");
        frame->logMessage("from worker 3");
    });
    worker.join();
    // Nothing reached the window from the other thread.
    EXPECT_EQ(logLines(*frame), std::vector<std::string>{"first"});
    EXPECT_EQ(frame->statusText(), "first");

    frame->updateTick();
    // One tick empties the whole queue, in the order the messages were logged.
    EXPECT_EQ(logLines(*frame), (std::vector<std::string>{"first", "from worker 1", "from worker 2", "from worker 3"}));
    // The status line shows the last message delivered.
    EXPECT_EQ(frame->statusText(), "from worker 3");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "from worker 3");
}

TEST_F(MainWindowTest, ProgressLineInStatusField1) {
    frame->timer().Stop();
    // Progress is counted in steps: 21 of 50 steps is 42%.
    frame->updateCycle().progress().start("Computing Bloom", 50);
    frame->updateCycle().progress().increment(21);
    frame->updateTick();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Computing Bloom: 42%");
    // 61 steps of 50 are shown as 100%, not as 122%.
    frame->updateCycle().progress().increment(40);
    frame->updateTick();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Computing Bloom: 100%");
    // Once finished, field 1 is cleared at the next tick.
    frame->updateCycle().progress().finish();
    frame->updateTick();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "");
}

TEST_F(MainWindowTest, QuitDuringAPassStopsItAndCloses) {
    frame->timer().Stop();
    // The timer must be stopped before this helper runs, because it gives the tick itself.
    startLongPass();
    // A size set during the pass, so that the stored width below shows the geometry was saved at
    // this quit.
    frame->SetSize(wxSize(910, 730));
    wxCommandEvent exit_event(wxEVT_MENU, ID_EXIT);
    frame->GetEventHandler()->ProcessEvent(exit_event);
    // Quitting asks nothing, not even during a pass; the stream part is evaluated only when the
    // check fails.
    EXPECT_TRUE(frame->messages.empty()) << frame->messages[0].text;
    // The frame is held through a weak reference, which becomes null once the window is destroyed.
    EXPECT_TRUE(pumpEventsUntil([&] { return !frame; }, 5000));
    // The size is kept as at any quit.
    wxConfig config("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(config.ReadLong("/WindowPos/Frame/width", 0), 910);
}

TEST_F(MainWindowTest, ForcedCloseWaitsForTheRunningPass) {
    frame->timer().Stop();
    const std::string big = dir + "/big.omi";
    writeOmiFile(big, makeScene(1200, 800), 2, 1.0);
    frame->loadImage(big);
    // Starts a full pass over the larger picture; the assertion checks that it is still under way.
    frame->updateTick();
    ASSERT_NE(frame->updateCycle().state(), UpdateState::Idle);
    // A close that cannot be vetoed: the frame goes, but not while the worker uses it.
    EXPECT_TRUE(frame->Close(true));
    // By the time Close returns, the worker has ended and its result is still untaken, so the
    // close waited for it.
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Finished);
    EXPECT_TRUE(pumpEventsUntil([&] { return !frame; }, 5000));
}

TEST_F(MainWindowTest, ZoomRebuildsThePictureFromTheFloatImage) {
    loadAndWait();
    const wxImage at_100 = frame->imageWindow().getZoomedImage();

    struct Case {
        int index;
        float zoom;
        wxSize virtual_size;
    };
    // The zoom factor is source pixels per screen pixel: at 4.0 the 12 x 8 picture becomes 3 x 2,
    // at 0.5 it becomes 24 x 16; the last case goes back to 100%.
    const Case cases[] = {{0, 4.0f, wxSize(3, 2)},
                          {1, 2.0f, wxSize(6, 4)},
                          {3, 0.5f, wxSize(24, 16)},
                          {4, 0.25f, wxSize(48, 32)},
                          {2, 1.0f, wxSize(12, 8)}};
    for (const Case& c : cases) {
        // Each choice rebuilds the shown picture from the session's float result, so the bytes
        // must match a fresh render at that zoom.
        chooseZoom(*frame, c.index);
        EXPECT_EQ(frame->zoomFactor(), c.zoom);
        EXPECT_EQ(frame->imageWindow().GetVirtualSize(), shownVirtualSize(frame->imageWindow(), c.virtual_size))
            << c.zoom;
        RgbImage expected;
        toDisplayImage(frame->updateCycle().session().result(), expected, c.zoom);
        EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), expected.bytes) << c.zoom;
    }
    // Back at 100%: exactly the first picture.
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), bytesOf(at_100));

    // While an update may be writing the result, the window's own copy of the picture shown
    // takes the zoom at once.
    RgbImage shown_at_200;
    // The current result rendered at 0.5, which is 200%, before the long pass starts to write the
    // result.
    toDisplayImage(frame->updateCycle().session().result(), shown_at_200, 0.5f);
    frame->timer().Stop();
    startLongPass();
    // Index 3 means zoom 0.5, chosen while the long pass runs.
    chooseZoom(*frame, 3);
    EXPECT_EQ(frame->zoomFactor(), 0.5f);
    // The image window zooms its own copy of the 12 x 8 picture, not the session's result, which
    // the pass is rewriting.
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), shown_at_200.bytes);
    waitForWorkerEnd();
    frame->updateTick();
    // The finished 1000 x 700 picture at zoom 0.5 is 2000 pixels wide, so the chosen zoom carries
    // over to the new result.
    EXPECT_EQ(frame->imageWindow().getZoomedImage().GetWidth(), 2000) << "the finished pass applies the zoom";
}

TEST_F(MainWindowTest, ANewFileChoosesItsOwnZoom) {
    // A zoom chosen before gives way: a picture smaller than the view opens at 100%...
    chooseZoom(*frame, 3);
    EXPECT_FALSE(frame->imageWindow().hasImage());
    loadAndWait();
    // The 12 x 8 picture fits the view, so it opens at 100%.
    EXPECT_EQ(zoomChoice()->GetStringSelection(), "100%");
    EXPECT_EQ(frame->imageWindow().getZoomedImage().GetWidth(), 12);
    EXPECT_EQ(frame->imageWindow().getZoomedImage().GetHeight(), 8);

    // ...and one larger than the view opens fitted, whole.
    const std::string wide = dir + "/wide.omi";
    // The picture is 3000 pixels wide, wider than the view, so it opens fitted.
    writeOmiFile(wide, makeScene(3000, 500), 1, 1.0);
    frame->loadImage(wide);
    ASSERT_TRUE(pumpEventsUntil([&] { return lastLineIs(*frame, "Done."); }));
    EXPECT_EQ(zoomChoice()->GetStringSelection(), "Fit");
    const wxSize client = frame->imageWindow().GetClientSize();
    const wxImage shown = frame->imageWindow().getZoomedImage();
    EXPECT_EQ(shown.GetWidth(), client.x);
    EXPECT_LE(shown.GetHeight(), client.y);
    // A fitted picture keeps its aspect ratio: with a client width of 1000, for example, the
    // height is about 167; the tolerance of one pixel allows for rounding.
    EXPECT_NEAR(shown.GetHeight(), 500.0 * client.x / 3000.0, 1.0);
}

TEST_F(MainWindowTest, GeometryRoundTripThroughTheConfigurationStore) {
    // Only the private store of the test program is ever used.
    const wxString home = wxGetHomeDir();
    // The home directory points into the test's own folder, so the configuration written below
    // stays there.
    EXPECT_TRUE(home.Contains("pellax-gui-test-")) << home;

    frame->SetSize(wxSize(777, 555));
    // saveGeometry writes width, height and the maximized flag under /WindowPos/Frame.
    frame->saveGeometry();
    long width = 0, height = 0;
    // Starting from true means that reading false proves the flag was written.
    bool maximized = true;
    EXPECT_TRUE(frame->config().Read("/WindowPos/Frame/width", &width));
    EXPECT_TRUE(frame->config().Read("/WindowPos/Frame/height", &height));
    EXPECT_TRUE(frame->config().Read("/WindowPos/Frame/maximized", &maximized));
    EXPECT_EQ(width, 777);
    EXPECT_EQ(height, 555);
    EXPECT_FALSE(maximized);
    delete frame.get();

    // The default TestWindow reads the stored geometry, so the saved 777 x 555 comes back.
    frame = new TestWindow;
    EXPECT_EQ(frame->GetSize(), wxSize(777, 555));

    // Width and height without "maximized": the first-start size, nine tenths of the screen's
    // work area (1440 x 1080 on the tests' 1600 x 1200 screen).
    delete frame.get();
    {
        wxConfig store("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
        ASSERT_TRUE(store.HasEntry("/WindowPos/Frame/width"));
        // Without the maximized flag the saved entry is incomplete, and the frame uses its
        // first-start size.
        store.DeleteEntry("/WindowPos/Frame/maximized");
        store.Flush();
    }
    frame = new TestWindow;
    // Display 0's work area, the same area the first-start size is computed from.
    const wxRect work = wxDisplay(0u).GetClientArea();
    EXPECT_EQ(frame->GetSize(), wxSize(work.width * 9 / 10, work.height * 9 / 10));
    EXPECT_TRUE(work.Contains(frame->GetRect()));
}

TEST_F(MainWindowTest, AutoIsAsTheLastRunLeftIt) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        wxCheckBox* check = frame->parameterPanel().autoCheck();
        // SetValue sends no event, so the test sends the checkbox event itself, carrying the new
        // state in its int.
        check->SetValue(on);
        wxCommandEvent click(wxEVT_CHECKBOX, check->GetId());
        click.SetEventObject(check);
        click.SetInt(on ? 1 : 0);
        check->GetEventHandler()->ProcessEvent(click);
        delete frame.get();
        // Keep preserves the stored settings, so the new frame shows the Auto state the last one
        // left.
        frame = new TestWindow(TestWindow::Remembered::Keep);
        EXPECT_EQ(frame->parameterPanel().autoCheck()->IsChecked(), on);
        // And it acts as checked: an effect's change runs at once, without Apply.
        frame->loadImage(fixture);
        ASSERT_TRUE(waitUntilDone(*frame));
        // SetSelection, unlike ChangeSelection, sends the page-change events, so the panel sees
        // the change as an edit.
        frame->parameterPanel().choiceBook("bloom")->SetSelection(2);
        // With Auto on, the change queues a full pass; with it off, the change waits and Apply is
        // enabled instead.
        EXPECT_EQ(frame->updateCycle().pending() == UpdateRequest::Full, on);
        EXPECT_EQ(frame->parameterPanel().applyButton()->IsEnabled(), !on);
        // The pass must finish before the next iteration deletes the frame.
        ASSERT_TRUE(waitUntilDone(*frame));
    }
}

TEST_F(MainWindowTest, MissingFileShowsTheReadersMessage) {
    const std::string missing = dir + "/missing.omi";
    // The failure is reported right away, before any tick.
    frame->loadImage(missing);
    // Exactly one message box, carrying the reader's own error text.
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_EQ(frame->messages[0].text, "Error while trying to load image '" + missing + "': Failed to open file '" +
                                           missing + "' for reading. (No such file or directory)");
    EXPECT_EQ(frame->messages[0].caption, "Cannot Open the File");
    // The message box has no parent window.
    EXPECT_EQ(frame->messages[0].parent, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper");
    // A failed load changes neither the title nor the pending request, and it logs nothing.
    EXPECT_NE(frame->updateCycle().pending(), UpdateRequest::Full);
    EXPECT_TRUE(logLines(*frame).empty());
}

TEST_F(MainWindowTest, FailedLoadKeepsTheLoadedImage) {
    loadAndWait();
    // A file whose header is fine but whose pixels stop halfway.
    const std::string full = readFileText(fixture);
    const std::string truncated_path = dir + "/truncated.omi";
    // Dropping the last 100 bytes leaves the header whole and the pixels short.
    std::ofstream(truncated_path, std::ios::binary) << full.substr(0, full.size() - 100);

    frame->loadImage(truncated_path);
    // The failure is reported in one message box.
    ASSERT_EQ(frame->messages.size(), 1u);
    // The previous source, 24 samples wide, is still loaded, and its first and last sample rows
    // match the fixture.
    EXPECT_EQ(frame->updateCycle().session().source().getWidth(), 24);
    EXPECT_EQ(frame->updateCycle().session().source().getPixel(5, 7).r, scene.getPixel(5, 7).r);
    EXPECT_EQ(frame->updateCycle().session().source().getPixel(23, 15).b, scene.getPixel(23, 15).b);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + fixture);
    EXPECT_NE(frame->updateCycle().pending(), UpdateRequest::Full);
}

TEST_F(MainWindowTest, OpenWaitsForARunningPassThenLoads) {
    frame->timer().Stop();
    // Loading queues a full request, and the tick below starts it.
    frame->loadImage(fixture);
    frame->updateTick();
    ASSERT_NE(frame->updateCycle().state(), UpdateState::Idle);

    const std::string other = dir + "/other.omi";
    writeOmiFile(other, makeScene(10, 6), 1, 2.5);
    // The files the open dialog returns here; an empty list means the dialog was cancelled.
    frame->open_answers = {other};
    wxCommandEvent open_event(wxEVT_MENU, ID_OPEN);
    // Open waits for the running pass, then loads the chosen file before returning, so the checks
    // below need no pumping.
    frame->GetEventHandler()->ProcessEvent(open_event);
    EXPECT_EQ(frame->updateCycle().session().source().getWidth(), 10);
    // The new file was written with factor 1, which replaces the fixture's 2.
    EXPECT_EQ(frame->supersampleFactor(), 1);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + other);
    EXPECT_EQ(frame->updateCycle().pending(), UpdateRequest::Full);

    // A cancelled dialog changes nothing.
    frame->open_answers.clear();
    // The load's full request is withdrawn, so that a new one from the cancelled dialog would show
    // below.
    frame->updateCycle().withdrawFullRequest();
    frame->GetEventHandler()->ProcessEvent(open_event);
    EXPECT_NE(frame->updateCycle().pending(), UpdateRequest::Full);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + other);
}

TEST_F(MainWindowTest, ATonemapOnlyPassAfterALoadStartsFromTheNewImage) {
    loadAndWait();  // the effect cache now holds the first image
    const std::string other = dir + "/other.omi";
    const Image other_scene = makeScene(10, 6);
    writeOmiFile(other, other_scene, 1, 2.5);

    frame->timer().Stop();
    // The new file is loaded while the previous one's effect result is still cached.
    frame->loadImage(other);
    // The load's full request is lost (Auto unchecked before the tick); only a tone-mapping
    // change is left. It must not tone-map the previous image's cache.
    frame->updateCycle().withdrawFullRequest();
    frame->parameterPanel().requestPass(UpdateRequest::ToneMap);
    frame->updateTick();
    waitForWorkerEnd();
    frame->updateTick();

    // The expected picture is the new 10 x 6 scene at factor 1, not the previous picture
    // tone-mapped again.
    const Expected expected = corePass(other_scene, 1, frame->histogramWindow().GetSize().GetWidth());
    const wxImage shown = frame->imageWindow().getZoomedImage();
    ASSERT_EQ(shown.GetWidth(), 10);
    ASSERT_EQ(shown.GetHeight(), 6);
    EXPECT_EQ(bytesOf(shown), expected.picture.bytes);
}

TEST_F(MainWindowTest, SavesThePictureAsPngAndJpeg) {
    loadAndWait();
    const Expected expected = corePass(scene, 2, frame->histogramWindow().GetSize().GetWidth());

    const std::string png = dir + "/picture.png";
    // An existing file at the target path, to be replaced by the save.
    std::ofstream(png) << "an older file";
    frame->save_answer = png;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    // Each recorded question reads title, folder, proposed name, filter text and pattern,
    // separated by bars; the proposed name is the source's base name with the type's extension.
    EXPECT_EQ(frame->save_questions.back(), "Save as PNG|" + dir + "|scene.png|PNG file (*.png)|*.png");
    EXPECT_TRUE(lastLineIs(*frame, "Image Saved."));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Image Saved.");
    wxImage reread;
    ASSERT_TRUE(reread.LoadFile(png, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(bytesOf(reread), expected.picture.bytes);

    const std::string jpeg = dir + "/picture.jpg";
    frame->save_answer = jpeg;
    wxCommandEvent save_jpeg(wxEVT_MENU, ID_SAVE_JPEG);
    frame->GetEventHandler()->ProcessEvent(save_jpeg);
    EXPECT_EQ(frame->save_questions.back(), "Save as JPEG|" + dir + "|scene.jpg|JPEG file (*.jpg)|*.jpg");
    // Exactly what the toolkit's JPEG writer makes of the picture at quality 90.
    wxImage picture(12, 8, false);
    std::copy(expected.picture.bytes.begin(), expected.picture.bytes.end(), picture.GetData());
    const std::string reference_90 = dir + "/reference-90.jpg";
    picture.SetOption(wxIMAGE_OPTION_QUALITY, 90);
    // The two references differ only in quality, so matching one and not the other shows which
    // quality the save used.
    ASSERT_TRUE(picture.SaveFile(reference_90, wxBITMAP_TYPE_JPEG));
    const std::string reference_75 = dir + "/reference-75.jpg";
    picture.SetOption(wxIMAGE_OPTION_QUALITY, 75);
    ASSERT_TRUE(picture.SaveFile(reference_75, wxBITMAP_TYPE_JPEG));
    // Apart from the comments that carry its look, exactly that picture.
    EXPECT_EQ(withoutJpegComments(readFileText(jpeg)), readFileText(reference_90));
    EXPECT_NE(withoutJpegComments(readFileText(jpeg)), readFileText(reference_75));
    const PictureMetadata carried = readPictureMetadata(jpeg);
    // The saved JPEG carries three metadata entries: the look first, then the source file's name.
    ASSERT_EQ(carried.entries.size(), 3u);
    EXPECT_EQ(carried.entries[0].first, LOOK_METADATA_KEY);
    EXPECT_EQ(carried.entries[1], std::make_pair(std::string(SOURCE_METADATA_KEY), std::string("scene.omi")));
    wxRemoveFile(reference_90);
    wxRemoveFile(reference_75);

    // A cancelled dialog writes nothing.
    frame->save_answer = "";
    const std::size_t lines = logLines(*frame).size();
    frame->GetEventHandler()->ProcessEvent(save_png);
    EXPECT_EQ(logLines(*frame).size(), lines);

    wxArrayString files;
    wxDir::GetAllFiles(dir, &files);
    // After the two references are removed, the folder should hold only the fixture and the two
    // saved pictures.
    EXPECT_EQ(files.size(), 3u) << "no temporary file is left behind";
}

TEST_F(MainWindowTest, SaveDialogsProposeTheSourcesNameAndRememberTheFolder) {
    loadAndWait();
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    wxCommandEvent save_exr(wxEVT_MENU, ID_SAVE_EXR);
    wxCommandEvent save_look(wxEVT_MENU, ID_SAVE_LOOK);

    // A name typed without an extension gets the chosen type's; the folder saved into is
    // proposed next, for every type.
    const std::string elsewhere = dir + "/renders";
    ASSERT_TRUE(wxFileName::Mkdir(elsewhere));
    // A name typed without an extension, in a folder other than the source's.
    frame->save_answer = elsewhere + "/final";
    frame->GetEventHandler()->ProcessEvent(save_png);
    // The first dialog still proposes the source's folder; the new folder is remembered only after
    // this save.
    EXPECT_EQ(frame->save_questions.back(), "Save as PNG|" + dir + "|scene.png|PNG file (*.png)|*.png");
    EXPECT_TRUE(wxFileName::FileExists(elsewhere + "/final.png"));
    EXPECT_FALSE(wxFileName::FileExists(elsewhere + "/final"));

    // A name with dots that already ends in .exr keeps its name as typed.
    frame->save_answer = elsewhere + "/linear.data.exr";
    frame->GetEventHandler()->ProcessEvent(save_exr);
    EXPECT_EQ(frame->save_questions.back(),
              "Save the scene-linear result as OpenEXR|" + elsewhere + "|scene.exr|OpenEXR file (*.exr)|*.exr");
    EXPECT_TRUE(wxFileName::FileExists(elsewhere + "/linear.data.exr"));

    frame->save_answer = elsewhere + "/warm";
    frame->GetEventHandler()->ProcessEvent(save_look);
    // Looks share the same remembered folder and get .json added.
    EXPECT_EQ(frame->save_questions.back(), "Save Look|" + elsewhere + "|scene.json|Look file (*.json)|*.json");
    EXPECT_TRUE(wxFileName::FileExists(elsewhere + "/warm.json"));

    // Another picture starts beside itself again.
    const std::string other_folder = dir + "/forest";
    ASSERT_TRUE(wxFileName::Mkdir(other_folder));
    writeOmiFile(other_folder + "/forest.omi", makeScene(8, 6), 1, 1.0);
    frame->loadImage(other_folder + "/forest.omi");
    ASSERT_TRUE(waitUntilDone(*frame));
    frame->save_answer = "";
    frame->GetEventHandler()->ProcessEvent(save_png);
    // After a new file is loaded, the dialog proposes that file's folder and base name again.
    EXPECT_EQ(frame->save_questions.back(), "Save as PNG|" + other_folder + "|forest.png|PNG file (*.png)|*.png");
}

TEST_F(MainWindowTest, FailedSaveLeavesAnExistingFileIntact) {
    loadAndWait();
    const std::string target = dir + "/keep.png";
    // 200 bytes of existing content, which the failed save must leave as they were.
    const std::string original(200, 'k');
    std::ofstream(target, std::ios::binary) << original;

    // Writes beyond 64 bytes fail: the new picture cannot be written.
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
    // process.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    limit.rlim_cur = 64;
    // Writes past 64 bytes now fail, and the picture cannot be written.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    frame->save_answer = target;
    wxCommandEvent save_png(wxEVT_MENU, ID_SAVE_PNG);
    frame->GetEventHandler()->ProcessEvent(save_png);
    // The limit and the handler are restored before any check, so a failing check cannot leave
    // them in place.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    // The old content survives byte for byte, so the save did not write into the target in place.
    EXPECT_EQ(readFileText(target), original);
    EXPECT_FALSE(lastLineIs(*frame, "Image Saved."));
    // The failure, and why: the file grew too large.
    const std::string failure = "Could not save the image as '" + target + "'.";
    // The log has the failure line, followed by the cause reported by the system.
    EXPECT_NE(frame->logText().Find(failure + "\n"), wxNOT_FOUND) << frame->logText();
    EXPECT_TRUE(lastLineIs(*frame, "Cannot write '" + target + "': File too large"));
    ASSERT_EQ(frame->messages.size(), 1u);
    // The message box joins both lines.
    EXPECT_EQ(frame->messages[0].text, failure + "\nCannot write '" + target + "': File too large");
    wxArrayString files;
    wxDir::GetAllFiles(dir, &files);
    // Only the fixture and keep.png remain: no partial file is left behind.
    EXPECT_EQ(files.size(), 2u) << "no temporary file is left behind";

    // Into a folder that does not exist: reported the same way.
    frame->save_answer = dir + "/no/such/folder/out.png";
    // A second failure gives a second message box, and no file is written.
    frame->GetEventHandler()->ProcessEvent(save_png);
    EXPECT_EQ(frame->messages.size(), 2u);
    EXPECT_FALSE(wxFileExists(frame->save_answer));
}

TEST_F(MainWindowTest, AWorkerThatCannotStartReturnsToIdle) {
    frame->timer().Stop();
    frame->loadImage(fixture);
    // From now on the frame cannot start its worker thread.
    frame->refuse_threads = true;
    frame->updateTick();
    // The cycle goes back to Idle right away instead of waiting for a worker that never started.
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);
    const std::vector<std::string> lines = logLines(*frame);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Updating...");
    EXPECT_EQ(lines.back(), "Could not start the processing thread.");

    // The next request runs normally.
    frame->refuse_threads = false;
    // With threads allowed again, a new request runs as usual.
    frame->parameterPanel().requestPass(UpdateRequest::Full);
    frame->updateTick();
    waitForWorkerEnd();
    frame->updateTick();
    EXPECT_TRUE(lastLineIs(*frame, "Done."));
    EXPECT_TRUE(frame->imageWindow().hasImage());
}

#if !defined(__SANITIZE_ADDRESS__)
// Bytes of address space the process uses now.
long long addressSpaceBytes() {
    // The first field of /proc/self/statm is the process's total size in pages, which is turned
    // into bytes here.
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}
#endif

TEST_F(MainWindowTest, APassThatRunsOutOfMemoryKeepsTheShownPictureAndReturnsToIdle) {
#if defined(__SANITIZE_ADDRESS__)
    // The test is skipped under AddressSanitizer, because its reservations would exceed the limit
    // set below.
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit this test sets";
#else
    loadAndWait();
    // The picture shown before the failing pass, which must still be shown after it.
    const std::vector<unsigned char> shown = bytesOf(frame->imageWindow().getZoomedImage());
    frame->timer().Stop();
    // A picture whose pass needs a second copy of 108 MB, which the limit below leaves no room
    // for (and which is larger than any free block earlier tests can have left in the heap):
    // the pass fails for want of memory, as a real one on a too large image does.
    const std::string big = dir + "/big.omi";
    // A 3000 x 3000 scene at factor 1.
    writeOmiFile(big, makeScene(3000, 3000), 1, 1.0);
    frame->loadImage(big);

    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old_limit), 0);
    rlimit limit = old_limit;
    // The limit allows 24 MiB above the current use, far less than the pass needs.
    limit.rlim_cur = static_cast<rlim_t>(addressSpaceBytes() + 24 * 1024 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    frame->updateTick();
    // The state is recorded before waiting, because the limit must be lifted before any assertion
    // can stop the test.
    const bool started = frame->updateCycle().state() != UpdateState::Idle;
    frame->updateCycle().waitForWorker();
    setrlimit(RLIMIT_AS, &old_limit);
    ASSERT_TRUE(started) << "the worker thread could not start under the limit";

    frame->updateTick();
    EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);
    const std::vector<std::string> lines = logLines(*frame);
    ASSERT_GE(lines.size(), 3u);
    // The pass logs its start, then a memory error, then "Done.", and the cycle still returns to
    // Idle.
    EXPECT_EQ(lines[lines.size() - 3], "Updating...");
    EXPECT_NE(lines[lines.size() - 2].find("Not enough memory"), std::string::npos) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "Done.");
    // The shown picture is not changed by the failed pass.
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), shown);
    EXPECT_FALSE(saveItemsEnabled(*frame)) << "there is no result to save";

    // The next pass, with memory to spare, works.
    frame->parameterPanel().requestPass(UpdateRequest::Full);
    frame->updateTick();
    waitForWorkerEnd();
    frame->updateTick();
    // With the limit lifted, the same 3000 x 3000 picture is processed and shown.
    EXPECT_EQ(frame->imageWindow().pictureSize(), wxSize(3000, 3000));
    EXPECT_TRUE(saveItemsEnabled(*frame));
#endif
}

TEST_F(MainWindowTest, AboutBoxNamesTheProgramAndToolkit) {
    wxCommandEvent about(wxEVT_MENU, ID_ABOUT);
    frame->GetEventHandler()->ProcessEvent(about);
    // The About box is a single message box whose text is checked in parts.
    ASSERT_EQ(frame->messages.size(), 1u);
    const wxString text = frame->messages[0].text;
    EXPECT_TRUE(text.StartsWith("Pellax Tone Mapper\nWritten by the Pellax developers\nContributors:\n")) << text;
    EXPECT_TRUE(text.Contains("\n\nUses wxWidgets 3.")) << text;
    EXPECT_TRUE(text.EndsWith("\nOpenMP: Enabled\n\n64-bit version")) << text;
    EXPECT_EQ(frame->messages[0].caption, "About Pellax Tone Mapper");
    // The style is a bit set, so only the information icon bit is tested.
    EXPECT_TRUE(frame->messages[0].style & wxICON_INFORMATION);
}

}  // namespace

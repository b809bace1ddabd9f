// The whole viewer driven as a user drives it, with synthetic keys, pointer moves and drops:
// the pixel reading, reload and watching, the snapshot, drag and drop, the recent files and
// the keys.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/odcombo.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "colour/white_balance.h"
#include "common/exr_test_files.h"
#include "core/image.h"
#include "core/rgb_image.h"
#include "display/display_bytes.h"
#include "gui/controls/parameter_panel.h"
#include "gui/controls/tech_slider.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/keyboard_shortcuts.h"
#include "gui/main_window/main_window.h"
#include "gui_test_support.h"
#include "io/omi/omi_file.h"
#include "test_window.h"

using namespace pellax;

namespace {

void pressKey(MainWindow& frame, int key, int modifiers = wxMOD_NONE) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
    event.SetEventObject(&frame);
    frame.GetEventHandler()->ProcessEvent(event);
}

void releaseKey(wxWindow& window, int key) {
    wxKeyEvent event(wxEVT_KEY_UP);
    event.m_keyCode = key;
    event.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(event);
}

void movePointer(ImageWindow& window, const wxPoint& at, wxEventType type = wxEVT_MOTION) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(event);
}

void sendMenu(MainWindow& frame, int id, int checked = -1) {
    if (checked >= 0)
        frame.GetMenuBar()->Check(id, checked != 0);
    wxCommandEvent event(wxEVT_MENU, id);
    if (checked >= 0)
        event.SetInt(checked);
    frame.GetEventHandler()->ProcessEvent(event);
}

// A scene that differs from makeScene's everywhere, scaled by `k`.
Image otherScene(int width, int height, float k) {
    Image scene = makeScene(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour3f c = scene.getPixel(x, y);
            scene.setPixel(x, y, Colour3f(c.b * k, c.r * k, c.g * k));
        }
    return scene;
}

bool sameSource(TestWindow& frame, const Image& scene) {
    const Image& source = frame.updateCycle().session().source();
    if (source.getWidth() != scene.getWidth() || source.getHeight() != scene.getHeight())
        return false;
    for (int y = 0; y < scene.getHeight(); y += 3)
        for (int x = 0; x < scene.getWidth(); x += 3)
            if (source.getPixel(x, y).r != scene.getPixel(x, y).r)
                return false;
    return true;
}

class ViewerFeaturesTest : public FrameTest {
protected:
    // Opens `path` (the fixture when empty) and lets the update it requests finish.
    void openAndWait(const std::string& path = "") {
        frame->loadImage(path.empty() ? fixture : path);
        ASSERT_TRUE(waitUntilDone(*frame));
    }
    std::string pixelField() { return std::string(frame->GetStatusBar()->GetStatusText(2).utf8_str().data()); }
};

// The status bar's reading, taken apart.
struct ParsedReading {
    int x = -1, y = -1;
    double xyz[3] = {}, rgb[3] = {};
    int bytes[3] = {-1, -1, -1};
};

bool parseReading(const std::string& text, ParsedReading& r) {
    return std::sscanf(text.c_str(), "x %d y %d XYZ %lf %lf %lf RGB %lf %lf %lf 8-bit %d %d %d", &r.x, &r.y, &r.xyz[0],
                       &r.xyz[1], &r.xyz[2], &r.rgb[0], &r.rgb[1], &r.rgb[2], &r.bytes[0], &r.bytes[1],
                       &r.bytes[2]) == 11;
}

TEST_F(ViewerFeaturesTest, ThePixelUnderThePointerIsReadAtEveryZoom) {
    // 1200 x 400 output pixels of 2 x 2 samples: wider than the view, so it opens fitted;
    // the view is lower than the picture at 100%.
    frame->SetSize(wxSize(1000, 420));
    pumpEventsFor(100);
    const int factor = 2;
    const Image samples = makeScene(2400, 800);
    const std::string big = dir + "/big.omi";
    writeOmiFile(big, samples, factor, 1.0);
    openAndWait(big);
    ImageWindow& view = frame->imageWindow();
    RgbImage at_100;
    toDisplayImage(frame->updateCycle().session().result(), at_100, 1.0f);
    const WhiteBalance white(1.0f / 3.0f, 1.0f / 3.0f);

    struct Case {
        const char* zoom;
        wxPoint scroll;
    };
    const Case cases[] = {
        {"Fit", wxPoint(0, 0)}, {"25%", wxPoint(0, 0)}, {"100%", wxPoint(101, 31)}, {"200%", wxPoint(1001, 403)}};
    for (const Case& c : cases) {
        chooseZoom(*frame, zoomChoiceOf(*frame)->FindString(c.zoom));
        view.Scroll(c.scroll.x, c.scroll.y);
        const wxSize client = view.GetClientSize();
        const wxImage shown = view.getZoomedImage();
        ASSERT_TRUE(shown.IsOk()) << c.zoom;
        // Worked out here from the shown picture's size: centred when smaller than the view,
        // a magnified pixel repeats one picture pixel, a reduced one is read at its centre.
        const wxPoint offset(std::max(0, (client.x - shown.GetWidth()) / 2),
                             std::max(0, (client.y - shown.GetHeight()) / 2));
        const wxPoint start = view.GetViewStart();
        EXPECT_EQ(start, c.scroll) << c.zoom;
        for (const wxPoint& p : {wxPoint(offset.x + 3, offset.y + 2), wxPoint(client.x / 2, client.y / 2),
                                 wxPoint(offset.x + std::min(client.x, shown.GetWidth()) - 2,
                                         offset.y + std::min(client.y, shown.GetHeight()) - 1)}) {
            const wxPoint u = p + start - offset;
            int px, py;
            if (shown.GetWidth() >= 1200) {
                px = u.x * 1200 / shown.GetWidth();
                py = u.y * 400 / shown.GetHeight();
            } else {
                px = static_cast<int>(std::floor((u.x + 0.5) * 1200.0 / shown.GetWidth()));
                py = static_cast<int>(std::floor((u.y + 0.5) * 400.0 / shown.GetHeight()));
            }
            movePointer(view, p);
            ParsedReading reading;
            ASSERT_TRUE(parseReading(pixelField(), reading)) << c.zoom << ": " << pixelField();
            SCOPED_TRACE(testing::Message() << c.zoom << " at " << p.x << "," << p.y);
            EXPECT_EQ(reading.x, px);
            EXPECT_EQ(reading.y, py);

            double mean[3] = {0.0, 0.0, 0.0};
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i) {
                    const Colour3f& s = samples.getPixel(px * factor + i, py * factor + j);
                    mean[0] += s.r / 4.0;
                    mean[1] += s.g / 4.0;
                    mean[2] += s.b / 4.0;
                }
            Image one(1, 1);
            one.setPixel(
                0, 0, Colour3f(static_cast<float>(mean[0]), static_cast<float>(mean[1]), static_cast<float>(mean[2])));
            convertImage(white, one);
            const double rgb[3] = {one.getPixel(0, 0).r, one.getPixel(0, 0).g, one.getPixel(0, 0).b};
            for (int k = 0; k < 3; ++k) {
                // Four significant digits in the text.
                EXPECT_NEAR(reading.xyz[k], mean[k], 5e-4 * mean[k] + 1e-9) << k;
                EXPECT_NEAR(reading.rgb[k], rgb[k], 5e-4 * rgb[k] + 1e-6) << k;
                EXPECT_EQ(reading.bytes[k], at_100.pixel(px, py)[k]) << k;
            }
            // Where pixels are repeated, the reading's bytes are the ones drawn under it.
            if (shown.GetWidth() >= 1200) {
                EXPECT_EQ(reading.bytes[0], shown.GetRed(u.x, u.y));
                EXPECT_EQ(reading.bytes[2], shown.GetBlue(u.x, u.y));
            }
        }
    }
    movePointer(view, wxPoint(5, 5), wxEVT_LEAVE_WINDOW);
    EXPECT_EQ(pixelField(), "");

    // The white point now set in the controls.
    frame->parameterPanel().slider("whitepoint-x")->setValue(0.3457f);
    frame->parameterPanel().slider("whitepoint-y")->setValue(0.3585f);
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("100%"));
    view.Scroll(0, 0);
    movePointer(view, wxPoint(10, 10) + view.pictureOrigin());
    ParsedReading reading;
    ASSERT_TRUE(parseReading(pixelField(), reading)) << pixelField();
    const Colour3f& s = samples.getPixel(reading.x * 2, reading.y * 2);
    const Colour3f& s1 = samples.getPixel(reading.x * 2 + 1, reading.y * 2);
    const Colour3f& s2 = samples.getPixel(reading.x * 2, reading.y * 2 + 1);
    const Colour3f& s3 = samples.getPixel(reading.x * 2 + 1, reading.y * 2 + 1);
    Image one(1, 1);
    one.setPixel(0, 0,
                 Colour3f((s.r + s1.r + s2.r + s3.r) / 4.0f, (s.g + s1.g + s2.g + s3.g) / 4.0f,
                          (s.b + s1.b + s2.b + s3.b) / 4.0f));
    convertImage(WhiteBalance(0.3457f, 0.3585f), one);
    EXPECT_NEAR(reading.rgb[0], one.getPixel(0, 0).r, 5e-4 * one.getPixel(0, 0).r + 1e-6);
    EXPECT_NEAR(reading.rgb[2], one.getPixel(0, 0).b, 5e-4 * one.getPixel(0, 0).b + 1e-6);
}

TEST_F(ViewerFeaturesTest, HighZoomsWriteValuesOverPixelsAndTheReadingFollowsTheZoom) {
    openAndWait();  // 12 x 8 output pixels: centred in the view at every zoom
    ImageWindow& view = frame->imageWindow();
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("100%"));
    const wxPoint pointer = view.pictureOrigin() + wxPoint(7, 5);
    movePointer(view, pointer);
    ParsedReading reading;
    ASSERT_TRUE(parseReading(pixelField(), reading)) << pixelField();
    EXPECT_EQ(wxPoint(reading.x, reading.y), wxPoint(7, 5));

    struct Level {
        const char* zoom;
        int cell;  // screen pixels per picture pixel
        bool values;
    };
    for (const Level& level :
         {Level{"800%", 8, false}, Level{"1600%", 16, true}, Level{"3200%", 32, true}, Level{"400%", 4, false}}) {
        SCOPED_TRACE(level.zoom);
        // The pointer stays still; the pixel under it is read again.
        chooseZoom(*frame, zoomChoiceOf(*frame)->FindString(level.zoom));
        const wxPoint origin = view.pictureOrigin();
        const wxPoint under((pointer.x - origin.x) / level.cell, (pointer.y - origin.y) / level.cell);
        const bool over = pointer.x >= origin.x && pointer.y >= origin.y && under.x < 12 && under.y < 8;
        if (over) {
            ASSERT_TRUE(parseReading(pixelField(), reading)) << pixelField();
            EXPECT_EQ(wxPoint(reading.x, reading.y), under);
        } else {
            EXPECT_EQ(pixelField(), "");
        }
        EXPECT_EQ(view.showsPixelValues(), level.values);
        EXPECT_EQ(view.getZoomedImage().GetWidth(), 12 * level.cell);

        // Every pixel gets its text at the value zooms, none below.
        const wxSize size(12 * level.cell, 8 * level.cell);
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
            dc.Clear();
            dc.SetDeviceOrigin(-origin.x, -origin.y);
            view.drawPixelValues(dc, wxRect(origin, size));
        }
        const wxImage drawn = bitmap.ConvertToImage();
        int cells_written = 0;
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 12; ++px) {
                bool written = false;
                for (int y = py * level.cell; y < (py + 1) * level.cell && !written; ++y)
                    for (int x = px * level.cell; x < (px + 1) * level.cell && !written; ++x)
                        written = drawn.GetRed(x, y) != 128;
                cells_written += written ? 1 : 0;
            }
        EXPECT_EQ(cells_written, level.values ? 96 : 0);
    }

    // The pixel field is as wide as its reading: nothing of it is cut off.
    movePointer(view, view.pictureOrigin() + wxPoint(2, 2));
    wxStatusBar* bar = frame->GetStatusBar();
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(2, field));
    EXPECT_GE(field.GetWidth(), bar->GetTextExtent(bar->GetStatusText(2)).GetWidth());
    EXPECT_NE(bar->GetStatusText(2), "");
}

TEST_F(ViewerFeaturesTest, ReloadKeepsEverySettingTheZoomAndTheScrollPosition) {
    // A view lower than the picture at 200%, so that it scrolls both ways.
    frame->SetSize(wxSize(1000, 600));
    ASSERT_TRUE(pumpEventsUntil([&] { return frame->imageWindow().GetClientSize().y < 700; }));
    const Image first = makeScene(1200, 400);
    const std::string path = dir + "/render.omi";
    writeOmiFile(path, first, 1, 1.0);
    openAndWait(path);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_RELOAD));
    frame->parameterPanel().slider("reinhard-burn")->setValue(3.0f);
    ASSERT_TRUE(waitUntilDone(*frame));
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("200%"));
    frame->imageWindow().Scroll(150, 90);
    frame->imageWindow().takeSnapshot();

    // The renderer writes a new pass; Ctrl+R (the menu's accelerator), then F5.
    const Image second = otherScene(1200, 400, 1.5f);
    writeOmiFile(path, second, 1, 2.0);
    sendMenu(*frame, ID_RELOAD);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_TRUE(sameSource(*frame, second));
    EXPECT_EQ(frame->parameterPanel().slider("reinhard-burn")->getValue(), 3.0f);
    EXPECT_EQ(zoomChoiceOf(*frame)->GetStringSelection(), "200%");
    EXPECT_EQ(frame->imageWindow().GetViewStart(), wxPoint(150, 90));
    EXPECT_TRUE(frame->imageWindow().hasSnapshot());

    // What is shown is the core's pass over the new file with the kept settings.
    PassRequest pass;
    pass.settings.reinhard_burn = 3.0f;
    pass.histogram_bins = frame->histogramWindow().GetSize().GetWidth();
    ImageHistogram histogram;
    RgbImage expected;
    toDisplayImage(corePassDisplay(second, pass, histogram), expected, 0.5f);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), expected.bytes);

    writeOmiFile(path, first, 1, 3.0);
    pressKey(*frame, WXK_F5);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_TRUE(sameSource(*frame, first));
    EXPECT_EQ(frame->imageWindow().GetViewStart(), wxPoint(150, 90));
    EXPECT_TRUE(frame->messages.empty());

    // A reload that fails says so and keeps what is there.
    std::remove(path.c_str());
    sendMenu(*frame, ID_RELOAD);
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_TRUE(frame->messages[0].text.Contains(path)) << frame->messages[0].text;
    EXPECT_TRUE(sameSource(*frame, first));
}

TEST_F(ViewerFeaturesTest, WatchReloadsRewritesAndRenamesButNeverAHalfWrittenFile) {
    openAndWait();
    sendMenu(*frame, ID_WATCH, 1);
    EXPECT_TRUE(frame->config().ReadBool("/File/WatchForChanges", false));
    EXPECT_TRUE(frame->fileWatcher().isWatching());
    frame->parameterPanel().slider("reinhard-burn")->setValue(4.0f);
    ASSERT_TRUE(waitUntilDone(*frame));

    // Rewritten in place.
    const Image rewritten = otherScene(24, 16, 2.0f);
    writeOmiFile(fixture, rewritten, 2, 5.0);
    ASSERT_TRUE(pumpEventsUntil([&] { return sameSource(*frame, rewritten); })) << "no reload after a rewrite";
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_EQ(frame->parameterPanel().slider("reinhard-burn")->getValue(), 4.0f);

    // Written beside it and renamed over it.
    const Image renamed = otherScene(24, 16, 0.5f);
    const std::string beside = dir + "/.scene.omi.part";
    writeOmiFile(beside, renamed, 2, 6.0);
    ASSERT_EQ(std::rename(beside.c_str(), fixture.c_str()), 0);
    ASSERT_TRUE(pumpEventsUntil([&] { return sameSource(*frame, renamed); })) << "no reload after a rename";
    ASSERT_TRUE(waitUntilDone(*frame));

    // Another file in the folder changes: nothing happens.
    const std::size_t lines = logLines(*frame).size();
    writeOmiFile(dir + "/unrelated.omi", scene, 1, 1.0);
    pumpEventsFor(FileChangeWatcher::SETTLE_MILLISECONDS * 3);
    EXPECT_EQ(logLines(*frame).size(), lines);

    // Half written (the header and part of the pixels): the last good picture stays, nothing
    // is reported in a box, and after 10 s one line says so.
    const Image last = otherScene(24, 16, 3.0f);
    const std::string whole_path = dir + "/whole.omi";
    writeOmiFile(whole_path, last, 2, 7.0);
    const std::string whole = readFileText(whole_path);
    const std::vector<unsigned char> shown = bytesOf(frame->imageWindow().getZoomedImage());
    std::ofstream(fixture, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 700);
    const std::string still_incomplete = "'" + fixture + "' is still incomplete after 10 s; waiting for it to change.";
    auto stillIncompleteLines = [&] {
        const std::vector<std::string> log = logLines(*frame);
        return std::count(log.begin(), log.end(), still_incomplete);
    };
    // Waits for the line rather than a fixed time, which a slow (sanitized, loaded) run can
    // overrun; then gives the watcher time to say it again, which it must not.
    ASSERT_TRUE(pumpEventsUntil([&] { return stillIncompleteLines() > 0; }, 60000))
        << "no line for the half-written file";
    pumpEventsFor(FileChangeWatcher::SETTLE_MILLISECONDS * 3);
    EXPECT_TRUE(sameSource(*frame, renamed));
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), shown);
    EXPECT_TRUE(frame->messages.empty());
    EXPECT_EQ(stillIncompleteLines(), 1);
    EXPECT_FALSE(frame->fileWatcher().isPending()) << "no timer left running";

    // The writer finishes: the whole file is shown.
    std::ofstream(fixture, std::ios::binary | std::ios::app) << whole.substr(whole.size() - 700);
    ASSERT_TRUE(pumpEventsUntil([&] { return sameSource(*frame, last); })) << "the completed file was not loaded";
    ASSERT_TRUE(waitUntilDone(*frame));

    // Deleted: said so at once (no wait for an incomplete file), the picture kept; written
    // again, it is shown.
    ASSERT_EQ(std::remove(fixture.c_str()), 0);
    const std::string deleted = "'" + fixture + "' was deleted; waiting for it to be written again.";
    ASSERT_TRUE(
        pumpEventsUntil([&] { return lastLineIs(*frame, deleted); }, FileChangeWatcher::INCOMPLETE_MILLISECONDS / 2))
        << "no line for the deleted file";
    EXPECT_EQ(stillIncompleteLines(), 1);
    EXPECT_TRUE(frame->messages.empty());
    EXPECT_FALSE(frame->fileWatcher().isPending()) << "no timer left running";
    writeOmiFile(fixture, renamed, 2, 6.0);
    ASSERT_TRUE(pumpEventsUntil([&] { return sameSource(*frame, renamed); })) << "the new file was not loaded";
    ASSERT_TRUE(waitUntilDone(*frame));
    writeOmiFile(fixture, last, 2, 7.0);
    ASSERT_TRUE(pumpEventsUntil([&] { return sameSource(*frame, last); }));
    ASSERT_TRUE(waitUntilDone(*frame));

    // Off: remembered, and changes are left alone.
    sendMenu(*frame, ID_WATCH, 0);
    EXPECT_FALSE(frame->config().ReadBool("/File/WatchForChanges", true));
    EXPECT_FALSE(frame->fileWatcher().isWatching());
    writeOmiFile(fixture, rewritten, 2, 5.0);
    pumpEventsFor(FileChangeWatcher::SETTLE_MILLISECONDS * 3);
    EXPECT_TRUE(sameSource(*frame, last));

    // A new window starts with the item as it was left.
    sendMenu(*frame, ID_WATCH, 1);
    delete frame.get();
    frame = new TestWindow;
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_WATCH));
}

TEST_F(ViewerFeaturesTest, SnapshotShowsWhileCIsHeldAndGoesWithTheFile) {
    openAndWait();
    frame->imageWindow().SetFocus();
    const std::vector<unsigned char> before = bytesOf(frame->imageWindow().getZoomedImage());
    pressKey(*frame, 'S');
    EXPECT_TRUE(lastLineIs(*frame, "Snapshot taken: hold C to compare."));

    frame->parameterPanel().slider("reinhard-burn")->setValue(1.5f);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::vector<unsigned char> after = bytesOf(frame->imageWindow().getZoomedImage());
    ASSERT_NE(after, before);

    pressKey(*frame, 'C');
    EXPECT_TRUE(frame->imageWindow().showsSnapshot());
    EXPECT_EQ(bytesOf(frame->imageWindow().shownImage()), before);
    EXPECT_EQ(pixelField(), "Showing the snapshot (release C for the picture)");
    pressKey(*frame, 'C');  // the key repeats while held
    EXPECT_EQ(bytesOf(frame->imageWindow().shownImage()), before);
    releaseKey(frame->imageWindow(), 'C');
    EXPECT_FALSE(frame->imageWindow().showsSnapshot());
    EXPECT_EQ(bytesOf(frame->imageWindow().shownImage()), after);
    EXPECT_EQ(pixelField(), "");

    // At another zoom, the snapshot is shown at that zoom.
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("200%"));
    pressKey(*frame, 'C');
    EXPECT_EQ(frame->imageWindow().shownImage().GetWidth(), 24);
    releaseKey(frame->imageWindow(), 'C');

    // Another file drops it.
    const std::string other = dir + "/other.omi";
    writeOmiFile(other, makeScene(10, 6), 1, 1.0);
    openAndWait(other);
    EXPECT_FALSE(frame->imageWindow().hasSnapshot());
    pressKey(*frame, 'C');
    EXPECT_FALSE(frame->imageWindow().showsSnapshot());
    EXPECT_TRUE(lastLineIs(*frame, "No snapshot yet: press S to take one."));
}

TEST_F(ViewerFeaturesTest, DroppedFilesAreAllOpenedAndTheFirstShown) {
    wxFileDropTarget* target = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr);
    const std::string other = dir + "/dropped.omi";
    const Image dropped = makeScene(10, 6);
    writeOmiFile(other, dropped, 1, 1.0);
    wxArrayString files;
    files.Add(other);
    files.Add(fixture);
    EXPECT_TRUE(target->OnDropFiles(20, 20, files));
    ASSERT_TRUE(pumpEventsUntil([&] { return frame->GetTitle() == "Pellax Tone Mapper: " + other; }, 5000));
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_TRUE(sameSource(*frame, dropped));
    EXPECT_EQ(frame->openPictures().size(), 2u);
    EXPECT_TRUE(target->OnDropFiles(20, 20, wxArrayString()) == false);
}

TEST_F(ViewerFeaturesTest, SeveralPicturesAreListedPagedThroughAndClosed) {
    // a and b of one size, c of another.
    const std::string a = dir + "/a.omi", b = dir + "/b.omi", c = dir + "/c.omi";
    const Image scene_a = makeScene(400, 300);
    const Image scene_b = otherScene(400, 300, 0.5f), scene_c = otherScene(20, 12, 2.0f);
    writeOmiFile(a, scene_a, 1, 1.0);
    writeOmiFile(b, scene_b, 1, 1.0);
    writeOmiFile(c, scene_c, 2, 4.0);
    frame->open_answers = {a, b, c};
    sendMenu(*frame, ID_OPEN);
    ASSERT_TRUE(waitUntilDone(*frame));

    wxListCtrl* list = dynamic_cast<wxListCtrl*>(frame->FindWindow("pictures"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->GetItemText(i), std::string(1, static_cast<char>('a' + i)) + ".omi");
    auto selected = [&] {
        return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    };
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(sameSource(*frame, scene_a));
    const std::vector<unsigned char> a_shown = bytesOf(frame->imageWindow().getZoomedImage());
    // The list's small picture of a: its result within 48 x 48, aspect kept.
    EXPECT_EQ(frame->openPictures().at(0).thumbnail.width, 48);
    EXPECT_EQ(frame->openPictures().at(0).thumbnail.height, 36);

    // Next by key: b is as large as a, so the zoom and the scroll
    // stay; c is not, and opens at its own zoom.
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("400%"));
    frame->imageWindow().Scroll(40, 30);
    const wxPoint scrolled = frame->imageWindow().GetViewStart();
    ASSERT_EQ(scrolled, wxPoint(40, 30));
    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_TRUE(sameSource(*frame, scene_b));
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + b);
    EXPECT_EQ(zoomChoiceOf(*frame)->GetStringSelection(), "400%");
    EXPECT_EQ(frame->imageWindow().GetViewStart(), scrolled);
    const std::vector<unsigned char> b_shown = bytesOf(frame->imageWindow().getZoomedImage());
    EXPECT_NE(b_shown, std::vector<unsigned char>());
    pressKey(*frame, ']');
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_TRUE(sameSource(*frame, scene_c));
    EXPECT_EQ(zoomChoiceOf(*frame)->GetStringSelection(), "100%");
    // Round from the last to the first and back.
    pressKey(*frame, WXK_PAGEDOWN);
    EXPECT_EQ(selected(), 0);
    pressKey(*frame, '[');
    EXPECT_EQ(selected(), 2);
    pressKey(*frame, WXK_PAGEUP);
    EXPECT_EQ(selected(), 1);
    ASSERT_TRUE(waitUntilDone(*frame));

    // Nothing changed since a was made: its picture is back before any pass has run.
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("100%"));
    pressKey(*frame, WXK_PAGEUP);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), a_shown);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), a_shown);

    // The look applies to the picture shown: a new burn on a reaches b too.
    frame->parameterPanel().slider("reinhard-burn")->setValue(1.5f);
    ASSERT_TRUE(waitUntilDone(*frame));
    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_FLOAT_EQ(frame->parameterPanel().slider("reinhard-burn")->getValue(), 1.5f);
    EXPECT_TRUE(sameSource(*frame, scene_b));
    ImageHistogram unused;
    PassRequest request;
    request.settings = frame->parameterPanel().settings();
    request.supersample_factor = 1;
    request.histogram_bins = frame->histogramWindow().GetSize().GetWidth();
    RgbImage expected;
    toDisplayImage(corePassDisplay(scene_b, request, unused), expected, 1.0f);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), expected.bytes);
    EXPECT_NE(expected.bytes, b_shown);

    // Closing the shown picture shows the one after it; closing the last empties the view.
    sendMenu(*frame, ID_CLOSE_PICTURE);
    ASSERT_TRUE(waitUntilDone(*frame));
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1), "c.omi");
    EXPECT_TRUE(sameSource(*frame, scene_c));
    sendMenu(*frame, ID_CLOSE_PICTURE);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_TRUE(sameSource(*frame, scene_a));
    sendMenu(*frame, ID_CLOSE_PICTURE);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper");
    EXPECT_FALSE(frame->imageWindow().hasImage());
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_CLOSE_PICTURE));
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_SAVE_PNG));
}

TEST_F(ViewerFeaturesTest, AReferenceAndTheDifferenceModesShowWhatTheLiteralFormsSay) {
    const std::string a = dir + "/a.omi", b = dir + "/b.omi";
    const Image scene_a = makeScene(24, 16), scene_b = otherScene(24, 16, 0.5f);
    writeOmiFile(a, scene_a, 1, 1.0);
    writeOmiFile(b, scene_b, 1, 1.0);
    frame->open_answers = {a, b};
    sendMenu(*frame, ID_OPEN);
    ASSERT_TRUE(waitUntilDone(*frame));
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("100%"));
    const std::vector<unsigned char> a_shown = bytesOf(frame->imageWindow().getZoomedImage());
    pressKey(*frame, 'M');
    EXPECT_TRUE(lastLineIs(*frame, "'" + a + "' is the reference."));
    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::vector<unsigned char> b_shown = bytesOf(frame->imageWindow().getZoomedImage());

    // Per value, with A the picture and B the reference (the files' values, XYZ for .omi):
    // the mode's value in double, clamped to [0, 1], rounded to float, its byte trunc(v x 255).
    struct Mode {
        int view;
        double (*value)(double a, double b);
    };
    const Mode modes[] = {
        {ID_VIEW_ABSOLUTE,
         [](double x, double y) {
             return std::fabs(x - y);
         }},
        {ID_VIEW_SQUARED,
         [](double x, double y) {
             return (x - y) * (x - y);
         }},
        {ID_VIEW_RELATIVE,
         [](double x, double y) {
             return std::fabs(x - y) / (std::fabs(y) + 0.01);
         }},
    };
    for (const Mode& mode : modes) {
        sendMenu(*frame, mode.view);
        const std::vector<unsigned char> shown = bytesOf(frame->imageWindow().getZoomedImage());
        ASSERT_EQ(shown.size(), 24u * 16u * 3u) << mode.view;
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const Colour3f pa = scene_b.getPixel(x, y), pb = scene_a.getPixel(x, y);
                const float va[3] = {pa.r, pa.g, pa.b}, vb[3] = {pb.r, pb.g, pb.b};
                for (int c = 0; c < 3; ++c) {
                    const float v = static_cast<float>(std::min(1.0, std::max(0.0, mode.value(va[c], vb[c]))));
                    const int expected = static_cast<int>(v * 255.0f);
                    wrong += shown[(static_cast<std::size_t>(y) * 24 + x) * 3 + c] != expected ? 1 : 0;
                }
            }
        EXPECT_EQ(wrong, 0) << mode.view;
    }
    // The signed difference of a picture with itself is white throughout.
    pressKey(*frame, WXK_PAGEUP);
    sendMenu(*frame, ID_VIEW_SIGNED);
    const std::vector<unsigned char> white = bytesOf(frame->imageWindow().getZoomedImage());
    EXPECT_EQ(white, std::vector<unsigned char>(24u * 16u * 3u, 255));
    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    // The reference's picture, and back to the picture itself.
    sendMenu(*frame, ID_VIEW_REFERENCE);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), a_shown);
    sendMenu(*frame, ID_VIEW_CURRENT);
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), b_shown);

    // One channel alone, as grey, by its key; the same key again shows all.
    for (const int key : {'R', 'G', 'B'}) {
        const std::size_t channel = key == 'R' ? 0 : key == 'G' ? 1 : 2;
        pressKey(*frame, key);
        const std::vector<unsigned char> grey = bytesOf(frame->imageWindow().getZoomedImage());
        ASSERT_EQ(grey.size(), b_shown.size());
        int wrong = 0;
        for (std::size_t i = 0; i < grey.size(); ++i)
            wrong += grey[i] != b_shown[i / 3 * 3 + channel] ? 1 : 0;
        EXPECT_EQ(wrong, 0) << static_cast<char>(key);
    }
    pressKey(*frame, 'B');
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), b_shown);

    // Split: the picture left of the divider, the reference right; the divider follows the
    // pointer dragged from it.
    sendMenu(*frame, ID_VIEW_SPLIT);
    ImageWindow& view = frame->imageWindow();
    ASSERT_TRUE(view.showsSplit());
    const int origin = view.pictureOrigin().x;
    movePointer(view, wxPoint(view.splitPosition() + 2, 10), wxEVT_LEFT_DOWN);
    wxMouseEvent drag(wxEVT_MOTION);
    drag.SetPosition(wxPoint(origin + 5, 10));
    drag.SetLeftDown(true);
    drag.SetEventObject(&view);
    view.GetEventHandler()->ProcessEvent(drag);
    movePointer(view, wxPoint(origin + 5, 10), wxEVT_LEFT_UP);
    EXPECT_EQ(view.splitPosition(), origin + 5);
    const std::vector<unsigned char> split = bytesOf(view.shownImage());
    ASSERT_EQ(split.size(), b_shown.size());
    int wrong = 0;
    for (std::size_t i = 0; i < split.size(); ++i)
        wrong += split[i] != ((i / 3) % 24 < 5 ? b_shown[i] : a_shown[i]) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
    sendMenu(*frame, ID_VIEW_CURRENT);
    EXPECT_FALSE(view.showsSplit());
    // Split again: the divider where it was left.
    sendMenu(*frame, ID_VIEW_SPLIT);
    EXPECT_EQ(view.splitPosition(), origin + 5);
    sendMenu(*frame, ID_VIEW_CURRENT);

    // The metrics of the whole pair in the info panel: mae against a double loop; and again
    // once the shown file has been rewritten and reloaded (nothing of the old values kept).
    for (const float k : {0.5f, 0.8f}) {
        const Image scene_shown = otherScene(24, 16, k);
        if (k != 0.5f) {
            writeOmiFile(b, scene_shown, 1, 1.0);
            sendMenu(*frame, ID_RELOAD);
            ASSERT_TRUE(waitUntilDone(*frame));
        }
        double sum = 0.0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const Colour3f pa = scene_shown.getPixel(x, y), pb = scene_a.getPixel(x, y);
                sum += std::fabs(double(pa.r) - pb.r) + std::fabs(double(pa.g) - pb.g) + std::fabs(double(pa.b) - pb.b);
            }
        const std::string info(dynamic_cast<wxTextCtrl*>(frame->FindWindow("info"))->GetValue().utf8_str().data());
        const std::string::size_type at = info.find("compared with a.omi:\nmae: ");
        ASSERT_NE(at, std::string::npos) << info;
        const double mae = std::atof(info.c_str() + at + std::string("compared with a.omi:\nmae: ").size());
        EXPECT_NEAR(mae, sum / (24 * 16 * 3), 1e-5 * mae) << k;
        EXPECT_NE(info.find("visible region:\nmae: "), std::string::npos) << info;
    }
}

// H shows the heat map of the source's luminance, each output pixel the mean Y of its 2 x 2
// supersampled block; the bytes worked out by hand from the ramp (green at middle grey, yellow
// two stops up, cyan two down, blue four down).
TEST_F(ViewerFeaturesTest, HShowsAHeatMapOfTheSourcesLuminanceWithItsLegend) {
    const float blocks[4] = {0.36f, 0.09f, 0.18f / 8, 0.18f};
    const unsigned char expected[4][3] = {{127, 255, 0}, {0, 255, 127}, {0, 127, 255}, {0, 255, 0}};
    // Half the block at twice its mean, half black: a map of each sample's colour, averaged,
    // would differ.
    Image source(8, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            const float v = (x + y) % 2 == 0 ? 2 * blocks[x / 2] : 0.0f;
            source.setPixel(x, y, Colour3f(v, v, v));
        }
    const std::string a = dir + "/a.omi", b = dir + "/b.omi";
    writeOmiFile(a, source, 2, 1.0);
    Image grey(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            grey.setPixel(x, y, Colour3f(0.18f, 0.18f, 0.18f));
    writeOmiFile(b, grey, 1, 1.0);
    frame->open_answers = {a, b};
    sendMenu(*frame, ID_OPEN);
    ASSERT_TRUE(waitUntilDone(*frame));
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("100%"));
    ImageWindow& view = frame->imageWindow();
    const std::vector<unsigned char> picture = bytesOf(view.getZoomedImage());
    ASSERT_EQ(picture.size(), 4u * 3u);

    // The stop colours the legend's swatches are painted in, found in a paint of it.
    const auto legend_colours = [&] {
        const wxSize size = view.GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
            dc.Clear();
            view.drawLegend(dc);
        }
        const wxImage drawn = bitmap.ConvertToImage();
        int found = 0;
        const unsigned char stops[][3] = {{0, 0, 255}, {0, 255, 255}, {255, 255, 0}, {255, 0, 0}};
        for (const auto& stop : stops) {
            bool seen = false;
            for (int y = 0; y < size.y && !seen; ++y)
                for (int x = 0; x < size.x && !seen; ++x)
                    seen = drawn.GetRed(x, y) == stop[0] && drawn.GetGreen(x, y) == stop[1] &&
                           drawn.GetBlue(x, y) == stop[2];
            found += seen ? 1 : 0;
        }
        return found;
    };
    EXPECT_EQ(legend_colours(), 0);

    pressKey(*frame, 'H');
    const std::vector<unsigned char> heat = bytesOf(view.getZoomedImage());
    ASSERT_EQ(heat.size(), 4u * 3u);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(std::vector<unsigned char>(heat.begin() + 3 * x, heat.begin() + 3 * x + 3),
                  std::vector<unsigned char>(expected[x], expected[x] + 3))
            << x;
    EXPECT_EQ(legend_colours(), 4);

    // Another picture keeps the mode (middle grey throughout: green); H again shows the picture.
    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::vector<unsigned char> green = {0, 255, 0};
    const std::vector<unsigned char> other = bytesOf(view.getZoomedImage());
    ASSERT_EQ(other.size(), 8u * 3u);
    for (std::size_t i = 0; i < other.size(); i += 3)
        EXPECT_EQ(std::vector<unsigned char>(other.begin() + i, other.begin() + i + 3), green) << i;
    EXPECT_EQ(legend_colours(), 4);
    pressKey(*frame, WXK_PAGEUP);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_EQ(bytesOf(view.getZoomedImage()), heat);
    pressKey(*frame, 'H');
    EXPECT_EQ(bytesOf(view.getZoomedImage()), picture);
    EXPECT_EQ(legend_colours(), 0);
}

TEST_F(ViewerFeaturesTest, TheLayerPickerListsTheFilesLayersAndShowsTheOneChosen) {
    // An unprefixed RGB layer, a diffuse one and a one-channel Z.
    const int w = 8, h = 6;
    const std::string layered = dir + "/layers.exr";
    writeExrParts(layered, w, h,
                  {{"",
                    {{"R", testPlane(w, h, 1)},
                     {"G", testPlane(w, h, 2)},
                     {"B", testPlane(w, h, 3)},
                     {"diffuse.R", testPlane(w, h, 4)},
                     {"diffuse.G", testPlane(w, h, 5)},
                     {"diffuse.B", testPlane(w, h, 6)},
                     {"Z", testPlane(w, h, 7)}}}});
    // The diffuse layer alone, as a file of its own.
    const std::string alone = dir + "/diffuse.exr";
    writeExrParts(alone, w, h,
                  {{"", {{"R", testPlane(w, h, 4)}, {"G", testPlane(w, h, 5)}, {"B", testPlane(w, h, 6)}}}});

    openAndWait(alone);
    const std::vector<unsigned char> diffuse_alone = bytesOf(frame->imageWindow().getZoomedImage());
    wxOwnerDrawnComboBox* picker = dynamic_cast<wxOwnerDrawnComboBox*>(frame->FindWindow("layer"));
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->IsEnabled()) << "one layer: nothing to pick";

    openAndWait(layered);
    std::vector<std::string> listed;
    for (unsigned i = 0; i < picker->GetCount(); ++i)
        listed.push_back(picker->GetString(i).utf8_string());
    EXPECT_EQ(listed, (std::vector<std::string>{"default", "Z", "diffuse"}));
    EXPECT_TRUE(picker->IsEnabled());
    EXPECT_EQ(picker->GetString(static_cast<unsigned>(picker->GetSelection())), "default");
    const std::vector<unsigned char> beauty = bytesOf(frame->imageWindow().getZoomedImage());

    picker->SetSelection(picker->FindString("diffuse"));
    wxCommandEvent choose(wxEVT_COMBOBOX, picker->GetId());
    choose.SetEventObject(picker);
    picker->GetEventHandler()->ProcessEvent(choose);
    ASSERT_TRUE(waitUntilDone(*frame));
    EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), diffuse_alone);
    EXPECT_NE(diffuse_alone, beauty);

    // However many layers a file has, the list opens within the screen, every name whole.
    const std::string many = dir + "/many.exr";
    std::vector<ExrTestChannel> channels;
    for (int i = 0; i < 60; ++i)
        channels.push_back({"a_layer_with_a_rather_long_name_" + std::to_string(i) + ".Y", testPlane(w, h, 8)});
    writeExrParts(many, w, h, {{"", channels}});
    openAndWait(many);
    ASSERT_EQ(picker->GetCount(), 60u);
    picker->SetSelection(59);
    picker->Popup();
    wxWindow* list = picker->GetPopupWindow();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpEventsUntil([&] { return list->IsShownOnScreen(); }, 20000));
    const wxRect screen = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(picker)))).GetGeometry();
    EXPECT_TRUE(screen.Contains(list->GetScreenRect()))
        << list->GetScreenRect().x << ", " << list->GetScreenRect().y << " " << list->GetScreenRect().width << " x "
        << list->GetScreenRect().height;
    for (unsigned i = 0; i < picker->GetCount(); ++i)
        EXPECT_LE(picker->GetTextExtent(picker->GetString(i)).x, list->GetClientSize().x) << i;
    picker->Dismiss();
}

TEST_F(ViewerFeaturesTest, TheInfoPanelKeepsTheFilesFactsAndFigures) {
    openAndWait();
    wxTextCtrl* info = dynamic_cast<wxTextCtrl*>(frame->FindWindow("info"));
    ASSERT_NE(info, nullptr);
    const std::string text(info->GetValue().utf8_str().data());
    EXPECT_NE(text.find("width: 12\nheight: 8\nsupersample_factor: 2\n"), std::string::npos) << text;
    // makeScene's Y: 0.04 at the first sample, 7 at its light.
    EXPECT_NE(text.find("luminance min: 0.04\nluminance max: 7\n"), std::string::npos) << text;
    // The log grows; the facts stay.
    for (int i = 0; i < 200; ++i)
        frame->logMessage("line " + std::to_string(i));
    EXPECT_EQ(std::string(info->GetValue().utf8_str().data()), text);
}

TEST_F(ViewerFeaturesTest, RecentFilesNewestFirstAndVanishedOnesRemoved) {
    // Earlier tests of this program have opened files too.
    delete frame.get();
    {
        wxConfig store("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
        store.DeleteGroup("/RecentFiles");
        store.Flush();
    }
    frame = new TestWindow;
    ASSERT_TRUE(frame->recentFiles().paths().empty());
    // The empty menu says so, in one disabled item, which the first file replaces.
    wxMenuItem* recent = frame->GetMenuBar()->FindItem(frame->GetMenuBar()->FindMenuItem("File", "Open Recent"));
    ASSERT_TRUE(recent && recent->GetSubMenu());
    wxMenu* recent_menu = recent->GetSubMenu();
    ASSERT_EQ(recent_menu->GetMenuItemCount(), 1u);
    EXPECT_EQ(recent_menu->FindItemByPosition(0)->GetItemLabelText(), "(none)");
    EXPECT_FALSE(recent_menu->FindItemByPosition(0)->IsEnabled());
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        paths.push_back(dir + "/file" + std::to_string(i) + ".omi");
        writeOmiFile(paths.back(), makeScene(4 + i, 3), 1, 1.0);
    }
    frame->loadImage(paths[0]);
    frame->loadImage(paths[1]);
    frame->loadImage(paths[2]);
    frame->loadImage(paths[0]);
    EXPECT_EQ(frame->recentFiles().paths(), (std::vector<std::string>{paths[0], paths[2], paths[1]}));
    ASSERT_EQ(recent_menu->GetMenuItemCount(), 3u);
    EXPECT_TRUE(recent_menu->FindItemByPosition(0)->GetItemLabelText().Contains("file0.omi"));
    // A file that does not open is not added.
    frame->loadImage(dir + "/missing.omi");
    EXPECT_EQ(frame->recentFiles().paths().size(), 3u);

    for (int i = 3; i < 10; ++i)
        frame->loadImage(paths[i]);
    const std::vector<std::string> newest = {paths[9], paths[8], paths[7], paths[6],
                                             paths[5], paths[4], paths[3], paths[0]};
    EXPECT_EQ(frame->recentFiles().paths(), newest);
    ASSERT_TRUE(waitUntilDone(*frame));

    // Kept in the store: a new window lists them in the same order, in its menu too.
    delete frame.get();
    frame = new TestWindow;
    EXPECT_EQ(frame->recentFiles().paths(), newest);
    wxMenuItem* first = frame->GetMenuBar()->FindItem(wxID_FILE1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetItemLabelText().Contains("file9.omi")) << first->GetItemLabelText();

    // Choosing one opens it; choosing one that has vanished removes it, with a log line.
    sendMenu(*frame, wxID_FILE1 + 3);
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + paths[6]);
    EXPECT_EQ(frame->recentFiles().paths()[0], paths[6]);
    std::remove(paths[8].c_str());
    sendMenu(*frame, wxID_FILE1 + 2);
    EXPECT_TRUE(lastLineIs(*frame, "'" + paths[8] + "' no longer exists; removed from the recent files."));
    EXPECT_EQ(frame->recentFiles().paths(),
              (std::vector<std::string>{paths[6], paths[9], paths[7], paths[5], paths[4], paths[3], paths[0]}));
    EXPECT_EQ(frame->GetTitle(), "Pellax Tone Mapper: " + paths[6]);
    EXPECT_TRUE(frame->messages.empty());
    ASSERT_TRUE(waitUntilDone(*frame));
}

TEST_F(ViewerFeaturesTest, KeysWorkOutsideTextBoxesAndAreAllListed) {
    const std::string big = dir + "/big.omi";
    writeOmiFile(big, makeScene(1500, 900), 1, 1.0);
    openAndWait(big);
    wxChoice* zoom = zoomChoiceOf(*frame);
    EXPECT_EQ(zoom->GetStringSelection(), "Fit");

    // Wherever the focus is, short of a box the user types into: the picture, a slider (which
    // would take Page Up and Down itself), the read-only log.
    wxWindow* slider = nullptr;
    for (wxWindow* child : frame->parameterPanel().slider("reinhard-burn")->GetChildren())
        if (dynamic_cast<wxSlider*>(child))
            slider = child;
    ASSERT_NE(slider, nullptr);
    wxWindow* log = frame->FindWindow("log");
    ASSERT_NE(dynamic_cast<wxTextCtrl*>(log), nullptr);
    ASSERT_FALSE(dynamic_cast<wxTextCtrl*>(log)->IsEditable());
    for (wxWindow* focus : {static_cast<wxWindow*>(&frame->imageWindow()), slider, log}) {
        focus->SetFocus();
        pumpEventsUntil([&] { return wxWindow::FindFocus() == focus; }, 2000);
        ASSERT_EQ(wxWindow::FindFocus(), focus) << focus->GetClassInfo()->GetClassName();
        pressKey(*frame, '1');
        EXPECT_EQ(zoom->GetStringSelection(), "100%");
        pressKey(*frame, 'F');
        EXPECT_EQ(zoom->GetStringSelection(), "Fit");
        pressKey(*frame, 'J');
        EXPECT_TRUE(frame->imageWindow().showsClipping());
        pressKey(*frame, 'J');
        EXPECT_FALSE(frame->imageWindow().showsClipping());
    }
    EXPECT_FLOAT_EQ(frame->parameterPanel().slider("reinhard-burn")->getValue(), 6.0f);

    frame->imageWindow().SetFocus();
    struct Key {
        int code;
        int modifiers;
        const char* zoom;
    };
    const Key keys[] = {
        {'1', wxMOD_NONE, "100%"},        {'+', wxMOD_CONTROL | wxMOD_SHIFT, "200%"},   {'=', wxMOD_CONTROL, "400%"},
        {'-', wxMOD_CONTROL, "200%"},     {WXK_NUMPAD_SUBTRACT, wxMOD_CONTROL, "100%"}, {'F', wxMOD_NONE, "Fit"},
        {WXK_NUMPAD1, wxMOD_NONE, "100%"}};
    for (const Key& key : keys) {
        pressKey(*frame, key.code, key.modifiers);
        EXPECT_EQ(zoom->GetStringSelection(), key.zoom) << key.code;
    }

    // Ctrl with a letter is not a view key.
    pressKey(*frame, 'F', wxMOD_CONTROL);
    EXPECT_EQ(zoom->GetStringSelection(), "100%");

    // Typed into a text box or a spin control, letters and digits are text; F5 and Ctrl with
    // plus or minus still work.
    wxTextCtrl* text = new wxTextCtrl(frame.get(), wxID_ANY);
    wxSpinCtrl* spin = new wxSpinCtrl(frame.get(), wxID_ANY);
    for (wxWindow* box : {static_cast<wxWindow*>(text), static_cast<wxWindow*>(spin)}) {
        for (int letter : {'F', '1', 'J', 'S', 'C', 'H', '[', ']'}) {
            wxKeyEvent event(wxEVT_CHAR_HOOK);
            event.m_keyCode = letter;
            EXPECT_EQ(viewCommandForKey(event, box), 0) << static_cast<char>(letter);
            EXPECT_NE(viewCommandForKey(event, &frame->imageWindow()), 0) << static_cast<char>(letter);
        }
        wxKeyEvent f5(wxEVT_CHAR_HOOK);
        f5.m_keyCode = WXK_F5;
        EXPECT_EQ(viewCommandForKey(f5, box), ID_RELOAD);
        wxKeyEvent plus(wxEVT_CHAR_HOOK);
        plus.m_keyCode = '+';
        plus.SetControlDown(true);
        EXPECT_EQ(viewCommandForKey(plus, box), ID_ZOOM_IN);
    }
    text->Destroy();
    spin->Destroy();

    // Enter ends the typing in a value box: the one-key shortcuts that follow reach the view.
    wxWindow* value_box = frame->parameterPanel().slider("reinhard-burn")->FindWindow("text");
    ASSERT_NE(dynamic_cast<wxTextCtrl*>(value_box), nullptr);
    value_box->SetFocus();
    ASSERT_TRUE(pumpEventsUntil([&] { return wxWindow::FindFocus() == value_box; }, 2000));
    pressKey(*frame, 'F');
    EXPECT_EQ(zoom->GetStringSelection(), "100%") << "typed into the box";
    pressKey(*frame, WXK_RETURN);
    ASSERT_TRUE(pumpEventsUntil([&] { return wxWindow::FindFocus() != value_box; }, 2000));
    pressKey(*frame, 'F');
    EXPECT_EQ(zoom->GetStringSelection(), "Fit");

    // Help > Keyboard Shortcuts names every key and every menu accelerator, the keys in one
    // column and what they do in the next, each row on one line.
    sendMenu(*frame, ID_SHORTCUTS);
    EXPECT_TRUE(frame->messages.empty());
    ASSERT_EQ(frame->dialogs.size(), 1u);
    EXPECT_EQ(frame->dialogs[0].title, "Keyboard Shortcuts");
    const std::vector<std::pair<wxString, wxRect>>& texts = frame->dialogs[0].texts;
    ASSERT_EQ(texts.size() % 2, 0u);
    wxString list;
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        const wxRect& key_rect = texts[i].second;
        const wxRect& action = texts[i + 1].second;
        SCOPED_TRACE(texts[i].first.utf8_string());
        list += "|" + texts[i].first + "|";
        EXPECT_EQ(action.x, texts[1].second.x) << "every action starts in one column";
        EXPECT_LT(key_rect.GetRight(), action.x);
        EXPECT_LE(std::abs((key_rect.y + key_rect.height / 2) - (action.y + action.height / 2)), 1);
        if (i > 0) {
            EXPECT_GT(key_rect.y, texts[i - 2].second.GetBottom()) << "a row of its own";
        }
    }
    for (const char* key : {"|F|", "|1|", "|J|", "|S|", "|C (hold)|", "F5", "Ctrl+R", "Ctrl++", "Ctrl+-",
                            "|Ctrl+Mouse wheel|", "|Left drag|", "]", "[", "|F1|", "|F9|", "|Esc|"})
        EXPECT_TRUE(list.Contains(key)) << key;
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (accel) {
                EXPECT_TRUE(list.Contains(accel->ToString())) << accel->ToString();
            }
        }
    }
}

// A view mode the pictures cannot show is refused: the radio item (which the toolkit has
// already moved) goes back, the canvas keeps the picture and the status bar says why. A
// supersampled render and a plain one of the same output size are compared at that size.
TEST_F(ViewerFeaturesTest, AViewModeThePicturesCannotShowIsRefusedAndSaysWhy) {
    const std::string a = dir + "/a.omi", small = dir + "/small.omi", fine = dir + "/fine.omi";
    const Image scene_a = makeScene(24, 16), scene_fine = otherScene(48, 32, 0.7f);
    writeOmiFile(a, scene_a, 1, 1.0);
    writeOmiFile(small, makeScene(12, 8), 1, 1.0);
    writeOmiFile(fine, scene_fine, 2, 1.0);  // 24 x 16 on screen
    frame->open_answers = {a, small, fine};
    sendMenu(*frame, ID_OPEN);
    ASSERT_TRUE(waitUntilDone(*frame));
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("100%"));
    wxMenuBar* bar = frame->GetMenuBar();
    const auto refused = [&](int view, const std::string& why) {
        const std::vector<unsigned char> shown = bytesOf(frame->imageWindow().getZoomedImage());
        sendMenu(*frame, view, 1);
        EXPECT_TRUE(bar->IsChecked(ID_VIEW_CURRENT)) << view;
        EXPECT_FALSE(bar->IsChecked(view)) << view;
        EXPECT_NE(frame->statusText().find(why), std::string::npos) << view << ": " << frame->statusText();
        EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), shown) << view;
    };
    for (const int view : {ID_VIEW_REFERENCE, ID_VIEW_SIGNED, ID_VIEW_SPLIT})
        refused(view, "No reference yet: press M on the picture to compare with.");
    pressKey(*frame, 'M');
    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    ASSERT_EQ(frame->imagePath(), small);
    refused(ID_VIEW_SIGNED,
            "Cannot show the signed difference: the pictures differ in size: 12 x 8 against the "
            "reference's 24 x 16.");
    refused(ID_VIEW_SPLIT, "differ in size");

    // 48 x 32 samples, 2 x 2 a pixel, against 24 x 16 plain ones: each pixel's mean.
    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    ASSERT_EQ(frame->imagePath(), fine);
    sendMenu(*frame, ID_VIEW_ABSOLUTE, 1);
    EXPECT_TRUE(bar->IsChecked(ID_VIEW_ABSOLUTE));
    const std::vector<unsigned char> shown = bytesOf(frame->imageWindow().getZoomedImage());
    ASSERT_EQ(shown.size(), 24u * 16u * 3u);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            double mean[3] = {0, 0, 0};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const Colour3f& p = scene_fine.getPixel(2 * x + i, 2 * y + j);
                    mean[0] += p.r / 4.0;
                    mean[1] += p.g / 4.0;
                    mean[2] += p.b / 4.0;
                }
            const Colour3f& r = scene_a.getPixel(x, y);
            const double ref[3] = {r.r, r.g, r.b};
            for (int c = 0; c < 3; ++c) {
                const float v = static_cast<float>(std::min(1.0, std::fabs(mean[c] - ref[c])));
                const int expected = static_cast<int>(v * 255.0f);
                // The mean of four floats, in float, may round one level apart.
                wrong += std::abs(shown[(static_cast<std::size_t>(y) * 24 + x) * 3 + c] - expected) > 1 ? 1 : 0;
            }
        }
    EXPECT_EQ(wrong, 0);
    const std::string info(dynamic_cast<wxTextCtrl*>(frame->FindWindow("info"))->GetValue().utf8_str().data());
    EXPECT_NE(info.find("compared with a.omi:\nmae: "), std::string::npos) << info;

    // Paged to a picture it cannot show, the mode is given up, said why.
    pressKey(*frame, WXK_PAGEUP);
    ASSERT_TRUE(pumpEventsUntil([&] { return frame->imagePath() == small; }));
    EXPECT_TRUE(bar->IsChecked(ID_VIEW_CURRENT));
    EXPECT_TRUE(frame->logText().Contains("Cannot show the absolute difference")) << frame->logText();
    ASSERT_TRUE(waitUntilDone(*frame));
}

// The pixel reading follows the picture that changes under a still pointer: a new result,
// another picture.
TEST_F(ViewerFeaturesTest, TheReadingFollowsThePictureUnderAStillPointer) {
    const std::string a = dir + "/a.omi", b = dir + "/b.omi";
    const Image scene_b = otherScene(24, 16, 0.5f);
    writeOmiFile(a, makeScene(24, 16), 1, 1.0);
    writeOmiFile(b, scene_b, 1, 1.0);
    frame->open_answers = {a, b};
    sendMenu(*frame, ID_OPEN);
    ASSERT_TRUE(waitUntilDone(*frame));
    chooseZoom(*frame, zoomChoiceOf(*frame)->FindString("100%"));
    ImageWindow& view = frame->imageWindow();
    movePointer(view, view.pictureOrigin() + wxPoint(5, 7));
    ParsedReading before;
    ASSERT_TRUE(parseReading(pixelField(), before)) << pixelField();
    ASSERT_EQ(before.x, 5);
    ASSERT_EQ(before.y, 7);

    const auto bytes_at = [&](int x, int y) {
        const wxImage shown = view.getZoomedImage();
        return std::vector<int>{shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)};
    };
    frame->parameterPanel().slider("reinhard-burn")->setValue(1.0f);
    ASSERT_TRUE(waitUntilDone(*frame));
    ParsedReading after;
    ASSERT_TRUE(parseReading(pixelField(), after)) << pixelField();
    const std::vector<int> now = bytes_at(5, 7);
    EXPECT_EQ(std::vector<int>(after.bytes, after.bytes + 3), now);
    EXPECT_NE(std::vector<int>(before.bytes, before.bytes + 3), now) << "the change shows at this pixel";

    pressKey(*frame, WXK_PAGEDOWN);
    ASSERT_TRUE(waitUntilDone(*frame));
    ParsedReading other;
    ASSERT_TRUE(parseReading(pixelField(), other)) << pixelField();
    EXPECT_NEAR(other.xyz[0], scene_b.getPixel(5, 7).r, 5e-4 * scene_b.getPixel(5, 7).r);
    EXPECT_EQ(std::vector<int>(other.bytes, other.bytes + 3), bytes_at(5, 7));
}

// Esc, or the Cancel button beside the progress, stops the pass that runs: the last picture
// finished stays, the controls' values wait for Apply, and nothing runs on.
TEST_F(ViewerFeaturesTest, EscAndTheCancelButtonStopTheRunningPass) {
    const std::string wide = dir + "/wide.omi";
    writeOmiFile(wide, makeScene(300, 200), 1, 1.0);
    openAndWait(wide);
    const std::vector<unsigned char> before = bytesOf(frame->imageWindow().getZoomedImage());
    wxButton* cancel = dynamic_cast<wxButton*>(frame->FindWindow("cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->IsShown());
    wxButton* apply = frame->parameterPanel().applyButton();

    // An Esc with nothing to cancel says nothing.
    const std::size_t lines = logLines(*frame).size();
    pressKey(*frame, WXK_ESCAPE);
    EXPECT_EQ(logLines(*frame).size(), lines);

    frame->timer().Stop();
    frame->parameterPanel().choiceBook("bloom")->ChangeSelection(1);  // a diffraction pass
    for (const bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "Esc" : "Cancel button");
        frame->parameterPanel().requestPass(UpdateRequest::Full);
        frame->updateTick();
        ASSERT_EQ(frame->updateCycle().state(), UpdateState::Running);
        EXPECT_TRUE(cancel->IsShown());
        EXPECT_FALSE(apply->IsEnabled());
        if (by_key) {
            pressKey(*frame, WXK_ESCAPE);
        } else {
            wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        }
        EXPECT_TRUE(frame->updateCycle().progress().cancelRequested());
        EXPECT_EQ(frame->updateCycle().pending(), UpdateRequest::None);
        const std::string said = "Cancelled: the picture shown is the last one finished; Apply makes the new one.";
        EXPECT_EQ(frame->statusText(), said);
        frame->updateCycle().waitForWorker();
        frame->updateTick();
        EXPECT_EQ(frame->updateCycle().state(), UpdateState::Idle);
        EXPECT_TRUE(frame->updateCycle().lastPassCancelled());
        EXPECT_FALSE(cancel->IsShown());
        EXPECT_FALSE(frame->timer().IsRunning());
        EXPECT_TRUE(apply->IsEnabled());
        EXPECT_TRUE(lastLineIs(*frame, said));
        EXPECT_EQ(bytesOf(frame->imageWindow().getZoomedImage()), before);
    }
}

// Saving never proposes the source's own name for a file of its kind, never replaces a file
// the viewer has open (whatever the answer), and asks before replacing any other file except
// one saved from here.
TEST_F(ViewerFeaturesTest, SavesKeepTheOpenFilesAndAskBeforeReplacingOthers) {
    const int w = 8, h = 6;
    const std::string source = dir + "/shot.exr", beside = dir + "/beside.omi";
    writeExrParts(source, w, h,
                  {{"",
                    {{"R", testPlane(w, h, 1)},
                     {"G", testPlane(w, h, 2)},
                     {"B", testPlane(w, h, 3)},
                     {"diffuse.R", testPlane(w, h, 4)}}}});
    writeOmiFile(beside, makeScene(8, 6), 1, 1.0);
    frame->open_answers = {source, beside};
    sendMenu(*frame, ID_OPEN);
    ASSERT_TRUE(waitUntilDone(*frame));
    const std::string source_bytes = readFileText(source), beside_bytes = readFileText(beside);

    frame->save_answer = "";
    sendMenu(*frame, ID_SAVE_EXR);
    EXPECT_EQ(frame->save_questions.back(),
              "Save the scene-linear result as OpenEXR|" + dir + "|shot-pellax.exr|OpenEXR file (*.exr)|*.exr");
    sendMenu(*frame, ID_SAVE_PNG);
    EXPECT_EQ(frame->save_questions.back(), "Save as PNG|" + dir + "|shot.png|PNG file (*.png)|*.png");

    // The shown file, the other open one and the shown one by another spelling: refused.
    for (const std::string& chosen : {source, beside, dir + "/./shot.exr"}) {
        frame->messages.clear();
        frame->save_answer = chosen;
        sendMenu(*frame, ID_SAVE_EXR);
        ASSERT_EQ(frame->messages.size(), 1u) << chosen;
        EXPECT_EQ(frame->messages[0].caption, "Cannot Save");
        const std::string open = chosen == beside ? beside : source;
        EXPECT_EQ(frame->statusText(),
                  "Not saved: '" + chosen + "' names the file '" + open +
                      (open == source ? "' the picture is made from; a picture never replaces its source (choose "
                                        "another name)."
                                      : "', which is open in Pellax (choose another name)."));
        EXPECT_TRUE(frame->replace_questions.empty()) << "refused without asking";
    }
    EXPECT_EQ(readFileText(source), source_bytes);
    EXPECT_EQ(readFileText(beside), beside_bytes);

    // Another existing file: asked about; kept when the answer is no.
    const std::string other = dir + "/other.png";
    std::ofstream(other) << "someone else's";
    frame->save_answer = other;
    frame->replace_answer = false;
    sendMenu(*frame, ID_SAVE_PNG);
    ASSERT_EQ(frame->replace_questions.size(), 1u);
    EXPECT_EQ(frame->replace_questions[0], other);
    EXPECT_EQ(readFileText(other), "someone else's");
    frame->replace_answer = true;
    sendMenu(*frame, ID_SAVE_PNG);
    EXPECT_EQ(frame->replace_questions.size(), 2u);
    EXPECT_TRUE(lastLineIs(*frame, "Image Saved."));
    EXPECT_NE(readFileText(other), "someone else's");
    // Saved from here, it is replaced again without a question.
    sendMenu(*frame, ID_SAVE_PNG);
    EXPECT_EQ(frame->replace_questions.size(), 2u);
    EXPECT_TRUE(lastLineIs(*frame, "Image Saved."));

    // The name proposed for a shown .omi is its own with .exr, unless a file of that name is open.
    writeOmiFile(dir + "/shot.omi", makeScene(8, 6), 1, 1.0);
    frame->loadImage(dir + "/shot.omi");
    ASSERT_TRUE(waitUntilDone(*frame));
    frame->save_answer = "";
    sendMenu(*frame, ID_SAVE_EXR);
    EXPECT_EQ(frame->save_questions.back(),
              "Save the scene-linear result as OpenEXR|" + dir + "|shot-pellax.exr|OpenEXR file (*.exr)|*.exr");
    sendMenu(*frame, ID_SAVE_JPEG);
    EXPECT_EQ(frame->save_questions.back(), "Save as JPEG|" + dir + "|shot.jpg|JPEG file (*.jpg)|*.jpg");
}

}  // namespace

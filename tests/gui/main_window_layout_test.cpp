// The frame's layout on screens of two sizes: the picture beside a side panel of controls
// that can be resized and hidden, every page of the panel one click away, and sizes, saved
// or first, that fit the screen.
#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include "gui/controls/page_tabs.h"
#include "gui/controls/parameter_panel.h"
#include "gui/image_window.h"
#include "gui/main_window/menu_ids.h"
#include "gui_test_support.h"
#include "test_window.h"

using namespace pellax;

namespace {

struct Screen {
    int width;
    int height;
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { forgetGeometry(); }
    void TearDown() override { delete frame.get(); }

    // A first start: nothing saved.
    static void forgetGeometry() {
        wxConfig store("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
        store.DeleteGroup("/WindowPos");
        store.Flush();
    }

    // A frame sized for a screen whose work area is `screen` (placed at the display's corner).
    void open(const Screen& screen, bool first_start = true) {
        delete frame.get();
        if (first_start)
            forgetGeometry();
        frame = new TestWindow(first_start ? TestWindow::Remembered::Forget : TestWindow::Remembered::Keep);
        frame->work_area = wxRect(0, 0, screen.width, screen.height);
        frame->restoreGeometry();
        ASSERT_TRUE(pumpEventsUntil([&] { return laidOut(); }, 20000))
            << frame->GetSize().x << " x " << frame->GetSize().y;
    }

    wxSplitterWindow* splitter() { return dynamic_cast<wxSplitterWindow*>(frame->FindWindow("splitter")); }
    wxWindow* sidePanel() { return frame->FindWindow("sidePanel"); }
    wxSize picture() { return frame->imageWindow().GetClientSize(); }

    // Whether the toolkit has laid the frame out at its size: the picture and the side panel
    // (when shown) with the sash between them fill the frame's width.
    bool laidOut() {
        wxSplitterWindow* split = splitter();
        if (!split || split->GetSize() != frame->GetClientSize() || frame->GetClientSize().y <= 0)
            return false;
        const int width = split->GetClientSize().x;
        if (frame->imageWindow().GetSize().y != split->GetClientSize().y)
            return false;
        if (!split->IsSplit())
            return frame->imageWindow().GetSize().x == width;
        return frame->imageWindow().GetSize().x + split->GetSashSize() + sidePanel()->GetSize().x == width;
    }

    wxWeakRef<TestWindow> frame;
};

TEST_F(LayoutTest, ThePictureTakesTheRoomTheSidePanelLeavesOnEveryScreen) {
    for (const Screen& screen : {Screen{1366, 768}, Screen{1920, 1200}}) {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        open(screen);
        const wxRect work(0, 0, screen.width, screen.height);
        EXPECT_EQ(frame->GetSize(), wxSize(screen.width * 9 / 10, screen.height * 9 / 10));
        EXPECT_TRUE(work.Contains(frame->GetRect()))
            << frame->GetRect().GetRight() << ", " << frame->GetRect().GetBottom();
        const wxRect status = frame->GetStatusBar()->GetScreenRect();
        const wxPoint origin = frame->GetScreenPosition() - frame->GetPosition();
        EXPECT_TRUE(work.Contains(wxRect(status.GetPosition() - origin, status.GetSize())));

        // The picture has the frame's whole height and every column the side panel leaves.
        const wxSize client = frame->GetClientSize();
        const wxSize shown = picture();
        EXPECT_EQ(shown.y, client.y);
        EXPECT_EQ(shown.x, client.x - splitter()->GetSashSize() - sidePanel()->GetSize().x);
        const double share = static_cast<double>(shown.x) * shown.y / (static_cast<double>(client.x) * client.y);
        EXPECT_GT(share, screen.width < 1600 ? 0.65 : 0.75);
        std::printf("screen %d x %d: frame %d x %d, picture %d x %d (%.0f%% of the frame), side panel %d\n",
                    screen.width, screen.height, frame->GetSize().x, frame->GetSize().y, shown.x, shown.y,
                    100.0 * share, sidePanel()->GetSize().x);
        // Every page's tab in view: inside the panel's width, none behind another.
        PageTabs& tabs = *frame->parameterPanel().effectsTabs();
        const wxRect panel = sidePanel()->GetScreenRect();
        for (std::size_t i = 0; i < tabs.book()->GetPageCount(); ++i) {
            const wxRect tab = tabs.tab(i)->GetScreenRect();
            EXPECT_TRUE(tabs.tab(i)->IsShownOnScreen());
            EXPECT_TRUE(tab.x >= panel.x && tab.GetRight() <= panel.GetRight()) << tabs.book()->GetPageText(i);
            EXPECT_EQ(tabs.tab(i)->GetLabel(), tabs.book()->GetPageText(i));
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(tab.Intersects(tabs.tab(j)->GetScreenRect())) << i << " and " << j;
        }
    }
}

TEST_F(LayoutTest, EveryTabShowsItsPage) {
    open(Screen{1366, 768});
    PageTabs& tabs = *frame->parameterPanel().effectsTabs();
    for (std::size_t i : {3u, 0u, 5u, 1u}) {
        wxCommandEvent press(wxEVT_TOGGLEBUTTON, tabs.tab(i)->GetId());
        press.SetEventObject(tabs.tab(i));
        press.SetInt(1);
        tabs.tab(i)->SetValue(true);
        tabs.tab(i)->GetEventHandler()->ProcessEvent(press);
        EXPECT_EQ(tabs.book()->GetSelection(), static_cast<int>(i));
        EXPECT_TRUE(tabs.book()->GetPage(i)->IsShownOnScreen());
        for (std::size_t j = 0; j < tabs.book()->GetPageCount(); ++j)
            EXPECT_EQ(tabs.tab(j)->GetValue(), j == i) << "only the shown page's tab is pressed";
    }
}

TEST_F(LayoutTest, TheSidePanelHidesShowsResizesAndIsRememberedSo) {
    open(Screen{1366, 768});
    const int panel = sidePanel()->GetSize().x;
    const int shown = picture().x;
    auto toggle = [&] {
        wxCommandEvent command(wxEVT_MENU, ID_SHOW_CONTROLS);
        frame->GetEventHandler()->ProcessEvent(command);
        ASSERT_TRUE(pumpEventsUntil([&] { return laidOut(); }, 20000));
    };

    // Hidden, the picture takes the frame's whole width; shown again, the panel is as wide as
    // it was.
    toggle();
    EXPECT_FALSE(frame->sidePanelShown());
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_SHOW_CONTROLS));
    EXPECT_EQ(picture().x, frame->GetClientSize().x);
    toggle();
    EXPECT_TRUE(frame->sidePanelShown());
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_SHOW_CONTROLS));
    EXPECT_EQ(sidePanel()->GetSize().x, panel);
    EXPECT_EQ(picture().x, shown);

    // Dragged 120 pixels wider, the picture gives them up; never narrower than its controls.
    splitter()->SetSashPosition(splitter()->GetSashPosition() - 120);
    ASSERT_TRUE(pumpEventsUntil([&] { return laidOut() && sidePanel()->GetSize().x == panel + 120; }, 20000))
        << sidePanel()->GetSize().x;
    EXPECT_EQ(picture().x, shown - 120);

    // The next start has the panel as wide; and hidden when it was left hidden.
    open(Screen{1366, 768}, false);
    EXPECT_EQ(sidePanel()->GetSize().x, panel + 120);
    toggle();
    open(Screen{1366, 768}, false);
    EXPECT_FALSE(frame->sidePanelShown());
    EXPECT_EQ(picture().x, frame->GetClientSize().x);
}

TEST_F(LayoutTest, ASavedSizeComesBackWithinTheScreen) {
    struct Case {
        wxSize saved;
        Screen screen;
        wxSize restored;
    };
    const Case cases[] = {
        {wxSize(1916, 1150), Screen{1366, 768}, wxSize(1366, 768)},  // saved on a larger screen
        {wxSize(1916, 700), Screen{1366, 768}, wxSize(1366, 700)},
        {wxSize(800, 600), Screen{1366, 768}, wxSize(800, 600)},   // fits: as it was
        {wxSize(200, 100), Screen{1920, 1200}, wxSize(640, 480)},  // never unusably small
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved.x) + " x " + std::to_string(c.saved.y));
        {
            wxConfig store("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
            store.Write("/WindowPos/Frame/width", c.saved.x);
            store.Write("/WindowPos/Frame/height", c.saved.y);
            store.Write("/WindowPos/Frame/maximized", false);
            store.Flush();
        }
        open(c.screen, false);
        EXPECT_EQ(frame->GetSize().x, c.restored.x);
        EXPECT_EQ(frame->GetSize().y, c.restored.y);
        EXPECT_TRUE(wxRect(0, 0, c.screen.width, c.screen.height).Contains(frame->GetRect()));
        delete frame.get();
    }
}

}  // namespace

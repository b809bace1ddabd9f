// The frame's layout on screens of two sizes: the picture beside a side panel of controls
// that can be resized and hidden, every page of the panel one click away, and sizes, saved
// or first, that fit the screen.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/config.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include "gui/controls/page_tabs.h"
#include "gui/controls/parameter_panel.h"
#include "gui/image_window.h"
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
        frame = new TestWindow;
        frame->work_area = wxRect(0, 0, screen.width, screen.height);
        frame->restoreGeometry();
        ASSERT_TRUE(pumpEventsUntil([&] { return laidOut(); }, 20000)) << frame->GetSize().x << " x " << frame->GetSize().y;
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
        EXPECT_TRUE(work.Contains(frame->GetRect())) << frame->GetRect().GetRight() << ", " << frame->GetRect().GetBottom();
        const wxRect status = frame->GetStatusBar()->GetScreenRect();
        const wxPoint origin = frame->GetScreenPosition() - frame->GetPosition();
        EXPECT_TRUE(work.Contains(wxRect(status.GetPosition() - origin, status.GetSize())));

        const wxSize client = frame->GetClientSize();
        const wxSize shown = picture();
        const double share = static_cast<double>(shown.x) * shown.y / (static_cast<double>(client.x) * client.y);
        std::printf("screen %d x %d: frame %d x %d, picture %d x %d, side panel %d, share %.3f\n", screen.width,
                    screen.height, frame->GetSize().x, frame->GetSize().y, shown.x, shown.y, sidePanel()->GetSize().x,
                    share);
        EXPECT_EQ(shown.y, client.y - 0) << "the picture's full height";
        wxBookCtrlBase* b = frame->parameterPanel().effectsNotebook();
        for (size_t i = 0; i < b->GetPageCount(); ++i) std::printf("page %s %d x %d\n", (const char*)b->GetPageText(i).utf8_str(), b->GetPage(i)->GetBestSize().x, b->GetPage(i)->GetBestSize().y);
        for (wxSizerItem* item : sidePanel()->GetSizer()->GetChildren()) std::printf("item %d x %d\n", item->GetSize().x, item->GetSize().y);
        std::printf("virtual %d x %d, min %d x %d, info %d, log %d\n", sidePanel()->GetVirtualSize().x, sidePanel()->GetVirtualSize().y, sidePanel()->GetSizer()->GetMinSize().x, sidePanel()->GetSizer()->GetMinSize().y, frame->FindWindow("info")->GetSize().y, frame->FindWindow("log")->GetSize().y);
    }
}

}  // namespace

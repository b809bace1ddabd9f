#include "gui/main_window/main_window.h"

#include <optional>

#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "gui/controls/parameter_panel.h"
#include "gui/image_window.h"
#include "gui/keyboard_shortcuts.h"
#include "gui/pixel_reading.h"
#include "gui/text_conversion.h"

// The view: the zoom, the pixel under the pointer, the view commands and their keys.

namespace pellax {

void MainWindow::onZoom(wxCommandEvent&) {
    // The window keeps its own copy of the picture: the zoom applies at once, even while a
    // pass runs.
    if (const std::optional<ViewZoom> zoom = ViewZoom::ofChoice(zoom_choice_->GetSelection()))
        image_window_->setZoom(*zoom);
}

void MainWindow::zoomShown() {
    if (zoom_choice_)
        zoom_choice_->SetSelection(image_window_->zoom().choiceIndex());
}

float MainWindow::zoomFactor() const {
    const ViewZoom& zoom = image_window_->zoom();
    return zoom.isFit() ? static_cast<float>(image_window_->shownScale()) : zoom.factor();
}

void MainWindow::showPixelReading(std::optional<wxPoint> pixel) {
    if (image_window_->showsSnapshot())
        return;
    if (!pixel) {
        showStatus("", PIXEL_FIELD);
        return;
    }
    unsigned char shown[3];
    image_window_->displayBytesAt(pixel->x, pixel->y, shown);
    // The source is safe to read while a pass runs: the viewer's session only copies it.
    const ProcessingSettings settings = panel_->settings();
    const PixelReading reading = inspectPixel(cycle_.session().source(), supersample_factor_, pixel->x, pixel->y,
                                              settings.whitepoint_x, settings.whitepoint_y, shown);
    showStatus(toWxString(pixelReadingText(reading)), PIXEL_FIELD);
}

std::vector<std::string> MainWindow::pixelValuesAt(int px, int py) const {
    const ProcessingSettings settings = panel_->settings();
    const unsigned char no_bytes[3] = {0, 0, 0};
    return pixelValueLines(inspectPixel(cycle_.session().source(), supersample_factor_, px, py, settings.whitepoint_x,
                                        settings.whitepoint_y, no_bytes));
}

void MainWindow::onViewCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
    case ID_ZOOM_FIT:
        image_window_->setZoom(ViewZoom::fit());
        break;
    case ID_ZOOM_100:
        image_window_->setZoom(ViewZoom::fixed(1.0f));
        break;
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
        image_window_->stepZoom(event.GetId() == ID_ZOOM_IN);
        break;
    case ID_SHOW_CLIPPING:
        image_window_->setShowClipping(GetMenuBar()->IsChecked(ID_SHOW_CLIPPING));
        break;
    case ID_TAKE_SNAPSHOT:
        logMessage(image_window_->takeSnapshot() ? "Snapshot taken: hold C to compare."
                                                 : "There is no picture to take a snapshot of.");
        break;
    case ID_HOLD_SNAPSHOT:
        if (!image_window_->hasSnapshot()) {
            logMessage("No snapshot yet: press S to take one.");
            break;
        }
        // The key's release goes to the window with the focus: the picture's, from now on.
        image_window_->SetFocus();
        image_window_->showSnapshot(true);
        break;
    default:
        break;
    }
}

void MainWindow::onCharHook(wxKeyEvent& event) {
    wxWindow* focus = wxWindow::FindFocus();
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && takesTypedText(focus)) {
        // Enter ends the typing: the box has its value, and the one-key shortcuts that follow
        // reach the view rather than the box.
        event.Skip();
        const wxTextCtrl* text = dynamic_cast<const wxTextCtrl*>(focus);
        if (!text || !text->IsMultiLine())
            CallAfter([this] {
                if (image_window_)
                    image_window_->SetFocus();
            });
        return;
    }
    const int command = viewCommandForKey(event, focus);
    // Esc with nothing to cancel is left to whoever else wants it.
    if (command == 0 || (command == ID_CANCEL_UPDATE && !updateRuns())) {
        event.Skip();
        return;
    }
    // Held down, a key repeats: the snapshot is already shown.
    if (command == ID_HOLD_SNAPSHOT && image_window_->showsSnapshot())
        return;
    if (command == ID_SHOW_CLIPPING)
        GetMenuBar()->Check(ID_SHOW_CLIPPING, !GetMenuBar()->IsChecked(ID_SHOW_CLIPPING));
    if (command == ID_RELOAD && !GetMenuBar()->IsEnabled(ID_RELOAD))
        return;
    wxCommandEvent run(wxEVT_MENU, command);
    run.SetEventObject(this);
    GetEventHandler()->ProcessEvent(run);
}

}  // namespace pellax

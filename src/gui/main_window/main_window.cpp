#include "gui/main_window/main_window.h"

#include <algorithm>
#include <memory>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/version.h>

#include "gui/app_icon.h"
#include "gui/controls/colour_panel.h"
#include "gui/controls/page_tabs.h"
#include "gui/controls/parameter_panel.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/info_panel.h"
#include "gui/keyboard_shortcuts.h"
#include "gui/picture_list.h"
#include "gui/shortcuts_dialog.h"
#include "gui/text_conversion.h"
#include "util/printable_text.h"

namespace pellax {

namespace {

const char* const GEOMETRY_WIDTH = "/WindowPos/Frame/width";
const char* const GEOMETRY_HEIGHT = "/WindowPos/Frame/height";
const char* const GEOMETRY_MAXIMIZED = "/WindowPos/Frame/maximized";
const char* const SIDE_PANEL_WIDTH = "/WindowPos/SidePanel/width";
const char* const SIDE_PANEL_SHOWN = "/WindowPos/SidePanel/shown";
const char* const AUTO_KEY = "/Controls/Auto";
// The first start takes this share of the screen's work area. No size, first or saved, is
// larger than the work area, nor smaller than the smallest size (unless the work area is).
constexpr int FIRST_SIZE_TENTHS = 9;
const wxSize SMALLEST_SIZE(640, 480);
// The side panel: never narrower than this (nor than its controls), and when shown never
// wider than this share of the frame.
constexpr int SMALLEST_PANE_WIDTH = 160;
constexpr int SIDE_PANEL_MOST_PERCENT = 40;
// Room for a picture in the list (more scroll), and the least size of the info panel and
// the log.
constexpr int PICTURE_LIST_HEIGHT = 64;
constexpr int TEXT_BOX_WIDTH = 100;
constexpr int TEXT_BOX_HEIGHT = 120;
constexpr int LAYER_CHOICE_WIDTH = 140;
// The layer list's height at most, where the screen has the room.
constexpr int LAYER_LIST_HEIGHT = 400;

// The status bar: the last message, the progress, and the pixel under the pointer (or the
// snapshot notice, PIXEL_FIELD), which is the longest.
constexpr int STATUS_FIELDS = 3;
// The progress and the pixel fields are as wide as their texts, so that neither is cut off;
// the message takes the rest.
// Room around a field's text: the field's border and the size grip.
constexpr int STATUS_TEXT_MARGIN = 24;
const int STATUS_WIDTHS[STATUS_FIELDS] = {-1, STATUS_TEXT_MARGIN, STATUS_TEXT_MARGIN};
const char* const SNAPSHOT_SHOWN = "Showing the snapshot (release C for the picture)";

}  // namespace

MainWindow::MainWindow(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style, "frame"),
      // The local (per-user) file is what makes the size persist on Unix; the global one is
      // consulted as well.
      config_(new wxConfig("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE)),
      cycle_([this] { wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, wxID_ANY)); }),
      panel_(std::make_unique<ParameterPanel>(cycle_, [this] { scheduleTakeUp(); })),
      recent_(*config_),
      watcher_([this] { return reloadImage(true); },
               [this](FileChangeWatcher::Unreadable why) {
                   if (why == FileChangeWatcher::Unreadable::Deleted)
                       logMessage("'" + image_path_ + "' was deleted; waiting for it to be written again.");
                   else
                       logMessage("'" + image_path_ + "' is still incomplete after " +
                                  std::to_string(FileChangeWatcher::INCOMPLETE_MILLISECONDS / 1000) +
                                  " s; waiting for it to change.");
               }) {
    restoreGeometry();
    colour_.config_path = ocioConfigFromEnvironment();

    buildMenus();
    CreateStatusBar(STATUS_FIELDS, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, wxID_ANY, "status_line");
    SetStatusWidths(STATUS_FIELDS, STATUS_WIDTHS);
    setUpUpdateControls();
    buildLayout();
    acceptDroppedFiles();
    // Auto as it was left.
    panel_->autoCheck()->SetValue(config_->ReadBool(AUTO_KEY, false));
    panel_->autoCheck()->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        event.Skip();
        config_->Write(AUTO_KEY, panel_->autoCheck()->IsChecked());
        config_->Flush();
    });

    SendSizeEvent();
    Show(true);

    panel_->resetForNewImage();
    enableSaveItems(false);

    Bind(wxEVT_TIMER, &MainWindow::onTimer, this);
    // The worker's wake-up after its pass: the result is taken without waiting for the timer.
    Bind(wxEVT_THREAD, &MainWindow::onWorkerDone, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::onClose, this);
    Bind(wxEVT_MENU, &MainWindow::onQuit, this, ID_EXIT);
    Bind(wxEVT_MENU, &MainWindow::onAbout, this, ID_ABOUT);
    Bind(wxEVT_MENU, &MainWindow::onOpen, this, ID_OPEN);
    Bind(wxEVT_MENU, &MainWindow::onSavePNG, this, ID_SAVE_PNG);
    Bind(wxEVT_MENU, &MainWindow::onSaveJPEG, this, ID_SAVE_JPEG);
    Bind(wxEVT_MENU, &MainWindow::onSavePNG16, this, ID_SAVE_PNG16);
    Bind(wxEVT_MENU, &MainWindow::onSaveEXR, this, ID_SAVE_EXR);
    Bind(wxEVT_MENU, &MainWindow::onLoadLook, this, ID_LOAD_LOOK);
    Bind(wxEVT_MENU, &MainWindow::onSaveLook, this, ID_SAVE_LOOK);
    Bind(wxEVT_MENU, &MainWindow::onReload, this, ID_RELOAD);
    Bind(wxEVT_MENU, &MainWindow::onWatch, this, ID_WATCH);
    Bind(wxEVT_MENU, &MainWindow::onRecent, this, wxID_FILE1, wxID_FILE1 + RecentFiles::MAX_FILES - 1);
    Bind(wxEVT_MENU, &MainWindow::onViewCommand, this, ID_ZOOM_FIT, ID_TAKE_SNAPSHOT);
    Bind(wxEVT_MENU, &MainWindow::onViewCommand, this, ID_HOLD_SNAPSHOT);
    Bind(wxEVT_MENU, &MainWindow::onShortcuts, this, ID_SHORTCUTS);
    Bind(wxEVT_MENU, &MainWindow::onShowControls, this, ID_SHOW_CONTROLS);
    Bind(wxEVT_MENU, &MainWindow::onPictureCommand, this, ID_CLOSE_PICTURE, ID_PREVIOUS_PICTURE);
    bindViewCommands();
    Bind(wxEVT_CHAR_HOOK, &MainWindow::onCharHook, this);

    // The timer runs while a pass does (updateTick starts and stops it).
    timer_.SetOwner(this);
}

MainWindow::~MainWindow() {
    // A forced close may come while a pass runs: it uses the cycle's session.
    cycle_.cancelRunningPass();
    cycle_.waitForWorker();
    timer_.Stop();
    if (!IsMaximized())
        saveGeometry();
    // Children go first, while the panel their last events might reach still exists; the
    // picture's last events reach nothing.
    watcher_.stop();
    if (image_window_) {
        image_window_->onZoomChanged(nullptr);
        image_window_->onPointer(nullptr);
        image_window_->setPixelValues(nullptr);
        image_window_->onViewMoved(nullptr);
        image_window_->onSnapshotShown(nullptr);
        image_window_->onSplitMoved(nullptr);
    }
    if (picture_list_)
        picture_list_->onChosen(nullptr);
    DestroyChildren();
    image_window_ = nullptr;
    picture_list_ = nullptr;
    info_panel_ = nullptr;
    histogram_window_ = nullptr;
    log_text_ = nullptr;
    zoom_choice_ = nullptr;
    layer_choice_ = nullptr;
    cancel_button_ = nullptr;
    splitter_ = nullptr;
    side_panel_ = nullptr;
    view_panel_ = nullptr;
}

// ---- Construction -------------------------------------------------------------------------

void MainWindow::buildMenus() {
    // Single keys are real accelerators: the toolkit offers a key to the window with the focus
    // first, so a text box keeps the letters typed into it, and the frame's key handling runs
    // the rest before any accelerator would.
    wxMenu* file_menu = new wxMenu;
    file_menu->Append(ID_OPEN, "&Open...\tCtrl-O", "Open HDR images (OMI, OpenEXR, Radiance HDR, PFM, TIFF)");
    wxMenu* recent_menu = new wxMenu;
    file_menu->AppendSubMenu(recent_menu, "Open &Recent", "Open one of the last files opened");
    recent_.attachMenu(recent_menu);
    file_menu->Append(ID_RELOAD, "Re&load\tCtrl-R", "Read the file again, keeping the settings and the view (also F5)");
    file_menu->AppendCheckItem(ID_WATCH, "&Watch for Changes", "Reload the file whenever it changes on disk");
    file_menu->Check(ID_WATCH, config_->ReadBool(WATCH_KEY, false));
    file_menu->Append(ID_CLOSE_PICTURE, "&Close Picture\tCtrl-W", "Close the picture shown; the next one is shown");
    file_menu->AppendSeparator();
    file_menu->Append(ID_SAVE_PNG, "Save &As PNG...\tCtrl-S", "Save as PNG");
    file_menu->Append(ID_SAVE_JPEG, "Save As &JPEG...", "Save as JPEG");
    file_menu->Append(ID_SAVE_PNG16, "Save As &16-bit PNG...", "Save as PNG with 16 bits per channel");
    file_menu->Append(ID_SAVE_EXR, "Save Scene-Linear &EXR...",
                      "Save the effects' result without tone mapping as OpenEXR, for compositing");
    file_menu->AppendSeparator();
    file_menu->Append(ID_LOAD_LOOK, "Load &Look...", "Set every control from a look file or a saved picture");
    file_menu->Append(ID_SAVE_LOOK, "Sa&ve Look...", "Save the controls' settings as a look file");
    file_menu->AppendSeparator();
    file_menu->Append(ID_EXIT, "E&xit\tAlt-F4", "Quit this program");

    wxMenu* view_menu = new wxMenu;
    view_menu->Append(ID_ZOOM_FIT, "&Fit\tF", "Show the whole picture in the view");
    view_menu->Append(ID_ZOOM_100, "&100%\t1", "Show the picture at 100%");
    view_menu->Append(ID_ZOOM_IN, "Zoom &In\tCtrl-+", "Show the picture larger");
    view_menu->Append(ID_ZOOM_OUT, "Zoom &Out\tCtrl--", "Show the picture smaller");
    view_menu->AppendSeparator();
    view_menu->AppendCheckItem(ID_SHOW_CLIPPING, "Show &Clipping\tJ",
                               "Red where a channel is at 255, blue where all are 0");
    view_menu->Append(ID_TAKE_SNAPSHOT, "Take &Snapshot\tS", "Keep the picture shown now; hold C to see it");
    view_menu->AppendSeparator();
    view_menu->Append(ID_NEXT_PICTURE, "&Next Picture\tPgDn", "Show the next open picture (also ])");
    view_menu->Append(ID_PREVIOUS_PICTURE, "&Previous Picture\tPgUp", "Show the previous open picture (also [)");
    view_menu->AppendSeparator();
    view_menu->Append(ID_MARK_REFERENCE, "&Mark as Reference\tM", "Compare the other pictures with the one shown");
    appendViewItems(view_menu);
    view_menu->AppendSeparator();
    view_menu->AppendCheckItem(ID_SHOW_CONTROLS, "Show Con&trols\tF9",
                               "Show the side panel of controls beside the picture; drag its edge to resize it");

    wxMenu* help_menu = new wxMenu;
    help_menu->Append(ID_SHORTCUTS, "&Keyboard Shortcuts\tF1", "List every key");
    help_menu->Append(ID_ABOUT, "&About...", "Show about dialog");

    wxMenuBar* menu_bar = new wxMenuBar;
    menu_bar->Append(file_menu, "&File");
    menu_bar->Append(view_menu, "&View");
    menu_bar->Append(help_menu, "&Help");
    SetMenuBar(menu_bar);
    menu_bar->Enable(ID_RELOAD, false);
    menu_bar->Enable(ID_CLOSE_PICTURE, false);
    menu_bar->Check(ID_SHOW_CONTROLS, config_->ReadBool(SIDE_PANEL_SHOWN, true));
}

void MainWindow::buildLayout() {
    SetIcon(wxIcon(pellax_icon_xpm));
    // The picture beside the side panel of controls; the sash between them moves, and the
    // panel hides (View > Show Controls). A larger frame widens the picture, not the panel.
    // Made at the frame's size: a page laid out in a tiny first size squeezes the toolkit's
    // controls below nothing.
    splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, GetClientSize(),
                                     wxSP_LIVE_UPDATE | wxSP_NOBORDER | wxSP_3DSASH, "splitter");
    splitter_->SetSashGravity(1.0);

    view_panel_ = new wxPanel(splitter_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER, "view");
    wxBoxSizer* view_sizer = new wxBoxSizer(wxHORIZONTAL);
    image_window_ = new ImageWindow(view_panel_);
    // Its initial size must not become the minimum of the whole layout.
    image_window_->SetMinSize(wxSize(100, 100));
    image_window_->onZoomChanged([this] { zoomShown(); });
    image_window_->onViewMoved([this] { showComparison(); });
    image_window_->onSplitMoved([this](double position) { view_.moveSplit(position); });
    image_window_->onPointer([this](std::optional<wxPoint> pixel) { showPixelReading(pixel); });
    image_window_->onSnapshotShown([this](bool shown) { showStatus(shown ? SNAPSHOT_SHOWN : "", PIXEL_FIELD); });
    image_window_->setPixelValues([this](int px, int py) { return pixelValuesAt(px, py); });
    view_sizer->Add(image_window_, 1, wxEXPAND, 0);
    view_panel_->SetSizer(view_sizer);

    // The side panel scrolls up and down where the frame is lower than its controls; it is
    // never wider than the sash makes it.
    side_panel_ = new wxScrolledWindow(splitter_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxVSCROLL | wxTAB_TRAVERSAL | wxNO_BORDER, "sidePanel");
    side_panel_->SetScrollRate(0, 12);
    side_panel_->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    wxBoxSizer* side_sizer = new wxBoxSizer(wxVERTICAL);

    // The open pictures.
    picture_list_ = new PictureList(side_panel_);
    picture_list_->SetMinSize(wxSize(SMALLEST_PANE_WIDTH, PICTURE_LIST_HEIGHT));
    picture_list_->onChosen([this](std::size_t index) {
        // After the list's own event: showing a picture rebuilds the list.
        CallAfter([this, index] { showOpenPicture(index, false); });
    });
    side_sizer->Add(picture_list_, 0, wxEXPAND | wxALL, 4);

    // The zoom and the layer; Auto and Apply.
    wxBoxSizer* zoom_sizer = new wxBoxSizer(wxVERTICAL);
    side_sizer->Add(zoom_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    wxBoxSizer* zoom_row = new wxBoxSizer(wxHORIZONTAL);
    zoom_row->Add(new wxStaticText(side_panel_, wxID_ANY, "Zoom", wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, 4);
    wxArrayString zoom_items;
    for (const ViewZoom::Level& level : ViewZoom::levels())
        zoom_items.Add(level.label);
    zoom_items.Add(ViewZoom::fitLabel());
    zoom_choice_ = new wxChoice(side_panel_, wxID_ANY, wxDefaultPosition, wxDefaultSize, zoom_items, 0,
                                wxDefaultValidator, "Zoom");
    zoom_choice_->SetSelection(image_window_->zoom().choiceIndex());
    zoom_choice_->Bind(wxEVT_CHOICE, &MainWindow::onZoom, this);
    zoom_row->Add(zoom_choice_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    zoom_sizer->Add(zoom_row, 0, wxEXPAND, 0);
    // The layers of a multi-layer file (disabled for a file of one picture).
    wxBoxSizer* layer_row = zoom_row;
    layer_row->Add(new wxStaticText(side_panel_, wxID_ANY, "Layer"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    // A list that opens below (or above) the box within the screen, however many layers
    // there are: the toolkit's own menu would put the chosen layer over the box and run off
    // the screen with the rest.
    layer_choice_ =
        new wxOwnerDrawnComboBox(side_panel_, wxID_ANY, "", wxDefaultPosition, wxSize(LAYER_CHOICE_WIDTH, -1),
                                 wxArrayString(), wxCB_READONLY, wxDefaultValidator, "layer");
    layer_choice_->SetPopupMaxHeight(LAYER_LIST_HEIGHT);
    layer_choice_->SetToolTip("The file's layer shown (EXR layers and parts)");
    layer_choice_->Disable();
    layer_choice_->Bind(wxEVT_COMBOBOX, &MainWindow::onLayer, this);
    layer_row->Add(layer_choice_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    wxBoxSizer* apply_row = new wxBoxSizer(wxHORIZONTAL);
    panel_->addAutoAndApply(side_panel_, apply_row);
    zoom_sizer->Add(apply_row, 0, 0, 0);

    // The tone mappers and the histogram.
    wxStaticBox* tonemap_box =
        new wxStaticBox(side_panel_, wxID_ANY, "Tone mapping", wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    wxStaticBoxSizer* tonemap_box_sizer = new wxStaticBoxSizer(tonemap_box, wxVERTICAL);
    side_sizer->Add(tonemap_box_sizer, 0, wxEXPAND | wxALL, 4);
    wxChoicebook* tonemapper_book = panel_->buildToneMappingBook(tonemap_box);
    tonemap_box_sizer->Add(tonemapper_book, 0, wxEXPAND | wxALL, 4);
    histogram_window_ = new ImageHistogramWindow(tonemap_box, wxID_ANY, wxDefaultPosition,
                                                 wxSize(256, 40 + ImageHistogramWindow::AXIS_HEIGHT));
    tonemap_box_sizer->Add(histogram_window_, 0, wxEXPAND | wxALL, 4);

    // The effect pages and the Colour page, every tab in view.
    PageTabs* effects = panel_->buildEffectsPages(side_panel_);
    colour_panel_ = new ColourPanel(effects->book(), colour_management_,
                                    [this](const ColourSettings& settings) { return applyColour(settings); });
    colour_panel_->showSettings(colour_);
    effects->addPage(colour_panel_, "Colour");
    side_sizer->Add(effects, 0, wxEXPAND | wxALL, 4);

    // The shown picture's facts and figures beside the message log, taking the height left.
    wxBoxSizer* text_sizer = new wxBoxSizer(wxHORIZONTAL);
    side_sizer->Add(text_sizer, 1, wxEXPAND | wxALL, 2);
    info_panel_ = new InfoPanel(side_panel_);
    info_panel_->SetMinSize(wxSize(TEXT_BOX_WIDTH, TEXT_BOX_HEIGHT));
    text_sizer->Add(info_panel_, 1, wxEXPAND | wxALL, 2);
    log_text_ = new wxTextCtrl(side_panel_, wxID_ANY, "", wxDefaultPosition, wxSize(TEXT_BOX_WIDTH, TEXT_BOX_HEIGHT),
                               wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "log");
    log_text_->SetMinSize(wxSize(TEXT_BOX_WIDTH, TEXT_BOX_HEIGHT));
    text_sizer->Add(log_text_, 1, wxEXPAND | wxALL, 2);
    side_panel_->SetSizer(side_sizer);

    // Neither pane narrower than the side panel's controls; at first the panel is just as
    // wide as they need, with the scroll bar of a frame lower than they are.
    smallest_side_width_ =
        std::max(SMALLEST_PANE_WIDTH, side_sizer->CalcMin().x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    splitter_->SetMinimumPaneSize(smallest_side_width_);
    if (!config_->Read(SIDE_PANEL_WIDTH, &side_width_))
        side_width_ = smallest_side_width_;
    // A negative position counts from the right edge, the sash included.
    splitter_->SplitVertically(view_panel_, side_panel_,
                               -(sidePanelWidthFor(GetClientSize().x) + splitter_->GetSashSize()));
    if (!config_->ReadBool(SIDE_PANEL_SHOWN, true))
        splitter_->Unsplit(side_panel_);
}

// ---- The side panel -----------------------------------------------------------------------

int MainWindow::sidePanelWidthFor(int frame_width) const {
    // The picture keeps at least its share of a narrow frame.
    const int most = std::max(smallest_side_width_, frame_width * SIDE_PANEL_MOST_PERCENT / 100);
    return std::clamp(side_width_, smallest_side_width_, most);
}

bool MainWindow::sidePanelShown() const {
    return splitter_ && splitter_->IsSplit();
}

void MainWindow::showSidePanel(bool show) {
    if (!splitter_ || show == sidePanelShown())
        return;
    if (show) {
        splitter_->SplitVertically(view_panel_, side_panel_,
                                   -(sidePanelWidthFor(splitter_->GetClientSize().x) + splitter_->GetSashSize()));
    } else {
        side_width_ = side_panel_->GetSize().x;
        splitter_->Unsplit(side_panel_);
    }
    if (wxMenuBar* bar = GetMenuBar())
        bar->Check(ID_SHOW_CONTROLS, show);
}

void MainWindow::onShowControls(wxCommandEvent&) {
    showSidePanel(!sidePanelShown());
}

// ---- Geometry -----------------------------------------------------------------------------

wxRect MainWindow::workArea() const {
    const int display = wxDisplay::GetFromWindow(this);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

void MainWindow::restoreGeometry() {
    // Shift at start-up: keep the size given to the constructor (a way out of a bad size).
    if (wxGetKeyState(WXK_SHIFT))
        return;

    const wxRect work = workArea();
    int width = 0;
    int height = 0;
    bool maximized = false;
    wxSize size(work.width * FIRST_SIZE_TENTHS / 10, work.height * FIRST_SIZE_TENTHS / 10);
    const bool saved = config_->Read(GEOMETRY_WIDTH, &width) && config_->Read(GEOMETRY_HEIGHT, &height) &&
                       config_->Read(GEOMETRY_MAXIMIZED, &maximized);
    if (saved)
        size = wxSize(width, height);
    // A size saved on a larger screen comes back as large as this one allows.
    wxSize smallest = SMALLEST_SIZE;
    smallest.DecTo(work.GetSize());
    size.IncTo(smallest);
    size.DecTo(work.GetSize());
    SetSize(size);
    // The whole frame on the work area: centred at first, else moved in only as far as needed.
    wxPoint position = GetPosition();
    if (!saved)
        position = wxPoint(work.x + (work.width - size.x) / 2, work.y + (work.height - size.y) / 2);
    position.x = std::clamp(position.x, work.x, work.GetRight() + 1 - size.x);
    position.y = std::clamp(position.y, work.y, work.GetBottom() + 1 - size.y);
    SetPosition(position);
    if (saved && maximized)
        Maximize(true);
}

void MainWindow::saveGeometry() {
    if (IsIconized())
        return;
    const bool maximized = IsMaximized();
    config_->Write(GEOMETRY_MAXIMIZED, maximized);
    if (!maximized) {
        // The outer size; the size of a maximized frame would say nothing about the size to
        // come back to, so the earlier one is kept.
        const wxSize size = GetSize();
        config_->Write(GEOMETRY_WIDTH, size.GetWidth());
        config_->Write(GEOMETRY_HEIGHT, size.GetHeight());
    }
    if (splitter_) {
        const bool shown = sidePanelShown();
        config_->Write(SIDE_PANEL_SHOWN, shown);
        config_->Write(SIDE_PANEL_WIDTH, shown ? side_panel_->GetSize().x : side_width_);
    }
    config_->Flush();
}

// ---- The status bar -----------------------------------------------------------------------

void MainWindow::showStatus(const wxString& text, int field, bool force) {
    wxStatusBar* bar = GetStatusBar();
    if (!bar)
        return;
    if (bar->GetStatusText(field) == text && !force)
        return;
    SetStatusText(text, field);
    if (field == 0)
        return;
    int widths[STATUS_FIELDS];
    for (int i = 0; i < STATUS_FIELDS; ++i) {
        const wxString shown = bar->GetStatusText(i);
        widths[i] = i == 0 ? -1 : (shown.empty() ? 0 : bar->GetTextExtent(shown).GetWidth()) + STATUS_TEXT_MARGIN;
        // The progress field holds the Cancel button too while it is shown.
        widths[1] += cancelButtonWidth();
    }
    SetStatusWidths(STATUS_FIELDS, widths);
}

// ---- The log ------------------------------------------------------------------------------

void MainWindow::logMessage(const std::string& text) {
    if (!wxThread::IsMain()) {
        // Another thread never touches a window: the next tick shows the line.
        cycle_.queueLogLine(text);
        return;
    }
    // Lines name files and quote what files say: no byte of them may act on the window.
    const std::string line = printableText(text);
    if (log_text_)
        log_text_->AppendText(toWxString(line) + "\n");
    status_text_ = line;
}

wxString MainWindow::logText() const {
    return log_text_ ? log_text_->GetValue() : wxString();
}

// ---- Menus --------------------------------------------------------------------------------

void MainWindow::enableSaveItems(bool enable) {
    if (wxMenuBar* menu_bar = GetMenuBar()) {
        for (const int id : {ID_SAVE_PNG, ID_SAVE_JPEG, ID_SAVE_PNG16, ID_SAVE_EXR})
            menu_bar->Enable(id, enable);
    }
}

// ---- Menu commands ------------------------------------------------------------------------

void MainWindow::onShortcuts(wxCommandEvent&) {
    ShortcutsDialog dialog(this);
    showModalDialog(dialog);
}

void MainWindow::onAbout(wxCommandEvent&) {
    wxString text = wxString(PROGRAM_NAME) + "\n";
    text += "Written by the Pellax developers\n";
    text += "Contributors:\n";
    text += "    everyone in the project's version history\n";
    text += "\n";
    text += wxString::Format("Uses %s", wxGetLibraryVersionInfo().GetVersionString());
#ifdef _OPENMP
    text += "\nOpenMP: Enabled\n";
#else
    text += "\nOpenMP: Disabled\n";
#endif
    text += sizeof(void*) == 8 ? "\n64-bit version" : "\n32-bit version";
    showMessageBox(text, wxString("About ") + PROGRAM_NAME, wxOK | wxICON_INFORMATION, this);
}

void MainWindow::onQuit(wxCommandEvent&) {
    Close(true);
}

void MainWindow::onClose(wxCloseEvent&) {
    saveGeometry();
    // A running pass is stopped at its next check; the worker uses the session, so it is let
    // end before the frame goes. Its result is never shown.
    cycle_.cancelRunningPass();
    if (cycle_.state() == UpdateState::Running)
        Hide();
    cycle_.waitForWorker();
    Destroy();
}

void MainWindow::showMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    wxMessageBox(message, caption, style, parent);
}

int MainWindow::showModalDialog(wxDialog& dialog) {
    return dialog.ShowModal();
}

}  // namespace pellax

#include "gui/main_window.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/version.h>

#include "gui/app_icon.h"
#include "gui/colour_panel.h"
#include "gui/image_drop_target.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/keyboard_shortcuts.h"
#include "gui/parameter_panel.h"
#include "gui/pixel_reading.h"
#include "gui/text_conversion.h"
#include "util/number_text.h"
#include "io/image_file.h"
#include "io/image_file_kind.h"
#include "core/rgb_image.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"

namespace pellax {

namespace {

const char* const GEOMETRY_WIDTH = "/WindowPos/Frame/width";
const char* const GEOMETRY_HEIGHT = "/WindowPos/Frame/height";
const char* const GEOMETRY_MAXIMIZED = "/WindowPos/Frame/maximized";
const char* const WATCH_KEY = "/File/WatchForChanges";
const wxSize DEFAULT_SIZE(1000, 720);

const char* const PROGRAM_NAME = "Pellax Tone Mapper";
const char* const QUIT_REFUSED = "Can't quit while an update is running.";

// The tick's period: the longest a change or a finished pass waits when nothing else wakes
// the frame.
constexpr int TICK_MILLISECONDS = 100;

// The status bar: the last message, the progress, and the pixel under the pointer (or the
// snapshot notice), which is the longest.
constexpr int STATUS_FIELDS = 3;
const int STATUS_WIDTHS[STATUS_FIELDS] = {-2, -1, -6};
constexpr int PIXEL_FIELD = 2;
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
               [this] {
                   logMessage("'" + image_path_ + "' is still incomplete after " +
                              std::to_string(FileChangeWatcher::INCOMPLETE_MILLISECONDS / 1000) +
                              " s; waiting for it to change.");
               }) {
    restoreGeometry();
    colour_.config_path = ocioConfigFromEnvironment();

    buildMenus();
    CreateStatusBar(STATUS_FIELDS, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, wxID_ANY, "status_line");
    SetStatusWidths(STATUS_FIELDS, STATUS_WIDTHS);
    buildLayout();
    SetDropTarget(new ImageDropTarget([this](const std::string& path) {
        // Opened once the drop has ended: a message box inside the toolkit's drop handling
        // would hold the other program's drag.
        CallAfter([this, path] { loadImage(path); });
    }));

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
    Bind(wxEVT_CHAR_HOOK, &MainWindow::onCharHook, this);

    timer_.SetOwner(this);
    timer_.Start(TICK_MILLISECONDS, wxTIMER_CONTINUOUS);
}

MainWindow::~MainWindow() {
    // A forced close may come while a pass runs: it uses the cycle's session.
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
        image_window_->onSnapshotShown(nullptr);
    }
    DestroyChildren();
    image_window_ = nullptr;
    histogram_window_ = nullptr;
    log_text_ = nullptr;
    zoom_choice_ = nullptr;
}

// ---- Construction -------------------------------------------------------------------------

void MainWindow::buildMenus() {
    // Single-letter keys are no accelerators (they would fire while the user types in a text
    // box): the items name them, and the frame's key handling runs them.
    wxMenu* file_menu = new wxMenu;
    file_menu->Append(ID_OPEN, "&Open...\tCtrl-O", "Open an HDR image (OMI, OpenEXR, Radiance HDR, PFM, TIFF)");
    wxMenu* recent_menu = new wxMenu;
    file_menu->AppendSubMenu(recent_menu, "Open &Recent", "Open one of the last files opened");
    recent_.attachMenu(recent_menu);
    file_menu->Append(ID_RELOAD, "Re&load\tCtrl-R", "Read the file again, keeping the settings and the view (also F5)");
    file_menu->AppendCheckItem(ID_WATCH, "&Watch for Changes", "Reload the file whenever it changes on disk");
    file_menu->Check(ID_WATCH, config_->ReadBool(WATCH_KEY, false));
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
    view_menu->Append(ID_ZOOM_FIT, "&Fit (F)", "Show the whole picture in the view");
    view_menu->Append(ID_ZOOM_100, "&100% (1)", "Show the picture at 100%");
    view_menu->Append(ID_ZOOM_IN, "Zoom &In (Ctrl+Plus)", "Show the picture larger");
    view_menu->Append(ID_ZOOM_OUT, "Zoom &Out (Ctrl+Minus)", "Show the picture smaller");
    view_menu->AppendSeparator();
    view_menu->AppendCheckItem(ID_SHOW_CLIPPING, "Show &Clipping (J)",
                               "Red where a channel is at 255, blue where all are 0");
    view_menu->Append(ID_TAKE_SNAPSHOT, "Take &Snapshot (S)", "Keep the picture shown now; hold C to see it");

    wxMenu* help_menu = new wxMenu;
    help_menu->Append(ID_SHORTCUTS, "&Keyboard Shortcuts", "List every key");
    help_menu->Append(ID_ABOUT, "&About...\tF1", "Show about dialog");

    wxMenuBar* menu_bar = new wxMenuBar;
    menu_bar->Append(file_menu, "&File");
    menu_bar->Append(view_menu, "&View");
    menu_bar->Append(help_menu, "&Help");
    SetMenuBar(menu_bar);
    menu_bar->Enable(ID_RELOAD, false);
}

void MainWindow::buildLayout() {
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                                 "panel");
    wxBoxSizer* panel_sizer = new wxBoxSizer(wxVERTICAL);

    image_window_ = new ImageWindow(panel);
    // Its initial size must not become the minimum of the whole layout.
    image_window_->SetMinSize(wxSize(100, 100));
    image_window_->onZoomChanged([this] { zoomShown(); });
    image_window_->onPointer([this](std::optional<wxPoint> pixel) { showPixelReading(pixel); });
    image_window_->onSnapshotShown([this](bool shown) { SetStatusText(shown ? SNAPSHOT_SHOWN : "", PIXEL_FIELD); });
    panel_sizer->Add(image_window_, 1, wxEXPAND, 0);

    wxBoxSizer* controls_sizer = new wxBoxSizer(wxHORIZONTAL);
    panel_sizer->Add(controls_sizer, 0, wxEXPAND, 0);

    // Left: the effect pages, the zoom, Auto and Apply.
    wxBoxSizer* effects_sizer = new wxBoxSizer(wxVERTICAL);
    controls_sizer->Add(effects_sizer, 5, wxEXPAND, 0);

    SetIcon(wxIcon(pellax_icon_xpm));

    wxNotebook* effects_notebook = panel_->buildEffectsNotebook(panel);
    effects_sizer->Add(effects_notebook, 0, wxEXPAND | wxALL, 4);
    colour_panel_ = new ColourPanel(effects_notebook, colour_management_,
                                    [this](const ColourSettings& settings) { return applyColour(settings); });
    colour_panel_->showSettings(colour_);
    effects_notebook->AddPage(colour_panel_, "Colour");
    // The given size is a minimum: where the toolkit's controls are taller, the pages get
    // the room they need.
    wxSize notebook_size = effects_notebook->GetBestSize();
    notebook_size.IncTo(wxSize(400, 200));
    effects_notebook->SetMinSize(notebook_size);

    wxBoxSizer* zoom_sizer = new wxBoxSizer(wxHORIZONTAL);
    effects_sizer->Add(zoom_sizer, 0, wxEXPAND | wxALL, 4);
    wxStaticText* zoom_label =
        new wxStaticText(panel, wxID_ANY, "Zoom ", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    zoom_label->SetMinSize(wxSize(60, 13));
    zoom_sizer->Add(zoom_label, 0, wxALL, 4);
    wxArrayString zoom_items;
    for (const ViewZoom::Level& level : ViewZoom::levels())
        zoom_items.Add(level.label);
    zoom_items.Add(ViewZoom::fitLabel());
    zoom_choice_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, zoom_items, 0, wxDefaultValidator,
                                "Zoom");
    zoom_choice_->SetSelection(image_window_->zoom().choiceIndex());
    zoom_choice_->Bind(wxEVT_CHOICE, &MainWindow::onZoom, this);
    zoom_sizer->Add(zoom_choice_, 0, wxALL, 4);
    zoom_sizer->AddStretchSpacer(1);
    panel_->addAutoAndApply(panel, zoom_sizer);

    // Middle: the tone mappers and the histogram.
    wxBoxSizer* tonemap_sizer = new wxBoxSizer(wxVERTICAL);
    controls_sizer->Add(tonemap_sizer, 4, wxEXPAND, 0);
    wxStaticBox* tonemap_box =
        new wxStaticBox(panel, wxID_ANY, "Tone mapping", wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    wxStaticBoxSizer* tonemap_box_sizer = new wxStaticBoxSizer(tonemap_box, wxVERTICAL);
    tonemap_sizer->Add(tonemap_box_sizer, 0, wxEXPAND | wxALL, 4);

    wxChoicebook* tonemapper_book = panel_->buildToneMappingBook(tonemap_box);
    tonemapper_book->SetMinSize(wxSize(350, 160));
    tonemap_box_sizer->Add(tonemapper_book, 0, wxEXPAND | wxALL, 4);
    wxSize book_size = tonemapper_book->GetBestSize();
    book_size.IncTo(wxSize(350, 160));
    tonemapper_book->SetMinSize(book_size);

    histogram_window_ = new ImageHistogramWindow(tonemap_box, wxID_ANY, wxDefaultPosition, wxSize(256, 40));
    tonemap_box_sizer->Add(histogram_window_, 0, wxEXPAND | wxALL, 4);

    // Right: the message log.
    log_text_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(100, 100),
                               wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    controls_sizer->Add(log_text_, 3, wxEXPAND | wxALL, 4);

    panel->SetSizer(panel_sizer);
}

// ---- Geometry -----------------------------------------------------------------------------

void MainWindow::restoreGeometry() {
    // Shift at start-up: keep the size given to the constructor (a way out of a bad size).
    if (wxGetKeyState(WXK_SHIFT))
        return;

    int width = 0;
    int height = 0;
    bool maximized = false;
    if (config_->Read(GEOMETRY_WIDTH, &width) && config_->Read(GEOMETRY_HEIGHT, &height) &&
        config_->Read(GEOMETRY_MAXIMIZED, &maximized)) {
        SetSize(wxSize(width, height));
        if (maximized)
            Maximize(true);
    } else {
        SetSize(DEFAULT_SIZE);
    }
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
    config_->Flush();
}

// ---- Loading and the log ------------------------------------------------------------------

bool MainWindow::readIntoSession(const std::string& path, ImageFileInfo& info, std::string& error) {
    // Read into a fresh image so that a failed load leaves the current one as it was, and
    // while a running pass goes on: only the source swap below has to wait for it.
    LoadedImage loaded;
    try {
        loaded = loadImageFile(path);
    } catch (const FileError& e) {
        error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        error = "not enough memory for an image of this size.";
        return false;
    }
    try {
        colour_management_.convertInput(colour_, loaded.info, path, loaded.xyz);
    } catch (const ColourError& e) {
        error = e.what();
        return false;
    }
    // A running pass reads the source: let it end before the buffer is replaced. Its result
    // is of the old file, and is dropped rather than shown under the new one.
    cycle_.waitForWorker();
    cycle_.takeResult();
    cycle_.session().setSource(std::move(loaded.xyz));
    info = loaded.info;

    supersample_factor_ = std::max(1, info.supersample_factor);
    if (wxCheckBox* collapse = panel_->checkBox("collapse-supersamples"))
        collapse->Enable(supersample_factor_ != 1);
    return true;
}

void MainWindow::showLoadError(const std::string& path, const std::string& error) {
    showMessageBox(toWxString(loadErrorText(path, error)), "Message", wxOK | wxICON_NONE | wxCENTRE, nullptr);
}

void MainWindow::loadImage(const std::string& path) {
    ImageFileInfo info;
    std::string error;
    if (!readIntoSession(path, info, error)) {
        showLoadError(path, error);
        return;
    }
    image_path_ = path;
    image_window_->chooseZoomForNewPicture(info.width, info.height);
    image_window_->dropSnapshot();
    recent_.add(path);
    if (GetMenuBar())
        GetMenuBar()->Enable(ID_RELOAD, true);
    if (GetMenuBar() && GetMenuBar()->IsChecked(ID_WATCH))
        setWatching(true);

    SetStatusText("Loaded Image.", 0);
    for (const std::string& line : imageFileInfoLines(info))
        logMessage(line);

    // A picture already balanced for a display starts (and resets) at its own white point.
    ProcessingSettings defaults;
    defaults.whitepoint_x = info.default_white_x;
    defaults.whitepoint_y = info.default_white_y;
    panel_->setDefaults(defaults);
    panel_->resetForNewImage();
    cycle_.request(UpdateRequest::Full);
    scheduleTakeUp();
    SetTitle(wxString(PROGRAM_NAME) + ": " + toWxString(path));
}

bool MainWindow::reloadImage(bool quiet) {
    if (image_path_.empty())
        return false;
    ImageFileInfo info;
    std::string error;
    if (!readIntoSession(image_path_, info, error)) {
        if (!quiet)
            showLoadError(image_path_, error);
        return false;
    }
    logMessage("Reloaded '" + image_path_ + "'.");
    // The controls, the zoom, the scroll position and the snapshot stay as they are.
    cycle_.request(UpdateRequest::Full);
    scheduleTakeUp();
    return true;
}

void MainWindow::logMessage(const std::string& text) {
    if (!wxThread::IsMain()) {
        // Another thread never touches a window: the next tick shows the line.
        cycle_.queueLogLine(text);
        return;
    }
    if (log_text_)
        log_text_->AppendText(toWxString(text) + "\n");
    status_text_ = text;
}

wxString MainWindow::logText() const { return log_text_ ? log_text_->GetValue() : wxString(); }

void MainWindow::deliverQueuedLog() {
    for (const std::string& line : cycle_.takeLogLines())
        logMessage(line);
}

std::string MainWindow::applyColour(const ColourSettings& settings) {
    try {
        colour_management_.check(settings, panel_->settings().tone_mapper == ToneMapperKind::OcioView);
    } catch (const ColourError& e) {
        logMessage(e.what());
        return e.what();
    }
    const ColourSettings previous = colour_;
    colour_ = settings;
    // The input conversion belongs to reading the file.
    const bool reread = settings.config_path != previous.config_path || settings.input_space != previous.input_space;
    if (reread && !image_path_.empty()) {
        ImageFileInfo info;
        std::string error;
        if (!readIntoSession(image_path_, info, error)) {
            colour_ = previous;
            logMessage(error);
            return error;
        }
    }
    logMessage("Colour settings applied.");
    cycle_.request(UpdateRequest::Full);
    scheduleTakeUp();
    return std::string();
}

// ---- The update cycle ---------------------------------------------------------------------

void MainWindow::onTimer(wxTimerEvent&) { updateTick(); }

void MainWindow::onWorkerDone(wxThreadEvent&) { updateTick(); }

void MainWindow::scheduleTakeUp() {
    // Only when a request was really recorded: anything that reacted to every event would
    // also react to the toolkit's own idle-time events and keep the loop awake.
    if (take_up_pending_ || !cycle_.session().hasSource())
        return;
    take_up_pending_ = true;
    CallAfter(&MainWindow::takeUpRequests);
}

void MainWindow::takeUpRequests() {
    take_up_pending_ = false;
    if (cycle_.pending() != UpdateRequest::None && cycle_.state() == UpdateState::Idle)
        updateTick();
}

void MainWindow::updateTick() {
    deliverQueuedLog();
    startRequestedPass();
    if (cycle_.state() == UpdateState::Finished)
        takeFinishedPass();

    const TaskProgress::Snapshot snapshot = cycle_.progress().getProgress();
    if (!snapshot.message.empty())
        SetStatusText(toWxString(snapshot.message) + ": " + wxString::Format("%d%%", snapshot.percent), 1);
    else
        SetStatusText("", 1);
    SetStatusText(toWxString(status_text_), 0);
}

void MainWindow::startRequestedPass() {
    const bool was_pending = cycle_.pending() != UpdateRequest::None && cycle_.state() == UpdateState::Idle;
    const UpdateRequest request = cycle_.takeRequestToStart();
    if (request != UpdateRequest::None) {
        enableSaveItems(false);
        logMessage(request == UpdateRequest::Full ? "Updating..." : "Updating tonemapped image...");
        ProcessingSettings settings = panel_->settings();
        settings.tonemap_only = request == UpdateRequest::ToneMap;
        settings.supersample_factor = supersample_factor_;
        settings.colour = colour_;
        // One bin per pixel column of the histogram strip.
        if (histogram_window_ && histogram_window_->GetSize().GetWidth() > 0)
            settings.histogram_bins = histogram_window_->GetSize().GetWidth();
        // Changes waiting for Apply stay waiting when no pass could start.
        if (!cycle_.start(settings, [this](wxThread* thread) { return createWorkerThread(thread); }))
            logMessage("Could not start the processing thread.");
        else if (request == UpdateRequest::Full)
            panel_->fullPassStarted();
    }
    // Nothing started (no image loaded, or the worker could not start): the picture still
    // shown, if any, can still be saved.
    if (was_pending && cycle_.state() == UpdateState::Idle)
        enableSaveItems(cycle_.session().result().numPixels() != 0);
}

void MainWindow::takeFinishedPass() {
    if (!cycle_.takeResult())
        return;
    // The worker may have queued its last lines after the earlier delivery.
    deliverQueuedLog();
    // A failed pass leaves no picture: the windows keep the last good one.
    const Image& result = cycle_.session().result();
    const bool have_picture = result.numPixels() != 0;
    if (have_picture) {
        image_window_->showPicture(result);
        histogram_window_->setHistogram(cycle_.session().histogram());
    }
    enableSaveItems(have_picture);
    logMessage("Done.");
}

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
        SetStatusText("", PIXEL_FIELD);
        return;
    }
    unsigned char shown[3];
    image_window_->displayBytesAt(pixel->x, pixel->y, shown);
    // The source is safe to read while a pass runs: the viewer's session only copies it.
    const ProcessingSettings settings = panel_->settings();
    const PixelReading reading = inspectPixel(cycle_.session().source(), supersample_factor_, pixel->x, pixel->y,
                                              settings.whitepoint_x, settings.whitepoint_y, shown);
    SetStatusText(toWxString(pixelReadingText(reading)), PIXEL_FIELD);
}

void MainWindow::enableSaveItems(bool enable) {
    if (wxMenuBar* menu_bar = GetMenuBar()) {
        for (const int id : {ID_SAVE_PNG, ID_SAVE_JPEG, ID_SAVE_PNG16, ID_SAVE_EXR})
            menu_bar->Enable(id, enable);
    }
}

wxThreadError MainWindow::createWorkerThread(wxThread* thread) { return thread->Create(); }

// ---- Menu commands ------------------------------------------------------------------------

void MainWindow::onOpen(wxCommandEvent&) {
    const wxString path = chooseOpenPath();
    if (path.empty())
        return;
    loadImage(toStdString(path));
}

void MainWindow::onReload(wxCommandEvent&) { reloadImage(); }

void MainWindow::onWatch(wxCommandEvent& event) {
    config_->Write(WATCH_KEY, event.IsChecked());
    config_->Flush();
    setWatching(event.IsChecked());
}

void MainWindow::setWatching(bool watch) {
    if (!watch || image_path_.empty()) {
        watcher_.stop();
        return;
    }
    if (watcher_.path() != image_path_ && !watcher_.watch(image_path_))
        logMessage("Cannot watch '" + image_path_ + "' for changes.");
}

void MainWindow::onRecent(wxCommandEvent& event) {
    const std::optional<std::string> path = recent_.pathOfCommand(event.GetId());
    if (!path)
        return;
    if (!wxFileName::FileExists(toWxString(*path))) {
        recent_.remove(*path);
        logMessage("'" + *path + "' no longer exists; removed from the recent files.");
        return;
    }
    loadImage(*path);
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
    const int command = viewCommandForKey(event, wxWindow::FindFocus());
    if (command == 0) {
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

void MainWindow::onShortcuts(wxCommandEvent&) {
    showMessageBox(toWxString(keyboardShortcutsText()), "Keyboard Shortcuts", wxOK | wxICON_INFORMATION, this);
}

wxString MainWindow::chooseOpenPath() {
    // Every kind the loader reads, by its extensions in either case (the dialog's match is
    // case-sensitive).
    std::string all;
    std::string each;
    for (ImageFileKind kind : imageFileKinds()) {
        std::string shown;
        std::string patterns;
        for (const std::string& extension : imageFileKindExtensions(kind)) {
            std::string upper = extension;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            shown += (shown.empty() ? "*." : ", *.") + extension;
            patterns += (patterns.empty() ? "*." : ";*.") + extension + ";*." + upper;
        }
        all += (all.empty() ? "" : ";") + patterns;
        each += std::string("|") + imageFileKindName(kind) + " (" + shown + ")|" + patterns;
    }
    wxFileDialog dialog(nullptr, "Open an HDR Image", "", "", toWxString("All HDR images|" + all + each + "|All files|*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString MainWindow::chooseSavePath(const wxString& message, const wxString& default_file, const wxString& wildcard) {
    // No overwrite prompt: an existing file of the chosen name is replaced.
    wxFileDialog dialog(nullptr, message, "", default_file, wildcard, wxFD_SAVE, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void MainWindow::onSavePNG(wxCommandEvent&) {
    saveAs("Save as PNG", "out.png", "PNG file (*.png)|*.png", PictureFormat::Png, 8);
}

void MainWindow::onSaveJPEG(wxCommandEvent&) {
    saveAs("Save as JPEG", "out.jpg", "JPEG file (*.jpg)|*.jpg", PictureFormat::Jpeg, 8);
}

void MainWindow::onSavePNG16(wxCommandEvent&) {
    saveAs("Save as 16-bit PNG", "out.png", "PNG file (*.png)|*.png", PictureFormat::Png, 16);
}

void MainWindow::onSaveEXR(wxCommandEvent&) {
    saveAs("Save the scene-linear result as OpenEXR", "out.exr", "OpenEXR file (*.exr)|*.exr", PictureFormat::Exr, 16);
}

void MainWindow::saveAs(const wxString& message, const wxString& default_file, const wxString& wildcard,
                        PictureFormat format, int bit_depth) {
    if (cycle_.state() != UpdateState::Idle || cycle_.session().result().numPixels() == 0)
        return;
    // Taken before the dialog: an update may start while the dialog is open.
    const ProcessingSession& session = cycle_.session();
    const PictureMetadata metadata = lookMetadata(session.resultSettings(), image_path_);
    // The effect chain's result for OpenEXR (no tone mapping, no gamma), else the picture shown.
    const PictureKind kind{format, bit_depth};
    const ResultValues values = format == PictureFormat::Exr ? ResultValues::SceneLinear : ResultValues::GammaEncoded;
    const auto result = std::make_shared<Image>(values == ResultValues::SceneLinear ? session.sceneLinearCache()
                                                                                   : session.result());
    const auto write = [result, values, kind, metadata](const std::string& path) {
        writeResult(path, *result, values, kind, metadata);
    };

    const wxString path = chooseSavePath(message, default_file, wildcard);
    if (path.empty())
        return;
    try {
        // Atomic: a failed write never destroys an existing file of that name. The picture
        // carries the look it was made with.
        write(toStdString(path));
        SetStatusText("Image Saved.", 0);
        logMessage("Image Saved.");
    } catch (const FileError& e) {
        // What went wrong (a full disk, no permission) is the user's to mend: said as well.
        const wxString failure = "Could not save the image as '" + path + "'.";
        logMessage(toStdString(failure));
        logMessage(e.what());
        showMessageBox(failure + "\n" + toWxString(e.what()), PROGRAM_NAME, wxOK | wxICON_ERROR, this);
    }
}

void MainWindow::loadLook(const std::string& path) {
    Look look;
    try {
        look = readLook(path);
    } catch (const LookError& e) {
        showMessageBox(toWxString(e.what()), "Message", wxOK | wxICON_ERROR, this);
        return;
    }
    // Parameters the look leaves out keep their defaults (the image's, where it has its own).
    ProcessingSettings settings = panel_->defaults();
    look.applyTo(settings);
    panel_->showSettings(settings);
    logMessage("Look loaded from '" + path + "'.");
    cycle_.request(UpdateRequest::Full);
    scheduleTakeUp();
}

void MainWindow::saveLook(const std::string& path) {
    try {
        writeLookFile(path, panel_->settings());
        logMessage("Look saved.");
    } catch (const FileError& e) {
        const wxString failure = "Could not save the look as '" + toWxString(path) + "': " + toWxString(e.what());
        logMessage(toStdString(failure));
        showMessageBox(failure, PROGRAM_NAME, wxOK | wxICON_ERROR, this);
    }
}

wxString MainWindow::chooseLookPath() {
    wxFileDialog dialog(nullptr, "Load a Look", "", "",
                        "Looks and saved pictures (*.json;*.png;*.jpg;*.jpeg)|*.json;*.png;*.jpg;*.jpeg|"
                        "Look files (*.json)|*.json|All files|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void MainWindow::onLoadLook(wxCommandEvent&) {
    const wxString path = chooseLookPath();
    if (!path.empty())
        loadLook(toStdString(path));
}

void MainWindow::onSaveLook(wxCommandEvent&) {
    const wxString path = chooseSavePath("Save Look", "look.json", "Look file (*.json)|*.json");
    if (!path.empty())
        saveLook(toStdString(path));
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

void MainWindow::refuseQuit() { showMessageBox(QUIT_REFUSED, PROGRAM_NAME, wxOK | wxICON_EXCLAMATION, this); }

void MainWindow::onQuit(wxCommandEvent&) {
    if (cycle_.state() != UpdateState::Idle) {
        refuseQuit();
        return;
    }
    Close(true);
}

void MainWindow::onClose(wxCloseEvent& event) {
    saveGeometry();
    if (!event.CanVeto()) {
        // Forced (log-off, say): the worker uses the session, so let it end first.
        cycle_.waitForWorker();
        Destroy();
        return;
    }
    if (cycle_.state() == UpdateState::Idle) {
        Destroy();
        return;
    }
    event.Veto();
    refuseQuit();
}

void MainWindow::showMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    wxMessageBox(message, caption, style, parent);
}

}  // namespace pellax

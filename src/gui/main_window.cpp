#include "gui/main_window.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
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
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/parameter_panel.h"
#include "gui/text_conversion.h"
#include "image/number_text.h"
#include "image/image_file.h"
#include "image/display_image16.h"
#include "image/exr_writer.h"
#include "image/atomic_file.h"
#include "image/rgb16_image.h"
#include "image/rgb_image.h"
#include "pipeline/look.h"

namespace pellax {

namespace {

const char* const GEOMETRY_WIDTH = "/WindowPos/Frame/width";
const char* const GEOMETRY_HEIGHT = "/WindowPos/Frame/height";
const char* const GEOMETRY_MAXIMIZED = "/WindowPos/Frame/maximized";
const wxSize DEFAULT_SIZE(1000, 720);

const char* const PROGRAM_NAME = "Pellax Tone Mapper";
const char* const QUIT_REFUSED = "Can't quit while an update is running.";

// The tick's period: the longest a change or a finished pass waits when nothing else wakes
// the frame.
constexpr int TICK_MILLISECONDS = 100;

// The zoom choice's items and the image pixels per screen pixel of each.
struct ZoomItem {
    const char* label;
    float factor;
};
const ZoomItem ZOOM_ITEMS[] = {{"25%", 4.0f}, {"50%", 2.0f}, {"100%", 1.0f}, {"200%", 0.5f}, {"400%", 0.25f}};
constexpr int ZOOM_100_PERCENT = 2;

}  // namespace

MainWindow::MainWindow(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style, "frame"),
      // The local (per-user) file is what makes the size persist on Unix; the global one is
      // consulted as well.
      config_(new wxConfig("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE)),
      cycle_([this] { wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, wxID_ANY)); }),
      panel_(std::make_unique<ParameterPanel>(cycle_, [this] { scheduleTakeUp(); })) {
    restoreGeometry();

    buildMenus();
    CreateStatusBar(3, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, wxID_ANY, "status_line");
    buildLayout();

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

    timer_.SetOwner(this);
    timer_.Start(TICK_MILLISECONDS, wxTIMER_CONTINUOUS);
}

MainWindow::~MainWindow() {
    // A forced close may come while a pass runs: it uses the cycle's session.
    cycle_.waitForWorker();
    timer_.Stop();
    if (!IsMaximized())
        saveGeometry();
    // Children go first, while the panel their last events might reach still exists.
    DestroyChildren();
    image_window_ = nullptr;
    histogram_window_ = nullptr;
    log_text_ = nullptr;
    zoom_choice_ = nullptr;
}

// ---- Construction -------------------------------------------------------------------------

void MainWindow::buildMenus() {
    wxMenu* file_menu = new wxMenu;
    file_menu->Append(ID_OPEN, "&Open...\tCtrl-O", "Open an HDR image (OMI, OpenEXR, Radiance HDR, PFM, TIFF)");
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

    wxMenu* help_menu = new wxMenu;
    help_menu->Append(ID_ABOUT, "&About...\tF1", "Show about dialog");

    wxMenuBar* menu_bar = new wxMenuBar;
    menu_bar->Append(file_menu, "&File");
    menu_bar->Append(help_menu, "&Help");
    SetMenuBar(menu_bar);
}

void MainWindow::buildLayout() {
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                                 "panel");
    wxBoxSizer* panel_sizer = new wxBoxSizer(wxVERTICAL);

    image_window_ = new ImageWindow(panel);
    // Its initial size must not become the minimum of the whole layout.
    image_window_->SetMinSize(wxSize(100, 100));
    panel_sizer->Add(image_window_, 1, wxEXPAND, 0);

    wxBoxSizer* controls_sizer = new wxBoxSizer(wxHORIZONTAL);
    panel_sizer->Add(controls_sizer, 0, wxEXPAND, 0);

    // Left: the effect pages, the zoom, Auto and Apply.
    wxBoxSizer* effects_sizer = new wxBoxSizer(wxVERTICAL);
    controls_sizer->Add(effects_sizer, 5, wxEXPAND, 0);

    SetIcon(wxIcon(pellax_icon_xpm));

    wxNotebook* effects_notebook = panel_->buildEffectsNotebook(panel);
    effects_sizer->Add(effects_notebook, 0, wxEXPAND | wxALL, 4);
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
    for (const ZoomItem& item : ZOOM_ITEMS)
        zoom_items.Add(item.label);
    zoom_choice_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, zoom_items, 0, wxDefaultValidator,
                                "Zoom");
    zoom_choice_->SetSelection(ZOOM_100_PERCENT);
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

void MainWindow::loadImage(const std::string& path) {
    // A running pass reads the source: let it end before the buffer is replaced.
    cycle_.waitForWorker();

    // Read into a fresh image so that a failed load leaves the current one as it was.
    LoadedImage loaded;
    try {
        loaded = loadImageFile(path);
    } catch (const FileError& e) {
        showMessageBox(toWxString(loadErrorText(path, e.what())), "Message", wxOK | wxICON_NONE | wxCENTRE, nullptr);
        return;
    } catch (const std::bad_alloc&) {
        showMessageBox(toWxString(loadErrorText(path, "not enough memory for an image of this size.")), "Message",
                       wxOK | wxICON_NONE | wxCENTRE, nullptr);
        return;
    }
    cycle_.session().setSource(std::move(loaded.xyz));

    supersample_factor_ = std::max(1, loaded.info.supersample_factor);
    if (wxCheckBox* collapse = panel_->checkBox("collapse-supersamples"))
        collapse->Enable(supersample_factor_ != 1);

    SetStatusText("Loaded Image.", 0);
    for (const std::string& line : imageFileInfoLines(loaded.info))
        logMessage(line);

    // A picture already balanced for a display starts (and resets) at its own white point.
    ProcessingSettings defaults;
    defaults.whitepoint_x = loaded.info.default_white_x;
    defaults.whitepoint_y = loaded.info.default_white_y;
    panel_->setDefaults(defaults);
    panel_->resetForNewImage();
    cycle_.request(UpdateRequest::Full);
    scheduleTakeUp();
    image_path_ = path;
    SetTitle(wxString(PROGRAM_NAME) + ": " + toWxString(path));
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
        // One bin per pixel column of the histogram strip.
        settings.histogram_bins = 100;
        if (histogram_window_ && histogram_window_->GetSize().GetWidth() > 0)
            settings.histogram_bins = histogram_window_->GetSize().GetWidth();
        if (!cycle_.start(settings, [this](wxThread* thread) { return createWorkerThread(thread); }))
            logMessage("Could not start the processing thread.");
        if (request == UpdateRequest::Full)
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
        image_window_->setImage(result, zoom_factor_);
        histogram_window_->setHistogram(cycle_.session().histogram());
    }
    enableSaveItems(have_picture);
    logMessage("Done.");
}

void MainWindow::onZoom(wxCommandEvent&) {
    const int index = zoom_choice_->GetSelection();
    if (index < 0 || index >= static_cast<int>(std::size(ZOOM_ITEMS)))
        return;
    zoom_factor_ = ZOOM_ITEMS[index].factor;
    // While a pass may be writing the result, the next finished pass applies the zoom.
    const Image& result = cycle_.session().result();
    if (cycle_.state() == UpdateState::Idle && (result.getWidth() != 0 || result.getHeight() != 0))
        image_window_->setImage(result, zoom_factor_);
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

wxString MainWindow::chooseOpenPath() {
    wxFileDialog dialog(nullptr, "Open an HDR Image", "", "",
                        "All HDR images|*.omi;*.OMI;*.exr;*.EXR;*.hdr;*.HDR;*.pic;*.PIC;*.pfm;*.PFM;*.tif;*.TIF;*.tiff;*.TIFF|"
                        "OMI renderings (*.omi)|*.omi;*.OMI|OpenEXR (*.exr)|*.exr;*.EXR|"
                        "Radiance HDR (*.hdr, *.pic)|*.hdr;*.HDR;*.pic;*.PIC|PFM (*.pfm)|*.pfm;*.PFM|"
                        "Floating-point TIFF (*.tif, *.tiff)|*.tif;*.TIF;*.tiff;*.TIFF|All files|*",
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
    std::function<void(const std::string&)> write;
    if (format == PictureFormat::Exr) {
        // The effect chain's result for compositing: no tone mapping, no gamma.
        auto linear = std::make_shared<Image>(session.sceneLinearCache());
        write = [linear, metadata](const std::string& path) { writeExrFile(path, *linear, metadata); };
    } else if (bit_depth == 16) {
        auto picture = std::make_shared<Rgb16Image>();
        toDisplayImage16(session.result(), *picture);
        write = [picture, metadata](const std::string& path) { writeFileAtomically(path, encodePng16(*picture, metadata)); };
    } else {
        auto picture = std::make_shared<RgbImage>();
        session.result().toDisplayImage(*picture, 1.0f);
        write = [picture, format, metadata](const std::string& path) { writePicture(path, *picture, format, metadata); };
    }

    const wxString path = chooseSavePath(message, default_file, wildcard);
    if (path.empty())
        return;
    try {
        // Atomic: a failed write never destroys an existing file of that name. The picture
        // carries the look it was made with.
        write(toStdString(path));
        SetStatusText("Image Saved.", 0);
        logMessage("Image Saved.");
    } catch (const FileError&) {
        const wxString failure = "Could not save the image as '" + path + "'.";
        logMessage(toStdString(failure));
        showMessageBox(failure, PROGRAM_NAME, wxOK | wxICON_ERROR, this);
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

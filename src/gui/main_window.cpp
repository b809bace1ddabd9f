// The main frame: construction and layout, window geometry, loading, the message log, the
// worker's end notification and the zoom choice. The update cycle is in update_cycle.cpp,
// the menu commands in file_commands.cpp, the parameter pages in control_pages.cpp.
#include "gui/main_window.h"

#include <algorithm>
#include <new>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "gui/app_icon.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/tech_slider.h"
#include "gui/text_conversion.h"
#include "image/number_text.h"
#include "image/omi_file.h"

namespace pellax {

wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
    EVT_MENU(ID_EXIT, MainWindow::onQuit)
    EVT_MENU(ID_ABOUT, MainWindow::onAbout)
    EVT_MENU(ID_OPEN, MainWindow::onOpen)
    EVT_MENU(ID_SAVE_PNG, MainWindow::onSavePNG)
    EVT_MENU(ID_SAVE_JPEG, MainWindow::onSaveJPEG)
    // The slider movements that the TechSliders leave to their parents.
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_TOP, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_BOTTOM, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_LINEUP, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_LINEDOWN, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_PAGEUP, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_PAGEDOWN, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_THUMBTRACK, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_THUMBRELEASE, MainWindow::onControlChanged)
    EVT_COMMAND(wxID_ANY, wxEVT_SCROLL_CHANGED, MainWindow::onControlChanged)
    EVT_TIMER(ID_TIMER, MainWindow::onTimer)
    EVT_COMMAND_RANGE(ID_RESET_WHITE_BALANCE, ID_RESET_GLARE, wxEVT_BUTTON, MainWindow::onReset)
    EVT_CHOICE(ID_ZOOM_CHOICE, MainWindow::onZoom)
    EVT_COMMAND(ID_BLOOM_BOOK, wxEVT_CHOICEBOOK_PAGE_CHANGED, MainWindow::onControlChanged)
    EVT_COMMAND(ID_TONEMAPPER_BOOK, wxEVT_CHOICEBOOK_PAGE_CHANGED, MainWindow::onControlChanged)
    EVT_COMMAND(ID_NOISE_BOOK, wxEVT_CHOICEBOOK_PAGE_CHANGED, MainWindow::onControlChanged)
    EVT_CLOSE(MainWindow::onClose)
    EVT_CHECKBOX(ID_AUTO, MainWindow::onAutoToggled)
    EVT_CHECKBOX(wxID_ANY, MainWindow::onCheckBox)
    EVT_CHOICE(ID_WHITEPOINT_PRESET, MainWindow::onPreset)
    EVT_COMMAND(ID_GLARE_DIRECTIONS, wxEVT_SPINCTRL, MainWindow::onControlChanged)
    EVT_BUTTON(ID_APPLY, MainWindow::onApply)
    EVT_TEXT(wxID_ANY, MainWindow::onTextUpdated)
    EVT_COMMAND(wxID_ANY, EVT_TECHSLIDER_CHANGED, MainWindow::onControlChanged)
    // The worker's wake-up after threadFinished: takes the result without waiting for the
    // next timer tick.
    EVT_THREAD(wxID_ANY, MainWindow::onWorkerDone)
wxEND_EVENT_TABLE()

namespace {

const char* const GEOMETRY_WIDTH = "/WindowPos/Frame/width";
const char* const GEOMETRY_HEIGHT = "/WindowPos/Frame/height";
const char* const GEOMETRY_MAXIMIZED = "/WindowPos/Frame/maximized";

}  // namespace

MainWindow::MainWindow(const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, style, "frame"),
      // The local (per-user) file is what makes the size persist on Unix; the global one is
      // consulted as well.
      config(new wxConfig("Pellax", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE)) {
    restoreGeometry();

    buildMenus();
    CreateStatusBar(3, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, wxID_ANY, "status_line");
    buildLayout();

    update_state.store(STATE_IDLING);
    SendSizeEvent();
    Show(true);

    resetParameterControls();
    enableSaveItems(false);

    timer.SetOwner(this, ID_TIMER);
    timer.Start(100, wxTIMER_CONTINUOUS);
}

MainWindow::~MainWindow() {
    // A forced close may come while a pass runs: its buffers are members of this frame.
    waitForWorker();
    timer.Stop();
    if (!IsMaximized())
        saveGeometry();
    // Children go first, while the members their last events might reach still exist.
    DestroyChildren();
    image_window = nullptr;
    histogram_window = nullptr;
    log_text = nullptr;
    effects_notebook = nullptr;
    tonemapper_book = nullptr;
    zoom_choice = nullptr;
    auto_check = nullptr;
    apply_button = nullptr;
}

void MainWindow::buildMenus() {
    wxMenu* file_menu = new wxMenu;
    file_menu->Append(ID_OPEN, "&Open...\tCtrl-O", "Open an Ombrel Image");
    file_menu->Append(ID_SAVE_PNG, "Save &As PNG...\tCtrl-S", "Save as PNG");
    file_menu->Append(ID_SAVE_JPEG, "Save As &JPEG...", "Save as JPEG");
    file_menu->Append(ID_EXIT, "E&xit\tAlt-F4", "Quit this program");

    wxMenu* help_menu = new wxMenu;
    help_menu->Append(ID_ABOUT, "&About...\tF1", "Show about dialog");

    wxMenuBar* menu_bar = new wxMenuBar;
    menu_bar->Append(file_menu, "&File");
    menu_bar->Append(help_menu, "&Help");
    SetMenuBar(menu_bar);
}

void MainWindow::buildLayout() {
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    wxBoxSizer* panel_sizer = new wxBoxSizer(wxVERTICAL);

    image_window = new ImageWindow(panel);
    // Its initial size must not become the minimum of the whole layout.
    image_window->SetMinSize(wxSize(100, 100));
    panel_sizer->Add(image_window, 1, wxEXPAND, 0);

    wxBoxSizer* controls_sizer = new wxBoxSizer(wxHORIZONTAL);
    panel_sizer->Add(controls_sizer, 0, wxEXPAND, 0);

    // Left: the effect pages, the zoom, Auto and Apply.
    wxBoxSizer* effects_sizer = new wxBoxSizer(wxVERTICAL);
    controls_sizer->Add(effects_sizer, 5, wxEXPAND, 0);

    SetIcon(wxIcon(pellax_icon_xpm));

    effects_notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxSize(400, 200), 0, "notebook");
    effects_sizer->Add(effects_notebook, 0, wxEXPAND | wxALL, 4);
    effects_notebook->AddPage(buildBloomPage(effects_notebook), "Bloom", false);
    effects_notebook->AddPage(buildWhiteBalancePage(effects_notebook), "White Balance", false);
    effects_notebook->AddPage(buildChromaticAberrationPage(effects_notebook), "Chromatic Aberration", false);
    effects_notebook->AddPage(buildGlarePage(effects_notebook), "Glare", false);
    effects_notebook->AddPage(buildNoiseReductionPage(effects_notebook), "Noise Reduction", false);
    effects_notebook->ChangeSelection(0);
    // The given size is a minimum: where the toolkit's controls are taller, the pages get
    // the room they need.
    wxSize notebook_size = effects_notebook->GetBestSize();
    notebook_size.IncTo(wxSize(400, 200));
    effects_notebook->SetMinSize(notebook_size);

    wxBoxSizer* zoom_sizer = new wxBoxSizer(wxHORIZONTAL);
    effects_sizer->Add(zoom_sizer, 0, wxEXPAND | wxALL, 4);
    wxStaticText* zoom_label = new wxStaticText(panel, wxID_ANY, "Zoom ", wxDefaultPosition, wxDefaultSize,
                                                0, "staticText");
    zoom_label->SetMinSize(wxSize(60, 13));
    zoom_sizer->Add(zoom_label, 0, wxALL, 4);
    const wxString zoom_items[] = {"25%", "50%", "100%", "200%", "400%"};
    zoom_choice = new wxChoice(panel, ID_ZOOM_CHOICE, wxDefaultPosition, wxDefaultSize, 5, zoom_items, 0,
                               wxDefaultValidator, "Zoom");
    zoom_choice->SetSelection(2);
    zoom_sizer->Add(zoom_choice, 0, wxALL, 4);
    zoom_sizer->AddStretchSpacer(1);
    auto_check = new wxCheckBox(panel, ID_AUTO, "Auto", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "check");
    auto_check->SetValue(false);
    zoom_sizer->Add(auto_check, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    apply_button = new wxButton(panel, ID_APPLY, "&Apply", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    zoom_sizer->Add(apply_button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    apply_button->SetDefault();
    apply_button->Disable();

    // Middle: the tone mappers and the histogram.
    wxBoxSizer* tonemap_sizer = new wxBoxSizer(wxVERTICAL);
    controls_sizer->Add(tonemap_sizer, 4, wxEXPAND, 0);
    wxStaticBox* tonemap_box = new wxStaticBox(panel, wxID_ANY, "Tone mapping", wxDefaultPosition,
                                               wxDefaultSize, 0, "groupBox");
    wxStaticBoxSizer* tonemap_box_sizer = new wxStaticBoxSizer(tonemap_box, wxVERTICAL);
    tonemap_sizer->Add(tonemap_box_sizer, 0, wxEXPAND | wxALL, 4);

    tonemapper_book = new wxChoicebook(tonemap_box, ID_TONEMAPPER_BOOK);
    tonemapper_book->SetMinSize(wxSize(350, 160));
    tonemap_box_sizer->Add(tonemapper_book, 0, wxEXPAND | wxALL, 4);
    tonemapper_book->AddPage(buildReinhardPage(tonemapper_book), "Reinhard", false);
    tonemapper_book->AddPage(buildLinearPage(tonemapper_book), "Linear", false);
    tonemapper_book->ChangeSelection(0);
    wxSize book_size = tonemapper_book->GetBestSize();
    book_size.IncTo(wxSize(350, 160));
    tonemapper_book->SetMinSize(book_size);

    histogram_window = new ImageHistogramWindow(tonemap_box, wxID_ANY, wxDefaultPosition, wxSize(256, 40));
    tonemap_box_sizer->Add(histogram_window, 0, wxEXPAND | wxALL, 4);

    // Right: the message log.
    log_text = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(100, 100),
                              wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    controls_sizer->Add(log_text, 3, wxEXPAND | wxALL, 4);

    panel->SetSizer(panel_sizer);
}

void MainWindow::restoreGeometry() {
    // Shift at start-up: keep the size given to the constructor (a way out of a bad size).
    if (wxGetKeyState(WXK_SHIFT))
        return;

    int width = 0;
    int height = 0;
    bool maximized = false;
    if (config->Read(GEOMETRY_WIDTH, &width) && config->Read(GEOMETRY_HEIGHT, &height) &&
        config->Read(GEOMETRY_MAXIMIZED, &maximized)) {
        SetSize(wxSize(width, height));
        if (maximized)
            Maximize(true);
    } else {
        SetSize(wxSize(1000, 720));
    }
}

void MainWindow::saveGeometry() {
    if (IsIconized())
        return;
    const bool maximized = IsMaximized();
    config->Write(GEOMETRY_MAXIMIZED, maximized);
    if (!maximized) {
        // The outer size; the size of a maximized frame would say nothing about the size to
        // come back to, so the earlier one is kept.
        const wxSize size = GetSize();
        config->Write(GEOMETRY_WIDTH, size.GetWidth());
        config->Write(GEOMETRY_HEIGHT, size.GetHeight());
    }
    config->Flush();
}

void MainWindow::loadImage(const std::string& path) {
    // A running pass reads source_image: let it end before the buffer is replaced.
    waitForWorker();

    // Read into a fresh image so that a failed load leaves the current one as it was.
    OmiFile file;
    Image loaded;
    try {
        file.read(loaded, path);
    } catch (const OmiFileError& e) {
        showMessageBox("Error while trying to load image '" + toWxString(path) + "': " + toWxString(e.what()),
                       "Message", wxOK | wxICON_NONE | wxCENTRE, nullptr);
        return;
    } catch (const std::bad_alloc&) {
        showMessageBox("Error while trying to load image '" + toWxString(path) +
                           "': not enough memory for an image of this size.",
                       "Message", wxOK | wxICON_NONE | wxCENTRE, nullptr);
        return;
    }
    source_image = std::move(loaded);
    // The effect cache belongs to the previous image: a tone-map-only pass must never reuse it.
    filtered_image = Image();

    const unsigned int factor = std::max(1u, static_cast<unsigned int>(file.supersample_factor));
    supersample_factor = static_cast<int>(factor);
    if (collapse_supersamples_check)
        collapse_supersamples_check->Enable(factor != 1);

    SetStatusText("Loaded Image.", 0);
    logMessage("width: " + toString(file.width / factor));
    logMessage("height: " + toString(file.height / factor));
    logMessage("supersample_factor: " + toString(factor));
    logMessage("num_samples: " + toString(file.num_samples, 5));

    resetParameterControls();
    full_update_requested = true;
    scheduleTakeUp();
    SetTitle("Pellax Tone Mapper: " + toWxString(path));
}

void MainWindow::logMessage(const std::string& text) {
    if (!wxThread::IsMain()) {
        // The worker never touches a window: the next tick shows the line.
        std::lock_guard<std::mutex> lock(log_queue.lock);
        log_queue.lines.push_back(text);
        return;
    }
    if (log_text)
        log_text->AppendText(toWxString(text) + "\n");
    status_text = text;
}

void MainWindow::threadFinished() {
    // Release: everything the worker wrote to the buffers is visible to the GUI thread once
    // it reads this state.
    update_state.store(STATE_THREAD_FINISHED, std::memory_order_release);
    // Wake the GUI thread so the result is shown now rather than at the next timer tick.
    wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, wxID_ANY));
    worker_active.store(false, std::memory_order_release);
}

void MainWindow::onZoom(wxCommandEvent&) {
    static const float factors[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};
    const int index = zoom_choice ? zoom_choice->GetSelection() : wxNOT_FOUND;
    if (index < 0 || index >= 5)
        return;
    zoom_factor = factors[index];
    // While a pass may be writing display_image, the next finished pass applies the zoom.
    if (image_window && (display_image.getWidth() != 0 || display_image.getHeight() != 0) && !display_busy)
        image_window->setImage(display_image, zoom_factor);
}

void MainWindow::enableSaveItems(bool enable) {
    if (wxMenuBar* menu_bar = GetMenuBar()) {
        menu_bar->Enable(ID_SAVE_PNG, enable);
        menu_bar->Enable(ID_SAVE_JPEG, enable);
    }
}

void MainWindow::waitForWorker() {
    if (!worker_active.load(std::memory_order_acquire))
        return;
    wxBusyCursor busy;
    while (worker_active.load(std::memory_order_acquire))
        wxMilliSleep(1);
}

void MainWindow::showMessageBox(const wxString& message, const wxString& caption, long style,
                                wxWindow* parent) {
    wxMessageBox(message, caption, style, parent);
}

wxThreadError MainWindow::createWorkerThread(wxThread* thread) {
    return thread->Create();
}

}  // namespace pellax

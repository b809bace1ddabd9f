#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "image/histogram.h"
#include "image/image.h"
#include "image/picture_writers.h"
#include "image/task_progress.h"
#include "pipeline/processing_settings.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxChoicebook;
class wxCloseEvent;
class wxCommandEvent;
class wxConfigBase;
class wxNotebook;
class wxPanel;
class wxSpinCtrl;
class wxTextCtrl;
class wxThreadEvent;
class wxTimerEvent;

namespace pellax {

class ImageHistogramWindow;
class ImageWindow;
class TechSlider;

// Who may touch the shared image buffers: the GUI thread while idling, the worker while it
// runs; "finished" means the worker is done and the GUI thread has not yet taken the result.
enum UpdateState { STATE_IDLING, STATE_THREAD_RUNNING, STATE_THREAD_FINISHED };

// Window and menu ids. The menu ids, the timer id and the ids of controls whose events must
// be told apart are fixed.
enum {
    ID_EXIT = 1,
    ID_OPEN = 2,
    ID_SAVE_PNG = 3,
    ID_SAVE_JPEG = 4,
    ID_ABOUT = wxID_ABOUT,  // 5014
    ID_GROUP_BOX = 5021,
    ID_CA_ENABLED = 5024,
    ID_GLARE_ENABLED = 5025,
    ID_COLLAPSE_SUPERSAMPLES = 5026,
    ID_TIMER = 5027,
    ID_RESET_WHITE_BALANCE = 5028,
    ID_RESET_REINHARD = 5029,
    ID_RESET_LINEAR = 5030,
    ID_RESET_CHROMATIC_ABERRATION = 5031,
    ID_RESET_GAUSSIAN = 5032,
    ID_RESET_DIFFRACTION = 5033,
    ID_RESET_GLARE = 5034,
    ID_WHITEPOINT_PRESET = 5035,
    ID_NOISE_BOOK = 5036,
    ID_TONEMAPPER_BOOK = 5037,
    ID_BLOOM_BOOK = 5038,
    ID_ZOOM_CHOICE = 5039,
    ID_GLARE_DIRECTIONS = 5040,
    ID_APPLY = 5041,
    ID_AUTO = 5042,
    ID_CHIU_RADIUS = 5044,
    ID_CHIU_INCLUDE_CENTRE = 5045,
    ID_MEDIAN_KERNEL = 5048
};

// The single top-level window. Owns every buffer that the GUI thread and the worker share,
// the update state machine, the message log and the window-geometry store.
//
// Threading: everything here runs on the GUI thread except logMessage (callable from the
// worker) and threadFinished (the worker's last call). The image buffers and `histogram`
// belong to the worker while update_state is STATE_THREAD_RUNNING.
class MainWindow : public wxFrame {
public:
    MainWindow(const wxString& title, const wxPoint& pos, const wxSize& size,
               long style = wxDEFAULT_FRAME_STYLE);
    ~MainWindow() override;

    // Window size persistence ("/WindowPos/Frame/..." in the "Pellax" store).
    void restoreGeometry();
    void saveGeometry();

    // Reads an .omi file into source_image and requests a full update; reports failures.
    void loadImage(const std::string& path);
    // Appends a line to the log and makes it the status text. Thread-safe: from the worker
    // the line is queued and shown by the next tick.
    void logMessage(const std::string& text);
    // The worker's last action: hands the buffers back to the GUI thread.
    void threadFinished();

    // One tick of the update state machine (what the 100 ms timer runs).
    void updateTick();
    // Gathers the settings and starts a worker; called by the tick only.
    void computeDisplayImage(bool tonemap_only);

    // --- Control pages: built, read and handled in control_pages.cpp --------------------
    wxPanel* buildBloomPage(wxWindow* parent);
    wxPanel* buildWhiteBalancePage(wxWindow* parent);
    wxPanel* buildChromaticAberrationPage(wxWindow* parent);
    wxPanel* buildGlarePage(wxWindow* parent);
    wxPanel* buildNoiseReductionPage(wxWindow* parent);
    wxPanel* buildReinhardPage(wxWindow* parent);
    wxPanel* buildLinearPage(wxWindow* parent);
    wxPanel* buildDiffractionBloomPage(wxWindow* parent);
    wxPanel* buildGaussianBloomPage(wxWindow* parent);
    wxPanel* buildEmptyPage(wxWindow* parent);

    // Puts the effect and Reinhard controls back to their defaults.
    void resetParameterControls();
    // Turns a change of `source` into an update request (full, or waiting for Apply, for
    // controls inside effects_notebook; tone-map-only otherwise).
    void requestUpdateFor(wxWindow* source);
    // Fills every field of `settings` from the controls. The caller sets tonemap_only,
    // supersample_factor and histogram_bins.
    void gatherSettings(ProcessingSettings& settings) const;

    void onControlChanged(wxCommandEvent& event);
    void onTextUpdated(wxCommandEvent& event);
    void onCheckBox(wxCommandEvent& event);
    void onAutoToggled(wxCommandEvent& event);
    void onApply(wxCommandEvent& event);
    void onReset(wxCommandEvent& event);
    void onPreset(wxCommandEvent& event);

    // --- Frame handlers -----------------------------------------------------------------
    void onZoom(wxCommandEvent& event);
    void onTimer(wxTimerEvent& event);
    void onWorkerDone(wxThreadEvent& event);
    void onOpen(wxCommandEvent& event);
    void onSavePNG(wxCommandEvent& event);
    void onSaveJPEG(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onQuit(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);

    // --- Hooks around modal UI, so that tests can drive the frame without dialogs --------
    // Shows a modal message box (OK button).
    virtual void showMessageBox(const wxString& message, const wxString& caption, long style,
                                wxWindow* parent);
    // Asks for an .omi file to open; empty when cancelled.
    virtual wxString chooseOpenPath();
    // Asks where to save; empty when cancelled.
    virtual wxString chooseSavePath(const wxString& message, const wxString& default_file,
                                    const wxString& wildcard);
    // Creates the worker's system thread.
    virtual wxThreadError createWorkerThread(wxThread* thread);

    // --- Shared state ---------------------------------------------------------------------
    std::unique_ptr<wxConfigBase> config;
    wxTimer timer;

    std::atomic<UpdateState> update_state{STATE_IDLING};
    bool full_update_requested = false;
    bool tonemap_update_requested = false;
    bool display_busy = false;

    Image source_image;
    Image filtered_image;
    Image display_image;
    ImageHistogram histogram;
    TaskProgress progress;

    std::string status_text;

    // Lines logged on the worker thread, waiting for the next tick.
    struct LogQueue {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    LogQueue log_queue;

    float zoom_factor = 1.0f;
    int supersample_factor = 1;

    // --- Frame-level controls (owned by the window tree) ----------------------------------
    ImageWindow* image_window = nullptr;
    ImageHistogramWindow* histogram_window = nullptr;
    wxTextCtrl* log_text = nullptr;
    wxNotebook* effects_notebook = nullptr;
    wxChoicebook* tonemapper_book = nullptr;
    wxChoice* zoom_choice = nullptr;
    wxCheckBox* auto_check = nullptr;
    wxButton* apply_button = nullptr;

    // --- Page controls (filled by the page builders) --------------------------------------
    TechSlider* reinhard_prescale_slider = nullptr;
    TechSlider* reinhard_postscale_slider = nullptr;
    TechSlider* reinhard_burn_slider = nullptr;
    TechSlider* linear_exposure_slider = nullptr;
    TechSlider* linear_contrast_slider = nullptr;
    wxChoicebook* bloom_book = nullptr;
    TechSlider* diffraction_radius_slider = nullptr;
    wxCheckBox* collapse_supersamples_check = nullptr;
    TechSlider* gaussian_weight_slider = nullptr;
    TechSlider* gaussian_radius_slider = nullptr;
    TechSlider* whitepoint_x_slider = nullptr;
    TechSlider* whitepoint_y_slider = nullptr;
    wxCheckBox* ca_enabled_check = nullptr;
    TechSlider* ca_amount_slider = nullptr;
    wxCheckBox* glare_enabled_check = nullptr;
    TechSlider* glare_weight_slider = nullptr;
    TechSlider* glare_radius_slider = nullptr;
    wxSpinCtrl* glare_directions_spin = nullptr;
    wxChoicebook* noise_book = nullptr;
    wxSpinCtrl* median_kernel_spin = nullptr;
    wxSpinCtrl* chiu_radius_spin = nullptr;
    wxCheckBox* chiu_include_centre_check = nullptr;
    TechSlider* oog_threshold_slider = nullptr;

private:
    void buildMenus();
    void buildLayout();
    void enableSaveItems(bool enable);
    // Moves the worker's queued log lines into the log, in order.
    void deliverQueuedLog();
    // Blocks until no worker is running; used where the buffers must be replaced or freed
    // and waiting is the only safe choice.
    void waitForWorker();
    // The Save commands: convert, ask for a path, write.
    void saveAs(const wxString& message, const wxString& default_file, const wxString& wildcard,
                PictureFormat format);
    void refuseQuit();
    // Runs a tick now if a control change has just asked for an update.
    void takeUpRequests();
    // Arranges for takeUpRequests to run once the current event has been handled.
    void scheduleTakeUp();

    bool take_up_pending = false;

    // Cleared by the worker after its very last access to this frame (after the wake-up
    // that follows threadFinished), so that a forced close can wait for it.
    std::atomic<bool> worker_active{false};

    wxDECLARE_EVENT_TABLE();
};

}  // namespace pellax

#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "colour/colour_management.h"
#include "gui/file_change_watcher.h"
#include "gui/main_window/menu_ids.h"
#include "gui/open_pictures.h"
#include "gui/recent_files.h"
#include "gui/update_cycle.h"
#include "gui/view_model.h"
#include "io/image_file.h"
#include "io/picture/picture_writers.h"

class wxButton;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxConfigBase;
class wxDialog;
class wxKeyEvent;
class wxMenu;
class wxOwnerDrawnComboBox;
class wxSplitterWindow;
class wxTextCtrl;
class wxThreadEvent;
class wxTimerEvent;

namespace pellax {

class ColourPanel;
class Image;
class ImageHistogramWindow;
class ImageWindow;
class InfoPanel;
class ParameterPanel;
class PictureList;

// The single top-level window: the picture, beside it the side panel (the open pictures, the
// parameter controls, the histogram, the info panel and the message log), and the status bar (message, progress, the
// pixel under the pointer); the menu commands and keys; opening, reloading and watching files; and the timer that
// drives the update cycle. Runs on the GUI thread, except logMessage, which any thread may call.
class MainWindow : public wxFrame {
public:
    MainWindow(const wxString& title, const wxPoint& pos, const wxSize& size, long style = wxDEFAULT_FRAME_STYLE);
    ~MainWindow() override;

    // Opens image files: reads each, lists it among the open pictures (a file open already
    // is read again in its place) and puts it first among the recent files; then shows the
    // first of them as a new picture: the controls set back for it, its zoom chosen (Fit when
    // larger than the view, else 100%), the snapshot dropped, the file watched when watching
    // is on, and a full update requested. Reports each failure in a message box; a file that
    // fails changes nothing.
    void openImages(const std::vector<std::string>& paths);
    void loadImage(const std::string& path);
    // The pictures open, in the list's order, and the one shown.
    const OpenPictures& openPictures() const { return pictures_; }
    // Sets every control from a look file, or from the look a saved picture carries, and
    // requests one full update; reports a bad look in a message box and changes nothing.
    void loadLook(const std::string& path);
    // Writes the controls' look to a look file; reports a failure in a message box.
    void saveLook(const std::string& path);
    // Reads the open file again, keeping every setting, the zoom, the scroll position and the
    // snapshot, and requests a full update. With `quiet` a failure is not reported (the
    // watcher retries); returns whether the file read whole.
    bool reloadImage(bool quiet = false);
    // The file shown now (empty when none is open).
    const std::string& imagePath() const { return image_path_; }
    // Appends a line to the log and makes it the status text. From another thread the line
    // waits for the next tick.
    void logMessage(const std::string& text);
    // One tick of the update cycle: takes the result of a pass that has finished and starts
    // a pass when one is wanted. The timer runs it every 100 ms while a pass runs.
    void updateTick();

    // Window size persistence ("/WindowPos/Frame/..." in the "Pellax" store), with the side
    // panel's width and whether it is shown ("/WindowPos/SidePanel/..."). A restored size
    // fits the work area of the screen the frame is on.
    void restoreGeometry();
    void saveGeometry();
    // The side panel of controls beside the picture.
    bool sidePanelShown() const;
    void showSidePanel(bool show);

    // The text of status field 0: the last message.
    const std::string& statusText() const { return status_text_; }
    // The log, one line per message.
    wxString logText() const;
    // Image pixels per screen pixel (for Fit, as shown now).
    float zoomFactor() const;
    int supersampleFactor() const { return supersample_factor_; }

protected:
    // The frame's parts, for a subclass that drives the frame (the tests); the frame's own
    // state stays private.
    UpdateCycle& updateCycle() { return cycle_; }
    ParameterPanel& parameterPanel() { return *panel_; }
    ColourPanel& colourPanel() { return *colour_panel_; }
    const ColourSettings& colourSettings() const { return colour_; }
    ImageWindow& imageWindow() { return *image_window_; }
    ImageHistogramWindow& histogramWindow() { return *histogram_window_; }
    wxTimer& timer() { return timer_; }
    wxConfigBase& config() { return *config_; }
    RecentFiles& recentFiles() { return recent_; }
    FileChangeWatcher& fileWatcher() { return watcher_; }

    // Hooks around modal UI and thread creation, so that tests can drive the frame.
    virtual void showMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent);
    // Shows a dialog of the frame's own (the list of keys) until it is closed.
    virtual int showModalDialog(wxDialog& dialog);
    // Asks for files to open; empty when cancelled.
    virtual std::vector<std::string> chooseOpenPaths();
    // Asks where to save, starting in `folder` with `default_file` proposed; empty when
    // cancelled.
    virtual wxString chooseSavePath(const wxString& message, const wxString& folder, const wxString& default_file,
                                    const wxString& wildcard);
    // Asks whether to replace the existing file `path`.
    virtual bool confirmReplace(const wxString& path);
    // Asks for a look file (or a saved picture) to load; empty when cancelled.
    virtual wxString chooseLookPath();
    virtual wxThreadError createWorkerThread(wxThread* thread);
    // The work area of the screen the frame is on (without the desktop's panels).
    virtual wxRect workArea() const;

private:
    // Shared by the files that make up this class.
    static constexpr const char* PROGRAM_NAME = "Pellax Tone Mapper";
    static constexpr const char* WATCH_KEY = "/File/WatchForChanges";
    static constexpr const char* SAVE_FOLDER_KEY = "/File/SaveFolder";
    static constexpr int PIXEL_FIELD = 2;  // the status field of the pixel under the pointer
    // The tick's period while a pass runs: how often its progress is shown.
    static constexpr int TICK_MILLISECONDS = 100;

    // main_window.cpp: construction, menus, the log, quitting.
    void buildMenus();
    void buildLayout();
    void enableSaveItems(bool enable);
    // Sets a status field; the progress and pixel fields take the width of their texts.
    // `force` sets the widths again for the same text.
    void showStatus(const wxString& text, int field, bool force = false);
    void onShortcuts(wxCommandEvent& event);
    void onShowControls(wxCommandEvent& event);
    // The side panel's width in a frame `frame_width` wide: the width it was given, within
    // the bounds that leave the picture its room.
    int sidePanelWidthFor(int frame_width) const;
    void onAbout(wxCommandEvent& event);
    void onQuit(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);

    // main_window_files.cpp: opening, the open pictures, closing, reloading, watching, the
    // recent files, dropped files.
    // Opens the files dropped on the frame.
    void acceptDroppedFiles();
    // Reads `path` into `picture` (source, header, figures); false (with the reason in
    // `error`) when it fails.
    bool readPicture(const std::string& path, const std::string& layer, OpenPicture& picture, std::string& error);
    // Makes `picture` the session's source (once a running pass has ended) and the one the
    // frame describes.
    void putIntoSession(const OpenPicture& picture);
    // Shows open picture `index`: a newly read one is set up as a new file, another keeps
    // the controls; the zoom and scroll stay when its size is the shown one's.
    void showOpenPicture(std::size_t index, bool newly_read);
    void closeShownPicture();
    // Keeps the session's new result with the shown picture (for showing it again at once,
    // and its thumbnail).
    void keepResultOfShownPicture();
    void onPictureCommand(wxCommandEvent& event);
    // Lists the shown file's layers in the layer choice, the shown one chosen.
    void showLayers(const OpenPicture& picture);
    // Reads the shown file again with the layer chosen, keeping the controls and the view.
    void onLayer(wxCommandEvent& event);
    void showLoadError(const std::string& path, const std::string& error);
    void setWatching(bool watch);
    void onOpen(wxCommandEvent& event);
    void onReload(wxCommandEvent& event);
    void onWatch(wxCommandEvent& event);
    void onRecent(wxCommandEvent& event);

    // main_window_output.cpp: saving pictures and looks.
    // Whether the shown picture has a finished result to save.
    bool hasFinishedPicture() const;
    // The path of the open picture (the reference included) whose file `path` names, by what
    // the file is rather than how it is spelt; null for none.
    const std::string* openFileNamedBy(const std::string& path) const;
    // Asks where to save a file of one type (its extension without the dot, its name): the
    // source's name in the last folder saved into, else the source's, but never the name of
    // the source or of another open file. The answer has the type's extension; empty when
    // cancelled, when it names an open file (refused, said why) or when the user would not
    // replace the existing file of that name.
    std::string askSavePath(const wxString& message, const std::string& extension, const wxString& type_name);
    // `bit_depth` 16 makes a 16-bit PNG; the OpenEXR format saves the scene-linear result.
    void saveAs(const wxString& message, const wxString& type_name, PictureFormat format, int bit_depth);
    void onSavePNG(wxCommandEvent& event);
    void onSaveJPEG(wxCommandEvent& event);
    void onSavePNG16(wxCommandEvent& event);
    void onSaveEXR(wxCommandEvent& event);
    void onLoadLook(wxCommandEvent& event);
    void onSaveLook(wxCommandEvent& event);

    // main_window_compare.cpp: the reference, the view modes, the metrics.
    // The View menu's items of what is shown (modes, channels, the heat map), from one table.
    void appendViewItems(wxMenu* menu);
    void bindViewCommands();
    // Checks the items the view model says are shown.
    void checkViewItems();
    void onMarkReference(wxCommandEvent& event);
    void onViewModelCommand(wxCommandEvent& event);
    // Shows what the view model says: the shown picture's result, the reference's, their
    // difference picture (of the values as stored) or the heat map; then the metrics.
    void showView();
    // The metrics of the shown picture against the reference, whole and in the visible
    // region, in the info panel.
    void showComparison();

    // main_window_colour.cpp: the Colour page's Apply. Checks the settings against their
    // config and takes them (the file read again when its input conversion changes). Returns
    // the problem's message, or "" when they were taken; on a problem the picture and the
    // settings stay as they were.
    std::string applyColour(const ColourSettings& settings);

    // main_window_update.cpp: the update tick.
    // The Cancel button beside the progress (shown while a pass runs), Esc, and the refusal
    // of settings the colour settings cannot give.
    void setUpUpdateControls();
    void placeCancelButton();
    int cancelButtonWidth() const;
    // Whether a pass runs that has not been asked to stop, or one waits behind it.
    bool updateRuns() const;
    // Stops the running pass and drops the waiting request: the controls' values wait for
    // Apply. False when no pass runs.
    bool cancelUpdate();
    // Moves the worker's queued log lines into the log, in order.
    void deliverQueuedLog();
    // The exact pass of a request, with this frame's facts (supersampling, colour, bins).
    PassRequest passRequestFor(const PendingPass& request) const;
    // Shows the quick picture of the waiting request where the view allows one.
    void showPreview();
    // The part of the picture in view, when zoomed into one, that a tone-map-only pass of
    // this picture makes first (the worker's region picture).
    std::optional<PixelRegion> regionToMakeFirst() const;
    // Shows the running pass's region picture, if it has made one since the last look.
    void showRegionPicture();
    // Starts the requested pass, if any can start now.
    void startRequestedPass();
    // Shows the result of the pass that has finished.
    void takeFinishedPass();
    // Runs a tick once the current event has been handled, so that a change reaches the
    // screen without waiting for the timer.
    void scheduleTakeUp();
    void takeUpRequests();
    void onTimer(wxTimerEvent& event);
    void onWorkerDone(wxThreadEvent& event);

    // main_window_view.cpp: the zoom, the pixel under the pointer, the view commands, keys.
    void showPixelReading(std::optional<wxPoint> pixel);
    // The values written over picture pixel (px, py) at the highest zooms.
    std::vector<std::string> pixelValuesAt(int px, int py) const;
    void zoomShown();
    void onZoom(wxCommandEvent& event);
    void onViewCommand(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);

    std::unique_ptr<wxConfigBase> config_;
    wxTimer timer_;
    UpdateCycle cycle_;
    std::unique_ptr<ParameterPanel> panel_;
    RecentFiles recent_;
    FileChangeWatcher watcher_;

    ImageWindow* image_window_ = nullptr;
    ImageHistogramWindow* histogram_window_ = nullptr;
    PictureList* picture_list_ = nullptr;
    InfoPanel* info_panel_ = nullptr;
    wxTextCtrl* log_text_ = nullptr;
    wxChoice* zoom_choice_ = nullptr;
    wxOwnerDrawnComboBox* layer_choice_ = nullptr;
    wxButton* cancel_button_ = nullptr;
    wxSplitterWindow* splitter_ = nullptr;
    wxWindow* view_panel_ = nullptr;
    wxScrolledWindow* side_panel_ = nullptr;
    // The side panel's width while it is hidden, and its first width; the least width that
    // shows its controls whole.
    int side_width_ = 0;
    int smallest_side_width_ = 0;

    std::string status_text_;
    OpenPictures pictures_;
    ViewModel view_;          // what the view shows
    std::string image_path_;  // the shown picture's file, named in saved pictures
    // The folder last saved into while this picture is shown ("" for its own folder).
    std::string save_folder_;
    // The files saved from this window: saving again over one replaces it without asking.
    std::set<std::string> saved_paths_;
    int supersample_factor_ = 1;
    bool take_up_pending_ = false;
    // A preview of a newer request is shown: an older pass's result must not replace it.
    bool preview_shown_ = false;
    // Readings of files so far, which number each picture's reading.
    std::uint64_t readings_ = 0;
    // Colour management of the passes, and the config's lists and input conversion on this
    // thread (the session's own is the worker's).
    ColourSettings colour_;
    ColourManagement colour_management_;
    ColourPanel* colour_panel_ = nullptr;
};

}  // namespace pellax

#include "gui/main_window/main_window.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/odcombo.h>

#include "gui/controls/parameter_panel.h"
#include "gui/image_drop_target.h"
#include "gui/image_histogram_window.h"
#include "gui/image_window.h"
#include "gui/info_panel.h"
#include "gui/picture_list.h"
#include "gui/text_conversion.h"
#include "io/image_file_kind.h"
#include "pipeline/parameters.h"
#include "pipeline/picture_statistics.h"
#include "pipeline/source_file.h"
#include "util/printable_text.h"

// Files: opening (several at once), the open pictures and switching between them, closing,
// reloading, watching, the recent files, dropped files.

namespace pellax {

bool MainWindow::readPicture(const std::string& path, const std::string& layer, OpenPicture& picture,
                             std::string& error) {
    // Read into a picture of its own so that a failed load leaves every open one as it was,
    // and while a running pass goes on.
    Source loaded;
    try {
        SourceOptions options;
        options.layer = layer;
        options.stored = true;
        options.colour = colour_;
        loaded = loadSource(path, options, colour_management_);
    } catch (const SourceError& e) {
        error = e.reason();  // shown after the file's name, or logged
        return false;
    }
    picture.path = path;
    picture.layer = layer;
    picture.stored = std::move(loaded.stored);
    picture.reading = ++readings_;
    picture.info = loaded.info;
    picture.supersample_factor = loaded.supersample_factor;
    picture.statistics = measureSourceLuminance(loaded.source);
    picture.source = std::move(loaded.source);
    picture.dropResult();
    return true;
}

void MainWindow::putIntoSession(const OpenPicture& picture) {
    // A running pass reads the source: it is stopped and let end before the buffer is
    // replaced. Its result is of the old source, and is dropped rather than shown under the
    // new one.
    cycle_.cancelRunningPass();
    cycle_.waitForWorker();
    cycle_.takeResult();
    cycle_.session().setSource(picture.source);
    image_path_ = picture.path;
    supersample_factor_ = picture.supersample_factor;
    try {
        cycle_.preview().setSource(cycle_.session().source(), supersample_factor_);
    } catch (const std::bad_alloc&) {
        cycle_.preview().clear();  // no previews for this picture, only exact ones
    }
    if (wxCheckBox* collapse = panel_->checkBox("collapse-supersamples"))
        collapse->Enable(supersample_factor_ != 1);
    info_panel_->showPicture(imageFileInfoLines(picture.info), sourceLuminanceLines(picture.statistics));
    showLayers(picture);
}

void MainWindow::showLayers(const OpenPicture& picture) {
    if (!layer_choice_)
        return;
    layer_choice_->Clear();
    for (const std::string& layer : picture.info.layers)
        layer_choice_->Append(toWxString(printableText(layer)));
    const int shown = layer_choice_->FindString(toWxString(printableText(picture.info.layer)));
    layer_choice_->SetSelection(shown);
    layer_choice_->Enable(picture.info.layers.size() > 1);
}

void MainWindow::onLayer(wxCommandEvent&) {
    OpenPicture* shown = pictures_.shown();
    const int chosen = layer_choice_->GetSelection();
    if (!shown || chosen < 0 || static_cast<std::size_t>(chosen) >= shown->info.layers.size())
        return;
    const std::string layer = shown->info.layers[static_cast<std::size_t>(chosen)];
    OpenPicture picture;
    std::string error;
    if (!readPicture(shown->path, layer, picture, error)) {
        showLoadError(shown->path, error);
        showLayers(*shown);
        return;
    }
    *shown = std::move(picture);
    putIntoSession(*shown);
    logMessage("Showing layer '" + layer + "' of '" + shown->path + "'.");
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
}

void MainWindow::showLoadError(const std::string& path, const std::string& error) {
    showMessageBox(toWxString(loadErrorText(path, error)), "Cannot Open the File", wxOK | wxICON_ERROR | wxCENTRE,
                   nullptr);
}

void MainWindow::loadImage(const std::string& path) {
    openImages({path});
}

void MainWindow::openImages(const std::vector<std::string>& paths) {
    // Each file read is listed; the first of them is shown. A file open already is read
    // again in its place.
    std::optional<std::size_t> first;
    for (const std::string& path : paths) {
        OpenPicture picture;
        std::string error;
        if (!readPicture(path, "", picture, error)) {
            showLoadError(path, error);
            continue;
        }
        std::size_t index = 0;
        if (const std::optional<std::size_t> open = pictures_.find(path)) {
            index = *open;
            pictures_.at(index) = std::move(picture);
        } else {
            index = pictures_.add(std::move(picture));
        }
        recent_.add(path);
        if (!first)
            first = index;
    }
    if (first)
        showOpenPicture(*first, true);
}

void MainWindow::showOpenPicture(std::size_t index, bool newly_read) {
    if (index >= pictures_.size())
        return;
    const wxSize shown_size = image_window_->pictureSize();
    // Already shown (a closed picture's successor is not yet).
    if (!newly_read && pictures_.current() == index && image_path_ == pictures_.at(index).path)
        return;
    pictures_.select(index);
    const OpenPicture& picture = pictures_.at(index);
    putIntoSession(picture);
    save_folder_.clear();
    // Another size starts at its own zoom; the same size keeps the zoom and the scroll
    // position, so that paging through renders of one shot compares them in place.
    if (shown_size != wxSize(picture.info.width, picture.info.height) || !image_window_->hasImage())
        image_window_->chooseZoomForNewPicture(picture.info.width, picture.info.height);
    image_window_->dropSnapshot();
    if (GetMenuBar()) {
        GetMenuBar()->Enable(ID_RELOAD, true);
        GetMenuBar()->Enable(ID_CLOSE_PICTURE, true);
        if (GetMenuBar()->IsChecked(ID_WATCH))
            setWatching(true);
    }
    SetTitle(wxString(PROGRAM_NAME) + ": " + toWxString(printableText(picture.path)));

    // A picture already balanced for a display starts (and resets) at its own white point.
    ProcessingSettings defaults;
    defaults.whitepoint_x = picture.info.default_white_x;
    defaults.whitepoint_y = picture.info.default_white_y;
    panel_->setDefaults(defaults);
    if (newly_read) {
        SetStatusText("Loaded Image.", 0);
        for (const std::string& line : imageFileInfoLines(picture.info))
            logMessage(line);
        panel_->resetForNewImage();
    } else {
        logMessage("Showing '" + picture.path + "'.");
    }
    // The current look applies to the picture shown. Made with the same settings, its last
    // result is shown at once; the pass that follows rebuilds the session's own result (and
    // its effect cache) for saving and for tone-mapping changes, and shows the same picture.
    ProcessingSettings now = panel_->settings();
    now.colour = colour_;
    if (picture.hasResult() && sameSettings(picture.result_settings, now))
        histogram_window_->setHistogram(picture.histogram);
    else
        pictures_.at(index).dropResult();
    showView();
    picture_list_->showPictures(pictures_);
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
}

void MainWindow::closeShownPicture() {
    const std::optional<std::size_t> shown = pictures_.current();
    if (!shown)
        return;
    logMessage("Closed '" + pictures_.at(*shown).path + "'.");
    pictures_.close(*shown);
    if (const std::optional<std::size_t> next = pictures_.current()) {
        showOpenPicture(*next, false);
        return;
    }
    // Nothing left open: an empty view, as at the start.
    layer_choice_->Clear();
    layer_choice_->Disable();
    cycle_.waitForWorker();
    cycle_.takeResult();
    cycle_.session().setSource(Image());
    image_path_.clear();
    supersample_factor_ = 1;
    watcher_.stop();
    image_window_->dropSnapshot();
    image_window_->setSplit(nullptr);
    image_window_->setLegend(std::nullopt);
    image_window_->showPicture(Image());
    // Nothing to compare with any more: the menu says what the next picture will show.
    view_.reconcile(pictures_);
    checkViewItems();
    histogram_window_->setHistogram(ImageHistogram());
    info_panel_->showNothing();
    picture_list_->showPictures(pictures_);
    enableSaveItems(false);
    if (GetMenuBar()) {
        GetMenuBar()->Enable(ID_RELOAD, false);
        GetMenuBar()->Enable(ID_CLOSE_PICTURE, false);
    }
    SetTitle(PROGRAM_NAME);
}

void MainWindow::keepResultOfShownPicture() {
    OpenPicture* picture = pictures_.shown();
    const ProcessingSession& session = cycle_.session();
    if (!picture || session.result().numPixels() == 0)
        return;
    picture->result = session.result();
    picture->histogram = session.histogram();
    picture->result_settings = session.resultSettings();
    picture->thumbnail = thumbnailOf(picture->result);
    picture_list_->showPictures(pictures_);
    showView();
}

bool MainWindow::reloadImage(bool quiet) {
    OpenPicture* shown = pictures_.shown();
    if (!shown)
        return false;
    OpenPicture picture;
    std::string error;
    if (!readPicture(shown->path, shown->layer, picture, error)) {
        if (!quiet)
            showLoadError(shown->path, error);
        return false;
    }
    *shown = std::move(picture);
    putIntoSession(*shown);
    logMessage("Reloaded '" + image_path_ + "'.");
    // The controls, the zoom, the scroll position and the snapshot stay as they are.
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
    return true;
}

void MainWindow::onPictureCommand(wxCommandEvent& event) {
    std::optional<std::size_t> index;
    switch (event.GetId()) {
    case ID_NEXT_PICTURE:
        index = pictures_.next();
        break;
    case ID_PREVIOUS_PICTURE:
        index = pictures_.previous();
        break;
    case ID_CLOSE_PICTURE:
        closeShownPicture();
        return;
    default:
        return;
    }
    if (index)
        showOpenPicture(*index, false);
}

void MainWindow::onOpen(wxCommandEvent&) {
    const std::vector<std::string> paths = chooseOpenPaths();
    if (!paths.empty())
        openImages(paths);
}

void MainWindow::onReload(wxCommandEvent&) {
    reloadImage();
}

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

void MainWindow::acceptDroppedFiles() {
    SetDropTarget(new ImageDropTarget([this](const std::vector<std::string>& paths) {
        // Opened once the drop has ended: a message box inside the toolkit's drop handling
        // would hold the other program's drag.
        CallAfter([this, paths] { openImages(paths); });
    }));
}

std::vector<std::string> MainWindow::chooseOpenPaths() {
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
    wxFileDialog dialog(nullptr, "Open HDR Images", "", "", toWxString("All HDR images|" + all + each + "|All files|*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, "filedlg");
    std::vector<std::string> paths;
    if (dialog.ShowModal() != wxID_OK)
        return paths;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    for (const wxString& path : chosen)
        paths.push_back(toStdString(path));
    return paths;
}

}  // namespace pellax

#include "gui/main_window/main_window.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>

#include "gui/image_drop_target.h"
#include "gui/image_window.h"
#include "gui/controls/parameter_panel.h"
#include "gui/text_conversion.h"
#include "io/image_file.h"
#include "io/image_file_kind.h"
#include "util/printable_text.h"

// Files: opening, reloading, watching, the recent files, dropped files.

namespace pellax {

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
    save_folder_.clear();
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
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
    SetTitle(wxString(PROGRAM_NAME) + ": " + toWxString(printableText(path)));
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
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
    return true;
}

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

void MainWindow::acceptDroppedFiles() {
    SetDropTarget(new ImageDropTarget([this](const std::string& path) {
        // Opened once the drop has ended: a message box inside the toolkit's drop handling
        // would hold the other program's drag.
        CallAfter([this, path] { loadImage(path); });
    }));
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

}  // namespace pellax

#include "gui/main_window/main_window.h"

#include <filesystem>
#include <memory>

#include <wx/config.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "gui/controls/parameter_panel.h"
#include "gui/text_conversion.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"
#include "util/file_extension.h"

// Output: saving pictures, loading and saving looks.

namespace pellax {

wxString MainWindow::chooseSavePath(const wxString& message, const wxString& folder, const wxString& default_file,
                                    const wxString& wildcard) {
    // The replacement of an existing file is asked about afterwards (askSavePath), also for
    // a name typed without its extension, which the dialog would not see.
    wxFileDialog dialog(nullptr, message, folder, default_file, wildcard, wxFD_SAVE, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

bool MainWindow::confirmReplace(const wxString& path) {
    return wxMessageBox("'" + path + "' exists already. Replace it?", "Replace the File?",
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
}

bool MainWindow::hasFinishedPicture() const {
    const std::optional<std::size_t> shown = pictures_.current();
    return shown && pictures_.at(*shown).hasResult();
}

bool MainWindow::isOpenFile(const std::string& path) const {
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const std::string& open = pictures_.at(i).path;
        std::error_code error;
        if (open == path || std::filesystem::equivalent(open, path, error))
            return true;
    }
    return false;
}

std::string MainWindow::askSavePath(const wxString& message, const std::string& extension, const wxString& type_name) {
    // Beside the source, under its name, until the user saves elsewhere.
    std::string folder = save_folder_;
    if (folder.empty() && !image_path_.empty())
        folder = std::filesystem::path(image_path_).parent_path().string();
    if (folder.empty())
        folder = toStdString(config_->Read(SAVE_FOLDER_KEY, ""));
    const std::string source = image_path_.empty() ? "look" : image_path_;
    std::string name = savedNameOf(source, extension);
    if (isOpenFile((std::filesystem::path(folder) / name).string()))
        name = savedNameOf(source, extension, true);
    const wxString wildcard = type_name + " (*." + toWxString(extension) + ")|*." + toWxString(extension);
    const wxString chosen = chooseSavePath(message, toWxString(folder), toWxString(name), wildcard);
    if (chosen.empty())
        return std::string();
    // A name typed without an extension gets the type's.
    const std::string path = withExtensionIfNone(toStdString(chosen), extension);
    // A file the viewer shows or compares with is never replaced, whatever the answer.
    if (isOpenFile(path)) {
        const std::string refusal = "Not saved: '" + path + "' is open in Pellax. Choose another name.";
        logMessage(refusal);
        showMessageBox(toWxString(refusal), "Cannot Save", wxOK | wxICON_ERROR, this);
        return std::string();
    }
    // Saving again over a file saved from here replaces it; any other file is asked about.
    std::error_code error;
    if (std::filesystem::exists(path, error) && saved_paths_.count(path) == 0 && !confirmReplace(toWxString(path)))
        return std::string();
    save_folder_ = std::filesystem::path(path).parent_path().string();
    config_->Write(SAVE_FOLDER_KEY, toWxString(save_folder_));
    config_->Flush();
    return path;
}

void MainWindow::onSavePNG(wxCommandEvent&) {
    saveAs("Save as PNG", "PNG file", PictureFormat::Png, 8);
}

void MainWindow::onSaveJPEG(wxCommandEvent&) {
    saveAs("Save as JPEG", "JPEG file", PictureFormat::Jpeg, 8);
}

void MainWindow::onSavePNG16(wxCommandEvent&) {
    saveAs("Save as 16-bit PNG", "PNG file", PictureFormat::Png, 16);
}

void MainWindow::onSaveEXR(wxCommandEvent&) {
    saveAs("Save the scene-linear result as OpenEXR", "OpenEXR file", PictureFormat::Exr, 16);
}

void MainWindow::saveAs(const wxString& message, const wxString& type_name, PictureFormat format, int bit_depth) {
    // The last picture finished for the shown file, also while a pass makes the next one;
    // the scene-linear result only between passes (the pass rewrites it).
    const OpenPicture* shown = hasFinishedPicture() ? pictures_.shown() : nullptr;
    const bool idle = cycle_.state() == UpdateState::Idle;
    const ResultValues values = format == PictureFormat::Exr ? ResultValues::SceneLinear : ResultValues::GammaEncoded;
    if (!shown) {
        logMessage("Nothing to save yet: the picture is still being made.");
        return;
    }
    // Taken before the dialog: an update may start, or finish, while the dialog is open.
    const auto result = std::make_shared<Image>();
    if (values == ResultValues::SceneLinear && idle)
        *result = cycle_.session().sceneLinearCache();
    else if (values != ResultValues::SceneLinear)
        *result = shown->result;
    if (result->numPixels() == 0) {
        logMessage("No scene-linear result to save now: save it once the update is done.");
        return;
    }
    const ProcessingSettings& settings =
        values == ResultValues::SceneLinear ? cycle_.session().resultSettings() : shown->result_settings;
    const PictureMetadata metadata = lookMetadata(settings, image_path_);
    const PictureKind kind{format, bit_depth};

    const std::string chosen = askSavePath(message, pictureExtension(format), type_name);
    if (chosen.empty())
        return;
    const wxString path = toWxString(chosen);
    try {
        // Atomic: a failed write never destroys an existing file of that name. The picture
        // carries the look it was made with.
        writeResult(chosen, *result, values, kind, metadata);
        saved_paths_.insert(chosen);
        SetStatusText("Image Saved.", 0);
        logMessage("Image Saved.");
    } catch (const FileError& e) {
        // What went wrong (a full disk, no permission) is the user's to mend: said as well.
        const wxString failure = "Could not save the image as '" + path + "'.";
        logMessage(toStdString(failure));
        logMessage(e.what());
        showMessageBox(failure + "\n" + toWxString(e.what()), "Cannot Save", wxOK | wxICON_ERROR, this);
    }
}

void MainWindow::loadLook(const std::string& path) {
    Look look;
    try {
        look = readLook(path);
    } catch (const LookError& e) {
        showMessageBox(toWxString(e.what()), "Cannot Load the Look", wxOK | wxICON_ERROR, this);
        return;
    }
    // Parameters the look leaves out keep their defaults (the image's, where it has its own).
    ProcessingSettings settings = panel_->defaults();
    look.applyTo(settings);
    panel_->showSettings(settings);
    logMessage("Look loaded from '" + path + "'.");
    panel_->requestPass(UpdateRequest::Full);
    scheduleTakeUp();
}

void MainWindow::saveLook(const std::string& path) {
    try {
        writeLookFile(path, panel_->settings());
        logMessage("Look saved.");
    } catch (const FileError& e) {
        const wxString failure = "Could not save the look as '" + toWxString(path) + "': " + toWxString(e.what());
        logMessage(toStdString(failure));
        showMessageBox(failure, "Cannot Save the Look", wxOK | wxICON_ERROR, this);
    }
}

wxString MainWindow::chooseLookPath() {
    wxFileDialog dialog(nullptr, "Load a Look", "", "",
                        "Looks and saved pictures (*.json;*.png;*.jpg;*.jpeg;*.exr)|*.json;*.png;*.jpg;*.jpeg;*.exr|"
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
    const std::string path = askSavePath("Save Look", "json", "Look file");
    if (!path.empty()) {
        saveLook(path);
        saved_paths_.insert(path);
    }
}

}  // namespace pellax

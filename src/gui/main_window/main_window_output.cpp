#include "gui/main_window/main_window.h"

#include <filesystem>
#include <memory>

#include <wx/config.h>

#include <wx/filedlg.h>

#include "gui/controls/parameter_panel.h"
#include "gui/text_conversion.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"
#include "util/file_extension.h"

// Output: saving pictures, loading and saving looks.

namespace pellax {

wxString MainWindow::chooseSavePath(const wxString& message, const wxString& folder, const wxString& default_file,
                                    const wxString& wildcard) {
    // No overwrite prompt: an existing file of the chosen name is replaced.
    wxFileDialog dialog(nullptr, message, folder, default_file, wildcard, wxFD_SAVE, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

std::string MainWindow::askSavePath(const wxString& message, const std::string& extension, const wxString& type_name) {
    // Beside the source, under its name, until the user saves elsewhere.
    std::string folder = save_folder_;
    if (folder.empty() && !image_path_.empty())
        folder = std::filesystem::path(image_path_).parent_path().string();
    if (folder.empty())
        folder = toStdString(config_->Read(SAVE_FOLDER_KEY, ""));
    const std::string name = savedNameOf(image_path_.empty() ? "look" : image_path_, extension);
    const wxString wildcard = type_name + " (*." + toWxString(extension) + ")|*." + toWxString(extension);
    const wxString chosen = chooseSavePath(message, toWxString(folder), toWxString(name), wildcard);
    if (chosen.empty())
        return std::string();
    // A name typed without an extension gets the type's.
    const std::string path = withExtensionIfNone(toStdString(chosen), extension);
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
    if (cycle_.state() != UpdateState::Idle || cycle_.session().result().numPixels() == 0)
        return;
    // Taken before the dialog: an update may start while the dialog is open.
    const ProcessingSession& session = cycle_.session();
    const PictureMetadata metadata = lookMetadata(session.resultSettings(), image_path_);
    // The effect chain's result for OpenEXR (no tone mapping, no gamma), else the picture shown.
    const PictureKind kind{format, bit_depth};
    const ResultValues values = format == PictureFormat::Exr ? ResultValues::SceneLinear : ResultValues::GammaEncoded;
    const auto result =
        std::make_shared<Image>(values == ResultValues::SceneLinear ? session.sceneLinearCache() : session.result());
    const auto write = [result, values, kind, metadata](const std::string& path) {
        writeResult(path, *result, values, kind, metadata);
    };

    const std::string chosen = askSavePath(message, pictureExtension(format), type_name);
    if (chosen.empty())
        return;
    const wxString path = toWxString(chosen);
    try {
        // Atomic: a failed write never destroys an existing file of that name. The picture
        // carries the look it was made with.
        write(chosen);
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
        showMessageBox(failure, PROGRAM_NAME, wxOK | wxICON_ERROR, this);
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
    if (!path.empty())
        saveLook(path);
}

}  // namespace pellax

#include "gui/main_window/main_window.h"

#include <memory>

#include <wx/filedlg.h>

#include "gui/controls/parameter_panel.h"
#include "gui/text_conversion.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"

// Output: saving pictures, loading and saving looks.

namespace pellax {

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
    const wxString path = chooseSavePath("Save Look", "look.json", "Look file (*.json)|*.json");
    if (!path.empty())
        saveLook(toStdString(path));
}

}  // namespace pellax

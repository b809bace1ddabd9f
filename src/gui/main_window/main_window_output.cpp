#include "gui/main_window/main_window.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <wx/config.h>

#include <wx/filedlg.h>

#include "gui/controls/colour_panel.h"
#include "gui/controls/parameter_panel.h"
#include "gui/text_conversion.h"
#include "pipeline/look.h"
#include "pipeline/picture_output.h"
#include "util/file_extension.h"
#include "util/printable_text.h"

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
    const PictureMetadata metadata =
        lookMetadata(session.resultSettings(), image_path_, pictures_.shown() ? pictures_.shown()->layer : "");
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
    // A look that brings colour settings is taken whole or not at all: its config must read
    // and hold its names.
    if (look.colour) {
        std::string note;
        std::string problem = lookConfigProblem(look, note);
        if (problem.empty()) {
            try {
                colour_management_.check(*look.colour, settings.tone_mapper == ToneMapperKind::OcioView);
            } catch (const ColourError& e) {
                problem = std::string("cannot be made again with its colour settings: ") + e.what();
            }
        }
        if (!problem.empty()) {
            const std::string message = printableText(path) + " " + printableText(problem) +
                                        "; choose a config on the Colour page, then load the look again.";
            logMessage(message);
            showMessageBox(toWxString(message), "Message", wxOK | wxICON_ERROR, this);
            return;
        }
        if (!note.empty())
            logMessage(printableText(path) + ": " + printableText(note) + ".");
    }
    panel_->showSettings(settings);
    if (look.colour && *look.colour != colour_) {
        colour_panel_->showSettings(*look.colour);
        applyColour(*look.colour);
    }
    // The layer it was made from, where the shown picture has one of that name.
    OpenPicture* shown = pictures_.shown();
    if (look.layer && shown && *look.layer != shown->layer) {
        const std::vector<std::string>& layers = shown->info.layers;
        OpenPicture picture;
        std::string error;
        if (std::find(layers.begin(), layers.end(), *look.layer) == layers.end()) {
            logMessage("The look was made from the layer '" + printableText(*look.layer) +
                       "', which this picture does not have.");
        } else if (!readPicture(shown->path, *look.layer, picture, error)) {
            logMessage(error);
        } else {
            *shown = std::move(picture);
            putIntoSession(*shown);
        }
    }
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

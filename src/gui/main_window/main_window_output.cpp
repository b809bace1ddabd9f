#include "gui/main_window/main_window.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <wx/config.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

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

const std::string* MainWindow::openFileNamedBy(const std::string& path) const {
    std::vector<std::string> open;
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        open.push_back(pictures_.at(i).path);
    const SourceFiles files(open);
    const std::string* named = files.namedBy(path);
    for (std::size_t i = 0; named && i < pictures_.size(); ++i)
        if (pictures_.at(i).path == *named)
            return &pictures_.at(i).path;
    return nullptr;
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
    if (openFileNamedBy((std::filesystem::path(folder) / name).string()))
        name = savedNameOf(source, extension, true);
    const wxString wildcard = type_name + " (*." + toWxString(extension) + ")|*." + toWxString(extension);
    const wxString chosen = chooseSavePath(message, toWxString(folder), toWxString(name), wildcard);
    if (chosen.empty())
        return std::string();
    // A name typed without an extension gets the type's.
    const std::string path = withExtensionIfNone(toStdString(chosen), extension);
    // A file the viewer shows or compares with is never replaced, whatever the answer.
    if (const std::string* open = openFileNamedBy(path)) {
        const std::string refusal = "Not saved: " +
                                    (*open == image_path_ ? replacesSourceText(path, *open)
                                                          : "'" + path + "' names the file '" + *open +
                                                                "', which is open in Pellax (choose another name)") +
                                    ".";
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
    const PictureMetadata metadata = lookMetadata(settings, image_path_, shown->layer);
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

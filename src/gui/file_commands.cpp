// The menu commands of the main frame and its close handler: open, save as PNG or JPEG,
// about, exit.
#include <string>

#include <wx/filedlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/version.h>

#include "gui/main_window.h"
#include "gui/text_conversion.h"
#include "image/picture_writers.h"
#include "image/rgb_image.h"

namespace pellax {

namespace {

const char* const QUIT_REFUSED = "Can't quit while an update is running.";

// Writes the picture through the core's atomic writer, so a failed write never destroys an
// existing file of that name.
bool writePicture(const RgbImage& bytes, const wxString& path, PictureFormat format) {
    try {
        pellax::writePicture(toStdString(path), bytes, format);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace

void MainWindow::onOpen(wxCommandEvent&) {
    const wxString path = chooseOpenPath();
    if (path.empty())
        return;
    loadImage(toStdString(path));
}

wxString MainWindow::chooseOpenPath() {
    wxFileDialog dialog(nullptr, "Open an Ombrel Image File", "", "", "Ombrel Image files (*.omi)|*.omi",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString MainWindow::chooseSavePath(const wxString& message, const wxString& default_file,
                                    const wxString& wildcard) {
    // No overwrite prompt: an existing file of the chosen name is replaced.
    wxFileDialog dialog(nullptr, message, "", default_file, wildcard, wxFD_SAVE, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void MainWindow::onSavePNG(wxCommandEvent&) {
    saveAs("Save as PNG", "out.png", "PNG file (*.png)|*.png", PictureFormat::Png);
}

void MainWindow::onSaveJPEG(wxCommandEvent&) {
    saveAs("Save as JPEG", "out.jpg", "JPEG file (*.jpg)|*.jpg", PictureFormat::Jpeg);
}

void MainWindow::saveAs(const wxString& message, const wxString& default_file, const wxString& wildcard,
                        PictureFormat format) {
    if (display_image.numPixels() == 0)
        return;
    // Converted before the dialog: an update may start while the dialog is open.
    RgbImage bytes;
    display_image.toDisplayImage(bytes, 1.0f);

    const wxString path = chooseSavePath(message, default_file, wildcard);
    if (path.empty())
        return;
    if (writePicture(bytes, path, format)) {
        SetStatusText("Image Saved.", 0);
        logMessage("Image Saved.");
    } else {
        const wxString failure = "Could not save the image as '" + path + "'.";
        logMessage(toStdString(failure));
        showMessageBox(failure, "Pellax Tone Mapper", wxOK | wxICON_ERROR, this);
    }
}

void MainWindow::onAbout(wxCommandEvent&) {
    wxString text = "Pellax Tone Mapper\n";
    text += "Written by the Pellax developers\n";
    text += "Contributors:\n";
    text += "    everyone in the project's version history\n";
    text += "\n";
    text += wxString::Format("Uses %s", wxGetLibraryVersionInfo().GetVersionString());
#ifdef _OPENMP
    text += "\nOpenMP: Enabled\n";
#else
    text += "\nOpenMP: Disabled\n";
#endif
    text += sizeof(void*) == 8 ? "\n64-bit version" : "\n32-bit version";
    showMessageBox(text, "About Pellax Tone Mapper", wxOK | wxICON_INFORMATION, this);
}

void MainWindow::refuseQuit() {
    showMessageBox(QUIT_REFUSED, "Pellax Tone Mapper", wxOK | wxICON_EXCLAMATION, this);
}

void MainWindow::onQuit(wxCommandEvent&) {
    if (update_state.load(std::memory_order_acquire) != STATE_IDLING) {
        refuseQuit();
        return;
    }
    Close(true);
}

void MainWindow::onClose(wxCloseEvent& event) {
    saveGeometry();
    if (!event.CanVeto()) {
        // Forced (log-off, say): the worker uses this frame's buffers, so let it end first.
        waitForWorker();
        Destroy();
        return;
    }
    if (update_state.load(std::memory_order_acquire) == STATE_IDLING) {
        Destroy();
        return;
    }
    event.Veto();
    refuseQuit();
}

}  // namespace pellax

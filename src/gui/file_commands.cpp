// The menu commands of the main frame and its close handler: open, save as PNG or JPEG,
// about, exit.
#include <cstdio>
#include <cstring>
#include <string>

#include <vector>

#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/version.h>

#ifdef __UNIX__
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "gui/main_window.h"
#include "gui/text_conversion.h"
#include "image/rgb_image.h"

namespace pellax {

namespace {

const char* const QUIT_REFUSED = "Can't quit while an update is running.";

#ifdef __UNIX__
// The temporary file is created private (0600); the saved picture gets the mode an existing
// file of that name had, or the mode a newly created file would get.
void giveFinalPermissions(const std::string& temp_path, const std::string& final_path) {
    struct stat existing;
    mode_t mode;
    if (::stat(final_path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temp_path.c_str(), mode);
}
#endif

// Encodes the picture in memory, writes it beside `path` under a temporary name and renames
// it into place, so a failed write never destroys an existing file of that name. (The
// toolkit's image writers do not notice a failed file write, so they never write the file.)
bool writePicture(const RgbImage& bytes, const wxString& path, wxBitmapType type) {
    if (bytes.width <= 0 || bytes.height <= 0)
        return false;
    wxImage picture(bytes.width, bytes.height, false);
    std::memcpy(picture.GetData(), bytes.bytes.data(), bytes.bytes.size());
    if (type == wxBITMAP_TYPE_JPEG)
        picture.SetOption(wxIMAGE_OPTION_QUALITY, 90);

    wxFileName target(path);
    if (target.GetFullName().empty())
        return false;
    target.MakeAbsolute();
    // The toolkit's own messages would name the temporary file; the caller reports instead.
    wxLogNull quiet;

    wxMemoryOutputStream encoded;
    if (!picture.SaveFile(encoded, type))
        return false;
    std::vector<char> data(encoded.GetLength());
    if (!data.empty() && encoded.CopyTo(data.data(), data.size()) != data.size())
        return false;

    wxFile file;
    const wxString temp =
        wxFileName::CreateTempFileName(target.GetPathWithSep() + "." + target.GetFullName() + "-", &file);
    if (temp.empty())
        return false;
    const std::string temp_path = toStdString(temp);
    const std::string final_path = toStdString(target.GetFullPath());

    bool ok = file.Write(data.data(), data.size()) == data.size();
    ok = file.Flush() && ok;
    ok = file.Close() && ok;
#ifdef __UNIX__
    if (ok)
        giveFinalPermissions(temp_path, final_path);
#endif
    // rename replaces the old file in one step (same folder, same file system).
    if (ok)
        ok = std::rename(temp_path.c_str(), final_path.c_str()) == 0;
    if (!ok)
        std::remove(temp_path.c_str());
    return ok;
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
    saveAs("Save as PNG", "out.png", "PNG file (*.png)|*.png", wxBITMAP_TYPE_PNG);
}

void MainWindow::onSaveJPEG(wxCommandEvent&) {
    saveAs("Save as JPEG", "out.jpg", "JPEG file (*.jpg)|*.jpg", wxBITMAP_TYPE_JPEG);
}

void MainWindow::saveAs(const wxString& message, const wxString& default_file, const wxString& wildcard,
                        wxBitmapType type) {
    if (display_image.numPixels() == 0)
        return;
    // Converted before the dialog: an update may start while the dialog is open.
    RgbImage bytes;
    display_image.toDisplayImage(bytes, 1.0f);

    const wxString path = chooseSavePath(message, default_file, wildcard);
    if (path.empty())
        return;
    if (writePicture(bytes, path, type)) {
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

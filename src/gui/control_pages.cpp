// The parameter pages of the main window and their event handlers. Until the control pages
// land, the notebook and the choicebook are built with empty pages of the right names and
// the settings are the controls' defaults.
#include <wx/event.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "gui/main_window.h"

namespace {

wxPanel* emptyPanel(wxWindow* parent) {
    wxPanel* page = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxNO_BORDER);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    return page;
}

}  // namespace

wxPanel* MainWindow::buildBloomPage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildWhiteBalancePage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildChromaticAberrationPage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildGlarePage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildNoiseReductionPage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildReinhardPage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildLinearPage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildDiffractionBloomPage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildGaussianBloomPage(wxWindow* parent) { return emptyPanel(parent); }
wxPanel* MainWindow::buildEmptyPage(wxWindow* parent) { return emptyPanel(parent); }

void MainWindow::resetParameterControls() {}

void MainWindow::requestUpdateFor(wxWindow*) {}

void MainWindow::gatherSettings(ProcessingSettings& settings) const { settings = ProcessingSettings(); }

void MainWindow::onControlChanged(wxCommandEvent&) {}
void MainWindow::onTextUpdated(wxCommandEvent&) {}
void MainWindow::onCheckBox(wxCommandEvent&) {}
void MainWindow::onAutoToggled(wxCommandEvent&) {}
void MainWindow::onApply(wxCommandEvent&) {}
void MainWindow::onReset(wxCommandEvent&) {}
void MainWindow::onPreset(wxCommandEvent&) {}

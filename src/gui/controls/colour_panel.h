#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "colour/colour_settings.h"

class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace pellax {

class ColourManagement;

// The Colour page: the OpenColorIO config (its path), the input space of RGB files, the
// display, view and look of the "OCIO view" tone mapping, and the output space of saved
// pictures. The lists come from the config once its path is entered (Enter or the file
// dialog), which applies it; a choice applies at once. A problem with the config is shown in
// full on the page, which keeps the settings that were applied last.
class ColourPanel : public wxPanel {
public:
    // `apply` receives the settings; it returns the message of a problem (empty when they
    // were taken).
    using ApplyFunction = std::function<std::string(const ColourSettings&)>;
    ColourPanel(wxWindow* parent, ColourManagement& colour, ApplyFunction on_apply);

    // Shows `settings` (the config's lists read again).
    void showSettings(const ColourSettings& settings);
    // The settings the controls show.
    ColourSettings settings() const;
    // The message shown (empty when there is none).
    std::string message() const;

    // Reads the config named in the path box and fills the lists; false (with the message
    // shown) when it cannot be read.
    bool readConfig();
    // Applies the settings the controls show.
    void apply();

private:
    void fillViews();
    void showMessage(const std::string& text);
    // Breaks the message into lines of the page's width.
    void wrapMessage();

    ColourManagement& colour_;
    ApplyFunction apply_;
    wxTextCtrl* config_path_ = nullptr;
    wxChoice* input_space_ = nullptr;
    wxChoice* display_ = nullptr;
    wxChoice* view_ = nullptr;
    wxChoice* look_ = nullptr;
    wxChoice* output_space_ = nullptr;
    wxStaticText* message_ = nullptr;
    std::string message_text_;
    int wrapped_width_ = 0;  // the width the message was broken for
    int relayouts_left_ = 0;  // layouts still allowed to make room for the message's lines
    // The config whose lists the controls show ("" for none).
    std::string listed_config_;
};

}  // namespace pellax

#pragma once

#include <wx/app.h>

// The application object: registers the image writers, opens the main window and loads the
// file named by the first command-line argument.
class OmbrelApp : public wxApp {
public:
    bool OnInit() override;
};

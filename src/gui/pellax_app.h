#pragma once

#include <wx/app.h>

namespace pellax {

// The application object: opens the main window and loads the file named by the first
// command-line argument.
class PellaxApp : public wxApp {
public:
    bool OnInit() override;
};

}  // namespace pellax

// The viewer's entry point; everything else lives in the pellax_gui library.
#include "gui/ombrel_app.h"

wxIMPLEMENT_APP(OmbrelApp);

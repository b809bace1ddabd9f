// The viewer's entry point; everything else lives in the pellax_gui library.
#include "gui/pellax_app.h"

wxIMPLEMENT_APP(pellax::PellaxApp);

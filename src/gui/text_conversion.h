#pragma once

#include <string>

#include <wx/string.h>

namespace pellax {

// Paths and messages are byte strings in the file-name encoding of the system; a text that
// does not decode is shown byte for byte rather than dropped.
inline wxString toWxString(const std::string& text) {
    wxString converted(text.c_str(), *wxConvFileName);
    if (converted.empty() && !text.empty())
        converted = wxString(text.c_str(), wxConvISO8859_1);
    return converted;
}

inline std::string toStdString(const wxString& text) {
    const wxCharBuffer bytes = text.fn_str();
    return bytes.data() ? std::string(bytes.data()) : std::string(text.utf8_str().data());
}

}  // namespace pellax

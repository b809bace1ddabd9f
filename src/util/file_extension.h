#pragma once

#include <string>

namespace pellax {

// The extension of the file name at the end of path, lower-cased, without its dot; empty
// when the name has none.
std::string lowerCaseExtension(const std::string& path);

}  // namespace pellax

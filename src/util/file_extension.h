#pragma once

#include <string>

namespace pellax {

// The extension of the file name at the end of path, lower-cased, without its dot; empty
// when the name has none.
std::string lowerCaseExtension(const std::string& path);

// The name a picture saved from `source` is offered under: the source's own name with
// `extension` (no dot) in place of its own ("forest.exr" gives "forest.png"). Never the
// source's own name: where that would be it (the same extension), and with `distinct` (a
// file of that name is open), the name is marked as the program's ("forest-pellax.exr").
std::string savedNameOf(const std::string& source, const std::string& extension, bool distinct = false);

// `path` with ".extension" added when its file name has no extension; unchanged otherwise.
std::string withExtensionIfNone(const std::string& path, const std::string& extension);

}  // namespace pellax

#pragma once

#include <cstddef>
#include <string>

namespace pellax {

// Levenshtein distance: the insertions, deletions and substitutions of bytes that turn one
// word into the other. For suggesting the name a typo meant.
std::size_t editDistance(const std::string& a, const std::string& b);

}  // namespace pellax

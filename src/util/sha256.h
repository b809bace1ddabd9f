#pragma once

#include <cstddef>
#include <string>

namespace pellax {

// SHA-256 of `size` bytes as 64 lowercase hex digits (what sha256sum prints): how a saved
// picture names the exact OpenColorIO config it was made with. Written from FIPS 180-4,
// "Secure Hash Standard", sections 4.1.2, 4.2.2, 5.1.1, 5.3.3 and 6.2.
std::string sha256Hex(const unsigned char* bytes, std::size_t size);

}  // namespace pellax

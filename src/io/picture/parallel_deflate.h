#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace pellax {

// One strip of a stream to compress: `data` gets the strip's bytes and `window` the up to
// 32 KiB of the stream just before it (empty for the first strip). Called on any thread,
// once per strip; the vectors are the calling thread's own and keep their capacity between
// calls.
using DeflateStripSource =
    std::function<void(std::size_t strip, std::vector<unsigned char>& window, std::vector<unsigned char>& data)>;

// Compresses a stream given as `strips` consecutive strips into one zlib stream (RFC 1950)
// on all threads. Each strip is deflated independently, primed with the window before it
// as its dictionary (so little is lost at the cuts), and ended on a byte boundary with a
// sync flush; the pieces are then joined, as parallel gzip tools do, and any inflater reads
// the result as one stream. The output depends only on the strips, not on the number of
// threads. `level` is zlib's (0 .. 9). Throws FileError when zlib fails (it only does for
// lack of memory), and passes on what the source throws.
std::vector<unsigned char> deflateStrips(std::size_t strips, const DeflateStripSource& source, int level);

}  // namespace pellax

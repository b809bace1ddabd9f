#include "io/picture/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <exception>

#include "util/file_error.h"

namespace pellax {

namespace {

constexpr std::size_t WINDOW = 32768;  // deflate's largest match distance
constexpr int WINDOW_BITS = 15;
constexpr int MEMORY_LEVEL = 8;

// Raw deflate of one strip, primed with the window before it. The last strip closes the
// deflate stream; the others end with a sync flush (an empty stored block), which leaves
// the stream open and byte-aligned so that the next strip's bytes can follow directly.
std::vector<unsigned char> deflateStrip(const std::vector<unsigned char>& data,
                                        const std::vector<unsigned char>& window, int level, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw FileError("deflate: cannot start the compressor");
    const std::size_t window_length = std::min(window.size(), WINDOW);
    if (window_length > 0)
        deflateSetDictionary(&stream, window.data() + window.size() - window_length, static_cast<uInt>(window_length));
    // deflateBound covers a finished stream; a sync flush adds a few bytes more.
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
    const std::size_t produced = out.size() - stream.avail_out;
    deflateEnd(&stream);
    if (!ok)
        throw FileError("deflate: the compressor failed");
    out.resize(produced);
    return out;
}

}  // namespace

std::vector<unsigned char> deflateStrips(std::size_t strips, const DeflateStripSource& source, int level) {
    if (strips == 0)
        strips = 1;
    std::vector<std::vector<unsigned char>> parts(strips);
    std::vector<uLong> checksums(strips);
    std::vector<std::size_t> lengths(strips);
    std::exception_ptr failure;

#pragma omp parallel
    {
        std::vector<unsigned char> window;
        std::vector<unsigned char> data;
#pragma omp for schedule(dynamic, 1)
        for (long long s = 0; s < static_cast<long long>(strips); ++s) {
            const std::size_t k = static_cast<std::size_t>(s);
            try {
                window.clear();
                data.clear();
                source(k, window, data);
                // zlib counts in 32 bits.
                if (data.size() > (std::size_t(1) << 31) || window.size() > (std::size_t(1) << 31))
                    throw FileError("deflate: strip too large");
                if (k == 0)
                    window.clear();
                parts[k] = deflateStrip(data, window, level, k + 1 == strips);
                checksums[k] = adler32(adler32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size()));
                lengths[k] = data.size();
            } catch (...) {
#pragma omp critical(pellax_deflate_failure)
                failure = std::current_exception();
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    // zlib header: deflate with a 32 KiB window, the level class, no dictionary; the check
    // bits make the 16-bit header a multiple of 31.
    const unsigned level_class = level <= 1 ? 0u : level <= 5 ? 1u : level == 6 ? 2u : 3u;
    const unsigned cmf = 0x78;
    unsigned flg = level_class << 6;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    std::size_t total = 2 + 4;
    for (const auto& part : parts)
        total += part.size();
    std::vector<unsigned char> out;
    out.reserve(total);
    out.push_back(static_cast<unsigned char>(cmf));
    out.push_back(static_cast<unsigned char>(flg));
    uLong checksum = checksums[0];
    for (std::size_t k = 0; k < strips; ++k) {
        out.insert(out.end(), parts[k].begin(), parts[k].end());
        if (k > 0)
            checksum = adler32_combine(checksum, checksums[k], static_cast<z_off_t>(lengths[k]));
        std::vector<unsigned char>().swap(parts[k]);
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((checksum >> shift) & 0xFF));
    return out;
}

}  // namespace pellax

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <OpenEXR/ImfIO.h>

namespace pellax {

// An OpenEXR input stream over bytes in memory. The decoder reads them in place; a read
// past the end throws as a short file does.
class ExrMemoryStream : public Imf::IStream {
public:
    ExrMemoryStream(const std::string& name, const unsigned char* bytes, std::size_t size);

    bool isMemoryMapped() const override { return true; }
    char* readMemoryMapped(int n) override;
    bool read(char c[], int n) override;
    std::uint64_t tellg() override { return position_; }
    void seekg(std::uint64_t position) override { position_ = position; }

private:
    // The start of the next n bytes; throws Iex::InputExc when fewer are left.
    const unsigned char* take(int n);

    const unsigned char* bytes_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};

}  // namespace pellax

#pragma once
// Writes 8-bit RGB PNG files (for the editor host's screenshots): one IDAT of unfiltered rows, deflated
// with zlib.

#include <cstdint>
#include <string>
#include <vector>

class PngFile final {
public:
    PngFile() = delete;
    // pixels: 0xRRGGBB, row by row, width x height of them. False with a reason on failure.
    static bool writeRgb(const std::string& path, uint32_t width, uint32_t height,
                         const std::vector<uint32_t>& pixels, std::string& error);
    // The file's bytes (for tests and writers of other destinations).
    static std::vector<uint8_t> encodeRgb(uint32_t width, uint32_t height,
                                          const std::vector<uint32_t>& pixels);
};

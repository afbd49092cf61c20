/*
 * Builds an 8-bit RGB PNG in memory and can write it to a file. encodeRgb splits each 0xRRGGBB
 * pixel into three bytes, puts a filter byte of 0 before every row, deflates the whole image with
 * zlib at level 6 into a single IDAT chunk, and frames it with the signature, an IHDR chunk and an
 * IEND chunk. writeRgb encodes first and only touches the file when encoding produced bytes.
 */
#include "tools/host/PngFile.h"

#include "base/Utf8.h"

#include <fstream>
#include <zlib.h>

namespace {

// Writes big-endian, which is how PNG stores every length and header field; e.g. 800 (0x320) gives
// the bytes 00 00 03 20.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Appends one chunk as length, type, data and CRC. The CRC covers the type and the data but not
// the length, so start marks the position just after the four length bytes.
void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    put32(out, uint32_t(crc));
}

} // namespace

std::vector<uint8_t> PngFile::encodeRgb(uint32_t width, uint32_t height,
                                        const std::vector<uint32_t>& pixels) {
    // An empty result is the only failure signal, and writeRgb turns it into an error. Pixels
    // beyond width*height are ignored.
    if (width == 0 || height == 0 || pixels.size() < size_t(width) * height) return {};
    std::vector<uint8_t> raw;
    // Each row is one filter byte plus three bytes per pixel; e.g. width 4 and height 2 reserve 2
    // * 13 = 26 bytes.
    raw.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    // compressBound gives a capacity compress2 cannot overrun; compress2 then sets packedSize to
    // the real compressed length, and the vector is shrunk to that.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter method, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

bool PngFile::writeRgb(const std::string& path, uint32_t width, uint32_t height,
                       const std::vector<uint32_t>& pixels, std::string& error) {
    const std::vector<uint8_t> bytes = encodeRgb(width, height, pixels);
    if (bytes.empty()) {
        error = "no picture to write to " + path;
        return false;
    }
    std::ofstream file(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

#pragma once
// Reading back the screenshots the editor host writes.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

namespace vireo_test {

// Reads back the RGB PNG files PngFile writes (one IDAT, no filters): 0xRRGGBB pixels.
inline bool decodeOwnPng(const std::vector<uint8_t>& png, uint32_t& w, uint32_t& h,
                         std::vector<uint32_t>& pixels) {
    auto be32 = [&](size_t at) {
        return (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) |
               uint32_t(png[at + 3]);
    };
    if (png.size() < 33 || std::memcmp(png.data() + 1, "PNG", 3) != 0) return false;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(at);
        const std::string type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
        if (at + 12 + length > png.size()) return false;
        if (crc32(0, png.data() + at + 4, uInt(4 + length)) != be32(at + 8 + length)) return false;
        if (type == "IHDR") {
            w = be32(at + 8);
            h = be32(at + 12);
        } else if (type == "IDAT") {
            packed.insert(packed.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
        }
        at += 12 + length;
    }
    std::vector<uint8_t> raw(size_t(h) * (1 + size_t(w) * 3));
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK || size != raw.size())
        return false;
    pixels.clear();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &raw[y * (1 + size_t(w) * 3) + 1 + x * 3];
            pixels.push_back((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
        }
    return true;
}

} // namespace vireo_test

namespace vireo_test {
inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
} // namespace vireo_test

#pragma once
// Reading back the screenshots the editor host writes, with the toolkit's own PNG decoder.

#include "gui/Bitmap.h"
#include "gui/PNGFiler.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vireo_test {

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The PNG file's pixels (null when it cannot be read).
inline gui::BitmapRef readPng(const std::string& path) {
    try {
        return gui::decodeImage(fileBytes(path));
    } catch (...) {
        return nullptr;
    }
}

// Whether two 0xRRGGBB colours agree within a step per channel (the decoder's gamma table may round).
inline bool sameColour(gui::Color c, uint32_t rgb) {
    return std::abs(int(c.r) - int((rgb >> 16) & 0xFF)) <= 2 &&
           std::abs(int(c.g) - int((rgb >> 8) & 0xFF)) <= 2 && std::abs(int(c.b) - int(rgb & 0xFF)) <= 2;
}

} // namespace vireo_test

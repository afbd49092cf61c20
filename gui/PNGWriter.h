#pragma once
// Writes bitmaps as 8-bit RGBA PNG images (un-premultiplied) with a gAMA chunk for gamma 2.2 (45455), for
// the artwork tool and screenshots. Thread: any.

#include "gui/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace gui {

class PNGWriter {
public:
    // The row filter written for every row: 0 none, 1 sub, 2 up, 3 average, 4 Paeth.
    explicit PNGWriter(int filter = 1) : filter_(filter < 0 || filter > 4 ? 1 : filter) {}

    std::vector<std::uint8_t> encode(const Bitmap& bitmap) const;
    // Writes encode(bitmap) to path; throws EBitmap("Cannot write PNG image") when the file cannot be
    // written.
    void write(const Bitmap& bitmap, const std::filesystem::path& path) const;

private:
    int filter_;
};

} // namespace gui

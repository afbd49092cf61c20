/*
 * Encodes a premultiplied Bitmap as an 8-bit RGBA PNG. It un-premultiplies each row and applies
 * the filter chosen by filter_ against the previous unfiltered row. It then compresses all rows at
 * once with zlib level 9 and wraps the result in IHDR, gAMA, IDAT and IEND chunks; write stores
 * the bytes in a file.
 */
#include "gui/PNGWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>

namespace gui {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// The length covers only the data, while the CRC covers the type and the data, which is why start
// is taken after the length is written.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    put32(out, std::uint32_t(crc));
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

} // namespace

std::vector<std::uint8_t> PNGWriter::encode(const Bitmap& bitmap) const {
    const int w = bitmap.width(), h = bitmap.height();
    std::vector<std::uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> header;
    put32(header, std::uint32_t(w));
    put32(header, std::uint32_t(h));
    // Bit depth 8, colour type 6, then zero compression, filter method and interlace; these are
    // the only values the decoder accepts for RGBA.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", header);
    std::vector<std::uint8_t> gamma;
    put32(gamma, 45455);
    chunk(out, "gAMA", gamma);

    const std::size_t stride = std::size_t(w) * 4;
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * std::size_t(h));
    std::vector<std::uint8_t> prev(stride, 0), cur(stride);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = bitmap.row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            // Reverses premultiplication with rounding: c = 64 and a = 128 give (16320 + 64) / 128
            // = 128. Fully transparent pixels get zero colour.
            auto un = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255u + a / 2) / a); };
            cur[std::size_t(x) * 4 + 0] = std::uint8_t(un((p >> 16) & 255));
            cur[std::size_t(x) * 4 + 1] = std::uint8_t(un((p >> 8) & 255));
            cur[std::size_t(x) * 4 + 2] = std::uint8_t(un(p & 255));
            cur[std::size_t(x) * 4 + 3] = std::uint8_t(a);
        }
        // Every row gets the same filter byte. Values other than 1 to 4 predict zero, which leaves
        // the bytes unchanged.
        raw.push_back(std::uint8_t(filter_));
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours are read from the unfiltered cur and prev, as the decoder reconstructs
            // them. The first pixel's left and up-left are zero.
            const int left = i >= 4 ? cur[i - 4] : 0, up = prev[i], upLeft = i >= 4 ? prev[i - 4] : 0;
            int predicted = 0;
            switch (filter_) {
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) >> 1;
                break;
            case 4:
                predicted = paeth(left, up, upLeft);
                break;
            default:
                break;
            }
            // The subtraction wraps modulo 256, matching the decoder's wrapping addition.
            raw.push_back(std::uint8_t(cur[i] - predicted));
        }
        // After the swap prev holds this row, and cur's old contents are fully overwritten by the
        // next row.
        prev.swap(cur);
    }
    // compressBound sizes a buffer that compress2 cannot overflow; size is then cut down to the
    // real output length.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK)
        throw EBitmap("Cannot write PNG image");
    packed.resize(size);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

void PNGWriter::write(const Bitmap& bitmap, const std::filesystem::path& path) const {
    const std::vector<std::uint8_t> bytes = encode(bitmap);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    // The check comes after close, so a failed open, write or flush all throw the same error.
    if (!file) throw EBitmap("Cannot write PNG image");
}

} // namespace gui

/*
 * Decodes 8-bit RGB and RGBA PNG data into a premultiplied Bitmap. decode first splits the file
 * into chunks, checks the header and size limits, and collects the gamma value and the total IDAT
 * size. It then streams the IDAT payloads through zlib one row at a time, undoing each row's
 * filter against the previous row, applying the gamma table and premultiplying into the bitmap.
 * Each failure throws EBitmap through invalid or unsupported, and the Inflater releases the zlib
 * stream on every path.
 */
#include "gui/PNGFiler.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace gui {

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

[[noreturn]] void invalid() {
    throw EBitmap("Invalid PNG image");
}
[[noreturn]] void unsupported() {
    throw EBitmap("Unsupported PNG format");
}

// Reads a big-endian 32-bit value; the caller must make sure four bytes are present.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Chunk {
    std::uint32_t type;
    std::span<const std::uint8_t> data;
};

// Packs a four-letter chunk name the same way be32 reads it, so tag("IEND") equals the type field
// read from a file.
constexpr std::uint32_t tag(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Splits the bytes after the signature into chunks; stops at IEND. A chunk running past the end is invalid.
std::vector<Chunk> readChunks(std::span<const std::uint8_t> bytes) {
    // Chunk data starts after the eight-byte signature. Each chunk is a length, a type, the data
    // and a four-byte trailer, so it takes 12 + length bytes.
    std::vector<Chunk> chunks;
    std::size_t at = 8;
    while (at < bytes.size()) {
        if (bytes.size() - at < 12) invalid();
        const std::uint32_t length = be32(bytes.data() + at);
        const std::uint32_t type = be32(bytes.data() + at + 4);
        // This test comes after the 12-byte test, so the subtraction cannot wrap. A length
        // reaching past the end throws instead of making an out-of-range span.
        if (length > bytes.size() - at - 12) invalid();
        chunks.push_back({type, bytes.subspan(at + 8, length)});
        at += 12 + std::size_t(length);
        if (type == tag("IEND")) break;
    }
    return chunks;
}

// Picks whichever of left, up and up-left is closest to left + up - up-left, with ties going to
// left and then up. For example a=10, b=20, c=15 gives p=15 and returns c.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    if (pb <= pc) return std::uint8_t(b);
    return std::uint8_t(c);
}

// Reverses the row filter in place; prev is the previous row's unfiltered bytes (zeros for the first).
void unfilter(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) {
    // Additions wrap modulo 256 through the uint8_t casts. In filters 1, 3 and 4 the first bpp
    // bytes have no left neighbour and use zero.
    switch (type) {
    case 0:
        break;
    case 1:
        for (std::size_t i = bpp; i < n; ++i)
            row[i] = std::uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            row[i] = std::uint8_t(row[i] + prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            row[i] = std::uint8_t(row[i] + ((left + prev[i]) >> 1));
        }
        break;
    case 4:
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int upLeft = i >= bpp ? prev[i - bpp] : 0;
            row[i] = std::uint8_t(row[i] + paeth(left, prev[i], upLeft));
        }
        break;
    default:
        invalid();
    }
}

struct Inflater {
    z_stream z{};
    bool open = false;
    Inflater() {
        // open is set only after a successful init, so a failed init throws without the destructor
        // calling inflateEnd on an unopened stream.
        if (inflateInit(&z) != Z_OK) invalid();
        open = true;
    }
    ~Inflater() {
        if (open) inflateEnd(&z);
    }
};

} // namespace

bool PNGFilerFactory::accepts(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::unique_ptr<BitmapFiler> PNGFilerFactory::create(std::span<const std::uint8_t> bytes) {
    if (!accepts(bytes)) return nullptr;
    return std::make_unique<PNGFiler>();
}

BitmapRef decodeImage(std::span<const std::uint8_t> bytes) {
    // Only the PNG factory is tried, so any other format throws.
    if (auto filer = PNGFilerFactory::create(bytes)) return filer->decode(bytes);
    throw EBitmap("Unknown file format");
}

BitmapRef PNGFiler::decode(std::span<const std::uint8_t> bytes) {
    if (!PNGFilerFactory::accepts(bytes)) invalid();
    const std::vector<Chunk> chunks = readChunks(bytes);
    if (chunks.empty() || chunks[0].type != tag("IHDR") || chunks[0].data.size() != 13) invalid();
    const std::uint8_t* h = chunks[0].data.data();
    const std::uint32_t width = be32(h), height = be32(h + 4);
    const int depth = h[8], colourType = h[9], compression = h[10], filterMethod = h[11], interlace = h[12];
    if (width < 1 || height < 1 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) unsupported();
    if (depth != 8 || (colourType != 2 && colourType != 6) || compression != 0 || filterMethod != 0 ||
        interlace != 0)
        unsupported();
    // Pixels are counted in 64 bits, so width × height cannot overflow before the comparison.
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) unsupported();

    // The gamma exponent from the last gAMA before the first IDAT; the IDAT payload in order.
    double exponent = 1.010101;
    std::uint64_t compressed = 0;
    bool seenData = false;
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        if (c.type == tag("IDAT")) {
            seenData = true;
            compressed += c.data.size();
        } else if (!seenData && c.type == tag("gAMA") && c.data.size() == 4) {
            const std::uint32_t value = be32(c.data.data());
            if (value > 0) exponent = 45454.547 / double(value);
        }
    }
    if (!seenData) invalid();
    const std::size_t bpp = colourType == 6 ? 4 : 3;
    const std::size_t stride = std::size_t(width) * bpp;
    // Deflate expands at most about 1032:1; less data than that cannot hold the image (and must not make
    // us allocate for it).
    if ((std::uint64_t(stride) + 1) * height > compressed * 1040 + 1024) invalid();

    std::array<std::uint8_t, 256> gamma{};
    const double g = exponent * displayGamma_;
    // Each channel value i maps to 255 · (i/255)^g, capped at 255; a larger g darkens the
    // mid-tones.
    for (int i = 0; i < 256; ++i)
        gamma[std::size_t(i)] = std::uint8_t(std::min(255.0, 255.0 * std::pow(i / 255.0, g)));

    auto bitmap = std::make_shared<Bitmap>(int(width), int(height), 1);
    // cur holds one filtered row plus its leading filter-type byte. prev starts as zeros, which is
    // what the filters use above the first row.
    std::vector<std::uint8_t> prev(stride, 0), cur(stride + 1, 0);
    Inflater inflater;
    z_stream& z = inflater.z;
    std::uint32_t y = 0;
    std::size_t filled = 0;
    bool opaque = true;
    bool streamEnd = false;
    for (std::size_t i = 1; i < chunks.size() && y < height; ++i) {
        if (chunks[i].type != tag("IDAT")) continue;
        std::span<const std::uint8_t> data = chunks[i].data;
        // Fed in pieces of at most 1024 bytes.
        for (std::size_t at = 0; at < data.size() && y < height;) {
            const std::size_t piece = std::min<std::size_t>(1024, data.size() - at);
            z.next_in = const_cast<Bytef*>(data.data() + at);
            z.avail_in = uInt(piece);
            while (z.avail_in > 0 && y < height) {
                z.next_out = cur.data() + filled;
                z.avail_out = uInt(cur.size() - filled);
                // Z_BUF_ERROR only means no progress was possible with the current buffers, so it
                // is not treated as corrupt.
                const int rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) invalid();
                filled = cur.size() - z.avail_out;
                // A row is complete only when the output buffer is full. Partial rows carry over
                // in filled across pieces and chunks.
                if (filled == cur.size()) {
                    unfilter(cur[0], cur.data() + 1, prev.data(), stride, bpp);
                    std::uint32_t* out = bitmap->row(int(y));
                    const std::uint8_t* p = cur.data() + 1;
                    for (std::uint32_t x = 0; x < width; ++x, p += bpp) {
                        const std::uint32_t a = bpp == 4 ? p[3] : 255;
                        if (a < 255) opaque = false;
                        // Computes round(c · a / 255) without dividing by 255. For c = 200 and a =
                        // 255, t = 51128 and (51128 + 199) / 256 = 200.
                        auto pm = [a](std::uint32_t c) {
                            const std::uint32_t t = c * a + 128;
                            return (t + t / 256) / 256;
                        };
                        out[x] =
                            (a << 24) | (pm(gamma[p[0]]) << 16) | (pm(gamma[p[1]]) << 8) | pm(gamma[p[2]]);
                    }
                    // The next row's filters need this row unfiltered, so the copy comes after
                    // unfilter.
                    std::memcpy(prev.data(), cur.data() + 1, stride);
                    filled = 0;
                    ++y;
                }
                if (rc == Z_STREAM_END) {
                    streamEnd = true;
                    break;
                }
                if (rc == Z_BUF_ERROR && z.avail_out > 0) break; // needs more input
            }
            if (streamEnd) break;
            at += piece - z.avail_in;
            // If a whole piece went unconsumed while rows remain, zlib made no progress, and the
            // data is rejected.
            if (z.avail_in == piece && y < height) invalid(); // no progress: corrupt stream
        }
        if (streamEnd) break;
    }
    // If the stream or the IDAT data ends before every row is decoded, the image is short and is
    // refused.
    if (y < height) invalid();
    bitmap->setOpaque(opaque);
    return bitmap;
}

} // namespace gui

/*
 * Builds PNG files byte by byte in memory and feeds them to decodeImage, then checks the decoded
 * pixels or the refusal message. makePng turns a PngRecipe of header fields and already filtered
 * scanlines into a file: the signature, IHDR, a tEXt chunk, an optional gAMA chunk, one or more
 * IDAT chunks and IEND. The chunk helper frames and checksums each of these chunks. Pixels are
 * read back as packed words with alpha in the top byte, then red, green and blue. errorOf turns an
 * EBitmap throw into its message, so the failure cases compare plain strings.
 */
#include "gui/PNGFiler.h"
#include "gui/PNGWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

using namespace gui;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends v big-endian, most significant byte first, as PNG stores every length and header field:
// 13 becomes 00 00 00 0D.
void put32(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(v >> s));
}

// Frames one PNG chunk: a four-byte length of the data alone, the four type letters, the data,
// then a CRC-32 over type and data.
void chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, std::uint32_t(data.size()));
    // start marks where the type letters begin, so the CRC leaves out the length field: a 3-byte
    // tEXt payload gives a CRC over 7 bytes.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A PNG made by hand from raw (already filtered) scanline bytes.
struct PngRecipe {
    // With these defaults the header describes a 1 × 1 RGBA image (colour type 6) with 8 bits per
    // channel and no interlacing.
    std::uint32_t width = 1, height = 1;
    int depth = 8, colourType = 6, interlace = 0;
    // When empty, no gAMA chunk is written at all.
    std::optional<std::uint32_t> gamma;
    // Scanlines exactly as they go into zlib: each row starts with its filter byte, so an RGBA row
    // of width w takes 1 + 4w bytes.
    Bytes raw;
    // The compressed stream is split across at most this many IDAT chunks.
    int idatPieces = 1;
};

Bytes makePng(const PngRecipe& p) {
    // The fixed eight-byte PNG signature.
    Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    put32(header, p.width);
    put32(header, p.height);
    // Bit depth, colour type, compression method 0, filter method 0 and interlace method; with the
    // two sizes these make the 13 bytes of IHDR.
    header.insert(header.end(),
                  {std::uint8_t(p.depth), std::uint8_t(p.colourType), 0, 0, std::uint8_t(p.interlace)});
    chunk(out, "IHDR", header);
    // An ancillary chunk the decoder has to step over; every file made here carries it, so each
    // passing decode also shows that unknown chunks are skipped.
    chunk(out, "tEXt", Bytes{'a', 0, 'b'});
    if (p.gamma) {
        Bytes g;
        put32(g, *p.gamma);
        chunk(out, "gAMA", g);
    }
    // Compresses all scanlines as one zlib stream at level 9; compressBound gives room for the
    // worst case, and size then shrinks to the bytes actually used.
    uLongf size = compressBound(uLong(p.raw.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, p.raw.data(), uLong(p.raw.size()), 9);
    packed.resize(size);
    // Ceiling division, so the stream fits in idatPieces chunks or fewer: 100 bytes over 7 pieces
    // gives 15 per piece, which makes six full chunks and one of 10.
    const std::size_t piece = (packed.size() + std::size_t(p.idatPieces) - 1) / std::size_t(p.idatPieces);
    for (std::size_t at = 0; at < packed.size(); at += piece)
        chunk(out, "IDAT",
              Bytes(packed.begin() + long(at), packed.begin() + long(std::min(packed.size(), at + piece))));
    // IEND carries no data, so it takes 12 bytes: length, type and CRC.
    chunk(out, "IEND", {});
    return out;
}

// Returns the message of the EBitmap that decodeImage throws, or an empty string when the bytes
// decode; other exception types pass through.
std::string errorOf(const Bytes& bytes) {
    try {
        decodeImage(bytes);
    } catch (const EBitmap& e) {
        return e.what();
    }
    return "";
}

// The gamma of 2.2 (1/2.2 × 100000 rounded) keeps the bytes as they are.
constexpr std::uint32_t kGamma22 = 45455;

} // namespace

TEST(PNGFiler, FiveFiltersDecode) {
    // 2 × 2 RGB, every pixel's bytes known; each case filters both rows with one filter type by hand.
    // Pixels: row 0 (10, 20, 30) (40, 60, 80); row 1 (50, 50, 50) (200, 100, 0).
    struct Case {
        int filter;
        Bytes rows;
    };
    // Filtered bytes are worked out by hand and wrap modulo 256: for sub, row 1's last blue is 0 −
    // 50 = 206; for up, it is 0 − 80 = 176.
    const Case cases[] = {
        {0, {0, 10, 20, 30, 40, 60, 80, 0, 50, 50, 50, 200, 100, 0}},
        // sub: minus the pixel on the left
        {1, {1, 10, 20, 30, 30, 40, 50, 1, 50, 50, 50, 150, 50, 206}},
        // up: minus the pixel above (zero above the first row)
        {2, {2, 10, 20, 30, 40, 60, 80, 2, 40, 30, 20, 160, 40, 176}},
        // average: minus floor((left + up) / 2)
        {3, {3, 10, 20, 30, 35, 50, 65, 3, 45, 40, 35, 155, 45, 191}},
        // Paeth: row 0 predicts from the left; row 1 pixel 0 from above; pixel 1: a=(50,50,50), b=(40,60,80),
        // c=(10,20,30): p = a + b - c = (80, 90, 100); distances to a 30/40/50, to b 40/30/20, to c 70/70/70:
        // red takes a (30 < 40), green b (30 < 40), blue b.
        {4, {4, 10, 20, 30, 30, 40, 50, 4, 40, 30, 20, 150, 40, 176}},
    };
    for (const Case& c : cases) {
        PngRecipe png;
        png.width = 2;
        png.height = 2;
        // Colour type 2 is RGB with no alpha, so every pixel should decode as opaque.
        png.colourType = 2;
        // Gamma 2.2 leaves the bytes unchanged, so the expected words hold the raw values.
        png.gamma = kGamma22;
        png.raw = c.rows;
        const BitmapRef b = decodeImage(makePng(png));
        ASSERT_EQ(b->width(), 2);
        EXPECT_TRUE(b->opaque());
        // 0xFF0A141E is alpha 255 with red 10, green 20 and blue 30; streaming c.filter names the
        // case that failed.
        EXPECT_EQ(b->row(0)[0], 0xFF0A141Eu) << c.filter;
        EXPECT_EQ(b->row(0)[1], 0xFF283C50u) << c.filter;
        EXPECT_EQ(b->row(1)[0], 0xFF323232u) << c.filter;
        EXPECT_EQ(b->row(1)[1], 0xFFC86400u) << c.filter;
    }
}

TEST(PNGFiler, PaethTiePrefersLeftThenUp) {
    // Grey RGB pixels, one channel value each. Row 1 pixel 0: left 0, up 20, upper-left 0 → p = 20, up
    // is nearest. Pixel 1: left 30, up 30, upper-left 20 → p = 40, left and up tie at 10: left. Pixel 2:
    // left 35, up 20, upper-left 30 → p = 25, up (5) and upper-left (5) tie: up.
    PngRecipe png;
    png.width = 3;
    png.height = 2;
    png.colourType = 2;
    png.gamma = kGamma22;
    // Row 0 is filter 0 with pixels 20, 30, 20; row 1 is filter 4 with differences 10, 5, 1; each
    // byte is repeated across red, green and blue.
    png.raw = {0, 20, 20, 20, 30, 30, 30, 20, 20, 20, 4, 10, 10, 10, 5, 5, 5, 1, 1, 1};
    const BitmapRef b = decodeImage(makePng(png));
    EXPECT_EQ(b->row(1)[0], 0xFF1E1E1Eu); // 10 + 20
    EXPECT_EQ(b->row(1)[1], 0xFF232323u); // 5 + 30 (left)
    EXPECT_EQ(b->row(1)[2], 0xFF151515u); // 1 + 20 (up)
}

TEST(PNGFiler, RoundTripThroughWriterKeepsPremultipliedPixels) {
    Bitmap image(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Alpha steps 0, 40 … 240 across x, and red c = a·y/4 never exceeds it, so every pixel
            // is validly premultiplied: x = 3, y = 2 gives alpha 120 and red, green and blue all
            // 60.
            const std::uint32_t a = std::uint32_t(x * 40);
            const std::uint32_t c = a * std::uint32_t(y) / 4;
            image.row(y)[x] = (a << 24) | (c << 16) | ((a / 2) << 8) | (a - c);
        }
    // Each writer filter mode from 0 to 4 must survive the round trip.
    for (int filter = 0; filter <= 4; ++filter) {
        const BitmapRef back = decodeImage(PNGWriter(filter).encode(image));
        ASSERT_EQ(back->width(), 7);
        ASSERT_EQ(back->height(), 5);
        // Column 0 has alpha 0, so the decoded image cannot be opaque.
        EXPECT_FALSE(back->opaque());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const std::uint32_t p = image.row(y)[x], q = back->row(y)[x];
                // Compares the four bytes one by one and allows 1 of rounding per byte across
                // encoding and decoding.
                for (int s = 0; s < 32; s += 8)
                    ASSERT_NEAR(int((p >> s) & 255), int((q >> s) & 255), 1) << x << "," << y;
            }
    }
}

TEST(PNGFiler, PremultipliesWithRounding) {
    PngRecipe png;
    png.gamma = kGamma22;
    // One RGBA pixel: filter 0, red 255, green 100, blue 1 and alpha 128.
    png.raw = {0, 255, 100, 1, 128};
    const BitmapRef b = decodeImage(makePng(png));
    // (c·a + 128 + (c·a + 128) / 256) / 256 with a = 128: 255 → 128, 100 → 50, 1 → 1.
    EXPECT_EQ(b->row(0)[0], 0x80803201u);
    EXPECT_FALSE(b->opaque());
}

TEST(PNGFiler, GammaDefaultDarkensAndGamma22KeepsBytes) {
    PngRecipe png;
    png.colourType = 2;
    png.width = 3;
    png.raw = {0, 128, 128, 128, 200, 200, 200, 255, 255, 255};
    // There is no gAMA chunk here, so the decoder applies its default curve instead of keeping the
    // bytes.
    const BitmapRef plain = decodeImage(makePng(png));
    EXPECT_EQ(plain->colorAt(0, 0).r, 127); // 255 × (128/255)^1.010101 = 127.1, truncated
    png.gamma = kGamma22;
    const BitmapRef kept = decodeImage(makePng(png));
    EXPECT_EQ(kept->colorAt(0, 0).r, 128);
    EXPECT_EQ(kept->colorAt(1, 0).r, 200);
    EXPECT_EQ(kept->colorAt(2, 0).r, 255);
    EXPECT_LT(plain->colorAt(1, 0).r, 200);
    // Full scale 255 comes out as 255 with or without gAMA; only the values below it move.
    EXPECT_EQ(plain->colorAt(2, 0).r, 255);
}

TEST(PNGFiler, DataOverSeveralChunks) {
    PngRecipe png;
    png.width = 64;
    png.height = 64;
    png.gamma = kGamma22;
    // Each row is filter byte 0, then 64 RGBA pixels (4x, 4y, 7, 255), which makes 257 bytes per
    // row.
    for (std::uint32_t y = 0; y < 64; ++y) {
        png.raw.push_back(0);
        for (std::uint32_t x = 0; x < 64; ++x)
            png.raw.insert(png.raw.end(), {std::uint8_t(x * 4), std::uint8_t(y * 4), 7, 255});
    }
    // Splits the zlib stream over up to seven IDAT chunks, so the decoder must treat consecutive
    // IDAT payloads as one stream.
    png.idatPieces = 7;
    const BitmapRef b = decodeImage(makePng(png));
    // The last pixel, at x = y = 63, has red and green 63 × 4 = 252 (0xFC) and blue 7.
    EXPECT_EQ(b->row(63)[63], 0xFFFCFC07u);
    EXPECT_TRUE(b->opaque());
}

TEST(PNGFiler, Refusals) {
    PngRecipe good;
    // A 1 × 1 RGBA image: filter byte 0 and then four channel bytes.
    good.raw = {0, 1, 2, 3, 4};
    const Bytes valid = makePng(good);
    ASSERT_EQ(errorOf(valid), "");

    // Bytes without the PNG signature, including no bytes at all, get the format message and not
    // the PNG one.
    EXPECT_EQ(errorOf(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}), "Unknown file format");
    EXPECT_EQ(errorOf(Bytes{}), "Unknown file format");

    struct Case {
        const char* name;
        PngRecipe png;
        const char* error;
    };
    // Copies the valid recipe and applies one change, so each case differs from the good file in a
    // single field.
    auto with = [&](auto change) {
        PngRecipe s = good;
        change(s);
        return s;
    };
    // Header values the decoder does not handle give "Unsupported". A header it accepts with data
    // that does not match gives "Invalid". So 4000 × 4000 passes the header check while 100000 ×
    // 100000 does not, and height 2 with one row of data is too short.
    const Case cases[] = {
        {"16-bit", with([](PngRecipe& s) { s.depth = 16; }), "Unsupported PNG format"},
        {"interlaced", with([](PngRecipe& s) { s.interlace = 1; }), "Unsupported PNG format"},
        {"palette", with([](PngRecipe& s) { s.colourType = 3; }), "Unsupported PNG format"},
        {"grey", with([](PngRecipe& s) { s.colourType = 0; }), "Unsupported PNG format"},
        {"zero width", with([](PngRecipe& s) { s.width = 0; }), "Unsupported PNG format"},
        {"huge", with([](PngRecipe& s) { s.width = s.height = 100000; }), "Unsupported PNG format"},
        {"bad filter", with([](PngRecipe& s) { s.raw[0] = 9; }), "Invalid PNG image"},
        {"short data", with([](PngRecipe& s) { s.height = 2; }), "Invalid PNG image"},
        {"claims a big image", with([](PngRecipe& s) { s.width = s.height = 4000; }), "Invalid PNG image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(makePng(c.png)), c.error) << c.name;

    // Signature without IHDR; truncations anywhere; a corrupt deflate stream.
    Bytes noHeader(valid.begin(), valid.begin() + 8);
    // The signature followed directly by IEND, with no IHDR.
    chunk(noHeader, "IEND", {});
    EXPECT_EQ(errorOf(noHeader), "Invalid PNG image");
    // Tries every prefix, from the bare signature up to one byte short of the end of the IDAT
    // chunk; the loop never reaches the 12-byte IEND.
    for (std::size_t n = 8; n < valid.size() - 12; ++n)
        EXPECT_EQ(errorOf(Bytes(valid.begin(), valid.begin() + long(n))), "Invalid PNG image") << n;
    Bytes corrupt = valid;
    // IDAT payload follows signature (8), IHDR (25), tEXt (15) and the IDAT's length and type (8).
    for (std::size_t i = 8 + 25 + 15 + 8; i < 8 + 25 + 15 + 8 + 4; ++i)
        corrupt[i] ^= 0x5A;
    // The four deflate bytes are XORed with 0x5A and the IDAT CRC is not recomputed, so both the
    // checksum and the stream are wrong.
    EXPECT_EQ(errorOf(corrupt), "Invalid PNG image");
}

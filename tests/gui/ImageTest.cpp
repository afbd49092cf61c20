/*
 * Tests image loading and bitmap operations. Each test registers grey PNG resources under
 * mixed-case names, and the grey level of the pixel that comes back shows which variant loadImage
 * chose. The fixture also checks load errors and the ImageList cache, which loads again after a
 * DeviceBacking it listens to changes scale. Separate tests cover DeviceBacking::snap, the tint
 * modes on premultiplied pixels, and mirroring, copying and scaling.
 */
#include "base/Platform.h"
#include "base/Resources.h"
#include "gui/DeviceBacking.h"
#include "gui/ImageList.h"
#include "gui/ImageOps.h"
#include "gui/PNGWriter.h"

#include <gtest/gtest.h>

using namespace gui;

namespace {

// A 1 × 1 opaque image of one grey level, as PNG bytes.
std::vector<std::uint8_t> pngOf(std::uint8_t level, int size = 1) {
    Bitmap b(size, size);
    // Every colour channel gets the level, so the red channel that level() reads back equals it;
    // the bitmap is size by size pixels.
    b.clear(0xFF000000u | (std::uint32_t(level) * 0x010101u));
    return PNGWriter().encode(b);
}

struct Images : ::testing::Test {
    void SetUp() override {
        Platform::registerResource("TESTBOTH", pngOf(10));
        Platform::registerResource("TestBoth_2x", pngOf(20, 2));
        Platform::registerResource("TESTSINGLE", pngOf(30));
        Platform::registerResource("TESTDOUBLEONLY_2X", pngOf(40, 2));
        // These three bytes are not a known image format and produce the "Unknown file format"
        // error.
        Platform::registerResource("TESTBROKEN", {1, 2, 3});
    }
    void TearDown() override {
        for (const char* n : {"TESTBOTH", "TestBoth_2x", "TESTSINGLE", "TESTDOUBLEONLY_2X", "TESTBROKEN"})
            ResourceRegistry::remove(n);
    }
    // The top-left pixel's red channel holds the grey level passed to pngOf, which tells which
    // registered variant was loaded.
    static int level(const BitmapRef& b) { return b->colorAt(0, 0).r; }
};

} // namespace

TEST_F(Images, VariantFollowsTheBackingScale) {
    struct Case {
        const char* name;
        float scale;
        int level, resolution;
    };
    // Lookup ignores case in both the name and the extension. A scale above 1, such as 1.5, takes
    // the _2x variant when one exists. An image with only one variant is used at every scale, with
    // that variant's resolution. The logical width is 1 in every case because a 2-pixel image at
    // resolution 2 spans one logical pixel.
    const Case cases[] = {
        {"TestBoth.png", 1.0f, 10, 1},       {"testboth.PNG", 1.5f, 20, 2},
        {"TestBoth.png", 2.0f, 20, 2},       {"TestSingle.png", 1.0f, 30, 1},
        {"TestSingle.png", 2.0f, 30, 1},     {"TestDoubleOnly.png", 1.0f, 40, 2},
        {"TestDoubleOnly.png", 1.5f, 40, 2},
    };
    for (const Case& c : cases) {
        const BitmapRef b = loadImage(c.name, c.scale);
        EXPECT_EQ(level(b), c.level) << c.name << " " << c.scale;
        EXPECT_EQ(b->resolution(), c.resolution) << c.name << " " << c.scale;
        EXPECT_FLOAT_EQ(b->logicalWidth(), 1.0f);
    }
}

TEST_F(Images, FailuresAndCache) {
    // Returns the EBitmap message, or an empty string when loading does not throw.
    auto error = [](const char* name) {
        try {
            loadImage(name, 1.0f);
        } catch (const EBitmap& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(error("Missing.png"), "Resource not found");
    EXPECT_EQ(error("TestBroken.png"), "Unknown file format");

    ImageList list(1.0f);
    const BitmapRef a = list.image("TestBoth.png");
    EXPECT_EQ(list.image("TESTBOTH.png"), a);
    DeviceBacking backing(1.0f);
    backing.addListener(&list);
    // The list listens to the backing, so after the scale change the next lookup loads the _2x
    // variant instead of returning the cached one.
    backing.setScale(2.0f);
    const BitmapRef b = list.image("TestBoth.png");
    EXPECT_NE(b, a);
    EXPECT_EQ(b->resolution(), 2);
}

TEST(DeviceBacking, Snap) {
    // At scale 1, 10.2 goes down to 10 and 10.3 goes up to 11. At scale 2, 10.2 is 20.4 device
    // pixels, which goes up to 21, that is 10.5.
    EXPECT_FLOAT_EQ(DeviceBacking::snap(10.2f, 1.0f), 10.0f);
    EXPECT_FLOAT_EQ(DeviceBacking::snap(10.3f, 1.0f), 11.0f);
    EXPECT_FLOAT_EQ(DeviceBacking::snap(10.2f, 2.0f), 10.5f);
    // 1.0 at scale 1.5 is 1.5 device pixels, which snaps to 2, that is 4/3 logical.
    EXPECT_FLOAT_EQ(DeviceBacking(1.5f).snap(1.0f), 4.0f / 3.0f);
}

TEST(ImageOps, TintModes) {
    Bitmap src(4, 1);
    const Color pixels[] = {{128, 128, 128}, {200, 60, 60}, {20, 20, 200, 128}, {255, 255, 255, 0}};
    for (int x = 0; x < 4; ++x) {
        const Color c = pixels[x];
        const std::uint32_t a = c.a;
        auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
        // Pixels are stored premultiplied: pm scales each channel by alpha with rounding, so the
        // half-transparent blue stores its red of 20 as (20 × 128 + 127) / 255 = 10.
        src.row(0)[x] = (a << 24) | (pm(c.r) << 16) | (pm(c.g) << 8) | pm(c.b);
    }
    Bitmap out;
    const Color green(40, 220, 40);
    tint(out, src, green, ColorizeMode::Colorize);
    EXPECT_EQ(out.colorAt(0, 0), Color(128, 128, 128)); // grey stays grey
    const Hsl red = toHsl(200, 60, 60), tinted = [&] {
        const Color c = out.colorAt(1, 0);
        return toHsl(c.r, c.g, c.b);
    }();
    EXPECT_NEAR(tinted.h, toHsl(green.r, green.g, green.b).h, 1.0f);
    EXPECT_NEAR(tinted.l, red.l, 1.0f);
    EXPECT_NEAR(tinted.s, std::min(red.s, toHsl(green.r, green.g, green.b).s), 2.0f);
    EXPECT_EQ(out.colorAt(2, 0).a, 128); // alpha kept
    EXPECT_FALSE(out.opaque());

    tint(out, src, Color(0, 0, 60), ColorizeMode::ColorizeDarken);
    EXPECT_NEAR(toHsl(out.colorAt(0, 0).r, out.colorAt(0, 0).g, out.colorAt(0, 0).b).l, 30.0f, 1.0f);

    // Multiply scales each channel by the tint. Red 200 × 255 / 255 stays 200, green 60 × 128 /
    // 255 is about 30, blue becomes 0, and the tint's alpha of 128 halves the opaque pixel's
    // alpha.
    tint(out, src, Color(255, 128, 0, 128), ColorizeMode::Multiply);
    EXPECT_EQ(out.colorAt(1, 0).a, 128);
    EXPECT_NEAR(out.colorAt(1, 0).r, 200, 1);
    EXPECT_NEAR(out.colorAt(1, 0).g, 30, 1);
    EXPECT_EQ(out.colorAt(1, 0).b, 0);

    // Remap: the reference colour becomes the tint; white stays white (the range above stretches to 255).
    Bitmap ref(2, 1);
    ref.row(0)[0] = 0xFF808080u;
    ref.row(0)[1] = 0xFFFFFFFFu;
    tint(out, ref, Color(0, 0, 255), ColorizeMode::Remap, Color(128, 128, 128));
    EXPECT_EQ(out.colorAt(0, 0), Color(0, 0, 255));
    EXPECT_EQ(out.colorAt(1, 0), Color(255, 255, 255));
}

TEST(ImageOps, MirrorCopyAndScale) {
    // The third argument gives the bitmap resolution 2, and mirror carries it over to its output.
    Bitmap src(2, 2, 2);
    src.row(0)[0] = 1;
    src.row(0)[1] = 2;
    src.row(1)[0] = 3;
    src.row(1)[1] = 4;
    Bitmap out;
    mirror(out, src, MirrorHorizontal);
    EXPECT_EQ(out.row(0)[0], 2u);
    EXPECT_EQ(out.resolution(), 2);
    mirror(out, src, MirrorVertical);
    EXPECT_EQ(out.row(0)[1], 4u);
    mirror(out, src, MirrorHorizontal | MirrorVertical);
    EXPECT_EQ(out.row(0)[0], 4u);

    Bitmap target(4, 4);
    target.clear(0xFFFFFFFFu);
    // Copied at (3, 3) into a 4 × 4 target, only the source's top-left pixel lands inside and the
    // rest is clipped.
    copyInto(target, src, 3, 3);
    EXPECT_EQ(target.row(3)[3], 1u);
    EXPECT_EQ(target.row(2)[3], 0xFFFFFFFFu);

    Bitmap solid(2, 2);
    solid.clear(0x80800000u);
    // The 2 × 2 source is stretched over the top two rows only, so row 2 keeps the white fill.
    scaleInto(target, solid, IntRect{0, 0, 4, 2});
    EXPECT_EQ(target.row(1)[3], 0x80800000u); // replaced, not blended
    EXPECT_EQ(target.row(2)[0], 0xFFFFFFFFu);
}

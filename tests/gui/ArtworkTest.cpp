// The editor's artwork: the drawing sources, the images the build-time tool makes from them, and those
// images as the toolkit finds them among the program's resources.

#include "tools/artwork/ArtworkBook.h"

#include "gui/ImageList.h"
#include "gui/PNGFiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using artwork::ArtworkBook;
using artwork::EArtwork;

namespace {

// Loads the artwork sources from resources/artwork under the source tree once, and keeps them in a
// function-local static shared by all tests.
const artwork::Artwork& sources() {
    static const artwork::Artwork art =
        artwork::loadArtwork(std::string(VIREO_SOURCE_DIR) + "/resources/artwork");
    return art;
}

// The value of the gAMA chunk, or 0 when there is none before the first IDAT.
std::uint32_t gammaChunk(const std::vector<std::uint8_t>& png) {
    // Reads a big-endian 32-bit value, the byte order PNG uses for chunk lengths and the gAMA
    // value.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | std::uint32_t(png[at + 3]);
    };
    // Starts after the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, its
    // data and a 4-byte CRC, hence the step of 12 + length and the bound that a chunk's length,
    // type and CRC fit.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(at);
        const char* type = reinterpret_cast<const char*>(&png[at + 4]);
        // PNG places gAMA before the image data, so reaching IDAT means there is none.
        if (std::memcmp(type, "IDAT", 4) == 0) return 0;
        // Only a gAMA chunk with a 4-byte body is taken; one of any other length is stepped over.
        if (std::memcmp(type, "gAMA", 4) == 0 && length == 4) return be32(at + 8);
        at += 12 + length;
    }
    return 0;
}

int alphaAt(const gui::Bitmap& b, int x, int y) {
    return b.colorAt(x, y).a;
}

} // namespace

TEST(Artwork, EveryListedImageIsDrawnAtBothScalesAndSurvivesThePngRoundTrip) {
    const auto& art = sources();
    // The manifest must list exactly 66 images, so adding or removing one changes this count.
    ASSERT_EQ(art.manifest.size(), 66u);
    for (const auto& e : art.manifest) {
        SCOPED_TRACE(e.name);
        const gui::Point size = art.book.imageSize(e.name);
        for (int scale : {1, 2}) {
            // Images marked 2x-only are drawn at scale 2 only.
            if (scale == 1 && e.only2x) continue;
            const gui::Bitmap drawn = art.book.render(e.name, scale);
            EXPECT_EQ(drawn.width(), int(size.x) * scale);
            EXPECT_EQ(drawn.height(), int(size.y) * scale);
            EXPECT_EQ(drawn.resolution(), scale);
            // Nothing empty by mistake: every image draws something.
            const auto pixels = drawn.pixels();
            EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p >> 24; }));

            const auto png = artwork::encodePng(drawn);
            EXPECT_EQ(gammaChunk(png), 45455u); // gamma 2.2
            const gui::BitmapRef decoded = gui::decodeImage(png);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->width(), drawn.width());
            ASSERT_EQ(decoded->height(), drawn.height());
            // Alpha is compared on every third pixel in each direction, which samples the whole
            // image without checking every pixel.
            for (int y = 0; y < drawn.height(); y += 3)
                for (int x = 0; x < drawn.width(); x += 3)
                    ASSERT_EQ(alphaAt(*decoded, x, y), alphaAt(drawn, x, y)) << x << "," << y;
        }
    }
}

TEST(Artwork, TheProgramFindsEveryImageByItsFileNameAtBothScales) {
    // The build embeds what the tool drew from the current sources, under the names the toolkit looks up.
    for (const auto& e : sources().manifest) {
        SCOPED_TRACE(e.name);
        const gui::Point size = sources().book.imageSize(e.name);
        // Loading at factor 1.5 must give the 2× image; at 1.0 it gives the 1× image, or the 2×
        // one for a 2x-only entry.
        const gui::BitmapRef one = gui::loadImage(e.name + ".png", 1.0f);
        const gui::BitmapRef two = gui::loadImage(e.name + ".png", 1.5f);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(one->resolution(), e.only2x ? 2 : 1);
        EXPECT_EQ(two->resolution(), 2);
        // The logical size equals the source size whatever resolution was loaded.
        EXPECT_FLOAT_EQ(one->logicalWidth(), size.x);
        EXPECT_FLOAT_EQ(one->logicalHeight(), size.y);
        EXPECT_EQ(two->width(), int(size.x) * 2);
        EXPECT_EQ(two->height(), int(size.y) * 2);
        // Redrawing from the current sources and comparing every second pixel catches an embedded
        // image that no longer matches its source.
        const gui::Bitmap fresh = sources().book.render(e.name, 2);
        for (int y = 0; y < fresh.height(); y += 2)
            for (int x = 0; x < fresh.width(); x += 2)
                ASSERT_EQ(alphaAt(*two, x, y), alphaAt(fresh, x, y))
                    << "embedded image is stale at " << x << "," << y;
    }
}

TEST(Artwork, ProbesOfTheImagesTheEditorRelies) {
    const auto& book = sources().book;
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const int s = scale;
        // The handle: opaque at its point, transparent in its corners, saturated so that tinting gives it
        // the band's colour, and a top margin that puts its visible edge 7 px from its centre (the stem
        // joins the curve from there).
        const gui::Bitmap peak = book.render("CurvePeak", s);
        // Probe points are logical coordinates times s, so the same points hold at both scales.
        EXPECT_EQ(alphaAt(peak, 10 * s, 10 * s), 255);
        EXPECT_EQ(alphaAt(peak, 0, 0), 0);
        EXPECT_EQ(alphaAt(peak, peak.width() - 1, peak.height() - 1), 0);
        const gui::Color body = peak.colorAt(10 * s, 6 * s);
        EXPECT_EQ(body.a, 255);
        // A spread of more than 150 between the largest and smallest channel means a strongly
        // saturated colour.
        EXPECT_GT(int(std::max({body.r, body.g, body.b})) - int(std::min({body.r, body.g, body.b})), 150);
        int margin = 0;
        // Scans down the middle column from the top until alpha reaches 145, counting the rows
        // above as the margin.
        while (margin < peak.height() && alphaAt(peak, peak.width() / 2, margin) < 145)
            ++margin;
        // Converts the centre-to-edge distance back to logical pixels by dividing by s, with one
        // pixel of tolerance.
        EXPECT_NEAR(float(peak.height() / 2 - margin) / float(s), 7.0f, 1.0f);

        // Panels with a hit threshold of 128: solid inside, passing presses through at the shadowed corner.
        for (const char* panel : {"ControlsBackground", "AnalyzerBackground"}) {
            const gui::Bitmap b = book.render(panel, s);
            EXPECT_EQ(alphaAt(b, b.width() / 2, b.height() / 2), 255) << panel;
            // Alpha below 128 at the corner means the hit threshold lets presses through there.
            EXPECT_LT(alphaAt(b, 0, 0), 128) << panel;
        }

        // Placement tags: the letter shows on the side away from the handle.
        const gui::Bitmap left = book.render("CurvePeakLabelL", s), right = book.render("CurvePeakLabelR", s);
        // Returns the strongest green channel, weighted by alpha, over all rows in columns x0 to
        // x1 - 1, which locates the letter.
        auto brightest = [](const gui::Bitmap& b, int x0, int x1) {
            int best = 0;
            for (int y = 0; y < b.height(); ++y)
                for (int x = x0; x < x1; ++x)
                    best = std::max(best, int(b.colorAt(x, y).g) * alphaAt(b, x, y) / 255);
            return best;
        };
        // The left tag's letter lies in its left part and the right tag's in its right part; the
        // dark ranges leave a column or two between them.
        EXPECT_GT(brightest(left, 0, 11 * s), 180);
        EXPECT_LT(brightest(left, 12 * s, 22 * s), 100);
        EXPECT_GT(brightest(right, 11 * s, 22 * s), 180);
        EXPECT_LT(brightest(right, 0, 10 * s), 100);
    }
    // The meter segment is white (the meter multiplies it with its gradients): three lit rows, one gap.
    const gui::Bitmap part = book.render("OutputLevelMeterPart", 2);
    // These coordinates are device pixels of the 2× rendering: row 1 is lit and row 7 lies in the
    // gap.
    EXPECT_EQ(part.colorAt(27, 1), (gui::Color{255, 255, 255, 255}));
    EXPECT_EQ(alphaAt(part, 27, 7), 0);
    // The solo border shades most at the region's edge.
    const gui::Bitmap solo = book.render("SoloBorder", 1);
    // Alpha falls along row 10 from x = 2 to 12 to 23.
    EXPECT_GT(alphaAt(solo, 2, 10), alphaAt(solo, 12, 10));
    EXPECT_GT(alphaAt(solo, 12, 10), alphaAt(solo, 23, 10));
}

TEST(Artwork, TheSameSourceDrawsTheSamePixels) {
    const auto& book = sources().book;
    const gui::Bitmap a = book.render("IconUndo", 2), b = book.render("IconUndo", 2);
    EXPECT_TRUE(std::equal(a.pixels().begin(), a.pixels().end(), b.pixels().begin()));
    // Equal pixels must also encode to equal bytes, so nothing in the encoded file varies between
    // runs.
    EXPECT_EQ(artwork::encodePng(a), artwork::encodePng(b));
}

TEST(Artwork, BadSourcesAreRefusedWithTheirFileAndLine) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"image A 4 4\n  rect 0 0 4 4 #FF0000\n  blur 2\n", "t.art:3: unknown command 'blur'"},
        {"image A 4 4\n  rect 0 0 4 #FF0000\n", "t.art:2: rect: not a number: '#FF0000'"},
        {"image A 4 4\n  rect 0 0 4 4\n", "t.art:2: rect: missing arguments"},
        {"image A 4 4\n  rect 0 0 4 4 #FF0000 1\n", "t.art:2: rect: too many arguments"},
        {"image A 4 4\n  rect 0 0 4 4 #FF00\n", "t.art:2: bad colour '#FF00'"},
        {"image A 4 4\n  rect 0 0 4 4 #GG0000\n", "t.art:2: bad colour '#GG0000'"},
        {"image A 4 4\n  rect 0 0 4 4 mauve\n", "t.art:2: unknown colour 'mauve'"},
        {"image A 4 4\n  rect 0 0 4 4 #FFFFFF@300\n", "t.art:2: bad alpha in colour '#FFFFFF@300'"},
        {"image A 4 4\n  rect 0 0 -4 4 #FFFFFF\n", "t.art:2: rect: negative size or width"},
        {"image A 4 4\n  rect 0 0 nan 4 #FFFFFF\n", "t.art:2: rect: not a number: 'nan'"},
        {"image A 4 4\n  line #FFFFFF 1 0 0\n", "t.art:2: line: expects 2 or more points"},
        {"image A 4 4\n  polygon #FFFFFF 0 0 4 4 0\n", "t.art:2: polygon: expects 3 or more points"},
        {"image A 4 4\n  use\n", "t.art:2: use expects a shape name"},
        {"rect 0 0 4 4 #FFFFFF\n", "t.art:1: 'rect' outside an image or shape"},
        {"image A 0 4\n", "t.art:1: image size must be whole numbers from 1 to 2048"},
        {"image A 4.5 4\n", "t.art:1: image size must be whole numbers from 1 to 2048"},
        {"image A 4 4 5\n", "t.art:1: image expects a name, a width and a height"},
        {"image A/B 4 4\n", "t.art:1: bad name 'A/B'"},
        {"image A 4 4\nimage A 2 2\n", "t.art:2: 'A' is defined twice"},
        {"palette x\n", "t.art:1: palette expects a name and a colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ArtworkBook book;
        try {
            book.addSource(c.source, "t.art");
            ADD_FAILURE() << "accepted";
        } catch (const EArtwork& e) {
            // rfind at position 0 matches only at the start, so the message must begin with the
            // expected file, line and text, and may carry more after it.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        // A refused source leaves nothing behind.
        EXPECT_TRUE(book.imageNames().empty());
    }
    // Not even its palette colours.
    ArtworkBook book;
    // This source defines ink but fails, so ink must not survive: the next source's use of it is
    // refused.
    EXPECT_THROW(book.addSource("palette ink #FFFFFF\nimage A 4 4\n  blur 2\n", "a.art"), EArtwork);
    EXPECT_THROW(book.addSource("image B 1 1\n  rect 0 0 1 1 ink\n", "b.art"), EArtwork);
}

TEST(Artwork, TheManifestAndTheSourcesMustAgree) {
    ArtworkBook book;
    // The source combines a shape cycle, a use of an undefined shape and an image absent from the
    // manifest, so check must report them together.
    book.addSource("palette ink #101010\n"
                   "shape loop-a\n  use loop-b\nshape loop-b\n  use loop-a\n"
                   "image Drawn 4 4\n  rect 0 0 4 4 ink@50%\n  use ghost 1 1 #FFFFFF\n"
                   "image Unlisted 2 2\n  rect 0 0 2 2 ink\n",
                   "a.art");
    try {
        // check gathers every disagreement into one exception, so all four messages appear in a
        // single what() text, including the listed but undrawn Missing.
        book.check(artwork::parseManifest("// images\nDrawn\nMissing 2x-only\n", "manifest.txt"));
        ADD_FAILURE() << "accepted";
    } catch (const EArtwork& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("no source draws the listed image 'Missing'"), std::string::npos) << m;
        EXPECT_NE(m.find("a.art:9: image 'Unlisted' is not in the manifest"), std::string::npos) << m;
        EXPECT_NE(m.find("a.art:8: unknown shape 'ghost'"), std::string::npos) << m;
        EXPECT_NE(m.find("shape 'loop-a' uses itself"), std::string::npos) << m;
    }
    // A duplicate name, a scale tag other than 2x-only and a name with the .png extension are each
    // refused.
    EXPECT_THROW(artwork::parseManifest("A\nA\n", "m"), EArtwork);
    EXPECT_THROW(artwork::parseManifest("A 3x-only\n", "m"), EArtwork);
    EXPECT_THROW(artwork::parseManifest("A.png\n", "m"), EArtwork);
    // Leading spaces and a trailing // comment are allowed on an entry, as are whole comment
    // lines, as the manifest above shows.
    const auto entries = artwork::parseManifest("A\n  B 2x-only // meter\n", "m");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].only2x);
    EXPECT_TRUE(entries[1].only2x);

    EXPECT_THROW(book.render("Nowhere", 1), EArtwork);
    // Only scales 1 and 2 are rendered, so scale 3 is refused.
    EXPECT_THROW(book.render("Drawn", 3), EArtwork);
    // A palette colour with an alpha factor, drawn at 2×: 4 × 4 logical pixels are 8 × 8 device pixels.
    ArtworkBook plain;
    plain.addSource("palette ink #101010\nimage Drawn 4 4\n  rect 0 0 4 4 ink@50%\n", "b.art");
    const gui::Bitmap drawn = plain.render("Drawn", 2);
    EXPECT_EQ(drawn.width(), 8);
    // ink@50% halves the alpha: 255 × 0.5 = 127.5, stored as 128, while the red channel keeps
    // ink's 0x10.
    EXPECT_EQ(drawn.colorAt(7, 7).a, 128);
    EXPECT_EQ(drawn.colorAt(7, 7).r, 0x10);
}

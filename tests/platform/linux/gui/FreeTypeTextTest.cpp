/*
 * Checks how FreeTypeText turns a point size and scale into pixel sizes, measures and lays out
 * text, and renders it into a Bitmap that a Canvas draws. Each test sets text and style, then
 * reads measuredSize(), lines() or rendering(). Those reads are where layout and rasterising
 * happen. Static helpers pixelHeight, verticalOffset and coverageGamma are checked on their own
 * numbers, and the rendered alphas are checked pixel by pixel.
 */
#include "platform/linux/gui/FreeTypeText.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"

#include <gtest/gtest.h>

using namespace gui;

namespace {

// Builds a default TextStyle and overrides only size and colour, so every other field keeps its
// default in the tests.
TextStyle styleOf(float points, Color colour = {0, 0, 0}) {
    TextStyle s;
    s.size = points;
    s.colour = colour;
    return s;
}

// The sum of the alphas of a rendering.
long inkOf(const Bitmap& b) {
    long sum = 0;
    // The alpha is taken from the top byte of each 32-bit pixel.
    for (std::uint32_t p : b.pixels())
        sum += long(p >> 24);
    return sum;
}

} // namespace

TEST(FreeTypeText, SizeAndOffsetRules) {
    // At scale 1 the size follows 96 dpi: 9 points × 96 / 72 = 12 pixels.
    EXPECT_EQ(FreeTypeText::pixelHeight(9.0f, 1.0f), 12);
    EXPECT_EQ(FreeTypeText::pixelHeight(9.9f, 1.0f), 12); // points truncated
    EXPECT_EQ(FreeTypeText::pixelHeight(8.0f, 1.0f), 11); // 10.67 rounded
    // At scale 1.5 the dpi is 144, so 9 × 144 / 72 = 18.
    EXPECT_EQ(FreeTypeText::pixelHeight(9.0f, 1.5f), 18); // floor(144.7) = 144 dpi
    EXPECT_EQ(FreeTypeText::pixelHeight(9.0f, 2.0f), 24);
    EXPECT_EQ(FreeTypeText::pixelHeight(10.0f, 1.25f), 17); // 120 dpi: 16.67
    // These are only the offsets checked for these sizes and scales; no formula is implied.
    EXPECT_FLOAT_EQ(FreeTypeText::verticalOffset(9.0f, 2.0f), -1.0f);
    EXPECT_FLOAT_EQ(FreeTypeText::verticalOffset(9.0f, 1.0f), -1.0f);
    EXPECT_FLOAT_EQ(FreeTypeText::verticalOffset(7.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(FreeTypeText::verticalOffset(7.0f, 1.25f), -1.6f);
}

TEST(FreeTypeText, MeasuresAndDrawsTheEmbeddedFace) {
    FreeTypeText text;
    text.setText("Frequency 1.2 kHz");
    text.setStyle(styleOf(9.0f));
    const Point size = text.measuredSize();
    // The bounds are loose so that any hinting of the embedded face passes, while an empty or
    // runaway measure still fails.
    EXPECT_GT(size.x, 60.0f);
    EXPECT_LT(size.x, 140.0f);
    EXPECT_GE(size.y, 12.0f);
    EXPECT_LE(size.y, 18.0f);

    Bitmap target(200, 40);
    target.clear(0xFFFFFFFFu);
    Canvas canvas(target, 1.0f);
    // The canvas is at scale 1 and drawn at logical (10, 10), so column 5 lies left of the text
    // and must stay white.
    canvas.drawText(text, Point{10, 10});
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            dark += target.colorAt(x, y).r < 128 ? 1 : 0;
    EXPECT_GT(dark, 40);
    // Nothing left of the position.
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(target.colorAt(5, y).r, 255);

    // The same text at scale 2 measures the same logical size within a pixel.
    FreeTypeText twice(2.0f);
    twice.setText("Frequency 1.2 kHz");
    twice.setStyle(styleOf(9.0f));
    // Logical size is measured in device pixels and divided back by the scale, so rounding may
    // differ by up to a pixel.
    EXPECT_NEAR(twice.measuredSize().x, size.x, 1.0f);
    EXPECT_NEAR(twice.measuredSize().y, size.y, 1.0f);

    // Bold is wider; the face name selects nothing else.
    TextStyle bold = styleOf(9.0f);
    bold.bold = true;
    // The face name is set to show that only the bold flag changes the width.
    bold.face = "Tahoma";
    FreeTypeText heavy;
    heavy.setText("Frequency 1.2 kHz");
    heavy.setStyle(bold);
    EXPECT_GT(heavy.measuredSize().x, size.x);
}

TEST(FreeTypeText, EllipsisAndWrap) {
    const std::string longText = "The quick brown fox jumps over the lazy dog again and again";
    TextStyle s = styleOf(9.0f);
    // overflowMode 1 cuts the text to one line that ends in the three-byte marker. overflowMode 2
    // wraps at maxWidth.
    s.maxWidth = 80.0f;
    s.overflowMode = 1;
    FreeTypeText cut;
    cut.setText(longText);
    cut.setStyle(s);
    ASSERT_EQ(cut.lines().size(), 1u);
    const std::string& line = cut.lines()[0];
    EXPECT_LT(line.size(), longText.size());
    EXPECT_EQ(line.substr(line.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(cut.measuredSize().x, 80.0f);

    s.overflowMode = 2;
    FreeTypeText wrapped;
    wrapped.setText(longText);
    wrapped.setStyle(s);
    EXPECT_GE(wrapped.lines().size(), 3u);
    EXPECT_LE(wrapped.measuredSize().x, 80.0f);
    // Three or more wrapped lines must be taller than two and a half single cut lines.
    EXPECT_GT(wrapped.measuredSize().y, 2.5f * cut.measuredSize().y);
    for (const std::string& l : wrapped.lines()) {
        EXPECT_FALSE(l.empty());
        // Wrapping must not carry the space it broke at onto the start of the next line.
        EXPECT_NE(l.front(), ' ');
    }

    // A short text is left alone.
    FreeTypeText fits;
    s.overflowMode = 1;
    fits.setText("Gain");
    fits.setStyle(s);
    // With overflowMode 1 and text narrower than 80, the single line is kept as given.
    EXPECT_EQ(fits.lines(), std::vector<std::string>{"Gain"});
}

TEST(FreeTypeText, LightTextIsDrawnFuller) {
    // Black gives exponent 1, white gives 0.45, and this grey gives a value between the two.
    EXPECT_DOUBLE_EQ(FreeTypeText::coverageGamma(Color(0, 0, 0)), 1.0);
    EXPECT_NEAR(FreeTypeText::coverageGamma(Color(255, 255, 255)), 0.45, 1e-9);
    EXPECT_NEAR(FreeTypeText::coverageGamma(Color(100, 100, 100)), std::pow(0.45, 6.0 / 15.0), 1e-9);
    FreeTypeText dark, light;
    dark.setText("Level");
    light.setText("Level");
    dark.setStyle(styleOf(9.0f, Color(0, 0, 0)));
    light.setStyle(styleOf(9.0f, Color(255, 255, 255)));
    const Bitmap& d = dark.rendering();
    const Bitmap& l = light.rendering();
    ASSERT_EQ(d.width(), l.width());
    // The light text must carry at least 10 % more total alpha than the dark text.
    EXPECT_GT(inkOf(l), inkOf(d) * 11 / 10);
    // Fully covered pixels stay fully opaque either way; empty ones stay empty.
    for (std::size_t i = 0; i < d.pixels().size(); ++i) {
        const int a = int(d.pixels()[i] >> 24), b = int(l.pixels()[i] >> 24);
        // A gamma below 1 raises partial coverage but leaves zero at zero, which the loop checks
        // per pixel.
        ASSERT_GE(b, a);
        if (a == 0) {
            ASSERT_EQ(b, 0);
        }
    }
}

TEST(FreeTypeText, RebuildsOnlyOnChangeAndSurvivesBadInput) {
    FreeTypeText text;
    text.setText("abc");
    text.setStyle(styleOf(9.0f));
    const Bitmap* first = &text.rendering();
    const std::uint32_t* pixels = first->pixels().data();
    text.setText("abc");
    text.setStyle(styleOf(9.0f));
    // Setting equal text and style again must keep the same pixel buffer, which shows that no
    // rebuild happened.
    EXPECT_EQ(text.rendering().pixels().data(), pixels);
    Bitmap target(100, 60);
    Canvas scaled(target, 2.0f);
    text.draw(scaled, Point{1, 1}, 255); // takes the canvas's scale
    // Drawing on a scale-2 canvas re-renders at 9 points × 2, which is 24 pixels high.
    EXPECT_GT(text.rendering().height(), 20);

    // Each string is malformed or empty. Measuring must still succeed with a width that is not
    // negative.
    for (const char* bad : {"\xFF\xFE", "a\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", ""}) {
        text.setText(bad);
        const Point size = text.measuredSize();
        EXPECT_GE(size.x, 0.0f);
    }
    text.setText("\xFF");
    // A lone invalid byte is replaced by one fixed three-byte sequence.
    EXPECT_EQ(text.lines()[0], "\xEF\xBF\xBD");
    text.setText("line one\nline two");
    EXPECT_EQ(text.lines().size(), 2u);
    TextStyle tiny = styleOf(0.5f);
    text.setStyle(tiny);
    // Points are truncated before scaling, so 0.5 points becomes 0 and the width is 0.
    EXPECT_EQ(text.measuredSize().x, 0.0f);
}

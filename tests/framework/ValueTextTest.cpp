/*
 * Checks ValueText's conversions between values and text. It covers number formatting with
 * printf-style and '*' formats, frequency, decibel, time and note texts, and parsing note names
 * into log2 of frequency. It also covers shortening labels to a length limit and reading numbers
 * without depending on the locale. Each test runs a table of inputs against the expected strings
 * or values.
 */
#include "framework/ValueText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

// '*2f' keeps three significant digits, down to zero decimals: 1.23, 12.3, 123. 9.996 rounds up to
// 10.0 and loses a decimal. Rounded zeros print with no sign, and infinities print as INF.
TEST(ValueText, FormatNumber) {
    struct Case {
        float x;
        const char* format;
        const char* text;
    } cases[] = {
        {1.234f, "*2f", "1.23"},    {12.34f, "*2f", "12.3"},
        {123.4f, "*2f", "123"},     {-12.34f, "*2f", "-12.3"},
        {9.996f, "*2f", "10.0"},    {3.0f, "*+2f", "+3.00"},
        {-0.004f, "%.2f", "0.00"},  {0.004f, "%+.2f", "0.00"},
        {-0.006f, "%.2f", "-0.01"}, {INFINITY, "%.2f", "INF"},
        {-INFINITY, "*2f", "-INF"}, {1e30f, "%.0f", "1000000015047466219876688855040"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueText::formatNumber(c.x, c.format), c.text) << c.x << " " << c.format;
}

// Frequencies show five significant digits (50.000, 440.00, 1000.0, 12000), and 9999.96 rounds up
// into the five-digit form 10000. Decibels of -179.95 print -INF while -179.85 keeps its value,
// and positive decibels get a plus sign. Times of 1000 ms and more switch to seconds with three
// decimals.
TEST(ValueText, FrequencyDecibelAndTimeTexts) {
    EXPECT_EQ(ValueText::formatFrequency(440.0f), "440.00");
    EXPECT_EQ(ValueText::formatFrequency(1000.0f), "1000.0");
    EXPECT_EQ(ValueText::formatFrequency(12000.0f), "12000");
    EXPECT_EQ(ValueText::formatFrequency(50.0f), "50.000");
    EXPECT_EQ(ValueText::formatFrequency(9999.96f), "10000");

    EXPECT_EQ(ValueText::formatDecibels(3.0f), "+3.00");
    EXPECT_EQ(ValueText::formatDecibels(-12.5f), "-12.50");
    EXPECT_EQ(ValueText::formatDecibels(0.0f), "0.00");
    EXPECT_EQ(ValueText::formatDecibels(-179.95f), "-INF");
    EXPECT_EQ(ValueText::formatDecibels(-179.85f), "-179.85");
    EXPECT_EQ(ValueText::formatDecibels(12.345f, 2, true), "+12.3");

    EXPECT_EQ(ValueText::formatTime(12.34f), "12.34 ms");
    EXPECT_EQ(ValueText::formatTime(150.0f), "150.0 ms");
    EXPECT_EQ(ValueText::formatTime(1500.0f), "1.500 sec");
}

// formatNote takes log2 of the frequency, so 8.78136 is about log2 of 440, which is A4. The second
// field is cents, for example -12 for a pitch 12 cents flat.
TEST(ValueText, NoteTextAndNoteNames) {
    EXPECT_EQ(ValueText::formatNote(8.78136f), "A4 +00");
    EXPECT_EQ(ValueText::formatNote(std::log2(261.6256f)), "C4 +00");
    EXPECT_EQ(ValueText::formatNote(std::log2(440.0f * std::exp2(-0.12f / 12.0f))), "A4 -12");
    EXPECT_EQ(ValueText::formatNote(std::log2(16.3516f)), "C0 +00");
    EXPECT_EQ(ValueText::formatNote(std::log2(8.6620f)), "C#-1 +00");

    struct Case {
        const char* text;
        float hz;
    } cases[] = {
        {"A4", 440.0f},
        {"C4", 261.63f},
        {"a4+20", 440.0f * std::exp2(20.0f / 1200.0f)},
        {"A#5 + 20", 932.33f}, // the sign is not followed by a digit: no cents
        {"Bb3", 233.08f},
        {"BB3", 233.08f},
        {"  e", 329.63f}, // no octave: octave 4
        {"C-1", 8.176f},
        {"G#2 -50", 103.83f * std::exp2(-50.0f / 1200.0f)},
    };
    // Letters match in either case, a second B after the note letter is read as flat, leading
    // spaces are skipped, and a missing octave means 4. Cents need a digit right after the sign.
    // Results are compared in Hz with a relative tolerance of 2e-4.
    for (const Case& c : cases) {
        float octave = 0.0f;
        ASSERT_TRUE(ValueText::parseNoteName(c.text, octave)) << c.text;
        EXPECT_NEAR(std::exp2(octave), c.hz, c.hz * 2e-4) << c.text;
    }
    // On failure the output is left untouched, which the 123 sentinel checks.
    for (const char* bad : {"", "   ", "H4", "#4", "4A"}) {
        float octave = 123.0f;
        EXPECT_FALSE(ValueText::parseNoteName(bad, octave)) << bad;
        EXPECT_EQ(octave, 123.0f);
    }
}

TEST(ValueText, ShortText) {
    struct Case {
        const char* text;
        int max;
        const char* shortened;
    } cases[] = {
        {"Low Shelf", 0, "Low Shelf"},
        {"Low Shelf", 9, "Low Shelf"},
        {"Low Shelf", 7, "LoShelf"},
        {"Low Shelf", 2, "LS"},
        {"High Cut", 5, "HiCut"},
        {"Band Pass", 2, "BP"},
        {"Filter Frequency", 10, "Fil Freq"},
        {"Band 12 Frequency", 8, "B12 Freq"},
        {"Side Chain Gain", 6, "SCGain"},
        {"Output Level", 6, "OLevel"},
        {"Output Level", 4, "OLvl"},
        {"Left (or Mid)", 5, "L(Md"},
        {"12 dB/oct", 5, "12dB/"},
    };
    // A limit of 0, or one at least as long as the text, returns the text as it is; a positive
    // limit is never exceeded.
    for (const Case& c : cases) {
        std::string s = ValueText::shortText(c.text, c.max);
        EXPECT_EQ(s, c.shortened) << c.text << " to " << c.max;
        if (c.max > 0) {
            EXPECT_LE(s.size(), static_cast<size_t>(c.max));
        }
    }
}

TEST(ValueText, ReadNumberFollowsStrtodWithoutLocale) {
    struct Case {
        const char* text;
        size_t used;
        double value;
    } cases[] = {
        {"2.5k", 3, 2.5},    {"  -3", 4, -3.0}, {"+ 20", 0, 0.0}, {".5", 2, 0.5},         {"5.", 2, 5.0},
        {"1e3x", 3, 1000.0}, {"k", 0, 0.0},     {"", 0, 0.0},     {"-inf", 4, -INFINITY},
    };
    // readNumber returns how many characters it used, leading spaces included, and 0 when no
    // number starts the text; the value is compared only when something was read.
    for (const Case& c : cases) {
        double v = 0.0;
        EXPECT_EQ(ValueText::readNumber(c.text, v), c.used) << c.text;
        if (c.used) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // An overflowing exponent still counts as read and yields HUGE_VAL.
    double huge = 0.0;
    EXPECT_GT(ValueText::readNumber("1e999", huge), 0u);
    EXPECT_EQ(huge, HUGE_VAL);

    // readWholeInteger accepts spaces around the digits but fails on any other trailing text and
    // on an empty string.
    long i = 0;
    EXPECT_TRUE(ValueText::readWholeInteger(" 3 ", i));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(ValueText::readWholeInteger("3x", i));
    EXPECT_FALSE(ValueText::readWholeInteger("", i));
}

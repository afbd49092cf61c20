/*
 * Checks the pure translation helpers from X11 input and resources to the GUI layer's values, with
 * no X server needed. The tests cover modifier and button state to flags, scale rounding, resource
 * parsing, wheel buttons to notches and distances, keysyms to key codes and code points, UTF-8
 * cleanup, file URI lists and the double-click test. Each case feeds literal input and compares it
 * with the exact expected output, so the tables double as a specification of the rounding steps
 * and rejection rules.
 */
#include "platform/linux/gui/X11Translate.h"

#include <gtest/gtest.h>

using namespace gui;
using namespace gui::x11;

TEST(X11Translate, FlagsFromModifierAndButtonState) {
    struct Case {
        // Each case pairs a raw X state mask with the flag set it must give. Bits 0, 2 and 3 are
        // Shift, Control and Mod1, and bits 8 to 10 are buttons 1 to 3.
        unsigned state, flags;
    } cases[] = {
        {0, 0},
        {1u << 0, kShift},
        {1u << 3, kAlt}, // Mod1
        {1u << 2, kCtrl},
        {1u << 8, kLeft},
        {1u << 10, kRight}, // Button3
        {1u << 9, kMiddle}, // Button2
        {(1u << 0) | (1u << 2) | (1u << 8), kShift | kCtrl | kLeft},
        {1u << 4, 0}, // Num Lock (Mod2) is no flag
    };
    for (const Case& c : cases)
        EXPECT_EQ(flagsFromState(c.state), c.flags) << c.state;
}

// Results are capped to the range 1 to 3. Steps run in quarters from 1 to 2.5, then jump straight
// to 3: 2.6 stays at 2.5, while 2.61 becomes 3 and 8 is capped at 3. A value goes up to the next
// quarter only a little past a step: 1.2 stays at 1, while 1.21 becomes 1.25.
TEST(X11Translate, ScaleStepsAndHostScales) {
    struct Case {
        float in, out;
    } cases[] = {{0.5f, 1},  {1.2f, 1},      {1.21f, 1.25f}, {1.4f, 1.25f}, {1.5f, 1.5f}, {1.61f, 1.75f},
                 {1.81f, 2}, {2.21f, 2.25f}, {2.41f, 2.5f},  {2.6f, 2.5f},  {2.61f, 3},   {8, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(roundScaleStep(c.in), c.out) << c.in;
    // A host scale outside the usable range, whether 100 or 0.2, gives 0 so the caller can fall
    // back to another source.
    EXPECT_EQ(hostScaleOrZero(100.0f), 0.0f); // an old host's "100 means 1.0"
    EXPECT_EQ(hostScaleOrZero(0.2f), 0.0f);
    EXPECT_EQ(hostScaleOrZero(2.0f), 2.0f);
}

TEST(X11Translate, XftDpiAndNumericResources) {
    // The dpi is found among other resource lines. A missing key, a non-number, an absurd value or
    // a longer key such as Xft.dpiX all give 0.
    EXPECT_EQ(xftDpiFromResources("Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n"), 144.0f);
    EXPECT_EQ(xftDpiFromResources("Xft.dpi: 120.5"), 120.5f);
    EXPECT_EQ(xftDpiFromResources(""), 0.0f);
    EXPECT_EQ(xftDpiFromResources("Xft.dpi:\tlots\n"), 0.0f);
    EXPECT_EQ(xftDpiFromResources("Xft.dpi:\t1e9\n"), 0.0f);
    EXPECT_EQ(xftDpiFromResources("Xft.dpiX:\t144\n"), 0.0f);
    EXPECT_EQ(intResource("*multiClickTime:\t250\n", "*multiClickTime", 400), 250);
    // A negative integer resource falls back to the default of 400.
    EXPECT_EQ(intResource("*multiClickTime:\t-5\n", "*multiClickTime", 400), 400);
}

TEST(X11Translate, WheelButtonsBecomeNotchesAndDistances) {
    // Buttons 4 and 5 are vertical and 6 and 7 horizontal. A vertical notch moves 30 and a
    // horizontal one 25, and other flags such as kLeft pass through.
    auto up = wheelFromButton(4, kLeft);
    ASSERT_TRUE(up);
    EXPECT_FALSE(up->horizontal);
    EXPECT_EQ(up->notches, 1.0f);
    EXPECT_EQ(up->distance, Point(0, 30));
    EXPECT_EQ(up->flags, unsigned(kLeft));
    auto down = wheelFromButton(5, 0);
    EXPECT_EQ(down->distance, Point(0, -30));
    // Shift+Ctrl turns the vertical wheel horizontal and both flags go.
    auto sideways = wheelFromButton(5, kShift | kCtrl | kAlt);
    EXPECT_TRUE(sideways->horizontal);
    EXPECT_EQ(sideways->distance, Point(-25, 0));
    EXPECT_EQ(sideways->flags, unsigned(kAlt));
    // Shift alone stays vertical.
    EXPECT_FALSE(wheelFromButton(4, kShift)->horizontal);
    EXPECT_EQ(wheelFromButton(6, 0)->distance, Point(25, 0));
    EXPECT_EQ(wheelFromButton(7, 0)->distance, Point(-25, 0));
    EXPECT_FALSE(wheelFromButton(1, 0));
    // Speed is notches per millisecond, with the interval clamped to 10 to 500 ms. So 1/10 = 0.1,
    // 1/100 = 0.01 and -1/500 = -0.002.
    EXPECT_FLOAT_EQ(wheelSpeed(1, 2), 0.1f); // clamped to 10 ms
    EXPECT_FLOAT_EQ(wheelSpeed(1, 100), 0.01f);
    EXPECT_FLOAT_EQ(wheelSpeed(-1, 9000), -0.002f); // clamped to 500 ms
}

TEST(X11Translate, KeysAndCharacters) {
    // Special keysyms map to small nonzero key codes, and an ordinary letter maps to 0.
    EXPECT_EQ(keyCodeOfKeysym(0xff1b), 9);
    EXPECT_EQ(keyCodeOfKeysym(0xff57), 8);
    EXPECT_EQ(keyCodeOfKeysym(0xff50), 7);
    EXPECT_EQ(keyCodeOfKeysym(0xff51), 4);
    EXPECT_EQ(keyCodeOfKeysym(0xff52), 2);
    EXPECT_EQ(keyCodeOfKeysym(0xff53), 5);
    EXPECT_EQ(keyCodeOfKeysym(0xff54), 3);
    EXPECT_EQ(keyCodeOfKeysym(0xffff), 6);
    EXPECT_EQ(keyCodeOfKeysym('a'), 0);
    EXPECT_EQ(codePointOfKeysym('a'), U'a');
    EXPECT_EQ(codePointOfKeysym(0xe9), U'\u00e9');
    EXPECT_EQ(codePointOfKeysym(0x010020ac), U'\u20ac');
    // A keysym in the Unicode range that names a surrogate yields 0, as does a function keysym.
    EXPECT_EQ(codePointOfKeysym(0x0100d800), 0u); // a surrogate is no character
    EXPECT_EQ(codePointOfKeysym(0xff0d), 0u);     // Return
}

TEST(X11Translate, Utf8DecodingReplacesInvalidSequences) {
    EXPECT_EQ(sanitizeUtf8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb5"),
              "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb5");
    // Each malformed sample must begin with the three UTF-8 bytes of U+FFFD. An embedded NUL is
    // kept, as checked below.
    const std::string bad[] = {"\xff", "\xc3", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
    for (const std::string& s : bad) {
        std::string clean = sanitizeUtf8(s);
        EXPECT_EQ(clean.substr(0, 3), "\xef\xbf\xbd") << s.size();
    }
    EXPECT_EQ(sanitizeUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(X11Translate, FirstLocalFileOfUriList) {
    // Only the first usable entry counts, with its percent escapes decoded. Comment lines are
    // skipped, the scheme is case-insensitive, and the host may be empty or localhost.
    EXPECT_EQ(firstFileOfUriList("file:///home/u/My%20Song.wav\r\nfile:///tmp/b.wav\r\n"),
              "/home/u/My Song.wav");
    EXPECT_EQ(firstFileOfUriList("# comment\nfile://localhost/tmp/a%25b\n"), "/tmp/a%b");
    EXPECT_EQ(firstFileOfUriList("FILE:///x"), "/x");
    EXPECT_EQ(firstFileOfUriList("file:///tmp/%C3%A9t%C3%A9"), "/tmp/\xc3\xa9t\xc3\xa9");
    // Other schemes, other hosts, an encoded NUL, bad or cut-off escapes, empty input and bare
    // paths all give an empty result.
    const char* refused[] = {"http://example.org/a.wav",
                             "file://otherhost/a",
                             "file:///a%00b",
                             "file:///a%zz",
                             "file:///a%2",
                             "",
                             "file:",
                             "/plain/path"};
    for (const char* uri : refused)
        EXPECT_EQ(firstFileOfUriList(uri), "") << uri;
}

TEST(X11Translate, DoubleClickWithinTimeAndDistance) {
    // An offset of (3, 4) passes a limit of 4 although its straight-line distance is 5, so the
    // limit applies per axis. A time of 401 against 400 is too late.
    EXPECT_TRUE(isDoubleClick(300, {10, 10}, {13, 14}, 400, 4));
    EXPECT_FALSE(isDoubleClick(401, {10, 10}, {10, 10}, 400, 4));
    EXPECT_FALSE(isDoubleClick(100, {10, 10}, {15, 10}, 400, 4));
}

/*
 * Checks how VersionInfo reads version texts, using a table of cases. Each text is parsed, and for
 * every accepted one the major, minor, build and beta numbers, the press-preview flag and the
 * formatted text are compared. A second test pins this module's own version text and its formatted
 * form, and checks that a default-constructed VersionInfo is unset.
 */
#include "framework/VersionInfo.h"

#include <gtest/gtest.h>

TEST(VersionInfo, ReadsVersionTexts) {
    struct Case {
        const char* text;
        bool set;
        // The two digits after the point are minor then build, so "12.05" gives minor 0 and build
        // 5. A beta number keeps at most two digits, so "beta 123" yields 12.
        int major, minor, build, beta;
        bool press;
        // The expected text(), null for refused texts, whose fields are never compared.
        const char* shown;
    } cases[] = {
        {"2.30", true, 2, 3, 0, 0, false, "2.3.0"},
        {"2.31", true, 2, 3, 1, 0, false, "2.3.1"},
        {"12.05", true, 12, 0, 5, 0, false, "12.0.5"},
        {"2.3", true, 2, 3, 0, 0, false, "2.3.0"}, // a lone minor digit is still read
        {"2", true, 2, 0, 0, 0, false, "2.0.0"},
        {"3.10 beta 7", true, 3, 1, 0, 7, false, "3.1.0 beta 7"},
        {"3.1 beta 123", true, 3, 1, 0, 12, false, "3.1.0 beta 12"},
        {"2.30 press", true, 2, 3, 0, 0, true, "2.3.0 (press preview)"},
        {"2.30 beta 2 press", true, 2, 3, 0, 2, true, "2.3.0 beta 2 (press preview)"},
        {"0.90", false, 0, 0, 0, 0, false, nullptr},
        {"-1.00", false, 0, 0, 0, 0, false, nullptr},
        {"2.x0", false, 0, 0, 0, 0, false, nullptr},
        {"abc", false, 0, 0, 0, 0, false, nullptr},
        {"", false, 0, 0, 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        VersionInfo v(c.text);
        // ASSERT stops the whole test at the first disagreement, so the field checks never run on
        // a version whose set state is wrong.
        ASSERT_EQ(v.isSet(), c.set) << c.text;
        if (!c.set) continue;
        EXPECT_EQ(v.majorNumber(), c.major) << c.text;
        EXPECT_EQ(v.minorNumber(), c.minor) << c.text;
        EXPECT_EQ(v.buildNumber(), c.build) << c.text;
        EXPECT_EQ(v.betaNumber(), c.beta) << c.text;
        EXPECT_EQ(v.pressPreview(), c.press) << c.text;
        EXPECT_EQ(v.text(), c.shown) << c.text;
    }
}

TEST(VersionInfo, ThisModuleIsVersion230) {
    VersionInfo v = VersionInfo::ofThisModule();
    EXPECT_EQ(VersionInfo::moduleVersionText(), "2.30");
    EXPECT_EQ(v.text(), "2.3.0");
    EXPECT_FALSE(VersionInfo().isSet());
}

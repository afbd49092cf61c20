/*
 * Checks StereoPanParameter's text handling: a pan value in [−1, 1] is shown as two channel
 * attenuations in dB. At −0.5 the right is cut by 6.02 dB, and ±1 silences one side. Once a
 * channel-mode parameter at value 1 is attached, the labels become Mid and Side. Short texts
 * shrink with the allowed width, and parsing reads the various forms back, leaving the value
 * untouched when it fails.
 */
#include "dsp/StereoPanParameter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/IndexedPluginParameter.h"

namespace {

TEST(StereoPanParameter, TextsShowTwoAttenuations) {
    StereoPanParameter pan(nullptr, "Output Pan");
    EXPECT_EQ(pan.formatText(0.0f), "Left: 0 dB / Right: 0 dB");
    EXPECT_EQ(pan.formatText(-0.5f), "Left: 0 dB / Right: -6.02 dB");
    EXPECT_EQ(pan.formatText(1.0f), "Left: -INF dB / Right: 0 dB");
    EXPECT_EQ(pan.formatText(-1.0f), "Left: 0 dB / Right: -INF dB");

    IndexedPluginParameter<int> mode(nullptr, "Channel Mode");
    mode.define(0, 1, 1);
    pan.setChannelModeParameter(&mode);
    EXPECT_EQ(pan.formatText(0.5f), "Mid: -6.02 dB / Side: 0 dB");
}

TEST(StereoPanParameter, ShortTextsShrinkInStages) {
    StereoPanParameter pan(nullptr, "Output Pan");
    const struct {
        float pan;
        int width;
        const char* text;
    } cases[] = {
        {-0.5f, 0, "Left: 0 dB / Right: -6.02 dB"},
        {-0.5f, 24, "L: 0 dB / R: -6.02 dB"},
        {-0.5f, 12, "L:0/R:-6.02"},
        {-0.5f, 8, "R:-6.02"},
        {0.5f, 8, "L:-6.02"},
        {0.0f, 6, "0/0"},
        {-0.5f, 4, "R:-6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pan.formatShortText(c.pan, c.width), c.text) << c.width;
}

TEST(StereoPanParameter, ParsesAttenuations) {
    StereoPanParameter pan(nullptr, "Output Pan");
    float p = 7.0f;
    ASSERT_TRUE(pan.parseText("Left: 0 dB / Right: -6.02 dB", p));
    EXPECT_NEAR(p, -0.5f, 1e-3f);
    ASSERT_TRUE(pan.parseText("-6.0206/0", p));
    EXPECT_NEAR(p, 0.5f, 1e-4f);
    // A channel letter with a positive number reads as that channel's attenuation: R 6.0206 gives
    // the same −0.5 as R −6.02.
    ASSERT_TRUE(pan.parseText("R 6.0206", p));
    EXPECT_NEAR(p, -0.5f, 1e-4f);
    ASSERT_TRUE(pan.parseText("L:-INF", p));
    EXPECT_FLOAT_EQ(p, 1.0f);
    ASSERT_TRUE(pan.parseText("0/0", p));
    EXPECT_FLOAT_EQ(p, 0.0f);
    p = 0.25f;
    // Rejected because a pan value cuts only one side, so at most one attenuation may be nonzero.
    EXPECT_FALSE(pan.parseText("-3/-3", p)) << "both channels attenuated";
    EXPECT_FALSE(pan.parseText("-3", p)) << "which channel?";
    EXPECT_FALSE(pan.parseText("L:abc", p));
    EXPECT_FALSE(pan.parseText("", p));
    EXPECT_FLOAT_EQ(p, 0.25f) << "a failed parse leaves the value alone";
}

} // namespace

/*
 * Tests FloatPluginParameter using six parameter shapes that share one ParameterTestOwner. It
 * checks registration order, conversions between plain, working, normalized and display values,
 * clamping and change reporting in setPlain, text formatting and parsing, and relative scaling.
 * Each parameter registers with the owner as it is constructed, so the order of the fixture's
 * members fixes their indices. A change made through setPlain goes to the owner's change log and
 * to each listener, and listeners receive the working value rather than the plain one.
 */
#include "framework/FloatPluginParameter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/FloatPluginParameterUnit.h"
#include "tests/framework/ParameterTestOwner.h"
#include "tests/support/RealtimeGuard.h"

namespace {

// Working taper for Q. Plain 0 gives 1/40, plain 0.5 gives 1 and plain 1 gives 40, so equal plain
// steps are equal ratios of Q.
float qTaper(float p) {
    return std::pow(40.0f, 2.0f * p - 1.0f);
}
// Inverts qTaper: solving q = 40^(2p - 1) for p gives p = ln q / (2 ln 40) + 0.5, and the constant
// is that 1 / (2 ln 40). For example, q = 1 gives 0.5.
float qTaperInverse(float q) {
    return std::log(q) * 0.13554251f + 0.5f;
}
float times100(float x) {
    return x * 100.0f;
}
float over100(float x) {
    return x * 0.01f;
}
float gainToDB(float g) {
    return DBParameterUnitBase::gainToDB(g);
}
// Undoes gainToDB so that level's display transform round-trips: 0 dB gives gain 1 and -6.02 dB
// gives about 0.5.
float dbToGain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// Listener that keeps every working value it is told about, in order, so tests can count
// notifications and check what was sent.
struct WorkingRecorder : TypedPluginParameter<float>::Listener {
    std::vector<float> values;
    void parameterValueChanged(float v, TypedPluginParameter<float>&) override { values.push_back(v); }
};

// The parameter shapes the product uses, on one owner.
class FloatParameterTest : public ::testing::Test {
protected:
    // Frequency's plain value is log2 of Hz. The tests read 9.965784 as 1000 Hz, and parsing
    // clamps to a range of 10 Hz to 30000 Hz.
    FloatParameterTest() {
        frequency.define(3.321928f, 14.872674f, 9.965784f);
        frequency.setUnit(&ExpFreqParameterUnit::instance());
        gain.define(-30.0f, 30.0f, 0.0f);
        gain.setUnit(&DBParameterUnit::instance());
        q.define(0.0f, 1.0f, 0.5f);
        q.setTaper(&qTaper, &qTaperInverse);
        scale.define(0.0f, 2.0f, 1.0f);
        scale.setUnit(&PercentParameterUnit::instance());
        // Scale is stored as a factor from 0 to 2 but shown through times100, so a plain value of
        // 1.0 displays as 100 percent.
        scale.setDisplayTransform(&times100, &over100);
        range.define(-90.0f, 0.0f, -60.0f);
        level.define(0.0f, 4.0f, 1.0f); // a linear gain shown in dB
        level.setUnit(&DBParameterUnit::instance());
        level.setDisplayTransform(&gainToDB, &dbToGain);
    }

    // Records a parse failure against the parameter's name and text. On failure the -12345
    // sentinel comes back unchanged, so the caller's expectations fail as well.
    float parsed(const FloatPluginParameter& p, const char* text) {
        float plain = -12345.0f;
        EXPECT_TRUE(p.parseText(text, plain)) << p.name() << ": " << text;
        return plain;
    }

    // Declared before the parameters so that it exists when their constructors register with it.
    // The six declarations below take indices 0 to 5 in this order.
    ParameterTestOwner owner;
    FloatPluginParameter frequency{&owner, "Band 1 Frequency"};
    FloatPluginParameter gain{&owner, "Band 1 Gain"};
    FloatPluginParameter q{&owner, "Band 1 Q"};
    FloatPluginParameter scale{&owner, "Gain Scale"};
    FloatPluginParameter range{&owner, "Range"};
    FloatPluginParameter level{&owner, "Level"};
};

} // namespace

TEST_F(FloatParameterTest, RegistersInConstructionOrder) {
    EXPECT_EQ(frequency.index(), 0);
    EXPECT_EQ(level.index(), 5);
    EXPECT_EQ(owner.parameterCount(), 6);
    EXPECT_EQ(owner.parameterAt(2), &q);
    EXPECT_EQ(q.hostName(), "Band 1 Q");
    EXPECT_EQ(q.stepped(), 0);
    EXPECT_TRUE(q.automatable());
    // A parameter built with a null owner gets index -1 and still keeps its own value when set.
    FloatPluginParameter orphan(nullptr, "Orphan");
    EXPECT_EQ(orphan.index(), -1);
    orphan.setPlain(0.5f, 0); // no owner to tell
    EXPECT_EQ(orphan.currentPlain(), 0.5f);
}

TEST_F(FloatParameterTest, DomainConversions) {
    EXPECT_NEAR(frequency.displayFromPlain(9.965784f), 1000.0f, 0.01f);
    EXPECT_NEAR(frequency.plainFromDisplay(440.0f), std::log2(440.0f), 1e-5f);
    EXPECT_FLOAT_EQ(frequency.workingFromPlain(9.0f), 9.0f);
    EXPECT_FLOAT_EQ(frequency.normalizedFromPlain(3.321928f), 0.0f);
    EXPECT_FLOAT_EQ(frequency.plainFromNormalized(1.0f), 14.872674f);

    // With the Q taper the working value is the Q itself: plain 0, 0.5 and 1 give 0.025, 1 and 40.
    EXPECT_NEAR(q.workingFromPlain(0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(q.workingFromPlain(0.0f), 0.025f, 1e-6f);
    EXPECT_NEAR(q.workingFromPlain(1.0f), 40.0f, 1e-4f);
    EXPECT_NEAR(q.plainFromWorking(40.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(q.plainFromDisplay(q.displayFromPlain(0.3f)), 0.3f, 1e-6f);

    EXPECT_FLOAT_EQ(scale.displayFromPlain(0.5f), 50.0f);
    EXPECT_FLOAT_EQ(scale.plainFromDisplay(150.0f), 1.5f);
    EXPECT_FLOAT_EQ(gain.normalizedFromPlain(0.0f), 0.5f);

    // The display value is computed from the working value, not the plain one. Plain 3 gives
    // working 3*2 + 1 = 7, then display 7*10 - 5 = 65, and plainFromDisplay reverses both steps.
    FloatPluginParameter shifted(nullptr, "Shifted");
    shifted.setWorkingScale(2.0f, 1.0f);
    shifted.setDisplayScale(10.0f, -5.0f);
    EXPECT_FLOAT_EQ(shifted.workingFromPlain(3.0f), 7.0f);
    EXPECT_FLOAT_EQ(shifted.displayFromPlain(3.0f), 65.0f);
    EXPECT_FLOAT_EQ(shifted.plainFromDisplay(65.0f), 3.0f);
}

TEST_F(FloatParameterTest, SetPlainClampsIgnoresTinyChangesAndReportsFlags) {
    WorkingRecorder heard;
    q.addListener(&heard);
    // 2.0 is above q's range of 0 to 1, so it clamps to 1. That is a change from the default 0.5,
    // so it is logged as the first change.
    q.setPlain(2.0f, 0);
    EXPECT_EQ(q.currentPlain(), 1.0f);
    q.setPlain(1.0f + 1e-7f, 0); // within float epsilon: nothing
    // NaN leaves the value at 1. Of the four calls, only the first and the last reach the owner.
    q.setPlain(NAN, 0);
    EXPECT_EQ(q.currentPlain(), 1.0f);
    // -1 clamps to 0. kHostKnows appears as flags value 1 in the owner's second change entry.
    q.setPlain(-1.0f, AbstractPluginParameter::kHostKnows);
    ASSERT_EQ(owner.changeCount, 2);
    EXPECT_EQ(owner.changes[0].index, q.index());
    EXPECT_EQ(owner.changes[0].plain, 1.0f);
    EXPECT_EQ(owner.changes[0].flags, 0);
    EXPECT_EQ(owner.changes[1].plain, 0.0f);
    EXPECT_EQ(owner.changes[1].flags, 1);
    // Listeners hear the working value (the Q itself).
    ASSERT_EQ(heard.values.size(), 2u);
    EXPECT_NEAR(heard.values[0], 40.0f, 1e-4f);
    EXPECT_NEAR(heard.values[1], 0.025f, 1e-6f);

    q.removeListener(&heard);
    q.setPlain(0.5f, 0);
    EXPECT_EQ(heard.values.size(), 2u);
}

TEST_F(FloatParameterTest, ValueAssignableListenerReceivesWorkingValue) {
    // A LimitedProperty works as a listener as well. Scale has only a display transform, so its
    // working value equals the plain value and 0.5 arrives unchanged.
    LimitedProperty<float> bandScale(nullptr, 1.0f, 0.0f, 2.0f);
    scale.addListener(&bandScale);
    scale.setPlain(0.5f, 0);
    EXPECT_EQ(bandScale.value(), 0.5f);
}

TEST_F(FloatParameterTest, SetPlainAndNotifyNeitherAllocateNorLock) {
    // RealtimeGuard counts allocations and lock calls between its construction and disarm. Without
    // interposer support it cannot count them, so the test is skipped.
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no interposers in this build";
    WorkingRecorder heard;
    // Reserved beforehand so that push_back inside the listener does not allocate while the guard
    // is counting.
    heard.values.reserve(16);
    gain.addListener(&heard);
    RealtimeGuard guard;
    for (int i = 0; i < 8; ++i)
        gain.setPlain(static_cast<float>(i), i & 1);
    guard.disarm();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
    EXPECT_EQ(heard.values.size(), 7u); // the first set (0) did not change the value
}

TEST_F(FloatParameterTest, FormatText) {
    struct Case {
        const FloatPluginParameter* p;
        float plain;
        const char* text;
    } cases[] = {
        {&frequency, 9.965784f, "1000.0 Hz"},
        {&frequency, std::log2(440.0f), "440.00 Hz"},
        {&frequency, std::log2(12000.0f), "12000 Hz"},
        {&gain, 3.0f, "+3.00 dB"},
        {&gain, -12.5f, "-12.50 dB"},
        {&gain, -0.001f, "0.00 dB"},
        {&q, 0.5f, "1.000"},
        {&scale, 1.0f, "100%"},
        {&scale, 0.5f, "50.0%"},
        {&range, -60.0f, "-60.000"},
        {&level, 0.0f, "-INF dB"},
        {&level, 1.0f, "0.00 dB"},
    };
    // The number of decimals depends on the magnitude: 1000 Hz shows one, 440 Hz two and 12000 Hz
    // none. -0.001 dB rounds to 0.00 with no sign, and level's linear 0 shows as -INF dB.
    for (const Case& c : cases)
        EXPECT_EQ(c.p->formatText(c.plain), c.text) << c.p->name();

    // With 6 as the second argument the text leaves out the unit; with 0 it is the same as
    // formatText.
    EXPECT_EQ(frequency.formatShortText(9.965784f, 6), "1000.0");
    EXPECT_EQ(frequency.formatShortText(9.965784f, 0), "1000.0 Hz");

    FloatPluginParameter custom(nullptr, "Custom");
    // The custom formatter replaces only the number. The unit text is still added after a space.
    custom.setCustomFormatter([](float d) { return d < 0 ? std::string("L") : std::string("R"); });
    custom.setUnitText("side");
    EXPECT_EQ(custom.formatText(-1.0f), "L side");
}

// Typed text accepts k or K suffixes, comma decimals, note names, percentages of the normalized
// range, and gain factors ending in x or *. Values outside the range clamp. For example, 2x on
// gain gives 20*log10(2), about 6.0206 dB.
TEST_F(FloatParameterTest, ParseTypedText) {
    struct Case {
        const FloatPluginParameter* p;
        const char* text;
        float display; // expected display value of the parsed plain value
    } cases[] = {
        {&frequency, "2k", 2000.0f},
        {&frequency, "2 kHz", 2000.0f},
        {&frequency, "2,5k", 2500.0f},
        {&frequency, "2K", 2000.0f},
        {&frequency, "1.5k", 1500.0f},
        {&frequency, " 440 Hz", 440.0f},
        {&frequency, "440", 440.0f},
        {&frequency, "C4", 261.63f},
        {&frequency, "A4", 440.0f},
        {&frequency, "50%", std::exp2(3.321928f + 0.5f * (14.872674f - 3.321928f))},
        {&frequency, "5", 10.0f}, // clamped to the range
        {&frequency, "1e9 Hz", 30000.0f},
        {&gain, "50%", 0.0f},
        {&gain, "3 dB", 3.0f},
        {&gain, "-4.5db", -4.5f},
        {&gain, "2x", 6.0206f},
        {&gain, "0.5 *", -6.0206f},
        {&gain, "-40", -30.0f},
        {&gain, "-inf", -30.0f},
        {&scale, "50%", 50.0f},
        {&scale, "150", 150.0f},
        {&range, "9", -9.0f}, // an all-negative scale: typing 9 means -9
        {&range, "-100", -90.0f},
        {&q, "0.7", 0.7f},
    };
    for (const Case& c : cases) {
        // Each case compares the display value of the parsed plain value. The tolerance is 0.1
        // percent plus 0.001, which absorbs rounding in the log and taper conversions.
        float plain = parsed(*c.p, c.text);
        EXPECT_NEAR(c.p->displayFromPlain(plain), c.display, std::fabs(c.display) * 1e-3f + 1e-3f)
            << c.p->name() << ": " << c.text;
    }
}

TEST_F(FloatParameterTest, RejectedTextLeavesTheOutputUntouched) {
    struct Case {
        const FloatPluginParameter* p;
        const char* text;
    } cases[] = {
        {&frequency, "2 kg"}, {&frequency, ""}, {&frequency, "H4"}, {&gain, "3 Hz"},
        {&gain, "abc"},       {&gain, "nan"},   {&q, "1 dB"},       {&range, "+ 20"},
    };
    // Every rejected text must return false and leave the sentinel in place. This covers a wrong
    // unit, an empty string, an unknown note letter, nan and a spaced sign.
    for (const Case& c : cases) {
        float plain = -12345.0f;
        EXPECT_FALSE(c.p->parseText(c.text, plain)) << c.p->name() << ": " << c.text;
        EXPECT_EQ(plain, -12345.0f);
    }
}

TEST_F(FloatParameterTest, PrefixIsSkipped) {
    // After setPrefix, parsing accepts the prefix with spaces around it and also accepts plain
    // text without it.
    q.setPrefix("Q");
    EXPECT_NEAR(q.displayFromPlain(parsed(q, " Q 2")), 2.0f, 1e-4f);
    EXPECT_NEAR(q.displayFromPlain(parsed(q, "3")), 3.0f, 1e-4f);
}

TEST_F(FloatParameterTest, ScaleRelative) {
    // Proportional in the display domain: 4 dB moves to 2 dB when the reference goes from 6 to 3 dB.
    EXPECT_FLOAT_EQ(gain.scaleRelative(4.0f, 6.0f, 3.0f), 2.0f);
    // A reference at 0 dB cannot scale: shift instead.
    EXPECT_FLOAT_EQ(gain.scaleRelative(4.0f, 0.0f, 3.0f), 7.0f);
}

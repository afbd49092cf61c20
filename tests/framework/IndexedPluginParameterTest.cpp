/*
 * Tests a parameter whose plain value is an index within a range and whose typed value is an enum,
 * an int or a bool. The mapping can go through a value table and can have names for display and
 * parsing. The fixture gives four parameters to a ParameterTestOwner, which records each reported
 * change with its plain value and flags, plus a change count. Shape uses kShapes as its table, so
 * the index and the enum value differ: index 2 is LowCut, whose value is 3. AutoGain has one
 * segment pair.
 */
#include "framework/IndexedPluginParameter.h"

#include <gtest/gtest.h>
#include <vector>

#include "tests/framework/ParameterTestOwner.h"

namespace {

// The enum values skip 1, 4 and 9, so the tests can tell a table lookup apart from an identity
// mapping.
enum class Shape {
    HighCut = 0,
    LowShelf = 2,
    LowCut = 3,
    HighShelf = 5,
    TiltShelf = 6,
    Bell = 7,
    BandPass = 8,
    Notch = 10
};
enum class AutoGain { Off, Deprecated, On };

// The table order matches the order of names given to setValueNames, so index 0 is Bell, whose
// value is 7.
const Shape kShapes[] = {Shape::Bell,    Shape::LowShelf, Shape::LowCut,   Shape::HighShelf,
                         Shape::HighCut, Shape::Notch,    Shape::BandPass, Shape::TiltShelf};

struct ShapeRecorder : TypedPluginParameter<Shape>::Listener {
    std::vector<Shape> values;
    void parameterValueChanged(Shape v, TypedPluginParameter<Shape>&) override { values.push_back(v); }
};

class IndexedParameterTest : public ::testing::Test {
protected:
    IndexedParameterTest() {
        shape.setValueTable(kShapes, 8);
        shape.define(0, 7, Shape::Bell);
        shape.setValueNames("Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf");
        autoGain.define(0, 2, AutoGain::Off);
        autoGain.setValueNames("Off,On (Deprecated),On");
        // One pair, boundary 1 and key 0, as read back in the Segments test.
        autoGain.addSegment(1, 0);
        // The range starts at -1, below the usual zero origin, and -1 is also the default.
        solo.define(-1, 24, -1);
        bypass.define(0, 1, false);
        bypass.setValueNames("Not Bypassed,Bypassed");
    }

    ParameterTestOwner owner;
    IndexedPluginParameter<Shape> shape{&owner, "Band 1 Shape"};
    IndexedPluginParameter<AutoGain> autoGain{&owner, "Auto Gain"};
    IndexedPluginParameter<int> solo{&owner, "Solo Band"};
    IndexedPluginParameter<bool> bypass{&owner, "Bypass"};
};

} // namespace

TEST_F(IndexedParameterTest, IndexAndTableDomains) {
    EXPECT_EQ(shape.stepped(), 1);
    EXPECT_EQ(shape.defaultPlain(), 0.0f);
    EXPECT_EQ(shape.currentPlain(), 0.0f);
    EXPECT_EQ(shape.value(), Shape::Bell);
    // workingFromPlain maps an index to its table value. plainFromWorking goes the other way, and
    // a value missing from the table falls back to index 0.
    EXPECT_EQ(shape.workingFromPlain(2.0f), 3.0f);  // Low Cut has the value 3
    EXPECT_EQ(shape.plainFromWorking(10.0f), 5.0f); // Notch
    EXPECT_EQ(shape.plainFromWorking(4.0f), 0.0f);  // not in the table: the first index
    EXPECT_EQ(shape.displayFromPlain(3.0f), 3.0f);
    EXPECT_FLOAT_EQ(shape.normalizedFromPlain(7.0f), 1.0f);
    EXPECT_EQ(solo.minPlain(), -1.0f);
    EXPECT_FLOAT_EQ(solo.normalizedFromPlain(-1.0f), 0.0f);
    EXPECT_TRUE(bypass.hasValueNames());
    EXPECT_FALSE(solo.hasValueNames());
    EXPECT_TRUE(solo.isNumeric());

    struct Case {
        float normalized, plain;
    } cases[] = {{0.0f, 0},   {0.07f, 0}, {0.08f, 1}, {0.55f, 4},
                 {0.999f, 7}, {1.0f, 7},  {-1.0f, 0}, {2.0f, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(shape.plainFromNormalized(c.normalized), c.plain) << c.normalized;
}

TEST_F(IndexedParameterTest, SetPlainRoundsClampsAndReportsTheIndex) {
    ShapeRecorder heard;
    shape.addListener(&heard);
    shape.setPlain(2.0f, 0);
    // 1.9999 rounds to index 2. 99 is clamped to 7, and its flags of 1 reach the owner unchanged.
    // NaN records no change, so the count stays at 2 and the value stays TiltShelf.
    shape.setPlain(1.9999f, 0); // still index 2: nothing
    shape.setPlain(99.0f, 1);
    shape.setPlain(NAN, 0);
    ASSERT_EQ(owner.changeCount, 2);
    EXPECT_EQ(owner.changes[0].plain, 2.0f);
    EXPECT_EQ(owner.changes[1].plain, 7.0f);
    EXPECT_EQ(owner.changes[1].flags, 1);
    EXPECT_EQ(shape.value(), Shape::TiltShelf);
    // Listeners receive the enum value, not the index.
    EXPECT_EQ(heard.values, (std::vector<Shape>{Shape::LowCut, Shape::TiltShelf}));

    bypass.setPlain(1.0f, 0);
    EXPECT_TRUE(bypass.value());
    // -5 clamps to -1, which is already the current value, so the value stays -1.
    solo.setPlain(-5.0f, 0); // already at the minimum
    EXPECT_EQ(solo.value(), -1);
}

TEST_F(IndexedParameterTest, ValueAssignableListenerGetsTheTValue) {
    Property<float> slope(nullptr, 0.0f);
    ValueAssignableConverter<Shape, float> convert(&slope);
    shape.addListener(&convert);
    // Index 5 is Notch, whose table value 10 is converted to float and assigned to the property.
    shape.setPlain(5.0f, 0);
    EXPECT_EQ(slope.value(), 10.0f);
}

TEST_F(IndexedParameterTest, TextsAndParsing) {
    EXPECT_EQ(shape.formatText(1.0f), "Low Shelf");
    // Out-of-range plain values are clamped before a name is picked, so 40 shows as index 7.
    EXPECT_EQ(shape.formatText(40.0f), "Tilt Shelf");
    EXPECT_EQ(solo.formatText(-1.0f), "-1");
    EXPECT_EQ(solo.formatText(12.0f), "12");
    EXPECT_EQ(bypass.formatText(1.0f), "Bypassed");

    struct Case {
        const AbstractPluginParameter* p;
        const char* text;
        float plain;
    } accepted[] = {
        {&shape, "Notch", 5}, {&shape, "notch", 5}, {&shape, "BAND PASS", 6},
        {&shape, "3", 2}, // the entry whose value is 3: Low Cut
        {&shape, "4", 0}, // no entry has the value 4: the first index
        {&solo, "12", 12},    {&solo, " -1 ", -1},  {&bypass, "bypassed", 1},
        {&bypass, "0", 0},    {&autoGain, "On", 2}, {&autoGain, "on (deprecated)", 1},
    };
    for (const Case& c : accepted) {
        float plain = -100.0f;
        EXPECT_TRUE(c.p->parseText(c.text, plain)) << c.p->name() << ": " << c.text;
        EXPECT_EQ(plain, c.plain) << c.p->name() << ": " << c.text;
    }

    shape.setPlain(3.0f, 0);
    solo.setPlain(4.0f, 0);
    // A partial name, the empty string, 25 (above 24) and trailing junk all fail. On failure plain
    // receives the current index (3 or 4) instead of keeping -100.
    Case rejected[] = {{&shape, "Bel", 3}, {&shape, "", 3}, {&solo, "25", 4}, {&solo, "3x", 4}};
    for (const Case& c : rejected) {
        float plain = -100.0f;
        EXPECT_FALSE(c.p->parseText(c.text, plain)) << c.p->name() << ": " << c.text;
        EXPECT_EQ(plain, c.plain) << "writes the current index";
    }
}

TEST_F(IndexedParameterTest, ShortTextAbbreviatesNames) {
    // Width 7 gives "LoShelf", width 2 gives the initials, and width 0 leaves the full name.
    EXPECT_EQ(shape.formatShortText(1.0f, 7), "LoShelf");
    EXPECT_EQ(shape.formatShortText(1.0f, 2), "LS");
    EXPECT_EQ(shape.formatShortText(4.0f, 5), "HiCut");
    EXPECT_EQ(shape.formatShortText(6.0f, 2), "BP");
    EXPECT_EQ(shape.formatShortText(6.0f, 0), "Band Pass");
}

TEST_F(IndexedParameterTest, Segments) {
    // One pair (boundary 1, key 0): key 0 spans indices 0..1, key 1 spans 1..2.
    EXPECT_EQ(autoGain.segmentBoundary(0), 1);
    EXPECT_EQ(autoGain.segmentBoundary(1), -1);
    EXPECT_EQ(shape.segmentBoundary(0), -1);

    // Key 0 spans indices 0..1 and key 1 spans 1..2. Normalizing within a segment maps its ends to
    // 0 and 1, and an index outside the segment reads as 0.
    EXPECT_FLOAT_EQ(autoGain.normalizedFromPlainInSegment(1.0f, 0), 1.0f);
    EXPECT_FLOAT_EQ(autoGain.normalizedFromPlainInSegment(0.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(autoGain.normalizedFromPlainInSegment(2.0f, 0), 0.0f); // outside the segment
    EXPECT_FLOAT_EQ(autoGain.normalizedFromPlainInSegment(2.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(autoGain.normalizedFromPlainInSegment(1.0f, 1), 0.0f);

    struct Case {
        float normalized;
        int key;
        float plain;
        bool ok;
    } cases[] = {
        {0.4f, 0, 0, true},  {0.6f, 0, 1, true},
        {1.0f, 1, 2, true},  {0.0f, 1, 1, false}, // the lower bound set by a pair
        {0.2f, 1, 1, false},
    };
    for (const Case& c : cases) {
        float plain = -1.0f;
        EXPECT_EQ(autoGain.plainFromNormalizedInSegment(c.normalized, c.key, plain), c.ok) << c.normalized;
        EXPECT_EQ(plain, c.plain) << c.normalized << " key " << c.key;
    }
    // Without pairs the segment forms are the plain ones.
    float plain = -1.0f;
    // With no pairs the key is ignored: 0.55 gives index 4, the same as plainFromNormalized.
    EXPECT_TRUE(shape.plainFromNormalizedInSegment(0.55f, 3, plain));
    EXPECT_EQ(plain, 4.0f);
    EXPECT_FLOAT_EQ(shape.normalizedFromPlainInSegment(7.0f, 3), 1.0f);
}

TEST(IndexedParameter, SingleIndexRangeIsSafe) {
    IndexedPluginParameter<int> fixed(nullptr, "Fixed");
    fixed.define(3, 3, 3);
    // A range of one index has zero span, yet the conversions return 0 or 3 rather than dividing
    // by zero.
    EXPECT_EQ(fixed.normalizedFromPlain(3.0f), 0.0f);
    EXPECT_EQ(fixed.plainFromNormalized(0.7f), 3.0f);
    EXPECT_EQ(fixed.scaleRelative(3.0f, 3.0f, 3.0f), 3.0f);
}

/*
 * Tests Property and its relatives. A Property stores a value and calls its owner's
 * propertyChanged only when an assignment really changes the value. LimitedProperty also clamps
 * assignments to its limits, and ValueAssignableConverter passes an enumerator on to a numeric
 * target.
 */
#include "base/Property.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Recorder : PropertyOwner {
    std::vector<AbstractProperty*> changes;
    // This records every change in the order it happens.
    void propertyChanged(AbstractProperty* which) override { changes.push_back(which); }
};

// The explicit values 0 to 3 are what the converter passes on.
enum class Slope { Db6 = 0, Db12 = 1, Db18 = 2, Db24 = 3 };

} // namespace

TEST(Property, TellsOwnerOnlyOnRealChanges) {
    Recorder owner;
    Property<int> count(&owner, 3);
    Property<std::string> text(&owner, "a");
    count.assign(3);
    text.assign("a");
    EXPECT_TRUE(owner.changes.empty());

    count.assign(4);
    text.assign("ab");
    ASSERT_EQ(owner.changes.size(), 2u);
    EXPECT_EQ(owner.changes[0], &count);
    EXPECT_EQ(owner.changes[1], &text);
    EXPECT_EQ(count.value(), 4);
    EXPECT_EQ(text.value(), "ab");
}

TEST(Property, FloatNaNNeverChangesTheValue) {
    Recorder owner;
    Property<float> f(&owner, 1.0f);
    // A NaN is ignored for a plain float property, with no change and no notification.
    f.assign(NAN);
    EXPECT_EQ(f.value(), 1.0f);
    EXPECT_TRUE(owner.changes.empty());
    f.assign(1.5f);
    EXPECT_EQ(owner.changes.size(), 1u);
}

TEST(Property, WithoutOwnerStoresSilently) {
    // With a null owner an assignment just stores the value.
    Property<bool> b(nullptr, false);
    b.assign(true);
    EXPECT_TRUE(b.value());
}

TEST(LimitedProperty, ClampsAndMapsNaNToLowerLimit) {
    Recorder owner;
    // A float property held between 0 and 17, starting at 5.
    LimitedProperty<float> p(&owner, 5.0f, 0.0f, 17.0f);
    struct Case {
        float in, held;
    } cases[] = {{-3.0f, 0.0f}, {20.0f, 17.0f}, {NAN, 0.0f}, {8.5f, 8.5f}};
    for (const Case& c : cases) {
        p.assign(c.in);
        EXPECT_EQ(p.value(), c.held) << c.in;
    }
    // 5 -> 0 -> 17 -> 0 -> 8.5: four changes.
    EXPECT_EQ(owner.changes.size(), 4u);

    // New limits do not re-clamp the held value.
    p.setLimits(0.0f, 4.0f);
    EXPECT_EQ(p.value(), 8.5f);
    // Integers clamp the same way, so 9 becomes the upper limit 2.
    LimitedProperty<int> i(nullptr, 0, -2, 2);
    i.assign(9);
    EXPECT_EQ(i.value(), 2);
}

TEST(ValueAssignableConverter, ForwardsEnumeratorAsNumber) {
    Property<float> target(nullptr, 0.0f);
    ValueAssignableConverter<Slope, float> toFloat(&target);
    // The converter is used through the ValueAssignable<Slope> interface.
    ValueAssignable<Slope>& in = toFloat;
    in.assign(Slope::Db24);
    EXPECT_EQ(target.value(), 3.0f);

    Property<int> intTarget(nullptr, 0);
    ValueAssignableConverter<Slope, int> toInt(&intTarget);
    toInt.assign(Slope::Db12);
    EXPECT_EQ(intTarget.value(), 1);
}

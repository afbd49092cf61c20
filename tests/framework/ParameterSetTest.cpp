/*
 * Checks how parameters declared inside parameter sets register with a shared test owner. BandSet
 * holds two members named after the set, BandArray builds three sets, and the fixture adds one
 * free parameter after them. Registration follows construction order, so the six band members take
 * indices 0 to 5 and Global takes 6. The tests then cover group names, how a set forwards change
 * groups and aliases to its owner, array lookups and reset, bulk reads and writes through the
 * collection, and the plain plugin record the owner inherits.
 */
#include "framework/PluginParameterSet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/FloatPluginParameter.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/ParameterSetArray.h"
#include "tests/framework/ParameterTestOwner.h"

namespace {

class BandSet : public PluginParameterSet {
public:
    BandSet(GenericParameterOwner* owner, int number)
        : PluginParameterSet(owner, "Band " + std::to_string(number + 1)), number(number) {}

    void initializeDefinitions() override {
        // State ranges over 0 to 2 and starts at 2, which is why every state reads 2 in the
        // collection test.
        state.define(0, 2, 2);
        gain.define(-30.0f, 30.0f, 0.0f);
    }

    int number;
    // name() works here because the base set is built before these members, so names come out as
    // "Band 2 State" and so on; member order also makes State register before Gain in each set.
    IndexedPluginParameter<int> state{this, name() + " State"};
    FloatPluginParameter gain{this, name() + " Gain"};
};

class BandArray : public ParameterSetArray<BandSet> {
public:
    explicit BandArray(GenericParameterOwner* owner) {
        for (int b = 0; b < 3; ++b)
            addSet(owner, b);
    }
};

class ParameterSetTest : public ::testing::Test {
protected:
    ParameterSetTest() {
        // Each set's ranges are applied here by calling initializeDefinitions after every member
        // has been constructed.
        for (int s = 0; s < bands.setCount(); ++s)
            bands.setAt(s)->initializeDefinitions();
        global.define(0.0f, 1.0f, 0.5f);
    }

    // The owner must be declared first because bands and global register with it while they are
    // built; bands before global is what gives Global index 6.
    ParameterTestOwner owner;
    BandArray bands{&owner};
    FloatPluginParameter global{&owner, "Global"};
};

} // namespace

TEST_F(ParameterSetTest, MembersGetGlobalIndicesAndTheSetsGroup) {
    EXPECT_EQ(owner.parameterCount(), 7);
    EXPECT_EQ(bands[0].state.index(), 0);
    EXPECT_EQ(bands[2].gain.index(), 5);
    EXPECT_EQ(global.index(), 6);
    EXPECT_EQ(bands[1].gain.name(), "Band 2 Gain");

    // The set answers for its own members; group 0 is the empty name of parameters outside any set.
    BandSet& second = bands[1];
    EXPECT_EQ(second.parameterCount(), 2);
    EXPECT_EQ(second.parameterAt(1), &second.gain);
    // The set has two members, at 0 and 1 within it, so 2 is already out of range.
    EXPECT_EQ(second.parameterAt(2), nullptr);
    // Group 0 is the empty name added by the owner's constructor, so Band 1 to Band 3 became
    // groups 1 to 3 and the second set is group 2.
    EXPECT_EQ(second.ownerIndex(), 2);
    EXPECT_EQ(second.ownerName(), "Band 2");
    EXPECT_EQ(owner.groups[static_cast<size_t>(second.ownerIndex())], "Band 2");
    EXPECT_EQ(bands[1].gain.owner(), &second);
    EXPECT_EQ(global.owner(), &owner);
    EXPECT_EQ(owner.ownerIndex(), 0);
    EXPECT_EQ(owner.ownerName(), "");
    EXPECT_EQ(owner.parameterAt(7), nullptr);
    EXPECT_EQ(owner.parameterAt(-1), nullptr);
}

TEST_F(ParameterSetTest, SetsForwardChangesGroupsAndAliasesToTheOwner) {
    bands[2].beginChangeGroup();
    EXPECT_EQ(owner.depth, 1);
    // Index 5 is the third set's gain (set 2 times 2 members, plus 1), and the flags reach the
    // owner unchanged.
    bands[2].gain.setPlain(6.0f, 1);
    bands[2].endChangeGroup();
    EXPECT_EQ(owner.depth, 0);
    ASSERT_EQ(owner.changeCount, 1);
    EXPECT_EQ(owner.changes[0].index, 5);
    EXPECT_EQ(owner.changes[0].flags, 1);

    bands[0].addParameterAlias(&bands[0].gain, "Gain 1");
    EXPECT_EQ(bands[0].gain.alternativeNames(), std::vector<std::string>{"Gain 1"});
    // A name that is already registered returns its existing index instead of being added again.
    EXPECT_EQ(bands[0].registerGroupName("Band 3"), 3);
}

TEST_F(ParameterSetTest, ArrayLookupsAndReset) {
    EXPECT_EQ(bands.firstParameterIndex(), 0);
    EXPECT_TRUE(bands.containsIndex(5));
    EXPECT_FALSE(bands.containsIndex(6));
    EXPECT_FALSE(bands.containsIndex(-1));
    // Indices 2 and 3 belong to the second set, so 3 maps to set 1; index 6 is Global, which lies
    // outside the array.
    EXPECT_EQ(bands.setIndexOf(3), 1);
    EXPECT_EQ(bands.setIndexOf(6), -1);
    EXPECT_EQ(bands.setAt(3), nullptr);

    std::vector<int> visited;
    bands.visitAllParameters([&](AbstractPluginParameter& p) { visited.push_back(p.index()); });
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    bands[0].state.setPlain(0.0f, 0);
    bands[1].gain.setPlain(12.0f, 0);
    global.setPlain(1.0f, 0);
    // Reset covers only the array's members, so Global keeps the 1.0 set above.
    bands.resetAllToDefault();
    EXPECT_EQ(bands[0].state.value(), 2);
    EXPECT_EQ(bands[1].gain.currentPlain(), 0.0f);
    EXPECT_EQ(global.currentPlain(), 1.0f); // not a member of the array

    ParameterSetArray<BandSet> empty;
    // An array with no sets has no first index and reports -1.
    EXPECT_EQ(empty.firstParameterIndex(), -1);
}

TEST_F(ParameterSetTest, CollectionReadsAndWritesAllValues) {
    std::vector<float> values;
    owner.collection.getAllPlain(values);
    EXPECT_EQ(values, (std::vector<float>{2, 0, 2, 0, 2, 0, 0.5f}));

    owner.changeCount = 0;
    // Values go to indices 0, 1 and 2 in order: the first band's state and gain, then the second
    // band's state; each write reaches parameterChanged, which gives three changes.
    owner.collection.setAllPlain({1, 3, 1}); // shorter than the collection: the rest stay
    EXPECT_EQ(owner.changeCount, 3);
    EXPECT_EQ(bands[0].gain.currentPlain(), 3.0f);
    EXPECT_EQ(global.currentPlain(), 0.5f);
    EXPECT_EQ(owner.collection.at(7), nullptr);
}

TEST_F(ParameterSetTest, PluginBaseRecord) {
    EXPECT_EQ(owner.channelLayout(), 1);
    EXPECT_EQ(owner.gainAdjustmentLevelSource(), -1);
    EXPECT_EQ(owner.receiveMidiParameter(), nullptr);
    owner.setBypassParameter(&global);
    // Marked parameters come back one above the numbers given, so 188 and 189 are stored as 189
    // and 190.
    owner.addMarkedParameter(188);
    owner.addMarkedParameter(189);
    EXPECT_EQ(owner.bypassParameter(), &global);
    EXPECT_EQ(owner.markedParameters(), (std::vector<int32_t>{189, 190}));
    // Of the four counts, only the second is 2, and 2 is what levelSourcesPerChannel returns.
    owner.setSourceCounts(3, 2, 1, 3);
    EXPECT_EQ(owner.levelSourcesPerChannel(), 2);

    owner.pluginType = GenericPluginInfo::kEqualizer;
    owner.infoFlags = 0x180A;
    owner.signature = "MVe2";
    owner.pluginName = "Vireo";
    EXPECT_TRUE(owner.hasFlag(GenericPluginInfo::kFlagSideChain));
    EXPECT_FALSE(owner.hasFlag(GenericPluginInfo::kFlagTrackInfo));
    // The four signature characters are packed with the first in the highest byte: 'M' 0x4D, 'V'
    // 0x56, 'e' 0x65, '2' 0x32.
    EXPECT_EQ(owner.signatureCode(), 0x4D566532u);
    EXPECT_EQ(owner.displayName(), "Vireo 2");
    EXPECT_EQ(owner.versionInfo().text(), "2.3.0");

    // Copying slices the owner down to its GenericPluginInfo part; the distinct address shows that
    // the copy holds its own version information rather than sharing it.
    GenericPluginInfo copy = owner; // a plain record: copies carry their own version information
    EXPECT_EQ(copy.displayName(), "Vireo 2");
    EXPECT_NE(&copy.versionInfo(), &owner.versionInfo());
}

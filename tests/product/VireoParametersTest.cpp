/*
 * Tests VireoParameters end to end: each fixture builds the full list of 190 parameters against a
 * minimal owner, then checks indices, names, ranges, defaults, text formatting and parsing, gain
 * scaling, in-use properties and registration with a plug-in base. Parameters register in
 * construction order, so each one's index is its position in the owner's vector. A value change
 * travels from setPlain through the owner's parameterChanged to notifyListeners, and a Receiver
 * records what arrives. Independent owners show that two copies get the same indices but keep
 * separate values.
 */
#include "product/VireoParameters.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/ParameterCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The smallest owner: keeps the registered parameters in order and, like the instance model, answers a
// stored change by notifying the parameter's listeners.
class TestOwner final : public GenericParameterResponder {
public:
    // Change grouping is accepted and ignored; no test here depends on it.
    void beginChangeGroup() override {}
    void endChangeGroup() override {}
    int parameterCount() const override { return static_cast<int>(parameters.size()); }
    // An out-of-range index gives nullptr, so a change reported for an unknown index is counted
    // but reaches no listener.
    AbstractPluginParameter* parameterAt(int index) const override {
        return index >= 0 && index < parameterCount() ? parameters[static_cast<size_t>(index)] : nullptr;
    }
    int ownerIndex() const override { return 0; }
    const std::string& ownerName() const override { return name; }
    // Every stored change is counted, then the plain value is forwarded to the parameter's
    // listeners; the flags are ignored.
    void parameterChanged(int index, float plain, int flags) noexcept override {
        ++changes;
        if (AbstractPluginParameter* p = parameterAt(index)) p->notifyListeners(plain);
    }
    // The returned index is the vector position, so the first parameter registered gets 0; the
    // first test checks at(i).index() == i for all of them.
    int registerParameter(AbstractPluginParameter* parameter) override {
        parameters.push_back(parameter);
        return parameterCount() - 1;
    }
    void addParameterAlias(AbstractPluginParameter*, std::string_view) override {}
    // A repeated group name returns its existing position, so each name is stored once; the owner
    // test expects 25 groups, from "Band 1" to "Analyzer".
    int registerGroupName(std::string_view group) override {
        auto it = std::find(groups.begin(), groups.end(), group);
        if (it != groups.end()) return static_cast<int>(it - groups.begin());
        groups.emplace_back(group);
        return static_cast<int>(groups.size()) - 1;
    }

    std::vector<AbstractPluginParameter*> parameters;
    std::vector<std::string> groups;
    std::string name;
    int changes = 0;
};

// Records every assigned value in order, so a test can compare the exact sequence that listeners
// were sent.
template <class T> struct Receiver final : ValueAssignable<T> {
    std::vector<T> values;
    void assign(const T& value) override { values.push_back(value); }
};

// Counts propertyChanged calls for its own inUse property only, which shows whether a state change
// actually flipped that property.
struct InUseObserver final : PropertyOwner {
    Property<bool> inUse{this, false};
    int notifications = 0;
    void propertyChanged(AbstractProperty* which) override {
        if (which == &inUse) ++notifications;
    }
};

class VireoParametersTest : public ::testing::Test {
protected:
    VireoParametersTest() : parameters(owner) { parameters.initializeDefinitions(); }

    // Dereferences without checking, so the index must lie in 0..189.
    AbstractPluginParameter& at(int index) { return *owner.parameterAt(index); }

    TestOwner owner; // constructed first: the parameters register with it
    VireoParameters parameters;
};

} // namespace

TEST_F(VireoParametersTest, IndicesNamesRangesAndDefaultsAtEachGroupBoundary) {
    // 190 is 24 bands of 7 parameters (indices 0..167) plus 22 global parameters (168..189).
    ASSERT_EQ(owner.parameterCount(), 190);
    for (int i = 0; i < owner.parameterCount(); ++i)
        ASSERT_EQ(at(i).index(), i);

    struct Row {
        int index;
        const char* name;
        float min, max, def;
        int stepped;
    };
    // Rows sample the first band whole, the edges of the band block and every global. Band 24
    // State is 23 × 7 = 161 and its Stereo Placement is 161 + 6 = 167. The frequency plains are
    // base-2 logarithms of hertz: 2^9.965784 ≈ 1000, which matches the 1 kHz default checked in
    // the next test.
    const Row rows[] = {
        {0, "Band 1 State", 0, 2, 2, 1},
        {1, "Band 1 Frequency", 3.321928f, 14.872674f, 9.965784f, 0},
        {2, "Band 1 Gain", -30, 30, 0, 0},
        {3, "Band 1 Q", 0, 1, 0.5f, 0},
        {4, "Band 1 Shape", 0, 7, 0, 1},
        {5, "Band 1 Slope", 0, 8, 1, 1},
        {6, "Band 1 Stereo Placement", 0, 2, 2, 1},
        {7, "Band 2 State", 0, 2, 2, 1},
        {161, "Band 24 State", 0, 2, 2, 1},
        {167, "Band 24 Stereo Placement", 0, 2, 2, 1},
        {168, "Processing Mode", 0, 2, 0, 1},
        {169, "Processing Resolution", 0, 4, 1, 1},
        {170, "Channel Mode", 0, 1, 0, 1},
        {171, "Gain Scale", 0, 2, 1, 0},
        {172, "Output Level", -1, 1, 0, 0},
        {173, "Output Pan", -1, 1, 0, 0},
        {174, "Bypass", 0, 1, 0, 1},
        {175, "Output Invert Phase", 0, 1, 0, 1},
        {176, "Auto Gain", 0, 2, 0, 1},
        {177, "Analyzer Show Pre-Processing", 0, 1, 1, 1},
        {178, "Analyzer Show Post-Processing", 0, 1, 1, 1},
        {179, "Analyzer Show Side-chain", 0, 1, 1, 1},
        {180, "Analyzer Range", 0, 2, 1, 1},
        {181, "Analyzer Resolution", 0, 3, 1, 1},
        {182, "Analyzer Speed", 0, 4, 2, 1},
        {183, "Analyzer Tilt", 0, 4, 3, 1},
        {184, "Analyzer Freeze", 0, 1, 0, 1},
        {185, "Spectrum Grab", 0, 1, 1, 1},
        {186, "Display Range", 0, 3, 2, 1},
        {187, "Receive Midi", 0, 1, 0, 1},
        {188, "Solo Band", -1, 24, -1, 1},
        {189, "Solo Gain", -20, 20, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AbstractPluginParameter& p = at(r.index);
        EXPECT_EQ(p.name(), r.name);
        EXPECT_EQ(p.hostName(), r.name);
        EXPECT_FLOAT_EQ(p.minPlain(), r.min);
        EXPECT_FLOAT_EQ(p.maxPlain(), r.max);
        EXPECT_FLOAT_EQ(p.defaultPlain(), r.def);
        EXPECT_FLOAT_EQ(p.currentPlain(), r.def) << "current starts at the default";
        EXPECT_EQ(p.stepped(), r.stepped);
        // Indices 188 and 189 (Solo Band, Solo Gain) are the only ones not automatable.
        EXPECT_EQ(p.automatable(), r.index < 188)
            << "only Solo Band and Solo Gain are hidden from automation";
        // Help text is empty exactly for indices 187 to 189.
        EXPECT_EQ(p.helpText().empty(), r.index >= 187);
    }

    // The index helper and the set's member must point to the same object, or host and processing
    // would address different parameters.
    EXPECT_EQ(&at(VireoParameters::bandParameterIndex(23, VireoParameters::kBandGain)),
              &parameters.bands[23].gain);
    EXPECT_EQ(&at(VireoParameters::kSoloGain), &parameters.soloGain);
    EXPECT_EQ(parameters.bands.setCount(), 24);
    // bandNumber counts from 0, while the name counts from 1.
    EXPECT_EQ(parameters.bands[4].bandNumber(), 4);
    EXPECT_EQ(parameters.bands[4].name(), "Band 5");
    EXPECT_EQ(parameters.analyzer.name(), "Analyzer");
    EXPECT_EQ(parameters.bands.firstParameterIndex(), 0);
    // 167 / 7 = 23 gives the last band; 168 is the first global, so the band block does not
    // contain it.
    EXPECT_EQ(parameters.bands.setIndexOf(167), 23);
    EXPECT_FALSE(parameters.bands.containsIndex(168));
}

TEST_F(VireoParametersTest, AFreshBandIsAnUnusedBellAt1kHz) {
    const EQParameterSet& band = parameters.bands[0];
    EXPECT_EQ(band.state.value(), ItemEnableState::Unused);
    EXPECT_EQ(band.shape.value(), AnalogFilterPrototype::Shape::Bell);
    EXPECT_NEAR(band.frequency.displayFromPlain(band.frequency.currentPlain()), 1000.0f, 0.01f);
    // The default Q plain of 0.5 gives a working Q of 1, which equals the geometric mean of the
    // range ends: sqrt(0.025 × 40) = 1.
    EXPECT_NEAR(band.q.workingValue(), 1.0f, 1e-6f);
    EXPECT_EQ(band.slope.value(), BandSlope::Slope12);
    EXPECT_EQ(band.stereoPlacement.value(), StereoPlacement::Stereo);

    const struct {
        const AbstractPluginParameter& p;
        const char* text;
    } texts[] = {
        {band.state, "Unused"},
        {band.frequency, "1000.0 Hz"},
        {band.gain, "0.00 dB"},
        {band.q, "1.000"},
        {band.shape, "Bell"},
        {band.slope, "12 dB/oct"},
        {band.stereoPlacement, "Stereo"},
    };
    // Each default plain is formatted through that parameter's own text rule.
    for (const auto& t : texts)
        EXPECT_EQ(t.p.formatText(t.p.currentPlain()), t.text) << t.p.name();

    // The ends of the frequency range are 10 Hz and 30 kHz; Q runs from 0.025 to 40.
    EXPECT_NEAR(band.frequency.displayFromPlain(band.frequency.minPlain()), 10.0f, 1e-3f);
    EXPECT_NEAR(band.frequency.displayFromPlain(band.frequency.maxPlain()), 30000.0f, 0.1f);
    EXPECT_NEAR(band.q.workingFromPlain(0.0f), 0.025f, 1e-6f);
    EXPECT_NEAR(band.q.workingFromPlain(1.0f), 40.0f, 1e-4f);
    // The member conversion and the static helper must agree, and plainFromQ must undo qFromPlain.
    EXPECT_NEAR(band.q.plainFromWorking(8.0f), EQParameterSet::plainFromQ(8.0f), 1e-6f);
    EXPECT_NEAR(EQParameterSet::plainFromQ(EQParameterSet::qFromPlain(0.8f)), 0.8f, 1e-6f);
}

// Every parameter, at its ends, its default and points between: the text reads back to a value that shows
// the same text and lies within the text's precision of the original.
TEST_F(VireoParametersTest, EveryTextReadsBackToTheSameValue) {
    for (int i = 0; i < owner.parameterCount(); ++i) {
        const AbstractPluginParameter& p = at(i);
        std::vector<float> plains{p.minPlain(), p.maxPlain(), p.defaultPlain()};
        // The normalized fractions add interior points spread across each range.
        for (float f : {0.1f, 0.37f, 0.5f, 0.77f, 0.93f})
            plains.push_back(p.plainFromNormalized(f));
        for (float plain : plains) {
            const std::string text = p.formatText(plain);
            // The sentinel shows whether parseText actually wrote a value.
            float back = -12345.0f;
            ASSERT_TRUE(p.parseText(text, back)) << p.name() << ": '" << text << "'";
            EXPECT_EQ(p.formatText(back), text) << p.name();
            // Stepped values must come back exactly; continuous ones may differ by 0.2% of the
            // range, for example 0.12 dB on the 60 dB gain range.
            const float tolerance = p.stepped() ? 0.0f : 2e-3f * (p.maxPlain() - p.minPlain());
            EXPECT_NEAR(back, plain, tolerance) << p.name() << ": '" << text << "'";
        }
    }
}

TEST_F(VireoParametersTest, GainScaleScalesWhatTheProcessingHearsButNotTheStoredGain) {
    EQParameterSet& band = parameters.bands[2];
    Receiver<float> heard;
    band.gain.addListener(&heard);

    // At the default scale of 100% the listener hears the plain gain unchanged: 10 stays 10.
    band.gain.setPlain(10.0f, 0);
    ASSERT_FALSE(heard.values.empty());
    EXPECT_FLOAT_EQ(heard.values.back(), 10.0f);

    float half = 0.0f;
    ASSERT_TRUE(parameters.gainScale.parseText("50%", half));
    EXPECT_FLOAT_EQ(half, 0.5f);
    // A new scale resends every band's gain scaled: 10 × 0.5 = 5. The stored plain stays 10, so
    // the band still shows +10.00 dB.
    parameters.gainScale.setPlain(half, 0);
    EXPECT_EQ(parameters.gainScale.formatText(parameters.gainScale.currentPlain()), "50.0%");
    EXPECT_FLOAT_EQ(heard.values.back(), 5.0f) << "a new scale resends the band gain";
    EXPECT_FLOAT_EQ(band.gain.scaledWorkingValue(), 5.0f);
    EXPECT_FLOAT_EQ(band.gain.currentPlain(), 10.0f);
    EXPECT_EQ(band.gain.formatText(band.gain.currentPlain()), "+10.00 dB");
    EXPECT_FLOAT_EQ(parameters.bands[23].gain.gainScale().value(), 0.5f) << "every band follows";

    // At 50%, -8 is heard as -4; raising the scale to 2 resends -8 × 2 = -16.
    band.gain.setPlain(-8.0f, 0);
    EXPECT_FLOAT_EQ(heard.values.back(), -4.0f);
    parameters.gainScale.setPlain(2.0f, 0);
    EXPECT_FLOAT_EQ(heard.values.back(), -16.0f);
    EXPECT_EQ(parameters.gainScale.formatText(2.0f), "200%");

    // "50%" typed into a band gain means half way through its range.
    float plain = 1.0f;
    // A percentage typed into a band gain is a position in its range: 50% of -30..30 is 0.
    ASSERT_TRUE(band.gain.parseText("50%", plain));
    EXPECT_FLOAT_EQ(plain, 0.0f);
    band.gain.removeListener(&heard);
}

// Plain 0 is Disabled, 1 is Enabled and 2 is Unused. Only a move between used and unused touches
// the property: Unused to Disabled notifies once, Disabled to Enabled stays in use, and Enabled to
// Unused notifies a second time.
TEST_F(VireoParametersTest, BandStateSetsInUsePropertiesOnlyWhenThatChanges) {
    EQParameterSet::BandStateParameter& state = parameters.bands[0].state;
    InUseObserver observer;
    state.addInUseProperty(&observer.inUse);
    Receiver<ItemEnableState> heard;
    state.addListener(&heard);

    state.setPlain(0.0f, 0); // Disabled: bypassed, but in use
    EXPECT_TRUE(observer.inUse.value());
    EXPECT_TRUE(state.inUse());
    state.setPlain(1.0f, 0); // Enabled: still in use, no second notification
    EXPECT_EQ(observer.notifications, 1);
    state.setPlain(2.0f, 0);
    EXPECT_FALSE(observer.inUse.value());
    EXPECT_EQ(observer.notifications, 2);
    EXPECT_EQ(heard.values, (std::vector<ItemEnableState>{ItemEnableState::Disabled, ItemEnableState::Enabled,
                                                          ItemEnableState::Unused}));

    // After removal, Enabled no longer sets the property, so it stays false.
    EXPECT_TRUE(state.removeInUseProperty(&observer.inUse));
    state.setPlain(1.0f, 0);
    EXPECT_FALSE(observer.inUse.value()) << "a removed property is left alone";
    state.removeListener(&heard);
}

TEST_F(VireoParametersTest, ShapeListIndexMapsToPrototypeShapes) {
    EQParameterSet::ShapeParameter& shape = parameters.bands[5].shape;
    // Fixes the list-index-to-Shape mapping; list order and enum order differ.
    const int expected[8] = {7, 2, 3, 5, 0, 10, 8, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(shape.workingFromPlain(static_cast<float>(i)), expected[i]);

    float plain = -1.0f;
    ASSERT_TRUE(shape.parseText("notch", plain));
    EXPECT_EQ(plain, 5.0f);
    // A number is read as a Shape value rather than a list index: 3 sits at list index 2, because
    // expected[2] is 3.
    ASSERT_TRUE(shape.parseText("3", plain)) << "a number is a Shape value: 3 is Low Cut";
    EXPECT_EQ(plain, 2.0f);
    EXPECT_FALSE(shape.parseText("Parabola", plain));
    // The failed parse overwrites plain with the current index (0, the default Bell) instead of
    // leaving the previous 2.0.
    EXPECT_EQ(plain, 0.0f) << "a failed parse gives the current index";

    Receiver<AnalogFilterPrototype::Shape> heard;
    shape.addListener(&heard);
    shape.setPlain(2.0f, 0);
    ASSERT_EQ(heard.values.size(), 1u);
    EXPECT_EQ(heard.values[0], AnalogFilterPrototype::Shape::LowCut);
    shape.removeListener(&heard);
    // Index 1 in a two-character short form reads "LS".
    EXPECT_EQ(shape.formatShortText(1.0f, 2), "LS");
}

TEST_F(VireoParametersTest, OutputLevelFaderLaw) {
    const FloatPluginParameter& level = parameters.outputLevel;
    const struct {
        float plain;
        const char* text;
    } cases[] = {{0.0f, "0.00 dB"}, {1.0f, "+36.00 dB"}, {-0.6f, "-21.60 dB"}, {-1.0f, "-INF dB"}};
    for (const auto& c : cases)
        EXPECT_EQ(level.formatText(c.plain), c.text) << c.plain;

    EXPECT_FLOAT_EQ(level.workingFromPlain(-1.0f), 0.0f);
    EXPECT_NEAR(level.workingFromPlain(0.0f), 1.0f, 1e-6f);
    // Both laws meet at the knee, and the inverse undoes the law across the whole range.
    EXPECT_NEAR(VireoParameters::outputGainFromPlain(-0.6f - 1e-6f),
                VireoParameters::outputGainFromPlain(-0.6f), 1e-6f);
    for (float x = -1.0f; x <= 1.0f; x += 0.0625f)
        EXPECT_NEAR(VireoParameters::plainFromOutputGain(VireoParameters::outputGainFromPlain(x)), x, 1e-5f)
            << x;
    // Negative or NaN gains map to -1, which is silence.
    EXPECT_FLOAT_EQ(VireoParameters::plainFromOutputGain(-1.0f), -1.0f) << "a negative gain is silence";
    EXPECT_FLOAT_EQ(VireoParameters::plainFromOutputGain(NAN), -1.0f);

    float plain = 0.5f;
    ASSERT_TRUE(level.parseText("-INF dB", plain));
    EXPECT_FLOAT_EQ(plain, -1.0f);
    // A bare number is read as dB: -6 dB is a working gain of 10^(-6/20), about 0.501.
    ASSERT_TRUE(level.parseText("-6", plain));
    EXPECT_NEAR(level.workingFromPlain(plain), std::pow(10.0f, -6.0f / 20.0f), 1e-4f);
}

TEST_F(VireoParametersTest, TypedFrequenciesAndOtherTexts) {
    const FloatPluginParameter& frequency = parameters.bands[0].frequency;
    const struct {
        const char* text;
        float hz;
    } typed[] = {{"C4", 261.63f}, {"1.5k", 1500.0f}, {"2 kHz", 2000.0f}, {"2,5k", 2500.0f}, {"5", 10.0f}};
    for (const auto& t : typed) {
        float plain = 0.0f;
        ASSERT_TRUE(frequency.parseText(t.text, plain)) << t.text;
        EXPECT_NEAR(frequency.displayFromPlain(plain), t.hz, t.hz * 1e-4f) << t.text;
    }
    float plain = 1.0f;
    // An unknown unit is refused.
    EXPECT_FALSE(frequency.parseText("2 kg", plain));

    EXPECT_EQ(parameters.soloBand.formatText(-1.0f), "-1");
    EXPECT_EQ(parameters.soloGain.formatText(-20.0f), "-20.000");
    EXPECT_EQ(parameters.receiveMidi.formatText(1.0f), "Disabled");
    // The default tilt plain of 3 reads 4.5 dB/oct.
    EXPECT_EQ(parameters.analyzer.tilt.formatText(parameters.analyzer.tilt.currentPlain()), "4.5 dB/oct");
    EXPECT_EQ(parameters.autoGain.segmentBoundary(0), 1);
    EXPECT_EQ(parameters.autoGain.segmentBoundary(1), -1);
}

// Each owner counts on its own, so both copies get identical indices while their values stay
// separate.
TEST(VireoParametersOwner, IndicesFollowTheOwnersOwnCount) {
    // A second, independent copy (the processor's) gets the same indices from its own owner.
    TestOwner first, second;
    VireoParameters a(first), b(second);
    a.initializeDefinitions();
    b.initializeDefinitions();
    EXPECT_EQ(first.parameterCount(), 190);
    EXPECT_EQ(second.parameterCount(), 190);
    EXPECT_EQ(a.soloGain.index(), b.soloGain.index());
    // A change to one copy leaves the other at its default of 0.
    a.bands[0].gain.setPlain(3.0f, 0);
    EXPECT_FLOAT_EQ(b.bands[0].gain.currentPlain(), 0.0f);
    EXPECT_EQ(first.groups.front(), "Band 1");
    EXPECT_EQ(first.groups.back(), "Analyzer");
    EXPECT_EQ(first.groups.size(), 25u);
}

// At -0.5 in left/right mode the right side is 6.02 dB down. Once channelMode is 1 the labels read
// Mid and Side, and +1 silences mid.
TEST_F(VireoParametersTest, OutputPanLabelsFollowTheChannelMode) {
    EXPECT_EQ(parameters.outputPan.formatText(-0.5f), "Left: 0 dB / Right: -6.02 dB");
    parameters.channelMode.setPlain(1.0f, 0);
    EXPECT_EQ(parameters.outputPan.formatText(1.0f), "Mid: -INF dB / Side: 0 dB");
}

namespace {

// A plug-in object as the model and the processor are: the collection exists before the parameters.
class TestPlugin final : public GenericPluginBase {
public:
    // The collection is set before any parameter exists, so the parameters register into it as
    // they are built.
    TestPlugin() { setParameterCollection(&collection); }
    void requestFirstReset() override {}
    void requestSecondReset() override {}
    void beginChangeGroup() override {}
    void endChangeGroup() override {}
    void parameterChanged(int index, float plain, int) noexcept override {
        if (AbstractPluginParameter* p = parameterAt(index)) p->notifyListeners(plain);
    }
    void addParameterAlias(AbstractPluginParameter*, std::string_view) override {}
    // Every group name gets index 0; these tests do not check groups.
    int registerGroupName(std::string_view) override { return 0; }

    ParameterCollection collection;
};

// The plugin is declared first, so it is built before the parameters register with it and
// destroyed after them.
struct PluginWithParameters {
    TestPlugin plugin;
    VireoParameters parameters{plugin};
};

} // namespace

TEST(VireoParametersPlugin, NamesTheMidiSwitchTheBypassAndTheSoloParameters) {
    PluginWithParameters p;
    EXPECT_EQ(p.plugin.parameterCount(), 190);
    EXPECT_EQ(p.plugin.receiveMidiParameter(), &p.parameters.receiveMidi);
    EXPECT_EQ(p.plugin.bypassParameter(), &p.parameters.bypass);
    // Solo Band (188) and Solo Gain (189) are stored as indices plus one: 189 and 190.
    EXPECT_EQ(p.plugin.markedParameters(), (std::vector<int32_t>{189, 190})) << "indices plus one";
    EXPECT_EQ(p.plugin.signature, "MVe2");
    EXPECT_EQ(p.plugin.pluginType, GenericPluginInfo::kEqualizer);
}

// Typed text of any kind is either refused or gives a value inside the range: never NaN, never outside.
TEST_F(VireoParametersTest, OddTypedTextIsRefusedOrClamped) {
    // Covers empty and blank text, NaN, infinities, overflowing exponents, bare units, doubled
    // signs and units, out-of-range note names and a 4096-digit number.
    const std::string odd[] = {
        "",      " ", "nan", "NaN dB", "inf", "-inf",    "1e40", "-1e40", "k",    "%",
        "1e40%", "#", "H9",  "0x10",   "--3", "3 dB dB", "1/0",  "C-9",   "G#99", std::string(4096, '9')};
    for (int i = 0; i < owner.parameterCount(); ++i) {
        const AbstractPluginParameter& p = at(i);
        for (const std::string& text : odd) {
            // Starting from the current value keeps plain inside the range even where a parser
            // writes nothing.
            float plain = p.currentPlain();
            // Refusal passes; only accepted text must yield a finite value within the range.
            if (p.parseText(text, plain)) {
                EXPECT_FALSE(std::isnan(plain)) << p.name() << ": '" << text.substr(0, 20) << "'";
                EXPECT_GE(plain, p.minPlain()) << p.name() << ": '" << text.substr(0, 20) << "'";
                EXPECT_LE(plain, p.maxPlain()) << p.name() << ": '" << text.substr(0, 20) << "'";
            }
        }
    }
}

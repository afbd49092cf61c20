// Controls bound to parameters: gestures reach the host whole, linked parameters follow absolutely or
// relatively, model changes show on the controls.

#include "editor/ControlChangeManager.h"
#include "framework/UndoHistory.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using editor_test::Instance;
using Strings = std::vector<std::string>;

namespace {

// Tests drive a ControlChangeManager over a real plugin instance. FakeControl stands in for an
// on-screen control: it keeps the last normalized value the manager showed on it and counts each
// showing. Each test binds fake controls to band gain or frequency indices, clears the host's call
// log, then reports begin, change and end through controlChanged (normalized values) or
// changeParameter (plain values). It then checks the per-index begin/value/end strings,
// gestureOpen, the model's plain values and the undo count. Linking, batching, unbinding and the
// manager's destructor are exercised in the same way.
struct FakeControl : ControlChangeManager::BoundControl {
    void showNormalized(float n) override {
        shown = n;
        ++shows;
    }
    // Starts at -1 so a test can tell a control that was never shown a value from one that was.
    float shown = -1.0f;
    int shows = 0;
};

struct ControlChangeManager_ : ::testing::Test {
    ControlChangeManager_() { instance.plugin->initializeSnapshots(); }
    Instance instance;
    ControlChangeManager manager{*instance.plugin};
    // Instance::band turns a band number and band parameter into a flat parameter index; the
    // expected host strings below show gain1 as index 2, hence "begin 2".
    const int gain1 = Instance::band(0, VireoParameters::kBandGain);
    const int gain2 = Instance::band(1, VireoParameters::kBandGain);
    const int gain3 = Instance::band(2, VireoParameters::kBandGain);
    const int freq1 = Instance::band(0, VireoParameters::kBandFrequency);
    const int freq2 = Instance::band(1, VireoParameters::kBandFrequency);
};

} // namespace

TEST_F(ControlChangeManager_, AChangeWithoutBeginIsWrappedInOneGesture) {
    FakeControl knob;
    manager.bind(&knob, gain1);
    // Cleared after binding so the log holds only what the edit itself sends.
    instance.host.calls.clear();
    // No gesture is open here, so the manager wraps the single value in its own begin and end.
    manager.controlChanged(&knob, ControlChangeManager::kChange, 0.75f);
    EXPECT_EQ(instance.host.about(gain1), (Strings{"begin 2", "value 2", "end 2"}));
    EXPECT_FALSE(manager.gestureOpen(gain1));
    EXPECT_NEAR(instance.plain(gain1), instance.plugin->parameterAt(gain1)->plainFromNormalized(0.75f), 1e-5);
    // The edit changed the value: one undo step.
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), 1);
}

// The host log expects two values, one per change, and none from the begin or the end report.
TEST_F(ControlChangeManager_, ADragIsOneGestureAndAnUnchangedEditRecordsNothing) {
    FakeControl knob;
    manager.bind(&knob, gain1);
    instance.host.calls.clear();
    const float start = instance.plain(gain1);
    manager.controlChanged(&knob, ControlChangeManager::kBegin, 0.5f);
    manager.controlChanged(&knob, ControlChangeManager::kChange, 0.6f);
    // changeParameter takes a plain value: putting gain1 back to where it started leaves the
    // gesture with no net change, so no undo step is recorded.
    manager.changeParameter(gain1, ControlChangeManager::kChange, start);
    EXPECT_TRUE(manager.gestureOpen(gain1));
    manager.controlChanged(&knob, ControlChangeManager::kEnd, 0.5f);
    EXPECT_EQ(instance.host.about(gain1), (Strings{"begin 2", "value 2", "value 2", "end 2"}));
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), 0);
    // The moving control is not set back while it reports; other changes show on it.
    const int before = knob.shows;
    // Changed on the model after the gesture has ended; parameterChanged then has to push the new
    // normalized value onto the knob.
    instance.plugin->parameterAt(gain1)->setPlain(6.0f, 0);
    manager.parameterChanged(gain1); // what the window does on the model's notice
    EXPECT_GT(knob.shows, before);
    EXPECT_NEAR(knob.shown, instance.plugin->parameterAt(gain1)->normalizedFromPlain(6.0f), 1e-6);
}

TEST_F(ControlChangeManager_, LinkedGainsMoveByTheSameDecibelsAndFrequenciesTakeTheSameValue) {
    FakeControl gainKnob, freqKnob;
    manager.bind(&gainKnob, gain1);
    manager.bind(&freqKnob, freq1);
    // Start values 2, -4 and 5 dB, set directly on the model and so not recorded as edits.
    instance.plugin->parameterAt(gain1)->setPlain(2.0f, 0);
    instance.plugin->parameterAt(gain2)->setPlain(-4.0f, 0);
    instance.plugin->parameterAt(gain3)->setPlain(5.0f, 0);
    ASSERT_TRUE(manager.link(gain2, &gainKnob, ControlChangeManager::kRelative));
    ASSERT_TRUE(manager.link(gain3, &gainKnob, ControlChangeManager::kRelative));
    ASSERT_TRUE(manager.link(freq2, &freqKnob, ControlChangeManager::kAbsolute));
    // linkedWith lists the followers of gain1 in the order they were linked.
    EXPECT_EQ(manager.linkedWith(gain1), (std::vector<int>{gain2, gain3}));
    instance.host.calls.clear();

    AbstractPluginParameter* g = instance.plugin->parameterAt(gain1);
    // The drag takes gain1 from 2 to 5 dB, a rise of 3 dB. The relative followers add the same 3
    // dB: gain2 goes from -4 to -1 and gain3 from 5 to 8.
    manager.controlChanged(&gainKnob, ControlChangeManager::kBegin, g->normalizedFromPlain(2.0f));
    manager.controlChanged(&gainKnob, ControlChangeManager::kChange, g->normalizedFromPlain(4.0f));
    manager.controlChanged(&gainKnob, ControlChangeManager::kChange, g->normalizedFromPlain(5.0f));
    manager.controlChanged(&gainKnob, ControlChangeManager::kEnd, g->normalizedFromPlain(5.0f));
    EXPECT_NEAR(instance.plain(gain1), 5.0f, 1e-3);
    EXPECT_NEAR(instance.plain(gain2), -1.0f, 1e-3);
    EXPECT_NEAR(instance.plain(gain3), 8.0f, 1e-3);
    // Each linked parameter has its own gesture in step with the edited one.
    for (int index : {gain2, gain3}) {
        const Strings calls = instance.host.about(index);
        ASSERT_GE(calls.size(), 3u) << index;
        EXPECT_EQ(calls.front(), "begin " + std::to_string(index));
        EXPECT_EQ(calls.back(), "end " + std::to_string(index));
    }
    // One edit, one undo step (the sets above came from elsewhere and record nothing).
    EXPECT_EQ(instance.plugin->undoHistory().undoCount(), 1);

    AbstractPluginParameter* f = instance.plugin->parameterAt(freq1);
    // An absolute link copies the value, so freq2 ends at the plain value that freq1's parameter
    // gives for 0.3.
    manager.controlChanged(&freqKnob, ControlChangeManager::kChange, 0.3f);
    EXPECT_FLOAT_EQ(instance.plain(freq2), f->plainFromNormalized(0.3f));

    // Unlinked, a parameter stays where it is.
    manager.unlinkChain(gain1);
    // unlinkChain removes every follower of gain1. Moving gain1 to 0 dB afterwards leaves gain2 at
    // its last -1.
    EXPECT_TRUE(manager.linkedWith(gain1).empty());
    manager.controlChanged(&gainKnob, ControlChangeManager::kChange, g->normalizedFromPlain(0.0f));
    EXPECT_NEAR(instance.plain(gain2), -1.0f, 1e-3);
}

TEST_F(ControlChangeManager_, BatchingKeepsGesturesOpenUntilTheBatchEnds) {
    FakeControl knob;
    manager.bind(&knob, gain1);
    instance.host.calls.clear();
    // Inside a batch the kEnd report does not close the gesture. gestureOpen stays true until
    // endBatch sends the single "end".
    manager.beginBatch();
    manager.changeParameter(gain1, ControlChangeManager::kChange, 3.0f);
    manager.changeParameter(gain1, ControlChangeManager::kChange, 4.0f);
    manager.changeParameter(gain1, ControlChangeManager::kEnd, 4.0f);
    EXPECT_TRUE(manager.gestureOpen(gain1));
    manager.endBatch();
    EXPECT_EQ(instance.host.about(gain1), (Strings{"begin 2", "value 2", "value 2", "end 2"}));
}

TEST_F(ControlChangeManager_, BindingShowsTheValueAndModelChangesReachTheControls) {
    FakeControl a, b;
    instance.plugin->parameterAt(gain1)->setPlain(6.0f, 0);
    manager.bind(&a, gain1);
    manager.bind(&b, freq1);
    // lowestBoundIndex is the smallest parameter index that has a bound control.
    EXPECT_EQ(manager.lowestBoundIndex(), freq1 < gain1 ? freq1 : gain1);
    EXPECT_NEAR(a.shown, instance.plugin->parameterAt(gain1)->normalizedFromPlain(6.0f), 1e-6);
    const int shows = b.shows;
    // -1 refreshes every bound control, so b is shown exactly one more time.
    manager.parameterChanged(-1);
    EXPECT_EQ(b.shows, shows + 1);
    manager.unbind(&a);
    EXPECT_EQ(manager.indexOf(&a), -1);
    // Once unbound, the control's index is -1 and its reports do not reach the model, so gain1
    // stays at 6.
    manager.controlChanged(&a, ControlChangeManager::kChange, 0.1f); // ignored
    EXPECT_NEAR(instance.plain(gain1), 6.0f, 1e-5);
    // Linking a parameter to itself is refused, and so is an index as large as 9999.
    EXPECT_FALSE(manager.linkIndex(gain1, gain1, ControlChangeManager::kAbsolute));
    EXPECT_FALSE(manager.linkIndex(9999, gain1, ControlChangeManager::kAbsolute));
}

TEST_F(ControlChangeManager_, ClosingEndsOpenGestures) {
    FakeControl knob;
    {
        // A manager local to this block, so its destructor runs at the closing brace while the
        // gesture is still open.
        ControlChangeManager local(*instance.plugin);
        local.bind(&knob, gain1);
        local.controlChanged(&knob, ControlChangeManager::kBegin, 0.5f);
        // Cleared after the begin, so the log keeps only what the destructor sends: a lone "end".
        instance.host.calls.clear();
    }
    EXPECT_EQ(instance.host.about(gain1), (Strings{"end 2"}));
}

// Undo, redo and A/B compare at the model level.

#include "framework/UndoHistory.h"
#include "tests/framework/SettingsTestModel.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace settings_test;

namespace {

struct Undo_ : ::testing::Test {
    // A null store makes Model fall back to its default settings store; each test gets a fresh
    // instance.
    void SetUp() override {
        Model::store = nullptr;
        i = std::make_unique<Instance>();
    }
    // The instance is released here, before the scratch home member is destroyed.
    void TearDown() override { i.reset(); }
    Model& model() { return i->model; }
    GenericPlugin::UndoHistory& undo() { return model().undoHistory(); }
    GenericPlugin::CompareStates& ab() { return model().compareStates(); }
    float value(int p) { return model().params[size_t(p)]->currentPlain(); }
    // An editor edit of parameter p: set inside a gesture.
    void edit(int p, float v) {
        // A step is recorded only when the gesture ends and some value differs from the newest
        // stored state.
        model().gestureBegin(p);
        model().params[size_t(p)]->setPlain(v, 0);
        model().gestureEnd(p);
    }
    vireo_test::ScratchHome home;
    std::unique_ptr<Instance> i;
};

} // namespace

TEST_F(Undo_, UndoRestoresTheInitialStateAndRedoTheEdit) {
    model().setPresetRecord("Default Setting", "/p/Default Setting.mvp");
    // Snapshots must be initialised before anything can be undone; the first one is labelled
    // "Initial state".
    model().initializeSnapshots();
    EXPECT_EQ(undo().snapshots().at(0).label, "Initial state");
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(ab().changedSinceCopy());

    edit(1, 0.75f);
    EXPECT_TRUE(undo().canUndo());
    EXPECT_TRUE(ab().changedSinceCopy());
    i->adapter.parametersChangedCalls.clear();
    i->listener.calls.clear();

    undo().undo();
    EXPECT_EQ(value(1), 0.0f);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_TRUE(undo().canRedo());
    EXPECT_EQ(i->adapter.parametersChangedCalls, std::vector<int>{-2})
        << "one report for all values, with the processor's first reset";
    EXPECT_TRUE(i->adapter.stateChangedCalls.empty()) << "same preset path: no preset load reported";
    EXPECT_EQ(i->listener.count(GenericPlugin::kPresetChanged), 0);
    EXPECT_EQ(i->listener.count(GenericPlugin::kEditorStateRestored), 1);
    EXPECT_EQ(i->listener.count(GenericPlugin::kCustomSettingsChanged), 1);

    undo().redo();
    EXPECT_EQ(value(1), 0.75f);
    EXPECT_FALSE(undo().canRedo());
    undo().redo(); // nothing left: nothing happens
    EXPECT_EQ(value(1), 0.75f);
}

TEST_F(Undo_, AGestureThatEndsWhereItStartedRecordsNothing) {
    model().initializeSnapshots();
    edit(0, 0.0f);
    EXPECT_FALSE(undo().canUndo());
    // kHostKnows marks a host-side change: the value moves, but no step is taken.
    model().params[0]->setPlain(0.5f, AbstractPluginParameter::kHostKnows); // host automation
    EXPECT_FALSE(undo().canUndo()) << "automation records nothing";
    // This step also holds parameter 0's automated 0.5, so undoing it returns both parameters to
    // 0.
    edit(2, 0.25f);
    EXPECT_EQ(undo().undoCount(), 1) << "the step holds everything that changed since the newest state";
    undo().undo();
    EXPECT_EQ(value(0), 0.0f);
    EXPECT_EQ(value(2), 0.0f);
}

TEST_F(Undo_, TheRingKeeps99UndoStepsAndANewStepClearsRedo) {
    model().initializeSnapshots();
    // 150 edits of parameter 0 to step/1000, each of which is its own step.
    for (int step = 1; step <= 150; ++step)
        edit(0, float(step) / 1000.0f);
    // Only 99 undo steps fit in the ring, so the 51 oldest are lost.
    EXPECT_EQ(undo().undoCount(), 99);
    // 99 undos go back from step 150 to step 51, which is the value 0.051.
    for (int k = 0; k < 99; ++k)
        undo().undo();
    EXPECT_FLOAT_EQ(value(0), 51.0f / 1000.0f) << "99 steps before the newest";
    EXPECT_FALSE(undo().canUndo());
    // An undo with nothing left leaves the value unchanged.
    undo().undo();
    EXPECT_FLOAT_EQ(value(0), 51.0f / 1000.0f);
    EXPECT_EQ(undo().redoCount(), 99);

    undo().redo();
    undo().redo();
    EXPECT_FLOAT_EQ(value(0), 53.0f / 1000.0f);
    // A new step discards the 97 remaining redos; the undo count becomes 3, two from the redos
    // plus this edit.
    edit(3, 0.5f);
    EXPECT_EQ(undo().redoCount(), 0);
    EXPECT_EQ(undo().undoCount(), 3);
}

TEST_F(Undo_, ABTogglesKeepEachSideAsLeftAndAreUndoSteps) {
    model().initializeSnapshots();
    EXPECT_EQ(ab().currentIndex(), 0);
    edit(0, 0.5f); // A
    ab().toggle(); // to B, which starts as the copy made at initialisation
    EXPECT_EQ(ab().currentIndex(), 1);
    EXPECT_EQ(value(0), 0.0f);
    edit(1, 0.9f); // B
    ab().toggle(); // back to A as it was left
    EXPECT_EQ(ab().currentIndex(), 0);
    EXPECT_EQ(value(0), 0.5f);
    EXPECT_EQ(value(1), 0.0f);
    EXPECT_EQ(undo().undoCount(), 4) << "two edits and two toggles";

    undo().undo(); // back across the toggle: B again, and the A/B button follows
    EXPECT_EQ(ab().currentIndex(), 1);
    EXPECT_EQ(value(1), 0.9f);
    EXPECT_EQ(value(0), 0.0f);

    ab().copy(); // B into A: both equal, copy disabled
    EXPECT_FALSE(ab().changedSinceCopy());
    ab().toggle();
    EXPECT_EQ(ab().currentIndex(), 0);
    // A now equals B after the copy, so toggling to A keeps 0.9.
    EXPECT_EQ(value(1), 0.9f);
    EXPECT_FALSE(ab().changedSinceCopy()) << "a toggle leaves the copy flag alone";
    edit(2, 0.1f);
    // Any new edit marks the two sides as differing again.
    EXPECT_TRUE(ab().changedSinceCopy());
}

TEST_F(Undo_, RestoringAnotherPresetReportsAPresetLoad) {
    model().setPresetRecord("One", "/p/One.mvp");
    model().customSettings()["k"] = "1";
    model().editorList() = {1, 2, 3};
    model().setPresetModified(false);
    // The initial snapshot records preset One, its custom setting, its editor list and its
    // unmodified flag.
    model().initializeSnapshots();

    model().setPresetRecord("Two", "/p/Two.mvp");
    model().customSettings()["k"] = "2";
    model().editorList() = {9};
    // The record, setting and editor list changed above took no step of their own, so they go into
    // this edit's step and come back with one undo.
    edit(0, 0.3f);
    EXPECT_TRUE(model().presetModified());
    i->adapter.stateChangedCalls.clear();

    undo().undo();
    EXPECT_EQ(model().presetName(), "One");
    EXPECT_EQ(model().presetPath(), "/p/One.mvp");
    EXPECT_FALSE(model().presetModified()) << "the record comes back with its Modified flag";
    EXPECT_EQ(model().customSettings().at("k"), "1");
    EXPECT_EQ(model().editorList(), (std::vector<uint8_t>{1, 2, 3}));
    // Restoring a different preset path is reported as state change 0 plus one kPresetChanged
    // notification.
    EXPECT_EQ(i->adapter.stateChangedCalls, std::vector<int>{0});
    EXPECT_EQ(i->listener.count(GenericPlugin::kPresetChanged), 1);
}

TEST_F(Undo_, StoresStartEmptyAndAnUninitialisedHistoryRestoresNothing) {
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(ab().initialised());
    model().params[0]->setPlain(0.4f, 0);
    // Toggling before initialisation leaves the current values in place.
    ab().toggle(); // B was never stored
    EXPECT_EQ(value(0), 0.4f);
    model().initializeSnapshots();
    EXPECT_TRUE(ab().initialised());
    // Initialisation fills both A and B from the same current values.
    EXPECT_EQ(ab().snapshots().at(1).values, ab().snapshots().at(0).values);
}

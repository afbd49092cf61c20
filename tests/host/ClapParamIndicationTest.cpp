// The host's parameter indications (controller mappings, automation states) through the adapter into
// the model, and on to the editor's listener.

#include "tests/host/AdapterRig.h"

#include "base/Check.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using rig::Instance;
using rig::RecordingModel;

namespace {

// Records each (code, argument) notification the model sends to its listener.
struct EditorLog : GenericPlugin::Listener {
    std::vector<std::pair<int32_t, int32_t>> seen;
    void pluginNotification(int32_t code, int32_t argument) override { seen.emplace_back(code, argument); }
};

using Indication = GenericPlugin::ParameterIndication;

} // namespace

TEST(ClapParamIndication, OfferedUnderBothNamesWithBothCalls) {
    Instance instance;
    ASSERT_TRUE(instance.ok);
    const auto* ext = instance.ext<clap_plugin_param_indication_t>(CLAP_EXT_PARAM_INDICATION);
    ASSERT_NE(ext, nullptr);
    EXPECT_NE(ext->set_mapping, nullptr);
    EXPECT_NE(ext->set_automation, nullptr);
    EXPECT_EQ(instance.ext<clap_plugin_param_indication_t>(CLAP_EXT_PARAM_INDICATION_COMPAT), ext);
}

TEST(ClapParamIndication, MappingAndAutomationReachTheModelAndTheEditor) {
    Instance instance;
    ASSERT_TRUE(instance.ok);
    RecordingModel& model = *RecordingModel::last;
    EditorLog editor;
    model.setListener(&editor);
    const auto* ext = instance.ext<clap_plugin_param_indication_t>(CLAP_EXT_PARAM_INDICATION);
    const clap_color_t purple{0xFF, 0x80, 0x20, 0xC0};
    const clap_color_t transparent{0x00, 0x80, 0x20, 0xC0};

    // Alpha 0xFF, red 0x80, green 0x20, blue 0xC0 pack as ARGB into 0xFF8020C0.
    ext->set_mapping(instance.plugin, 3, true, &purple, "Knob 1", "Controller A");
    Indication i = model.parameterIndication(3);
    EXPECT_TRUE(i.mapped);
    EXPECT_EQ(i.mappingColour, 0xFF8020C0u);
    // A null colour keeps the mapping but leaves no colour.
    ext->set_mapping(instance.plugin, 3, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(model.parameterIndication(3).mappingColour, std::nullopt);
    // Alpha 0 means nothing to show, which gives the same state as the null colour above, so no
    // notification follows.
    ext->set_mapping(instance.plugin, 3, true, &transparent, "", ""); // no colour to show
    EXPECT_EQ(model.parameterIndication(3).mappingColour, std::nullopt);

    // A null colour with a state sets the state and leaves automationColour empty.
    ext->set_automation(instance.plugin, 5, CLAP_PARAM_INDICATION_AUTOMATION_RECORDING, nullptr);
    EXPECT_EQ(model.parameterIndication(5).automation, GenericPlugin::kAutomationRecording);
    EXPECT_EQ(model.parameterIndication(5).automationColour, std::nullopt);
    ext->set_automation(instance.plugin, 5, CLAP_PARAM_INDICATION_AUTOMATION_PLAYING, &purple);
    EXPECT_EQ(model.parameterIndication(5).automation, GenericPlugin::kAutomationPlaying);
    EXPECT_EQ(model.parameterIndication(5).automationColour, 0xFF8020C0u);
    // Both marks are kept apart: the mapping of 3 is untouched.
    EXPECT_TRUE(model.parameterIndication(3).mapped);
    // Automation on 5 does not mark 5 as mapped.
    EXPECT_EQ(model.parameterIndication(5).mapped, false);

    // The editor heard of each change once; a repeat of the same state is no change.
    const size_t before = editor.seen.size();
    ext->set_automation(instance.plugin, 5, CLAP_PARAM_INDICATION_AUTOMATION_PLAYING, &purple);
    EXPECT_EQ(editor.seen.size(), before);
    // The two notifications for 3 come from the first mapping and from removing its colour; the
    // two for 5 come from recording, then playing with a colour.
    const std::vector<std::pair<int32_t, int32_t>> expected{{GenericPlugin::kParameterIndicationChanged, 3},
                                                            {GenericPlugin::kParameterIndicationChanged, 3},
                                                            {GenericPlugin::kParameterIndicationChanged, 5},
                                                            {GenericPlugin::kParameterIndicationChanged, 5}};
    EXPECT_EQ(editor.seen, expected) << "colour null then transparent is one change";

    // Clearing both returns to no indication at all.
    ext->set_mapping(instance.plugin, 3, false, &purple, nullptr, nullptr);
    ext->set_automation(instance.plugin, 5, CLAP_PARAM_INDICATION_AUTOMATION_NONE, &purple);
    EXPECT_EQ(model.parameterIndication(3), Indication());
    EXPECT_EQ(model.parameterIndication(5), Indication());
    // Detaches the listener before the local EditorLog goes out of scope.
    model.setListener(nullptr);
}

TEST(ClapParamIndication, UnknownParametersStatesAndAudioThreadCallsAreIgnored) {
    Instance instance;
    ASSERT_TRUE(instance.ok);
    RecordingModel& model = *RecordingModel::last;
    EditorLog editor;
    model.setListener(&editor);
    const auto* ext = instance.ext<clap_plugin_param_indication_t>(CLAP_EXT_PARAM_INDICATION);
    // kParameters is one past the last index, so it counts as unknown like CLAP_INVALID_ID and
    // 0xFFFFFFF0.
    ext->set_mapping(instance.plugin, RecordingModel::kParameters, true, nullptr, nullptr, nullptr);
    ext->set_mapping(instance.plugin, CLAP_INVALID_ID, true, nullptr, nullptr, nullptr);
    ext->set_automation(instance.plugin, 0xFFFFFFF0u, CLAP_PARAM_INDICATION_AUTOMATION_PLAYING, nullptr);
    // States 5 and 0xFFFFFFFF match no CLAP automation state.
    ext->set_automation(instance.plugin, 1, 5, nullptr);
    ext->set_automation(instance.plugin, 1, 0xFFFFFFFFu, nullptr);
    // A null plug-in pointer must be tolerated.
    ext->set_mapping(nullptr, 1, true, nullptr, nullptr, nullptr);
    {
        // From the audio thread: dropped.
        vireo::AudioThreadScope audio;
        ext->set_mapping(instance.plugin, 1, true, nullptr, nullptr, nullptr);
        ext->set_automation(instance.plugin, 1, CLAP_PARAM_INDICATION_AUTOMATION_PLAYING, nullptr);
    }
    // None of the calls above reached the editor.
    EXPECT_TRUE(editor.seen.empty());
    for (int p = 0; p < RecordingModel::kParameters; ++p)
        EXPECT_EQ(model.parameterIndication(p), Indication()) << p;
    // Index -1 answers with the default rather than failing.
    EXPECT_EQ(model.parameterIndication(-1), Indication());
    model.setListener(nullptr);
}

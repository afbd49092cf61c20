// Host indications in the window: the control bound to a parameter shows the model's indication as its
// colour, from the notification on and from the moment it is bound.

#include "editor/VireoInterface.h"
#include "gui/Knob.h"
#include "gui/UserInterface.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FakePlatform.h"

#include <gtest/gtest.h>

using editor_test::FakePlatform;
using editor_test::Instance;
using Base = GenericPluginInterfaceBase;

namespace {

// Builds the model's window and then a knob on the same root. The knob shows nothing from the
// model until a test binds it.
struct Indications : ::testing::Test {
    Indications() {
        ui.root().setSize(850.0f, 524.0f);
        window = createPluginInterface(*instance.plugin, ui, nullptr);
        knob = ui.root().create<gui::Knob>();
        knob->setBounds(100.0f, 200.0f, 40.0f, 40.0f);
    }
    // Runs before the members are destroyed, so the window closes while the ui and the model it
    // was built on still exist.
    ~Indications() override {
        if (window) window->close();
        window.reset();
    }
    // Gain is the parameter under test. Q is a second parameter of the same band, used to check
    // that its notifications do not reach a knob bound elsewhere.
    const int gain = Instance::band(0, VireoParameters::kBandGain);
    const int q = Instance::band(0, VireoParameters::kBandQ);

    Instance instance;
    FakePlatform platform;
    gui::UserInterface ui{platform, [] { return 0u; }};
    std::unique_ptr<GenericPluginInterface> window;
    gui::Knob* knob = nullptr;
};

// Fully transparent black, which is what a control without any indication is expected to show.
constexpr gui::Color kNone(0, 0, 0, 0);

} // namespace

TEST_F(Indications, BoundControlFollowsTheModelsIndication) {
    GenericPlugin& model = *instance.plugin;
    window->bindControl(*knob, gain);
    EXPECT_EQ(knob->indicationColor.value(), kNone) << "nothing changes while the host says nothing";

    struct Step {
        bool mapped;
        std::optional<uint32_t> mappingColour;
        int32_t automation;
        std::optional<uint32_t> automationColour;
        gui::Color shown;
    } steps[] = {
        {true, std::nullopt, GenericPlugin::kAutomationNone, std::nullopt, Base::kMappingColour},
        {true, 0xFF112233u, GenericPlugin::kAutomationNone, std::nullopt, gui::Color(0x11, 0x22, 0x33)},
        // Automation at work shows over a mapping; automation merely present does not.
        {true, 0xFF112233u, GenericPlugin::kAutomationPresent, std::nullopt, gui::Color(0x11, 0x22, 0x33)},
        {true, 0xFF112233u, GenericPlugin::kAutomationPlaying, std::nullopt, Base::kAutomationPlayingColour},
        {false, std::nullopt, GenericPlugin::kAutomationRecording, std::nullopt,
         Base::kAutomationRecordingColour},
        {false, std::nullopt, GenericPlugin::kAutomationOverriding, std::nullopt,
         Base::kAutomationOverridingColour},
        {false, std::nullopt, GenericPlugin::kAutomationOverriding, 0x80FF0000u, gui::Color(255, 0, 0, 0x80)},
        {false, std::nullopt, GenericPlugin::kAutomationPresent, std::nullopt,
         Base::kAutomationPresentColour},
        {false, std::nullopt, GenericPlugin::kAutomationNone, std::nullopt, kNone},
    };
    // Mapping is set before automation on each step, and the knob and the window's own query must
    // agree. With mapping colour 0xFF112233, Present still shows the mapping colour but Playing
    // replaces it. The 0x80FF0000 step expects Color(255, 0, 0, 0x80), so a given colour's top
    // byte becomes the alpha.
    for (const Step& s : steps) {
        model.setParameterMapping(gain, s.mapped, s.mappingColour);
        model.setParameterAutomation(gain, s.automation, s.automationColour);
        EXPECT_EQ(knob->indicationColor.value(), s.shown) << s.mapped << " " << s.automation;
        EXPECT_EQ(window->indicationColor(gain), s.shown);
    }
    // Another parameter's indication leaves the knob alone.
    model.setParameterAutomation(q, GenericPlugin::kAutomationPlaying, std::nullopt);
    // The last step cleared gain, so kNone here shows that Q's Playing reached no control.
    EXPECT_EQ(knob->indicationColor.value(), kNone);
}

TEST_F(Indications, BindingShowsTheCurrentIndicationAndUnbindingClearsIt) {
    // The indication is set while nothing is bound, so only the binding itself can make the knob
    // show it.
    instance.plugin->setParameterAutomation(q, GenericPlugin::kAutomationRecording, std::nullopt);
    window->bindControl(*knob, q);
    EXPECT_EQ(knob->indicationColor.value(), Base::kAutomationRecordingColour);
    window->bindControl(*knob, gain); // moved to a parameter without indication
    EXPECT_EQ(knob->indicationColor.value(), kNone);
    window->bindControl(*knob, q);
    // Rebinding to Q shows Recording again before the unbind, so kNone afterwards comes from the
    // unbind.
    window->unbindControl(*knob);
    EXPECT_EQ(knob->indicationColor.value(), kNone);
    // An unbound control is not touched by notifications.
    instance.plugin->setParameterAutomation(q, GenericPlugin::kAutomationPlaying, std::nullopt);
    EXPECT_EQ(knob->indicationColor.value(), kNone);
}

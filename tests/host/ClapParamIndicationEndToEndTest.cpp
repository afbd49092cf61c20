// What a host's indications meet in the built plug-in: the extension under both names, and any
// indication, right or wrong, is taken without a change to the parameters the host sees.

#include "tests/support/ScratchFolder.h"
#include "tools/host/ClapHostSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Uses the plug-in named by VIREO_PLUGIN if set, otherwise the bundle built under
// VIREO_BINARY_DIR.
std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

} // namespace

TEST(ClapParamIndicationEndToEnd, TheBuiltPlugInTakesIndicationsAndKeepsItsValues) {
    vireo_test::ScratchHome home;
    ClapHostSession session;
    ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
    const auto* ext =
        static_cast<const clap_plugin_param_indication_t*>(session.extension(CLAP_EXT_PARAM_INDICATION));
    ASSERT_NE(ext, nullptr);
    // Both extension ids must hand back the same table pointer.
    EXPECT_EQ(session.extension(CLAP_EXT_PARAM_INDICATION_COMPAT), ext);

    const std::vector<ParamInfo> params = session.params();
    ASSERT_FALSE(params.empty());
    std::vector<double> before;
    for (const ParamInfo& p : params)
        before.push_back(session.paramValue(p.id).value_or(-1e9));

    // clap_color_t is ordered alpha, red, green, blue.
    const clap_color_t green{0xFF, 0x20, 0xC0, 0x40};
    for (const ParamInfo& p : params) {
        ext->set_mapping(session.plugin(), p.id, true, &green, "Knob", "Controller");
        ext->set_automation(session.plugin(), p.id, CLAP_PARAM_INDICATION_AUTOMATION_RECORDING, nullptr);
    }
    // An id one past the list, CLAP_INVALID_ID and automation state 99 are out of range; they must
    // leave values untouched too.
    ext->set_mapping(session.plugin(), clap_id(params.size()), true, nullptr, nullptr, nullptr);
    ext->set_automation(session.plugin(), CLAP_INVALID_ID, CLAP_PARAM_INDICATION_AUTOMATION_PLAYING, &green);
    ext->set_automation(session.plugin(), params[0].id, 99, &green);
    for (const ParamInfo& p : params) {
        ext->set_mapping(session.plugin(), p.id, false, nullptr, nullptr, nullptr);
        ext->set_automation(session.plugin(), p.id, CLAP_PARAM_INDICATION_AUTOMATION_NONE, nullptr);
    }

    // Every value must match its reading from before any indication was sent.
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ(session.paramValue(params[i].id).value_or(-1e9), before[i]) << params[i].name;
}

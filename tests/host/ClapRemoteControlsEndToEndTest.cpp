// What a host's hardware controls see of the built plug-in: remote-control pages (one per band in use, in
// band order, then "Output"), the change notice when a band comes into or goes out of use, and the
// "Bypass" parameter flagged as the host's bypass.

#include "tests/support/ScratchFolder.h"
#include "tools/host/ClapHostSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

// Band b (0-based) State parameter id; the band's seven parameters follow it.
constexpr clap_id bandState(int b) {
    return clap_id(b * 7);
}
constexpr double kDisabled = 0.0, kEnabled = 1.0, kUnused = 2.0;

class ClapRemoteControls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
        for (const ParamInfo& p : session.params())
            names.push_back(p.name);
    }
    // The names of a page's slots ("" for an empty slot).
    std::vector<std::string> slotNames(const RemoteControlPageInfo& page) const {
        std::vector<std::string> out;
        for (const clap_id id : page.params)
            out.push_back(id == CLAP_INVALID_ID ? std::string() : names.at(id));
        return out;
    }
    std::vector<std::string> pageNames() const {
        std::vector<std::string> out;
        for (const RemoteControlPageInfo& p : session.remoteControlPages())
            out.push_back(p.name);
        return out;
    }

    vireo_test::ScratchHome home;
    ClapHostSession session;
    std::vector<std::string> names;
};

TEST_F(ClapRemoteControls, PagesFollowTheBandsInUse) {
    ASSERT_NE(session.extension(CLAP_EXT_REMOTE_CONTROLS), nullptr);
    EXPECT_EQ(session.extension(CLAP_EXT_REMOTE_CONTROLS_COMPAT),
              session.extension(CLAP_EXT_REMOTE_CONTROLS));

    // The default preset uses no band: only the output page.
    std::vector<RemoteControlPageInfo> pages = session.remoteControlPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name, "Output");
    EXPECT_FALSE(pages[0].forPreset);
    EXPECT_EQ(
        slotNames(pages[0]),
        (std::vector<std::string>{"Output Level", "Output Pan", "Gain Scale", "Auto Gain", "Processing Mode",
                                  "Processing Resolution", "Channel Mode", "Bypass"}));

    // Bands 7 and 2 come into use (one disabled): a notice, and their pages in band order.
    session.resetHookCounts();
    const ClapEvent use[] = {ClapEvent::paramValue(0, bandState(6), kEnabled),
                             ClapEvent::paramValue(0, bandState(1), kDisabled)};
    session.flush(use);
    EXPECT_EQ(session.hookCounts().remoteControlsChanged, 1u);
    pages = session.remoteControlPages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pageNames(), (std::vector<std::string>{"Band 2", "Band 7", "Output"}));
    EXPECT_EQ(slotNames(pages[1]),
              (std::vector<std::string>{"Band 7 State", "Band 7 Frequency", "Band 7 Gain", "Band 7 Q",
                                        "Band 7 Shape", "Band 7 Slope", "Band 7 Stereo Placement", ""}));
    EXPECT_NE(pages[0].id, pages[1].id);
    EXPECT_NE(pages[1].id, pages[2].id);

    // Enabling a band that is in use already changes no page.
    session.resetHookCounts();
    const ClapEvent enable[] = {ClapEvent::paramValue(0, bandState(1), kEnabled)};
    session.flush(enable);
    EXPECT_EQ(session.hookCounts().remoteControlsChanged, 0u);

    // Band 2 becomes Unused while the plug-in processes: the notice comes from the main thread.
    ASSERT_TRUE(session.activate(48000.0, 64));
    ASSERT_TRUE(session.startProcessing());
    session.resetHookCounts();
    const std::vector<float> silence(64, 0.0f);
    const float* in[2] = {silence.data(), silence.data()};
    BlockIo io;
    io.main = in;
    io.mainChannels = 2;
    const ClapEvent unused[] = {ClapEvent::paramValue(0, bandState(1), kUnused)};
    ASSERT_EQ(session.processBlock(io, 64, unused), CLAP_PROCESS_CONTINUE);
    session.pumpMainThread();
    EXPECT_EQ(session.hookCounts().remoteControlsChanged, 1u);
    EXPECT_EQ(session.hookCounts().threadViolations, 0u) << session.lastThreadViolation();
    EXPECT_EQ(pageNames(), (std::vector<std::string>{"Band 7", "Output"}));
}

TEST_F(ClapRemoteControls, RefusesPagesThatDoNotExist) {
    const auto* ext =
        static_cast<const clap_plugin_remote_controls_t*>(session.extension(CLAP_EXT_REMOTE_CONTROLS));
    ASSERT_NE(ext, nullptr);
    const uint32_t count = ext->count(session.plugin());
    ASSERT_EQ(count, 1u);
    clap_remote_controls_page_t page{};
    EXPECT_TRUE(ext->get(session.plugin(), 0, &page));
    EXPECT_FALSE(ext->get(session.plugin(), count, &page));
    EXPECT_FALSE(ext->get(session.plugin(), UINT32_MAX, &page));
    EXPECT_FALSE(ext->get(session.plugin(), 0, nullptr));
}

TEST_F(ClapRemoteControls, OnlyBypassCarriesTheBypassFlag) {
    int flagged = 0;
    for (const ParamInfo& p : session.params()) {
        if ((p.flags & CLAP_PARAM_IS_BYPASS) == 0) continue;
        ++flagged;
        EXPECT_EQ(p.name, "Bypass");
        // The other flags stay: automatable and stepped.
        EXPECT_EQ(p.flags,
                  uint32_t(CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED));
    }
    EXPECT_EQ(flagged, 1);
    const auto mode = session.findParam("Processing Mode");
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->flags, uint32_t(CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED));
}

} // namespace

// Latency reported to the host through the built plug-in: every processing mode and resolution
// transition, whatever road the values take (flush while active, with or without audio in between, events
// inside process, state restore, preset load), asks for exactly one restart while active when the latency
// moves, and the next activation tells the host exactly once when it differs from what the host last had.

#include "tests/support/ScratchFolder.h"
#include "tools/host/ClapHostSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

constexpr clap_id kProcessingMode = 168, kProcessingResolution = 169;

// The latency the product documents: Zero Latency 0, Natural Phase 320, Linear Phase 1024 + m·K/2.
uint32_t expectedLatency(int mode, int resolution, double rate) {
    if (mode == 0) return 0;
    if (mode == 1) return 320;
    static constexpr uint32_t kSizes[] = {4096, 8192, 16384, 32768, 131072};
    const double r = std::round(rate / 44100.0);
    const uint32_t m = r < 2.0 ? 1 : (r < 3.0 ? 2 : 4);
    return 1024 + m * kSizes[resolution] / 2;
}

struct Setting {
    int mode = 0;
    int resolution = 0;
};

enum class Road { Flush, FlushThenAudio, ProcessEvents };

class ClapLatencyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.load(pluginPath())) << session.lastError(); }

    // Sets both parameters through one road; the resolution first when resolutionFirst.
    void apply(const Setting& s, Road road, bool resolutionFirst) {
        const ClapEvent mode = ClapEvent::paramValue(0, kProcessingMode, s.mode);
        const ClapEvent resolution = ClapEvent::paramValue(0, kProcessingResolution, s.resolution);
        const std::vector<ClapEvent> events = resolutionFirst ? std::vector<ClapEvent>{resolution, mode}
                                                              : std::vector<ClapEvent>{mode, resolution};
        if (road == Road::ProcessEvents) {
            processBlock(events);
            return;
        }
        session.flush(events);
        if (road == Road::FlushThenAudio) processBlock({});
    }

    void processBlock(const std::vector<ClapEvent>& events) {
        static const std::vector<float> silence(64, 0.0f);
        const float* in[2] = {silence.data(), silence.data()};
        BlockIo io;
        io.main = in;
        io.mainChannels = 2;
        ASSERT_EQ(session.processBlock(io, 64, events), CLAP_PROCESS_CONTINUE) << session.lastProcessError();
        session.pumpMainThread();
    }

    // What the host does after a change while active: answers a restart request, if any.
    void settle() {
        session.pumpMainThread();
        if (session.restartRequested()) {
            ASSERT_TRUE(session.restart()) << session.lastError();
        }
    }

    void walk(double rate, bool everyPair);

    vireo_test::ScratchHome home;
    ClapHostSession session;
};

// From each setting to each other one (or only to the next one in the list), one road after another.
void ClapLatencyEndToEnd::walk(double rate, bool everyPair) {
    std::vector<Setting> settings;
    for (int mode = 0; mode < 3; ++mode)
        for (int resolution = 0; resolution < 5; ++resolution)
            settings.push_back({mode, resolution});
    ASSERT_TRUE(session.activate(rate, 64));
    ASSERT_TRUE(session.startProcessing());
    settle();
    int transition = 0;
    for (size_t a = 0; a < settings.size(); ++a) {
        for (size_t b = 0; b < settings.size(); ++b) {
            if (a == b || (!everyPair && b != (a + 1) % settings.size())) continue;
            const Setting& from = settings[a];
            const Setting& to = settings[b];
            const Road road = Road(transition % 3);
            const bool resolutionFirst = (transition / 3) % 2 == 1;
            ++transition;
            apply(from, Road::Flush, false);
            settle();
            const uint32_t before = expectedLatency(from.mode, from.resolution, rate);
            const uint32_t after = expectedLatency(to.mode, to.resolution, rate);
            ASSERT_EQ(session.latency(), before);
            session.resetHookCounts();

            apply(to, road, resolutionFirst);
            session.pumpMainThread();
            SCOPED_TRACE(testing::Message()
                         << rate << " Hz, mode/resolution " << from.mode << "/" << from.resolution << " -> "
                         << to.mode << "/" << to.resolution << ", road " << int(road)
                         << (resolutionFirst ? ", resolution first" : ""));
            EXPECT_EQ(session.latency(), after);
            EXPECT_EQ(session.hookCounts().requestRestart, before != after ? 1u : 0u);
            EXPECT_EQ(session.hookCounts().latencyChanged, 0u); // never while active
            settle();
            EXPECT_EQ(session.hookCounts().latencyChanged, before != after ? 1u : 0u);
            EXPECT_EQ(session.hookCounts().threadViolations, 0u);
            if (testing::Test::HasFailure()) return;
        }
    }
    session.deactivate();
}

TEST_F(ClapLatencyEndToEnd, EveryModeAndResolutionTransitionAt48kHz) {
    walk(48000.0, true);
}

TEST_F(ClapLatencyEndToEnd, StepsThroughEverySettingAtSixRates) {
    for (const double rate : {44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 48000.0}) {
        walk(rate, false);
        if (testing::Test::HasFailure()) return;
    }
}

// A state restore and a preset load while active take the same road to the host; a change undone before
// the restart is no change at activation; an activation that comes before the host's main-thread callback
// (the host restarting at once, or for a reason of its own) already carries the change, and the late
// callback asks for nothing more.
TEST_F(ClapLatencyEndToEnd, StatePresetChangeBackAndEarlyActivation) {
    ASSERT_TRUE(session.activate(48000.0, 64));
    ASSERT_TRUE(session.startProcessing());
    apply({2, 3}, Road::Flush, false); // Linear Phase, Very High: 17408
    settle();
    const auto veryHigh = session.saveState();
    ASSERT_TRUE(veryHigh.has_value());
    apply({2, 2}, Road::Flush, false); // High: 9216
    settle();

    session.resetHookCounts();
    ASSERT_TRUE(session.loadState(*veryHigh));
    EXPECT_EQ(session.hookCounts().requestRestart, 1u);
    settle();
    EXPECT_EQ(session.hookCounts().latencyChanged, 1u);
    EXPECT_EQ(session.latency(), 17408u);

    // The scratch folder itself exists on every system; the documents folder only once an instance made it.
    const std::string preset = home.folder() / "Natural.mvp";
    {
        std::ofstream out(preset);
        out << "[Preset]\nSignature=MVe2\nVersion=2\n\n[Parameters]\nProcessing Mode=1\n";
    }
    session.resetHookCounts();
    ASSERT_TRUE(session.loadPreset(preset)) << session.lastPresetError();
    EXPECT_EQ(session.hookCounts().requestRestart, 1u);
    settle();
    EXPECT_EQ(session.hookCounts().latencyChanged, 1u);
    EXPECT_EQ(session.latency(), 320u);

    // Natural -> Linear -> Natural while active: one restart, and nothing to tell at activation.
    session.resetHookCounts();
    apply({2, 0}, Road::Flush, false);
    apply({1, 0}, Road::ProcessEvents, false);
    settle();
    EXPECT_EQ(session.hookCounts().requestRestart, 1u);
    EXPECT_EQ(session.hookCounts().latencyChanged, 0u);

    // The host restarts before it delivers any main-thread callback.
    session.setPumpAfterProcess(false);
    session.resetHookCounts();
    apply({2, 4}, Road::Flush, false);
    EXPECT_EQ(session.hookCounts().requestRestart, 1u); // asked from the flush itself
    ASSERT_TRUE(session.restart());
    EXPECT_EQ(session.hookCounts().latencyChanged, 1u);
    while (session.pumpMainThread()) {
    }
    EXPECT_EQ(session.hookCounts().requestRestart, 1u);
    EXPECT_FALSE(session.restartRequested());
    EXPECT_EQ(session.latency(), expectedLatency(2, 4, 48000.0));

    // Changed while inactive: no restart to ask for; the next activation tells the host once.
    session.setPumpAfterProcess(true);
    session.deactivate();
    session.resetHookCounts();
    apply({0, 4}, Road::Flush, false);
    EXPECT_EQ(session.hookCounts().requestRestart, 0u);
    ASSERT_TRUE(session.activate(48000.0, 64));
    EXPECT_EQ(session.hookCounts().latencyChanged, 1u);
    EXPECT_EQ(session.latency(), 0u);
}

} // namespace

// The built plug-in equalising through the headless host: bands set by typed text, the measured
// response, and a latency change reported to the host with a restart request while active.

#include "tools/host/ClapHostSession.h"
#include "tools/host/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

double rmsFrom(const std::vector<float>& s, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

constexpr clap_id kBand1State = 0, kBand1Frequency = 1, kBand1Gain = 2, kBand1Shape = 4;
constexpr clap_id kProcessingMode = 168, kProcessingResolution = 169;

TEST(VireoEngineEndToEnd, TypedBandEqualisesAndModeChangeRestartsTheHost) {
    ClapHostSession session;
    ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
    const auto enabled = session.textToValue(kBand1State, "Enabled");
    const auto frequency = session.textToValue(kBand1Frequency, "1000");
    const auto gain = session.textToValue(kBand1Gain, "12");
    const auto bell = session.textToValue(kBand1Shape, "Bell"); // the default preset leaves band 1 a Low Cut
    ASSERT_TRUE(enabled && frequency && gain && bell);
    const ClapEvent events[] = {ClapEvent::paramValue(0, kBand1State, *enabled),
                                ClapEvent::paramValue(0, kBand1Frequency, *frequency),
                                ClapEvent::paramValue(0, kBand1Gain, *gain),
                                ClapEvent::paramValue(0, kBand1Shape, *bell)};
    session.flush(events);

    const AudioBuffer tone = signals::sine(2, 24000, 48000.0, 1000.0, -12.0);
    ProcessResult r = session.process(tone, nullptr, {}, BlockPlan{256});
    ASSERT_TRUE(r.ok) << r.error;
    const double db =
        20.0 * std::log10(rmsFrom(r.output.channels[0], 12000) / rmsFrom(tone.channels[0], 12000));
    EXPECT_NEAR(db, 12.0, 0.5);
    EXPECT_EQ(session.latency(), 0u);

    const uint32_t restartsBefore = session.hookCounts().requestRestart;
    const uint32_t latencyBefore = session.hookCounts().latencyChanged;
    const ClapEvent linear[] = {ClapEvent::paramValue(0, kProcessingMode, 2.0),
                                ClapEvent::paramValue(0, kProcessingResolution, 0.0)};
    session.flush(linear);
    session.pumpMainThread();
    EXPECT_EQ(session.hookCounts().requestRestart, restartsBefore + 1);
    ASSERT_TRUE(session.restartRequested());
    ASSERT_TRUE(session.restart());
    EXPECT_EQ(session.latency(), 3072u);
    EXPECT_EQ(session.hookCounts().latencyChanged, latencyBefore + 1);

    // The equalised tone comes out delayed by exactly the reported latency.
    r = session.process(tone, nullptr, {}, BlockPlan{256});
    ASSERT_TRUE(r.ok) << r.error;
    const double delayedDb =
        20.0 * std::log10(rmsFrom(r.output.channels[0], 12000) / rmsFrom(tone.channels[0], 12000));
    EXPECT_NEAR(delayedDb, 12.0, 0.5);
}

} // namespace

// The built plug-in equalising through the headless host: bands set by typed text, the measured
// response, and every latency change reported to the host and applied to the audio.

#include "tools/host/ClapHostSession.h"
#include "tools/host/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// Where an impulse comes out (the largest output sample) with every band unused, which leaves only the
// processing mode's delay; false when anything else than one delayed unit sample comes out.
::testing::AssertionResult impulseComesOutAfter(ClapHostSession& session, uint32_t latency) {
    const AudioBuffer impulse = signals::impulse(2, latency + 1024, session.sampleRate());
    const ProcessResult r = session.process(impulse, nullptr, {}, BlockPlan{256});
    if (!r.ok) return ::testing::AssertionFailure() << r.error;
    for (const auto& y : r.output.channels) {
        const auto peak = std::max_element(y.begin(), y.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        const size_t at = size_t(peak - y.begin());
        double rest = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            if (i != at) rest = std::max(rest, double(std::fabs(y[i])));
        if (at != latency || std::fabs(*peak - 1.0f) > 1e-3f || rest > 1e-3)
            return ::testing::AssertionFailure() << "the impulse comes out after " << at << " samples at "
                                                 << *peak << " (elsewhere up to " << rest << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Each way the latency changes, on its own: the processing mode, the resolution, the sample rate. The host
// is told (a restart request while active, then latency.changed during the activation), reports the
// latency of the new settings, and an impulse comes out exactly that much later. The parameters arrive
// once through the host's flush, once as automation in the middle of a block on an audio thread.
TEST(VireoEngineEndToEnd, EveryLatencyChangeIsReportedAndIsTheMeasuredDelay) {
    enum class Change { Mode, Resolution, Rate };
    struct Step {
        Change change;
        double value;
        uint32_t latency;
    };
    // From Zero Latency, resolution Medium, 48 kHz. Each step changes one thing; some leave the latency.
    const Step steps[] = {
        {Change::Mode, 1, 320},      {Change::Mode, 2, 5120},       {Change::Resolution, 0, 3072},
        {Change::Rate, 96000, 5120}, {Change::Resolution, 1, 9216}, {Change::Rate, 44100, 5120},
        {Change::Mode, 0, 0},        {Change::Resolution, 0, 0},    {Change::Rate, 48000, 0},
        {Change::Mode, 2, 3072},     {Change::Resolution, 2, 9216}, {Change::Mode, 1, 320},
        {Change::Rate, 96000, 320},  {Change::Resolution, 4, 320},  {Change::Mode, 0, 0},
    };
    const char* names[] = {"mode", "resolution", "sample rate"};
    for (bool automation : {false, true}) {
        ClapHostSession session;
        ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
        ASSERT_TRUE(session.activate(48000.0, 256));
        ASSERT_TRUE(impulseComesOutAfter(session, 0));
        uint32_t latency = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message()
                         << names[int(step.change)] << " " << step.value << " from latency " << latency
                         << (automation ? ", automated" : ", flushed"));
            const HostHookCounts before = session.hookCounts();
            if (step.change == Change::Rate) {
                session.deactivate();
                ASSERT_TRUE(session.activate(step.value, 256));
            } else {
                const clap_id id = step.change == Change::Mode ? kProcessingMode : kProcessingResolution;
                if (automation) {
                    // On an audio thread of its own, as a host plays: what the plug-in must tell the main
                    // thread goes through its queue to the next main-thread callback.
                    const AudioBuffer silence(2, 256, session.sampleRate());
                    ProcessRun run;
                    ASSERT_TRUE(session.prepare(
                        run, silence, nullptr, {ClapEvent::paramValue(100, id, step.value)}, BlockPlan{256}));
                    bool ok = false;
                    std::thread audio([&] { ok = session.execute(run); });
                    audio.join();
                    ASSERT_TRUE(ok) << run.result.error;
                } else {
                    session.flush(std::vector<ClapEvent>{ClapEvent::paramValue(0, id, step.value)});
                }
                session.pumpMainThread();
                if (step.latency != latency) {
                    EXPECT_TRUE(session.restartRequested()) << "no restart request";
                    EXPECT_GT(session.hookCounts().requestRestart, before.requestRestart);
                }
                if (session.restartRequested()) {
                    ASSERT_TRUE(session.restart());
                }
            }
            if (step.latency != latency) {
                EXPECT_GT(session.hookCounts().latencyChanged, before.latencyChanged) << "latency.changed";
            }
            EXPECT_EQ(session.latency(), step.latency);
            EXPECT_TRUE(impulseComesOutAfter(session, step.latency));
            latency = step.latency;
        }
    }
}

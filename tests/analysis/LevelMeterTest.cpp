/*
 * Checks the level meter fed through a wave environment on the audio side and read through
 * level(i) on the control side. A read is also a collection, timed by a clock the test moves. The
 * rig feeds 256-sample blocks with one peak sample, so each test can trace values 0 (fast
 * falling), 1 (peak hold) and 2 (maximum until reset) through holds, falls, resets, latching,
 * floor and ceiling changes, and idle time-outs. A separate test combines two level source
 * proxies.
 */
#include "analysis/LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/CombinedLevelSource.h"
#include "framework/LevelSourceProxy.h"
#include "framework/WaveEnvironment.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "tests/support/RealtimeGuard.h"

using namespace analysis_test;

namespace {

// A channel meter at 48 kHz with the equaliser's settings, fed block by block, collected on a clock the
// test moves.
struct MeterRig {
    // Without channelSettings the meter keeps the framework defaults; with it the meter gets no
    // latch, a +4 dB ceiling, a -180 dB floor and a 40 dB/s fast fall.
    explicit MeterRig(bool channelSettings = true) {
        env.setSampleRate(48000.0f);
        meter = std::make_unique<LevelMeter>(&env, clock.timer());
        if (channelSettings) {
            meter->latchAboveZero.assign(false);
            meter->ceiling.assign(4.0f);
            meter->floor.assign(-180.0f);
            meter->fastFallRate.assign(40.0f);
        }
        meter->setMeterInput(&input);
    }
    // Feeds n samples (blocks of 256) whose largest magnitude is `peak`, at the block's first sample.
    void feed(int n, float peak) {
        std::fill(x.begin(), x.end(), 0.0f);
        bool first = true;
        while (n > 0) {
            const int k = std::min(n, 256);
            x[0] = first ? peak : 0.0f;
            first = false;
            input.connect(x.data());
            env.beginGeneration(k);
            env.advance(k, true);
            n -= k;
        }
    }
    // 10 ms of audio (with a peak, or silence) and one collection.
    void tick(float peak = 0.0f) {
        feed(480, peak);
        clock.advance(10);
        meter->level(0);
    }
    float v(int i) { return meter->level(i); }

    ManualClock clock;
    wave::Environment env;
    wave::Input input{&env};
    std::vector<float> x = std::vector<float>(256, 0.0f);
    std::unique_ptr<LevelMeter> meter;
};

// For example, dbOf(0.5) is about -6.02 dB and dbOf(2) about +6.02 dB.
float dbOf(float a) {
    return 20.0f * std::log10(a);
}

} // namespace

TEST(LevelMeter, FullScaleShowsZeroDecibelsAtOnceAndKeepsItsMaximumUntilReset) {
    MeterRig rig;
    // A full-scale 1 kHz sine, fed in eight blocks, reaches a peak of 1.0 that reads 0 dB.
    std::vector<float> s = sine(2048, 1000.0 / 48000.0, 1.0);
    rig.input.connect(s.data());
    for (int at = 0; at < 2048; at += 256) {
        rig.input.connect(s.data() + at);
        rig.env.beginGeneration(256);
        rig.env.advance(256, true);
    }
    EXPECT_NEAR(rig.v(0), 0.0f, 1e-3f);
    EXPECT_NEAR(rig.v(1), 0.0f, 1e-3f);
    EXPECT_NEAR(rig.v(2), 0.0f, 1e-3f);
    EXPECT_EQ(rig.v(3), 0.0f);
    EXPECT_EQ(rig.v(4), 0.0f);
    // 1500 ticks are 15 s of silence. The fast value needs 50 ms plus 180/40 = 4.5 s to reach the
    // floor, and the hold needs 2 s plus 180/15 = 12 s, so both lie at -180. Value 2 keeps its
    // maximum until firstReset().
    for (int i = 0; i < 1500; ++i)
        rig.tick();
    EXPECT_EQ(rig.v(0), -180.0f);
    EXPECT_EQ(rig.v(1), -180.0f);
    EXPECT_NEAR(rig.v(2), 0.0f, 1e-3f);
    rig.meter->firstReset();
    EXPECT_EQ(rig.v(2), -180.0f);
}

TEST(LevelMeter, AfterSilenceFastFallsAt40AndPeakHoldAt15DecibelsPerSecondAfterTheirHolds) {
    MeterRig rig;
    rig.tick(1.0f); // 0 dB
    // Values at j collections (10 ms each) after the peak's collection.
    for (int j = 1; j <= 400; ++j) {
        rig.tick();
        // Per 10 ms collection, the fast value falls 0.4 dB (40 dB/s) after a 5-collection (50 ms)
        // hold, and the peak hold falls 0.15 dB (15 dB/s) after a 200-collection (2 s) hold, both
        // clamped at the -180 floor.
        const float fast = j <= 5 ? 0.0f : std::max(-0.4f * float(j - 5), -180.0f);
        const float hold = j <= 200 ? 0.0f : std::max(-0.15f * float(j - 200), -180.0f);
        ASSERT_NEAR(rig.v(0), fast, 0.01f) << j;
        ASSERT_NEAR(rig.v(1), hold, 0.01f) << j;
    }
    for (int j = 0; j < 1200; ++j)
        rig.tick();
    EXPECT_EQ(rig.v(0), -180.0f);
    EXPECT_EQ(rig.v(1), -180.0f);
}

TEST(LevelMeter, WithoutAudioTheIdleFeedSuppliesTheSilence) {
    MeterRig rig;
    rig.feed(256, 1.0f);
    rig.v(0);
    // Only the clock moves here; no audio is fed after the first block. Once the 100 ms time-out
    // passes, reading alone keeps the values falling as if silence had arrived.
    for (int ms = 10; ms <= 3000; ms += 10) {
        rig.clock.advance(10);
        rig.v(0);
        if (ms == 100) { // nothing fed before the 100 ms time-out
            EXPECT_EQ(rig.v(0), 0.0f);
        }
        if (ms == 1000) {
            EXPECT_NEAR(rig.v(0), -40.0f, 0.5f);
        }
        if (ms == 1900) {
            EXPECT_EQ(rig.v(1), 0.0f);
        }
        if (ms == 3000) {
            EXPECT_NEAR(rig.v(1), -15.0f, 0.3f);
        }
    }
    EXPECT_TRUE(rig.meter->idle());
    // Real audio arriving again ends the idle state.
    rig.feed(256, 0.5f);
    rig.v(0);
    EXPECT_FALSE(rig.meter->idle());
}

TEST(LevelMeter, ALowerPeakDuringTheSecondHalfOfTheHoldIsHeldNext) {
    MeterRig rig;
    const float minus3 = std::pow(10.0f, -3.0f / 20.0f), minus10 = std::pow(10.0f, -10.0f / 20.0f);
    // The -3 dB peak is held for 2 s. A -10 dB peak at 1500 ms falls in the second half of that
    // hold and is remembered.
    rig.tick(minus3);
    float at2300 = 0, at3000 = 0, at4400 = 0, at5000 = 0;
    for (int ms = 10; ms <= 5000; ms += 10) {
        rig.tick(ms == 1500 ? minus10 : 0.0f);
        if (ms == 1990) {
            EXPECT_NEAR(rig.v(1), -3.0f, 0.01f);
        }
        if (ms == 2300) at2300 = rig.v(1);
        if (ms == 3000) at3000 = rig.v(1);
        if (ms == 4400) at4400 = rig.v(1);
        if (ms == 5000) at5000 = rig.v(1);
    }
    // The hold falls from 2 s onward, 0.3 s × 15 = 4.5 dB by 2300 ms. It meets -10 dB about 7/15 s
    // later, near 2470 ms, and holds there for another 2 s, past 4400 ms. By 5000 ms it has fallen
    // about 0.53 s × 15 ≈ 8 dB more.
    EXPECT_NEAR(at2300, -3.0f - 15.0f * 0.3f, 0.2f);
    EXPECT_NEAR(at3000, -10.0f, 0.01f);
    EXPECT_NEAR(at4400, -10.0f, 0.01f);
    EXPECT_LT(at5000, -15.0f);
}

TEST(LevelMeter, UnreadBlocksMergeTheirExtremesAndCounts) {
    MeterRig rig;
    // Three blocks are fed before any read, so the single collection sees the largest of them,
    // 0.5.
    rig.feed(256, 0.1f);
    rig.feed(256, 0.5f);
    rig.feed(256, 0.25f);
    EXPECT_NEAR(rig.v(0), dbOf(0.5f), 1e-3f);
    // Ten silent blocks in one collection: 2560 samples pass the fast hold of 2400 at once.
    rig.feed(2560, 0.0f);
    // The expected drop counts all 2560 samples at 40 dB/s: 2560 × 40 / 48000 ≈ 2.13 dB.
    EXPECT_NEAR(rig.v(0), dbOf(0.5f) - 2560.0f * 40.0f / 48000.0f, 1e-3f);
}

TEST(LevelMeter, ACollectionOverMoreThanASecondCountsAsSilenceForTheFallingValues) {
    MeterRig rig;
    rig.tick(1.0f);
    rig.meter->firstReset();           // value 2 starts again
    // 2 × 48000 + 24000 = 120000 samples, which is 2.5 s. Because that is over a second, the
    // values fall for the full span from 0 dB: -40 × 2.5 = -100 and -15 × 2.5 = -37.5. Value 2,
    // reset just before, shows only the new 0.5 peak.
    rig.feed(2 * 48000 + 24000, 0.5f); // 2.5 s without a collection
    EXPECT_NEAR(rig.v(0), -40.0f * 2.5f, 0.01f);
    EXPECT_NEAR(rig.v(1), -15.0f * 2.5f, 0.01f);
    EXPECT_NEAR(rig.v(2), dbOf(0.5f), 1e-3f);
    rig.feed(256, 0.5f);
    EXPECT_NEAR(rig.v(0), dbOf(0.5f), 1e-3f);
}

TEST(LevelMeter, GraphResetOnTheAudioThreadRestsEveryValueAtTheNextCollection) {
    MeterRig rig;
    rig.tick(1.0f);
    rig.feed(256, 0.7f); // unread when the reset comes
    // The reset on the audio side drops the unread 0.7 block. The next collection puts every value
    // at the -180 floor, and the audio after that is measured normally.
    rig.env.resetComponents();
    EXPECT_EQ(rig.v(0), -180.0f);
    EXPECT_EQ(rig.v(1), -180.0f);
    EXPECT_EQ(rig.v(2), -180.0f);
    rig.feed(256, 0.5f);
    EXPECT_NEAR(rig.v(0), dbOf(0.5f), 1e-3f);
}

TEST(LevelMeter, LatchHoldsAPeakAboveZeroUntilTheFirstReset) {
    MeterRig rig(false); // framework defaults: latch on, ceiling +6 dB, floor -90 dB
    // A peak of 2.0 is about +6.02 dB, limited to the +6 ceiling. It is above zero, so the latch
    // keeps value 1 there through 5 s of silence, while the fast value reaches the -90 floor.
    rig.tick(2.0f);
    EXPECT_NEAR(rig.v(1), 6.0f, 1e-3f); // limited to the ceiling
    for (int i = 0; i < 500; ++i)
        rig.tick();
    EXPECT_NEAR(rig.v(1), 6.0f, 1e-3f);
    EXPECT_EQ(rig.v(0), -90.0f);
    rig.meter->firstReset();
    rig.tick();
    EXPECT_LT(rig.v(1), 6.0f);
    EXPECT_EQ(rig.v(2), -90.0f);
}

TEST(LevelMeter, FloorChangeLimitsMeasuredValuesOrRestartsAnUnusedMeter) {
    MeterRig rig;
    EXPECT_EQ(rig.v(0), -180.0f);
    // The meter has measured nothing, so the values move to the new floor instead of being limited
    // by it.
    rig.meter->floor.assign(-60.0f); // nothing measured: values rest at the new floor
    EXPECT_EQ(rig.v(0), -60.0f);
    EXPECT_EQ(rig.v(2), -60.0f);
    rig.tick(0.5f);
    // Value 2 holds about -6 dB from the 0.5 peak, and lowering the ceiling to -10 dB limits it.
    rig.meter->ceiling.assign(-10.0f);
    EXPECT_EQ(rig.v(2), -10.0f);
}

TEST(LevelMeter, MinimumDetectionMirrorsTheComparisons) {
    MeterRig rig;
    rig.meter->detectionMode.assign(ILevelSource::kMinimum);
    // In the decibel domain the samples are already dB values. With minimum detection the values
    // rest at the ceiling and the lowest sample (-35) wins.
    rig.meter->inputDomain.assign(LevelMeter::LevelDomain::Decibel);
    EXPECT_EQ(rig.v(0), 4.0f); // rests at the ceiling
    std::vector<float> x(256, -20.0f);
    x[17] = -35.0f;
    rig.input.connect(x.data());
    rig.env.beginGeneration(256);
    rig.env.advance(256, true);
    EXPECT_EQ(rig.v(0), -35.0f);
    EXPECT_EQ(rig.v(2), -35.0f);
}

TEST(LevelMeter, HostileSamplesKeepTheLevelsFinite) {
    MeterRig rig;
    std::vector<float> x(256);
    // Each group of three samples cycles through NaN, +inf and -3e38. The infinite magnitude is
    // over the ceiling, which is why value 0 reads +4.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i % 3 == 0 ? std::nanf("") : i % 3 == 1 ? INFINITY : -3e38f;
    rig.input.connect(x.data());
    rig.env.beginGeneration(256);
    rig.env.advance(256, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(std::isfinite(rig.v(i)));
    EXPECT_EQ(rig.v(0), 4.0f); // limited to the ceiling
}

TEST(LevelMeter, AudioSideNeitherAllocatesNorLocks) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no interposers in sanitizer builds";
    MeterRig rig;
    rig.feed(256, 0.5f);
    RealtimeGuard guard;
    // The first block, fed outside the guard, comes before the checked span. That span covers 1 s
    // of audio, an audio-side reset, and 0.1 s more.
    rig.feed(48000, 0.25f);
    rig.env.resetComponents();
    rig.feed(4800, 0.25f);
    guard.disarm();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
}

TEST(CombinedLevelSource, CombinesThePresentChannelsAndPassesResetsOn) {
    LevelSourceProxy left, right;
    const float l[5] = {-12.0f, -6.0f, -3.0f, 0.0f, 0.0f};
    const float r[5] = {-9.0f, -8.0f, -1.0f, 0.0f, 0.0f};
    left.store(l, ILevelSource::kMaximum);
    right.store(r, ILevelSource::kMaximum);
    CombinedLevelSource combined;
    // Without a first source, the combination reads the -180 default.
    EXPECT_EQ(combined.level(0), -180.0f); // no first source
    combined.setSource(0, &left);
    EXPECT_EQ(combined.level(0), -12.0f); // mono: only channel 0 present
    combined.setSource(1, &right);
    // Each value is the larger of the two channels: max(-12, -9) = -9, max(-6, -8) = -6 and
    // max(-3, -1) = -1.
    EXPECT_EQ(combined.level(0), -9.0f);
    EXPECT_EQ(combined.level(1), -6.0f);
    EXPECT_EQ(combined.level(2), -1.0f);
    EXPECT_EQ(combined.detection(), ILevelSource::kMaximum);
    combined.firstReset();
    combined.secondReset();
    // The two resets reach both sources and read back as 3 from each. Taking them clears the
    // count, so a second take gives 0.
    EXPECT_EQ(left.takeResetRequests(), 3);
    EXPECT_EQ(right.takeResetRequests(), 3);
    EXPECT_EQ(left.takeResetRequests(), 0);
    // Once the left source reports minimum detection, the combination takes the smaller value:
    // min(-12, -9) = -12.
    left.store(l, ILevelSource::kMinimum);
    EXPECT_EQ(combined.level(0), -12.0f);
}

/*
 * Tests the frequency analyser that turns audio blocks from three sources into magnitude spectra,
 * one per output, read through lock and unlock. AnalyzerRig connects three BlockFeeds to outputs 0
 * to 2 and passes a ManualClock timer to the analyser, so tests control how long a pause lasts.
 * The outputs are analysed only once every one of them has a source. A read locks an output, which
 * analyses the audio pushed since the last read, then copies the bins and unlocks. The tests check
 * bin position and level, window leakage, the hop between frames, discarding of stale history, the
 * zero-filled start, the maximum kept across channels and frames, size rounding, hostile input,
 * and the need for every source.
 */
#include "analysis/RealTimeFrequencyAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tests/analysis/AnalysisTestSupport.h"

using namespace analysis_test;

namespace {

// An analyser fed by three block sources (pre, post, side-chain) on a clock the test moves.
struct AnalyzerRig {
    // Each feed delivers the given number of channels in 256-sample blocks.
    explicit AnalyzerRig(int channels = 1)
        : feeds{BlockFeed(channels, 256), BlockFeed(channels, 256), BlockFeed(channels, 256)},
          analyzer(1024, 8192, clock.timer()) {
        for (int i = 0; i < 3; ++i)
            analyzer.output(i).setSource(&feeds[size_t(i)]);
    }
    void pushAll(const std::vector<float>& x) {
        for (auto& f : feeds)
            f.push(x);
    }
    // One read of output 0: lock (analyse), copy the valid bins, unlock.
    std::vector<float> read(int output = 0) {
        auto& o = analyzer.output(output);
        o.lock();
        // Bins 0 to size/2 run from DC to half the sample rate.
        std::vector<float> bins(o.data(), o.data() + o.size() / 2 + 1);
        o.unlock();
        return bins;
    }

    ManualClock clock;
    std::array<BlockFeed, 3> feeds;
    RealTimeFrequencyAnalyzer analyzer;
};

int argmax(const std::vector<float>& v) {
    return int(std::max_element(v.begin(), v.end()) - v.begin());
}

} // namespace

TEST(RealTimeFrequencyAnalyzer, SineLandsInItsBinAtItsLevelForEveryResolution) {
    for (int n : {1024, 2048, 4096, 8192}) {
        SCOPED_TRACE(n);
        AnalyzerRig rig;
        rig.analyzer.requestedSize.assign(n);
        // Example: at n = 1024 the sine sits exactly in bin 67.
        const int k0 = n / 16 + 3;
        const auto x = sine(size_t(2 * n), double(k0) / n, 0.5);
        rig.pushAll(std::vector<float>(x.begin(), x.begin() + n));
        // The read shows the maximum over all frames since the previous read. Flushing here means
        // the next read only covers windows that are full of sine.
        rig.read(); // frames whose windows still hold the zeros of the empty history
        rig.pushAll(std::vector<float>(x.begin() + n, x.end()));
        const auto bins = rig.read();
        ASSERT_EQ(int(bins.size()), n / 2 + 1);
        EXPECT_EQ(argmax(bins), k0);
        EXPECT_NEAR(db(bins[size_t(k0)]), db(0.5), 0.05);
        // Away from the main lobe the Kaiser window keeps leakage more than 100 dB down.
        float leak = 0.0f;
        // Bins within 8 of the peak belong to the main lobe and are left out.
        for (int k = 0; k <= n / 2; ++k)
            if (std::abs(k - k0) > 8) leak = std::max(leak, bins[size_t(k)]);
        EXPECT_LT(db(leak), db(0.5) - 100.0);
    }
}

TEST(RealTimeFrequencyAnalyzer, SineBetweenBinsKeepsItsLevelWithinScallopingLoss) {
    AnalyzerRig rig;
    rig.analyzer.requestedSize.assign(2048);
    // 200.5 cycles per 2048 samples puts the sine halfway between bins 200 and 201.
    rig.pushAll(sine(8192, 200.5 / 2048, 0.25));
    rig.read();
    // The start phase continues the sine exactly where the first 8192 samples ended, so no jump
    // enters the windows.
    rig.pushAll(sine(4096, 200.5 / 2048, 0.25, 2.0 * kPi * 200.5 / 2048 * 8192));
    const auto bins = rig.read();
    const int k = argmax(bins);
    EXPECT_TRUE(k == 200 || k == 201) << k;
    EXPECT_NEAR(db(bins[size_t(k)]), db(0.25), 0.8); // the window's scalloping loss is about 0.65 dB
}

TEST(RealTimeFrequencyAnalyzer, FramesFollowTheHopOfAQuarterTransform) {
    for (int n : {1024, 2048, 4096, 8192}) {
        SCOPED_TRACE(n);
        AnalyzerRig rig;
        rig.analyzer.requestedSize.assign(n);
        rig.pushAll(std::vector<float>(8192, 0.1f));
        rig.read();
        // With a hop of n/4, 8192 samples give 32 frames at n = 1024 and 4 frames at n = 8192.
        EXPECT_EQ(rig.analyzer.output(0).frameCounter(), 8192 / (n / 4));
        EXPECT_EQ(rig.analyzer.output(2).frameCounter(), 8192 / (n / 4));
    }
    // At Low resolution every block of 256 samples makes one frame.
    AnalyzerRig rig;
    rig.analyzer.requestedSize.assign(1024);
    for (int b = 1; b <= 5; ++b) {
        rig.pushAll(std::vector<float>(256, 0.0f));
        rig.read();
        // The frame counter keeps growing across reads.
        EXPECT_EQ(rig.analyzer.output(1).frameCounter(), b);
    }
}

TEST(RealTimeFrequencyAnalyzer, HistoryOlderThan555MillisecondsIsDiscarded) {
    for (int n : {1024, 8192}) {
        for (uint32_t pause : {554u, 556u}) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", pause " << pause);
            AnalyzerRig rig;
            rig.analyzer.requestedSize.assign(n);
            EXPECT_EQ(rig.analyzer.staleHistoryMilliseconds(), 555);
            const int k0 = n / 8;
            rig.pushAll(sine(8192, double(k0) / n, 0.5));
            rig.read();
            // Advances the clock by the pause before the next audio arrives; 556 ms is past the
            // 555 ms limit and 554 ms is within it.
            rig.clock.advance(pause);
            // If the history is kept, a window of n samples then holds three quarters sine and one
            // quarter silence.
            rig.pushAll(std::vector<float>(size_t(n / 4), 0.0f)); // one hop of silence
            const float level = rig.read()[size_t(k0)];
            if (pause > 555)
                EXPECT_LT(level, 1e-6f); // the window held only the new silence and zeros
            else
                EXPECT_GT(level, 0.1f); // three quarters of the window still held the sine
        }
    }
}

TEST(RealTimeFrequencyAnalyzer, FirstFramesReadZerosBeforeTheHistory) {
    AnalyzerRig rig;
    rig.analyzer.requestedSize.assign(1024);
    // With 256 samples in a 1024-point window, positions 0 to 767 read zeros and only 768 to 1023
    // hold the DC.
    rig.pushAll(std::vector<float>(256, 1.0f)); // one hop of DC
    const auto bins = rig.read();
    FFT reference(1024, FFT::WindowType::Kaiser, RealTimeFrequencyAnalyzer::kWindowSideLobes);
    double sum = 0.0;
    for (int i = 768; i < 1024; ++i)
        sum += reference.window()[i];
    // The DC bin is therefore the sum of the window over the last quarter, scaled by the window
    // correction.
    EXPECT_NEAR(bins[0], sum * reference.windowCorrection(), 1e-4);
}

TEST(RealTimeFrequencyAnalyzer, ReadShowsTheMaximumOverChannelsAndFramesSinceThePreviousRead) {
    AnalyzerRig rig(2);
    const int n = 2048;
    rig.analyzer.requestedSize.assign(n);
    // Left: bin 100 at 0.5; right: bin 100 at 0.125 and bin 300 at 0.25.
    std::vector<float> left = sine(size_t(4 * n), 100.0 / n, 0.5),
                       right = sine(size_t(4 * n), 100.0 / n, 0.125);
    const auto other = sine(size_t(4 * n), 300.0 / n, 0.25);
    for (size_t i = 0; i < right.size(); ++i)
        right[i] += other[i];
    for (auto& f : rig.feeds)
        f.push({left, right});
    auto bins = rig.read();
    EXPECT_NEAR(db(bins[100]), db(0.5), 0.05);
    // Bin 100 shows the louder left channel, and bin 300 appears only in the right channel.
    EXPECT_NEAR(db(bins[300]), db(0.25), 0.05);

    // A burst followed by silence in one read still shows the burst; the next read does not.
    rig.pushAll(sine(size_t(n), 50.0 / n, 0.5));
    rig.pushAll(std::vector<float>(size_t(2 * n), 0.0f));
    bins = rig.read();
    EXPECT_NEAR(db(bins[50]), db(0.5), 0.05);
    // Every window in the next read is fully silent.
    rig.pushAll(std::vector<float>(size_t(n / 4), 0.0f));
    EXPECT_LT(rig.read()[50], 1e-6f);
}

TEST(RealTimeFrequencyAnalyzer, RequestedSizeIsRoundedAndLimited) {
    AnalyzerRig rig;
    EXPECT_EQ(rig.analyzer.allocatedSize(), 8192);
    EXPECT_EQ(rig.analyzer.requestedSize.value(), 8192);
    // Pairs of requested and used size. Sizes round up to a power of two and are capped at the
    // allocated 8192, while zero and negative requests give 16.
    const std::pair<int, int> cases[] = {{1024, 1024}, {3000, 4096}, {100000, 8192}, {0, 16}, {-5, 16}};
    for (const auto& [requested, used] : cases) {
        rig.analyzer.requestedSize.assign(requested);
        // The new size shows up in a read that follows pushed audio.
        rig.pushAll(std::vector<float>(256, 0.0f));
        rig.read();
        EXPECT_EQ(rig.analyzer.output(0).size(), used) << requested;
    }
}

TEST(RealTimeFrequencyAnalyzer, HostileAudioGivesFiniteSpectra) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<float>> signals;
    signals.push_back(std::vector<float>(8192, 0.0f)); // silence
    signals.push_back(std::vector<float>(8192, 1.0f)); // DC
    std::vector<float> square(8192);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 37) % 2 ? 1.0f : -1.0f;
    signals.push_back(square);
    std::vector<float> wild(8192);
    for (size_t i = 0; i < wild.size(); ++i)
        wild[i] = i % 5 == 0 ? nan : i % 5 == 1 ? inf : i % 5 == 2 ? -3e38f : i % 5 == 3 ? 1e-40f : 1e30f;
    signals.push_back(wild);
    for (size_t s = 0; s < signals.size(); ++s) {
        AnalyzerRig rig;
        rig.pushAll(signals[s]);
        for (int o = 0; o < 3; ++o)
            for (float v : rig.read(o))
                ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << "signal " << s;
    }
}

TEST(RealTimeFrequencyAnalyzer, NothingHappensUntilEveryOutputHasASource) {
    ManualClock clock;
    BlockFeed feed(1, 256);
    RealTimeFrequencyAnalyzer analyzer(1024, 8192, clock.timer());
    analyzer.output(0).setSource(&feed);
    feed.push(std::vector<float>(4096, 0.5f));
    // Outputs 1 and 2 have no source, so locking output 0 analyses nothing.
    analyzer.output(0).lock();
    analyzer.output(0).unlock();
    EXPECT_EQ(analyzer.output(0).frameCounter(), 0);
}

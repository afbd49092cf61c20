#include "dsp/ConvolutionEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Check.h"
#include "tests/support/RealtimeGuard.h"

namespace {

// Index of the largest magnitude and the largest magnitude elsewhere.
std::pair<std::size_t, float> peakAndRest(const std::vector<float>& v) {
    const auto it =
        std::max_element(v.begin(), v.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    const std::size_t at = static_cast<std::size_t>(it - v.begin());
    float rest = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (i != at) rest = std::max(rest, std::abs(v[i]));
    return {at, rest};
}

std::vector<float> impulseThrough(ConvolutionEngine& e, int length, int block) {
    std::vector<float> x(static_cast<std::size_t>(length), 0.0f), y(x.size());
    x[0] = 1.0f;
    for (int i = 0; i < length; i += block)
        e.process(x.data() + i, y.data() + i, std::min(block, length - i));
    return y;
}

} // namespace

TEST(ConvolutionEngine, LatencyByModeResolutionAndRate) {
    EXPECT_EQ(ConvolutionEngine::naturalPhase().latency(), 320);
    EXPECT_EQ(ConvolutionEngine::linearPhase(0, 44100).latency(), 3072);
    EXPECT_EQ(ConvolutionEngine::linearPhase(0, 48000).latency(), 3072);
    EXPECT_EQ(ConvolutionEngine::linearPhase(4, 48000).latency(), 66560);
    EXPECT_EQ(ConvolutionEngine::linearPhase(0, 96000).latency(), 5120);
    EXPECT_EQ(ConvolutionEngine::linearPhase(2, 88200).kernelLength, 32768);
    EXPECT_EQ(ConvolutionEngine::linearPhase(4, 192000).kernelLength, 524288);
    EXPECT_EQ(ConvolutionEngine::linearPhase(1, 132300).kernelLength, 4 * 8192); // r = 3
    EXPECT_EQ(ConvolutionEngine::linearPhase(3, 22050).kernelLength, 32768);     // r rounds to 1 (0.5 up)
    // Out-of-range resolutions and rates are limited, never undefined.
    EXPECT_EQ(ConvolutionEngine::linearPhase(9, 48000).kernelLength, 131072);
    EXPECT_EQ(ConvolutionEngine::linearPhase(-1, NAN).kernelLength, 4096);
}

// With a neutral response an engine is a pure delay of exactly its reported latency, whatever the block
// size; the first kernel is built by the first blocks on its own.
TEST(ConvolutionEngine, FlatResponseDelaysByTheReportedLatency) {
    for (const auto& cfg : {ConvolutionEngine::naturalPhase(), ConvolutionEngine::linearPhase(0, 48000),
                            ConvolutionEngine::linearPhase(2, 96000)}) {
        for (int block : {256, 100}) {
            ConvolutionEngine e(cfg, nullptr);
            // The impulse must reach the kernel's centre after the first kernel exists: start with silence.
            std::vector<float> silence(static_cast<std::size_t>(cfg.kernelLength), 0.0f), out(silence.size());
            for (std::size_t i = 0; i < silence.size(); i += static_cast<std::size_t>(block))
                e.process(silence.data() + i, out.data() + i,
                          static_cast<int>(std::min<std::size_t>(block, silence.size() - i)));
            ASSERT_GE(e.kernel().activeSet(), 0);
            const auto y = impulseThrough(e, e.latency() + 600, block);
            const auto [at, rest] = peakAndRest(y);
            EXPECT_EQ(static_cast<int>(at), e.latency()) << cfg.kernelLength;
            EXPECT_NEAR(y[at], 1.0f, 1e-5f);
            EXPECT_LT(rest, 1e-5f);
        }
    }
}

// "Maximum" at 192 kHz: a kernel of 4 × 131072 taps, three levels, still an exact delay.
TEST(ConvolutionEngineSlow, MaximumAt192kHzIsAnExactDelay) {
    ConvolutionEngine e(ConvolutionEngine::linearPhase(4, 192000), nullptr);
    e.buildNow();
    EXPECT_EQ(e.convolver().levelCount(), 3);
    const auto y = impulseThrough(e, e.latency() + 2048, 256);
    const auto [at, rest] = peakAndRest(y);
    EXPECT_EQ(static_cast<int>(at), 263168);
    EXPECT_NEAR(y[at], 1.0f, 1e-5f);
    EXPECT_LT(rest, 1e-5f);
}

// The audio path never allocates or locks: steady blocks, kernel rebuilds with crossfades, reset, and
// taking a new engine from the hand-over.
TEST(ConvolutionEngine, AudioPathDoesNotAllocateOrLock) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "allocation counting is not available in this build";
    ConvolutionEngine::Handover handover;
    auto* current = new ConvolutionEngine(ConvolutionEngine::linearPhase(1, 48000), nullptr);
    handover.post(std::make_unique<ConvolutionEngine>(ConvolutionEngine::naturalPhase(), nullptr));
    std::vector<float> x(256, 0.5f), y(256);
    std::uint64_t allocations = 0, locks = 0;
    for (int i = 0; i < 400; ++i) {
        vireo::AudioThreadScope audioThread; // main-thread-only calls would fail their checks
        RealtimeGuard guard;
        if (i % 3 == 0) current->sourceChanged();
        if (i == 200) current->reset();
        if (i == 300) current = handover.exchange(current);
        current->process(x.data(), y.data(), 256);
        guard.disarm();
        allocations += guard.allocations();
        locks += guard.locks();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(current->config(), ConvolutionEngine::naturalPhase());
    handover.collect();
    delete current;
}

// The main thread builds engines for changing resolutions while the audio thread keeps processing; each
// engine arrives whole, old ones come back for deletion, and the final one is a clean delay.
TEST(ConvolutionEngineConcurrency, EnginesBuiltOnMainAreHandedToAudio) {
    ConvolutionEngine::Handover handover;
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::atomic<bool> finite{true};
    ConvolutionEngine* current = new ConvolutionEngine(ConvolutionEngine::naturalPhase(), nullptr);
    std::thread audio([&] {
        vireo::AudioThreadScope audioThread;
        std::vector<float> x(256), y(256);
        int n = 0;
        while (!stop.load(std::memory_order_acquire)) {
            ConvolutionEngine* next = handover.exchange(current);
            if (next != current) {
                current = next;
                swaps.fetch_add(1);
            }
            for (int i = 0; i < 256; ++i)
                x[i] = ((n + i) % 97) * 0.01f - 0.5f;
            n += 256;
            current->process(x.data(), y.data(), 256);
            for (float v : y)
                if (!std::isfinite(v)) finite = false;
        }
    });
    const ConvolutionEngine::Config configs[] = {ConvolutionEngine::linearPhase(0, 48000),
                                                 ConvolutionEngine::naturalPhase(),
                                                 ConvolutionEngine::linearPhase(1, 48000)};
    for (int round = 0; round < 12; ++round) {
        handover.post(std::make_unique<ConvolutionEngine>(configs[round % 3], nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        handover.collect();
    }
    // Wait until the last posted engine is in use.
    for (int i = 0; i < 2000 && handover.pending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true, std::memory_order_release);
    audio.join();
    handover.collect();
    EXPECT_FALSE(handover.pending());
    EXPECT_GE(swaps.load(), 1);
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(current->config(), configs[11 % 3]);
    // The engine in use is intact: after its history drains, an impulse comes out at its latency.
    current->reset();
    current->buildNow();
    const auto y = impulseThrough(*current, current->latency() + 300, 256);
    EXPECT_EQ(static_cast<int>(peakAndRest(y).first), current->latency());
    delete current;
}

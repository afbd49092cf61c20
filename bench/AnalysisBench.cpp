// Analysis costs.
//
// Audio thread: the taps of one stereo channel pair per 256-frame generation (the analyser buffer
// copying the pre, post and side-chain signals of both channels, and the two output meters), against a
// plain copy of the same six blocks into a ring. Target: under 2 ns per stereo frame.
//
// Main thread: one analyser frame (three stereo sources, Kaiser window, FFT, magnitudes and the
// running maximum) at each resolution.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/LevelMeter.h"
#include "analysis/RealTimeAudioBuffer.h"
#include "analysis/RealTimeFrequencyAnalyzer.h"
#include "framework/WaveEnvironment.h"

namespace {

constexpr int kFrames = 256;

// A signal whose block is already there (its cost is not the taps').
class ReadySignal : public wave::Source {
public:
    ReadySignal(wave::Environment* env, float frequency) : wave::Source(env), block_(env) {
        for (int i = 0; i < kFrames; ++i)
            block_[size_t(i)] = 0.5f * std::sin(frequency * float(i));
    }

protected:
    void produce(wave::BasicBlock<float>&, int) noexcept override { designate(block_); }

private:
    wave::BasicBlock<float> block_;
};

void BM_PlainCopyBaseline(benchmark::State& state) {
    std::vector<float> signals(6 * kFrames, 0.25f);
    std::vector<float> ring(36 * 6 * kFrames);
    size_t slot = 0;
    for (auto _ : state) {
        float* dst = ring.data() + slot * 6 * kFrames;
        for (int s = 0; s < 6; ++s)
            std::memcpy(dst + s * kFrames, signals.data() + s * kFrames, kFrames * sizeof(float));
        slot = (slot + 1) % 36;
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_stereo_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCopyBaseline);

void BM_AnalysisTaps(benchmark::State& state) {
    wave::Environment env;
    env.setSampleRate(48000.0f);
    std::vector<std::unique_ptr<ReadySignal>> signals;
    RealTimeAudioBuffer buffer(&env, 2);
    buffer.setOverflowMode(false); // steady state without a reader: the newest blocks replace the oldest
    std::vector<std::unique_ptr<LevelMeter>> meters;
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 2; ++c) {
            signals.push_back(std::make_unique<ReadySignal>(&env, 0.01f * float(1 + s * 2 + c)));
            buffer.setSignalInput(s, c, signals.back().get());
        }
    for (int c = 0; c < 2; ++c) {
        meters.push_back(std::make_unique<LevelMeter>(&env));
        meters.back()->setMeterInput(signals[size_t(2 + c)].get());
    }
    for (auto _ : state) {
        env.beginGeneration(kFrames);
        env.advance(kFrames, true);
    }
    state.counters["ns_per_stereo_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalysisTaps);

// Hands out a fixed number of stereo blocks on every lock.
class FixedSource : public IAudioSource {
public:
    explicit FixedSource(int blocks) : blocks_(blocks), data_(2 * kFrames) {
        for (int i = 0; i < 2 * kFrames; ++i)
            data_[size_t(i)] = 0.3f * std::sin(0.05f * float(i));
    }
    void lock() override {}
    void unlock() override {}
    int32_t samplesPerBlock() const override { return kFrames; }
    const float* samples(int32_t, int32_t channel) const override { return data_.data() + channel * kFrames; }
    int32_t blocksTaken() const override { return blocks_; }
    int32_t channelCount() const override { return 2; }

private:
    int blocks_;
    std::vector<float> data_;
};

void BM_AnalyserFrame(benchmark::State& state) {
    const int n = int(state.range(0));
    FixedSource source(n / 4 / kFrames); // one hop per read: one frame of each source
    RealTimeFrequencyAnalyzer analyzer(1024, 8192);
    analyzer.requestedSize.assign(n);
    for (int s = 0; s < 3; ++s)
        analyzer.output(s).setSource(&source);
    for (auto _ : state) {
        analyzer.lock();
        benchmark::DoNotOptimize(analyzer.output(0).data()[n / 8]);
        analyzer.unlock();
    }
    state.SetLabel("3 stereo sources, one frame");
}
BENCHMARK(BM_AnalyserFrame)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

} // namespace

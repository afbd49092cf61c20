// Linear-phase engine, one stereo instance, 256-frame blocks.
//
// L1–L5: "Low" … "Maximum" at 48 kHz; L6: "Maximum" at 192 kHz (a kernel of 4 × 131072 taps). Each runs
// steady (kernel fixed) and rebuilding (one of the eight bands is automated and moves every block, so
// kernels are rebuilt and crossfaded continuously, every N/4 samples). Counters:
//   ns_per_frame   time per stereo frame
//   cpu_pct        share of one core in real time at the case's sample rate
//   worst_x_mean   slowest block / mean block;  p99_x_mean: 99th percentile block / mean block
//                  (block times are the thread's CPU time, so preemption by other processes is not counted,
//                  but their cache and TLB pollution is)
//   work_worst_x_mean  the same for the engine's work units per block (independent of the machine)
//   engine_MB      heap of the two channels' kernels and convolvers
//   bands_MB       magnitude caches of 24 bands at this kernel size (what the channel processor holds)
//   tables_MB      the process-wide FFT twiddle tables in use
// Baseline in the same run: a plain uniformly partitioned overlap-save convolution (partitions of 512, the
// same transform), computed at once whenever a partition is complete.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/ConvolutionEngine.h"
#include "dsp/EQBandResponse.h"
#include "dsp/FFTTask.h"

namespace {

constexpr int kBlock = 256;
constexpr int kBands = 8;

// A channel's linear-phase response: √(Π |H_b|²) over its bands, zero phase.
class ChannelSource : public DiscreteFrequencyResponseSource {
public:
    ChannelSource(Mapping& m, std::vector<std::unique_ptr<EQMagnitudeResponse>>& bands)
        : DiscreteFrequencyResponseSource(m), bands_(bands) {}
    std::complex<float> binResponse(int bin) noexcept override {
        float v = 0;
        binMagnitudesSquared(bin, 1, &v);
        return {std::sqrt(v), 0.0f};
    }
    void binResponses(int first, int count, std::complex<float>* out) noexcept override {
        float m[64];
        for (int done = 0; done < count; done += 64) {
            const int c = std::min(64, count - done);
            binMagnitudesSquared(first + done, c, m);
            for (int i = 0; i < c; ++i)
                out[done + i] = {std::sqrt(m[i]), 0.0f};
        }
    }
    void binMagnitudesSquared(int first, int count, float* out) noexcept override {
        float m[64];
        for (int done = 0; done < count; done += 64) {
            const int c = std::min(64, count - done);
            std::fill(out + done, out + done + c, 1.0f);
            for (auto& b : bands_) {
                b->binMagnitudesSquared(first + done, c, m);
                for (int i = 0; i < c; ++i)
                    out[done + i] *= m[i];
            }
        }
    }

private:
    std::vector<std::unique_ptr<EQMagnitudeResponse>>& bands_;
};

// CPU time of the calling thread in nanoseconds.
double threadNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

struct Stats {
    std::vector<double> blocks;
    std::vector<double> work; // work units per block (deterministic)
    void report(benchmark::State& state, double fs) {
        std::vector<double> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double b : sorted)
            sum += b;
        const double mean = sum / double(sorted.size());
        const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        state.counters["ns_per_frame"] = mean / kBlock;
        state.counters["cpu_pct"] = 100.0 * (mean / kBlock) / (1e9 / fs);
        state.counters["worst_x_mean"] = sorted.back() / mean;
        state.counters["p99_x_mean"] = p99 / mean;
        if (!work.empty()) {
            double w = 0, worst = 0;
            for (double v : work) {
                w += v;
                worst = std::max(worst, v);
            }
            state.counters["work_worst_x_mean"] = worst / (w / double(work.size()));
        }
    }
};

// One stereo instance of the linear-phase mode: eight bands shared by both channels.
struct StereoInstance {
    StereoInstance(int resolution, double rate) : fs(rate) {
        config = ConvolutionEngine::linearPhase(resolution, fs);
        const int n = config.kernelLength;
        mapping.set(false, 0.0f, float(fs / 2), n / 2);
        const float hz[kBands] = {40, 120, 350, 900, 2500, 5000, 9000, 15000};
        for (int b = 0; b < kBands; ++b) {
            bands.push_back(std::make_unique<EQMagnitudeResponse>(mapping, n / 2 + 1));
            bands.back()->frequencies().setSampleRate(fs);
            freq[b] = hz[b];
            design(b, b % 2 ? -4.0f : 5.0f);
        }
        for (int c = 0; c < 2; ++c) {
            sources.push_back(std::make_unique<ChannelSource>(mapping, bands));
            engines.push_back(std::make_unique<ConvolutionEngine>(config, sources.back().get()));
            // Eight cached band products per bin, on the transform's work-unit scale.
            engines.back()->kernel().setSourceCost(2 + 2 * kBands);
            engines.back()->buildNow();
        }
        in[0].resize(kBlock);
        in[1].resize(kBlock);
        out[0].resize(kBlock);
        out[1].resize(kBlock);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
            for (float& v : in[c])
                v = d(rng);
        // Every level running, every ring full.
        for (int i = 0; i < 2 * n / kBlock + 8; ++i)
            block();
    }

    void design(int b, float gainDb) {
        AnalogFilterPrototype p;
        const auto shape = b == 0 ? AnalogFilterPrototype::Shape::LowCut
                                  : (b == kBands - 1 ? AnalogFilterPrototype::Shape::HighShelf
                                                     : AnalogFilterPrototype::Shape::Bell);
        p.design(shape, 3, gainDb, 1.2f, 2 * std::numbers::pi * freq[b] / fs);
        bands[static_cast<std::size_t>(b)]->setPrototype(p);
    }

    void block() {
        for (int c = 0; c < 2; ++c)
            engines[static_cast<std::size_t>(c)]->process(in[c].data(), out[c].data(), kBlock);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }

    // A band moves (automation): both channels' kernels follow.
    void automate(int i) {
        design(3, 6.0f * std::sin(0.01f * float(i)));
        for (auto& e : engines)
            e->sourceChanged();
    }

    double memoryMB() const { return double(engines[0]->memoryBytes() + engines[1]->memoryBytes()) / 1e6; }

    double fs;
    ConvolutionEngine::Config config;
    DiscreteFrequencyResponseSource::Mapping mapping;
    std::vector<std::unique_ptr<EQMagnitudeResponse>> bands;
    std::vector<std::unique_ptr<ChannelSource>> sources;
    std::vector<std::unique_ptr<ConvolutionEngine>> engines;
    float freq[kBands] = {};
    std::vector<float> in[2], out[2];
};

void linearPhase(benchmark::State& state, int resolution, double fs, bool rebuilding) {
    StereoInstance inst(resolution, fs);
    Stats stats;
    stats.blocks.reserve(static_cast<std::size_t>(state.max_iterations));
    int i = 0;
    for (auto _ : state) {
        const double t0 = threadNanoseconds();
        if (rebuilding) inst.automate(i++);
        inst.block();
        stats.blocks.push_back(threadNanoseconds() - t0);
        stats.work.push_back(double(inst.engines[0]->convolver().lastWorkUnits() +
                                    inst.engines[1]->convolver().lastWorkUnits()));
    }
    stats.report(state, fs);
    state.counters["engine_MB"] = inst.memoryMB();
    state.counters["bands_MB"] = 24.0 * (inst.config.kernelLength / 2 + 1) * sizeof(float) / 1e6;
    state.counters["tables_MB"] = double(FFT::sharedTableBytes()) / 1e6;
    state.counters["kernel"] = inst.config.kernelLength;
    state.counters["levels"] = inst.engines[0]->convolver().levelCount();
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The baseline: uniformly partitioned overlap-save, partitions of 512 (transform 1024, the same FFT),
// computed at once when a partition is complete; stereo.
class PlainConvolver {
public:
    explicit PlainConvolver(int kernelLength)
        : fft_(2 * kP, FFT::WindowType::Rectangular), partitions_((kernelLength + kP - 1) / kP),
          kernel_(static_cast<std::size_t>(partitions_) * 2 * kP), ring_(kernel_.size(), 0.0f),
          input_(2 * kP, 0.0f), acc_(2 * kP, 0.0f), output_(kP, 0.0f) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        std::vector<float> part(kP);
        for (int p = 0; p < partitions_; ++p) {
            for (float& v : part)
                v = d(rng) * 1e-3f / (2 * kP);
            fft_.forward(part.data(), nullptr, kernel_.data() + static_cast<std::size_t>(p) * 2 * kP);
        }
    }
    void process(const float* in, float* out, int n) {
        for (int i = 0; i < n; ++i) {
            input_[static_cast<std::size_t>(kP + fill_)] = in[i];
            out[i] = output_[static_cast<std::size_t>(fill_)];
            if (++fill_ == kP) period();
        }
    }

private:
    static constexpr int kP = 512;
    void period() {
        fill_ = 0;
        newest_ = (newest_ + 1) % partitions_;
        float* slot = ring_.data() + static_cast<std::size_t>(newest_) * 2 * kP;
        fft_.forward(input_.data(), input_.data() + kP, slot);
        for (int p = 0; p < partitions_; ++p) {
            const int s = (newest_ - p + partitions_) % partitions_;
            FFTMultiplyTask<float>::multiplyAccumulate(
                acc_.data(), ring_.data() + static_cast<std::size_t>(s) * 2 * kP,
                kernel_.data() + static_cast<std::size_t>(p) * 2 * kP, kP, 0, kP, p == 0);
        }
        fft_.inverse(acc_.data());
        std::copy(acc_.begin() + kP, acc_.end(), output_.begin());
        std::copy(input_.begin() + kP, input_.end(), input_.begin());
    }

    FFT fft_;
    int partitions_;
    std::vector<float> kernel_, ring_, input_, acc_, output_;
    int fill_ = 0;
    int newest_ = 0;
};

void plainBaseline(benchmark::State& state, int resolution, double fs) {
    const int n = ConvolutionEngine::linearPhase(resolution, fs).kernelLength;
    PlainConvolver left(n), right(n);
    std::vector<float> in(kBlock, 0.25f), out(kBlock);
    Stats stats;
    stats.blocks.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const double t0 = threadNanoseconds();
        left.process(in.data(), out.data(), kBlock);
        right.process(in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        stats.blocks.push_back(threadNanoseconds() - t0);
    }
    stats.report(state, fs);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

struct Case {
    const char* name;
    int resolution;
    double fs;
};
constexpr Case kCases[] = {{"L1_Low_48k", 0, 48000},     {"L2_Medium_48k", 1, 48000},
                           {"L3_High_48k", 2, 48000},    {"L4_VeryHigh_48k", 3, 48000},
                           {"L5_Maximum_48k", 4, 48000}, {"L6_Maximum_192k", 4, 192000}};

// Enough blocks for several rebuild cycles (a switch every N/4 samples at most).
benchmark::IterationCount iterationsFor(const Case& c) {
    const int n = ConvolutionEngine::linearPhase(c.resolution, c.fs).kernelLength;
    return std::max<benchmark::IterationCount>(4000, 8 * n / 4 / kBlock);
}

const bool registered = [] {
    for (const Case& c : kCases) {
        const auto it = iterationsFor(c);
        benchmark::RegisterBenchmark((std::string(c.name) + "/steady").c_str(),
                                     [c](benchmark::State& s) { linearPhase(s, c.resolution, c.fs, false); })
            ->Iterations(it)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string(c.name) + "/rebuilding").c_str(),
                                     [c](benchmark::State& s) { linearPhase(s, c.resolution, c.fs, true); })
            ->Iterations(it)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string(c.name) + "/plain_baseline").c_str(),
                                     [c](benchmark::State& s) { plainBaseline(s, c.resolution, c.fs); })
            ->Iterations(it)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

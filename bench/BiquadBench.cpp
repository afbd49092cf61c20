// Zero-latency band filtering cost, in ns per stereo frame at 48 kHz with 256-frame blocks.
//
//   Z1     24 Bell bands, 12 dB/oct, log-spaced 30 Hz..15 kHz, alternating ±6 dB, Q 1 (steady)
//   Z2     Z1 with every band's frequency changed every block (every band redesigns every block)
//   Z2_vs_Z1 Z1 and Z2 blocks alternating on the same bands, with the median ratio of neighbouring blocks
//   Z1_vs_Plain Z1 and Plain blocks alternating, with the median speed-up of neighbouring blocks
//   Z3     24 bands at 96 dB/oct (low/high cuts and shelves: 192 sections)
//   Z1_SSE2 Z1 on the SSE2 baseline kernel (the others use the widest kernel the processor has)
//   Plain  the baseline: the same sections as a plain scalar double direct-form cascade, section by section
//          over the block, one channel after the other.
//   Designs_Together_vs_Alone  eight magnitude-matched designs of a moving 12 dB/oct Bell (the design points
//   of
//          one block of automation) side by side, against the same eight designed one at a time, in ns per
//          design.
//   Designs_Together_vs_DividerFloor  the same designs side by side against the divisions and square roots
//          every design needs, alone: the least a design can cost on this machine, in ns per design.

#include <benchmark/benchmark.h>

#include "bench/SameRunRatio.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/BiquadCascade.h"
#include "dsp/EQFilter.h"
#include "dsp/MagnitudeMatchedDesign.h"
#include "framework/WaveEnvironment.h"

namespace {

constexpr float kFs = 48000.0f;
constexpr int kBlock = 256;
constexpr int kBands = 24;

using Shape = AnalogFilterPrototype::Shape;

struct Bands {
    wave::Environment env;
    std::vector<std::unique_ptr<EQFilter>> left, right;
    std::vector<BiquadFilter*> l, r;
    std::vector<float> frequencies;
    std::vector<float> in0, in1, out0, out1;

    explicit Bands(bool steep) {
        env.setSampleRate(kFs);
        env.setMaxBlockLength(kBlock);
        const Shape steepShapes[] = {Shape::LowCut, Shape::LowShelf, Shape::HighShelf, Shape::HighCut};
        for (int b = 0; b < kBands; ++b) {
            const float hz = static_cast<float>(30.0 * std::pow(500.0, b / (kBands - 1.0)));
            frequencies.push_back(std::log2(hz));
            for (auto* side : {&left, &right}) {
                auto f = std::make_unique<EQFilter>(&env);
                f->shape.assign(steep ? steepShapes[b % 4] : Shape::Bell);
                f->slope.assign(steep ? 8.0f : 1.0f);
                f->setInputValues(frequencies.back(), b % 2 ? 6.0f : -6.0f, 1.0f);
                side->push_back(std::move(f));
            }
            left.back()->link(*right.back(), BiquadFilter::LinkMode::SharedSchedule);
            l.push_back(left.back().get());
            r.push_back(right.back().get());
        }
        for (int i = 0; i < kBlock; ++i) {
            in0.push_back(0.25f * std::sin(0.05f * static_cast<float>(i)));
            in1.push_back(0.25f * std::sin(0.031f * static_cast<float>(i)));
        }
        out0.resize(kBlock);
        out1.resize(kBlock);
        run(); // first designs
    }

    float* run() {
        BiquadFilter::processChainPair(l.data(), r.data(), kBands, in0.data(), in1.data(), out0.data(),
                                       out1.data(), kBlock);
        return out0.data();
    }
};

// The baseline: the sections the bands use, one plain scalar cascade per channel.
struct Plain {
    std::vector<double> coefficients;
    std::vector<BiquadCascade::SectionState> states0, states1;
    std::vector<BiquadCascade::Stage> stages0, stages1;

    explicit Plain(const Bands& bands) {
        for (BiquadFilter* f : bands.l) {
            coefficients.insert(coefficients.end(), f->coefficients(),
                                f->coefficients() + 5 * f->sectionCount());
        }
        const std::size_t count = coefficients.size() / 5;
        states0.resize(count);
        states1.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            stages0.push_back({&coefficients[5 * i], nullptr, &states0[i], nullptr});
            stages1.push_back({&coefficients[5 * i], nullptr, &states1[i], nullptr});
        }
    }

    float* run(Bands& bands) {
        const int count = static_cast<int>(stages0.size());
        BiquadCascade::directReference(stages0.data(), count, bands.in0.data(), bands.out0.data(), kBlock);
        BiquadCascade::directReference(stages1.data(), count, bands.in1.data(), bands.out1.data(), kBlock);
        return bands.out0.data();
    }
};

// Reported as (CPU time)/(frames·1e-9): nanoseconds per stereo frame.
void perFrame(benchmark::State& state) {
    state.counters["ns/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Z1(benchmark::State& state) {
    Bands bands(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bands.run());
    }
    perFrame(state);
    state.SetLabel(BiquadCascade::kernelName(BiquadCascade::activeKernel()));
}

// Z1 held to the SSE2 baseline kernel (the others use the widest kernel the processor has).
void Z1_SSE2(benchmark::State& state) {
    const BiquadCascade::Kernel limit = BiquadCascade::kernelLimit();
    BiquadCascade::setKernelLimit(BiquadCascade::Kernel::Baseline);
    BiquadCascade::allowVexEncoding(false);
    Bands bands(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bands.run());
    }
    BiquadCascade::allowVexEncoding(true);
    BiquadCascade::setKernelLimit(limit);
    perFrame(state);
}

// A slow sweep over ±0.2 octave: a new frequency for every band in every block.
void moveBands(Bands& bands, int block) {
    const int phase = block % 400;
    const float shift = 0.002f * static_cast<float>(phase < 200 ? phase - 100 : 300 - phase);
    for (int b = 0; b < kBands; ++b) {
        bands.left[static_cast<std::size_t>(b)]->setInputValues(
            bands.frequencies[static_cast<std::size_t>(b)] + shift, b % 2 ? 6.0f : -6.0f, 1.0f);
    }
}

void Z2(benchmark::State& state) {
    Bands bands(false);
    int block = 0;
    for (auto _ : state) {
        moveBands(bands, block++);
        benchmark::DoNotOptimize(bands.run());
    }
    perFrame(state);
}

// Z2 against Z1 in one run: on one set of bands, a block whose bands stay where they are (a Z1 block)
// alternates with a block in which they all move (a Z2 block).
void Z2_vs_Z1(benchmark::State& state) {
    Bands bands(false);
    int block = 0;
    bench::alternate(
        state, kBlock, [&] { return bands.run(); },
        [&] {
            moveBands(bands, block++);
            return bands.run();
        },
        "Z1 ns/frame", "Z2 ns/frame", "Z2/Z1 median");
}

// Z1 against the plain cascade in one run: a Z1 block alternates with the plain cascade over the same
// input; the median ratio is the speed-up.
void Z1_vs_Plain(benchmark::State& state) {
    Bands bands(false);
    Plain plain(bands);
    bench::alternate(
        state, kBlock, [&] { return bands.run(); }, [&] { return plain.run(bands); }, "Z1 ns/frame",
        "Plain ns/frame", "Plain/Z1 median");
}

void Z3(benchmark::State& state) {
    Bands bands(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bands.run());
    }
    perFrame(state);
}

void plainCascade(benchmark::State& state, bool steep) {
    Bands bands(steep);
    Plain plain(bands);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain.run(bands));
    }
    perFrame(state);
}

void Plain_Z1(benchmark::State& state) {
    plainCascade(state, false);
}
void Plain_Z3(benchmark::State& state) {
    plainCascade(state, true);
}

// One magnitude-matched redesign of a 12 dB/oct Bell whose frequency moved (the unit cost behind Z2).
void BellRedesign(benchmark::State& state) {
    wave::Environment env;
    env.setSampleRate(kFs);
    EQFilter f(&env);
    std::vector<float> in(4, 0.0f), out(4);
    int i = 0;
    for (auto _ : state) {
        f.setInputValues(10.0f + ((++i & 1) ? 0.01f : -0.01f), 6.0f, 1.0f);
        f.process(in.data(), out.data(), 4);
        benchmark::DoNotOptimize(out.data());
    }
}

constexpr auto kLayout = BiquadDesign::Layout::DirectForm;
constexpr auto kRules = BiquadDesign::RuleSet::AudioPath;

// The eight design points of one block of a 12 dB/oct Bell moving upwards, as requests side by side.
struct MovingBellDesigns {
    AnalogFilterPrototype p;
    AnalogFilterPrototype::BiquadPrototype sections[8];
    double together[8][5];
    MagnitudeMatchedDesign::Request requests[8];

    MovingBellDesigns() {
        p.design(Shape::Bell, 1.0f, 6.0f, 1.0f, 0.05);
        for (int l = 0; l < 8; ++l) {
            p.setFrequency(0.05 * std::exp2(0.01 * l));
            sections[l] = p.section(0);
            requests[l] = {&sections[l], Shape::Bell, p.inverseDesignQ(), together[l]};
        }
    }
    double designTogether() {
        MagnitudeMatchedDesign::designSections(requests, 8, kLayout, kRules);
        return together[7][0];
    }
};

void Designs_Together_vs_Alone(benchmark::State& state) {
    MovingBellDesigns d;
    double alone[8][5];
    bench::alternate(
        state, 8,
        [&] {
            for (int l = 0; l < 8; ++l)
                MagnitudeMatchedDesign::designSection(d.sections[l], Shape::Bell, d.p.inverseDesignQ(),
                                                      kLayout, kRules, alone[l]);
            return alone[7][0];
        },
        [&] { return d.designTogether(); }, "Alone ns/design", "Together ns/design", "Together/Alone median");
}

// The 11 divisions and 5 square roots of every magnitude-matched design (three tangents, three magnitudes,
// the solver's four reciprocals and the normalisation; the roots of a, V, I, C and D) for eight designs in
// four SSE2 registers, as the solver holds them, with nothing else: independent operations, so this runs
// at the dividers' throughput.
void dividerFloor(const double* x, double* out) {
    const __m128d one = _mm_set1_pd(1.0);
    for (int r = 0; r < 8; r += 2) {
        __m128d y = _mm_loadu_pd(x + r);
        __m128d sum = _mm_setzero_pd();
        for (int k = 0; k < 11; ++k) {
            y = _mm_add_pd(y, one);
            sum = _mm_add_pd(sum, _mm_div_pd(one, y));
        }
        for (int k = 0; k < 5; ++k) {
            y = _mm_add_pd(y, one);
            sum = _mm_add_pd(sum, _mm_sqrt_pd(y));
        }
        _mm_storeu_pd(out + r, sum);
    }
}

void Designs_Together_vs_DividerFloor(benchmark::State& state) {
    constexpr int kRepeats = 8; // blocks of 64 designs, long against the clock's own cost
    MovingBellDesigns d;
    double x[8], floor[8];
    for (int l = 0; l < 8; ++l)
        x[l] = d.sections[l].frequency();
    bench::alternate(
        state, 8 * kRepeats,
        [&] {
            for (int i = 0; i < kRepeats; ++i)
                d.designTogether();
            return d.together[7][0];
        },
        [&] {
            for (int i = 0; i < kRepeats; ++i) {
                benchmark::DoNotOptimize(x); // new inputs each time, as far as the compiler knows
                dividerFloor(x, floor);
                benchmark::DoNotOptimize(floor);
            }
            return floor[7];
        },
        "Together ns/design", "Floor ns/design", "Floor/Together median");
}

} // namespace

BENCHMARK(Z1);
BENCHMARK(Z1_SSE2);
BENCHMARK(Z2);
BENCHMARK(Z2_vs_Z1);
BENCHMARK(Z1_vs_Plain);
BENCHMARK(Z3);
BENCHMARK(Plain_Z1);
BENCHMARK(Plain_Z3);
BENCHMARK(BellRedesign);
BENCHMARK(Designs_Together_vs_Alone);
BENCHMARK(Designs_Together_vs_DividerFloor);

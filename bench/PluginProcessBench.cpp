// What the host pays per block: the plug-in's process call through the CLAP adapter (event scan,
// chunking, transport, the processor and the outgoing queue) with every band unused, stereo at
// 48 kHz, against a plain copy of the same samples in the same run. The "per_frame" counter is the
// time per stereo frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "host/ClapApi.h"
#include "host/ClapDescriptors.h"
#include "host/ClapPluginAdapter.h"

namespace {

// Sums frames over the iterations; kIsRate with kInvert reports seconds per frame, so 256 frames
// in 1 µs shows about 3.9 ns.
void perFrame(benchmark::State& state, int64_t frames) {
    state.counters["per_frame"] =
        benchmark::Counter(double(frames) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A host without extensions; the plug-in's requests go nowhere.
struct SilentHost {
    // get_extension returns null for every identifier and the request callbacks do nothing.
    SilentHost() {
        host.clap_version = CLAP_VERSION;
        host.name = host.vendor = host.url = host.version = "bench";
        host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
    }
    clap_host_t host{};
};

struct Stereo {
    // Outputs start zero-filled. The inputs are noise in [−0.5, 0.5) from seed 1, the same on
    // every run.
    explicit Stereo(int frames)
        : l(size_t(frames)), r(size_t(frames)), outL(size_t(frames)), outR(size_t(frames)) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (int n = 0; n < frames; ++n) {
            l[size_t(n)] = noise(rng);
            r[size_t(n)] = noise(rng);
        }
    }
    std::vector<float> l, r, outL, outR;
};

void BM_CopyBaseline(benchmark::State& state) {
    const int frames = int(state.range(0));
    Stereo s(frames);
    for (auto _ : state) {
        std::memcpy(s.outL.data(), s.l.data(), sizeof(float) * size_t(frames));
        std::memcpy(s.outR.data(), s.r.data(), sizeof(float) * size_t(frames));
        benchmark::DoNotOptimize(s.outL.data());
        benchmark::DoNotOptimize(s.outR.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, frames);
}
BENCHMARK(BM_CopyBaseline)->Arg(64)->Arg(256)->Arg(1024);

void BM_PluginProcessAllBandsUnused(benchmark::State& state) {
    const int frames = int(state.range(0));
    SilentHost host;
    const auto descriptors = ClapDescriptors::forThisProduct();
    // init, activate at 48 kHz with 1 to frames per block, and start_processing are called in that
    // order and must all succeed before process may run.
    const clap_plugin_t* plugin = ClapPluginAdapter::create(&host.host, descriptors->plugin());
    if (!plugin->init(plugin) || !plugin->activate(plugin, 48000.0, 1, uint32_t(frames)) ||
        !plugin->start_processing(plugin)) {
        // The timing loop never runs; the plug-in is destroyed before returning.
        state.SkipWithError("the plug-in did not start");
        plugin->destroy(plugin);
        return;
    }
    Stereo s(frames);
    const float* in[2] = {s.l.data(), s.r.data()};
    float* out[2] = {s.outL.data(), s.outR.data()};
    clap_audio_buffer_t inputs[1]{};
    // The buffer field is float**, so the const input pointers need a cast.
    inputs[0].data32 = const_cast<float**>(in);
    inputs[0].channel_count = 2;
    clap_audio_buffer_t outputs[1]{};
    outputs[0].data32 = out;
    outputs[0].channel_count = 2;
    clap_input_events_t events{};
    // The input queue is always empty, and the output queue accepts and discards every event.
    events.size = [](const clap_input_events_t*) -> uint32_t { return 0; };
    events.get = [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };
    clap_output_events_t sink{};
    sink.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    clap_process_t p{};
    p.steady_time = 0;
    p.frames_count = uint32_t(frames);
    p.audio_inputs = inputs;
    p.audio_inputs_count = 1;
    p.audio_outputs = outputs;
    p.audio_outputs_count = 1;
    p.in_events = &events;
    p.out_events = &sink;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plugin->process(plugin, &p));
        benchmark::ClobberMemory();
        // Advances by the block length so consecutive calls see continuous steady time.
        p.steady_time += frames;
    }
    perFrame(state, frames);
    // Tear-down in the reverse order of setup.
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
}
BENCHMARK(BM_PluginProcessAllBandsUnused)->Arg(64)->Arg(256)->Arg(1024);

} // namespace

/*
 * Tests build an Instance, which creates the CLAP plug-in through ClapPluginAdapter, with
 * RecordingModel::create as the default factory. They then call start, feed blocks through process
 * with an EventList for input and OutputEvents for output, run pump to deliver requested
 * main-thread callbacks, and finally call stop. FakeHost answers the plug-in's extension queries
 * with C callbacks that find their FakeHost again through host_data and count each request. The
 * model passes ownership of its processor to the adapter but keeps a raw pointer, so tests can
 * read the values and MIDI the audio side logged. RecordingModel::flags and RecordingModel::last
 * are static, shared between the test and whichever model it creates next.
 */
#pragma once
// An in-process CLAP host around one ClapPluginAdapter, for tests that need to see inside the instance:
// a fake host that counts what the plug-in asks of it, and a small test product whose processor records
// when parameter values and MIDI reach the audio side (in samples since the processor was created).

#include "framework/FloatPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/ParameterCollection.h"
#include "host/ClapApi.h"
#include "host/ClapDescriptors.h"
#include "host/ClapPluginAdapter.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rig {

// ---- the test product

struct Applied {
    // The parameter's index as reported by the parameter itself.
    int index;
    float value;
    int64_t at; // samples processed before the value took effect
    bool operator==(const Applied&) const = default;
};

struct MidiSeen {
    // Status byte and two data bytes, copied as received.
    uint8_t bytes[3];
    int64_t at;
};

class RecordingProcessor : public GenericPluginProcessor, TypedPluginParameter<float>::Listener {
public:
    // Creates parameterCount float parameters, each ranged 0 to 1 with default 0, and listens to
    // each of them, so every value change lands in applied.
    RecordingProcessor(const GenericPluginInfo& info, int layout, int parameterCount)
        : GenericPluginProcessor(info, layout) {
        setParameterCollection(&collection_);
        for (int i = 0; i < parameterCount; ++i) {
            params_.push_back(std::make_unique<FloatPluginParameter>(this, "P" + std::to_string(i)));
            params_.back()->define(0.0f, 1.0f, 0.0f);
            params_.back()->addListener(this);
        }
        // One channel per layout channel, each routed straight from its main input to its output.
        for (int c = 0; c < layoutChannelCount(); ++c) {
            auto channel = std::make_unique<Channel>(this, c);
            channel->setOutput(&channel->mainInput());
            addChannel(std::move(channel));
        }
        setSideChainEnabled(true);
        // Room is reserved up front. The audio-side callbacks append only while size is below
        // capacity, so they never reallocate and simply drop entries past 4096.
        applied.reserve(4096);
        midi.reserve(4096);
    }
    ~RecordingProcessor() override {
        // Detaches from every parameter before the parameters are destroyed along with the
        // processor.
        for (auto& p : params_)
            p->removeListener(this);
    }

    void parameterValueChanged(float value, TypedPluginParameter<float>& p) override {
        // Stamps each value with environment().total(), the count of samples processed so far.
        if (applied.size() < applied.capacity()) applied.push_back({p.index(), value, environment().total()});
    }
    int handleMidiMessage(const TimedMidiMessage& m) noexcept override {
        if (midi.size() < midi.capacity())
            midi.push_back({{m.bytes[0], m.bytes[1], m.bytes[2]}, environment().total()});
        return -1;
    }
    // The reported tail, 1024 samples unless a test changes tail.
    int tailLength() const noexcept override { return tail; }

    std::vector<Applied> applied;
    std::vector<MidiSeen> midi;
    int tail = 1024;

private:
    ParameterCollection collection_;
    std::vector<std::unique_ptr<FloatPluginParameter>> params_;
};

class RecordingModel : public GenericPlugin {
public:
    static constexpr int kParameters = 8;
    // Read by the constructor, so a test must set it before the next model is created.
    static inline uint32_t flags = 0x180A; // the info flags the next model gets
    // Points at the most recently created model and is cleared when that model is destroyed.
    static inline RecordingModel* last = nullptr;

    static std::unique_ptr<GenericPlugin> create() {
        auto m = std::make_unique<RecordingModel>();
        // initializeInstance runs only after construction has fully finished.
        m->initializeInstance();
        last = m.get();
        return m;
    }

    RecordingModel() {
        pluginType = kEqualizer;
        infoFlags = flags;
        signature = "MVe2";
        pluginName = "Vireo";
        // The same count as each processor, named P0 to P7 and all ranged 0 to 1.
        for (int i = 0; i < kParameters; ++i) {
            params.push_back(std::make_unique<FloatPluginParameter>(this, "P" + std::to_string(i)));
            params.back()->define(0.0f, 1.0f, 0.0f);
        }
    }
    ~RecordingModel() override {
        shutdownInstance();
        if (last == this) last = nullptr;
    }

    // The caller takes ownership of the returned processor; processor keeps a non-owning pointer
    // to it for tests.
    std::unique_ptr<GenericPluginProcessor> createProcessor(int layout) override {
        auto p = std::make_unique<RecordingProcessor>(static_cast<const GenericPluginInfo&>(*this), layout,
                                                      kParameters);
        processor = p.get();
        return p;
    }
    // 512 samples of latency at rates above 50 kHz.
    void sampleRateChanged() override { setLatency(sampleRate() > 50000.0f ? 512 : 0); }

    std::vector<std::unique_ptr<FloatPluginParameter>> params;
    RecordingProcessor* processor = nullptr;
};

// ---- the fake host

class FakeHost {
public:
    // Each callback is a captureless lambda converted to a C function pointer. host_data points
    // back at this object, so a FakeHost must stay where it was built.
    FakeHost() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "rig";
        host.vendor = "rig";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* self = static_cast<FakeHost*>(h->host_data);
            // Without withParams the host offers no params extension, for tests of a host that
            // lacks it.
            if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return self->withParams ? &self->params : nullptr;
            if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &self->latency;
            if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &self->state;
            if (std::strcmp(id, CLAP_EXT_TRACK_INFO) == 0) return &self->trackInfo;
            // Any other extension id gets null.
            return nullptr;
        };
        // Each request only bumps a counter for the test to check.
        host.request_restart = [](const clap_host_t* h) { static_cast<FakeHost*>(h->host_data)->restarts++; };
        // Process requests are ignored, because tests call process themselves.
        host.request_process = [](const clap_host_t*) {};
        host.request_callback = [](const clap_host_t* h) {
            static_cast<FakeHost*>(h->host_data)->callbacks++;
        };
        params.rescan = [](const clap_host_t* h, clap_param_rescan_flags) {
            static_cast<FakeHost*>(h->host_data)->rescans++;
        };
        params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [](const clap_host_t* h) {
            static_cast<FakeHost*>(h->host_data)->flushRequests++;
        };
        latency.changed = [](const clap_host_t* h) {
            static_cast<FakeHost*>(h->host_data)->latencyChanges++;
        };
        state.mark_dirty = [](const clap_host_t* h) { static_cast<FakeHost*>(h->host_data)->dirty++; };
        // Gives the plug-in a copy of track and reports success.
        trackInfo.get = [](const clap_host_t* h, clap_track_info_t* info) {
            auto* self = static_cast<FakeHost*>(h->host_data);
            *info = self->track;
            return true;
        };
    }

    clap_host_t host{};
    clap_host_params_t params{};
    clap_host_latency_t latency{};
    clap_host_state_t state{};
    clap_host_track_info_t trackInfo{};
    clap_track_info_t track{};
    bool withParams = true;
    // Atomic, so the counts stay exact whichever thread the plug-in calls from; pump drains
    // callbacks.
    std::atomic<int> restarts{0}, callbacks{0}, rescans{0}, flushRequests{0}, latencyChanges{0}, dirty{0};
};

// ---- event lists

struct EventList {
    // Each event is copied into a 128-byte slot, so any event type added must fit in 128 bytes.
    std::vector<std::array<unsigned char, 128>> storage;
    clap_input_events_t list{};

    EventList() {
        // 64 slots are reserved. Adding more reallocates, which invalidates references returned by
        // add and pointers handed out by get.
        storage.reserve(64);
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) {
            return uint32_t(static_cast<const EventList*>(l->ctx)->storage.size());
        };
        // An out-of-range index gives null instead of reading past storage.
        list.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            auto* self = static_cast<const EventList*>(l->ctx);
            return i < self->storage.size()
                       ? reinterpret_cast<const clap_event_header_t*>(self->storage[i].data())
                       : nullptr;
        };
    }
    // Copies e byte for byte into a new slot and returns that copy, so a test can adjust it before
    // processing.
    template <class T> T& add(const T& e) {
        storage.emplace_back();
        std::memcpy(storage.back().data(), &e, sizeof(T));
        return *reinterpret_cast<T*>(storage.back().data());
    }
    void value(uint32_t time, clap_id id, double v, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        clap_event_param_value_t e{};
        // Header fields in order: size, time in frames into the block, space id, event type, and
        // flags 0.
        e.header = {sizeof(e), time, space, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        // -1 for note id, port, channel and key means the value applies to all of them, as CLAP
        // defines.
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = v;
        add(e);
    }
    // A raw three-byte MIDI message; a non-core space id lets a test send one outside the core
    // event space.
    void midi(uint32_t time, uint8_t s, uint8_t d1, uint8_t d2, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        clap_event_midi_t e{};
        e.header = {sizeof(e), time, space, CLAP_EVENT_MIDI, 0};
        e.data[0] = s;
        e.data[1] = d1;
        e.data[2] = d2;
        add(e);
    }
    // A note on or off on port 0 with no note id; CLAP puts velocity between 0 and 1.
    void note(uint32_t time, bool on, int16_t channel, int16_t key, double velocity) {
        clap_event_note_t e{};
        e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID,
                    uint16_t(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
        e.note_id = -1;
        e.port_index = 0;
        e.channel = channel;
        e.key = key;
        e.velocity = velocity;
        add(e);
    }
};

struct OutputEvents {
    std::vector<std::array<unsigned char, 128>> events;
    clap_output_events_t list{};
    OutputEvents() {
        events.reserve(1024);
        list.ctx = this;
        list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
            auto* self = static_cast<OutputEvents*>(l->ctx);
            // Refuses an event larger than a slot, or any event once all 1024 reserved slots are
            // used, so the list never reallocates; the plug-in then sees false.
            if (e->size > 128 || self->events.size() == self->events.capacity()) return false;
            self->events.emplace_back();
            std::memcpy(self->events.back().data(), e, e->size);
            return true;
        };
    }
    // Gives the header of event i; its type field tells which full event struct the slot holds.
    const clap_event_header_t& at(size_t i) const {
        return *reinterpret_cast<const clap_event_header_t*>(events[i].data());
    }
};

// ---- the instance

class Instance {
public:
    // The capacity reserved for zeros and for each output channel; blocks up to this size run
    // without allocating.
    static constexpr uint32_t kMaxFrames = 16384;

    explicit Instance(ClapPluginAdapter::ModelFactory factory = RecordingModel::create,
                      bool withParams = true) {
        // Set before the plug-in is created, so the host it sees already has or lacks the params
        // extension.
        fake.withParams = withParams;
        descriptors = ClapDescriptors::forThisProduct();
        plugin = ClapPluginAdapter::create(&fake.host, descriptors->plugin(), factory);
        // ok records whether creation and init both succeeded; the destructor still destroys a
        // plug-in whose init failed.
        ok = plugin != nullptr && plugin->init(plugin);
        zeros.reserve(kMaxFrames);
        out.assign(2, std::vector<float>());
        for (auto& channel : out)
            channel.reserve(kMaxFrames);
    }
    ~Instance() {
        if (plugin) plugin->destroy(plugin);
    }
    // No copies allowed, since fake.host.host_data points at this object's own fake.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Recovers the adapter behind the C plug-in struct.
    ClapPluginAdapter& adapter() const { return *ClapPluginAdapter::from(plugin); }
    GenericPlugin& model() const { return *adapter().model(); }
    // Returns null when the plug-in does not offer id.
    template <class T> const T* ext(const char* id) const {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    bool start(double rate = 48000.0, uint32_t maxFrames = 1024) {
        // Activates with 1 as the minimum block size, and starts processing only if activation
        // succeeded.
        return plugin->activate(plugin, rate, 1, maxFrames) && plugin->start_processing(plugin);
    }
    void stop() {
        // Processing stops before deactivation, the order CLAP requires.
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
    }
    // Runs the pending main-thread callbacks as the host would.
    void pump() {
        // exchange(0) takes the count and clears it. A request made while on_main_thread runs sets
        // the count again and causes another round.
        while (fake.callbacks.exchange(0) > 0)
            plugin->on_main_thread(plugin);
    }

    // One stereo block: input 'in' (null: constant zeros), output into out.
    clap_process_status process(uint32_t frames, const EventList* events, OutputEvents* outEvents,
                                const float* const* in = nullptr, uint32_t inChannels = 2,
                                const float* const* sidechain = nullptr, uint32_t sideChannels = 0,
                                const clap_event_transport_t* transport = nullptr) {
        // Buffers are reserved up front, so a block allocates nothing here (frames up to kMaxFrames).
        zeros.assign(frames, 0.0f);
        // Outputs start at 1.0, so any sample the plug-in does not write stands out from silence.
        for (auto& channel : out)
            channel.assign(frames, 1.0f);
        outPtr = {out[0].data(), out[1].data()};
        const float* zeroPtr[2] = {zeros.data(), zeros.data()};
        clap_audio_buffer_t inputs[2]{};
        // Without input, both channels point at the same zero buffer, and constant_mask 3 flags
        // channels 0 and 1 as constant.
        inputs[0].data32 = const_cast<float**>(in ? in : zeroPtr);
        inputs[0].channel_count = inChannels;
        inputs[0].constant_mask = in ? 0 : 3;
        inputs[1].data32 = const_cast<float**>(sidechain);
        inputs[1].channel_count = sideChannels;
        clap_audio_buffer_t outputs[1]{};
        outputs[0].data32 = outPtr.data();
        outputs[0].channel_count = 2;
        clap_process_t p{};
        // -1 tells the plug-in that no steady sample clock is available.
        p.steady_time = -1;
        // frames must stay within the maxFrames given to start, as CLAP requires of hosts.
        p.frames_count = frames;
        p.transport = transport;
        p.audio_inputs = inputs;
        // The side-chain bus is passed only when a side-chain buffer is given.
        p.audio_inputs_count = sidechain ? 2 : 1;
        p.audio_outputs = outputs;
        p.audio_outputs_count = 1;
        p.in_events = events ? &events->list : nullptr;
        p.out_events = outEvents ? &outEvents->list : nullptr;
        const clap_process_status s = plugin->process(plugin, &p);
        // Keeps the constant mask the plug-in set on the output, for tests to check.
        lastConstantMask = outputs[0].constant_mask;
        return s;
    }

    FakeHost fake;
    std::unique_ptr<ClapDescriptors> descriptors;
    const clap_plugin_t* plugin = nullptr;
    bool ok = false;
    std::vector<float> zeros;
    std::vector<std::vector<float>> out;
    std::array<float*, 2> outPtr{};
    uint64_t lastConstantMask = 0;
};

} // namespace rig

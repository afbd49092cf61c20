#pragma once
// A headless CLAP host for one plug-in instance: loads any .clap the way a DAW does, offers the host
// extensions a plug-in asks for and records every call a plug-in makes into them, feeds audio and events in
// blocks and collects what comes back. Used by the vireo-host tool and by end-to-end tests.
//
// Threads: the thread that creates the session is its main thread. Audio-thread calls (process, start/stop
// processing, flush while active) may come from any thread; during them the calling thread counts as the
// audio thread (and not as the main thread) for the plug-in's thread-check queries.

#include "host/ClapApi.h"
#include "tools/host/ClapEvent.h"
#include "tools/host/Signals.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ParamInfo {
    clap_id id = CLAP_INVALID_ID;
    uint32_t flags = 0; // CLAP_PARAM_*
    void* cookie = nullptr;
    std::string name;
    std::string module;
    double minValue = 0.0, maxValue = 0.0, defaultValue = 0.0;
};

struct AudioPortInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    uint32_t flags = 0; // CLAP_AUDIO_PORT_*
    uint32_t channelCount = 0;
    std::string portType; // "" when the plug-in gave none
    clap_id inPlacePair = CLAP_INVALID_ID;
    bool isMain() const noexcept { return flags & CLAP_AUDIO_PORT_IS_MAIN; }
};

struct PortConfigInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    uint32_t inputPortCount = 0, outputPortCount = 0;
    bool hasMainInput = false, hasMainOutput = false;
    uint32_t mainInputChannels = 0, mainOutputChannels = 0;
    std::string mainInputType, mainOutputType;
};

struct RemoteControlPageInfo {
    std::string section;
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    std::vector<clap_id> params; // CLAP_REMOTE_CONTROLS_COUNT entries, CLAP_INVALID_ID for empty slots
    bool forPreset = false;
};

struct NotePortInfo {
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    uint32_t supportedDialects = 0, preferredDialect = 0; // CLAP_NOTE_DIALECT_*
};

// Calls the plug-in made into the host, counted since load (or resetHookCounts()).
struct HostHookCounts {
    uint32_t paramsRescan = 0;
    uint32_t paramsRescanFlags = 0; // all flags seen, or-ed
    uint32_t paramsClear = 0;
    uint32_t paramsRequestFlush = 0;
    uint32_t latencyChanged = 0;
    uint32_t tailChanged = 0;
    uint32_t stateMarkDirty = 0;
    uint32_t presetLoaded = 0;
    uint32_t presetLoadErrors = 0;
    uint32_t requestRestart = 0;
    uint32_t remoteControlsChanged = 0;
    uint32_t remoteControlsSuggestPage = 0;
    uint32_t requestProcess = 0;
    uint32_t requestCallback = 0;
    uint32_t onMainThreadCalls = 0; // callbacks the host delivered
    // Host calls made on the wrong thread (a main-thread-only call from outside the main thread or from
    // inside an audio-thread call).
    uint32_t threadViolations = 0;
};

struct HostLogEntry {
    clap_log_severity severity = CLAP_LOG_INFO;
    std::string message;
};

// How a buffer is cut into process calls.
struct BlockPlan {
    uint32_t blockSize = 256;  // frames per call; the largest size when random
    uint32_t minBlockSize = 0; // non-zero and below blockSize: sizes drawn uniformly from [min, blockSize]
    uint64_t seed = 1;         // for random sizes

    // The block lengths covering totalFrames frames.
    std::vector<uint32_t> sizes(size_t totalFrames) const;
    uint32_t largest() const noexcept { return blockSize; }
};

struct BlockRecord {
    uint64_t start = 0; // first frame of the block within the buffer
    uint32_t frames = 0;
    clap_process_status status = CLAP_PROCESS_ERROR;
    int64_t nanoseconds = 0;     // time spent inside the plug-in's process call
    size_t firstOutputEvent = 0; // range in ProcessResult::outputEvents
    size_t outputEventCount = 0;
};

struct ProcessResult {
    bool ok = false; // every block processed without CLAP_PROCESS_ERROR
    std::string error;
    AudioBuffer output;
    std::vector<BlockRecord> blocks;
    std::vector<ClapEvent> outputEvents; // times relative to their block
    size_t droppedOutputEvents = 0;      // events the host could not take (storage full or malformed)

    double meanBlockNanoseconds() const noexcept;
    double worstBlockNanoseconds() const noexcept;
    double nanosecondsPerFrame() const noexcept;
};

// A buffer prepared for execute(): everything allocated up front so the block loop allocates nothing.
struct ProcessRun {
    ProcessResult result;
    const AudioBuffer* input = nullptr;
    const AudioBuffer* sidechain = nullptr;
    std::vector<uint32_t> blockSizes;
    std::vector<ClapEvent> events;       // sorted by time, times relative to their block
    std::vector<size_t> blockEventStart; // blockSizes.size() + 1 entries into events
};

// Audio of one process call. A null pointer list means "port not connected": the host passes zeros
// (flagged constant) with the port's declared channel count. Channel counts are passed on as given, even
// when they differ from the port's, so tests can model unusual hosts.
struct BlockIo {
    const float* const* main = nullptr;
    uint32_t mainChannels = 0;
    const float* const* sidechain = nullptr;
    uint32_t sidechainChannels = 0;
    bool omitSidechainPort = false; // pass only the main input port
    float* const* out = nullptr;    // null: the output goes to host scratch buffers
    uint32_t outChannels = 0;
};

class ClapHostSession {
public:
    // More host extensions (an editor host's gui, timer, descriptor and context-menu services). Asked
    // before the session's own. Thread: whatever thread the plug-in asks on.
    class ExtensionProvider {
    public:
        virtual ~ExtensionProvider() = default;
        virtual const void* hostExtension(const char* id) = 0;
    };

    static constexpr uint32_t kMaxChannelsPerPort = 64;
    static constexpr size_t kOutputEventCapacity = 8192; // per process or flush call

    // Thread: main (the creating thread becomes the session's main thread).
    ClapHostSession();
    // Unloads. Thread: main.
    ~ClapHostSession();
    ClapHostSession(const ClapHostSession&) = delete;
    ClapHostSession& operator=(const ClapHostSession&) = delete;

    // ---- Loading. Thread: main.
    // dlopen, clap_entry, entry init, plug-in factory, create (pluginId, or the first plug-in when empty),
    // plug-in init. False with lastError() on any failure; nothing stays loaded then.
    bool load(const std::string& path, const std::string& pluginId = {});
    // stop processing, deactivate, destroy, entry deinit, dlclose; whatever applies.
    void unload();
    bool isLoaded() const noexcept { return plugin_ != nullptr; }
    const std::string& lastError() const noexcept { return error_; }

    const clap_plugin_entry_t* entry() const noexcept { return entry_; }
    const clap_plugin_t* plugin() const noexcept { return plugin_; }
    const clap_plugin_descriptor_t* descriptor() const noexcept;
    const clap_host_t* host() const noexcept { return &host_; }
    // The session behind a host record handed to a plug-in.
    static ClapHostSession* from(const clap_host_t* host) noexcept;
    // Set before load(): a plug-in asks for most host extensions in init. Null removes it. Thread: main.
    void setExtensionProvider(ExtensionProvider* provider) noexcept { provider_ = provider; }
    ExtensionProvider* extensionProvider() const noexcept { return provider_; }
    // The plug-in's extension, or null. Thread: main.
    const void* extension(const char* id) const;
    // Extension ids the plug-in asked the host for (from the main thread), in order.
    std::vector<std::string> requestedHostExtensions() const;

    // ---- Queries. Thread: main.
    std::vector<AudioPortInfo> audioPorts(bool input) const;
    std::vector<PortConfigInfo> portConfigs() const;
    // Only while inactive.
    bool selectPortConfig(clap_id configId);
    std::vector<NotePortInfo> notePorts(bool input) const;
    std::vector<ParamInfo> params() const;
    // By exact name, else by "module/name", else by case-insensitive name.
    std::optional<ParamInfo> findParam(std::string_view name) const;
    std::optional<double> paramValue(clap_id id) const;
    std::optional<std::string> valueToText(clap_id id, double value) const;
    std::optional<double> textToValue(clap_id id, const std::string& text) const;
    std::optional<uint32_t> latency() const;
    // Every page of the plug-in's remote-controls extension (either id); empty without one.
    std::vector<RemoteControlPageInfo> remoteControlPages() const;
    // Thread: main or audio.
    std::optional<uint32_t> tail() const;

    // ---- Lifecycle. activate/deactivate/restart: thread main; start/stop processing: the audio thread.
    // Sample rate in Hz, block sizes in frames.
    bool activate(double sampleRate, uint32_t maxFrames, uint32_t minFrames = 1);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    bool isActive() const noexcept { return active_; }
    bool isProcessing() const noexcept { return processing_; }
    double sampleRate() const noexcept { return sampleRate_; }
    uint32_t maxFrames() const noexcept { return maxFrames_; }
    // Answers request_restart: deactivate and activate with the same settings, resuming processing if it
    // ran. Clears the pending request.
    bool restart();
    bool restartRequested() const noexcept { return restartPending_.load(); }

    // ---- Main-thread callbacks. Thread: main.
    // Delivers a pending request_callback (plugin->on_main_thread). True when one was delivered.
    bool pumpMainThread();
    // Whether the plug-in asked for a main-thread callback that pumpMainThread has not delivered yet.
    // Thread: any.
    bool mainThreadCallbackPending() const noexcept { return callbackPending_.load(); }
    // Whether process and flush calls made from the main thread deliver pending callbacks afterwards
    // (default true).
    void setPumpAfterProcess(bool pump) noexcept { pumpAfterProcess_ = pump; }

    // ---- Parameters outside process: params flush with these events, returns what the plug-in sent back.
    // Thread: main while inactive, the audio thread while active.
    std::vector<ClapEvent> flush(std::span<const ClapEvent> events);

    // ---- Processing. Thread: audio (any thread; it counts as the audio thread during the call).
    // The transport handed to each process call; null (the default) for a free-running transport.
    void setTransport(const clap_event_transport_t* transport) noexcept;
    // Flag input channels whose samples are all equal as constant (default true, as many hosts do).
    void setMarkConstantInputs(bool mark) noexcept { markConstantInputs_ = mark; }
    // One process call. Events are delivered in the given order (sort them by time first). Needs an active,
    // processing session and frames <= maxFrames(). Allocates nothing; CLAP_PROCESS_ERROR on misuse.
    clap_process_status processBlock(const BlockIo& io, uint32_t frames,
                                     std::span<const ClapEvent> events) noexcept;
    // Events the plug-in pushed during the last process or flush call.
    std::span<const ClapEvent> lastOutputEvents() const noexcept { return outEvents_; }
    size_t lastDroppedOutputEvents() const noexcept { return dropped_; }
    int64_t lastProcessNanoseconds() const noexcept { return lastNs_; }
    const char* lastProcessError() const noexcept { return processError_; }

    // Whole buffers. Event times are frame positions within the input. process() activates (at the
    // input's sample rate, plan.largest() frames) and starts processing when needed and leaves both on.
    // Thread: main for prepare/process; execute may run on any thread and allocates nothing.
    ProcessResult process(const AudioBuffer& input, const AudioBuffer* sidechain,
                          std::vector<ClapEvent> events, const BlockPlan& plan);
    bool prepare(ProcessRun& run, const AudioBuffer& input, const AudioBuffer* sidechain,
                 std::vector<ClapEvent> events, const BlockPlan& plan);
    bool execute(ProcessRun& run) noexcept;

    // ---- State through clap_ostream/clap_istream. Thread: main.
    // chunkSize: most bytes the stream takes or gives per call (0: unlimited). failAfter: the stream
    // reports an error (-1) once this many bytes have passed, to exercise a plug-in's error paths.
    std::optional<std::vector<uint8_t>> saveState(size_t chunkSize = 0, size_t failAfter = SIZE_MAX);
    bool loadState(std::span<const uint8_t> bytes, size_t chunkSize = 0, size_t failAfter = SIZE_MAX);

    // ---- Presets through the plug-in's preset-load extension. Thread: main.
    // False with lastError() when the plug-in has no such extension or refuses the location.
    bool loadPreset(const std::string& location, uint32_t locationKind = CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                    const char* loadKey = nullptr);
    // The location of the last preset the plug-in reported loaded, and the message of its last preset
    // error ("" when none).
    std::string lastLoadedPreset() const;
    std::string lastPresetError() const;

    // ---- What the plug-in did to the host. Thread: any.
    HostHookCounts hookCounts() const noexcept;
    void resetHookCounts() noexcept;
    std::vector<HostLogEntry> logMessages() const;
    // Name of the last host call made on the wrong thread, or null.
    const char* lastThreadViolation() const noexcept { return lastViolation_.load(); }

private:
    class AudioScope;
    struct EventSpan {
        const ClapEvent* data = nullptr;
        uint32_t count = 0;
    };
    struct PortBuffers {
        std::vector<float*> pointers; // kMaxChannelsPerPort
        uint32_t declaredChannels = 0;
        size_t firstScratch = 0; // output ports: first of declaredChannels scratch channels
        bool isMain = false;
    };

    bool fail(std::string message);
    bool onMainThread() const noexcept;
    bool onAudioThread() const noexcept;
    void checkMainThread(const char* call) noexcept;
    void buildPorts();

    // clap_host_t and host extension callbacks
    static const void* CLAP_ABI hostGetExtension(const clap_host_t* host, const char* id);
    static void CLAP_ABI hostRequestRestart(const clap_host_t* host);
    static void CLAP_ABI hostRequestProcess(const clap_host_t* host);
    static void CLAP_ABI hostRequestCallback(const clap_host_t* host);
    static void CLAP_ABI paramsRescan(const clap_host_t* host, clap_param_rescan_flags flags);
    static void CLAP_ABI paramsClear(const clap_host_t* host, clap_id id, clap_param_clear_flags flags);
    static void CLAP_ABI paramsRequestFlush(const clap_host_t* host);
    static void CLAP_ABI latencyChanged(const clap_host_t* host);
    static void CLAP_ABI tailChanged(const clap_host_t* host);
    static void CLAP_ABI stateMarkDirty(const clap_host_t* host);
    static void CLAP_ABI remoteControlsChanged(const clap_host_t* host);
    static void CLAP_ABI remoteControlsSuggestPage(const clap_host_t* host, clap_id pageId);
    static bool CLAP_ABI isMainThread(const clap_host_t* host);
    static bool CLAP_ABI isAudioThread(const clap_host_t* host);
    static void CLAP_ABI log(const clap_host_t* host, clap_log_severity severity, const char* msg);
    static void CLAP_ABI presetOnError(const clap_host_t* host, uint32_t kind, const char* location,
                                       const char* key, int32_t osError, const char* msg);
    static void CLAP_ABI presetLoaded(const clap_host_t* host, uint32_t kind, const char* location,
                                      const char* key);
    static uint32_t CLAP_ABI inSize(const clap_input_events_t* list);
    static const clap_event_header_t* CLAP_ABI inGet(const clap_input_events_t* list, uint32_t index);
    static bool CLAP_ABI outTryPush(const clap_output_events_t* list, const clap_event_header_t* event);

    clap_host_t host_{};
    clap_host_params_t hostParams_{};
    clap_host_latency_t hostLatency_{};
    clap_host_tail_t hostTail_{};
    clap_host_state_t hostState_{};
    clap_host_thread_check_t hostThreadCheck_{};
    clap_host_log_t hostLog_{};
    clap_host_preset_load_t hostPresetLoad_{};
    clap_host_remote_controls_t hostRemoteControls_{};

    ExtensionProvider* provider_ = nullptr;
    std::thread::id mainThread_;
    std::atomic<std::thread::id> audioThread_{};

    void* library_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    bool entryInitialised_ = false;
    const clap_plugin_t* plugin_ = nullptr;
    std::string path_;
    std::string error_;

    bool active_ = false;
    bool processing_ = false;
    double sampleRate_ = 0.0;
    uint32_t minFrames_ = 1, maxFrames_ = 0;
    int64_t steadyTime_ = 0;
    const clap_event_transport_t* transport_ = nullptr;
    bool markConstantInputs_ = true;
    bool pumpAfterProcess_ = true;

    // Process-call storage, sized in activate.
    std::vector<PortBuffers> inPorts_, outPorts_;
    std::vector<clap_audio_buffer_t> inBuffers_, outBuffers_;
    std::vector<float> zeros_;
    std::vector<std::vector<float>> scratch_;
    EventSpan inSpan_;
    clap_input_events_t inEvents_{};
    clap_output_events_t outEventsList_{};
    std::vector<ClapEvent> outEvents_; // capacity kOutputEventCapacity, reserved at construction
    size_t dropped_ = 0;
    int64_t lastNs_ = 0;
    const char* processError_ = nullptr;

    // Hooks
    std::atomic<uint32_t> rescan_{0}, rescanFlags_{0}, clear_{0}, requestFlush_{0}, latencyChanged_{0},
        tailChanged_{0}, markDirty_{0}, presetLoaded_{0}, presetErrors_{0}, requestRestart_{0},
        requestProcess_{0}, requestCallback_{0}, onMainThreadCalls_{0}, threadViolations_{0},
        remoteControlsChanged_{0}, remoteControlsSuggestPage_{0};
    std::atomic<bool> callbackPending_{false};
    std::atomic<bool> restartPending_{false};
    std::atomic<const char*> lastViolation_{nullptr};
    mutable std::mutex logMutex_;
    std::vector<HostLogEntry> log_;
    std::vector<std::string> requestedExtensions_;
    std::string lastLoadedPreset_; // guarded by logMutex_
    std::string lastPresetError_;  // guarded by logMutex_
};

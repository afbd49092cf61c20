/*
 * Hosts one CLAP plug-in from a shared library and drives it through its lifecycle. load opens the
 * library, initialises the entry and creates the plug-in. activate builds per-port buffer tables;
 * startProcessing, processBlock and the prepare/execute pair feed audio and events;
 * stopProcessing, deactivate and unload unwind in reverse. As the plug-in's host, the session
 * answers extension queries with callback tables that count calls, keep logs and preset results,
 * and flag calls made off the main thread. The main thread is the constructing thread, and the
 * audio thread is whichever thread holds an AudioScope.
 */
#include "tools/host/ClapHostSession.h"

#include "base/Utf8.h"
#include "tools/host/HostSystem.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

namespace {

// host_data is set to the session in the constructor. Unlike from(), this helper does not check
// for null.
ClapHostSession* self(const clap_host_t* host) noexcept {
    return static_cast<ClapHostSession*>(host->host_data);
}

// Stops at the first NUL or at capacity, whichever comes first, so an unterminated fixed-size name
// from the plug-in yields at most capacity characters. A null pointer gives an empty string.
std::string boundedString(const char* text, size_t capacity) {
    return text ? std::string(text, strnlen(text, capacity)) : std::string();
}

// Folds case one byte at a time through tolower, so only single-byte letters compare equal
// regardless of case. The lengths must match first.
bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Sets the low bit for each channel: 2 channels give 0b11. Counts of 64 or more give all bits set,
// because shifting a 64-bit value by 64 is undefined.
uint64_t channelMask(uint32_t channels) noexcept {
    return channels >= 64 ? ~0ull : (1ull << channels) - 1;
}

// Advances state by a fixed increment and scrambles it with shifts and multiplies. The same seed
// therefore always gives the same sequence of block sizes.
uint64_t splitMix(uint64_t& state) noexcept {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Streams for state save/load that pass at most chunk bytes per call and fail after failAfter bytes.
struct OutStream {
    std::vector<uint8_t>* bytes;
    // 0 means no limit on the bytes taken per call.
    size_t chunk;
    // Once bytes holds this many bytes, every further write fails. A value of 0 fails the very
    // first write.
    size_t failAfter;
};

// Example: with chunk 100, failAfter 250 and a plug-in writing 300 bytes, the calls store 100,
// then 100, then 50 (capped at failAfter), and the next call returns -1. The return value tells
// the plug-in how much was taken, so it must loop on short writes.
int64_t CLAP_ABI streamWrite(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    auto* o = static_cast<OutStream*>(stream->ctx);
    if (o->bytes->size() >= o->failAfter) return -1;
    if (size > 0 && !buffer) return -1;
    uint64_t n = size;
    if (o->chunk) n = std::min<uint64_t>(n, o->chunk);
    n = std::min<uint64_t>(n, o->failAfter - o->bytes->size());
    const auto* p = static_cast<const uint8_t*>(buffer);
    o->bytes->insert(o->bytes->end(), p, p + n);
    return static_cast<int64_t>(n);
}

// Failure is armed only when failAfter is below size; otherwise reading runs to the end of data.
struct InStream {
    const uint8_t* data;
    size_t size;
    size_t pos;
    size_t chunk;
    size_t failAfter;
};

// Example: with 10 bytes and chunk 4, reads return 4, 4, 2 and then 0 at the end. With failAfter
// 6, they return 4, then 2, then -1.
int64_t CLAP_ABI streamRead(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* in = static_cast<InStream*>(stream->ctx);
    if (in->failAfter < in->size && in->pos >= in->failAfter) return -1;
    if (size > 0 && !buffer) return -1;
    uint64_t n = std::min<uint64_t>(size, in->size - in->pos);
    if (in->chunk) n = std::min<uint64_t>(n, in->chunk);
    if (in->failAfter < in->size) n = std::min<uint64_t>(n, in->failAfter - in->pos);
    if (n) std::memcpy(buffer, in->data + in->pos, n);
    in->pos += n;
    return static_cast<int64_t>(n);
}

} // namespace

// Marks the calling thread as the session's audio thread for the scope (nestable).
class ClapHostSession::AudioScope {
public:
    // exchange hands back the previous audio-thread id, and the destructor restores it, so nested
    // scopes unwind correctly.
    explicit AudioScope(ClapHostSession& s) noexcept
        : session_(s), previous_(s.audioThread_.exchange(std::this_thread::get_id())) {}
    ~AudioScope() { session_.audioThread_.store(previous_); }
    AudioScope(const AudioScope&) = delete;
    AudioScope& operator=(const AudioScope&) = delete;

private:
    ClapHostSession& session_;
    std::thread::id previous_;
};

// ---- BlockPlan / ProcessResult -------------------------------------------------------------------------

std::vector<uint32_t> BlockPlan::sizes(size_t totalFrames) const {
    // Random sizes are drawn only when minBlockSize is between 1 and blockSize - 1, and each draw
    // lies in minBlockSize..blockSize. Otherwise every block is blockSize. The last block is
    // clipped to what remains: blockSize 512 over 1100 frames gives 512, 512, 76. Zero frames or a
    // zero blockSize gives an empty plan.
    std::vector<uint32_t> out;
    if (blockSize == 0) return out;
    const bool random = minBlockSize > 0 && minBlockSize < blockSize;
    uint64_t state = seed;
    for (size_t done = 0; done < totalFrames;) {
        uint32_t n = blockSize;
        if (random)
            n = minBlockSize + static_cast<uint32_t>(splitMix(state) % (blockSize - minBlockSize + 1));
        n = static_cast<uint32_t>(std::min<size_t>(n, totalFrames - done));
        out.push_back(n);
        done += n;
    }
    return out;
}

double ProcessResult::meanBlockNanoseconds() const noexcept {
    // Returns 0 when no blocks were run.
    if (blocks.empty()) return 0.0;
    double sum = 0.0;
    for (const auto& b : blocks)
        sum += static_cast<double>(b.nanoseconds);
    return sum / static_cast<double>(blocks.size());
}

double ProcessResult::worstBlockNanoseconds() const noexcept {
    // Starts at 0, so an empty result reports 0.
    int64_t worst = 0;
    for (const auto& b : blocks)
        worst = std::max(worst, b.nanoseconds);
    return static_cast<double>(worst);
}

// Divides total time by total frames, so longer blocks weigh more than in meanBlockNanoseconds.
// Returns 0 when no frames were processed.
double ProcessResult::nanosecondsPerFrame() const noexcept {
    double ns = 0.0, frames = 0.0;
    for (const auto& b : blocks) {
        ns += static_cast<double>(b.nanoseconds);
        frames += b.frames;
    }
    return frames > 0.0 ? ns / frames : 0.0;
}

// ---- Construction and loading ----------------------------------------------------------------------------

ClapHostSession::ClapHostSession() : mainThread_(std::this_thread::get_id()) {
    host_.clap_version = CLAP_VERSION;
    // Every static callback recovers the session from host_data, so the session must outlive the
    // plug-in instance.
    host_.host_data = this;
    host_.name = "vireo-host";
    host_.vendor = "Morvek";
    host_.url = "";
    host_.version = "1.0";
    host_.get_extension = hostGetExtension;
    host_.request_restart = hostRequestRestart;
    host_.request_process = hostRequestProcess;
    host_.request_callback = hostRequestCallback;

    // These callback tables are members, so the addresses handed out by hostGetExtension stay
    // valid for the session's whole life.
    hostParams_ = {paramsRescan, paramsClear, paramsRequestFlush};
    hostLatency_ = {latencyChanged};
    hostTail_ = {tailChanged};
    hostState_ = {stateMarkDirty};
    hostThreadCheck_ = {isMainThread, isAudioThread};
    hostLog_ = {log};
    hostPresetLoad_ = {presetOnError, presetLoaded};
    hostRemoteControls_ = {remoteControlsChanged, remoteControlsSuggestPage};

    // inEvents_ reads from inSpan_, which processBlock and flush point at the caller's events only
    // while the plug-in call runs. outEventsList_ carries the session itself as its context.
    inEvents_ = {&inSpan_, inSize, inGet};
    outEventsList_ = {this, outTryPush};
    // outTryPush refuses events once this capacity is reached, so collecting output never makes
    // the vector reallocate.
    outEvents_.reserve(kOutputEventCapacity);
}

ClapHostSession* ClapHostSession::from(const clap_host_t* host) noexcept {
    // Returns null for a null host, for callers that may be handed one.
    return host != nullptr ? static_cast<ClapHostSession*>(host->host_data) : nullptr;
}

ClapHostSession::~ClapHostSession() {
    unload();
}

bool ClapHostSession::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool ClapHostSession::load(const std::string& path, const std::string& pluginId) {
    // Always unloads first, and every failure after the library opens unloads again. A failed load
    // therefore leaves the session empty, with error_ holding the reason.
    unload();
    error_.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pathFromUtf8(path), ec))
        return fail("plug-in file not found: " + path);
    const std::string absolute = utf8FromPath(std::filesystem::absolute(pathFromUtf8(path), ec));
    // Falls back to the path as given when the absolute path cannot be formed.
    path_ = ec ? path : absolute;

    std::string why;
    library_ = HostSystem::openLibrary(path_, why);
    if (!library_) return fail("cannot load " + path + ": " + why);
    entry_ = static_cast<const clap_plugin_entry_t*>(HostSystem::findSymbol(library_, "clap_entry"));
    if (!entry_) {
        unload();
        return fail(path + " has no clap_entry symbol (not a CLAP plug-in)");
    }
    // The version is checked before init, so an incompatible entry is never initialised.
    if (!clap_version_is_compatible(entry_->clap_version)) {
        const auto v = entry_->clap_version;
        unload();
        return fail(path + " uses an incompatible CLAP version " + std::to_string(v.major) + "." +
                    std::to_string(v.minor) + "." + std::to_string(v.revision));
    }
    // entryInitialised_ is set only after init succeeds, so unload calls deinit only for an entry
    // that was actually initialised.
    if (!entry_->init || !entry_->init(path_.c_str())) {
        unload();
        return fail("clap_entry.init failed for " + path);
    }
    entryInitialised_ = true;

    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory) {
        unload();
        return fail(path + " offers no plug-in factory");
    }
    const uint32_t count = factory->get_plugin_count(factory);
    const clap_plugin_descriptor_t* chosen = nullptr;
    for (uint32_t i = 0; i < count && !chosen; ++i) {
        const auto* d = factory->get_plugin_descriptor(factory, i);
        // Picks the first descriptor that has a non-null id. That is the first such plug-in when
        // pluginId is empty, or the one whose id matches exactly otherwise.
        if (d && d->id && (pluginId.empty() || pluginId == d->id)) chosen = d;
    }
    if (!chosen) {
        unload();
        return fail(pluginId.empty() ? path + " offers no plug-in"
                                     : "plug-in id '" + pluginId + "' not found in " + path);
    }
    const std::string id = chosen->id;
    plugin_ = factory->create_plugin(factory, &host_, id.c_str());
    if (!plugin_) {
        unload();
        return fail("create_plugin failed for '" + id + "'");
    }
    if (!plugin_->init(plugin_)) {
        unload();
        return fail("plug-in init failed for '" + id + "'");
    }
    return true;
}

void ClapHostSession::unload() {
    if (plugin_) {
        // The teardown order matters: processing stops, then the plug-in deactivates, then it is
        // destroyed, then the entry is deinitialised, and only then is the library closed. Each
        // step still calls into code inside the library.
        if (processing_) stopProcessing();
        if (active_) deactivate();
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
    if (entry_ && entryInitialised_) entry_->deinit();
    entryInitialised_ = false;
    entry_ = nullptr;
    HostSystem::closeLibrary(library_);
    library_ = nullptr;
    active_ = processing_ = false;
    inPorts_.clear();
    outPorts_.clear();
    inBuffers_.clear();
    outBuffers_.clear();
    callbackPending_ = false;
    restartPending_ = false;
}

const clap_plugin_descriptor_t* ClapHostSession::descriptor() const noexcept {
    return plugin_ ? plugin_->desc : nullptr;
}

const void* ClapHostSession::extension(const char* id) const {
    // Yields null when no plug-in is loaded or when it has no get_extension.
    return plugin_ && plugin_->get_extension ? plugin_->get_extension(plugin_, id) : nullptr;
}

std::vector<std::string> ClapHostSession::requestedHostExtensions() const {
    // Copied under the lock because hostGetExtension appends to this list.
    std::lock_guard lock(logMutex_);
    return requestedExtensions_;
}

// ---- Queries ---------------------------------------------------------------------------------------------

std::vector<AudioPortInfo> ClapHostSession::audioPorts(bool input) const {
    // Ports the plug-in fails to describe are skipped, so positions in the result need not match
    // the plug-in's port indices.
    std::vector<AudioPortInfo> ports;
    const auto* ext = static_cast<const clap_plugin_audio_ports_t*>(extension(CLAP_EXT_AUDIO_PORTS));
    if (!ext) return ports;
    const uint32_t count = ext->count(plugin_, input);
    for (uint32_t i = 0; i < count; ++i) {
        clap_audio_port_info_t info{};
        if (!ext->get(plugin_, i, input, &info)) continue;
        AudioPortInfo p;
        p.id = info.id;
        p.name = boundedString(info.name, sizeof info.name);
        p.flags = info.flags;
        p.channelCount = info.channel_count;
        // port_type is a pointer rather than an array, so a fixed bound of 256 caps how far it is
        // read.
        p.portType = boundedString(info.port_type, 256);
        p.inPlacePair = info.in_place_pair;
        ports.push_back(std::move(p));
    }
    return ports;
}

std::vector<PortConfigInfo> ClapHostSession::portConfigs() const {
    std::vector<PortConfigInfo> configs;
    const auto* ext =
        static_cast<const clap_plugin_audio_ports_config_t*>(extension(CLAP_EXT_AUDIO_PORTS_CONFIG));
    // Returns empty when the plug-in has no port configuration extension, and configurations it
    // fails to describe are skipped.
    if (!ext) return configs;
    const uint32_t count = ext->count(plugin_);
    for (uint32_t i = 0; i < count; ++i) {
        clap_audio_ports_config_t c{};
        if (!ext->get(plugin_, i, &c)) continue;
        PortConfigInfo p;
        p.id = c.id;
        p.name = boundedString(c.name, sizeof c.name);
        p.inputPortCount = c.input_port_count;
        p.outputPortCount = c.output_port_count;
        p.hasMainInput = c.has_main_input;
        p.hasMainOutput = c.has_main_output;
        p.mainInputChannels = c.main_input_channel_count;
        p.mainOutputChannels = c.main_output_channel_count;
        p.mainInputType = boundedString(c.main_input_port_type, 256);
        p.mainOutputType = boundedString(c.main_output_port_type, 256);
        configs.push_back(std::move(p));
    }
    return configs;
}

bool ClapHostSession::selectPortConfig(clap_id configId) {
    // Port configurations may only be changed while the plug-in is inactive, so an active session
    // fails before asking the plug-in.
    if (active_) return fail("a port configuration can only be selected while inactive");
    const auto* ext =
        static_cast<const clap_plugin_audio_ports_config_t*>(extension(CLAP_EXT_AUDIO_PORTS_CONFIG));
    if (!ext) return fail("the plug-in has no audio port configurations");
    if (!ext->select(plugin_, configId))
        return fail("the plug-in refused port configuration " + std::to_string(configId));
    return true;
}

std::vector<NotePortInfo> ClapHostSession::notePorts(bool input) const {
    std::vector<NotePortInfo> ports;
    const auto* ext = static_cast<const clap_plugin_note_ports_t*>(extension(CLAP_EXT_NOTE_PORTS));
    if (!ext) return ports;
    const uint32_t count = ext->count(plugin_, input);
    for (uint32_t i = 0; i < count; ++i) {
        clap_note_port_info_t info{};
        if (!ext->get(plugin_, i, input, &info)) continue;
        // Fields are listed in NotePortInfo's member order: id, name, supported dialects,
        // preferred dialect.
        ports.push_back({info.id, boundedString(info.name, sizeof info.name), info.supported_dialects,
                         info.preferred_dialect});
    }
    return ports;
}

std::vector<ParamInfo> ClapHostSession::params() const {
    std::vector<ParamInfo> out;
    const auto* ext = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    if (!ext) return out;
    const uint32_t count = ext->count(plugin_);
    // Reserves for the full count, although entries whose get_info fails are left out.
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (!ext->get_info(plugin_, i, &info)) continue;
        ParamInfo p;
        p.id = info.id;
        p.flags = info.flags;
        p.cookie = info.cookie;
        p.name = boundedString(info.name, sizeof info.name);
        p.module = boundedString(info.module, sizeof info.module);
        p.minValue = info.min_value;
        p.maxValue = info.max_value;
        p.defaultValue = info.default_value;
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<ParamInfo> ClapHostSession::findParam(std::string_view name) const {
    // Searches in three passes over one snapshot: exact name, then "module/name", then name
    // ignoring case. An earlier pass always wins, so "gain" finds a parameter named "Gain" only if
    // none is named "gain" and no module path matches.
    const auto all = params();
    for (const auto& p : all)
        if (p.name == name) return p;
    for (const auto& p : all)
        if (!p.module.empty() && p.module + "/" + p.name == name) return p;
    for (const auto& p : all)
        if (equalsIgnoringCase(p.name, name)) return p;
    return std::nullopt;
}

std::optional<double> ClapHostSession::paramValue(clap_id id) const {
    const auto* ext = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    double v = 0.0;
    // nullopt covers both a missing parameter extension and a plug-in that refuses the id.
    if (!ext || !ext->get_value(plugin_, id, &v)) return std::nullopt;
    return v;
}

std::optional<std::string> ClapHostSession::valueToText(clap_id id, double value) const {
    const auto* ext = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    // The buffer is zeroed and bounded, so a plug-in that fills it without a terminator still
    // yields at most CLAP_NAME_SIZE characters.
    char text[CLAP_NAME_SIZE] = {};
    if (!ext || !ext->value_to_text(plugin_, id, value, text, sizeof text)) return std::nullopt;
    return boundedString(text, sizeof text);
}

std::optional<double> ClapHostSession::textToValue(clap_id id, const std::string& text) const {
    const auto* ext = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    double v = 0.0;
    if (!ext || !ext->text_to_value(plugin_, id, text.c_str(), &v)) return std::nullopt;
    return v;
}

std::vector<RemoteControlPageInfo> ClapHostSession::remoteControlPages() const {
    std::vector<RemoteControlPageInfo> pages;
    const auto* ext = static_cast<const clap_plugin_remote_controls_t*>(extension(CLAP_EXT_REMOTE_CONTROLS));
    // Falls back to the compatibility id, and both count and get must be present before pages are
    // read.
    if (!ext)
        ext = static_cast<const clap_plugin_remote_controls_t*>(extension(CLAP_EXT_REMOTE_CONTROLS_COMPAT));
    if (!ext || !ext->count || !ext->get) return pages;
    const uint32_t count = ext->count(plugin_);
    for (uint32_t i = 0; i < count; ++i) {
        clap_remote_controls_page_t page{};
        if (!ext->get(plugin_, i, &page)) continue;
        RemoteControlPageInfo p;
        p.section = boundedString(page.section_name, sizeof page.section_name);
        p.id = page.page_id;
        p.name = boundedString(page.page_name, sizeof page.page_name);
        // Copies every slot of the page's fixed param_ids array, including unused slots.
        p.params.assign(std::begin(page.param_ids), std::end(page.param_ids));
        p.forPreset = page.is_for_preset;
        pages.push_back(std::move(p));
    }
    return pages;
}

std::optional<uint32_t> ClapHostSession::latency() const {
    const auto* ext = static_cast<const clap_plugin_latency_t*>(extension(CLAP_EXT_LATENCY));
    if (!ext) return std::nullopt;
    // nullopt means the plug-in reports no latency extension, which is different from a latency of
    // 0.
    return ext->get(plugin_);
}

std::optional<uint32_t> ClapHostSession::tail() const {
    const auto* ext = static_cast<const clap_plugin_tail_t*>(extension(CLAP_EXT_TAIL));
    if (!ext) return std::nullopt;
    // As with latency, nullopt means no tail extension, not a tail of 0.
    return ext->get(plugin_);
}

// ---- Lifecycle -------------------------------------------------------------------------------------------

void ClapHostSession::buildPorts() {
    const auto ins = audioPorts(true);
    const auto outs = audioPorts(false);
    // Each port gets a pointer table of kMaxChannelsPerPort entries, and declared channel counts
    // are capped to it. When no port is flagged main, the first port is treated as main, so
    // processBlock always has somewhere to route the main signal.
    auto fill = [](std::vector<PortBuffers>& ports, const std::vector<AudioPortInfo>& infos) {
        const bool anyMain =
            std::any_of(infos.begin(), infos.end(), [](const auto& p) { return p.isMain(); });
        ports.assign(infos.size(), {});
        for (size_t i = 0; i < infos.size(); ++i) {
            ports[i].pointers.assign(kMaxChannelsPerPort, nullptr);
            ports[i].declaredChannels = std::min(infos[i].channelCount, kMaxChannelsPerPort);
            ports[i].isMain = infos[i].isMain() || (!anyMain && i == 0);
        }
    };
    fill(inPorts_, ins);
    fill(outPorts_, outs);
    inBuffers_.assign(inPorts_.size(), clap_audio_buffer_t{});
    outBuffers_.assign(outPorts_.size(), clap_audio_buffer_t{});
    // zeros_ holds maxFrames_ silent samples, shared by every input channel the caller does not
    // feed.
    zeros_.assign(maxFrames_, 0.0f);
    // Outputs the caller does not take land in scratch channels.
    size_t scratchChannels = 0;
    // Example: output ports with 2 and 1 channels get firstScratch 0 and 2, and 3 scratch channels
    // in total.
    for (auto& p : outPorts_) {
        p.firstScratch = scratchChannels;
        scratchChannels += p.declaredChannels;
    }
    scratch_.assign(scratchChannels, std::vector<float>(maxFrames_, 0.0f));
}

bool ClapHostSession::activate(double sampleRate, uint32_t maxFrames, uint32_t minFrames) {
    if (!plugin_) return fail("no plug-in loaded");
    if (active_) return fail("already active");
    // Written as !(sampleRate > 0.0) so that NaN is refused along with zero and negative rates.
    if (!(sampleRate > 0.0) || maxFrames == 0 || minFrames > maxFrames)
        return fail("invalid activation settings");
    // Settings are stored before the plug-in is asked, so restart can reuse them. Ports are
    // queried here while the plug-in is still inactive.
    sampleRate_ = sampleRate;
    maxFrames_ = maxFrames;
    minFrames_ = minFrames;
    buildPorts();
    // On refusal active_ stays false, although the port tables have already been rebuilt.
    if (!plugin_->activate(plugin_, sampleRate, minFrames, maxFrames)) return fail("plug-in activate failed");
    active_ = true;
    // steady_time counts from 0 after each activation.
    steadyTime_ = 0;
    return true;
}

void ClapHostSession::deactivate() {
    if (!plugin_ || !active_) return;
    if (processing_) stopProcessing();
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapHostSession::startProcessing() {
    if (!active_) return fail("start processing needs an active plug-in");
    if (processing_) return true;
    // The audio scope makes the plug-in's thread checks report the audio thread during this call.
    AudioScope scope(*this);
    processing_ = plugin_->start_processing(plugin_);
    if (!processing_) return fail("plug-in start_processing failed");
    return true;
}

void ClapHostSession::stopProcessing() {
    if (!processing_) return;
    AudioScope scope(*this);
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

bool ClapHostSession::restart() {
    // The pending request is cleared even when the session is inactive. The stored settings are
    // reused, and processing resumes only if it was running before.
    restartPending_ = false;
    if (!active_) return true;
    const bool wasProcessing = processing_;
    deactivate();
    if (!activate(sampleRate_, maxFrames_, minFrames_)) return false;
    return !wasProcessing || startProcessing();
}

bool ClapHostSession::pumpMainThread() {
    if (!plugin_ || !onMainThread()) return false;
    // exchange clears the flag in one step, so a request the plug-in makes inside on_main_thread
    // sets it again for the next pump.
    if (!callbackPending_.exchange(false)) return false;
    ++onMainThreadCalls_;
    plugin_->on_main_thread(plugin_);
    return true;
}

// ---- Parameters outside process --------------------------------------------------------------------------

std::vector<ClapEvent> ClapHostSession::flush(std::span<const ClapEvent> events) {
    // Flushes parameter events outside process. While the plug-in is active, the call is wrapped
    // in an audio scope, as the audio thread would make it.
    const auto* ext = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
    outEvents_.clear();
    dropped_ = 0;
    if (!ext || !ext->flush) return {};
    // inSpan_ points at the caller's events only for the call and is reset right after, so the
    // list never refers to them later.
    inSpan_ = {events.data(), static_cast<uint32_t>(events.size())};
    if (active_) {
        AudioScope scope(*this);
        ext->flush(plugin_, &inEvents_, &outEventsList_);
    } else {
        ext->flush(plugin_, &inEvents_, &outEventsList_);
    }
    inSpan_ = {};
    // Returns a copy because outEvents_ is cleared by the next flush or processBlock.
    std::vector<ClapEvent> sent(outEvents_.begin(), outEvents_.end());
    if (pumpAfterProcess_ && onMainThread()) pumpMainThread();
    return sent;
}

// ---- Processing ------------------------------------------------------------------------------------------

void ClapHostSession::setTransport(const clap_event_transport_t* transport) noexcept {
    // Only the pointer is kept. The transport record must stay valid for every later processBlock,
    // and null sends no transport.
    transport_ = transport;
}

clap_process_status ClapHostSession::processBlock(const BlockIo& io, uint32_t frames,
                                                  std::span<const ClapEvent> events) noexcept {
    // Per-block outputs are cleared first, so after an early error they describe this call rather
    // than the last one.
    outEvents_.clear();
    dropped_ = 0;
    lastNs_ = 0;
    processError_ = nullptr;
    if (!plugin_ || !active_ || !processing_) {
        processError_ = "process needs an active, processing plug-in";
        return CLAP_PROCESS_ERROR;
    }
    if (frames > maxFrames_) {
        processError_ = "block longer than the activated maximum";
        return CLAP_PROCESS_ERROR;
    }
    // The event count is handed to the plug-in as a 32-bit value.
    if (events.size() > UINT32_MAX) {
        processError_ = "too many events";
        return CLAP_PROCESS_ERROR;
    }

    // The first main port gets io.main, and the first non-main port gets io.sidechain or is left
    // out entirely when omitSidechainPort is set. Every other port, and any port whose source is
    // null, is fed silence. A left-out port shifts later ports down one slot in inBuffers_.
    uint32_t inCount = 0;
    bool mainUsed = false, sidechainUsed = false;
    for (auto& port : inPorts_) {
        const float* const* src = nullptr;
        uint32_t channels = 0;
        if (port.isMain && !mainUsed) {
            mainUsed = true;
            src = io.main;
            channels = io.mainChannels;
        } else if (!port.isMain && !sidechainUsed) {
            sidechainUsed = true;
            if (io.omitSidechainPort) continue;
            src = io.sidechain;
            channels = io.sidechainChannels;
        }
        clap_audio_buffer_t& b = inBuffers_[inCount++];
        b = clap_audio_buffer_t{};
        uint64_t mask = 0;
        if (src) {
            // The caller's channel count is capped to the port's pointer table, not to the port's
            // declared count.
            channels = std::min(channels, kMaxChannelsPerPort);
            for (uint32_t c = 0; c < channels; ++c) {
                port.pointers[c] = const_cast<float*>(src[c]);
                // A channel is flagged constant when every frame equals its first sample. For
                // example, 256 zeros set its bit, while a single differing sample clears it.
                if (markConstantInputs_ && frames > 0) {
                    const float first = src[c][0];
                    bool constant = true;
                    for (uint32_t n = 1; n < frames && constant; ++n)
                        constant = src[c][n] == first;
                    if (constant) mask |= 1ull << c;
                }
            }
        } else {
            // A port with no source gets its declared number of channels, all pointing at zeros_,
            // and all of them are flagged constant.
            channels = port.declaredChannels;
            for (uint32_t c = 0; c < channels; ++c)
                port.pointers[c] = zeros_.data();
            mask = channelMask(channels);
        }
        b.data32 = port.pointers.data();
        b.channel_count = channels;
        b.constant_mask = mask;
    }

    bool mainOutUsed = false;
    for (size_t p = 0; p < outPorts_.size(); ++p) {
        auto& port = outPorts_[p];
        clap_audio_buffer_t& b = outBuffers_[p];
        b = clap_audio_buffer_t{};
        uint32_t channels = port.declaredChannels;
        // The first main output writes straight into io.out. Every other output, including the
        // main one when io.out is null, writes into its scratch channels using its declared count.
        if (port.isMain && !mainOutUsed && io.out) {
            mainOutUsed = true;
            channels = std::min(io.outChannels, kMaxChannelsPerPort);
            for (uint32_t c = 0; c < channels; ++c)
                port.pointers[c] = io.out[c];
        } else {
            for (uint32_t c = 0; c < channels; ++c)
                port.pointers[c] = scratch_[port.firstScratch + c].data();
        }
        b.data32 = port.pointers.data();
        b.channel_count = channels;
    }

    clap_process_t process{};
    process.steady_time = steadyTime_;
    process.frames_count = frames;
    process.transport = transport_;
    // Arrays are passed as null rather than empty when there are no ports.
    process.audio_inputs = inCount ? inBuffers_.data() : nullptr;
    process.audio_outputs = outBuffers_.empty() ? nullptr : outBuffers_.data();
    process.audio_inputs_count = inCount;
    process.audio_outputs_count = static_cast<uint32_t>(outBuffers_.size());
    process.in_events = &inEvents_;
    process.out_events = &outEventsList_;
    inSpan_ = {events.data(), static_cast<uint32_t>(events.size())};

    clap_process_status status;
    {
        // Both the audio scope and the timing cover only the plug-in's process call.
        AudioScope scope(*this);
        const auto t0 = std::chrono::steady_clock::now();
        status = plugin_->process(plugin_, &process);
        const auto t1 = std::chrono::steady_clock::now();
        lastNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    }
    inSpan_ = {};
    // steady_time advances by the block length even when the plug-in reports an error.
    steadyTime_ += frames;
    if (status == CLAP_PROCESS_ERROR) processError_ = "the plug-in returned CLAP_PROCESS_ERROR";
    if (pumpAfterProcess_ && onMainThread()) pumpMainThread();
    return status;
}

bool ClapHostSession::prepare(ProcessRun& run, const AudioBuffer& input, const AudioBuffer* sidechain,
                              std::vector<ClapEvent> events, const BlockPlan& plan) {
    run = ProcessRun{};
    // Records the reason both in the result and in error_.
    auto refuse = [&](std::string why) {
        run.result.error = why;
        return fail(std::move(why));
    };
    if (!plugin_ || !active_ || !processing_) return refuse("process needs an active, processing plug-in");
    // The largest block the plan can produce must fit within the activated maximum.
    if (plan.blockSize == 0 || plan.largest() > maxFrames_)
        return refuse("block size " + std::to_string(plan.blockSize) + " is outside 1.." +
                      std::to_string(maxFrames_));
    if (input.channelCount() > kMaxChannelsPerPort) return refuse("too many input channels");
    const size_t frames = input.frames();
    for (const auto& c : input.channels)
        if (c.size() != frames) return refuse("input channels differ in length");
    if (sidechain) {
        if (sidechain->channelCount() > kMaxChannelsPerPort) return refuse("too many side-chain channels");
        // The side chain may be longer than the input; frames past the input's length are never
        // read.
        for (const auto& c : sidechain->channels)
            if (c.size() < frames) return refuse("the side-chain is shorter than the input");
    }
    // Events are checked against the whole input before any are split into blocks.
    for (const auto& e : events)
        if (e.time() >= frames)
            return refuse("an event at frame " + std::to_string(e.time()) + " lies beyond the input");

    run.input = &input;
    run.sidechain = sidechain;
    run.blockSizes = plan.sizes(frames);
    // The stable sort keeps events that share a time in the order given.
    std::stable_sort(events.begin(), events.end(),
                     [](const ClapEvent& a, const ClapEvent& b) { return a.time() < b.time(); });
    // Block b's events are the entries from blockEventStart[b] up to blockEventStart[b+1]; the
    // extra last entry marks the end. Example: with blocks 512, 512, 76 and events at 10, 600 and
    // 1050, the starts are 0, 1, 2, 3 and the times become 10, 88, 26 relative to their blocks.
    run.blockEventStart.assign(run.blockSizes.size() + 1, events.size());
    size_t e = 0, start = 0;
    for (size_t b = 0; b < run.blockSizes.size(); ++b) {
        run.blockEventStart[b] = e;
        const size_t end = start + run.blockSizes[b];
        for (; e < events.size() && events[e].time() < end; ++e)
            events[e].header().time = static_cast<uint32_t>(events[e].time() - start);
        start = end;
    }
    run.events = std::move(events);

    // The output takes the channel count of the first main output port, so a plug-in with no
    // outputs yields an output with no channels.
    uint32_t outChannels = 0;
    for (const auto& p : outPorts_)
        if (p.isMain) {
            outChannels = p.declaredChannels;
            break;
        }
    run.result.output = AudioBuffer(outChannels, frames, sampleRate_);
    run.result.blocks.resize(run.blockSizes.size());
    // Reserves room for at least kOutputEventCapacity events, or 16 per block. execute counts
    // anything beyond this capacity as dropped instead of growing the vector.
    run.result.outputEvents.reserve(std::max<size_t>(kOutputEventCapacity, run.blockSizes.size() * 16));
    return true;
}

bool ClapHostSession::execute(ProcessRun& run) noexcept {
    // ok starts false and is set only when the whole run finishes, so an early return reads as
    // failure.
    ProcessResult& r = run.result;
    r.ok = false;
    if (!run.input) return false;
    std::array<const float*, kMaxChannelsPerPort> in{}, side{};
    std::array<float*, kMaxChannelsPerPort> out{};
    const uint32_t inChannels = run.input->channelCount();
    const uint32_t sideChannels = run.sidechain ? run.sidechain->channelCount() : 0;
    const uint32_t outChannels = r.output.channelCount();
    size_t pos = 0;
    bool ok = true;
    // Each block points the channel arrays at offset pos of the prepared buffers and passes its
    // slice of events. A block that fails does not stop the run; it only clears ok.
    for (size_t b = 0; b < run.blockSizes.size(); ++b) {
        const uint32_t n = run.blockSizes[b];
        for (uint32_t c = 0; c < inChannels; ++c)
            in[c] = run.input->channels[c].data() + pos;
        for (uint32_t c = 0; c < sideChannels; ++c)
            side[c] = run.sidechain->channels[c].data() + pos;
        for (uint32_t c = 0; c < outChannels; ++c)
            out[c] = r.output.channels[c].data() + pos;
        BlockIo io;
        io.main = inChannels ? in.data() : nullptr;
        io.mainChannels = inChannels;
        io.sidechain = run.sidechain ? side.data() : nullptr;
        io.sidechainChannels = sideChannels;
        io.out = outChannels ? out.data() : nullptr;
        io.outChannels = outChannels;
        const size_t first = run.blockEventStart[b];
        const std::span<const ClapEvent> events(run.events.data() + first,
                                                run.blockEventStart[b + 1] - first);

        const clap_process_status status = processBlock(io, n, events);

        BlockRecord& rec = r.blocks[b];
        rec.start = pos;
        rec.frames = n;
        rec.status = status;
        rec.nanoseconds = lastNs_;
        rec.firstOutputEvent = r.outputEvents.size();
        // Copied after every block because the next processBlock clears outEvents_.
        for (const auto& e : outEvents_) {
            if (r.outputEvents.size() < r.outputEvents.capacity())
                r.outputEvents.push_back(e);
            else
                ++r.droppedOutputEvents;
        }
        rec.outputEventCount = r.outputEvents.size() - rec.firstOutputEvent;
        // dropped_ counts events the plug-in pushed that outTryPush refused.
        r.droppedOutputEvents += dropped_;
        if (status == CLAP_PROCESS_ERROR) ok = false;
        pos += n;
    }
    r.ok = ok;
    return ok;
}

ProcessResult ClapHostSession::process(const AudioBuffer& input, const AudioBuffer* sidechain,
                                       std::vector<ClapEvent> events, const BlockPlan& plan) {
    ProcessResult failed;
    if (!plugin_) {
        failed.error = "no plug-in loaded";
        return failed;
    }
    // Activates on demand, with the largest block of the plan (at least 1) as the maximum. A
    // session that is already active keeps its own maximum, so prepare may still refuse the plan.
    if (!active_ && !activate(input.sampleRate, std::max<uint32_t>(plan.largest(), 1))) {
        failed.error = error_;
        return failed;
    }
    // The rates must match exactly, because the session cannot resample.
    if (sampleRate_ != input.sampleRate) {
        failed.error = "the session runs at " + std::to_string(sampleRate_) + " Hz but the input is at " +
                       std::to_string(input.sampleRate) + " Hz";
        return failed;
    }
    if (!processing_ && !startProcessing()) {
        failed.error = error_;
        return failed;
    }
    ProcessRun run;
    if (!prepare(run, input, sidechain, std::move(events), plan)) return std::move(run.result);
    // Prefers the reason set by processBlock when there is one.
    if (!execute(run)) run.result.error = processError_ ? processError_ : "processing failed";
    return std::move(run.result);
}

// ---- State -----------------------------------------------------------------------------------------------

std::optional<std::vector<uint8_t>> ClapHostSession::saveState(size_t chunkSize, size_t failAfter) {
    const auto* ext = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
    if (!ext) {
        fail("the plug-in has no state extension");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    // chunkSize and failAfter shape how streamWrite accepts bytes, so the plug-in can be made to
    // see short or failing writes.
    OutStream ctx{&bytes, chunkSize, failAfter};
    const clap_ostream_t stream{&ctx, streamWrite};
    if (!ext->save(plugin_, &stream)) {
        fail("the plug-in failed to save its state");
        return std::nullopt;
    }
    return bytes;
}

bool ClapHostSession::loadState(std::span<const uint8_t> bytes, size_t chunkSize, size_t failAfter) {
    const auto* ext = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
    if (!ext) return fail("the plug-in has no state extension");
    // Reading starts at offset 0, and chunkSize and failAfter shape streamRead in the same way as
    // for saving.
    InStream ctx{bytes.data(), bytes.size(), 0, chunkSize, failAfter};
    const clap_istream_t stream{&ctx, streamRead};
    if (!ext->load(plugin_, &stream)) return fail("the plug-in refused the state");
    return true;
}

// ---- Presets --------------------------------------------------------------------------------------------

bool ClapHostSession::loadPreset(const std::string& location, uint32_t locationKind, const char* loadKey) {
    const auto* ext = static_cast<const clap_plugin_preset_load_t*>(extension(CLAP_EXT_PRESET_LOAD));
    if (!ext) ext = static_cast<const clap_plugin_preset_load_t*>(extension(CLAP_EXT_PRESET_LOAD_COMPAT));
    if (!ext || !ext->from_location) return fail("the plug-in has no preset-load extension");
    // The plug-in location kind carries no path, so null is passed for it instead of location.
    const char* where = locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN ? nullptr : location.c_str();
    if (!ext->from_location(plugin_, locationKind, where, loadKey))
        return fail("the plug-in could not load the preset " + location);
    return true;
}

std::string ClapHostSession::lastLoadedPreset() const {
    // Copied under the lock because presetLoaded writes it.
    std::lock_guard lock(logMutex_);
    return lastLoadedPreset_;
}

std::string ClapHostSession::lastPresetError() const {
    // Copied under the lock because presetOnError writes it.
    std::lock_guard lock(logMutex_);
    return lastPresetError_;
}

// ---- Hooks -----------------------------------------------------------------------------------------------

HostHookCounts ClapHostSession::hookCounts() const noexcept {
    // Each counter is read on its own, so a snapshot taken while the plug-in is calling in may mix
    // counts from slightly different moments.
    HostHookCounts c;
    c.paramsRescan = rescan_;
    c.paramsRescanFlags = rescanFlags_;
    c.paramsClear = clear_;
    c.paramsRequestFlush = requestFlush_;
    c.latencyChanged = latencyChanged_;
    c.tailChanged = tailChanged_;
    c.stateMarkDirty = markDirty_;
    c.presetLoaded = presetLoaded_;
    c.presetLoadErrors = presetErrors_;
    c.requestRestart = requestRestart_;
    c.remoteControlsChanged = remoteControlsChanged_;
    c.remoteControlsSuggestPage = remoteControlsSuggestPage_;
    c.requestProcess = requestProcess_;
    c.requestCallback = requestCallback_;
    c.onMainThreadCalls = onMainThreadCalls_;
    c.threadViolations = threadViolations_;
    return c;
}

void ClapHostSession::resetHookCounts() noexcept {
    for (auto* a :
         {&rescan_, &rescanFlags_, &clear_, &requestFlush_, &latencyChanged_, &tailChanged_, &markDirty_,
          &presetLoaded_, &presetErrors_, &requestRestart_, &requestProcess_, &requestCallback_,
          &onMainThreadCalls_, &threadViolations_, &remoteControlsChanged_, &remoteControlsSuggestPage_})
        a->store(0);
    // Clears the last thread violation along with the counters.
    lastViolation_ = nullptr;
}

std::vector<HostLogEntry> ClapHostSession::logMessages() const {
    std::lock_guard lock(logMutex_);
    return log_;
}

bool ClapHostSession::onAudioThread() const noexcept {
    // True only inside an AudioScope on this thread.
    return audioThread_.load() == std::this_thread::get_id();
}

bool ClapHostSession::onMainThread() const noexcept {
    // A call from the constructing thread counts as main-thread only outside an AudioScope, so a
    // flush while active is seen as coming from the audio thread.
    return std::this_thread::get_id() == mainThread_ && !onAudioThread();
}

void ClapHostSession::checkMainThread(const char* call) noexcept {
    // Only counts and records the call name; the plug-in's call still goes ahead.
    if (onMainThread()) return;
    ++threadViolations_;
    lastViolation_ = call;
}

const void* CLAP_ABI ClapHostSession::hostGetExtension(const clap_host_t* host, const char* id) {
    ClapHostSession* s = self(host);
    if (!id) return nullptr;
    // Queries are recorded only from the main thread, and under the lock that guards the list.
    if (s->onMainThread()) {
        std::lock_guard lock(s->logMutex_);
        s->requestedExtensions_.emplace_back(id);
    }
    // A provider gets the first say and can serve or override any id. Otherwise the built-in
    // tables answer, with both the current and the compatibility ids for preset loading and remote
    // controls.
    if (s->provider_ != nullptr)
        if (const void* ext = s->provider_->hostExtension(id)) return ext;
    const std::string_view want(id);
    if (want == CLAP_EXT_PARAMS) return &s->hostParams_;
    if (want == CLAP_EXT_LATENCY) return &s->hostLatency_;
    if (want == CLAP_EXT_TAIL) return &s->hostTail_;
    if (want == CLAP_EXT_STATE) return &s->hostState_;
    if (want == CLAP_EXT_THREAD_CHECK) return &s->hostThreadCheck_;
    if (want == CLAP_EXT_LOG) return &s->hostLog_;
    if (want == CLAP_EXT_PRESET_LOAD || want == CLAP_EXT_PRESET_LOAD_COMPAT) return &s->hostPresetLoad_;
    if (want == CLAP_EXT_REMOTE_CONTROLS || want == CLAP_EXT_REMOTE_CONTROLS_COMPAT)
        return &s->hostRemoteControls_;
    return nullptr;
}

void CLAP_ABI ClapHostSession::hostRequestRestart(const clap_host_t* host) {
    ++self(host)->requestRestart_;
    // Only sets a flag; restart() performs the actual cycle.
    self(host)->restartPending_ = true;
}

void CLAP_ABI ClapHostSession::hostRequestProcess(const clap_host_t* host) {
    // Only counted; the session never processes on its own in response.
    ++self(host)->requestProcess_;
}

void CLAP_ABI ClapHostSession::hostRequestCallback(const clap_host_t* host) {
    ++self(host)->requestCallback_;
    // The flag is consumed by pumpMainThread.
    self(host)->callbackPending_ = true;
}

void CLAP_ABI ClapHostSession::paramsRescan(const clap_host_t* host, clap_param_rescan_flags flags) {
    ClapHostSession* s = self(host);
    s->checkMainThread("params.rescan");
    ++s->rescan_;
    // Flags are combined with OR, so every kind of rescan since the last reset is kept.
    s->rescanFlags_ |= flags;
}

void CLAP_ABI ClapHostSession::paramsClear(const clap_host_t* host, clap_id, clap_param_clear_flags) {
    ClapHostSession* s = self(host);
    s->checkMainThread("params.clear");
    ++s->clear_;
}

void CLAP_ABI ClapHostSession::paramsRequestFlush(const clap_host_t* host) {
    // Not checked against any thread; only the count is kept.
    ++self(host)->requestFlush_;
}

void CLAP_ABI ClapHostSession::latencyChanged(const clap_host_t* host) {
    ClapHostSession* s = self(host);
    s->checkMainThread("latency.changed");
    ++s->latencyChanged_;
}

void CLAP_ABI ClapHostSession::tailChanged(const clap_host_t* host) {
    // Not checked against any thread either; only the count is kept.
    ++self(host)->tailChanged_;
}

void CLAP_ABI ClapHostSession::stateMarkDirty(const clap_host_t* host) {
    ClapHostSession* s = self(host);
    s->checkMainThread("state.mark_dirty");
    ++s->markDirty_;
}

void CLAP_ABI ClapHostSession::remoteControlsChanged(const clap_host_t* host) {
    ClapHostSession* s = self(host);
    s->checkMainThread("remote-controls.changed");
    ++s->remoteControlsChanged_;
}

void CLAP_ABI ClapHostSession::remoteControlsSuggestPage(const clap_host_t* host, clap_id) {
    ClapHostSession* s = self(host);
    s->checkMainThread("remote-controls.suggest_page");
    ++s->remoteControlsSuggestPage_;
}

bool CLAP_ABI ClapHostSession::isMainThread(const clap_host_t* host) {
    return self(host)->onMainThread();
}

bool CLAP_ABI ClapHostSession::isAudioThread(const clap_host_t* host) {
    return self(host)->onAudioThread();
}

void CLAP_ABI ClapHostSession::log(const clap_host_t* host, clap_log_severity severity, const char* msg) {
    ClapHostSession* s = self(host);
    // Locked because the plug-in may log from any thread. A null message is stored as empty.
    std::lock_guard lock(s->logMutex_);
    s->log_.push_back({severity, msg ? msg : ""});
}

void CLAP_ABI ClapHostSession::presetOnError(const clap_host_t* host, uint32_t, const char* location,
                                             const char*, int32_t osError, const char* msg) {
    ClapHostSession* s = self(host);
    s->checkMainThread("preset-load.on_error");
    // The counter is updated before the lock is taken; the message and the log entry are written
    // under it.
    ++s->presetErrors_;
    std::lock_guard lock(s->logMutex_);
    s->lastPresetError_ = msg ? msg : "";
    s->log_.push_back({CLAP_LOG_ERROR, std::string("preset load failed: ") + (location ? location : "") +
                                           " (" + std::to_string(osError) + "): " + (msg ? msg : "")});
}

void CLAP_ABI ClapHostSession::presetLoaded(const clap_host_t* host, uint32_t, const char* location,
                                            const char*) {
    ClapHostSession* s = self(host);
    s->checkMainThread("preset-load.loaded");
    // As with errors, the counter is updated outside the lock and the location is stored under it.
    ++s->presetLoaded_;
    std::lock_guard lock(s->logMutex_);
    s->lastLoadedPreset_ = location ? location : "";
}

uint32_t CLAP_ABI ClapHostSession::inSize(const clap_input_events_t* list) {
    // ctx is inSpan_, which holds no events outside processBlock and flush.
    return static_cast<const EventSpan*>(list->ctx)->count;
}

const clap_event_header_t* CLAP_ABI ClapHostSession::inGet(const clap_input_events_t* list, uint32_t index) {
    const auto* span = static_cast<const EventSpan*>(list->ctx);
    // An index past the end yields null rather than reading beyond the span.
    return index < span->count ? &span->data[index].header() : nullptr;
}

bool CLAP_ABI ClapHostSession::outTryPush(const clap_output_events_t* list,
                                          const clap_event_header_t* event) {
    auto* s = static_cast<ClapHostSession*>(list->ctx);
    ClapEvent copy;
    // Events are refused once the preallocated capacity is full, or when an event is malformed or
    // too large for a slot. Each refusal is counted and reported to the plug-in as false.
    if (s->outEvents_.size() >= s->outEvents_.capacity() || !ClapEvent::copy(event, copy)) {
        ++s->dropped_;
        return false;
    }
    s->outEvents_.push_back(copy);
    return true;
}

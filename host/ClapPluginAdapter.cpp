/*
 * Bridges one CLAP plug-in instance to the product's GenericPlugin model and its processor. The
 * CLAP_ABI callbacks in the anonymous namespace recover the adapter from plugin_data through
 * from() and forward to member functions; for a null record they return false, zero, null or a
 * process error. init builds the model, port list and host extension pointers, activate fixes the
 * sample rate and a zero buffer, and process cuts each block into chunks at parameter-value events
 * before draining the outgoing queue of values and gestures into the host's output list. The
 * latency the host last heard of is kept in latencyGiven_ and reported either at the next activate
 * or through request_restart. State, presets, params, ports, remote controls, indication marks and
 * track information all read or change the model.
 */
#include "host/ClapPluginAdapter.h"

#include "base/Check.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/ChannelLayout.h"
#include "presets/ByteStream.h"
#include "presets/InstanceState.h"
#include "product/VireoPlugin.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace {

// All 32 low bits set: as a constant_mask it marks output channels 0 to 31 as constant.
constexpr uint64_t kAllChannelsConstant = 0xFFFFFFFFull;

// Null for a null record; otherwise the adapter the constructor stored in plugin_data.
ClapPluginAdapter* self(const clap_plugin_t* plugin) noexcept {
    return ClapPluginAdapter::from(plugin);
}

// Copies text into a fixed CLAP field, cut to fit, always terminated.
template <size_t N> void copyText(char (&field)[N], const std::string& text) noexcept {
    // For example, with a 16-byte field a 20-character text keeps its first 15 characters and the
    // terminator goes into the last byte.
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// --- plug-in record callbacks
bool CLAP_ABI pluginInit(const clap_plugin_t* p) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->init();
}
void CLAP_ABI pluginDestroy(const clap_plugin_t* p) {
    // Deleting runs the destructor, which drops the editor and the wake-up before the model is
    // destroyed.
    delete self(p);
}
bool CLAP_ABI pluginActivate(const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->activate(rate, minFrames, maxFrames);
}
void CLAP_ABI pluginDeactivate(const clap_plugin_t* p) {
    if (ClapPluginAdapter* a = self(p)) a->deactivate();
}
bool CLAP_ABI pluginStartProcessing(const clap_plugin_t* p) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->startProcessing();
}
void CLAP_ABI pluginStopProcessing(const clap_plugin_t* p) {
    if (ClapPluginAdapter* a = self(p)) a->stopProcessing();
}
void CLAP_ABI pluginReset(const clap_plugin_t* p) {
    if (ClapPluginAdapter* a = self(p)) a->reset();
}
clap_process_status CLAP_ABI pluginProcess(const clap_plugin_t* p, const clap_process_t* process) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->process(process) : CLAP_PROCESS_ERROR;
}
const void* CLAP_ABI pluginGetExtension(const clap_plugin_t* p, const char* id) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->extension(id) : nullptr;
}
void CLAP_ABI pluginOnMainThread(const clap_plugin_t* p) {
    if (ClapPluginAdapter* a = self(p)) a->onMainThread();
}

// --- params
uint32_t CLAP_ABI paramsCount(const clap_plugin_t* p) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->paramCount() : 0;
}
bool CLAP_ABI paramsGetInfo(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->paramInfo(index, info);
}
bool CLAP_ABI paramsGetValue(const clap_plugin_t* p, clap_id id, double* value) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->paramValue(id, value);
}
bool CLAP_ABI paramsValueToText(const clap_plugin_t* p, clap_id id, double value, char* buffer,
                                uint32_t capacity) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->valueToText(id, value, buffer, capacity);
}
bool CLAP_ABI paramsTextToValue(const clap_plugin_t* p, clap_id id, const char* text, double* value) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->textToValue(id, text, value);
}
void CLAP_ABI paramsFlush(const clap_plugin_t* p, const clap_input_events_t* in,
                          const clap_output_events_t* out) {
    if (ClapPluginAdapter* a = self(p)) a->flush(in, out);
}
// Field order follows clap_plugin_params_t; extension() hands out this record's address for the
// params id.
const clap_plugin_params_t kParams = {paramsCount,       paramsGetInfo,     paramsGetValue,
                                      paramsValueToText, paramsTextToValue, paramsFlush};

// --- audio ports, configurations, note ports
uint32_t CLAP_ABI audioPortsCount(const clap_plugin_t* p, bool isInput) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->audioPortCount(isInput) : 0;
}
bool CLAP_ABI audioPortsGet(const clap_plugin_t* p, uint32_t index, bool isInput,
                            clap_audio_port_info_t* info) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->audioPortInfo(index, isInput, info);
}
const clap_plugin_audio_ports_t kAudioPorts = {audioPortsCount, audioPortsGet};

uint32_t CLAP_ABI configsCount(const clap_plugin_t* p) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->portConfigCount() : 0;
}
bool CLAP_ABI configsGet(const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->portConfig(index, config);
}
bool CLAP_ABI configsSelect(const clap_plugin_t* p, clap_id id) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->selectPortConfig(id);
}
const clap_plugin_audio_ports_config_t kPortConfigs = {configsCount, configsGet, configsSelect};

uint32_t CLAP_ABI notePortsCount(const clap_plugin_t* p, bool isInput) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->notePortCount(isInput) : 0;
}
bool CLAP_ABI notePortsGet(const clap_plugin_t* p, uint32_t index, bool isInput,
                           clap_note_port_info_t* info) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->notePortInfo(index, isInput, info);
}
const clap_plugin_note_ports_t kNotePorts = {notePortsCount, notePortsGet};

// --- latency, tail, track info, project location
uint32_t CLAP_ABI latencyGet(const clap_plugin_t* p) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->latency() : 0;
}
const clap_plugin_latency_t kLatency = {latencyGet};

uint32_t CLAP_ABI tailGet(const clap_plugin_t* p) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->tail() : 0;
}
const clap_plugin_tail_t kTail = {tailGet};

void CLAP_ABI trackInfoChanged(const clap_plugin_t* p) {
    if (ClapPluginAdapter* a = self(p)) a->trackInfoChanged();
}
const clap_plugin_track_info_t kTrackInfo = {trackInfoChanged};

void CLAP_ABI projectLocationSet(const clap_plugin_t* p, const clap_project_location_element_t* path,
                                 uint32_t count) {
    if (ClapPluginAdapter* a = self(p)) a->setProjectLocation(path, count);
}
const clap_plugin_project_location_t kProjectLocation = {projectLocationSet};

// --- remote controls
uint32_t CLAP_ABI remoteControlsCount(const clap_plugin_t* p) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr ? a->remoteControlPageCount() : 0;
}
bool CLAP_ABI remoteControlsGet(const clap_plugin_t* p, uint32_t index, clap_remote_controls_page_t* page) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && a->remoteControlPage(index, page);
}
const clap_plugin_remote_controls_t kRemoteControls = {remoteControlsCount, remoteControlsGet};

// --- param indication
void CLAP_ABI paramIndicationSetMapping(const clap_plugin_t* p, clap_id id, bool mapped,
                                        const clap_color_t* colour, const char*, const char*) {
    // The label and description strings are not passed on; only the id, the mapped flag and the
    // colour reach the adapter.
    if (ClapPluginAdapter* a = self(p)) a->setParameterMapping(id, mapped, colour);
}
void CLAP_ABI paramIndicationSetAutomation(const clap_plugin_t* p, clap_id id, uint32_t state,
                                           const clap_color_t* colour) {
    if (ClapPluginAdapter* a = self(p)) a->setParameterAutomation(id, state, colour);
}
const clap_plugin_param_indication_t kParamIndication = {paramIndicationSetMapping,
                                                         paramIndicationSetAutomation};

// --- state and preset load
// Nothing may unwind into the host: a failure there (out of memory) is a refusal.
template <class Call> bool refusedOnThrow(Call&& call) noexcept {
    try {
        // Returns the call's own result when it completes; any exception becomes false.
        return call();
    } catch (...) {
        return false;
    }
}
bool CLAP_ABI stateSave(const clap_plugin_t* p, const clap_ostream_t* stream) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && refusedOnThrow([&] { return a->saveState(stream); });
}
bool CLAP_ABI stateLoad(const clap_plugin_t* p, const clap_istream_t* stream) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && refusedOnThrow([&] { return a->loadState(stream); });
}
const clap_plugin_state_t kState = {stateSave, stateLoad};

bool CLAP_ABI presetFromLocation(const clap_plugin_t* p, uint32_t kind, const char* location,
                                 const char* key) {
    ClapPluginAdapter* a = self(p);
    return a != nullptr && refusedOnThrow([&] { return a->loadPresetFrom(kind, location, key); });
}
const clap_plugin_preset_load_t kPresetLoad = {presetFromLocation};

// --- the editor's run loop: the host's timers and descriptors
void CLAP_ABI timerOnTimer(const clap_plugin_t* p, clap_id id) {
    if (ClapPluginAdapter* a = self(p)) a->onTimer(id);
}
const clap_plugin_timer_support_t kTimerSupport = {timerOnTimer};

void CLAP_ABI fdOnFd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) {
    if (ClapPluginAdapter* a = self(p)) a->onFd(fd, flags);
}
const clap_plugin_posix_fd_support_t kPosixFdSupport = {fdOnFd};

uint32_t packColour(const clap_color_t& c) noexcept {
    // Packs the colour as 0xAARRGGBB: alpha 255, red 16, green 32 and blue 48 give 0xFF102030.
    return (uint32_t(c.alpha) << 24) | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.blue);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation and lifecycle

const clap_plugin_t* ClapPluginAdapter::create(const clap_host_t* host,
                                               const clap_plugin_descriptor_t* descriptor,
                                               ModelFactory modelFactory) {
    // The adapter is heap-allocated here and released only by pluginDestroy.
    if (host == nullptr || descriptor == nullptr) return nullptr;
    auto* adapter = new ClapPluginAdapter(host, descriptor, modelFactory);
    // The host sees only the embedded clap_plugin_t; from() finds the adapter again through
    // plugin_data.
    return &adapter->plugin_;
}

ClapPluginAdapter* ClapPluginAdapter::from(const clap_plugin_t* plugin) noexcept {
    return plugin != nullptr ? static_cast<ClapPluginAdapter*>(plugin->plugin_data) : nullptr;
}

ClapPluginAdapter::ClapPluginAdapter(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor,
                                     ModelFactory factory)
    : host_(host), modelFactory_(factory) {
    // Every record entry is set before the pointer leaves create, so the host never finds an empty
    // one.
    plugin_.desc = descriptor;
    plugin_.plugin_data = this;
    plugin_.init = pluginInit;
    plugin_.destroy = pluginDestroy;
    plugin_.activate = pluginActivate;
    plugin_.deactivate = pluginDeactivate;
    plugin_.start_processing = pluginStartProcessing;
    plugin_.stop_processing = pluginStopProcessing;
    plugin_.reset = pluginReset;
    plugin_.process = pluginProcess;
    plugin_.get_extension = pluginGetExtension;
    plugin_.on_main_thread = pluginOnMainThread;
}

ClapPluginAdapter::~ClapPluginAdapter() {
    // A host that forgot gui.destroy: the editor still goes before the model it shows.
    editor_.reset();
    // No more wake-ups into a host that is letting us go.
    if (GenericPlugin* m = model())
        if (AsyncEventQueue* q = m->mainThreadQueue()) q->setWakeUp(nullptr);
    destroyInstance();
}

bool ClapPluginAdapter::init() {
    VIREO_MAIN_THREAD();
    // A repeated init leaves everything as it is and reports success.
    if (initialised_) return true;
    // A model factory given at creation builds the model; without one, VireoPlugin::create does,
    // and either result is handed to buildInstance.
    buildInstance(modelFactory_ != nullptr ? modelFactory_()
                                           : std::unique_ptr<GenericPlugin>(VireoPlugin::create()));
    // The port list reads the model and its processor, so it has to follow buildInstance.
    buildPortList();
    // A model may bring its own preset instance; otherwise the adapter makes one on the model and
    // keeps it in ownPresets_, and presets_ points at whichever is in use.
    presets_ = model()->presetInstance();
    if (presets_ == nullptr) {
        ownPresets_ = std::make_unique<PluginPresetInstance>(*model());
        presets_ = ownPresets_.get();
    }

    // Returns null for every id when the host record has no get_extension.
    auto ext = [this](const char* id) {
        return host_->get_extension ? host_->get_extension(host_, id) : nullptr;
    };
    hostThreadCheck_ = static_cast<const clap_host_thread_check_t*>(ext(CLAP_EXT_THREAD_CHECK));
    hostContextMenu_ = static_cast<const clap_host_context_menu_t*>(ext(CLAP_EXT_CONTEXT_MENU));
    hostParams_ = static_cast<const clap_host_params_t*>(ext(CLAP_EXT_PARAMS));
    hostState_ = static_cast<const clap_host_state_t*>(ext(CLAP_EXT_STATE));
    hostLatency_ = static_cast<const clap_host_latency_t*>(ext(CLAP_EXT_LATENCY));
    hostTrackInfo_ = static_cast<const clap_host_track_info_t*>(ext(CLAP_EXT_TRACK_INFO));
    hostPresetLoad_ = static_cast<const clap_host_preset_load_t*>(ext(CLAP_EXT_PRESET_LOAD));
    hostRemoteControls_ = static_cast<const clap_host_remote_controls_t*>(ext(CLAP_EXT_REMOTE_CONTROLS));
    // The draft id is tried only when the final remote-controls id is not offered.
    if (hostRemoteControls_ == nullptr)
        hostRemoteControls_ =
            static_cast<const clap_host_remote_controls_t*>(ext(CLAP_EXT_REMOTE_CONTROLS_COMPAT));
    // A host extension that lacks the operations we call counts as absent.
    if (hostParams_ && (!hostParams_->rescan || !hostParams_->request_flush)) hostParams_ = nullptr;
    if (hostState_ && !hostState_->mark_dirty) hostState_ = nullptr;
    if (hostLatency_ && !hostLatency_->changed) hostLatency_ = nullptr;
    if (hostTrackInfo_ && !hostTrackInfo_->get) hostTrackInfo_ = nullptr;
    if (hostPresetLoad_ && (!hostPresetLoad_->loaded || !hostPresetLoad_->on_error))
        hostPresetLoad_ = nullptr;
    if (hostRemoteControls_ && !hostRemoteControls_->changed) hostRemoteControls_ = nullptr;
    // The host's GUI extension is only fetched when the model can show an editor at all.
    editorOffered_ = ClapPluginEditor::offeredFor(*model());
    if (editorOffered_) hostGui_ = static_cast<const clap_host_gui_t*>(ext(CLAP_EXT_GUI));

    // The model's main-thread queue will call wakeUp on this adapter, which asks the host for
    // on_main_thread; the destructor clears the link again.
    if (AsyncEventQueue* q = model()->mainThreadQueue()) q->setWakeUp(this);
    // Seeds the latency the host is taken to know, so that activate reports a value only when it
    // differs from this one.
    latencyGiven_.store(model()->latency());
    // Set last, so callbacks that test initialised_ only proceed once the model, ports, presets
    // and host pointers are all in place.
    initialised_ = true;
    return true;
}

void ClapPluginAdapter::buildPortList() {
    GenericPlugin& m = *model();
    const int layout = m.channelLayout();
    const uint32_t channels = uint32_t(chl::channelCount(layout));
    inputPorts_.clear();
    // Instruments get no main input port; effects get one with the layout's channel count.
    if (m.pluginType != GenericPluginInfo::kInstrument) {
        clap_audio_port_info_t main{};
        main.id = 0;
        copyText(main.name, "Main In");
        main.flags = CLAP_AUDIO_PORT_IS_MAIN;
        main.channel_count = channels;
        main.port_type = chl::portType(layout);
        main.in_place_pair = CLAP_INVALID_ID;
        inputPorts_.push_back(main);
    }
    // The sidechain port exists only when the product has the flag and the processor has it
    // enabled, which is why selectPortConfig rebuilds this list after replacing the processor.
    if (m.hasFlag(GenericPluginInfo::kFlagSideChain) && processor()->sideChainEnabled()) {
        clap_audio_port_info_t side{};
        side.id = 1;
        copyText(side.name, "Sidechain In");
        side.flags = 0;
        side.channel_count = channels;
        side.port_type = chl::portType(layout);
        side.in_place_pair = CLAP_INVALID_ID;
        inputPorts_.push_back(side);
    }
    // For example, a stereo layout with main and sidechain inputs gives 2 × 2 = 4 input channels,
    // which process fills from the host or pads with the zero buffer.
    inputChannelTotal_ = int(channels) * int(inputPorts_.size());
    outputChannels_ = int(channels);
    // Cached so that tail() reads no processor; tail() reports a negative value as an infinite
    // tail.
    tail_ = processor()->tail();
}

bool ClapPluginAdapter::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
    VIREO_MAIN_THREAD();
    // A NaN rate fails the > 0 test too, so only a positive rate and a nonzero block size are
    // accepted.
    if (!initialised_ || !(sampleRate > 0.0) || maxFrames == 0) return false; // nothing to run at
    (void)minFrames;
    model()->setSampleRate(float(sampleRate));
    processor()->setSampleRate(float(sampleRate));
    // One block of zeros; process points absent or missing input channels at it and offsets into
    // it per chunk, so it must hold maxFrames samples.
    zeroBuffer_.assign(maxFrames, 0.0f);
    maxFrames_ = maxFrames;
    // Told once, inside activate, whatever happened since the host last had a value: changes while
    // active (which asked for this restart), while inactive, or by the new sample rate above.
    const int32_t now = model()->latency();
    if (now != latencyGiven_.load()) {
        latencyGiven_.store(now);
        if (hostLatency_) hostLatency_->changed(host_);
    }
    // Any restart asked for earlier counts as answered by this activation.
    restartRequested_.store(false);
    // Set last, so process, which checks active_ first, only runs once the rate, buffer and block
    // limit are in place.
    active_.store(true);
    return true;
}

void ClapPluginAdapter::deactivate() {
    active_.store(false);
    // A restart request still pending from the active period is dropped; the next activate
    // compares latency itself.
    restartRequested_.store(false);
}

bool ClapPluginAdapter::startProcessing() noexcept {
    if (!active_) return false;
    // The processor reset runs inside an AudioThreadScope, so any push it makes to the event queue
    // takes no lock and never grows the pool.
    vireo::AudioThreadScope audio;
    processor()->reset();
    processing_.store(true);
    return true;
}

void ClapPluginAdapter::stopProcessing() noexcept {
    processing_.store(false);
}

void ClapPluginAdapter::reset() noexcept {
    if (!initialised_) return;
    vireo::AudioThreadScope audio;
    processor()->reset();
}

void ClapPluginAdapter::onMainThread() {
    if (!initialised_) return;
    // Runs what the model queued for the main thread; the host calls this after wakeUp asked it
    // to.
    if (AsyncEventQueue* q = model()->mainThreadQueue()) q->deliver();
}

void ClapPluginAdapter::wakeUp() noexcept {
    // A host record without request_callback gets no request.
    if (host_ != nullptr && host_->request_callback != nullptr) host_->request_callback(host_);
}

const void* ClapPluginAdapter::extension(const char* id) const noexcept {
    if (id == nullptr) return nullptr;
    // Exact string comparison; each table returned is a constant with static storage.
    auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    if (is(CLAP_EXT_NOTE_PORTS)) return &kNotePorts;
    if (is(CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    if (is(CLAP_EXT_AUDIO_PORTS_CONFIG)) return &kPortConfigs;
    if (is(CLAP_EXT_PARAMS)) return &kParams;
    if (is(CLAP_EXT_LATENCY)) return &kLatency;
    if (is(CLAP_EXT_TAIL)) return &kTail;
    // The draft ids map to the same tables as the final ones.
    if (is(CLAP_EXT_TRACK_INFO) || is(CLAP_EXT_TRACK_INFO_COMPAT)) return &kTrackInfo;
    if (is(CLAP_EXT_PROJECT_LOCATION)) return &kProjectLocation;
    if (is(CLAP_EXT_STATE)) return &kState;
    if (is(CLAP_EXT_PRESET_LOAD) || is(CLAP_EXT_PRESET_LOAD_COMPAT)) return &kPresetLoad;
    if (is(CLAP_EXT_REMOTE_CONTROLS) || is(CLAP_EXT_REMOTE_CONTROLS_COMPAT)) return &kRemoteControls;
    if (is(CLAP_EXT_PARAM_INDICATION) || is(CLAP_EXT_PARAM_INDICATION_COMPAT)) return &kParamIndication;
    // The editor and the run-loop services it needs, where the system can show an editor.
    if (editorOffered_) {
        if (is(CLAP_EXT_GUI)) return ClapPluginEditor::extension();
        if (is(CLAP_EXT_TIMER_SUPPORT)) return &kTimerSupport;
        if (is(CLAP_EXT_POSIX_FD_SUPPORT)) return &kPosixFdSupport;
    }
    // The gain-adjustment metering extension only for a product that names such a level source, which
    // this one does not.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The editor

bool ClapPluginAdapter::createEditor(const char* api, bool floating) {
    VIREO_MAIN_THREAD();
    // One editor at a time: a second create fails until destroyEditor has run.
    if (!initialised_ || !editorOffered_ || editor_) return false;
    ClapPluginEditor::Host h;
    h.host = host_;
    h.gui = hostGui_;
    h.contextMenu = hostContextMenu_;
    // The timer and fd extensions are fetched here, when an editor is made, rather than in init.
    if (host_->get_extension != nullptr) {
        h.timers = static_cast<const clap_host_timer_support_t*>(
            host_->get_extension(host_, CLAP_EXT_TIMER_SUPPORT));
        h.fds = static_cast<const clap_host_posix_fd_support_t*>(
            host_->get_extension(host_, CLAP_EXT_POSIX_FD_SUPPORT));
    }
    editor_ = ClapPluginEditor::create(*model(), h, api, floating);
    // A null editor means creation failed, and the host is told false.
    return editor_ != nullptr;
}

void ClapPluginAdapter::destroyEditor() {
    VIREO_MAIN_THREAD();
    editor_.reset();
}

void ClapPluginAdapter::onTimer(clap_id id) {
    VIREO_MAIN_THREAD();
    // Timer and fd callbacks that arrive with no editor open are ignored.
    if (editor_) editor_->runLoop().dispatchTimer(id);
}

void ClapPluginAdapter::onFd(int fd, clap_posix_fd_flags_t flags) {
    VIREO_MAIN_THREAD();
    if (editor_) editor_->runLoop().dispatchFd(fd, flags);
}

// ---------------------------------------------------------------------------------------------------------
// Process and the event bridge

clap_process_status ClapPluginAdapter::process(const clap_process_t* p) noexcept {
    // Before init or outside activation the block is refused untouched.
    if (p == nullptr || !initialised_ || !active_) return CLAP_PROCESS_ERROR;
    // The whole block runs inside an AudioThreadScope, so events the processor pushes to outgoing_
    // never allocate and are dropped when the pool is empty.
    vireo::AudioThreadScope audio;
    const uint32_t frames = p->frames_count;
    // Only the first output buffer is used; any further output buffers are left as the host gave
    // them.
    float* const* hostOut =
        (p->audio_outputs_count > 0 && p->audio_outputs != nullptr) ? p->audio_outputs[0].data32 : nullptr;
    const uint32_t hostOutChannels = hostOut != nullptr ? p->audio_outputs[0].channel_count : 0;
    if (frames > maxFrames_) {
        // More than the host promised at activation: refuse rather than read past our buffers.
        for (uint32_t c = 0; c < hostOutChannels; ++c)
            if (hostOut[c] != nullptr) std::memset(hostOut[c], 0, sizeof(float) * frames);
        // Queued values and gestures still reach the host for a refused block.
        sendOutgoing(p->out_events);
        return CLAP_PROCESS_ERROR;
    }
    GenericPluginProcessor& proc = *processor();

    // 1. Input channel pointers and whether the whole input is silent.
    std::array<const float*, kMaxInputChannels> in{};
    int inCount = 0;
    bool silent = true;
    // Input buffers are flattened in order, so main channels come before sidechain ones, up to
    // kMaxInputChannels in all.
    for (uint32_t b = 0; b < p->audio_inputs_count && p->audio_inputs != nullptr; ++b) {
        const clap_audio_buffer_t& buffer = p->audio_inputs[b];
        for (uint32_t c = 0; c < buffer.channel_count && inCount < kMaxInputChannels; ++c) {
            const float* samples = buffer.data32 != nullptr ? buffer.data32[c] : nullptr;
            // A null channel pointer, or a buffer with no 32-bit data, reads from the zero buffer
            // instead.
            if (samples == nullptr) samples = zeroBuffer_.data();
            // constant_mask covers 64 channels; a channel beyond that always counts as
            // non-constant.
            const bool constant = c < 64 && (buffer.constant_mask & (uint64_t(1) << c)) != 0;
            // Input is silent only if every channel is flagged constant with a zero first sample:
            // a constant channel holding 0.5 counts as sound, and with zero frames constant
            // channels count as silent.
            if (!constant || (frames > 0 && samples[0] != 0.0f)) silent = false;
            in[size_t(inCount++)] = samples;
        }
    }
    const int inputChannels = std::min(inputChannelTotal_, kMaxInputChannels);
    // Tells the processor whether the host supplied every expected channel; a host that leaves the
    // sidechain out gives inCount 2 of 4 in stereo.
    proc.setAllInputsConnected(inCount >= inputChannels);
    // Channels the host did not supply are read from the zero buffer.
    for (int c = inCount; c < inputChannels; ++c)
        in[size_t(c)] = zeroBuffer_.data();

    // 2. Output channel pointers (the first output buffer).
    std::array<float*, kMaxOutputChannels> out{};
    int outCount = 0;
    // Stops at the first null output pointer, so outCount may end below outputChannels_ and later
    // channels are not written.
    for (uint32_t c = 0; c < hostOutChannels && outCount < kMaxOutputChannels && outCount < outputChannels_;
         ++c) {
        if (hostOut[c] == nullptr) break;
        out[size_t(outCount++)] = hostOut[c];
    }

    // 3. Transport.
    float tempo = 120.0f;
    double beat = 0.0;
    bool playing = false;
    if (const clap_event_transport_t* t = p->transport) {
        if (t->flags & CLAP_TRANSPORT_HAS_TEMPO) tempo = float(t->tempo);
        if (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE)
            beat = double(t->song_pos_beats) / double(CLAP_BEATTIME_FACTOR);
        playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    }
    proc.setTransport(tempo, beat, p->steady_time, playing);

    // 4.-7. Chunks split at parameter-value events.
    chunkStart_ = 0;
    eventCursor_ = 0;
    const uint32_t inputSilentBit = silent ? GenericPluginProcessor::kInputSilent : 0u;
    bool outputSilent = true;
    // An empty block still applies its time-0 values; later ones can never start a chunk in it.
    uint32_t chunkEnd = std::min(scanEvents(p->in_events, frames), frames);
    for (;;) {
        const uint32_t length = chunkEnd - chunkStart_;
        // Zero only for an empty block; then no audio call is made, though the time-0 values were
        // applied by the scan above.
        if (length > 0) {
            std::array<const float*, kMaxInputChannels> chunkIn{};
            std::array<float*, kMaxOutputChannels> chunkOut{};
            for (int c = 0; c < inputChannels; ++c)
                chunkIn[size_t(c)] = in[size_t(c)] + chunkStart_; // the zero buffer is a block long too
            for (int c = 0; c < outCount; ++c)
                chunkOut[size_t(c)] = out[size_t(c)] + chunkStart_;
            // Each chunk starts with only the input-silent bit; the processor may set the
            // output-silent bit in the same word.
            uint32_t word = inputSilentBit;
            proc.process(chunkIn.data(), inputChannels, chunkOut.data(), outCount, int(length), word);
            // A single chunk with sound makes the whole block count as non-silent.
            if ((word & GenericPluginProcessor::kOutputSilent) == 0) outputSilent = false;
        }
        // scanEvents returns either a time past chunkStart_ or the block end, so each pass moves
        // forward and the loop ends.
        if (chunkEnd >= frames) break;
        chunkStart_ = chunkEnd;
        chunkEnd = std::min(scanEvents(p->in_events, frames), frames);
    }

    // 8. Constant outputs.
    if (hostOut != nullptr && int(hostOutChannels) == outputChannels_)
        p->audio_outputs[0].constant_mask = outputSilent ? kAllChannelsConstant : 0;

    // 9. Values and gestures for the host.
    sendOutgoing(p->out_events);
    // A latency change caused by this block's values or processing asks the host for a restart.
    checkLatency();
    return CLAP_PROCESS_CONTINUE;
}

uint32_t ClapPluginAdapter::scanEvents(const clap_input_events_t* in, uint32_t limit) noexcept {
    // Without a usable event list the rest of the block is one chunk.
    if (in == nullptr || in->size == nullptr || in->get == nullptr) return limit;
    const uint32_t count = in->size(in);
    // eventCursor_ is not reset here, so a later call in the same block resumes at the event that
    // ended the previous chunk.
    for (; eventCursor_ < count; ++eventCursor_) {
        const clap_event_header_t* e = in->get(in, eventCursor_);
        // Null events and events outside the core space are skipped.
        if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        // A time past the block is the host's mistake; such an event counts from the block's last sample.
        const uint32_t time = (limit > 0 && e->time >= limit) ? limit - 1 : e->time;
        // Offset is taken from the start of the current chunk, where the processor's audio for
        // that chunk begins.
        const int32_t offset = int32_t(time) - int32_t(chunkStart_);
        switch (e->type) {
        case CLAP_EVENT_MIDI: {
            // Events shorter than their declared type are skipped, here and in the note and value
            // cases below.
            if (e->size < sizeof(clap_event_midi_t)) break;
            const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
            deliverMidi(m->data, offset);
            break;
        }
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF: {
            if (e->size < sizeof(clap_event_note_t)) break;
            const auto* n = reinterpret_cast<const clap_event_note_t*>(e);
            if (n->key < 0 || n->key > 127) break; // a wildcard key names no single MIDI note
            // Velocity is clamped to 0 to 1 and scaled, then truncated below: 0.5 gives 63.5 and
            // so 63.
            const double scaled = std::clamp(n->velocity, 0.0, 1.0) * 127.0;
            // Wraps any channel into 0 to 15, negatives included: -1 gives ((-1 % 16) + 16) % 16 =
            // 15.
            const int channel = ((n->channel % 16) + 16) % 16;
            uint8_t bytes[3];
            if (e->type == CLAP_EVENT_NOTE_ON) {
                bytes[0] = uint8_t(0x90 + channel);
                // A note-on carries at least velocity 1, since MIDI reads a note-on with velocity
                // 0 as a note-off.
                bytes[2] = uint8_t(std::max(1, int(scaled)));
            } else {
                bytes[0] = uint8_t(0x80 + channel);
                bytes[2] = uint8_t(int(scaled));
            }
            bytes[1] = uint8_t(n->key);
            deliverMidi(bytes, offset);
            break;
        }
        case CLAP_EVENT_PARAM_VALUE: {
            if (e->size < sizeof(clap_event_param_value_t)) break;
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
            // A value at the chunk start is applied at once; an id past the parameter count is
            // ignored.
            if (time == chunkStart_) {
                if (v->param_id < paramCount()) setBothCopies(int(v->param_id), float(v->value));
            } else if (time > chunkStart_) {
                return time; // the caller processes up to here and scans again from this event
            }
            break;
        }
        default:
            break;
        }
    }
    return limit;
}

void ClapPluginAdapter::flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
    if (!initialised_) return;
    // While active the host calls flush on its audio thread, never together with process.
    std::optional<vireo::AudioThreadScope> audio;
    // Inactive, flush runs on the main thread without the scope, so pushes made during it may grow
    // the queue.
    if (active_) audio.emplace();
    eventCursor_ = 0;
    chunkStart_ = 0;
    // A limit of 0 leaves every event's time as given; values timed at 0 are applied.
    scanEvents(in, 0);
    // Values and gestures the model queued go out through the flush's own output list.
    sendOutgoing(out);
    checkLatency();
}

void ClapPluginAdapter::sendOutgoing(const clap_output_events_t* out) noexcept {
    // Events the host refuses are not kept: a later value of the same parameter supersedes them.
    outgoing_.drain([out](const void* event) {
        if (out != nullptr && out->try_push != nullptr)
            out->try_push(out, static_cast<const clap_event_header_t*>(event));
    });
}

void ClapPluginAdapter::queueParameterValue(int index, float plain) noexcept {
    clap_event_param_value_t e{};
    // The size is that of clap_event_param_value_t, which must fit the queue's 56-byte slot or
    // push drops it.
    e.header.size = sizeof(e);
    // Time 0 places the event at the start of the block it is sent in.
    e.header.time = 0;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = CLAP_EVENT_PARAM_VALUE;
    e.header.flags = 0;
    e.param_id = clap_id(index);
    e.cookie = nullptr;
    // -1 in note id, port, channel and key makes the value apply to the parameter as a whole
    // rather than to one note.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = double(plain);
    // A dropped event is only counted by the queue's droppedCount; nothing is retried.
    outgoing_.push(&e, sizeof(e));
}

void ClapPluginAdapter::queueGesture(int index, bool begin) noexcept {
    clap_event_param_gesture_t e{};
    e.header.size = sizeof(e);
    e.header.time = 0;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = uint16_t(begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END);
    e.header.flags = 0;
    e.param_id = clap_id(index);
    // A gesture event is 20 bytes, well within a slot.
    outgoing_.push(&e, sizeof(e));
}

void ClapPluginAdapter::hostRescanValues() {
    // init cleared hostParams_ when rescan or request_flush was missing, so both are callable
    // whenever it is set.
    if (hostParams_) hostParams_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
}

void ClapPluginAdapter::hostRequestFlush() noexcept {
    if (hostParams_) hostParams_->request_flush(host_);
}

void ClapPluginAdapter::checkLatency() noexcept {
    // Inactive, the next activate tells the host; active, the host must restart to hear of it. The host's
    // request_restart may be called from any thread, so a change on the audio thread asks at once.
    if (!initialised_ || !active_.load()) return;
    // Nothing to ask when the model's latency still equals the one the host was given.
    if (model()->latency() == latencyGiven_.load()) return;
    // The exchange lets only the first change since activate ask; later changes before the restart
    // ask nothing more.
    if (restartRequested_.exchange(true)) return;
    if (host_->request_restart) host_->request_restart(host_);
}

void ClapPluginAdapter::hostMarkDirty() {
    if (hostState_) hostState_->mark_dirty(host_);
}

void ClapPluginAdapter::hostPresetLoaded() {
    // Suppressed while loadPresetFrom runs, since that call reports its own result to the host.
    if (hostPresetLoad_ == nullptr || hostLoadingPreset_) return;
    const std::string& path = model()->presetPath();
    hostPresetLoad_->loaded(host_, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// State and preset load

bool ClapPluginAdapter::saveState(const clap_ostream_t* stream) {
    VIREO_MAIN_THREAD();
    // Refused before init or when the stream has no write operation.
    if (!initialised_ || stream == nullptr || stream->write == nullptr) return false;
    MemoryOutputStream buffer;
    BinaryDataWriter writer(buffer);
    ErrorResult error;
    // The whole block is built in memory before any byte is written, so a failed build writes
    // nothing.
    if (!InstanceState::writeStateBlock(*presets_, writer, error)) return false;
    const std::vector<uint8_t>& bytes = buffer.bytes();
    size_t written = 0;
    // Partial writes are continued: 1000 bytes taken as 600 and then 400 complete in two passes.
    while (written < bytes.size()) {
        const uint64_t left = bytes.size() - written;
        const int64_t n = stream->write(stream, bytes.data() + written, left);
        // A stream that claims more than it was offered is as broken as one that fails.
        if (n <= 0 || uint64_t(n) > left) return false;
        written += size_t(n);
    }
    return true;
}

bool ClapPluginAdapter::loadState(const clap_istream_t* stream) {
    VIREO_MAIN_THREAD();
    if (!initialised_ || stream == nullptr || stream->read == nullptr) return false;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 2048> piece;
    for (;;) {
        // Reads in 2048-byte pieces until the stream returns 0.
        const int64_t n = stream->read(stream, piece.data(), piece.size());
        if (n == 0) break;
        // A failed read, a claim past the piece, or a total past kMaxStateBytes refuses the load
        // before anything is restored.
        if (n < 0 || uint64_t(n) > piece.size() || bytes.size() + size_t(n) > kMaxStateBytes) return false;
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
    }
    // The block is restored in two parts (parameters, then the instance's own data); when the second
    // part turns out to be damaged, the first is taken back, so a refused state changes nothing.
    const std::vector<uint8_t> before = InstanceState::save(*presets_);
    ErrorResult error;
    const bool restored = InstanceState::restore(*presets_, bytes, error);
    if (!restored) {
        ErrorResult ignored;
        InstanceState::restore(*presets_, before, ignored);
    }
    {
        ScopedLock guard(adapterLock());
        // Runs under the adapter lock in both cases, after a successful restore and after a
        // rollback, so every parameter is brought in line with the model.
        synchroniseParameters(kAllParameters);
    }
    checkLatency();
    return restored;
}

bool ClapPluginAdapter::loadPresetFrom(uint32_t locationKind, const char* location, const char* loadKey) {
    VIREO_MAIN_THREAD();
    (void)loadKey; // one preset per file: there is nothing to pick inside it
    // Only file locations are accepted; other kinds and a null location are refused.
    if (!initialised_ || locationKind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location == nullptr)
        return false;
    ErrorResult result;
    // While set, hostPresetLoaded sends nothing, so the host hears of this load once, from the
    // report below.
    hostLoadingPreset_ = true;
    try {
        result = presets_->loadPresetFile(location);
    } catch (...) {
        // An exception from the load becomes a failed result, which is then reported to the host
        // like any other failure.
        result = ErrorResult(ErrorResult::kFailure, "The preset could not be loaded.");
    }
    hostLoadingPreset_ = false;
    checkLatency();
    if (hostPresetLoad_ != nullptr) {
        if (result.ok())
            hostPresetLoad_->loaded(host_, CLAP_PRESET_DISCOVERY_LOCATION_FILE, location, nullptr);
        else
            hostPresetLoad_->on_error(host_, CLAP_PRESET_DISCOVERY_LOCATION_FILE, location, nullptr, 0,
                                      result.errorMessage().c_str());
    }
    return result.ok();
}

// ---------------------------------------------------------------------------------------------------------
// Params extension

uint32_t ClapPluginAdapter::paramCount() const noexcept {
    // Zero before init, which makes every id check below fail.
    return (initialised_ && model() != nullptr) ? uint32_t(model()->parameterCount()) : 0;
}

bool ClapPluginAdapter::paramInfo(uint32_t index, clap_param_info_t* info) const noexcept {
    if (info == nullptr || index >= paramCount()) return false;
    const AbstractPluginParameter* p = model()->parameterAt(int(index));
    if (p == nullptr) return false;
    // The id is the index, so ids run from 0 to count - 1 and each lookup by id uses parameterAt
    // directly.
    info->id = index;
    info->flags = 0;
    if (p->automatable()) info->flags |= CLAP_PARAM_IS_AUTOMATABLE;
    // Only a stepped() result of exactly 1 sets the stepped flag.
    if (p->stepped() == 1) info->flags |= CLAP_PARAM_IS_STEPPED;
    // The host's own bypass button then drives the latency-compensated soft bypass.
    if (p == model()->bypassParameter()) info->flags |= CLAP_PARAM_IS_BYPASS;
    info->cookie = nullptr;
    copyText(info->name, p->hostName());
    const GenericParameterOwner* owner = p->owner();
    // The module path is the owner's group name, or empty for a parameter with no owner.
    copyText(info->module, owner != nullptr ? model()->groupName(owner->ownerIndex()) : std::string());
    info->min_value = p->minPlain();
    info->max_value = p->maxPlain();
    info->default_value = p->defaultPlain();
    return true;
}

bool ClapPluginAdapter::paramValue(clap_id id, double* value) const noexcept {
    // Fails for a null output or an id past the parameter count.
    if (value == nullptr || id >= paramCount()) return false;
    *value = model()->parameterAt(int(id))->currentPlain();
    return true;
}

bool ClapPluginAdapter::valueToText(clap_id id, double value, char* buffer,
                                    uint32_t capacity) const noexcept {
    if (buffer == nullptr || capacity == 0 || id >= paramCount()) return false;
    try {
        const std::string text = model()->parameterAt(int(id))->formatText(float(value));
        // Keeps capacity - 1 characters plus the terminator: with capacity 8, the text "-12.5 dB"
        // becomes "-12.5 d".
        const size_t n = std::min<size_t>(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return true;
    } catch (...) {
        return false;
    }
}

bool ClapPluginAdapter::textToValue(clap_id id, const char* text, double* value) const noexcept {
    if (text == nullptr || value == nullptr || id >= paramCount()) return false;
    try {
        float plain = 0.0f;
        // The host's value is left untouched when the text does not parse.
        if (!model()->parameterAt(int(id))->parseText(text, plain)) return false;
        *value = plain;
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Ports

uint32_t ClapPluginAdapter::audioPortCount(bool isInput) const noexcept {
    if (!initialised_) return 0;
    // Once initialised there is always exactly one output port.
    return isInput ? uint32_t(inputPorts_.size()) : 1u;
}

bool ClapPluginAdapter::audioPortInfo(uint32_t index, bool isInput,
                                      clap_audio_port_info_t* info) const noexcept {
    if (info == nullptr || !initialised_) return false;
    if (isInput) {
        if (index >= inputPorts_.size()) return false;
        *info = inputPorts_[index];
        return true;
    }
    const int layout = model()->channelLayout();
    info->channel_count = uint32_t(chl::channelCount(layout));
    // Only index 0 names an output port.
    if (index != 0) return false;
    info->id = 0;
    copyText(info->name, "Main Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->port_type = chl::portType(layout);
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

uint32_t ClapPluginAdapter::portConfigCount() const noexcept {
    if (!initialised_) return 0;
    const bool mono = model()->hasFlag(GenericPluginInfo::kFlagMonoConfiguration);
    const bool surround = model()->hasFlag(GenericPluginInfo::kFlagSurroundConfigurations);
    // These counts match portConfig, which maps an index to a layout id by adding 1 when the mono
    // configuration is absent, and layoutSelectable, which accepts the same ids.
    if (mono) return surround ? 29u : 2u;
    return surround ? 28u : 1u;
}

bool ClapPluginAdapter::layoutSelectable(int64_t id) const noexcept {
    // Ids outside the layout table are refused.
    if (id < 0 || id >= chl::kLayoutCount) return false;
    // Ids 2 and up need the surround flag.
    if (id >= 2 && !model()->hasFlag(GenericPluginInfo::kFlagSurroundConfigurations)) return false;
    if (id == chl::Mono && !model()->hasFlag(GenericPluginInfo::kFlagMonoConfiguration)) return false;
    return true;
}

bool ClapPluginAdapter::portConfig(uint32_t index, clap_audio_ports_config_t* config) const noexcept {
    if (config == nullptr || !initialised_) return false;
    const GenericPlugin& m = *model();
    // With the mono flag, index equals the layout id; without it, index 0 maps to id 1.
    const int64_t id = int64_t(index) + (m.hasFlag(GenericPluginInfo::kFlagMonoConfiguration) ? 0 : 1);
    if (!layoutSelectable(id)) return false;
    const int layout = int(id);
    config->id = clap_id(id);
    copyText(config->name, chl::name(layout));
    const bool sideChain = m.hasFlag(GenericPluginInfo::kFlagSideChain) && processor()->sideChainEnabled();
    // An instrument with an enabled sidechain reports one input port, the sidechain.
    config->input_port_count =
        (m.pluginType != GenericPluginInfo::kInstrument ? 1u : 0u) + (sideChain ? 1u : 0u);
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = uint32_t(chl::channelCount(layout));
    config->main_input_port_type = chl::portType(layout);
    config->has_main_output = true;
    config->main_output_channel_count = uint32_t(chl::channelCount(layout));
    config->main_output_port_type = chl::portType(layout);
    return true;
}

bool ClapPluginAdapter::selectPortConfig(clap_id id) {
    VIREO_MAIN_THREAD();
    if (!initialised_ || !layoutSelectable(int64_t(id))) return false;
    // The processor is replaced, which the host allows only while the instance is deactivated.
    if (active_) return false;
    // The same layout skips changeLayout, but the port list is rebuilt either way.
    if (int(id) != model()->channelLayout()) changeLayout(int(id));
    buildPortList();
    return true;
}

uint32_t ClapPluginAdapter::notePortCount(bool isInput) const noexcept {
    // One note input and no note output.
    return isInput ? 1u : 0u;
}

bool ClapPluginAdapter::notePortInfo(uint32_t index, bool isInput,
                                     clap_note_port_info_t* info) const noexcept {
    if (info == nullptr || !isInput || index != 0) return false;
    info->id = 0;
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    // Both dialects are accepted; MIDI is the one asked for, matching the MIDI bytes scanEvents
    // builds from CLAP notes.
    info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    copyText(info->name, "Note Port");
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Remote controls

uint32_t ClapPluginAdapter::remoteControlPageCount() noexcept {
    if (!initialised_) return 0;
    try {
        // An exception from building the page list reports no pages.
        return uint32_t(model()->remoteControlPages().size());
    } catch (...) {
        return 0;
    }
}

bool ClapPluginAdapter::remoteControlPage(uint32_t index, clap_remote_controls_page_t* page) noexcept {
    if (page == nullptr || !initialised_) return false;
    try {
        const std::vector<GenericPlugin::RemoteControlPage>& pages = model()->remoteControlPages();
        if (index >= pages.size()) return false;
        const GenericPlugin::RemoteControlPage& from = pages[index];
        copyText(page->section_name, from.section);
        page->page_id = clap_id(from.id);
        copyText(page->page_name, from.name);
        for (int i = 0; i < CLAP_REMOTE_CONTROLS_COUNT; ++i) {
            // Slots the page lacks, negative entries and ids past the parameter count all become
            // CLAP_INVALID_ID.
            const int32_t p = i < GenericPlugin::RemoteControlPage::kSlots ? from.parameters[size_t(i)] : -1;
            page->param_ids[i] = (p >= 0 && uint32_t(p) < paramCount()) ? clap_id(p) : CLAP_INVALID_ID;
        }
        page->is_for_preset = false;
        return true;
    } catch (...) {
        return false;
    }
}

void ClapPluginAdapter::remoteControlsChanged() {
    if (hostRemoteControls_) hostRemoteControls_->changed(host_);
}

// ---------------------------------------------------------------------------------------------------------
// Param indication

namespace {
std::optional<uint32_t> indicationColour(const clap_color_t* colour) noexcept {
    // A missing colour or one with alpha 0 passes no colour to the model.
    if (colour == nullptr || colour->alpha == 0) return std::nullopt;
    return packColour(*colour);
}
} // namespace

bool ClapPluginAdapter::offMainThread() const noexcept {
    // Anything inside an AudioThreadScope is off the main thread; otherwise the host is asked, and
    // without its thread-check extension the call is taken as on the main thread.
    if (vireo::AudioThreadScope::active()) return true;
    return hostThreadCheck_ != nullptr && hostThreadCheck_->is_main_thread != nullptr &&
           !hostThreadCheck_->is_main_thread(host_);
}

void ClapPluginAdapter::setParameterMapping(clap_id id, bool mapped, const clap_color_t* colour) {
    // Marks are cosmetic: one sent from a wrong thread is dropped rather than reach the editor there.
    if (!initialised_ || id >= paramCount() || offMainThread()) return;
    try {
        model()->setParameterMapping(int(id), mapped, indicationColour(colour));
    } catch (...) {
        // Nothing unwinds into the host; the mark is merely not shown.
    }
}

void ClapPluginAdapter::setParameterAutomation(clap_id id, uint32_t state, const clap_color_t* colour) {
    // States past CLAP_PARAM_INDICATION_AUTOMATION_OVERRIDING are refused along with ids past the
    // count.
    if (!initialised_ || id >= paramCount() || state > CLAP_PARAM_INDICATION_AUTOMATION_OVERRIDING ||
        offMainThread())
        return;
    try {
        model()->setParameterAutomation(int(id), int32_t(state), indicationColour(colour));
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------------------
// Latency, tail, track info, project location

uint32_t ClapPluginAdapter::latency() const noexcept {
    if (!initialised_) return 0;
    const int32_t samples = model()->latency();
    // While active the value may be ahead of the one in force (a restart is pending); only a value read
    // outside activation is taken as the host's.
    if (!active_.load()) latencyGiven_.store(samples);
    // A negative latency is reported as 0.
    return samples > 0 ? uint32_t(samples) : 0u;
}

uint32_t ClapPluginAdapter::tail() const noexcept {
    // A negative tail is reported as INT32_MAX, the value CLAP reads as an infinite tail.
    return tail_ < 0 ? uint32_t(INT32_MAX) : uint32_t(tail_);
}

void ClapPluginAdapter::trackInfoChanged() {
    // Once a project location has named the track, track info is no longer used.
    if (!initialised_ || trackSource_ == kTrackSourceProjectLocation) return;
    // Only a product that applies track information asks the host for it.
    if (!model()->hasFlag(GenericPluginInfo::kFlagTrackInfo) || hostTrackInfo_ == nullptr) return;
    clap_track_info_t info{};
    if (!hostTrackInfo_->get(host_, &info)) return;
    trackSource_ = kTrackSourceTrackInfo;
    if (info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) {
        // Forces a terminator in case the host filled the whole name field.
        info.name[sizeof info.name - 1] = '\0';
        trackContext_.name = info.name;
    }
    // Colour is only replaced when the host flags one; otherwise the previous colour stays.
    if (info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) trackContext_.colour = packColour(info.color);
    model()->setTrackContext(trackContext_);
}

void ClapPluginAdapter::setProjectLocation(const clap_project_location_element_t* path, uint32_t count) {
    if (!initialised_) return;
    // A null path is treated as an empty one.
    if (path == nullptr) count = 0;
    trackContext_.positions.clear();
    trackContext_.trackPosition = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_project_location_element_t& e = path[i];
        if (e.kind == CLAP_PROJECT_LOCATION_TRACK) {
            // trackPosition is the index within positions where the track's own index is stored:
            // for a path of a project element followed by a track with index 3, it is 0 and
            // positions holds 3.
            trackContext_.trackPosition = int32_t(trackContext_.positions.size());
            trackSource_ = kTrackSourceProjectLocation;
            // strnlen stops at the field size, so a name without a terminator is still read
            // safely.
            trackContext_.name.assign(e.name, strnlen(e.name, sizeof e.name));
            trackContext_.colour = packColour(e.color);
        }
        // The project element contributes its id rather than a position; every other kind appends
        // its index.
        if (e.kind == CLAP_PROJECT_LOCATION_PROJECT)
            trackContext_.project.assign(e.id, strnlen(e.id, sizeof e.id));
        else
            trackContext_.positions.push_back(int32_t(e.index));
    }
    // Name and colour from an earlier call stay when the new path has no track element.
    model()->setTrackContext(trackContext_);
}

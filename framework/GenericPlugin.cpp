/*
 * Implements the instance model. Under the module lock, initializeInstance joins the library-wide
 * module: the first instance creates the shared version info, settings store, shared settings,
 * preset folder and MIDI mapping, and shutdownInstance in the last instance releases them.
 * Parameter changes enter through parameterChanged. On the creating thread, listeners, the
 * Modified mark and host reports run at once. Elsewhere the index is marked dirty and one
 * kPostNotifications message is posted, so that deliverNotifications replays the changes on the
 * creating thread. Change groups gather pending host reports in pendingKind_ and pendingScope_ and
 * report once, when the outermost group closes.
 */
#include "framework/GenericPlugin.h"

#include "base/Check.h"
#include "base/Platform.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/ChannelLayout.h"
#include "framework/GenericPluginModule.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/GenericPluginSettings.h"
#include "framework/UndoHistory.h"

#include <algorithm>
#include <cmath>

namespace {
// setSampleRate treats a rate difference at or below this as no change.
constexpr float kRateEpsilon = 1.1920929e-7f;
// timerTick runs the analysis collection only when more than this has passed since the last run.
constexpr auto kTickInterval = std::chrono::milliseconds(4);
} // namespace

// ---------------------------------------------------------------------------------------------------------
// TrackContext

const int32_t* GenericPlugin::TrackContext::path(int32_t& count, int32_t& position) const {
    // The count and position are always written; the returned pointer is null for an empty path.
    count = int32_t(positions.size());
    position = trackPosition;
    return positions.empty() ? nullptr : positions.data();
}

// Assigning a default context empties the name, path and project, and puts trackPosition back to
// -1 and the colour to 0.
void GenericPlugin::TrackContext::clear() {
    *this = TrackContext();
}

// ---------------------------------------------------------------------------------------------------------
// Construction and the module

GenericPlugin::GenericPlugin() : creatingThread_(std::this_thread::get_id()) {
    setParameterCollection(&parameters_);
    // registerGroupName therefore returns 0 for "", and groupName(0) is empty.
    groupNames_.emplace_back(); // entry 0: parameters outside any group
    // The queue may be null; every poster checks for that and then drops the message or retries it
    // later.
    mainQueue_ = Platform::createQueue();
    if (mainQueue_) mainQueue_->event.setPrimary(this, &GenericPlugin::handleMainThreadMessage);
}

GenericPlugin::~GenericPlugin() {
    // Leaves the module first, then clears the event to which the constructor bound this object's
    // handler.
    shutdownInstance();
    if (mainQueue_) mainQueue_->event.clear();
}

void GenericPlugin::initializeInstance() {
    VIREO_MAIN_THREAD();
    // A repeated call is a no-op, so the live-instance count rises only once per instance.
    if (joinedModule_) return;
    GenericPluginModule& module = GenericPluginModule::instance();
    {
        ScopedLock guard(module);
        // The count is read and changed under the module lock, so two instances starting together
        // cannot both be first.
        const bool first = ++module.liveInstances == 1;
        if (first) {
            module.instanceList = std::make_unique<GenericPluginInstanceList>();
            firstInstanceInitialization(module);
        }
        module.instanceList->addFront(this);
        createInstanceSettings();
        readSettings(first);
        if (first) firstInstanceSettingsRead(module);
        // The same subscription is removed in shutdownInstance.
        if (module.midiMapping) module.midiMapping->changed.add(this, &GenericPlugin::onMidiMappingChanged);
        joinedModule_ = true;
    }
    // Sized from the parameters registered so far; a parameter added later has no flag and falls
    // back to the all-dirty path in deferNotification.
    dirtyCount_ = parameterCount();
    // At least one element is allocated, so the array exists even with zero parameters; a flag of
    // 0 means nothing is pending.
    dirty_ = std::make_unique<std::atomic<uint8_t>[]>(size_t(dirtyCount_ > 0 ? dirtyCount_ : 1));
    for (int32_t i = 0; i < dirtyCount_; ++i)
        dirty_[size_t(i)].store(0, std::memory_order_relaxed);
    // A negative count from a product hook gives an empty record list.
    audioSources_.resize(size_t(audioSourceCount() > 0 ? audioSourceCount() : 0));
    // Example: 3 sources per channel and 2 extra give 16 x 3 + 2 = 50 level records, whatever the
    // layout's channel count.
    const int levels =
        kLevelSourceChannels * std::max(levelSourcesPerChannel(), 0) + std::max(extraLevelSources(), 0);
    levelSources_.resize(size_t(levels));
    spectrumSources_.resize(size_t(std::max(spectrumSourceCount(), 0)));
}

void GenericPlugin::shutdownInstance() {
    // Does nothing when never joined or already left, so the destructor may call it after the
    // owner has.
    if (!joinedModule_) return;
    GenericPluginModule& module = GenericPluginModule::instance();
    ScopedLock guard(module);
    joinedModule_ = false;
    // The mapping lives on while other instances remain, so this instance's subscription must go.
    if (module.midiMapping) module.midiMapping->changed.remove(this, &GenericPlugin::onMidiMappingChanged);
    if (module.instanceList && module.instanceList->remove(this)) module.instanceList.reset();
    // Only the instance that brings the count to 0 releases the list and runs the teardown.
    if (--module.liveInstances == 0) {
        module.instanceList.reset();
        lastInstanceTeardown(module);
    }
}

void GenericPlugin::firstInstanceInitialization(GenericPluginModule& module) {
    module.versionInfo = std::make_unique<VersionInfo>(versionInfo());
    module.settingsStore = createSettingsStore();
    module.sharedSettings = createSharedSettings();
    module.presetFolder = defaultPresetFolder();
    module.midiMapping = std::make_unique<ControllerMapping>();
    // The default map is loaded only when the user's file could not be.
    if (!loadUserMidiMap()) loadDefaultMidiMap();
}

void GenericPlugin::lastInstanceTeardown(GenericPluginModule& module) {
    // Only a mapping that changed since it was loaded is written back: an untouched one is on disk
    // already (or is the default, which needs no file).
    if (module.midiMapping && module.midiMapping->modified()) saveMidiMap();
    // Released after saving, in the reverse of the creation order in firstInstanceInitialization.
    module.midiMapping.reset();
    module.sharedSettings.reset();
    module.settingsStore.reset();
    module.versionInfo.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Parameters, batches and notification

bool GenericPlugin::onCreatingThread() const noexcept {
    // An active audio-thread scope counts as off-thread even on the creating thread, so audio work
    // done there takes the deferred path.
    return !vireo::AudioThreadScope::active() && std::this_thread::get_id() == creatingThread_;
}

void GenericPlugin::beginChangeGroup() {
    batchDepth_.fetch_add(1);
}

void GenericPlugin::endChangeGroup() {
    // fetch_sub returns the depth before the decrement; only the call that closes the outermost
    // group (1 before) goes on to report.
    const int32_t before = batchDepth_.fetch_sub(1);
    VIREO_CHECK(before > 0);
    if (before != 1) return;
    // Taking and zeroing the pending kind lets the next batch start with nothing pending.
    const int32_t kind = pendingKind_.exchange(0);
    if (kind == 0) return;
    // The scope returns to -1 (all) for the next batch; a -2 or -3 from a reset request reaches
    // tellHost unchanged.
    const int32_t scope = pendingScope_.exchange(-1);
    const bool direct = onCreatingThread();
    // Kind 2 means every change in the batch was already known to the host, so only the editor
    // hears of it.
    if (kind != 2) tellHost(scope, direct);
    // Off the creating thread, the editor's -1025 goes through the all-dirty path instead.
    if (direct)
        notifyListener(kParameterValuesChanged, -1);
    else
        deferNotification(-1);
}

void GenericPlugin::parameterChanged(int index, float plain, int flags) noexcept {
    const bool direct = onCreatingThread();
    if (direct) {
        // Parameter listeners run here only on the creating thread; elsewhere deliverNotifications
        // later calls them with the value current at that time.
        if (AbstractPluginParameter* p = parameterAt(index)) p->notifyListeners(plain);
    }
    // The product hook and the counter run on every thread, so the hook must stay free of
    // allocation and locks.
    productParameterChanged(index);
    changeCounter_.fetch_add(1, std::memory_order_relaxed);
    if (direct)
        markModified();
    else
        deferNotification(index); // listeners, "Modified" and -1025 run on the creating thread

    const bool hostKnows = (flags & AbstractPluginParameter::kHostKnows) != 0;
    if (batchDepth_.load() > 0) {
        if (!hostKnows) {
            // A change the host has not heard of forces kind 1, overriding a 2.
            pendingKind_.store(1);
        } else {
            int32_t none = 0;
            // Moves 0 to 2 only, so a batch that already needs a host report keeps kind 1.
            pendingKind_.compare_exchange_strong(none, 2);
        }
        // When the batch ended between the two reads its end may have missed this change: report it now
        // as outside a batch.
        if (batchDepth_.load() > 0) return;
    }
    // Outside a batch, each change the host does not know of is reported by its own index.
    if (!hostKnows) tellHost(index, direct);
    if (direct) {
        try {
            notifyListener(kParameterValuesChanged, index);
        } catch (...) {
            // a listener's failure must not escape into the parameter that reported the change
        }
    }
}

void GenericPlugin::tellHost(int index, bool direct) noexcept {
    // Without an adapter nothing is reported, and nothing is queued for later either.
    if (adapter_ == nullptr) return;
    if (direct) {
        try {
            adapter_->parametersChanged(index);
        } catch (...) {
        }
    } else {
        // handleMainThreadMessage calls the adapter with this index on the creating thread.
        postToCreatingThread(kPostParametersChanged, index);
    }
}

void GenericPlugin::deferNotification(int index) noexcept {
    // An index outside the flags (negative for all, or a parameter registered after
    // initializeInstance) sets the all-dirty flag instead.
    if (index >= 0 && index < dirtyCount_)
        dirty_[size_t(index)].store(1, std::memory_order_relaxed);
    else
        allDirty_.store(true, std::memory_order_relaxed);
    // Only the first change since the last delivery posts a message; later changes just set flags
    // that the pending message will pick up.
    if (!notificationsPosted_.exchange(true, std::memory_order_acq_rel)) {
        if (!mainQueue_ || !mainQueue_->post(kPostNotifications, 0))
            notificationsPosted_.store(false, std::memory_order_release); // a later change tries again
    }
}

void GenericPlugin::deliverNotifications() {
    // Cleared before the flags are read, so a change made during delivery posts a new message
    // instead of being lost.
    notificationsPosted_.store(false, std::memory_order_release);
    bool any = false;
    if (allDirty_.exchange(false, std::memory_order_acq_rel)) {
        // A full refresh covers every single mark, so those marks are dropped unread.
        for (int32_t i = 0; i < dirtyCount_; ++i)
            dirty_[size_t(i)].store(0, std::memory_order_relaxed);
        for (int32_t i = 0; i < parameterCount(); ++i)
            if (AbstractPluginParameter* p = parameterAt(i)) p->notifyListeners(p->currentPlain());
        markModified();
        notifyListener(kParameterValuesChanged, -1);
        return;
    }
    for (int32_t i = 0; i < dirtyCount_; ++i) {
        // exchange clears each mark as it reads it; a mark set again after being read waits for
        // the next delivery.
        if (dirty_[size_t(i)].exchange(0, std::memory_order_acq_rel) == 0) continue;
        if (AbstractPluginParameter* p = parameterAt(i)) p->notifyListeners(p->currentPlain());
        // Modified is set once per delivery, before the first editor notification.
        if (!any) markModified();
        any = true;
        notifyListener(kParameterValuesChanged, i);
    }
}

void GenericPlugin::markModified() {
    modified_ = true;
}

void GenericPlugin::postToCreatingThread(MainThreadMessage type, std::intptr_t value) noexcept {
    if (mainQueue_) mainQueue_->post(type, value);
}

void GenericPlugin::handleMainThreadMessage(AsyncEventQueue* queue) {
    const std::intptr_t value = queue->pointerArgument();
    switch (queue->argument()) {
    case kPostLatencyChanged:
        if (adapter_) adapter_->latencyChanged();
        break;
    case kPostProgramChange:
        // Unpacks bank x 256 + program into bank x 128 + program: bank 2, program 5 posts 517, and
        // (517 / 256) x 128 + 517 % 256 = 261.
        if (programChangesEnabled()) loadProgram(int32_t((value / 256) * 128 + value % 256));
        break;
    case kPostParametersChanged:
        // Negative values (all parameters) pass this check; an index beyond the current count is
        // dropped.
        if (adapter_ && value < parameterCount()) adapter_->parametersChanged(int(value));
        break;
    case kPostNotifications:
        deliverNotifications();
        break;
    case kPostProcessorNotice:
        notifyListener(kProcessorNotice, int32_t(value));
        break;
    case kPostRemoteControls:
        checkRemoteControlPages();
        break;
    default:
        break;
    }
}

void GenericPlugin::notifyListener(int32_t code, int32_t argument) {
    VIREO_CHECK(onCreatingThread());
    if (listener_ == nullptr) return;
    // The busy count brackets the call, and the Done guard decrements it even when the listener
    // throws.
    listenerBusy_.fetch_add(1);
    struct Done {
        std::atomic<int32_t>& busy;
        ~Done() { busy.fetch_sub(1); }
    } done{listenerBusy_};
    listener_->pluginNotification(code, argument);
}

void GenericPlugin::addParameterAlias(AbstractPluginParameter* parameter, std::string_view alias) {
    if (parameter == nullptr) return;
    parameter->addAlternativeName(std::string(alias));
    // Kept as well as the parameter's own alternative name, as a model-wide list of pairs.
    aliases_.emplace_back(parameter, std::string(alias));
}

int GenericPlugin::registerGroupName(std::string_view name) {
    // Linear search; a repeated name returns its existing position, so each name appears once.
    for (size_t i = 0; i < groupNames_.size(); ++i)
        if (groupNames_[i] == name) return int(i);
    groupNames_.emplace_back(name);
    return int(groupNames_.size() - 1);
}

const std::string& GenericPlugin::groupName(int i) const noexcept {
    // A static empty string keeps the returned reference valid for unknown entries.
    static const std::string kNone;
    return (i >= 0 && i < int(groupNames_.size())) ? groupNames_[size_t(i)] : kNone;
}

void GenericPlugin::requestFirstReset() {
    int32_t all = -1;
    // Changes only the default -1 to -2, so a second-reset request (-3) made earlier in the batch
    // is not lowered.
    pendingScope_.compare_exchange_strong(all, -2);
}

void GenericPlugin::requestSecondReset() {
    // Overwrites any earlier scope, -2 included.
    pendingScope_.store(-3);
}

// ---------------------------------------------------------------------------------------------------------
// Adapter forwarding

void GenericPlugin::parameterValueToHost(int index, float plain) {
    if (adapter_) adapter_->parameterValueToHost(index, plain);
}

void GenericPlugin::gestureBegin(int index) {
    if (adapter_) adapter_->gestureBegin(index);
}

void GenericPlugin::gestureEnd(int index) {
    if (adapter_) adapter_->gestureEnd(index);
    // An edit that ended where it started records nothing.
    undoHistory().recordIfChanged(index);
}

// The second argument is unused; the first reaches the editor as kProcessorNotice.
void GenericPlugin::processorNotice(int32_t a, int32_t) noexcept {
    if (onCreatingThread()) {
        try {
            notifyListener(kProcessorNotice, a);
        } catch (...) {
        }
    } else {
        postToCreatingThread(kPostProcessorNotice, a);
    }
}

void GenericPlugin::programChange(int32_t bank, int32_t program) noexcept {
    // bank x 128 + program is the preset position; for the queue the pair is packed as bank x 256
    // + program and unpacked to the same position.
    const int32_t position = bank * 128 + program;
    if (mainQueue_ && !onCreatingThread()) {
        mainQueue_->post(kPostProgramChange, std::intptr_t(bank) * 256 + program);
        return;
    }
    // Reached off the creating thread only when there is no queue.
    if (!onCreatingThread()) return; // preset loading is main-thread work; without a queue it is dropped
    try {
        if (programChangesEnabled()) loadProgram(position);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------------------
// Remote controls

const std::vector<GenericPlugin::RemoteControlPage>& GenericPlugin::remoteControlPages() {
    VIREO_MAIN_THREAD();
    // The first call takes the product's pages and, through pagesShown_, turns on the later
    // comparisons in checkRemoteControlPages.
    if (!pagesShown_) {
        shownPages_ = productRemoteControlPages();
        pagesShown_ = true;
    }
    return shownPages_;
}

void GenericPlugin::remoteControlPagesMayChange() noexcept {
    // One check per burst of changes (a preset load touches every band): later requests ride on it.
    if (pagesCheckPosted_.exchange(true, std::memory_order_acq_rel)) return;
    // When posting fails, the flag is cleared so that the next request tries again.
    if (!mainQueue_ || !mainQueue_->post(kPostRemoteControls, 0))
        pagesCheckPosted_.store(false, std::memory_order_release);
}

void GenericPlugin::checkRemoteControlPages() {
    // Cleared first, so a request made while comparing posts another check.
    pagesCheckPosted_.store(false, std::memory_order_release);
    // A host that never looked at the pages needs no notice: it reads the current ones when it asks.
    if (!pagesShown_) return;
    std::vector<RemoteControlPage> pages = productRemoteControlPages();
    // Pages equal field by field, all slots included, send no notice.
    if (pages == shownPages_) return;
    shownPages_ = std::move(pages);
    if (adapter_) adapter_->remoteControlsChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Latency, sample rate, track context, analysis

void GenericPlugin::setLatency(int32_t samples) noexcept {
    // The new value is stored even without an adapter; an unchanged value or a missing adapter
    // ends the call there.
    if (latency_.exchange(samples) == samples || adapter_ == nullptr) return;
    if (!onCreatingThread()) {
        postToCreatingThread(kPostLatencyChanged, 0);
        return;
    }
    try {
        adapter_->latencyChanged();
    } catch (...) {
    }
}

void GenericPlugin::setSampleRate(float rate) {
    VIREO_MAIN_THREAD();
    // The negated comparison also ignores a NaN rate, whose comparison is false; going from 44100
    // to 48000 is stored.
    if (!(std::fabs(rate - sampleRate_) > kRateEpsilon)) return;
    sampleRate_ = rate;
    for (AudioSourceRecord& r : audioSources_)
        r.resize(rate);
    sampleRateChanged();
}

void GenericPlugin::setTrackContext(const TrackContext& context) {
    // Without the track-info flag the context is dropped and the editor is not told.
    if (!hasFlag(kFlagTrackInfo)) return;
    trackContext_ = context;
    notifyListener(kTrackContextChanged, 0);
}

bool GenericPlugin::setParameterMapping(int index, bool mapped, std::optional<uint32_t> colour) {
    if (index < 0 || index >= parameterCount()) return false;
    // The list grows to the full parameter count on the first indication of an index beyond it.
    if (indications_.size() <= size_t(index)) indications_.resize(size_t(parameterCount()));
    ParameterIndication next = indications_[size_t(index)];
    next.mapped = mapped;
    // An unmapped parameter keeps no colour, so the equality check below compares only what
    // matters.
    next.mappingColour = mapped ? colour : std::nullopt;
    // An unchanged indication returns true without telling the editor.
    if (next == indications_[size_t(index)]) return true;
    indications_[size_t(index)] = next;
    notifyListener(kParameterIndicationChanged, index);
    return true;
}

bool GenericPlugin::setParameterAutomation(int index, int32_t state, std::optional<uint32_t> colour) {
    if (index < 0 || index >= parameterCount()) return false;
    // Only states 0 to 4, none to overriding, are accepted.
    if (state < kAutomationNone || state > kAutomationOverriding) return false;
    if (indications_.size() <= size_t(index)) indications_.resize(size_t(parameterCount()));
    ParameterIndication next = indications_[size_t(index)];
    next.automation = state;
    next.automationColour = state != kAutomationNone ? colour : std::nullopt;
    if (next == indications_[size_t(index)]) return true;
    indications_[size_t(index)] = next;
    notifyListener(kParameterIndicationChanged, index);
    return true;
}

GenericPlugin::ParameterIndication GenericPlugin::parameterIndication(int index) const {
    return index >= 0 && size_t(index) < indications_.size() ? indications_[size_t(index)]
                                                             : ParameterIndication();
}

GenericPlugin::AudioSourceRecord* GenericPlugin::audioSource(int i) noexcept {
    return (i >= 0 && i < int(audioSources_.size())) ? &audioSources_[size_t(i)] : nullptr;
}

LevelSourceProxy* GenericPlugin::levelSource(int channel, int source) noexcept {
    const int perChannel = levelSourcesPerChannel();
    // The channel is checked against the layout, not against kLevelSourceChannels; a record index
    // past the list gives null in levelSourceAt.
    if (channel < 0 || channel >= chl::channelCount(channelLayout()) || source < 0 || source >= perChannel)
        return nullptr;
    // Channel records follow the extra ones: with 3 per channel and 2 extra, channel 1 source 2 is
    // record 1 x 3 + 2 + 2 = 7.
    return levelSourceAt(channel * perChannel + extraLevelSources() + source);
}

LevelSourceProxy* GenericPlugin::levelSourceAt(int i) noexcept {
    return (i >= 0 && i < int(levelSources_.size())) ? &levelSources_[size_t(i)] : nullptr;
}

SpectrumSourceProxy* GenericPlugin::spectrumSource(int i) noexcept {
    return (i >= 0 && i < int(spectrumSources_.size())) ? &spectrumSources_[size_t(i)] : nullptr;
}

namespace {
// The record of the processor's level source i (channel sources first, then the extra sources).
int levelRecordOfProcessorSource(int i, int channels, int perChannel, int extra) noexcept {
    // Example: with 2 channels, 3 per channel and 1 extra, processor sources 0 to 5 map to records
    // 1 to 6, and source 6 maps to record 0.
    const int channelSources = channels * perChannel;
    return i < channelSources ? i + extra : i - channelSources;
}
} // namespace

void GenericPlugin::writeLevelResetRequests(AnalysisWriter& writer) {
    VIREO_MAIN_THREAD();
    // Capped at 16, the number of channels that have records.
    const int channels = std::min(chl::channelCount(channelLayout()), kLevelSourceChannels);
    const int perChannel = std::max(levelSourcesPerChannel(), 0);
    const int extra = std::max(extraLevelSources(), 0);
    for (int i = 0, n = channels * perChannel + extra; i < n; ++i) {
        LevelSourceProxy* r = levelSourceAt(levelRecordOfProcessorSource(i, channels, perChannel, extra));
        // One byte per processor source, in the processor's order; a missing record writes 0.
        writer.writeByte(r ? r->takeResetRequests() : uint8_t(0));
    }
    // Requests made for channels the layout does not have go nowhere.
    for (LevelSourceProxy& r : levelSources_)
        r.takeResetRequests();
}

bool GenericPlugin::readAnalysisResults(AnalysisReader& reader) {
    VIREO_MAIN_THREAD();
    // Held for the whole read and released by the scope guard on every return.
    listenerBusy_.fetch_add(1);
    struct BusyScope {
        std::atomic<int32_t>& busy;
        ~BusyScope() { busy.fetch_sub(1); }
    } busyScope{listenerBusy_};

    for (AudioSourceRecord& r : audioSources_)
        if (!r.receive(reader, sampleRate_)) return false;

    const int channels = std::min(chl::channelCount(channelLayout()), kLevelSourceChannels);
    const int perChannel = std::max(levelSourcesPerChannel(), 0);
    const int extra = std::max(extraLevelSources(), 0);
    for (int i = 0, n = channels * perChannel + extra; i < n; ++i) {
        // Each level source carries kLevelCount floats and then a detection int32, all read before
        // anything is stored.
        float levels[ILevelSource::kLevelCount];
        for (float& v : levels)
            if (!reader.readFloat(v)) return false;
        int32_t detection = 0;
        if (!reader.readInt32(detection)) return false;
        if (LevelSourceProxy* r = levelSourceAt(levelRecordOfProcessorSource(i, channels, perChannel, extra)))
            r->store(levels, detection);
    }

    for (SpectrumSourceProxy& r : spectrumSources_)
        if (!r.receive(reader)) return false;

    float tempo = 0.0f;
    if (!reader.readFloat(tempo)) return false;
    // A non-finite tempo is read but not stored, so the previous value stays.
    if (std::isfinite(tempo)) processorTempo_ = tempo;
    for (int64_t& stamp : transportStamps_)
        if (!reader.readInt64(stamp)) return false;
    return true;
}

void GenericPlugin::setListener(Listener* listener) noexcept {
    // Only a change from some listener to none tells the adapter; replacing one listener with
    // another does not.
    const bool left = listener_ != nullptr && listener == nullptr;
    listener_ = listener;
    if (left && adapter_ != nullptr) adapter_->analysisUnused();
}

bool GenericPlugin::timerTick(Listener* from) {
    // Ticks from any listener other than the current one are refused.
    if (from == nullptr || from != listener_ || adapter_ == nullptr) return false;
    const auto now = std::chrono::steady_clock::now();
    // lastTick_ starts at the clock's epoch, so the first tick runs; ticks within 4 ms of the last
    // run are skipped.
    if (now - lastTick_ <= kTickInterval) return false;
    lastTick_ = now;
    listenerBusy_.fetch_add(1);
    adapter_->collectAnalysis();
    listenerBusy_.fetch_sub(1);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Identity

std::unique_ptr<GenericPluginProcessor> GenericPlugin::createProcessor(int layout) {
    return std::make_unique<GenericPluginProcessor>(static_cast<const GenericPluginInfo&>(*this), layout);
}

std::string GenericPlugin::defaultPresetName() const {
    return pluginType == kInstrument ? "Default Sound" : "Default Setting";
}

int32_t GenericPlugin::instanceNumber() {
    // Drawn once, lazily; the number stays -1 while the module has no instance list.
    if (instanceNumber_ >= 0) return instanceNumber_;
    GenericPluginModule& module = GenericPluginModule::instance();
    ScopedLock guard(module);
    if (module.instanceList) instanceNumber_ = module.instanceList->drawNextNumber();
    return instanceNumber_;
}

bool GenericPlugin::restoreInstanceNumber(int32_t number) {
    // A negative or unchanged number returns at once, and is true only when it already equals the
    // stored one, as -1 does before any draw.
    if (number < 0 || number == instanceNumber_) return number == instanceNumber_;
    GenericPluginModule& module = GenericPluginModule::instance();
    ScopedLock guard(module);
    // On refusal the stored number is left unchanged.
    if (!module.instanceList || !module.instanceList->reserveNumber(number)) return false;
    instanceNumber_ = number;
    return true;
}

void GenericPlugin::setInstanceName(const std::string& name) {
    // An unchanged name sends no notification.
    if (name == instanceName_) return;
    instanceName_ = name;
    notifyListener(kTrackContextChanged, 0); // the name to show may have changed
}

std::string GenericPlugin::nameToShow() const {
    // The track name wins only when following is on and the host gave a non-empty name.
    if (followTrackName_ && !trackContext_.name.empty()) return trackContext_.name;
    return instanceName_;
}

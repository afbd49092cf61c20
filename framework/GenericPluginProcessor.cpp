/*
 * Runs a plugin's audio: each host block is cut at the times of MIDI messages and scheduled
 * entries into pieces, and BypassProcessor renders each piece by pulling the channels' graph
 * outputs and crossfading them with a dry signal, which is the input delayed by the latency when
 * there is a dry path. Parameter changes and reset requests reach the audio side through a message
 * queue that process and reset drain only while no change group is open; when a push fails, flags
 * make the next drain restart the graph or re-apply every parameter. BypassProcessor also puts the
 * graph to sleep after silent input once tail and latency have run out, and reports output silence
 * through the silence word. On the main thread, analysis sources registered by index are written
 * out with the tempo and the transport stamps, which are numbered by a call counter all processors
 * of the process share.
 */
#include "framework/GenericPluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/Check.h"
#include "base/Platform.h"
#include "base/UpdatedObject.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/DefaultEventReceiver.h"
#include "framework/DenormalGuard.h"

namespace {

// Threshold below which a tempo counts as zero and a host beat as unmoved, and at or below which a
// delayed dry copy counts as silent.
constexpr float kEpsilon = 1.1920929e-7f;
// Default magnitude at or below which blockSilent treats a sample as silent.
constexpr float kSilence = 1e-7f;

// The process-wide block of call counts that processors of one process share: the system's named block
// "MorvekProcess2.<process id>" where there is one (zero-filled when created), else a private one.
struct ProcessBlock {
    // Raised by every setTransport call of every processor that shares the block; relaxed order,
    // as it carries only the count and orders no other data.
    std::atomic<uint32_t> calls{0};
    // Pads the block to the fixed size asserted below.
    uint8_t reserved[28] = {};
};
// The named block is requested with this size, so the layout must stay the same for every library
// that opens it.
static_assert(sizeof(ProcessBlock) == 32);
// A lock-free atomic keeps no hidden lock state, so it can live in memory shared between
// libraries.
static_assert(std::atomic<uint32_t>::is_always_lock_free);

ProcessBlock& processBlock() noexcept {
    static ProcessBlock privateBlock;
    // Runs once, on the first call (the first processor's constructor); when no system block is
    // returned, the processors of this library count in their own private block instead.
    static ProcessBlock* block = [] {
        void* shared = Platform::processSharedBlock("MorvekProcess2", sizeof(ProcessBlock));
        // A lock-free atomic over zero bytes is a zero counter, whichever library created the block.
        return shared ? static_cast<ProcessBlock*>(shared) : &privateBlock;
    }();
    return *block;
}

// Guards the count of live processors (separate from the models' module lock).
std::mutex& processorsLock() {
    // Function-local, so the mutex exists before the first processor's constructor locks it.
    static std::mutex lock;
    return lock;
}
// Processors alive in this library, read and changed only under processorsLock; the constructor
// uses it to recognise the first one.
int liveProcessors = 0;

// True when no sample of the n exceeds threshold in magnitude; an n of 0 or less gives true.
bool blockSilent(const float* x, int n, float threshold = kSilence) noexcept {
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > threshold) return false;
    return true;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// GenericPluginProcessor

GenericPluginProcessor::GenericPluginProcessor(const GenericPluginInfo& info, int layout) {
    // Copies the product description into the base part of this processor.
    static_cast<GenericPluginInfo&>(*this) = info;
    // A bad layout is reported by the check, then replaced by stereo so the processor still
    // builds.
    VIREO_CHECK(chl::isValid(layout));
    if (!chl::isValid(layout)) layout = kStereoLayout;
    setChannelLayout(layout);
    // Channels the layout declares; the pass-through and the level-source total use it, not the
    // channels actually added.
    layoutChannels_ = chl::channelCount(layout);
    // -1 marks an empty stamp slot; setTransport fills the first empty slot while the transport
    // plays.
    for (auto& s : stamps_)
        s.store(-1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(processorsLock());
        // True only for the processor that raises the count from 0; the destructor lowers it
        // again.
        firstOfLibrary_ = liveProcessors++ == 0;
        processBlock(); // creates the shared block with the first processor
    }
    channels_.reserve(static_cast<size_t>(layoutChannels_));
    // Built once the channel vector exists; its constructor registers with env_ and sizes its
    // blocks for the channels present, none yet.
    bypass_ = std::make_unique<BypassProcessor>(*this);
    // Decoded MIDI goes to a default receiver wrapping a per-channel receiver bound to this
    // processor.
    setMidiEventReceiver(
        std::make_unique<DefaultEventReceiver>(std::make_unique<DefaultChannelEventReceiver>(*this)));
}

GenericPluginProcessor::~GenericPluginProcessor() {
    // Stops the environment before any graph element it drives is released.
    env_.stop();
    // The taps read the channels; channels and the bypass stage hold graph elements registered with
    // env_: release them first, in that order.
    taps_.reset();
    channels_.clear();
    bypass_.reset();
    // The count drops last, so a processor created later sees 0 only after this one is fully torn
    // down.
    std::lock_guard<std::mutex> guard(processorsLock());
    --liveProcessors;
}

// The number of setTransport calls made so far by all processors sharing the block.
uint32_t GenericPluginProcessor::processCallCount() noexcept {
    return processBlock().calls.load(std::memory_order_relaxed);
}

GenericPluginProcessor::Channel& GenericPluginProcessor::addChannel(std::unique_ptr<Channel> channel) {
    VIREO_MAIN_THREAD();
    // Channels must come in index order: the new channel's index equals the count before it, below
    // kMaxChannels.
    VIREO_CHECK(channel && channel->index() == channelCount() && channelCount() < chl::kMaxChannels);
    channels_.push_back(std::move(channel));
    bypass_->maxBlockSizeChanged(env_.maxBlockLength()); // sizes the per-channel dry path
    return *channels_.back();
}

void GenericPluginProcessor::beginChangeGroup() {
    // While the depth is above 0, process and reset leave queued messages in the queue, so the
    // group is applied in one later drain.
    batchDepth_.fetch_add(1, std::memory_order_acq_rel);
}

void GenericPluginProcessor::endChangeGroup() {
    // Never below 0: an unpaired end must not hold messages back for ever.
    int depth = batchDepth_.load(std::memory_order_acquire);
    // Retries when another thread changed the depth between load and exchange, and stops at 0:
    // depth 1 becomes 0, depth 0 stays 0.
    while (depth > 0 && !batchDepth_.compare_exchange_weak(depth, depth - 1, std::memory_order_acq_rel)) {
    }
}

void GenericPluginProcessor::parameterChanged(int index, float plain, int flags) noexcept {
    // Called before the push, with the same arguments.
    parameterAboutToBeQueued(index, plain, flags);
    // A full queue drops the value; the flag makes the next drain re-apply every parameter from
    // its current plain value.
    if (!messages_.push({index, plain})) messagesLost_.store(true, std::memory_order_release);
    // Changes the host does not already know of are reported back through the adapter, when one is
    // set.
    if (!(flags & AbstractPluginParameter::kHostKnows) && adapter_)
        adapter_->processorChangedParameter(index);
}

void GenericPluginProcessor::requestFirstReset() {
    if (!messages_.push({kResetPosition, 0.0f})) {
        // A lost position reset is recorded only when no reset is lost yet, so it never replaces a
        // lost full reset.
        int expected = 0;
        lostReset_.compare_exchange_strong(expected, kResetPosition);
    }
}

void GenericPluginProcessor::requestSecondReset() {
    // A lost full reset overwrites a lost position reset, as the drain restarts the environment
    // for it too.
    if (!messages_.push({kResetAll, 0.0f})) lostReset_.store(kResetAll, std::memory_order_release);
}

void GenericPluginProcessor::setSampleRate(float sampleRate) {
    VIREO_MAIN_THREAD();
    env_.setSampleRate(sampleRate);
    // Passes on the rate env_ holds after the call, not the argument.
    sampleRateChanged(env_.sampleRate());
}

void GenericPluginProcessor::setLatency(int samples) noexcept {
    // Negative latencies are stored as 0.
    latency_.store(std::max(samples, 0), std::memory_order_relaxed);
}

void GenericPluginProcessor::setMaxLatency(int samples) {
    // Sets the capacity of the dry-path delays; processPiece never delays the dry signal by more
    // than it.
    bypass_->setMaxDryDelay(samples);
}

void GenericPluginProcessor::setExternalBypass(bool bypassed) noexcept {
    externalBypass_ = bypassed;
    // Bypass is on when either the host or the bypass parameter asks for it.
    bypass_->setBypassed(externalBypass_ || bypassSwitch_);
}

void GenericPluginProcessor::setTransport(float tempo, double beatPosition, int64_t steadyTime,
                                          bool playing) noexcept {
    // A tempo that is not finite or is near zero is replaced by 120.
    const float t = std::fabs(tempo) > kEpsilon && std::isfinite(tempo) ? tempo : 120.0f;
    if (!std::isfinite(beatPosition)) beatPosition = 0.0;
    // The host beat is taken when it moved since the last call or when the transport plays.
    if (std::fabs(beatPosition - previousHostBeat_) > kEpsilon || playing) {
        beat_ = static_cast<float>(beatPosition);
        // transportStarted fires only on the change from stopped to playing.
        if (playing && !playing_) transportStarted();
    } else {
        // Stopped and unmoved: keep a beat clock of our own running at the tempo.
        double beat = beat_ + double(samplesSinceTransport_) * t / 60.0 / env_.sampleRate();
        // Keeps the beat in 0 .. 256, also for negative values.
        beat = std::fmod(beat, 256.0);
        if (beat < 0.0) beat += 256.0;
        beat_ = static_cast<float>(beat);
    }
    // Every call advances the shared counter; count is this call's number, starting at 1.
    const uint32_t count = processBlock().calls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!playing) {
        for (auto& s : stamps_)
            s.store(-1, std::memory_order_relaxed);
    } else {
        // While playing, the first empty slot gets the call number in its high 32 bits and a fixed
        // low word; at most one slot per call, none once all are taken.
        for (auto& s : stamps_) {
            if (s.load(std::memory_order_relaxed) == -1) {
                s.store(static_cast<int64_t>((uint64_t{count} << 32) | 0xFFFFFFFEu),
                        std::memory_order_relaxed);
                break;
            }
        }
    }
    tempo_.store(t, std::memory_order_relaxed);
    previousHostBeat_ = beatPosition;
    playing_ = playing;
    // Makes the next process call report the tempo once.
    tempoChanged_ = true;
    // The beat clock kept while stopped counts samples from this call.
    samplesSinceTransport_ = 0;
}

bool GenericPluginProcessor::sideChainActive() const noexcept {
    // The side chain needs both the product flag and the enabled state.
    return hasFlag(kFlagSideChain) && sideChainEnabled();
}

// Points each channel's inputs at the host buffers advanced by offset; blockInputs_ holds main
// inputs first and side-chain inputs from index c, and without an active side chain the side-chain
// inputs read the main input. Null buffers stay null.
void GenericPluginProcessor::connectPieceInputs(int offset) noexcept {
    const int c = channelCount();
    const bool side = sideChainActive();
    for (int i = 0; i < c; ++i) {
        const float* main = blockInputs_[static_cast<size_t>(i)];
        const float* sc = side ? blockInputs_[static_cast<size_t>(i + c)] : main;
        Channel& ch = *channels_[static_cast<size_t>(i)];
        ch.mainInput().connect(main ? main + offset : nullptr);
        ch.sideChainInput().connect(sc ? sc + offset : nullptr);
        ch.sideChainSamples().connect(sc ? sc + offset : nullptr);
    }
}

bool GenericPluginProcessor::scheduleEntry(int32_t time, int32_t a, int32_t b) noexcept {
    // Counters only grow; their difference is the number pending, and a full ring refuses the
    // entry.
    if (scheduledWrite_ - scheduledRead_ >= scheduled_.size()) return false;
    // Negative times become 0, due at the start of the next piece.
    scheduled_[scheduledWrite_ % scheduled_.size()] = {std::max(time, 0), a, b};
    ++scheduledWrite_;
    return true;
}

void GenericPluginProcessor::blockHook() noexcept {
    for (auto& ch : channels_)
        ch->blockHook();
}

void GenericPluginProcessor::process(const float* const* inputs, int inputChannels, float* const* outputs,
                                     int outputChannels, int n, uint32_t& silence) noexcept {
    // Empty or negative blocks change nothing, not even the transport clock.
    if (n <= 0) return;
    samplesSinceTransport_ += n;
    // A compare-exchange, so that a reset to 0 (a collection) or to the cap (the reader left) made on the
    // main thread meanwhile is never overwritten by a count from before it.
    int32_t frames = framesSinceCollection_.load(std::memory_order_relaxed);
    // Saturates at kAnalysisIdleFrames; once there the loop does not run, so a stopped reader
    // stays stopped.
    while (frames < kAnalysisIdleFrames &&
           !framesSinceCollection_.compare_exchange_weak(
               frames, static_cast<int32_t>(std::min<int64_t>(int64_t{frames} + n, kAnalysisIdleFrames)),
               std::memory_order_relaxed)) {
    }

    // Denormals stay flushed for the whole block, including message handling.
    ScopedFlushDenormals flushDenormals;
    // Messages queued since the last block apply before any sample, unless a change group is open.
    if (changeGroupDepth() == 0) applyQueuedMessages();
    // Reports the tempo once after each setTransport.
    if (tempoChanged_) {
        tempoChanged(tempo_.load(std::memory_order_relaxed), beat_);
        tempoChanged_ = false;
    }
    blockHook();

    // Host channels beyond the fixed arrays are ignored and absent ones set to null, so no pointer
    // from an earlier block survives.
    const size_t inCount =
        inputs ? std::min<size_t>(size_t(std::max(inputChannels, 0)), blockInputs_.size()) : 0;
    const size_t outCount =
        outputs ? std::min<size_t>(size_t(std::max(outputChannels, 0)), blockOutputs_.size()) : 0;
    std::copy(inputs, inputs + inCount, blockInputs_.begin());
    std::fill(blockInputs_.begin() + std::ptrdiff_t(inCount), blockInputs_.end(), nullptr);
    std::copy(outputs, outputs + outCount, blockOutputs_.begin());
    std::fill(blockOutputs_.begin() + std::ptrdiff_t(outCount), blockOutputs_.end(), nullptr);
    // Output channels the pieces write; the rest are cleared after the loop.
    const int processed = std::min(channelCount(), outputChannels);
    if (channels_.empty()) {
        // A processor whose product built no channels plays its input through.
        const int through =
            std::min({layoutChannels_, outputChannels, static_cast<int>(blockOutputs_.size())});
        for (int c = 0; c < through; ++c) {
            float* out = blockOutputs_[static_cast<size_t>(c)];
            const float* in = blockInputs_[static_cast<size_t>(c)];
            if (!out) continue;
            // memmove, as the host input and output buffers may overlap.
            if (in)
                std::memmove(out, in, sizeof(float) * size_t(n));
            else
                std::memset(out, 0, sizeof(float) * size_t(n));
        }
        for (int c = through; c < std::min<int>(outputChannels, static_cast<int>(blockOutputs_.size())); ++c)
            if (blockOutputs_[static_cast<size_t>(c)])
                std::memset(blockOutputs_[static_cast<size_t>(c)], 0, sizeof(float) * size_t(n));
        // Output is reported silent exactly when the host marked the input silent; other bits are
        // dropped.
        silence = (silence & kInputSilent) ? (kInputSilent | kOutputSilent) : 0u;
        TimedMidiMessage m;
        // MIDI is still decoded, so the queue does not keep this block's messages.
        while (midiInput_.pop(m))
            handleMidiMessage(m);
        return;
    }

    // Starts as silent when the input is; processPiece clears kOutputSilent wherever it produces
    // sound.
    uint32_t word = (silence & kInputSilent) ? (kInputSilent | kOutputSilent) : 0u;
    bool midiArrived = false;
    // -1 stands for no controller seen this block.
    int lastMidiResult = -1;
    int offset = 0;
    // Each pass handles events due at or before offset, then renders up to the next event time in
    // pieces of at most maxSubBlockLength; reaching n ends the loop, leaving later events to the
    // code after it.
    for (;;) {
        if (offset < n) {
            // Events due at this point of the block.
            while (scheduledRead_ != scheduledWrite_ &&
                   scheduled_[scheduledRead_ % scheduled_.size()].time <= offset) {
                const ScheduledEntry& e = scheduled_[scheduledRead_ % scheduled_.size()];
                applyScheduledEntry(e.a, e.b);
                ++scheduledRead_;
            }
            TimedMidiMessage m;
            while (midiInput_.peek(m) && m.time <= offset) {
                midiInput_.pop(m);
                // The notice carries the last controller of the block, not the last message's result.
                if (const int result = handleMidiMessage(m); result != -1) lastMidiResult = result;
                midiArrived = true;
                // Applies messages queued by the time of this event before the next piece renders,
                // unless a change group is open.
                if (changeGroupDepth() == 0) applyQueuedMessages();
            }
        }
        if (offset >= n) break;
        // E.g. n = 512 with a MIDI message at 100 and an entry at 300: pieces 0 to 100, 100 to
        // 300, then 300 to 512, each cut further at maxSubBlockLength.
        int boundary = n;
        TimedMidiMessage m;
        if (midiInput_.peek(m) && m.time < boundary) boundary = m.time;
        if (scheduledRead_ != scheduledWrite_)
            boundary = std::min(boundary, scheduled_[scheduledRead_ % scheduled_.size()].time);
        while (offset < boundary) {
            const int piece = std::min(boundary - offset, maxSubBlockLength());
            bypass_->processPiece(offset, piece, processed, word);
            offset += piece;
        }
    }
    // Outputs beyond the layout carry silence.
    for (int c = processed; c < std::min<int>(outputChannels, static_cast<int>(blockOutputs_.size())); ++c)
        if (blockOutputs_[static_cast<size_t>(c)])
            std::memset(blockOutputs_[static_cast<size_t>(c)], 0, sizeof(float) * size_t(n));
    // The pieces' silence result replaces the host's word.
    silence = word;

    // MIDI timed past this block, and scheduled entries moved on to the next block.
    TimedMidiMessage m;
    // MIDI timed at or past n is handled now, without a sample position, so nothing waits for a
    // later block.
    while (midiInput_.pop(m)) {
        if (const int result = handleMidiMessage(m); result != -1) lastMidiResult = result;
        midiArrived = true;
    }
    // Pending entries move n samples earlier for the next block, clamped at 0: time 700 in a
    // 512-sample block becomes 188.
    for (uint32_t i = scheduledRead_; i != scheduledWrite_; ++i) {
        int32_t& t = scheduled_[i % scheduled_.size()].time;
        t = std::max(t - n, 0);
    }
    // One notice per block, carrying the last controller seen.
    if (midiArrived && adapter_) adapter_->processorNotice(lastMidiResult, 0);
}

void GenericPluginProcessor::setMidiEventReceiver(std::unique_ptr<AbstractMusicEventReceiver> receiver) {
    VIREO_MAIN_THREAD();
    // The decoder is switched before the move destroys the old receiver, so it never points at a
    // freed one.
    midiDecoder_.setReceiver(receiver.get());
    midiReceiver_ = std::move(receiver);
}

void GenericPluginProcessor::noteMidiController(int controller) noexcept {
    // lastController_ keeps the value across messages; messageController_ is read back by
    // handleMidiMessage.
    lastController_ = controller;
    messageController_ = controller;
}

int GenericPluginProcessor::handleMidiMessage(const TimedMidiMessage& message) noexcept {
    // The result stays -1 unless noteMidiController is called while the message decodes.
    messageController_ = -1;
    midiDecoder_.decode(message.bytes);
    return messageController_;
}

void GenericPluginProcessor::applyQueuedMessages() noexcept {
    // Nothing queued, lost or pending: most blocks. (A batch without requests inside it updates nothing.)
    if (messages_.empty() && lostReset_.load(std::memory_order_acquire) == 0 &&
        !messagesLost_.load(std::memory_order_acquire))
        return;
    // Held for the whole drain, so all its updates fall in one batch.
    UpdateBatch batch(deferredForwarders());
    // A lost reset is done first and cleared, before the queued messages.
    if (const int lost = lostReset_.exchange(0, std::memory_order_acq_rel)) {
        env_.restart();
        if (lost == kResetAll) env_.resetComponents();
    }
    Message m;
    while (messages_.pop(m)) {
        if (m.code == kResetPosition) {
            env_.restart();
        } else if (m.code == kResetAll) {
            env_.restart();
            env_.resetComponents();
        } else if (m.code >= 0) {
            applyParameter(m.code, m.value);
        }
    }
    if (messagesLost_.exchange(false, std::memory_order_acq_rel)) {
        // Some values never reached the audio side: bring every listener up to date.
        for (int i = 0, count = parameterCount(); i < count; ++i)
            if (AbstractPluginParameter* p = parameterAt(i)) applyParameter(i, p->currentPlain());
    }
}

void GenericPluginProcessor::applyParameter(int index, float plain) noexcept {
    AbstractPluginParameter* p = parameterAt(index);
    // Unknown indices are ignored.
    if (!p) return;
    p->notifyListeners(plain);
    if (p == receiveMidiParameter()) {
        // Only a change of the rounded state acts; switching to Disabled calls noteOff once.
        const int state = static_cast<int>(std::lround(plain));
        if (state != receiveMidi_) {
            receiveMidi_ = state;
            if (state == static_cast<int>(MidiState::Disabled)) noteOff(0, 1);
        }
    }
    if (p == bypassParameter()) {
        // Rounded to on or off, then combined with the host bypass.
        const bool on = std::lround(plain) != 0;
        if (on != bypassSwitch_) {
            bypassSwitch_ = on;
            bypass_->setBypassed(externalBypass_ || bypassSwitch_);
        }
    }
    // Channels and taps hear every applied index.
    parameterApplied(index);
}

void GenericPluginProcessor::parameterApplied(int index) noexcept {
    for (auto& ch : channels_)
        ch->parameterChanged(index);
    if (taps_) taps_->parameterApplied(index);
}

// Used by reset and by an un-bypass after the graph stood still.
void GenericPluginProcessor::resetGraph() noexcept {
    env_.restart();
    env_.resetComponents();
}

void GenericPluginProcessor::reset() noexcept {
    resetGraph();
    // The bypass stage snaps its mix and resets its sleep countdown at the next piece.
    bypass_->requestReset();
    bypass_->clearDryPath();
    // Restarts the beat clock kept while stopped.
    beat_ = 0.0f;
    samplesSinceTransport_ = 0;
    // Drains queued messages as a block would, with denormals flushed.
    if (changeGroupDepth() == 0) {
        ScopedFlushDenormals flushDenormals;
        applyQueuedMessages();
    }
}

void GenericPluginProcessor::readLevelResetRequests(AnalysisReader& reader) {
    VIREO_MAIN_THREAD();
    const int count = levelSourceTotal();
    for (int i = 0; i < count; ++i) {
        uint8_t bits = 0;
        // Stops at the first byte the reader cannot supply; bit 1 asks the first reset, bit 2 the
        // second, higher bits are ignored.
        if (!reader.readByte(bits)) break;
        if (bits & 3) levelSourceResetRequested(i, bits & 3);
    }
}

void GenericPluginProcessor::stopAnalysis() noexcept {
    // The cap marks the reader as gone.
    framesSinceCollection_.store(kAnalysisIdleFrames, std::memory_order_relaxed);
}

void GenericPluginProcessor::writeAnalysisResults(AnalysisWriter& writer) {
    VIREO_MAIN_THREAD();
    // 0 marks a collection just made.
    framesSinceCollection_.store(0, std::memory_order_relaxed);
    // Written in a fixed order: source results, tempo, then every stamp; a reader must read them
    // in the same order.
    writeSourceResults(writer);
    writer.writeFloat(tempo());
    for (const auto& s : stamps_)
        writer.writeInt64(s.load(std::memory_order_relaxed));
}

// ------------------------------------------------------------------------------------------------
// Analysis sources

namespace {
template <class T> void placeSource(std::vector<T*>& list, int i, T* source) {
    // Indices outside 0 .. kMaxChannels * 64 - 1 are ignored; the list grows with nulls up to i,
    // so gaps read as null.
    if (i < 0 || i >= chl::kMaxChannels * 64) return;
    if (size_t(i) >= list.size()) list.resize(size_t(i) + 1, nullptr);
    list[size_t(i)] = source;
}
template <class T> T* sourceAt(const std::vector<T*>& list, int i) noexcept {
    // Out-of-range indices give null.
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)] : nullptr;
}
} // namespace

void GenericPluginProcessor::setTaps(std::unique_ptr<Taps> taps) {
    VIREO_MAIN_THREAD();
    // The previous taps, if any, are destroyed here.
    taps_ = std::move(taps);
}

void GenericPluginProcessor::setAudioSource(int i, IAudioSource* source) {
    VIREO_MAIN_THREAD();
    placeSource(audioSources_, i, source);
}

void GenericPluginProcessor::setLevelSource(int i, ILevelSource* source) {
    VIREO_MAIN_THREAD();
    placeSource(levelSources_, i, source);
}

void GenericPluginProcessor::setSpectrumSource(int i, SpectrumSource* source) {
    VIREO_MAIN_THREAD();
    placeSource(spectrumSources_, i, source);
}

IAudioSource* GenericPluginProcessor::audioSource(int i) const noexcept {
    return sourceAt(audioSources_, i);
}

ILevelSource* GenericPluginProcessor::levelSource(int i) const noexcept {
    return sourceAt(levelSources_, i);
}

SpectrumSource* GenericPluginProcessor::spectrumSource(int i) const noexcept {
    return sourceAt(spectrumSources_, i);
}

int GenericPluginProcessor::levelSourceTotal() const noexcept {
    // E.g. 2 channels, 3 sources per channel and 1 extra give 7; a negative total becomes 0.
    return std::max(layoutChannels_ * levelSourcesPerChannel() + extraLevelSources(), 0);
}

void GenericPluginProcessor::levelSourceResetRequested(int source, int bits) {
    ILevelSource* s = levelSource(source);
    if (!s) return;
    if (bits & 1) s->firstReset();
    if (bits & 2) s->secondReset();
}

void GenericPluginProcessor::writeSourceResults(AnalysisWriter& writer) {
    const int audioCount = std::max(audioSourceCount(), 0);
    const int spectrumCount = std::max(spectrumSourceCount(), 0);
    // Every source is locked before any is read, and unlocked afterwards in reverse order.
    for (int i = 0; i < audioCount; ++i)
        if (IAudioSource* s = audioSource(i)) s->lock();
    for (int i = 0; i < spectrumCount; ++i)
        if (SpectrumSource* s = spectrumSource(i)) s->lock();

    for (int i = 0; i < audioCount; ++i) {
        IAudioSource* s = audioSource(i);
        // A missing source is written as zero channels, blocks and length.
        const int32_t channels = s ? std::max(s->channelCount(), 0) : 0;
        const int32_t blocks = s ? std::max(s->blocksTaken(), 0) : 0;
        const int32_t length = s ? std::max(s->samplesPerBlock(), 0) : 0;
        writer.writeInt32(channels);
        writer.writeInt32(blocks);
        writer.writeInt32(length);
        for (int32_t b = 0; b < blocks; ++b)
            for (int32_t c = 0; c < channels; ++c)
                writer.writeFloats(s->samples(b, c), size_t(length)); // null writes zeros
    }
    for (int i = 0, n = levelSourceTotal(); i < n; ++i) {
        ILevelSource* s = levelSource(i);
        for (int v = 0; v < ILevelSource::kLevelCount; ++v)
            writer.writeFloat(s ? s->level(v) : -180.0f);
        writer.writeInt32(s ? s->detection() : int32_t(ILevelSource::kMaximum));
    }
    for (int i = 0; i < spectrumCount; ++i) {
        SpectrumSource* s = spectrumSource(i);
        const float* data = s ? s->data() : nullptr;
        // No data means a count of 0, whatever size reports.
        const int32_t count = data ? std::max(s->size(), 0) : 0;
        writer.writeInt32(s ? s->frameCounter() : 0);
        writer.writeInt32(count);
        writer.writeFloats(data, size_t(count));
    }

    // Unlocks in reverse order of locking.
    for (int i = 0; i < spectrumCount; ++i)
        if (SpectrumSource* s = spectrumSource(i)) s->unlock();
    for (int i = 0; i < audioCount; ++i)
        if (IAudioSource* s = audioSource(i)) s->unlock();
}

// Null channels count as silent.
bool GenericPluginProcessor::outputsSilent(const float* const* outputs, int channels, int n) noexcept {
    for (int c = 0; c < channels; ++c)
        if (outputs[c] && !blockSilent(outputs[c], n)) return false;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Channel

void GenericPluginProcessor::Channel::ConnectedSideChainInput::produce(wave::BasicBlock<float>& out,
                                                                       int n) noexcept {
    wave::Input::produce(out, n);
    const GenericPluginProcessor& p = *processor_;
    // When the side chain is inactive or not all inputs are connected, the environment's zero
    // block is designated, so readers see zeros.
    if (!(p.sideChainActive() && p.allInputsConnected())) designate(environment()->zeroBlock());
}

GenericPluginProcessor::Channel::Channel(GenericPluginProcessor* processor, int index, int speaker)
    : processor_(processor), index_(index), speaker_(speaker),
      sideChainInput_(&processor->environment(), processor), mainInput_(&processor->environment()),
      sideChainSamples_(&processor->environment()) {}

GenericPluginProcessor::Channel::~Channel() = default;

wave::Producer* GenericPluginProcessor::Channel::tapSignal(int signal) noexcept {
    switch (signal) {
    case kTapPre:
        return &mainInput_;
    case kTapPost:
        // Without a graph output, the post tap shows the input.
        return output_ ? output_ : &mainInput_;
    case kTapSideChain:
        return &sideChainInput_;
    default:
        return nullptr;
    }
}

// ------------------------------------------------------------------------------------------------
// BypassProcessor

GenericPluginProcessor::BypassProcessor::BypassProcessor(GenericPluginProcessor& owner) : owner_(owner) {
    // Effects start asleep (a silent start needs no graph); instruments never sleep.
    countdown_ = owner.pluginType == kInstrument ? kCountdownUnset : kAsleep;
    // Registered so block-size changes reach this stage; the destructor removes it.
    owner_.env_.addListener(this);
    maxBlockSizeChanged(owner_.env_.maxBlockLength());
}

GenericPluginProcessor::BypassProcessor::~BypassProcessor() {
    owner_.env_.removeListener(this);
}

void GenericPluginProcessor::BypassProcessor::maxBlockSizeChanged(int maxBlockLength) {
    // At least one dry block exists even with no channels.
    const size_t channels = std::max<size_t>(owner_.channels_.size(), 1);
    mixBlock_.resize(static_cast<size_t>(wave::roundUpToFour(maxBlockLength)));
    dryBlocks_.resize(channels);
    for (auto& b : dryBlocks_)
        b.resize(static_cast<size_t>(wave::roundUpToFour(maxBlockLength)));
    // Delays are added only for channels added since the last call, at the current capacity;
    // existing delays keep their contents.
    while (dry_.size() < owner_.channels_.size())
        dry_.push_back(std::make_unique<wave::Delay>(dryCapacity_, maxBlockLength));
    for (auto& d : dry_)
        d->maxBlockSizeChanged(maxBlockLength);
}

void GenericPluginProcessor::BypassProcessor::setMaxDryDelay(int samples) {
    VIREO_MAIN_THREAD();
    // Negative values become 0; existing delays take the new maximum.
    dryCapacity_ = std::max(samples, 0);
    for (auto& d : dry_)
        d->setMaxDelay(dryCapacity_);
}

void GenericPluginProcessor::BypassProcessor::clearDryPath() noexcept {
    for (auto& d : dry_)
        d->reset();
}

void GenericPluginProcessor::BypassProcessor::rampMix(float target) noexcept {
    mixTarget_ = target;
    // So if kFadeMs were 10, at 48000 Hz the fade would last 480 samples.
    const double samples = std::floor(double(kFadeMs) * 0.001 * owner_.env_.sampleRate());
    // Below one sample the mix jumps to its target.
    if (samples < 1.0) {
        snapMix();
        return;
    }
    mixHold_ = 0;
    mixRemaining_ = static_cast<int>(samples);
    mixStep_ = static_cast<float>((double(target) - mixValue_) / samples);
    // Already at the target: no ramp.
    if (mixValue_ == target) mixRemaining_ = 0;
}

void GenericPluginProcessor::BypassProcessor::snapMix() noexcept {
    mixValue_ = mixTarget_;
    mixRemaining_ = 0;
    mixHold_ = 0;
}

bool GenericPluginProcessor::BypassProcessor::renderMix(int n) noexcept {
    // True means the mix is constant at mixValue_ and mixBlock_ was not written this piece.
    if (mixRemaining_ <= 0) return true;
    float* m = mixBlock_.data();
    for (int i = 0; i < n; ++i) {
        // Held samples keep the old value before the ramp starts.
        if (mixHold_ > 0) {
            --mixHold_;
        } else if (mixRemaining_ > 0) {
            mixValue_ += mixStep_;
            // The last step lands exactly on the target, free of rounding drift.
            if (--mixRemaining_ == 0) mixValue_ = mixTarget_;
        }
        m[i] = mixValue_;
    }
    return false;
}

void GenericPluginProcessor::BypassProcessor::setBypassed(bool bypassed) noexcept {
    if (bypassed == bypassed_) return;
    // The graph stood still only when the dry signal was fully in place; its state is stale then.
    const bool graphIdle = bypassed_ && !waiting_ && mixRemaining_ == 0 && mixValue_ == 1.0f;
    bypassed_ = bypassed;
    // Snapshot of the latency the wait for an un-bypass counts down.
    waitCountdown_ = owner_.latency();
    // Bypass on: the dry signal fades in at once.
    if (bypassed) {
        waiting_ = false;
        rampMix(1.0f);
        return;
    }
    if (graphIdle) {
        owner_.resetGraph();
        if (waitCountdown_ >= 1) {
            // Keep the dry signal until the restarted graph has filled its latency.
            waiting_ = true;
            mixTarget_ = 1.0f;
            return;
        }
    }
    // The graph kept running, so it can fade back in at once.
    waiting_ = false;
    rampMix(0.0f);
}

void GenericPluginProcessor::BypassProcessor::processPiece(int offset, int n, int channels,
                                                           uint32_t& word) noexcept {
    GenericPluginProcessor& p = owner_;
    wave::Environment& env = p.env_;
    const int c = p.channelCount();
    const bool instrument = p.pluginType == kInstrument;
    const int latency = p.latency();
    const int tail = p.tailLength();

    // 1. The dry path follows the latency (within the capacity built on the main thread).
    hasDryPath_ = !instrument && latency >= 1 && !dry_.empty();
    // Delays beyond the capacity built on the main thread are cut to it.
    dryDelay_ = std::min(latency, dryCapacity_);

    // 2. A new generation for this piece.
    env.beginGeneration(n);
    p.connectPieceInputs(offset);

    // 3. Pending reset, or the wait of an un-bypass.
    if (resetPending_) {
        resetPending_ = false;
        if (waiting_) {
            mixTarget_ = 0.0f;
            waiting_ = false;
        }
        snapMix();
        // An infinite tail never counts down; any other tail starts asleep until input arrives.
        countdown_ = tail == kTailInfinite ? kCountdownUnset : kAsleep;
    } else if (waiting_) {
        // E.g. latency 300 and pieces of 128: 300 becomes 172, then 44, and the third piece holds
        // 44 samples before fading.
        if (waitCountdown_ < n) {
            // The fade starts exactly `latency` samples after the switch, inside this piece.
            waiting_ = false;
            rampMix(0.0f);
            mixHold_ = std::max(waitCountdown_, 0);
        } else {
            waitCountdown_ -= n;
        }
    }

    // 4. The mix, the inputs and the dry signal.
    const bool mixConstant = renderMix(n);
    const float* in[chl::kMaxChannels]; // entries 0 .. c - 1 are set here; outputs read no further
    for (int i = 0; i < c; ++i) {
        const float* x = p.channels_[static_cast<size_t>(i)]->mainInput().pull().data();
        in[i] = x;
        processed_[static_cast<size_t>(i)] = x;
        if (hasDryPath_) {
            wave::Delay& d = *dry_[static_cast<size_t>(i)];
            // Each channel's input enters its delay, then the delayed samples are read back for
            // this piece.
            d.write(x, n);
            d.read(dryBlocks_[static_cast<size_t>(i)].data(), n, dryDelay_);
        }
    }

    // 5./6. Fully bypassed or asleep: the graph does not run.
    const bool inputSilent = (word & kInputSilent) != 0;
    bool runGraph = true;
    // Fully dry and steady: the graph is skipped.
    if (mixConstant && mixValue_ == 1.0f && !waiting_) {
        runGraph = false;
    } else if (inputSilent) {
        // Set on the first silent piece: tail plus latency, or latency alone for a negative tail,
        // else the graph keeps running. E.g. tail 1000 and latency 64 give 1064 silent samples
        // before sleep.
        if (countdown_ == kCountdownUnset)
            countdown_ = tail >= 0 ? tail + latency : (latency >= 1 ? latency : kCountdownUnset);
        if (countdown_ == kAsleep) runGraph = false;
    } else {
        // Sound restarts the countdown on the next silence.
        countdown_ = kCountdownUnset;
    }

    // 7. Run the graph.
    if (runGraph) {
        // Channels without an output keep their input as the wet signal.
        for (int i = 0; i < c; ++i) {
            wave::Producer* out = p.channels_[static_cast<size_t>(i)]->output();
            if (out) processed_[static_cast<size_t>(i)] = out->pull().data();
        }
        if (countdown_ >= 0) {
            countdown_ = std::max(countdown_ - n, 0);
            // At 0: a negative tail never sleeps, a busy environment gets one more piece,
            // otherwise the graph sleeps.
            if (countdown_ == 0) countdown_ = tail < 0 ? kCountdownNever : (env.busy() ? 1 : kAsleep);
            word &= ~kOutputSilent;
        } else {
            // Without a countdown, the graph sleeps only for kTailUntilSilent with silent input,
            // an idle environment and silent outputs.
            bool silent = inputSilent && tail == kTailUntilSilent && !env.busy();
            for (int i = 0; silent && i < c; ++i)
                silent = blockSilent(processed_[static_cast<size_t>(i)], n);
            if (silent)
                countdown_ = kAsleep;
            else
                word &= ~kOutputSilent;
        }
    }

    // 8. Advance the clock.
    env.advance(n, runGraph);

    // 9. Outputs.
    const float* mix = mixBlock_.data();
    for (int i = 0; i < channels; ++i) {
        float* out = p.blockOutputs_[static_cast<size_t>(i)];
        if (!out) continue;
        out += offset;
        const float* wet = processed_[static_cast<size_t>(i)];
        // Fully wet: the graph output is copied as it is.
        if (mixConstant && mixValue_ == 0.0f) {
            std::memmove(out, wet, sizeof(float) * size_t(n));
            continue;
        }
        // The dry signal is the delayed copy when there is a dry path, else the undelayed input.
        const float* dry = hasDryPath_ ? dryBlocks_[static_cast<size_t>(i)].data() : in[i];
        // Instruments have no dry signal: bypass fades the wet output to zero.
        if (instrument) {
            if (mixConstant) {
                const float keep = 1.0f - mixValue_;
                for (int k = 0; k < n; ++k)
                    out[k] = wet[k] * keep;
            } else {
                for (int k = 0; k < n; ++k)
                    out[k] = wet[k] - mix[k] * wet[k];
            }
            continue;
        }
        if (!mixConstant) {
            // Crossfade where mix 0 is wet and 1 dry: wet 1, dry 0 and mix 0.25 give 0.75.
            for (int k = 0; k < n; ++k)
                out[k] = wet[k] + mix[k] * (dry[k] - wet[k]);
        } else if (mixValue_ == 1.0f) {
            std::memmove(out, dry, sizeof(float) * size_t(n));
            // A delayed dry copy counts as sound when it is not silent; without a dry path the
            // host's input status stands.
            if (hasDryPath_ && !blockSilent(out, n, kEpsilon)) word &= ~kOutputSilent;
        } else {
            const float m = mixValue_;
            for (int k = 0; k < n; ++k)
                out[k] = wet[k] + m * (dry[k] - wet[k]);
        }
    }
}

/*
 * Copies the analysed signals of every channel into a preallocated pool of block-sized frames, and
 * passes frame indices between the audio thread and one consumer through a free queue and a filled
 * queue. produce takes a free frame, or outside overflow mode reclaims the oldest filled one,
 * copies input until the block is full, stamps it with a sequence number and queues it as filled.
 * The first consumer lock moves filled frames into taken_ and keeps only the newest consecutive
 * run. Measurements read those frames through their owner until the last unlock frees them.
 */
#include "analysis/RealTimeAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Check.h"

// ---------------------------------------------------------------------------------------------------------
// Measurement

RealTimeAudioBuffer::Measurement::Measurement(RealTimeAudioBuffer& owner, int signal)
    : enabled(this, true), owner_(owner), signal_(signal) {}

void RealTimeAudioBuffer::Measurement::lock() {
    owner_.consumerLock();
}

void RealTimeAudioBuffer::Measurement::unlock() {
    owner_.consumerUnlock();
}

int32_t RealTimeAudioBuffer::Measurement::samplesPerBlock() const {
    return owner_.blockLength_;
}

const float* RealTimeAudioBuffer::Measurement::samples(int32_t block, int32_t channel) const {
    // Blocks are readable only while locked; outside a lock blocksTaken is 0, so every block index
    // is rejected.
    if (block < 0 || block >= blocksTaken() || channel < 0 || channel >= owner_.channels_) return nullptr;
    return owner_.slot(owner_.taken_[size_t(block)], signal_, channel);
}

int32_t RealTimeAudioBuffer::Measurement::blocksTaken() const {
    return owner_.lockCount_ > 0 ? int32_t(owner_.taken_.size()) : 0;
}

int32_t RealTimeAudioBuffer::Measurement::channelCount() const {
    return owner_.channels_;
}

void RealTimeAudioBuffer::Measurement::propertyChanged(AbstractProperty* which) {
    // Only the enabled switch matters, and the owner then recounts all measurements.
    if (which == &enabled) owner_.measurementSwitched();
}

// ---------------------------------------------------------------------------------------------------------
// Construction and the pool

RealTimeAudioBuffer::RealTimeAudioBuffer(wave::Environment* env, int channels, int blockLength, int reserve)
    : wave::FilterBase(env, kSignals * std::max(channels, 0)), channels_(std::max(channels, 0)),
      reserve_(std::max(reserve, 1)) {
    // Rounded up to a power of two between 4 and 65536; example: the default 255 becomes 256, and
    // 1000 becomes 1024.
    int b = 4;
    while (b < blockLength && b < (1 << 16))
        b <<= 1;
    blockLength_ = b;
    for (int s = 0; s < kSignals; ++s)
        measurements_.push_back(std::make_unique<Measurement>(*this, s));
    // A null environment sizes the pool for 44100 Hz, which framesForRate treats like 96 kHz.
    allocatePool(framesForRate(reserve_, env ? env->sampleRate() : 44100.0f));
    setActive(true);
}

RealTimeAudioBuffer::~RealTimeAudioBuffer() {
    setActive(false);
}

int RealTimeAudioBuffer::framesForRate(int reserve, float sampleRate) noexcept {
    // Non-finite rates count as 0 and rates are capped at kMaxPoolRate, so every rate up to 96 kHz
    // gives reserve frames. Example: reserve 36 gives 72 frames at 192000 Hz and 288 at 768000 Hz;
    // the result is at least 1.
    const float rate = std::isfinite(sampleRate) ? std::clamp(sampleRate, 0.0f, kMaxPoolRate) : 0.0f;
    return std::max(1, int(std::lround(reserve * std::max(rate / 96000.0f, 1.0f))));
}

void RealTimeAudioBuffer::allocatePool(int frames) {
    VIREO_MAIN_THREAD();
    poolFrames_ = frames;
    // One frame holds kSignals × channels blocks; example: 2 channels, 256 samples and 36 frames
    // give 36 × 3 × 2 × 256 = 55296 floats.
    pool_.resize(size_t(frames) * kSignals * size_t(channels_) * size_t(blockLength_));
    pool_.fill(0.0f);
    sequence_ = std::make_unique<std::atomic<uint64_t>[]>(size_t(frames));
    for (int i = 0; i < frames; ++i)
        sequence_[size_t(i)].store(0, std::memory_order_relaxed);
    // Both queues get room for every frame, and each frame starts in the free queue with nothing
    // current or taken.
    free_.allocate(size_t(frames));
    filled_.allocate(size_t(frames));
    for (int i = 0; i < frames; ++i)
        free_.push(uint32_t(i));
    taken_.clear();
    taken_.reserve(size_t(frames));
    current_ = -1;
    fill_ = 0;
    overflow_.store(false);
}

void RealTimeAudioBuffer::sampleRateChanged(float sampleRate) {
    const int frames = framesForRate(reserve_, sampleRate);
    // A lower rate keeps the larger pool and its frames.
    if (frames > poolFrames_) allocatePool(frames); // the pool only grows
}

float* RealTimeAudioBuffer::slot(uint32_t frame, int signal, int channel) noexcept {
    // The layout is frame, then signal, then channel, each a contiguous block. Example with 2
    // channels and 256 samples: frame 2, signal 1, channel 0 starts at ((2·3+1)·2+0)·256 = 3584.
    return pool_.data() +
           ((size_t(frame) * kSignals + size_t(signal)) * size_t(channels_) + size_t(channel)) *
               size_t(blockLength_);
}

const float* RealTimeAudioBuffer::slot(uint32_t frame, int signal, int channel) const noexcept {
    return const_cast<RealTimeAudioBuffer*>(this)->slot(frame, signal, channel);
}

void RealTimeAudioBuffer::setSignalInput(int signal, int channel, wave::Producer* input) noexcept {
    if (signal < 0 || signal >= kSignals || channel < 0 || channel >= channels_) return;
    // Inputs are numbered signal × channels + channel, and produce decodes them with i / channels_
    // and i % channels_.
    setInput(signal * channels_ + channel, input);
}

// ---------------------------------------------------------------------------------------------------------
// Producer

void RealTimeAudioBuffer::measurementSwitched() {
    bool any = false;
    for (const auto& m : measurements_)
        any = any || m->enabled.value();
    // Only the change from no enabled measurement to some requests a reset, and the audio thread
    // carries it out at its next produce.
    if (any && !running_.load(std::memory_order_relaxed))
        resetPending_.store(true, std::memory_order_relaxed); // becoming active resets
    running_.store(any, std::memory_order_relaxed);
}

void RealTimeAudioBuffer::reset() noexcept {
    // Filled frames and the partly filled current frame go back to the free queue; frames the
    // consumer has taken stay with it.
    uint32_t frame;
    while (filled_.pop(frame))
        free_.push(frame);
    if (current_ >= 0) free_.push(uint32_t(current_));
    current_ = -1;
    fill_ = 0;
}

void RealTimeAudioBuffer::produce(wave::BasicBlock<float>& out, int n) noexcept {
    designate(environment()->zeroBlock());
    // A plain load first: the exchange, an atomic read-modify-write, only when a reset is due.
    if (resetPending_.load(std::memory_order_relaxed) &&
        resetPending_.exchange(false, std::memory_order_relaxed))
        reset();
    // Nothing is copied while no measurement is enabled, with an empty pool or no channels, while
    // the processor's idle count is at its cap, or after an overflow until the consumer clears the
    // flag.
    if (!running_.load(std::memory_order_relaxed) || poolFrames_ == 0 || channels_ == 0) return;
    if (clock_ && clock_->framesSinceAnalysisCollected() >= GenericPluginProcessor::kAnalysisIdleFrames)
        return;
    if (overflow_.load(std::memory_order_acquire)) return;

    constexpr int kMaxInputs = kSignals * chl::kMaxChannels;
    const float* in[kMaxInputs];
    // The input count is capped to the size of the pointer array, and each input is pulled once
    // per call.
    const int inputs = std::min(kSignals * channels_, kMaxInputs);
    for (int i = 0; i < inputs; ++i)
        in[i] = pullInput(i).data();

    int pos = 0;
    // Copies in pieces that end at block boundaries. Example: with blockLength 256, fill_ 200 and
    // n 128, 56 samples complete the frame, which is queued, and the remaining 72 start a new one.
    while (pos < n) {
        if (current_ < 0) {
            uint32_t frame;
            if (!free_.pop(frame)) {
                if (overflowMode_.load(std::memory_order_relaxed)) {
                    overflow_.store(true, std::memory_order_release);
                    return;
                }
                // The newest audio replaces the oldest; with none filled the consumer holds them all.
                if (!filled_.pop(frame)) return;
            }
            current_ = int32_t(frame);
            fill_ = 0;
        }
        const int k = std::min(n - pos, blockLength_ - fill_);
        for (int i = 0; i < inputs; ++i)
            std::memcpy(slot(uint32_t(current_), i / channels_, i % channels_) + fill_, in[i] + pos,
                        size_t(k) * sizeof(float));
        fill_ += k;
        pos += k;
        if (fill_ == blockLength_) {
            // The sequence number is stored before the frame is queued; the first block gets 1.
            sequence_[size_t(current_)].store(++nextSequence_, std::memory_order_relaxed);
            filled_.push(uint32_t(current_));
            current_ = -1;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Consumer

void RealTimeAudioBuffer::consumerLock() {
    VIREO_MAIN_THREAD();
    // For nested locks, only the first collects. taken_ stops at its reserved capacity, which is
    // the pool size.
    if (lockCount_++ > 0) return;
    uint32_t frame;
    while (taken_.size() < taken_.capacity() && filled_.pop(frame))
        taken_.push_back(frame);
    // Clearing the flag here is what lets the producer resume.
    if (overflow_.exchange(false, std::memory_order_acq_rel)) {
        // The producer stopped for lack of blocks: these end in a gap, so they are not shown.
        for (uint32_t f : taken_)
            free_.push(f);
        taken_.clear();
        return;
    }
    // Keep the newest run of consecutive blocks (the producer may have taken back one in between).
    size_t first = taken_.size();
    // Walks back from the newest block while each number is one more than the one before. Example:
    // numbers 5, 6, 9, 10, 11 leave first at 2, which keeps 9, 10, 11 and frees 5 and 6.
    while (first > 1 && sequence_[taken_[first - 1]].load(std::memory_order_relaxed) ==
                            sequence_[taken_[first - 2]].load(std::memory_order_relaxed) + 1)
        --first;
    if (first > 0) --first;
    if (first > 0) {
        for (size_t i = 0; i < first; ++i)
            free_.push(taken_[i]);
        taken_.erase(taken_.begin(), taken_.begin() + std::ptrdiff_t(first));
    }
}

void RealTimeAudioBuffer::consumerUnlock() {
    VIREO_CHECK(lockCount_ > 0);
    // An unmatched unlock changes nothing; only the last unlock frees the taken frames.
    if (lockCount_ <= 0 || --lockCount_ > 0) return;
    for (uint32_t f : taken_)
        free_.push(f);
    taken_.clear();
}

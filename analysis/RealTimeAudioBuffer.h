#pragma once
// The analyser's tap on the audio thread: copies the three analysed signals of every channel (before
// processing, after processing, side-chain) into fixed blocks and hands full blocks to the editor side
// through lock-free queues. A processor-graph element, pulled every generation as an active sink.
//
// Blocks. A pool of N frames, each holding one block (256 samples) of every signal and channel, with
// N = round(36 x max(rate / 96000, 1)) for the sample rate limited to 768000 (36 blocks of 256 cover the
// analyser's largest transform, 8192, plus 4 blocks). The pool is sized on the main thread (construction
// and sample-rate changes) for the worst case, and it only grows; the audio thread never allocates.
//
// Hand-over. Two queues of frame indices: free and filled. The producer fills the current frame and
// queues it as filled when full. When no free frame is left it either stops and raises the overflow flag
// (overflow mode, the default: the editor was away, the data has a gap) or takes back the oldest filled
// frame (the newest audio replaces the oldest). The consumer's first lock of a measurement dequeues every
// filled frame; when the overflow flag was raised those frames go straight back (they end in a gap);
// the last unlock returns the taken frames to the free queue.
//
// Threads: produce and reset run on the audio thread; the measurements' lock, unlock and reads run on one
// consumer thread (the main thread, under the adapter lock, for the analysis exchange); construction,
// inputs and sample-rate changes on the main thread while not processing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/BlockIndexQueue.h"
#include "base/Property.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/IAudioSource.h"
#include "framework/WaveProducer.h"

class RealTimeAudioBuffer : public wave::FilterBase {
public:
    // The analysed signals.
    enum Signal : int { kPre = 0, kPost = 1, kSideChain = 2 };
    static constexpr int kSignals = 3;
    // Samples per block: the smallest power of two not below 255.
    static constexpr int kDefaultBlockLength = 256;
    // Blocks per channel kept at 96 kHz and below: 8192 / 256 + 4.
    static constexpr int kDefaultReserve = 36;
    // Rate above which the pool grows no further.
    static constexpr float kMaxPoolRate = 768000.0f;

    // One signal of every channel, as the editor side reads it.
    class Measurement : public IAudioSource, public PropertyOwner {
    public:
        Measurement(RealTimeAudioBuffer& owner, int signal);

        // Whether this signal is wanted; the buffer runs while at least one is. Thread: audio (the
        // processor's parameter dispatch) or main while not processing.
        Property<bool> enabled;

        int signal() const noexcept { return signal_; }

        // The first lock of any measurement of the buffer collects the filled blocks; the last unlock
        // hands them back. Thread: consumer.
        void lock() override;
        void unlock() override;
        int32_t samplesPerBlock() const override;
        const float* samples(int32_t block, int32_t channel) const override;
        int32_t blocksTaken() const override;
        int32_t channelCount() const override;

        void propertyChanged(AbstractProperty* which) override;

    private:
        RealTimeAudioBuffer& owner_;
        int signal_;
    };

    // blockLength: rounded up to a power of two (at least 4); reserve: blocks per channel at 96 kHz.
    // Thread: main.
    RealTimeAudioBuffer(wave::Environment* env, int channels, int blockLength = kDefaultBlockLength - 1,
                        int reserve = kDefaultReserve);
    ~RealTimeAudioBuffer() override;

    int channels() const noexcept { return channels_; }
    int blockLength() const noexcept { return blockLength_; }
    // Frames in the pool (each a block of every signal and channel).
    int poolFrames() const noexcept { return poolFrames_; }
    Measurement& measurement(int signal) noexcept { return *measurements_[size_t(signal)]; }

    // The producer whose output is `signal` of `channel` (null reads silence). Thread: main.
    void setSignalInput(int signal, int channel, wave::Producer* input) noexcept;

    // Overflow mode (default on): with no free block, stop until the consumer collects, instead of
    // overwriting the oldest block. Thread: main.
    void setOverflowMode(bool stopWhenFull) noexcept { overflowMode_.store(stopWhenFull); }
    bool overflowMode() const noexcept { return overflowMode_.load(); }
    // Whether the producer stopped for lack of free blocks since the consumer last collected.
    bool overflowed() const noexcept { return overflow_.load(std::memory_order_acquire); }
    // Whether at least one measurement is enabled. Thread: the thread that sets the switches.
    bool running() const noexcept { return running_.load(std::memory_order_relaxed); }

    // Pauses the producer while the processor's count of frames since the editor last collected
    // analysis results is at its cap (no copying while nobody reads). Null: never paused.
    // Thread: main, before processing.
    void setCollectionClock(const GenericPluginProcessor* processor) noexcept { clock_ = processor; }

    // Returns every filled and partly filled block to the free queue. Thread: audio.
    void reset() noexcept override;
    // Grows the pool for the new rate. Thread: main, not while processing.
    void sampleRateChanged(float sampleRate) override;

    // Frames the pool holds at a sample rate (Hz).
    static int framesForRate(int reserve, float sampleRate) noexcept;

protected:
    // Copies n samples of every signal and channel. Thread: audio.
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    friend class Measurement;
    float* slot(uint32_t frame, int signal, int channel) noexcept;
    const float* slot(uint32_t frame, int signal, int channel) const noexcept;
    void allocatePool(int frames);
    void consumerLock();
    void consumerUnlock();
    void measurementSwitched();

    int channels_;
    int blockLength_;
    int reserve_;
    int poolFrames_ = 0;
    wave::AlignedBuffer<float> pool_;
    // Per frame, the running number of the block it holds (written before the frame is queued as
    // filled): a read keeps only its newest run of consecutive blocks, so a block the producer took back
    // while the reader was collecting never leaves a hidden hole inside one read.
    std::unique_ptr<std::atomic<uint64_t>[]> sequence_;
    uint64_t nextSequence_ = 0;
    BlockIndexQueue free_;
    BlockIndexQueue filled_;
    std::vector<std::unique_ptr<Measurement>> measurements_;

    // Producer state (audio thread).
    int32_t current_ = -1;
    int fill_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<bool> resetPending_{false};
    const GenericPluginProcessor* clock_ = nullptr;

    std::atomic<bool> overflow_{false};
    std::atomic<bool> overflowMode_{true};

    // Consumer state.
    int lockCount_ = 0;
    std::vector<uint32_t> taken_;
};

#pragma once
// The model's copy of one audio source of the processor (pre-EQ, post-EQ or side-chain audio for the
// editor's analyser). The analysis exchange appends the blocks the processor handed over since the last
// collection to a ring of whole blocks; the editor's analyser reads the blocks that arrived since its
// previous read through the IAudioSource interface.
//
// The ring holds the fewest whole blocks that cover a quarter of a second at the model's sample rate.
// When more blocks arrive between two reads than the ring holds, the reader gets the newest ring-full
// (counting by a running total, not by the ring positions alone, so an overrun never looks like an
// empty or short read).
//
// Thread: main (the exchange runs under the adapter lock on the main thread; the editor reads there).

#include <cstdint>
#include <vector>

#include "framework/AnalysisStream.h"
#include "framework/IAudioSource.h"

class AudioSourceProxy : public IAudioSource {
public:
    // Largest block format accepted from the exchange.
    static constexpr int32_t kMaxChannels = 64;
    static constexpr int32_t kMaxBlockLength = 65536;

    // Sets the block format (channels, samples per block) and re-sizes for the rate in Hz.
    void setFormat(int32_t channels, int32_t blockLength, float sampleRate);
    // Re-sizes for a new rate: blocks = ceil(floor(rate / 4) / blockLength), history = blockLength x
    // blocks x channels samples; the ring restarts empty.
    void resize(float sampleRate);

    // Reads one source record of the exchange (channel count, block count, samples per block, then the
    // samples block by block, channel by channel) and appends the blocks. A changed format re-sizes
    // the ring first. False when the record is malformed or cut short (nothing further can be read).
    bool receive(AnalysisReader& reader, float sampleRate);

    // For a caller that last saw `lastTotal` blocks in all: how many arrived since (at most the ring's
    // capacity), with the ring index of the first of them in `first`. Updates lastTotal.
    int32_t newBlocksSince(int64_t& lastTotal, int32_t& first) const noexcept;

    int32_t channels() const noexcept { return channels_; }
    int32_t blockLength() const noexcept { return blockLength_; }
    // Ring capacity in blocks.
    int32_t blocks() const noexcept { return blocks_; }
    const std::vector<float>& history() const noexcept { return history_; }
    int32_t writeBlock() const noexcept { return writeBlock_; }
    // Blocks received since the last format change.
    int64_t blockTotal() const noexcept { return blockTotal_; }
    // Samples of ring block i for channel c (i taken modulo the capacity); null when empty.
    const float* ringBlock(int32_t i, int32_t channel) const noexcept;

    // ---- IAudioSource: the blocks since the previous unlock.
    void lock() override {}
    // Marks everything received so far as read.
    void unlock() override;
    int32_t samplesPerBlock() const override { return blockLength_; }
    const float* samples(int32_t block, int32_t channel) const override;
    int32_t blocksTaken() const override;
    int32_t channelCount() const override { return channels_; }

private:
    int32_t channels_ = 0;
    int32_t blockLength_ = 0;
    int32_t blocks_ = 0;
    std::vector<float> history_;
    int32_t writeBlock_ = 0;
    int64_t blockTotal_ = 0;
    int64_t readTotal_ = 0; // blockTotal_ at the last unlock
};

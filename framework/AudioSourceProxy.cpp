/*
 * Keeps a ring of received audio blocks and running totals that tell two kinds of reader what is
 * new. newBlocksSince serves callers that hold their own total, while unlock and samples serve the
 * IAudioSource reader through readTotal_. Every format or rate change goes through resize, which
 * empties the ring and zeroes all three counters.
 */
#include "framework/AudioSourceProxy.h"

#include <algorithm>

void AudioSourceProxy::setFormat(int32_t channels, int32_t blockLength, float sampleRate) {
    channels_ = std::clamp(channels, 0, kMaxChannels);
    blockLength_ = std::clamp(blockLength, 0, kMaxBlockLength);
    resize(sampleRate);
}

void AudioSourceProxy::resize(float sampleRate) {
    writeBlock_ = 0;
    blockTotal_ = 0;
    readTotal_ = 0;
    if (blockLength_ <= 0 || channels_ <= 0 || !(sampleRate > 0.0f)) {
        blocks_ = 0;
        history_.clear();
        return;
    }
    // Example: 48000 Hz gives quarter 12000; with 512-sample blocks, (12000 + 511) / 512 = 24
    // blocks. Rates are capped at 1e7 first, and at least one block is kept.
    const int64_t quarter = int64_t(std::min(sampleRate, 1.0e7f) / 4.0f); // fraction dropped
    blocks_ = int32_t(std::max<int64_t>((quarter + blockLength_ - 1) / blockLength_, 1));
    history_.assign(size_t(blockLength_) * size_t(blocks_) * size_t(channels_), 0.0f);
}

bool AudioSourceProxy::receive(AnalysisReader& reader, float sampleRate) {
    int32_t channels = 0, count = 0, length = 0;
    if (!reader.readInt32(channels) || !reader.readInt32(count) || !reader.readInt32(length)) return false;
    if (channels < 0 || channels > kMaxChannels || length < 0 || length > kMaxBlockLength || count < 0)
        return false;
    const uint64_t perBlock = uint64_t(channels) * uint64_t(length);
    // Checks the whole record's size before touching the ring, so a cut-short record leaves the
    // ring unchanged. The product is 64-bit and cannot wrap within these limits.
    if (perBlock * uint64_t(count) * sizeof(float) > reader.remaining()) return false;
    if (channels != channels_ || length != blockLength_) setFormat(channels, length, sampleRate);
    for (int32_t b = 0; b < count; ++b) {
        // With no ring (zero channels, length or rate) the samples are still consumed, so the
        // records that follow stay aligned.
        if (blocks_ <= 0) {
            if (!reader.readFloats(nullptr, size_t(perBlock))) return false;
            continue;
        }
        float* dst = history_.data() + size_t(writeBlock_) * size_t(perBlock);
        if (!reader.readFloats(dst, size_t(perBlock))) return false;
        writeBlock_ = (writeBlock_ + 1) % blocks_;
        ++blockTotal_;
    }
    return true;
}

int32_t AudioSourceProxy::newBlocksSince(int64_t& lastTotal, int32_t& first) const noexcept {
    // A caller ahead of the total saw an older ring (the format changed): everything is new.
    const int64_t since = lastTotal > blockTotal_ ? blockTotal_ : blockTotal_ - lastTotal;
    const int32_t count = int32_t(std::min<int64_t>(since, blocks_));
    // Steps back count blocks from the write position, and the double modulo keeps the result
    // non-negative. Example: writeBlock 2, count 5, capacity 24 gives 21.
    first = blocks_ > 0 ? ((writeBlock_ - count) % blocks_ + blocks_) % blocks_ : 0;
    lastTotal = blockTotal_;
    return count;
}

const float* AudioSourceProxy::ringBlock(int32_t i, int32_t channel) const noexcept {
    if (blocks_ <= 0 || channel < 0 || channel >= channels_) return nullptr;
    const int32_t b = ((i % blocks_) + blocks_) % blocks_;
    return history_.data() + (size_t(b) * size_t(channels_) + size_t(channel)) * size_t(blockLength_);
}

void AudioSourceProxy::unlock() {
    readTotal_ = blockTotal_;
}

int32_t AudioSourceProxy::blocksTaken() const {
    const int64_t since = readTotal_ > blockTotal_ ? blockTotal_ : blockTotal_ - readTotal_;
    return int32_t(std::min<int64_t>(since, blocks_));
}

const float* AudioSourceProxy::samples(int32_t block, int32_t channel) const {
    const int32_t taken = blocksTaken();
    if (block < 0 || block >= taken) return nullptr;
    // Block 0 is the oldest taken block, found by counting back taken blocks from the write
    // position; ringBlock wraps the negative index.
    return ringBlock(writeBlock_ - taken + block, channel);
}

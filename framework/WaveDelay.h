#pragma once
// Delay lines of the processing graph.
//
// The ring holds the smallest power of two of samples not below maxDelay + maxBlockLength + 1, so a
// block written and then read back at any delay up to maxDelay (and one more sample for linear
// interpolation) never touches samples that were overwritten. A read of samples that were never
// written returns 0. Reads follow the write of the same block: delay 0 gives the block just written.

#include <cstdint>

#include "framework/WaveBlock.h"
#include "framework/WaveEnvironment.h"
#include "framework/WaveProducer.h"

namespace wave {

// Ring bookkeeping shared by delay lines: size, mask, write position and how much was written.
class AbstractDelay : public Component, public DynamicMaxBlockSizeListener {
public:
    // maxDelay in samples (clamped to 0 or more); registered with env, which resets it with the graph
    // and tells it of block-length changes. Thread: main.
    AbstractDelay(Environment* env, int maxDelay);
    // A free-standing line that no graph resets; its owner forwards block-length changes. Thread: main.
    AbstractDelay(int maxDelay, int maxBlockLength);
    ~AbstractDelay() override;

    int maxDelay() const noexcept { return maxDelay_; }
    // Re-sizes and clears the ring when the maximum delay changes. Thread: main.
    void setMaxDelay(int maxDelay);
    // Ring length in samples (a power of two). Thread: any.
    int ringSize() const noexcept { return static_cast<int>(mask_ + 1); }
    // Samples written since creation or the last reset. Thread: audio.
    int64_t written() const noexcept { return written_; }

    // Keeps the newest samples and the write position consistent in a ring of the new size.
    void maxBlockSizeChanged(int maxBlockLength) override;

protected:
    // Moves the ring to `newSize` samples, keeping the newest `keep` samples in time order ending at
    // the new write position `keep & (newSize - 1)`.
    virtual void rebuild(uint32_t newSize, uint32_t keep) = 0;
    uint32_t ringSizeFor(int maxDelay, int maxBlockLength) const noexcept;

    int maxDelay_;
    int maxBlockLength_;
    uint32_t mask_ = 0;
    uint32_t writePos_ = 0;
    int64_t written_ = 0;
};

// A delay line of 32-bit float samples.
class Delay : public AbstractDelay {
public:
    Delay(Environment* env, int maxDelay);
    Delay(int maxDelay, int maxBlockLength);

    // Appends n samples. Thread: audio.
    void write(const float* in, int n) noexcept;
    // Reads the n samples of the last written block delayed by `delay` samples (clamped to
    // 0 .. maxDelay). Thread: audio.
    void read(float* out, int n, int delay) const noexcept;
    // As read, with a per-sample fractional delay (clamped to 0 .. maxDelay); linear interpolation
    // between the two neighbouring samples. Thread: audio.
    void readFractional(float* out, int n, const float* delays) const noexcept;
    // Clears the history. Thread: audio.
    void reset() noexcept override;

protected:
    void rebuild(uint32_t newSize, uint32_t keep) override;

private:
    float sampleAt(int64_t index) const noexcept;

    AlignedBuffer<float> ring_;
};

// A filter whose output is its input delayed by a Delay.
class DelayFilterBase : public FilterBase {
public:
    DelayFilterBase(Environment* env, int maxDelay);
    void setInput(Producer* p) noexcept { Consumer::setInput(0, p); }
    Delay& delayLine() noexcept { return delay_; }

protected:
    Delay delay_;
};

// Delays its input by a whole number of samples.
class DelayFilter : public DelayFilterBase {
public:
    // delay in samples; the line is built for exactly that much. Thread: main.
    DelayFilter(Environment* env, int delay);
    int delay() const noexcept { return delaySamples_; }
    // Changes the delay; a longer delay than built re-sizes (and clears) the line. Thread: main.
    void setDelay(int delay);

protected:
    void produce(BasicBlock<float>& out, int n) noexcept override;

private:
    int delaySamples_;
};

} // namespace wave

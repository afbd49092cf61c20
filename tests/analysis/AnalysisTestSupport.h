#pragma once
// Helpers of the analysis tests: a millisecond clock the test moves by hand, an audio source fed block
// by block, and test signals.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/IntervalTimer.h"
#include "framework/IAudioSource.h"

namespace analysis_test {

constexpr double kPi = 3.14159265358979323846;

// A stopwatch whose time only moves when the test says so. The shared clock outlives the timer handed
// to the object under test.
class ManualClock {
public:
    class Timer : public IntervalTimer {
    public:
        explicit Timer(ManualClock& clock) : clock_(clock), start_(clock.now) {}
        uint32_t elapsed() const override { return clock_.now - start_; }
        uint32_t restart() override { return start_ = clock_.now; }

    private:
        ManualClock& clock_;
        uint32_t start_;
    };

    std::unique_ptr<IntervalTimer> timer() { return std::make_unique<Timer>(*this); }
    void advance(uint32_t ms) { now += ms; }

    uint32_t now = 1000;
};

// An audio source that hands out the blocks pushed since its last unlock (like the model's record).
class BlockFeed : public IAudioSource {
public:
    BlockFeed(int channels, int blockLength) : channels_(channels), length_(blockLength) {}

    // Appends whole blocks from per-channel signals (the length is cut to whole blocks).
    void push(const std::vector<std::vector<float>>& channels) {
        const size_t frames = channels.front().size() / size_t(length_) * size_t(length_);
        for (size_t at = 0; at < frames; at += size_t(length_)) {
            std::vector<float> block(size_t(channels_) * size_t(length_));
            for (int c = 0; c < channels_; ++c)
                for (int i = 0; i < length_; ++i)
                    block[size_t(c) * size_t(length_) + size_t(i)] = channels[size_t(c)][at + size_t(i)];
            pending_.push_back(std::move(block));
        }
    }
    void push(const std::vector<float>& mono) {
        push(std::vector<std::vector<float>>(size_t(channels_), mono));
    }

    void lock() override {
        if (locks_++ == 0) taken_.swap(pending_);
    }
    void unlock() override {
        if (--locks_ == 0) taken_.clear();
    }
    int32_t samplesPerBlock() const override { return length_; }
    const float* samples(int32_t block, int32_t channel) const override {
        return taken_[size_t(block)].data() + size_t(channel) * size_t(length_);
    }
    int32_t blocksTaken() const override { return locks_ > 0 ? int32_t(taken_.size()) : 0; }
    int32_t channelCount() const override { return channels_; }

private:
    int channels_;
    int length_;
    int locks_ = 0;
    std::vector<std::vector<float>> pending_, taken_;
};

inline std::vector<float> sine(size_t frames, double cyclesPerSample, double amplitude, double phase = 0.0) {
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = float(amplitude * std::sin(2.0 * kPi * cyclesPerSample * double(i) + phase));
    return x;
}

inline double db(double linear) {
    return 20.0 * std::log10(std::max(linear, 1e-30));
}

} // namespace analysis_test

#pragma once
// The editor's spectrum analyser: turns the blocks of three audio sources (pre, post and side-chain, as
// the model's audio-source records hold them) into one magnitude spectrum per source.
//
// Method. Every source channel (up to two) feeds a ring of the allocated transform size (8192 samples);
// the rings share one write position. Every hop of n/4 samples (75% overlap) a frame is computed per
// source: the last n samples of each channel, Kaiser-windowed for 120 dB side lobes, real FFT of n
// points, magnitudes scaled by 2/Σw so a sine of amplitude a shows a at its bin. A read shows, per bin,
// the maximum over the channels and over every frame computed since the previous read.
//
// History. When more than 3·T ms pass without a computed frame (T = max(n, 8192)·1000/44100 in whole
// milliseconds, limited to 20..500; 555 ms for every size up to 8192), the next analysis starts from an
// empty history instead of joining old and new audio. Until the rings have been filled once, the
// missing part of a window reads zeros.
//
// Threads: everything on the editor's thread (main). The analysis runs inside the first lock of any
// output; sources are locked only for the duration of that analysis.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/IntervalTimer.h"
#include "base/Property.h"
#include "dsp/FFT.h"
#include "framework/IAudioSource.h"
#include "framework/SpectrumSource.h"

class RealTimeFrequencyAnalyzer : public PropertyOwner {
public:
    static constexpr int kOutputs = 3;
    static constexpr int kChannels = 2;
    // Side-lobe level of the Kaiser window, dB.
    static constexpr float kWindowSideLobes = 120.0f;
    // Smallest transform size used.
    static constexpr int kMinSize = 16;

    // One analysed signal: the spectrum of its audio source.
    class SpectrumMeasurement : public SpectrumSource {
    public:
        explicit SpectrumMeasurement(RealTimeFrequencyAnalyzer& owner) : owner_(owner) {}

        // The audio source analysed (not owned; null detaches). Thread: main.
        void setSource(IAudioSource* source) noexcept { source_ = source; }
        IAudioSource* source() const noexcept { return source_; }

        // The first lock of any output runs the analysis of new blocks.
        void lock() override { owner_.lock(); }
        void unlock() override { owner_.unlock(); }
        // Magnitudes (linear amplitude) of bins 0 .. size()/2.
        const float* data() const override { return magnitudes_.data(); }
        // The current transform size n.
        int32_t size() const override { return owner_.transformSize_; }
        int32_t frameCounter() const override { return frames_; }

    private:
        friend class RealTimeFrequencyAnalyzer;
        RealTimeFrequencyAnalyzer& owner_;
        IAudioSource* source_ = nullptr;
        std::vector<float> magnitudes_;
        int32_t frames_ = 0;
    };

    // The allocated size is the larger of the two sizes (rounded up to a power of two); the requested
    // size starts there. timer: the millisecond clock of the history rule (null: the system's
    // stopwatch). Thread: main.
    RealTimeFrequencyAnalyzer(int sizeA, int sizeB, std::unique_ptr<IntervalTimer> timer = nullptr);
    ~RealTimeFrequencyAnalyzer() override;

    // The requested transform size ("Analyzer Resolution": 1024, 2048, 4096, 8192); rounded up to a
    // power of two and limited to kMinSize .. allocatedSize() when used.
    Property<int> requestedSize;

    SpectrumMeasurement& output(int i) noexcept { return *outputs_[size_t(i)]; }
    int allocatedSize() const noexcept { return allocated_; }
    // The size of the current transform (changes at the next analysis after a request).
    int transformSize() const noexcept { return transformSize_; }
    // Milliseconds without a computed frame after which the history is discarded.
    int staleHistoryMilliseconds() const noexcept;

    // Nested; the first lock analyses the blocks that arrived. Thread: main.
    void lock();
    void unlock();

    // Frequency in Hz of bin k at a sample rate, for the current size.
    double binFrequency(int k, double sampleRate) const noexcept;

private:
    void analyze();
    void discardHistory() noexcept;
    void computeFrames(bool first) noexcept;

    int allocated_;
    int transformSize_;
    FFT fft_;
    std::unique_ptr<IntervalTimer> timer_;
    std::array<std::unique_ptr<SpectrumMeasurement>, kOutputs> outputs_;
    std::array<std::vector<float>, kOutputs * kChannels> rings_;
    std::vector<float> work_;
    int writePosition_ = 0;
    bool wrapped_ = false;
    int lockCount_ = 0;
};

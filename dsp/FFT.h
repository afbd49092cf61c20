#pragma once
// The transform object: a fast Fourier transform of power-of-two size with its window.
//
// Real transforms work in place on the split layout of N floats: the real part of bin k (0 ≤ k ≤ N/2) at
// index k and the negated imaginary part of bin k (1 ≤ k ≤ N/2 − 1) at index N/2 + k, bins in ascending
// order. With the usual convention X[k] = Σ x[n]·e^(−j2πkn/N), index N/2 + k holds −Im X[k]. The inverse is
// unnormalised: x[n] = Σ over all N bins of X[k]·e^(+j2πkn/N), i.e. N times the signal.
//
// Method: the N real samples are read as N/2 complex points (even samples real, odd samples imaginary),
// transformed by an iterative radix-4 FFT (one radix-2 pass when log2(N/2) is odd) on separate real and
// imaginary arrays, four butterflies at a time in SSE2, and split into the real spectrum by one twiddled
// post-processing pass. The forward transform starts with the N-point bit-reversal permutation, which at
// the same time separates even and odd samples; the inverse ends with it. Decimation in time forward,
// decimation in frequency inverse, so neither needs a second permutation.
//
// Granular use: every transform is a fixed list of stages (permutation, passes, post-processing), each a
// loop over equal items with a cost in work units. A Job may be advanced by any number of units; it runs
// the whole items that the accumulated units pay for and carries the rest, so a long transform can be
// spread over many audio blocks (GranularTask, FFTTask).
//
// Twiddle tables depend only on the pass, not on the size; they are shared by every transform object of the
// process (built on the main thread, read-only afterwards).

#include <cstdint>
#include <memory>
#include <vector>

class FFT {
public:
    // Window kinds. Each window of N points is the first N of a span of M = N + 1 points (periodic).
    enum class WindowType : int { Rectangular = 0, Hann = 1, Hamming = 2, Kaiser = 3 };

    static constexpr int kMinSize = 4;
    static constexpr int kMaxSize = 1 << 21;

    // Shared twiddle table of one pass (opaque outside the transform).
    struct Twiddles;

    // Granular transform kinds.
    enum class Operation : std::uint8_t {
        Forward,           // real time signal → split spectrum, in place
        ForwardFromHalves, // real signal read from two halves (low, high; a null half reads as zeros) → data
        Inverse,           // split spectrum → N × real signal, in place
    };

    // One transform in progress. Plain data: owners keep it between audio blocks.
    struct Job {
        Operation operation = Operation::Forward;
        float* data = nullptr;
        const float* low = nullptr;
        const float* high = nullptr;
        int stage = 0;
        std::int64_t item = 0;
        std::int64_t credit = 0;
    };

    // size: the smallest power of two not below the request, limited to [kMinSize, kMaxSize]. Allocates the
    // window and takes the shared twiddle tables. Thread: main.
    explicit FFT(int size, WindowType window = WindowType::Hann, float windowParameter = 60.0f);
    ~FFT();
    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    // Rebuilds tables and window for another size. Thread: main.
    void resize(int size);
    // Recomputes the window (type, and attenuation in dB for Kaiser). Thread: main.
    void setWindow(WindowType type, float parameter);

    int size() const noexcept { return size_; }
    int log2Size() const noexcept { return log2Size_; }
    float inverseSize() const noexcept { return inverseSize_; }
    const float* window() const noexcept { return window_.data(); }
    WindowType windowType() const noexcept { return windowType_; }
    float windowParameter() const noexcept { return windowParameter_; }
    // 2/Σw: scales a windowed spectrum's magnitudes to the amplitude of a sine.
    float windowCorrection() const noexcept { return windowCorrection_; }

    // Real transforms of size() samples. Thread: any (the object is read-only).
    void forward(float* data) const noexcept;
    void forward(const float* low, const float* high, float* spectrum) const noexcept;
    void inverse(float* data) const noexcept;

    // Complex transforms of size() points on separate real and imaginary arrays, in place; the inverse is
    // unnormalised. Thread: any.
    void forwardComplex(float* re, float* im) const noexcept;
    void inverseComplex(float* re, float* im) const noexcept;

    // Granular transforms. begin() prepares a job; advance() performs up to `units` further work units
    // (plus any carried remainder) and returns true once the transform is complete; complete() finishes it.
    // Thread: any, one thread per job.
    Job begin(Operation operation, float* data, const float* low = nullptr,
              const float* high = nullptr) const noexcept;
    std::int64_t workUnits(Operation operation) const noexcept;
    bool advance(Job& job, std::int64_t units) const noexcept;
    void complete(Job& job) const noexcept;

    // Bytes of the twiddle tables currently alive (shared by every transform object of the process).
    // Thread: main.
    static std::size_t sharedTableBytes();

    // Window value for n of a span of m points (exposed for tests and for kernels that need other
    // lengths). Thread: any.
    static double windowValue(WindowType type, float parameter, int n, int m) noexcept;

private:
    enum class StageKind : std::uint8_t { Permute, PermuteFrom, Radix2, Dit4, Dif4, Post, Pre };
    struct Stage {
        StageKind kind;
        int q; // quarter span of radix-4 passes
        std::int64_t items;
        std::int64_t unitsPerItem;
    };

    static std::shared_ptr<const Twiddles> sharedTwiddles(int log2Quarter);
    void buildStages();
    void runStage(const Stage& stage, const Job& job, std::int64_t begin, std::int64_t end) const noexcept;
    const std::vector<Stage>& stagesFor(Operation operation) const noexcept;
    const float* twiddles(int q) const noexcept;

    // Passes over split complex arrays of m points.
    void permute(float* a, int bits, std::int64_t begin, std::int64_t end) const noexcept;
    void permuteFrom(const float* low, const float* high, float* dst, int bits, std::int64_t begin,
                     std::int64_t end) const noexcept;
    static void radix2(float* re, float* im, std::int64_t begin, std::int64_t end) noexcept;
    void dit4(float* re, float* im, int q, std::int64_t begin, std::int64_t end) const noexcept;
    void dif4(float* re, float* im, int q, std::int64_t begin, std::int64_t end) const noexcept;
    void post(float* data, std::int64_t begin, std::int64_t end) const noexcept;
    void pre(float* data, std::int64_t begin, std::int64_t end) const noexcept;
    void complexPasses(float* re, float* im, int m, bool inverse) const noexcept;

    int size_ = 0;
    int log2Size_ = 0;
    float inverseSize_ = 1.0f;
    std::vector<std::shared_ptr<const Twiddles>> twiddles_; // by log2 of the quarter span
    std::vector<Stage> forwardStages_;
    std::vector<Stage> forwardFromStages_;
    std::vector<Stage> inverseStages_;
    std::int64_t forwardUnits_ = 0;
    std::int64_t forwardFromUnits_ = 0;
    std::int64_t inverseUnits_ = 0;
    std::vector<float> window_;
    WindowType windowType_ = WindowType::Hann;
    float windowParameter_ = 60.0f;
    float windowCorrection_ = 1.0f;
};

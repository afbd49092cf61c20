#pragma once
// Partitioned FFT convolution with a fixed latency, for the natural-phase and linear-phase modes.
//
// Levels. A kernel of N taps is split into levels of growing partition size (Convolver::levelStructure): the
// first level uses partitions of B/2 samples (B = the convolver's first block, 64 or 1024) and covers the
// head of the kernel; each further level uses partitions eight times larger and starts at a kernel offset
// of twice its partition, which absorbs its own delay. Every level is a uniformly partitioned overlap-save
// convolution: when P new input samples are complete, they are transformed (with the previous P) into the
// level's ring of input spectra, multiplied with the kernel's partition spectra, summed and transformed
// back; the last P samples are the level's output for the next period. The three steps of a period run as
// one GranularTaskSequence spread over the following P samples, so no block pays for a whole transform.
// A level therefore delays by 2P; the first level's 2P is B, the larger levels read the input delayed by B,
// and the sum of the levels is the kernel applied with a latency of exactly B samples.
//
// Kernels. Convolver::Kernel<float> keeps a ring of four spectrum sets (every partition of every level).
// When marked changed it transforms its time-domain kernel into a free set by a granular task sequence
// whose deadline spaces switches by at least N/4 samples (rounded up to whole partitions of the largest
// level) and is long enough that the rebuild costs no more per sample than 80 % of the steady convolution,
// so that no block does more than about twice the work of a steady one; on completion that set becomes the
// active one. Each level adopts the active set at its next
// period and crossfades from the set it used before over N/4 samples, computing both results meanwhile;
// a parameter change therefore never produces a discontinuity.
//
// Threads. Construction allocates everything (main thread); process, reset and the kernel's updates run on
// the audio thread and never allocate, lock or wait.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/FFT.h"
#include "dsp/FFTTask.h"
#include "dsp/GranularTask.h"

class Convolver {
public:
    // One level of the partition structure.
    struct Level {
        int partition;     // P, samples
        int transformSize; // 2P
        int partitions;    // number of partitions at this level
        int kernelOffset;  // first kernel tap this level covers
    };

    // Levels for a kernel of `kernelLength` taps and first block `firstBlock` (a power of two ≥ 8),
    // smallest first: d = B; while 32·d ≤ N, d = 8·d; the level has partitions of d/2; when B < d a level
    // for length d and block B covers the first d taps and this level starts after them.
    static std::vector<Level> levelStructure(int kernelLength, int firstBlock);

    class KernelBase;
    template <typename Sample> class Kernel;
    class Processor;
    template <typename Sample> class ProcessorImpl;

    // Binds to a kernel that must outlive the convolver (one convolver per kernel). Thread: main.
    explicit Convolver(Kernel<float>& kernel);
    ~Convolver();
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    // Filters n samples (any n ≥ 0; in and out may be the same buffer). Thread: audio.
    void process(const float* in, float* out, int n) noexcept;
    // Clears the input history, drops pending crossfades and restarts the period timing. Thread: audio.
    void reset() noexcept;

    // The convolver's own delay in samples (its first block B). A kernel centred at N/2 adds N/2.
    int latency() const noexcept { return firstBlock_; }
    Kernel<float>& kernel() const noexcept { return *kernel_; }
    int levelCount() const noexcept { return static_cast<int>(levels_.size()); }
    // Work units executed during the last process call (levels and kernel rebuild), for load tests.
    std::int64_t lastWorkUnits() const noexcept { return lastWork_; }
    // Heap bytes held by the convolver (not counting the kernel).
    std::size_t memoryBytes() const noexcept;

private:
    Kernel<float>* kernel_;
    int firstBlock_;
    std::vector<std::unique_ptr<ProcessorImpl<float>>> levels_;
    std::vector<float> delayLine_; // B samples: the larger levels read the input delayed by B
    std::vector<float> delayed_;   // one chunk of delayed input
    int delayPos_ = 0;
    std::int64_t time_ = 0;
    std::int64_t lastWork_ = 0;
};

// The kernel's spectra and the scheduling of their updates; independent of the sample type.
class Convolver::KernelBase {
public:
    static constexpr int kSpectrumSets = 4;

    // Thread: main.
    KernelBase(int kernelLength, int firstBlock);
    virtual ~KernelBase();
    KernelBase(const KernelBase&) = delete;
    KernelBase& operator=(const KernelBase&) = delete;

    int length() const noexcept { return length_; }
    int firstBlock() const noexcept { return firstBlock_; }
    const std::vector<Level>& levels() const noexcept { return levels_; }
    // Crossfade length: N/4 rounded up to whole partitions of the largest level.
    int crossfadeLength() const noexcept { return crossfade_; }

    // Requests a rebuild from the current time-domain kernel (or response source). A request during a
    // rebuild is kept and served by the next rebuild, which starts as soon as this one is active, so
    // continuous changes still give a new kernel every N/4 samples. Thread: audio.
    void markChanged() noexcept { changed_ = true; }
    bool changePending() const noexcept { return changed_; }
    bool rebuilding() const noexcept { return building_; }
    // Index of the active spectrum set, or −1 before the first kernel is ready.
    int activeSet() const noexcept { return active_; }
    std::int64_t switchCount() const noexcept { return switches_; }

    // Called by the convolver once per block of n samples starting at stream time t: starts a pending
    // rebuild and runs the rebuild's share of work for the block. Returns the active set. Thread: audio.
    int update(std::int64_t time, int n) noexcept;
    // Completes a pending or running rebuild at once, ignoring the deadline (activation, tests).
    // Thread: main while the audio thread is stopped, or audio.
    void buildNow() noexcept;
    // The next rebuild follows a gap in processing (its deadline is one partition). Thread: audio.
    void restart() noexcept { started_ = false; }

    // Reference counts of the sets used by the convolver's levels. Thread: audio.
    void retain(int set) noexcept { ++references_[static_cast<std::size_t>(set)]; }
    void release(int set) noexcept { --references_[static_cast<std::size_t>(set)]; }

    // Work units executed by the last update().
    std::int64_t lastWorkUnits() const noexcept { return lastWork_; }
    // Work units per sample of the steady convolution with this kernel (all levels).
    double convolutionWorkPerSample() const noexcept { return convolutionRate_; }
    // Heap bytes held by the kernel (spectra, buffers, tasks; shared FFT tables not counted).
    virtual std::size_t memoryBytes() const noexcept = 0;

protected:
    // Points the build tasks at spectrum set `set` before the sequence is reset. Thread: audio.
    virtual void prepareBuild(int set) noexcept = 0;
    int buildingSet() const noexcept { return buildingSet_; }
    void setConvolutionWorkPerSample(double units) noexcept { convolutionRate_ = units; }

    GranularTaskSequence sequence_;

private:
    bool startBuild(std::int64_t time, bool gap) noexcept;
    void activate(std::int64_t time) noexcept;

    int length_;
    int firstBlock_;
    std::vector<Level> levels_;
    int crossfade_ = 0;
    std::array<int, kSpectrumSets> references_{};
    int active_ = -1;
    int buildingSet_ = -1;
    bool changed_ = false;
    bool building_ = false;
    bool started_ = false;
    std::int64_t expected_ = 0;
    std::int64_t lastSwitch_ = 0;
    std::int64_t switches_ = 0;
    std::int64_t lastWork_ = 0;
    double convolutionRate_ = 0.0;
};

template <> class Convolver::Kernel<float> : public Convolver::KernelBase {
public:
    // Copies one partition of the time-domain kernel, scaled by 1/T, into the first half of a transform
    // buffer and clears the second half (zero padding). One granule per 16 samples.
    class StoreInputTask : public GranularTask {
    public:
        StoreInputTask(Kernel<float>& kernel, int level, int partition) noexcept;
        void run(std::int64_t first, std::int64_t count) noexcept override;
        std::int64_t computeGranuleCount() noexcept override;

    private:
        Kernel<float>& kernel_;
        int level_;
        int partition_;
    };

    // A kernel whose taps are written into timeDomain() by the owner. Thread: main.
    Kernel(int kernelLength, int firstBlock);
    ~Kernel() override;

    // The N kernel taps (followed by zeros up to the last partition). Write, then markChanged(); not while
    // a rebuild runs (it reads them). Thread: audio (or main before processing starts).
    float* timeDomain() noexcept { return timeDomain_.data(); }
    const float* timeDomain() const noexcept { return timeDomain_.data(); }
    // Spectrum of partition i of level l in set s (split layout, scaled by 1/T). Thread: audio.
    const float* spectrum(int set, int level, int partition) const noexcept;
    float* spectrum(int set, int level, int partition) noexcept;
    // The transform object of level l (shared with the convolver's level processor). Thread: any.
    const FFT& levelTransform(int level) const noexcept {
        return *transforms_[static_cast<std::size_t>(level)];
    }

    // Thread: any.
    std::size_t memoryBytes() const noexcept override;

protected:
    struct DeferTasks {};
    // For builders that put their own tasks before the partition transforms: call addPartitionTasks() last.
    // Thread: main.
    Kernel(int kernelLength, int firstBlock, DeferTasks);
    void addPartitionTasks();
    void prepareBuild(int set) noexcept override;

    std::vector<float> timeDomain_;

private:
    void allocate();

    std::vector<std::unique_ptr<FFT>> transforms_;
    std::vector<std::size_t> levelOffsets_; // offset of each level inside a set
    std::size_t setSize_ = 0;
    std::vector<float> spectra_;
    std::vector<std::unique_ptr<StoreInputTask>> storeTasks_;
    std::vector<std::unique_ptr<FFTCalculateTask<float>>> transformTasks_;
};

// One level's processing state; the interface the convolver drives.
class Convolver::Processor {
public:
    virtual ~Processor() = default;
};

template <> class Convolver::ProcessorImpl<float> : public Convolver::Processor {
public:
    // Thread: main.
    ProcessorImpl(Kernel<float>& kernel, int level);
    ~ProcessorImpl() override;

    int partition() const noexcept { return p_; }
    // Appends n input samples (n never crosses a period boundary). Thread: audio.
    void push(const float* in, int n) noexcept;
    // Adds the level's output for samples [offset, offset + n) of the current period. Thread: audio.
    void emit(float* out, int offset, int n) const noexcept;
    // Runs the period's work for n samples; returns the work units executed. Thread: audio.
    std::int64_t run(int n) noexcept;
    // Called when a period is complete: hands the finished output to emission and starts the next period.
    void boundary() noexcept;
    void reset() noexcept;
    std::size_t memoryBytes() const noexcept;

private:
    struct Emission {
        bool output = false; // a kernel was applied
        bool dual = false;   // crossfading from the previous set
        std::int64_t fadeBase = 0;
    };

    void startPeriod() noexcept;
    float* acc(int parity, int which) noexcept {
        return acc_.data() + static_cast<std::size_t>((parity * 2 + which) * t_);
    }
    const float* acc(int parity, int which) const noexcept {
        return acc_.data() + static_cast<std::size_t>((parity * 2 + which) * t_);
    }

    Kernel<float>& kernel_;
    int level_;
    int p_, t_, c_;
    int fadeLength_;
    const FFT& fft_;
    std::vector<float> segments_; // three input blocks of P
    std::vector<float> ring_;     // C input spectra of T
    std::vector<float> acc_;      // [parity][current, previous] × T
    std::array<Emission, 2> emission_{};
    std::int64_t block_ = 0; // index of the block being filled
    int fill_ = 0;
    int newest_ = -1; // ring slot of the newest spectrum
    int computing_ = 0;
    int current_ = -1, previous_ = -1; // kernel sets
    int dualLeft_ = 0;
    std::int64_t fadeIndex_ = 0;

    FFTCalculateTask<float> forward_;
    FFTMultiplyTask<float> multiply_, multiplyPrevious_;
    FFTCalculateInverseTask<float> inverse_, inversePrevious_;
    GranularTaskSequence sequence_{5};
};

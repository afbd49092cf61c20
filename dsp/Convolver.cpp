/*
 * Convolver::process cuts each call into chunks that end at the smallest level's period
 * boundaries. Each chunk goes to every level, the upper levels receiving it through a B-sample
 * delay line. The levels' finished outputs are summed, each level's granular work is advanced, and
 * periods are closed on the boundaries. Kernel rebuilds run through KernelBase::update once per
 * call: a changed kernel is transformed into a free spectrum set and then activated. Each
 * ProcessorImpl retains that set at its next period start and releases the set it faded out. The
 * spectrum sets, their reference counts and the active index are the state the kernel and the
 * processors share.
 */
#include "dsp/Convolver.h"

#include <algorithm>
#include <cstring>

#include "base/Check.h"

namespace {

// Doubles floor until it reaches v, stopping at 2^30; with a power-of-two floor the result is a
// power of two, so v = 100 with floor 8 gives 128 and any v ≤ 8 gives 8.
int powerOfTwoAtLeast(int v, int floor) {
    int p = floor;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// Rounds up for positive a and b, e.g. ceilDiv(10, 4) = 3; used wherever a count of whole
// partitions is needed.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// Largest share of the steady convolution work per sample that a kernel rebuild may add.
constexpr double kRebuildShare = 0.8;

// Counts capacity rather than size, so memory reports include reserved but unused elements.
template <typename T> std::size_t bytesOf(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

} // namespace

// ---- level structure ----

std::vector<Convolver::Level> Convolver::levelStructure(int kernelLength, int firstBlock) {
    const int b = powerOfTwoAtLeast(firstBlock, 8);
    const std::int64_t n = std::max(kernelLength, 1);
    std::int64_t d = b;
    // Trace with B = 64, N = 48000: d goes 64, 512, 4096 and stops because 32·4096 > 48000, so the
    // top level has P = 2048; the recursive call for length 4096 gives P = 256, which recurses for
    // length 512 and gives the base level P = 32.
    while (32 * d <= n)
        d *= 8;
    const int p = static_cast<int>(d / 2);
    std::vector<Level> levels;
    if (b < d) {
        levels = levelStructure(static_cast<int>(d), b);
        // The first d = 2P taps belong to the recursive levels, hence the offset 2P and two fewer
        // partitions: in the trace ceil(48000/2048) − 2 = 22 partitions from tap 4096 reach tap
        // 49152, and the middle level gets ceil(4096/256) − 2 = 14 from tap 512.
        levels.push_back({p, 2 * p, static_cast<int>(ceilDiv(n, p) - 2), 2 * p});
    } else {
        // Base level: d equals B, so P = B/2 and it covers the kernel from tap 0, e.g. 16
        // partitions of 32 for length 512.
        levels.push_back({p, 2 * p, static_cast<int>(ceilDiv(n, p)), 0});
    }
    return levels;
}

// ---- KernelBase ----

Convolver::KernelBase::KernelBase(int kernelLength, int firstBlock)
    : length_(std::max(kernelLength, 1)), firstBlock_(powerOfTwoAtLeast(firstBlock, 8)),
      levels_(levelStructure(length_, firstBlock_)) {
    VIREO_MAIN_THREAD();
    const std::int64_t top = levels_.back().partition;
    // N/4 rounded up to whole top partitions, at least one: 12000/2048 rounds up to 6, giving
    // 12288; as a multiple of every level's partition it spans a whole number of periods at each
    // level.
    crossfade_ = static_cast<int>(ceilDiv(std::max<std::int64_t>(length_ / 4, 1), top) * top);
    int partitions = 0;
    for (const Level& l : levels_)
        partitions += l.partitions;
    // Two entries per partition for the store and transform tasks that addPartitionTasks adds,
    // plus three.
    sequence_ = GranularTaskSequence(static_cast<std::size_t>(3 + 2 * partitions));
}

Convolver::KernelBase::~KernelBase() = default;

int Convolver::KernelBase::update(std::int64_t time, int n) noexcept {
    lastWork_ = 0;
    // A gap is the first call or a call whose time does not continue the previous one; it shortens
    // the next rebuild's deadline in startBuild.
    const bool gap = !started_ || time != expected_;
    started_ = true;
    expected_ = time + n;
    if (changed_ && !building_) startBuild(time, gap);
    if (building_) {
        const std::int64_t before = sequence_.workDone();
        // run returns true once the build is complete; the set then becomes active at this block's
        // start time, which later spaces the next switch.
        const bool done = sequence_.run(n);
        lastWork_ = sequence_.workDone() - before;
        if (done) activate(time);
    }
    return active_;
}

void Convolver::KernelBase::buildNow() noexcept {
    // Uses the expected next time with gap = true; the deadline is irrelevant because complete()
    // finishes everything, and if no set is free building_ stays false and nothing happens.
    if (changed_ && !building_) startBuild(expected_, true);
    if (!building_) return;
    sequence_.complete();
    activate(expected_);
}

bool Convolver::KernelBase::startBuild(std::int64_t time, bool gap) noexcept {
    // The next free set of the ring: not active, not used by a level (current or crossfading).
    int set = -1;
    for (int k = 1; k <= kSpectrumSets; ++k) {
        // Walks the four sets starting just after active_: with active_ = 2 the order is 3, 0, 1,
        // 2, and with no active set (−1) it is 0, 1, 2, 3.
        const int c = (std::max(active_, -1) + k + kSpectrumSets) % kSpectrumSets;
        if (c != active_ && references_[static_cast<std::size_t>(c)] == 0) {
            set = c;
            break;
        }
    }
    if (set < 0) return false; // stays pending until a crossfade releases a set
    changed_ = false;
    building_ = true;
    buildingSet_ = set;
    const std::int64_t p = levels_.back().partition;
    // After a gap, or with no kernel active yet, the new set is due within one top partition.
    std::int64_t deadline = p;
    if (!gap && active_ >= 0) {
        // A quarter of the kernel's top partitions, at least one: N = 48000, P = 2048 gives 24/4 =
        // 6 partitions, 12288 samples.
        const std::int64_t spread = p * std::max<std::int64_t>(ceilDiv(length_, p) / 4, 1);
        // What remains of N/4 (in whole partitions) since the last switch: 4000 samples after a
        // switch it is 12288 − 4000 = 8288, so the larger value, 12288, wins.
        const std::int64_t spacing = lastSwitch_ + ceilDiv(length_ / 4, p) * p - time;
        deadline = std::max(spread, spacing);
    }
    // The tasks must be retargeted before the sequence is reset.
    prepareBuild(set);
    sequence_.reset(deadline);
    // Short deadlines (small kernels, or the first kernel after a gap) would put a whole rebuild into a
    // block or two: stretch them so the rebuild adds at most kRebuildShare of the steady work per sample.
    if (convolutionRate_ > 0.0) {
        const double minimum =
            static_cast<double>(sequence_.totalWork()) / (kRebuildShare * convolutionRate_);
        // Samples needed to keep the rebuild's work per sample under kRebuildShare of the steady
        // rate, rounded up to whole top partitions after adding one.
        const std::int64_t stretched = ceilDiv(static_cast<std::int64_t>(minimum) + 1, p) * p;
        if (stretched > deadline) sequence_.setDeadline(stretched);
    }
    return true;
}

void Convolver::KernelBase::activate(std::int64_t time) noexcept {
    // From now on update returns this set, and each level adopts it at its next period start.
    active_ = buildingSet_;
    buildingSet_ = -1;
    building_ = false;
    lastSwitch_ = time;
    ++switches_;
}

// ---- Kernel<float> ----

Convolver::Kernel<float>::Kernel(int kernelLength, int firstBlock)
    : Kernel(kernelLength, firstBlock, DeferTasks{}) {
    // Builders that use the DeferTasks constructor instead add their own tasks first and call
    // addPartitionTasks last.
    addPartitionTasks();
}

Convolver::Kernel<float>::Kernel(int kernelLength, int firstBlock, DeferTasks)
    : KernelBase(kernelLength, firstBlock) {
    allocate();
}

Convolver::Kernel<float>::~Kernel() = default;

void Convolver::Kernel<float>::allocate() {
    // Grown to the end of every level's last partition, since StoreInputTask reads whole
    // partitions; the tail beyond N stays zero (49152 floats in the trace).
    std::size_t coverage = static_cast<std::size_t>(length());
    std::size_t offset = 0;
    for (const Level& l : levels()) {
        transforms_.push_back(std::make_unique<FFT>(l.transformSize, FFT::WindowType::Rectangular));
        levelOffsets_.push_back(offset);
        // Each level takes partitions × T floats: 1024, 7168 and 90112 in the trace, so levels
        // start at 0, 1024 and 8192 and a set holds 98304 floats.
        offset += static_cast<std::size_t>(l.partitions) * static_cast<std::size_t>(l.transformSize);
        coverage = std::max(coverage, static_cast<std::size_t>(l.kernelOffset) +
                                          static_cast<std::size_t>(l.partitions) *
                                              static_cast<std::size_t>(l.partition));
    }
    setSize_ = offset;
    spectra_.assign(setSize_ * kSpectrumSets, 0.0f);
    // Steady convolution work per sample: per period of P samples one forward transform, the
    // multiply-accumulate of every partition and one inverse transform.
    double rate = 0.0;
    for (std::size_t l = 0; l < levels().size(); ++l) {
        const Level& lv = levels()[l];
        const FFT& f = *transforms_[l];
        // Each partition's multiply counts as T/8 granules; dividing a period's work by P gives
        // units per sample, summed over levels.
        const double period = static_cast<double>(f.workUnits(FFT::Operation::ForwardFromHalves)) +
                              static_cast<double>(lv.partitions) * (lv.transformSize / 8) *
                                  static_cast<double>(FFTMultiplyTask<float>::kUnitsPerGranule) +
                              static_cast<double>(f.workUnits(FFT::Operation::Inverse));
        rate += period / lv.partition;
    }
    setConvolutionWorkPerSample(rate);
    timeDomain_.assign(coverage, 0.0f);
}

void Convolver::Kernel<float>::addPartitionTasks() {
    const auto& lv = levels();
    for (int l = 0; l < static_cast<int>(lv.size()); ++l) {
        for (int i = 0; i < lv[static_cast<std::size_t>(l)].partitions; ++i) {
            // Store, then transform, per partition, level by level; prepareBuild walks the same
            // order when assigning targets.
            storeTasks_.push_back(std::make_unique<StoreInputTask>(*this, l, i));
            auto t = std::make_unique<FFTCalculateTask<float>>();
            t->setTransform(transforms_[static_cast<std::size_t>(l)].get());
            sequence_.add(storeTasks_.back().get());
            sequence_.add(t.get());
            transformTasks_.push_back(std::move(t));
        }
    }
}

// Each transform runs on the slot its StoreInputTask fills, since both resolve to the building
// set; k must follow addPartitionTasks' order.
void Convolver::Kernel<float>::prepareBuild(int set) noexcept {
    std::size_t k = 0;
    const auto& lv = levels();
    for (int l = 0; l < static_cast<int>(lv.size()); ++l)
        for (int i = 0; i < lv[static_cast<std::size_t>(l)].partitions; ++i)
            transformTasks_[k++]->setTarget(spectrum(set, l, i));
}

const float* Convolver::Kernel<float>::spectrum(int set, int level, int partition) const noexcept {
    const std::size_t t = static_cast<std::size_t>(levels()[static_cast<std::size_t>(level)].transformSize);
    // Trace: spectrum(1, 1, 2) starts 98304 + 1024 + 2·512 = 100352 floats into spectra_.
    return spectra_.data() + static_cast<std::size_t>(set) * setSize_ +
           levelOffsets_[static_cast<std::size_t>(level)] + static_cast<std::size_t>(partition) * t;
}

float* Convolver::Kernel<float>::spectrum(int set, int level, int partition) noexcept {
    return const_cast<float*>(static_cast<const Kernel<float>*>(this)->spectrum(set, level, partition));
}

std::size_t Convolver::Kernel<float>::memoryBytes() const noexcept {
    std::size_t b = bytesOf(spectra_) + bytesOf(timeDomain_);
    for (const auto& f : transforms_)
        b += static_cast<std::size_t>(f->size()) * sizeof(float); // its window
    // Each partition owns one task of each kind, so the store count stands for both.
    b += storeTasks_.size() * (sizeof(StoreInputTask) + sizeof(FFTCalculateTask<float>));
    return b;
}

Convolver::Kernel<float>::StoreInputTask::StoreInputTask(Kernel<float>& kernel, int level,
                                                         int partition) noexcept
    : kernel_(kernel), level_(level), partition_(partition) {}

std::int64_t Convolver::Kernel<float>::StoreInputTask::computeGranuleCount() noexcept {
    // One granule per 16 samples of T, covering the zero half as well.
    return kernel_.levels()[static_cast<std::size_t>(level_)].transformSize / 16;
}

void Convolver::Kernel<float>::StoreInputTask::run(std::int64_t first, std::int64_t count) noexcept {
    const Level& l = kernel_.levels()[static_cast<std::size_t>(level_)];
    float* dst = kernel_.spectrum(kernel_.buildingSet(), level_, partition_);
    const float* src =
        kernel_.timeDomain_.data() + l.kernelOffset + static_cast<std::size_t>(partition_) * l.partition;
    const float scale = 1.0f / static_cast<float>(l.transformSize);
    // Granule g writes samples 16g to 16g + 15; the first P get taps scaled by 1/T, the rest zero
    // padding.
    const std::int64_t b = first * 16, e = (first + count) * 16;
    for (std::int64_t s = b; s < e; ++s)
        dst[s] = s < l.partition ? src[s] * scale : 0.0f;
}

// ---- ProcessorImpl<float> ----

Convolver::ProcessorImpl<float>::ProcessorImpl(Kernel<float>& kernel, int level)
    : kernel_(kernel), level_(level), p_(kernel.levels()[static_cast<std::size_t>(level)].partition),
      t_(kernel.levels()[static_cast<std::size_t>(level)].transformSize),
      c_(kernel.levels()[static_cast<std::size_t>(level)].partitions), fadeLength_(kernel.crossfadeLength()),
      fft_(kernel.levelTransform(level)) {
    // While the forward transform reads two blocks, the third receives new input.
    segments_.assign(static_cast<std::size_t>(3 * p_), 0.0f);
    ring_.assign(static_cast<std::size_t>(c_) * static_cast<std::size_t>(t_), 0.0f);
    // One parity is computed while the other is emitted; each holds a current and a previous
    // accumulator.
    acc_.assign(static_cast<std::size_t>(4 * t_), 0.0f);
    forward_.setTransform(&fft_);
    inverse_.setTransform(&fft_);
    inversePrevious_.setTransform(&fft_);
    multiply_.setLayout(t_, c_);
    multiplyPrevious_.setLayout(t_, c_);
    // Forward runs first so the multiplies see the newest input spectrum.
    sequence_.add(&forward_);
    sequence_.add(&multiply_);
    sequence_.add(&inverse_);
    sequence_.add(&multiplyPrevious_);
    sequence_.add(&inversePrevious_);
}

Convolver::ProcessorImpl<float>::~ProcessorImpl() {
    // Releasing lets the kernel rebuild into these sets again.
    if (current_ >= 0) kernel_.release(current_);
    if (previous_ >= 0) kernel_.release(previous_);
}

void Convolver::ProcessorImpl<float>::push(const float* in, int n) noexcept {
    std::memcpy(segments_.data() + (block_ % 3) * p_ + fill_, in,
                static_cast<std::size_t>(n) * sizeof(float));
    fill_ += n;
}

void Convolver::ProcessorImpl<float>::emit(float* out, int offset, int n) const noexcept {
    // Reads the parity finished in the previous period, not the one being written.
    const int parity = computing_ ^ 1;
    const Emission& e = emission_[static_cast<std::size_t>(parity)];
    if (!e.output) return;
    // Overlap-save: the first P samples of the inverse result are discarded.
    const float* cur = acc(parity, 0) + p_ + offset;
    if (!e.dual) {
        for (int i = 0; i < n; ++i)
            out[i] += cur[i];
        return;
    }
    const float* prev = acc(parity, 1) + p_ + offset;
    const float step = 1.0f / static_cast<float>(fadeLength_);
    const std::int64_t base = e.fadeBase + offset;
    for (int i = 0; i < n; ++i) {
        // Linear ramp from the previous result to the current one: with fadeLength 12288 and P =
        // 2048, fadeBase runs 0 to 10240 over six periods and the last sample gets r = 12288/12288
        // = 1.
        const float r = static_cast<float>(base + i + 1) * step;
        out[i] += prev[i] + (cur[i] - prev[i]) * r;
    }
}

std::int64_t Convolver::ProcessorImpl<float>::run(int n) noexcept {
    const std::int64_t before = sequence_.workDone();
    sequence_.run(n);
    return sequence_.workDone() - before;
}

void Convolver::ProcessorImpl<float>::boundary() noexcept {
    // Normally finished by the last run (its deadline is the period); completing is only a safeguard.
    sequence_.complete();
    // The accumulator just completed becomes the emitted parity.
    computing_ ^= 1;
    // low is the block before the one just filled ((block_ − 1) mod 3 written as +2), high the one
    // just filled; together they form the 2P overlap-save window.
    const float* low = segments_.data() + ((block_ + 2) % 3) * p_;
    const float* high = segments_.data() + (block_ % 3) * p_;
    // The next push goes to the third segment, which the forward transform does not read.
    ++block_;
    fill_ = 0;
    // Cycles through C slots; starting from −1 makes the first slot 0.
    newest_ = (newest_ + 1) % c_;
    forward_.setTarget(ring_.data() + static_cast<std::size_t>(newest_) * static_cast<std::size_t>(t_), low,
                       high);
    startPeriod();
}

void Convolver::ProcessorImpl<float>::startPeriod() noexcept {
    // The last fade period's work finished before this call, so the faded-out set can be released.
    if (dualLeft_ == 0 && previous_ >= 0) {
        kernel_.release(previous_);
        previous_ = -1;
    }
    const int active = kernel_.activeSet();
    // A new set is adopted only when no fade runs; the first adoption has nothing to fade from.
    if (active >= 0 && active != current_ && dualLeft_ == 0) {
        kernel_.retain(active);
        if (current_ < 0) {
            current_ = active;
        } else {
            previous_ = current_;
            current_ = active;
            // Fade periods: 12288/2048 = 6 at the top level, 384 at P = 32.
            dualLeft_ = std::max(1, fadeLength_ / p_);
            fadeIndex_ = 0;
        }
    }
    Emission& e = emission_[static_cast<std::size_t>(computing_)];
    e.output = current_ >= 0;
    e.dual = dualLeft_ > 0 && previous_ >= 0;
    // Recorded before the counters advance, so the first fade period starts at 0.
    e.fadeBase = fadeIndex_ * p_;
    if (e.dual) {
        ++fadeIndex_;
        --dualLeft_;
    }
    multiply_.enabled.assign(e.output);
    inverse_.enabled.assign(e.output);
    multiplyPrevious_.enabled.assign(e.dual);
    inversePrevious_.enabled.assign(e.dual);
    if (e.output) {
        multiply_.setInput(ring_.data(), newest_);
        // The level's partitions follow partition 0 contiguously in the set.
        multiply_.setKernel(kernel_.spectrum(current_, level_, 0));
        multiply_.setOutput(acc(computing_, 0));
        inverse_.setTarget(acc(computing_, 0));
    }
    if (e.dual) {
        multiplyPrevious_.setInput(ring_.data(), newest_);
        multiplyPrevious_.setKernel(kernel_.spectrum(previous_, level_, 0));
        multiplyPrevious_.setOutput(acc(computing_, 1));
        inversePrevious_.setTarget(acc(computing_, 1));
    }
    sequence_.reset(p_);
}

void Convolver::ProcessorImpl<float>::reset() noexcept {
    // Nothing is scheduled again until the next boundary starts a period.
    sequence_.cancel();
    std::fill(segments_.begin(), segments_.end(), 0.0f);
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(acc_.begin(), acc_.end(), 0.0f);
    emission_ = {};
    block_ = 0;
    fill_ = 0;
    newest_ = -1;
    computing_ = 0;
    // current_ stays retained, so output resumes with the same kernel; only the fading-out set is
    // released.
    if (previous_ >= 0) kernel_.release(previous_);
    previous_ = -1;
    dualLeft_ = 0;
    fadeIndex_ = 0;
}

std::size_t Convolver::ProcessorImpl<float>::memoryBytes() const noexcept {
    return bytesOf(segments_) + bytesOf(ring_) + bytesOf(acc_) + sizeof(*this);
}

// ---- Convolver ----

Convolver::Convolver(Kernel<float>& kernel) : kernel_(&kernel), firstBlock_(kernel.firstBlock()) {
    VIREO_MAIN_THREAD();
    for (int l = 0; l < static_cast<int>(kernel.levels().size()); ++l)
        levels_.push_back(std::make_unique<ProcessorImpl<float>>(kernel, l));
    if (levels_.size() > 1) {
        // delayed_ holds one chunk, and no chunk exceeds the first partition.
        delayLine_.assign(static_cast<std::size_t>(firstBlock_), 0.0f);
        delayed_.assign(static_cast<std::size_t>(levels_.front()->partition()), 0.0f);
    }
}

Convolver::~Convolver() = default;

void Convolver::process(const float* in, float* out, int n) noexcept {
    lastWork_ = 0;
    if (n <= 0) return;
    kernel_->update(time_, n);
    lastWork_ += kernel_->lastWorkUnits();
    const int first = levels_.front()->partition();
    // B is a power of two, so the mask wraps delayPos_.
    const int delayMask = firstBlock_ - 1;
    int pos = 0;
    while (pos < n) {
        // Larger partitions are multiples of the first, so no chunk crosses any level's boundary:
        // with P = 32, time_ = 20 and n = 100 the chunks are 12, 32, 32 and 24.
        const int chunk = std::min(n - pos, first - static_cast<int>(time_ % first));
        const float* src = in + pos;
        if (levels_.size() > 1) {
            for (int i = 0; i < chunk; ++i) {
                // Reads the sample stored B samples ago before overwriting it.
                delayed_[static_cast<std::size_t>(i)] = delayLine_[static_cast<std::size_t>(delayPos_)];
                delayLine_[static_cast<std::size_t>(delayPos_)] = src[i];
                delayPos_ = (delayPos_ + 1) & delayMask;
            }
        }
        for (std::size_t l = 0; l < levels_.size(); ++l)
            levels_[l]->push(l == 0 ? src : delayed_.data(), chunk);
        float* o = out + pos;
        std::fill(o, o + chunk, 0.0f);
        for (const auto& level : levels_)
            level->emit(o, static_cast<int>(time_ % level->partition()), chunk);
        for (const auto& level : levels_)
            lastWork_ += level->run(chunk);
        time_ += chunk;
        for (const auto& level : levels_)
            if (time_ % level->partition() == 0) level->boundary();
        pos += chunk;
    }
}

void Convolver::reset() noexcept {
    for (const auto& level : levels_)
        level->reset();
    // delayed_ needs no clearing; each chunk overwrites it before it is read.
    std::fill(delayLine_.begin(), delayLine_.end(), 0.0f);
    delayPos_ = 0;
    time_ = 0;
    // The next rebuild is treated as following a gap.
    kernel_->restart();
}

std::size_t Convolver::memoryBytes() const noexcept {
    std::size_t b = bytesOf(delayLine_) + bytesOf(delayed_);
    for (const auto& level : levels_)
        b += level->memoryBytes();
    return b;
}

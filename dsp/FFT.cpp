/*
 * Computes real and complex FFTs of power-of-two sizes on split storage, with real parts in the
 * lower half of a buffer and imaginary parts in the upper half. A real transform is a list of
 * stages, each a count of items at a cost in work units per item, so a Job can be advanced by unit
 * budgets over several calls and then finished by complete(); the synchronous calls complete a
 * fresh job at once. Forward permutes, runs radix-2 and radix-4 passes and splits the packed
 * result into bins, and inverse mirrors it. Twiddle tables per quarter span are shared between
 * instances through a mutex-guarded registry of weak pointers.
 */
#include "dsp/FFT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include <emmintrin.h>

#include "base/Check.h"

// Per pass quarter span q: W^j, W^2j, W^3j with W = e^(−j2π/(4q)), j < q, as six arrays of q floats
// (w1 real, w1 imaginary, w2 real, w2 imaginary, w3 real, w3 imaginary). Computed in double precision.
struct FFT::Twiddles {
    int q = 0;
    // Freed when the last FFT holding it lets go, because the registry keeps only weak references.
    std::vector<float> w;
};

namespace {

// Maps each byte to its bits in reverse order, e.g. 1 (00000001) to 128 and 6 (00000110) to 96,
// computed at compile time.
constexpr std::array<std::uint8_t, 256> makeByteReversal() {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 1 << (7 - b);
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kByteReversal = makeByteReversal();

// Reversing each byte and swapping the byte order reverses all 32 bits, and the shift keeps the
// reversal of the low `bits` bits: v = 1 with bits = 3 gives 0x80000000 >> 29 = 4. Set bits of v
// at or above `bits` fall off the end.
inline std::uint32_t reverseBits(std::uint32_t v, int bits) noexcept {
    const std::uint32_t r =
        (std::uint32_t{kByteReversal[v & 255]} << 24) | (std::uint32_t{kByteReversal[(v >> 8) & 255]} << 16) |
        (std::uint32_t{kByteReversal[(v >> 16) & 255]} << 8) | std::uint32_t{kByteReversal[v >> 24]};
    return r >> (32 - bits);
}

// Returns the smallest l with 2^l ≥ n, so other sizes round up: 1000 and 1024 both give 10, and n
// ≤ 1 gives 0.
int log2Of(int n) noexcept {
    int l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

// Work units per item of each stage kind, measured so that one unit costs about the same time everywhere
// (about 0.8 ns on a 2 GHz x86-64; bench/FFTBench.cpp prints ns_per_unit for whole transforms).
constexpr std::int64_t kUnitsRadix2 = 1;       // one two-point butterfly
constexpr std::int64_t kUnitsRadix4Vector = 6; // four radix-4 butterflies in one SSE2 step
constexpr std::int64_t kUnitsRadix4Scalar = 6; // one radix-4 butterfly (quarter spans 1 and 2)
constexpr std::int64_t kUnitsSplit = 3;        // one bin pair of the real post/pre-processing

// One element of the bit-reversal permutation: cache misses grow with the size.
std::int64_t permuteUnits(int size) noexcept {
    return size <= 16384 ? 2 : (size <= 131072 ? 4 : 5);
}

// The mutex is a function-local static, so it is constructed on first use whatever the order of
// static initialisation.
std::mutex& twiddleMutex() {
    static std::mutex m;
    return m;
}

// Sums the power series of I0, where each term ((x/2)^k / k!)^2 is built from the previous one. It
// stops once a term adds less than a billionth of the sum, or after 999 terms. x = 0 gives exactly
// 1.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double h = 0.5 * x;
    for (int k = 1; k < 1000; ++k) {
        term *= (h / k) * (h / k);
        sum += term;
        if (term < 1e-9 * sum) break;
    }
    return sum;
}

} // namespace

namespace {
// Slot l holds the table for quarter span 2^l. Weak pointers let a table die with its last FFT and
// be rebuilt on demand.
std::array<std::weak_ptr<const FFT::Twiddles>, 32>& twiddleRegistry() {
    static std::array<std::weak_ptr<const FFT::Twiddles>, 32> registry;
    return registry;
}
} // namespace

// Counts the capacity of the tables still alive; expired slots contribute nothing.
std::size_t FFT::sharedTableBytes() {
    std::lock_guard<std::mutex> lock(twiddleMutex());
    std::size_t bytes = 0;
    for (const auto& w : twiddleRegistry())
        if (auto t = w.lock()) bytes += t->w.capacity() * sizeof(float);
    return bytes;
}

// The lock is held from lookup to store, so concurrent callers asking for one size get the same
// table rather than two. Angles m·j·step are computed in double and rounded once to float. With q
// = 1 only j = 0 exists, so every entry is cos 0 = 1 or sin 0 = 0.
std::shared_ptr<const FFT::Twiddles> FFT::sharedTwiddles(int log2Quarter) {
    auto& registry = twiddleRegistry();
    std::lock_guard<std::mutex> lock(twiddleMutex());
    auto& slot = registry[static_cast<std::size_t>(log2Quarter)];
    if (auto existing = slot.lock()) return existing;
    auto t = std::make_shared<Twiddles>();
    const int q = 1 << log2Quarter;
    t->q = q;
    t->w.resize(static_cast<std::size_t>(6 * q));
    const double step = -2.0 * std::numbers::pi / (4.0 * q);
    for (int j = 0; j < q; ++j) {
        for (int m = 1; m <= 3; ++m) {
            const double a = step * m * j;
            t->w[static_cast<std::size_t>((2 * m - 2) * q + j)] = static_cast<float>(std::cos(a));
            t->w[static_cast<std::size_t>((2 * m - 1) * q + j)] = static_cast<float>(std::sin(a));
        }
    }
    slot = t;
    return t;
}

FFT::FFT(int size, WindowType window, float windowParameter)
    : windowType_(window), windowParameter_(windowParameter) {
    resize(size);
}

FFT::~FFT() = default;

// Clamps the size, then rounds it up to a power of two (1000 becomes 1024), because the passes and
// the bit reversal need one. size_ and log2Size_ must be set before buildStages() and setWindow(),
// which read them.
void FFT::resize(int size) {
    VIREO_MAIN_THREAD();
    size = std::clamp(size, kMinSize, kMaxSize);
    const int l = log2Of(size);
    size_ = 1 << l;
    log2Size_ = l;
    inverseSize_ = 1.0f / static_cast<float>(size_);
    // Quarter spans up to size/4 serve both the real transform (passes up to N/8, post-processing N/4) and
    // the complex transform of size N (passes up to N/4).
    twiddles_.clear();
    // For N = 1024 this holds quarter spans 1, 2, 4 … 256, at the index of their log2 as
    // twiddles() expects.
    for (int lq = 0; lq <= l - 2; ++lq)
        twiddles_.push_back(sharedTwiddles(lq));
    buildStages();
    setWindow(windowType_, windowParameter_);
}

// Evaluates sample n of an m-point symmetric window over span m − 1. setWindow() asks for m = N +
// 1 and keeps the first N samples, which makes the window periodic: Hann with N = 4 gives 0, 0.5,
// 1, 0.5. A window of one point or fewer is 1.
double FFT::windowValue(WindowType type, float parameter, int n, int m) noexcept {
    const double span = static_cast<double>(m - 1);
    if (span <= 0.0) return 1.0;
    switch (type) {
    case WindowType::Hann:
        return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / span);
    case WindowType::Hamming:
        return 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / span);
    case WindowType::Kaiser: {
        const double a = parameter;
        // β stays 0 while the parameter is below 13.26, which makes every value 1. Above that, β
        // grows by one of two formulas that meet at 60.
        double beta = 0.0;
        if (a >= 60.0)
            beta = 0.12438 * a + 0.783594;
        else if (a >= 13.26)
            beta = 0.76609 * std::pow(a - 13.26, 0.4) + 0.09834 * (a - 13.26);
        // (span − n)·n / (span/2)^2 equals 1 − (2n/span − 1)^2, so the window is 1 at the centre
        // and 1/I0(β) at both ends. The max() keeps the argument of the square root non-negative.
        const double r = std::max(0.0, (span - n) * n);
        return besselI0(beta * (2.0 / span) * std::sqrt(r)) / besselI0(beta);
    }
    case WindowType::Rectangular:
    default:
        return 1.0;
    }
}

void FFT::setWindow(WindowType type, float parameter) {
    VIREO_MAIN_THREAD();
    windowType_ = type;
    windowParameter_ = parameter;
    window_.resize(static_cast<std::size_t>(size_));
    double sum = 0.0;
    for (int n = 0; n < size_; ++n) {
        const double w = windowValue(type, parameter, n, size_ + 1);
        window_[static_cast<std::size_t>(n)] = static_cast<float>(w);
        sum += w;
    }
    // The correction is 2 over the window's sum: a rectangular window of 1024 points sums to 1024
    // and gives 2/1024. A window summing to zero gets 1.
    windowCorrection_ = sum > 0.0 ? static_cast<float>(2.0 / sum) : 1.0f;
}

// q must be a power of two from 1 to N/4, the spans that resize() prepared.
const float* FFT::twiddles(int q) const noexcept {
    return twiddles_[static_cast<std::size_t>(log2Of(q))]->w.data();
}

// The complex size m = N/2 has log2 l = log2Size_ − 1. An odd l needs one radix-2 pass first, so
// that radix-4 passes with quarter spans 2, 8, 32 … cover the rest. An even l starts radix-4 at 1,
// 4, 16 …, and both go up to m/4. Example N = 16: m = 8 gives radix-2 with 4 items, then one
// scalar radix-4 pass with q = 2 and 2 items.
void FFT::buildStages() {
    const std::int64_t n = size_;
    const std::int64_t m = n / 2;
    const int l = log2Size_ - 1; // log2 of the complex size
    const bool odd = (l & 1) != 0;
    // A vector item does four butterflies, giving m/16 items. For q of 1 and 2 the scalar item
    // does one butterfly, giving m/4 items.
    auto radix4 = [&](StageKind kind, int q) {
        return q >= 4 ? Stage{kind, q, m / 16, kUnitsRadix4Vector}
                      : Stage{kind, q, m / 4, kUnitsRadix4Scalar};
    };
    std::vector<Stage> passes;
    if (odd) passes.push_back({StageKind::Radix2, 1, m / 2, kUnitsRadix2});
    for (std::int64_t q = odd ? 2 : 1; q <= m / 4; q *= 4)
        passes.push_back(radix4(StageKind::Dit4, static_cast<int>(q)));

    forwardStages_.clear();
    // Reversing all log2 N bits of the real signal's index sends even samples to the real half and
    // odd samples to the imaginary half, each in bit-reversed order. The passes then transform
    // z[k] = x[2k] + j·x[2k+1]. For N = 8 the real half becomes x0, x4, x2, x6.
    forwardStages_.push_back({StageKind::Permute, 0, n, permuteUnits(size_)});
    forwardStages_.insert(forwardStages_.end(), passes.begin(), passes.end());
    // The m/2 + 1 items are item 0 plus one per pair (k, m − k); the middle bin pairs with itself.
    forwardStages_.push_back({StageKind::Post, 0, m / 2 + 1, kUnitsSplit});

    // The costs are the same; only the first stage reads from low and high instead of data.
    forwardFromStages_ = forwardStages_;
    forwardFromStages_.front().kind = StageKind::PermuteFrom;

    inverseStages_.clear();
    // Runs the forward steps backwards, turning each radix-4 pass into its decimation-in-frequency
    // mirror. The final permute unpacks z back into interleaved samples.
    inverseStages_.push_back({StageKind::Pre, 0, m / 2 + 1, kUnitsSplit});
    for (auto it = passes.rbegin(); it != passes.rend(); ++it) {
        Stage s = *it;
        if (s.kind == StageKind::Dit4) s.kind = StageKind::Dif4;
        inverseStages_.push_back(s);
    }
    inverseStages_.push_back({StageKind::Permute, 0, n, permuteUnits(size_)});

    auto total = [](const std::vector<Stage>& v) {
        std::int64_t t = 0;
        for (const Stage& s : v)
            t += s.items * s.unitsPerItem;
        return t;
    };
    forwardUnits_ = total(forwardStages_);
    forwardFromUnits_ = total(forwardFromStages_);
    inverseUnits_ = total(inverseStages_);
}

const std::vector<FFT::Stage>& FFT::stagesFor(Operation operation) const noexcept {
    switch (operation) {
    case Operation::Forward:
        return forwardStages_;
    case Operation::ForwardFromHalves:
        return forwardFromStages_;
    case Operation::Inverse:
    default:
        return inverseStages_;
    }
}

// A fresh job advanced by this many units finishes within one call, since each stage's whole cost
// is then affordable.
std::int64_t FFT::workUnits(Operation operation) const noexcept {
    switch (operation) {
    case Operation::Forward:
        return forwardUnits_;
    case Operation::ForwardFromHalves:
        return forwardFromUnits_;
    case Operation::Inverse:
    default:
        return inverseUnits_;
    }
}

FFT::Job FFT::begin(Operation operation, float* data, const float* low, const float* high) const noexcept {
    Job job;
    job.operation = operation;
    job.data = data;
    job.low = low;
    job.high = high;
    return job;
}

// Credit accumulates across calls and is spent only on whole items of the current stage, in stage
// order, because every pass reads what the previous one wrote. Example: 20 units against a stage
// costing 6 per item run 3 items and keep 2 for the next call.
bool FFT::advance(Job& job, std::int64_t units) const noexcept {
    const auto& stages = stagesFor(job.operation);
    job.credit += units;
    const int count = static_cast<int>(stages.size());
    while (job.stage < count) {
        const Stage& s = stages[static_cast<std::size_t>(job.stage)];
        const std::int64_t affordable = job.credit / s.unitsPerItem;
        const std::int64_t run = std::min(affordable, s.items - job.item);
        if (run > 0) {
            runStage(s, job, job.item, job.item + run);
            job.item += run;
            job.credit -= run * s.unitsPerItem;
        }
        // Returns false with the leftover credit held; a stage is left only once all its items
        // have run.
        if (job.item < s.items) return false;
        ++job.stage;
        job.item = 0;
    }
    // Unspent credit is dropped once every stage is done.
    job.credit = 0;
    return true;
}

// Runs whatever remains of the job regardless of credit, so it also finishes a job that was partly
// advanced before.
void FFT::complete(Job& job) const noexcept {
    const auto& stages = stagesFor(job.operation);
    const int count = static_cast<int>(stages.size());
    while (job.stage < count) {
        const Stage& s = stages[static_cast<std::size_t>(job.stage)];
        if (job.item < s.items) runStage(s, job, job.item, s.items);
        ++job.stage;
        job.item = 0;
    }
    job.credit = 0;
}

// The real and imaginary halves of the complex data each span N/2 floats.
void FFT::runStage(const Stage& s, const Job& job, std::int64_t b, std::int64_t e) const noexcept {
    float* re = job.data;
    float* im = job.data + size_ / 2;
    switch (s.kind) {
    case StageKind::Permute:
        permute(job.data, log2Size_, b, e);
        break;
    case StageKind::PermuteFrom:
        permuteFrom(job.low, job.high, job.data, log2Size_, b, e);
        break;
    case StageKind::Radix2:
        radix2(re, im, b, e);
        break;
    case StageKind::Dit4:
        dit4(re, im, s.q, b, e);
        break;
    case StageKind::Dif4:
        dif4(re, im, s.q, b, e);
        break;
    case StageKind::Post:
        post(job.data, b, e);
        break;
    case StageKind::Pre:
        pre(job.data, b, e);
        break;
    }
}

void FFT::forward(float* data) const noexcept {
    Job job = begin(Operation::Forward, data);
    complete(job);
}

void FFT::forward(const float* low, const float* high, float* spectrum) const noexcept {
    Job job = begin(Operation::ForwardFromHalves, spectrum, low, high);
    complete(job);
}

void FFT::inverse(float* data) const noexcept {
    Job job = begin(Operation::Inverse, data);
    complete(job);
}

// Runs a complex transform of full size N on separate re and im arrays, taking natural order in
// and giving natural order out. Each array is permuted on its own, then passes of size N use
// quarter spans up to N/4.
void FFT::forwardComplex(float* re, float* im) const noexcept {
    permute(re, log2Size_, 0, size_);
    permute(im, log2Size_, 0, size_);
    complexPasses(re, im, size_, false);
}

// No division by N is applied here.
void FFT::inverseComplex(float* re, float* im) const noexcept {
    complexPasses(re, im, size_, true);
    permute(re, log2Size_, 0, size_);
    permute(im, log2Size_, 0, size_);
}

// Forward runs an optional radix-2 pass, then radix-4 spans upwards, as in buildStages(). Inverse
// walks the same spans downwards and does radix-2 last: for m = 32, top goes 2 → 8, so the passes
// run q = 8, then q = 2, then radix-2. The q ≤ m/4 test drops radix-4 entirely for m = 2, where
// top is 2 but m/4 is 0.
void FFT::complexPasses(float* re, float* im, int m, bool inverse) const noexcept {
    const int l = log2Of(m);
    const bool odd = (l & 1) != 0;
    auto items = [m](int q) { return q >= 4 ? std::int64_t{m} / 16 : std::int64_t{m} / 4; };
    if (!inverse) {
        if (odd) radix2(re, im, 0, m / 2);
        for (int q = odd ? 2 : 1; q <= m / 4; q *= 4)
            dit4(re, im, q, 0, items(q));
    } else {
        int top = odd ? 2 : 1;
        while (top * 4 <= m / 4)
            top *= 4;
        for (int q = top; q >= (odd ? 2 : 1) && q <= m / 4; q /= 4)
            dif4(re, im, q, 0, items(q));
        if (odd) radix2(re, im, 0, m / 2);
    }
}

// In-place bit-reversal permutation of elements [begin, end) (each pair is swapped once, by its lower
// index).
void FFT::permute(float* a, int bits, std::int64_t begin, std::int64_t end) const noexcept {
    // Each index is handled on its own, so splitting the range across advance() calls gives the
    // same result.
    for (std::int64_t i = begin; i < end; ++i) {
        const std::int64_t j = reverseBits(static_cast<std::uint32_t>(i), bits);
        if (i < j) std::swap(a[i], a[j]);
    }
}

// dst[i] = src[reverse(i)], where src is low for the first half and high (or zeros) for the second.
void FFT::permuteFrom(const float* low, const float* high, float* dst, int bits, std::int64_t begin,
                      std::int64_t end) const noexcept {
    // Source indices below half read low and the rest read high. A null half reads as zeros, e.g.
    // zero-padding when high is null.
    const std::uint32_t half = static_cast<std::uint32_t>(size_ / 2);
    for (std::int64_t i = begin; i < end; ++i) {
        const std::uint32_t j = reverseBits(static_cast<std::uint32_t>(i), bits);
        float v;
        if (j < half)
            v = low ? low[j] : 0.0f;
        else
            v = high ? high[j - half] : 0.0f;
        dst[i] = v;
    }
}

// Span-2 butterflies (no twiddles) on pairs (2t, 2t + 1).
void FFT::radix2(float* re, float* im, std::int64_t begin, std::int64_t end) noexcept {
    // After the permute, this stage combines neighbours: item t is the pair (2t, 2t + 1).
    for (std::int64_t t = begin; t < end; ++t) {
        const std::int64_t a = 2 * t;
        const float ur = re[a], ui = im[a], vr = re[a + 1], vi = im[a + 1];
        re[a] = ur + vr;
        im[a] = ui + vi;
        re[a + 1] = ur - vr;
        im[a + 1] = ui - vi;
    }
}

// Radix-4 decimation-in-time pass (forward sign) on blocks of 4q points whose four quarters hold, in
// bit-reversed order, the sub-transforms F0, F2, F1, F3 of size q:
//   t1 = W^j·F1, t2 = W^2j·F2, t3 = W^3j·F3, s0 = F0 + t2, s1 = F0 − t2, s2 = t1 + t3, s3 = t1 − t3,
//   X[j] = s0 + s2, X[j+q] = s1 − j·s3, X[j+2q] = s0 − s2, X[j+3q] = s1 + j·s3.
void FFT::dit4(float* re, float* im, int q, std::int64_t begin, std::int64_t end) const noexcept {
    // The vector path needs q ≥ 4 so that four consecutive j fit one register. Each 4q-point block
    // has q/4 items, and a range may begin mid-block, so block and j are recovered from t: for q =
    // 8 and t = 3, block 1 starts at offset 32 and j = 4. Quarter b (offset q) holds F2 and takes
    // W^2j; quarter c (offset 2q) holds F1 and takes W^j.
    const float* tw = twiddles(q);
    if (q >= 4) {
        const std::int64_t perBlock = q / 4;
        std::int64_t t = begin;
        while (t < end) {
            const std::int64_t block = t / perBlock;
            const std::int64_t stop = std::min(end, (block + 1) * perBlock);
            int j = static_cast<int>((t - block * perBlock) * 4);
            float* r = re + block * 4 * q;
            float* i = im + block * 4 * q;
            for (; t < stop; ++t, j += 4) {
                const __m128 ar = _mm_loadu_ps(r + j), ai = _mm_loadu_ps(i + j);
                const __m128 br = _mm_loadu_ps(r + j + q), bi = _mm_loadu_ps(i + j + q);
                const __m128 cr = _mm_loadu_ps(r + j + 2 * q), ci = _mm_loadu_ps(i + j + 2 * q);
                const __m128 dr = _mm_loadu_ps(r + j + 3 * q), di = _mm_loadu_ps(i + j + 3 * q);
                const __m128 w1r = _mm_loadu_ps(tw + j), w1i = _mm_loadu_ps(tw + q + j);
                const __m128 w2r = _mm_loadu_ps(tw + 2 * q + j), w2i = _mm_loadu_ps(tw + 3 * q + j);
                const __m128 w3r = _mm_loadu_ps(tw + 4 * q + j), w3i = _mm_loadu_ps(tw + 5 * q + j);
                const __m128 t1r = _mm_sub_ps(_mm_mul_ps(cr, w1r), _mm_mul_ps(ci, w1i));
                const __m128 t1i = _mm_add_ps(_mm_mul_ps(cr, w1i), _mm_mul_ps(ci, w1r));
                const __m128 t2r = _mm_sub_ps(_mm_mul_ps(br, w2r), _mm_mul_ps(bi, w2i));
                const __m128 t2i = _mm_add_ps(_mm_mul_ps(br, w2i), _mm_mul_ps(bi, w2r));
                const __m128 t3r = _mm_sub_ps(_mm_mul_ps(dr, w3r), _mm_mul_ps(di, w3i));
                const __m128 t3i = _mm_add_ps(_mm_mul_ps(dr, w3i), _mm_mul_ps(di, w3r));
                const __m128 s0r = _mm_add_ps(ar, t2r), s0i = _mm_add_ps(ai, t2i);
                const __m128 s1r = _mm_sub_ps(ar, t2r), s1i = _mm_sub_ps(ai, t2i);
                const __m128 s2r = _mm_add_ps(t1r, t3r), s2i = _mm_add_ps(t1i, t3i);
                const __m128 s3r = _mm_sub_ps(t1r, t3r), s3i = _mm_sub_ps(t1i, t3i);
                _mm_storeu_ps(r + j, _mm_add_ps(s0r, s2r));
                _mm_storeu_ps(i + j, _mm_add_ps(s0i, s2i));
                _mm_storeu_ps(r + j + 2 * q, _mm_sub_ps(s0r, s2r));
                _mm_storeu_ps(i + j + 2 * q, _mm_sub_ps(s0i, s2i));
                // −j·s3 is (s3i, −s3r), so X[j+q] = (s1r + s3i, s1i − s3r); X[j+3q] uses +j·s3.
                _mm_storeu_ps(r + j + q, _mm_add_ps(s1r, s3i));
                _mm_storeu_ps(i + j + q, _mm_sub_ps(s1i, s3r));
                _mm_storeu_ps(r + j + 3 * q, _mm_sub_ps(s1r, s3i));
                _mm_storeu_ps(i + j + 3 * q, _mm_add_ps(s1i, s3r));
            }
        }
        return;
    }
    // Scalar path for q of 1 and 2: item t is butterfly j = t mod q of block t / q.
    for (std::int64_t t = begin; t < end; ++t) {
        const std::int64_t block = t / q;
        const int j = static_cast<int>(t - block * q);
        float* r = re + block * 4 * q;
        float* i = im + block * 4 * q;
        const float w1r = tw[j], w1i = tw[q + j], w2r = tw[2 * q + j], w2i = tw[3 * q + j];
        const float w3r = tw[4 * q + j], w3i = tw[5 * q + j];
        const float ar = r[j], ai = i[j], br = r[j + q], bi = i[j + q];
        const float cr = r[j + 2 * q], ci = i[j + 2 * q], dr = r[j + 3 * q], di = i[j + 3 * q];
        const float t1r = cr * w1r - ci * w1i, t1i = cr * w1i + ci * w1r;
        const float t2r = br * w2r - bi * w2i, t2i = br * w2i + bi * w2r;
        const float t3r = dr * w3r - di * w3i, t3i = dr * w3i + di * w3r;
        const float s0r = ar + t2r, s0i = ai + t2i, s1r = ar - t2r, s1i = ai - t2i;
        const float s2r = t1r + t3r, s2i = t1i + t3i, s3r = t1r - t3r, s3i = t1i - t3i;
        r[j] = s0r + s2r;
        i[j] = s0i + s2i;
        r[j + 2 * q] = s0r - s2r;
        i[j + 2 * q] = s0i - s2i;
        r[j + q] = s1r + s3i;
        i[j + q] = s1i - s3r;
        r[j + 3 * q] = s1r - s3i;
        i[j + 3 * q] = s1i + s3r;
    }
}

// Radix-4 decimation-in-frequency pass with the inverse sign (conjugate twiddles), natural order in,
// quarters out in bit-reversed order:
//   t0 = a + c, t1 = a − c, t2 = b + d, t3 = j·(b − d),
//   a' = t0 + t2, b' = (t0 − t2)·W̄^2j, c' = (t1 + t3)·W̄^j, d' = (t1 − t3)·W̄^3j.
void FFT::dif4(float* re, float* im, int q, std::int64_t begin, std::int64_t end) const noexcept {
    // Uses the same item layout as dit4(). Outputs land in the quarter order dit4() reads, with b'
    // at offset q and c' at offset 2q, and the twiddles are applied conjugated.
    const float* tw = twiddles(q);
    if (q >= 4) {
        const std::int64_t perBlock = q / 4;
        std::int64_t t = begin;
        while (t < end) {
            const std::int64_t block = t / perBlock;
            const std::int64_t stop = std::min(end, (block + 1) * perBlock);
            int j = static_cast<int>((t - block * perBlock) * 4);
            float* r = re + block * 4 * q;
            float* i = im + block * 4 * q;
            for (; t < stop; ++t, j += 4) {
                const __m128 ar = _mm_loadu_ps(r + j), ai = _mm_loadu_ps(i + j);
                const __m128 br = _mm_loadu_ps(r + j + q), bi = _mm_loadu_ps(i + j + q);
                const __m128 cr = _mm_loadu_ps(r + j + 2 * q), ci = _mm_loadu_ps(i + j + 2 * q);
                const __m128 dr = _mm_loadu_ps(r + j + 3 * q), di = _mm_loadu_ps(i + j + 3 * q);
                const __m128 t0r = _mm_add_ps(ar, cr), t0i = _mm_add_ps(ai, ci);
                const __m128 t1r = _mm_sub_ps(ar, cr), t1i = _mm_sub_ps(ai, ci);
                const __m128 t2r = _mm_add_ps(br, dr), t2i = _mm_add_ps(bi, di);
                // j·(b − d) written out has real part di − bi and imaginary part br − dr.
                const __m128 t3r = _mm_sub_ps(di, bi), t3i = _mm_sub_ps(br, dr);
                const __m128 ur = _mm_sub_ps(t0r, t2r), ui = _mm_sub_ps(t0i, t2i);
                const __m128 vr = _mm_add_ps(t1r, t3r), vi = _mm_add_ps(t1i, t3i);
                const __m128 zr = _mm_sub_ps(t1r, t3r), zi = _mm_sub_ps(t1i, t3i);
                const __m128 w1r = _mm_loadu_ps(tw + j), w1i = _mm_loadu_ps(tw + q + j);
                const __m128 w2r = _mm_loadu_ps(tw + 2 * q + j), w2i = _mm_loadu_ps(tw + 3 * q + j);
                const __m128 w3r = _mm_loadu_ps(tw + 4 * q + j), w3i = _mm_loadu_ps(tw + 5 * q + j);
                _mm_storeu_ps(r + j, _mm_add_ps(t0r, t2r));
                _mm_storeu_ps(i + j, _mm_add_ps(t0i, t2i));
                // x·conj(w) = (xr·wr + xi·wi, xi·wr − xr·wi)
                _mm_storeu_ps(r + j + q, _mm_add_ps(_mm_mul_ps(ur, w2r), _mm_mul_ps(ui, w2i)));
                _mm_storeu_ps(i + j + q, _mm_sub_ps(_mm_mul_ps(ui, w2r), _mm_mul_ps(ur, w2i)));
                _mm_storeu_ps(r + j + 2 * q, _mm_add_ps(_mm_mul_ps(vr, w1r), _mm_mul_ps(vi, w1i)));
                _mm_storeu_ps(i + j + 2 * q, _mm_sub_ps(_mm_mul_ps(vi, w1r), _mm_mul_ps(vr, w1i)));
                _mm_storeu_ps(r + j + 3 * q, _mm_add_ps(_mm_mul_ps(zr, w3r), _mm_mul_ps(zi, w3i)));
                _mm_storeu_ps(i + j + 3 * q, _mm_sub_ps(_mm_mul_ps(zi, w3r), _mm_mul_ps(zr, w3i)));
            }
        }
        return;
    }
    for (std::int64_t t = begin; t < end; ++t) {
        const std::int64_t block = t / q;
        const int j = static_cast<int>(t - block * q);
        float* r = re + block * 4 * q;
        float* i = im + block * 4 * q;
        const float w1r = tw[j], w1i = tw[q + j], w2r = tw[2 * q + j], w2i = tw[3 * q + j];
        const float w3r = tw[4 * q + j], w3i = tw[5 * q + j];
        const float ar = r[j], ai = i[j], br = r[j + q], bi = i[j + q];
        const float cr = r[j + 2 * q], ci = i[j + 2 * q], dr = r[j + 3 * q], di = i[j + 3 * q];
        const float t0r = ar + cr, t0i = ai + ci, t1r = ar - cr, t1i = ai - ci;
        const float t2r = br + dr, t2i = bi + di, t3r = di - bi, t3i = br - dr;
        const float ur = t0r - t2r, ui = t0i - t2i, vr = t1r + t3r, vi = t1i + t3i;
        const float zr = t1r - t3r, zi = t1i - t3i;
        r[j] = t0r + t2r;
        i[j] = t0i + t2i;
        r[j + q] = ur * w2r + ui * w2i;
        i[j + q] = ui * w2r - ur * w2i;
        r[j + 2 * q] = vr * w1r + vi * w1i;
        i[j + 2 * q] = vi * w1r - vr * w1i;
        r[j + 3 * q] = zr * w3r + zi * w3i;
        i[j + 3 * q] = zi * w3r - zr * w3i;
    }
}

// Real-spectrum split after the N/2-point complex forward transform Z (real part at [0, M), imaginary at
// [M, 2M)): E = (Z[k] + Z̄[M−k])/2, O = (Z[k] − Z̄[M−k])/(2j), X[k] = E + W^k·O, X[M−k] = conj(E − W^k·O)
// with W = e^(−j2π/N). Item 0 handles bins 0 and N/2, item k the pair (k, M − k) for 1 ≤ k ≤ M/2.
void FFT::post(float* data, std::int64_t begin, std::int64_t end) const noexcept {
    // Output layout: the real bin 0 goes to data[0] and the real bin N/2 to data[m]. For 1 ≤ k <
    // m, the real part of bin k goes to data[k] and its negated imaginary part to data[m + k],
    // which pre() negates back on reading.
    const std::int64_t m = size_ / 2;
    const float* tw = twiddles(size_ / 4); // w1 of the quarter span N/4 is W_N^k
    const std::int64_t q = size_ / 4;
    for (std::int64_t k = begin; k < end; ++k) {
        // Bins 0 and N/2 are real. Z[0]'s real part plus its imaginary part gives bin 0, and their
        // difference gives bin N/2, stored where bin 0's imaginary part would be.
        if (k == 0) {
            const float zr = data[0], zi = data[m];
            data[0] = zr + zi;
            data[m] = zr - zi;
            continue;
        }
        const std::int64_t mk = m - k;
        const float ar = data[k], ai = data[m + k], br = data[mk], bi = data[m + mk];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float or_ = 0.5f * (ai + bi), oi = -0.5f * (ar - br);
        // Only k = M/2 = N/4 lies past the table, where W^k = e^(−jπ/2) = −j, the (0, −1)
        // fallback. Example N = 16: q = 4, so items k = 1..3 use the table and k = 4 the fallback.
        const float wr = k < q ? tw[k] : 0.0f, wi = k < q ? tw[q + k] : -1.0f;
        const float pr = wr * or_ - wi * oi, pi = wr * oi + wi * or_;
        data[k] = er + pr;
        data[m + k] = -(ei + pi);
        // At k = M/2 the pair is a single bin, so it is written only once.
        if (mk != k) {
            data[mk] = er - pr;
            data[m + mk] = ei - pi;
        }
    }
}

// Inverse of post(), scaled by two so that the complex inverse gives N times the signal:
// Z[k] = E2 + j·W̄^k·D2 with E2 = X[k] + X̄[M−k], D2 = X[k] − X̄[M−k]; Z[M−k] = Ē2 + j·conj(W̄^k·D2).
void FFT::pre(float* data, std::int64_t begin, std::int64_t end) const noexcept {
    const std::int64_t m = size_ / 2;
    const float* tw = twiddles(size_ / 4);
    const std::int64_t q = size_ / 4;
    for (std::int64_t k = begin; k < end; ++k) {
        // Undoes item 0 of post(): data[0] + data[m] is twice Z[0]'s real part, and their
        // difference is twice its imaginary part.
        if (k == 0) {
            const float x0 = data[0], xm = data[m];
            data[0] = x0 + xm;
            data[m] = x0 - xm;
            continue;
        }
        const std::int64_t mk = m - k;
        // Reading with a minus sign restores the imaginary parts that post() stored negated.
        const float xkr = data[k], xki = -data[m + k];
        const float xmr = data[mk], xmi = -data[m + mk];
        const float er = xkr + xmr, ei = xki - xmi;
        const float dr = xkr - xmr, di = xki + xmi;
        // At k = M/2, past the table, conj(W^k) = j gives (0, 1).
        const float wr = k < q ? tw[k] : 0.0f, wi = k < q ? -tw[q + k] : 1.0f; // conj(W^k)
        const float or_ = wr * dr - wi * di, oi = wr * di + wi * dr;
        data[k] = er - oi;
        data[m + k] = ei + or_;
        // The self-paired middle bin is written only once.
        if (mk != k) {
            data[mk] = er + oi;
            data[m + mk] = -ei + or_;
        }
    }
}

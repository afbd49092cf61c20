/*
 * Checks the FFT class against a long-double naive DFT over a range of power-of-two sizes, for
 * real transforms in split layout, complex transforms, unscaled inverses, granular jobs and window
 * tables. Real forward output is read as real parts in `data[0..m]` and negated imaginary parts in
 * `data[m+k]` for 0 < k < m, with m = n/2. Inverses are unscaled, so round trips multiply by
 * `inverseSize()` or divide by n before comparing. Granular jobs started with `begin` and driven
 * by `advance` must match one-shot `complete` bit for bit.
 */
#include "dsp/FFT.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Seeding with the size gives each size its own reproducible input, uniform in [−1, 1).
std::vector<float> randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& x : v)
        x = d(rng);
    return v;
}

// Naive DFT in long double: X[k] = Σ x[n]·e^(−j2πkn/N).
std::vector<std::complex<long double>> naiveDft(const std::vector<std::complex<long double>>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<long double>> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Only N twiddles are needed because e^(−j2πki/N) repeats with period N, so the inner loop
        // indexes them with (k·i) mod n.
        const long double a = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>(i) /
                              static_cast<long double>(n);
        w[i] = {std::cos(a), std::sin(a)};
    }
    std::vector<std::complex<long double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<long double> s = 0;
        for (std::size_t i = 0; i < n; ++i)
            s += x[i] * w[(k * i) % n];
        out[k] = s;
    }
    return out;
}

double rms(const std::vector<float>& v) {
    double s = 0;
    for (float x : v)
        s += double(x) * x;
    return std::sqrt(s / static_cast<double>(v.size()));
}

} // namespace

// Every size the engine and the analyser use, including the odd and even pass counts and the tiny ones.
class FFTSizes : public ::testing::TestWithParam<int> {};

TEST_P(FFTSizes, RealForwardMatchesNaiveDftInSplitLayout) {
    const int n = GetParam();
    FFT fft(n);
    ASSERT_EQ(fft.size(), n);
    const auto x = randomSignal(n, 7u + static_cast<unsigned>(n));
    std::vector<std::complex<long double>> xc(x.begin(), x.end());
    const auto ref = naiveDft(xc);
    auto data = x;
    fft.forward(data.data());
    // m splits the output: bins 0…m hold real parts, and bins m+1…n−1 hold imaginary parts of bins
    // 1…m−1.
    const int m = n / 2;
    // Single-precision FFT error grows like log2(N)·ε·‖x‖·√N per bin.
    const double tol = 4e-7 * std::log2(n) * std::sqrt(double(n)) * 4.0;
    double worst = 0;
    for (int k = 0; k <= m; ++k) {
        worst = std::max(worst, double(std::abs(double(ref[k].real()) - data[k])));
        // DC and Nyquist have no imaginary part stored, so only 0 < k < m is checked there. The
        // stored value is the negated imaginary part.
        if (k > 0 && k < m) worst = std::max(worst, double(std::abs(-double(ref[k].imag()) - data[m + k])));
    }
    EXPECT_LT(worst, tol) << "size " << n;
}

TEST_P(FFTSizes, RealRoundTripAndGranularStepsAreExact) {
    const int n = GetParam();
    FFT fft(n);
    const auto x = randomSignal(n, 99u + static_cast<unsigned>(n));
    auto data = x;
    fft.forward(data.data());
    auto spectrum = data;
    fft.inverse(data.data());
    for (float& v : data)
        v *= fft.inverseSize();
    double err = 0;
    for (int i = 0; i < n; ++i)
        err = std::max(err, double(std::abs(data[i] - x[i])));
    // For n = 1024 the bound is 2e-7 · 10 · 8 = 1.6e-5.
    EXPECT_LT(err, 2e-7 * std::log2(n) * 8.0) << "size " << n;

    // A transform cut into small granules gives bit-identical results to one done at once.
    for (auto op : {FFT::Operation::Forward, FFT::Operation::Inverse}) {
        std::vector<float> whole = op == FFT::Operation::Forward ? x : spectrum;
        std::vector<float> cut = whole;
        FFT::Job a = fft.begin(op, whole.data());
        fft.complete(a);
        FFT::Job b = fft.begin(op, cut.data());
        std::int64_t spent = 0;
        int calls = 0;
        // Budgets cycle through 3…9 units until `advance` reports completion. The budget of the
        // finishing call is not added to `spent`, so `spent` must stay within `workUnits(op)`.
        while (!fft.advance(b, 3 + (calls % 7))) {
            spent += 3 + (calls % 7);
            ++calls;
        }
        EXPECT_LE(spent, fft.workUnits(op));
        EXPECT_EQ(whole, cut);
    }

    // The out-of-place forward from two halves equals the in-place forward; a null half reads as zeros.
    std::vector<float> out(static_cast<std::size_t>(n));
    // This overload takes the first and second halves of the input separately and writes to a
    // third buffer.
    fft.forward(x.data(), x.data() + n / 2, out.data());
    EXPECT_EQ(out, spectrum);
    auto padded = x;
    std::fill(padded.begin() + n / 2, padded.end(), 0.0f);
    fft.forward(padded.data());
    // A null second half must give the same spectrum as the zero-padded in-place transform.
    fft.forward(x.data(), nullptr, out.data());
    EXPECT_EQ(out, padded);
}

TEST_P(FFTSizes, ComplexForwardMatchesNaiveDftAndRoundTrips) {
    const int n = GetParam();
    FFT fft(n);
    auto re = randomSignal(n, 3u), im = randomSignal(n, 4u);
    std::vector<std::complex<long double>> xc(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        xc[i] = {re[i], im[i]};
    const auto ref = naiveDft(xc);
    auto r = re, i = im;
    fft.forwardComplex(r.data(), i.data());
    const double tol = 4e-7 * std::log2(n) * std::sqrt(double(n)) * 4.0;
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(r[k], double(ref[k].real()), tol) << "bin " << k;
        ASSERT_NEAR(i[k], double(ref[k].imag()), tol) << "bin " << k;
    }
    fft.inverseComplex(r.data(), i.data());
    for (int k = 0; k < n; ++k) {
        // The complex inverse is unscaled as well, so each value is divided by n.
        ASSERT_NEAR(r[k] / n, re[k], 1e-5);
        ASSERT_NEAR(i[k] / n, im[k], 1e-5);
    }
}

// Sizes 4 through 2048 cover both odd and even counts of radix-2 passes.
INSTANTIATE_TEST_SUITE_P(Sizes, FFTSizes, ::testing::Values(4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048));

// Large sizes: a sine lands in exactly one bin, and the round trip stays within a relative bound.
TEST(FFTLarge, SineAndRoundTripUpTo131072) {
    for (int n : {8192, 32768, 131072}) {
        FFT fft(n);
        // Bin n/8 + 3 lies clear of DC and Nyquist. A unit cosine with phase 0.3 transforms to
        // (n/2)·e^(j0.3) there, which is the source of the two expected values (the second is
        // negated by the layout).
        const int bin = n / 8 + 3;
        std::vector<float> x(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * bin * double(i) / n + 0.3));
        auto data = x;
        fft.forward(data.data());
        const int m = n / 2;
        EXPECT_NEAR(data[bin], 0.5 * n * std::cos(0.3), 1e-3 * n);
        EXPECT_NEAR(data[m + bin], -0.5 * n * std::sin(0.3), 1e-3 * n);
        double leak = 0;
        for (int k = 0; k <= m; ++k)
            if (k != bin) leak = std::max(leak, double(std::abs(data[k])));
        EXPECT_LT(leak, 1e-3 * n) << n;
        fft.inverse(data.data());
        std::vector<float> diff(x.size());
        for (int i = 0; i < n; ++i)
            diff[i] = data[i] * fft.inverseSize() - x[i];
        EXPECT_LT(rms(diff), 1e-6 * std::log2(n)) << n;
    }
}

TEST(FFTWindow, PeriodicHannAndKaiserMatchTheirFormulas) {
    FFT fft(8);
    EXPECT_EQ(fft.windowType(), FFT::WindowType::Hann);
    // Periodic Hann of 8 points: 0.5 − 0.5·cos(2πn/8).
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(fft.window()[i], 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / 8), 1e-7);
    // The correction is 2 divided by the window sum. For 8-point periodic Hann the sum is 4,
    // giving 0.5. For Rectangular the sum is 8, giving 0.25.
    EXPECT_NEAR(fft.windowCorrection(), 2.0 / 4.0, 1e-7);
    fft.setWindow(FFT::WindowType::Kaiser, 120.0f);
    // For a 120 dB attenuation, β = 0.12438 · 120 + 0.783594 ≈ 15.71. The window edge is 1/I0(β)
    // and the centre is 1.
    EXPECT_NEAR(fft.window()[0], 1.0 / std::cyl_bessel_i(0.0, 0.12438 * 120 + 0.783594), 1e-9);
    EXPECT_NEAR(fft.window()[4], 1.0, 1e-6);
    fft.setWindow(FFT::WindowType::Rectangular, 0.0f);
    EXPECT_NEAR(fft.windowCorrection(), 0.25, 1e-7);
    // Requests round up to a power of two and stay within the limits.
    EXPECT_EQ(FFT(100).size(), 128);
    EXPECT_EQ(FFT(1).size(), FFT::kMinSize);
}

#include "dsp/DiscreteFrequencyResponseSource.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Counts computations so the caching rules are visible.
class CountingSource : public CachedDiscreteFrequencyResponseSource {
public:
    using CachedDiscreteFrequencyResponseSource::CachedDiscreteFrequencyResponseSource;
    int computed = 0;

protected:
    std::complex<float> computeBin(int bin) noexcept override {
        ++computed;
        return {float(bin), 0.0f};
    }
};

class CountingMagnitudes : public CachedDiscreteMagnitudeResponseSource {
public:
    using CachedDiscreteMagnitudeResponseSource::CachedDiscreteMagnitudeResponseSource;
    int calls = 0;

protected:
    void computeMagnitudesSquared(int first, int count, float* out) noexcept override {
        ++calls;
        for (int i = 0; i < count; ++i)
            out[i] = float((first + i) * (first + i));
    }
};

} // namespace

TEST(FrequencyResponseMapping, BinsAndNearestBin) {
    DiscreteFrequencyResponseSource::Mapping m; // linear 20 … 20000 Hz, 255 intervals
    EXPECT_EQ(m.binCount(), 256);
    EXPECT_DOUBLE_EQ(m.frequency(0), 20.0);
    EXPECT_NEAR(m.frequency(255), 20000.0, 1e-9);
    m.set(false, 0.0f, 24000.0f, 256); // the kernel mapping: bin k at k·fs/N
    EXPECT_DOUBLE_EQ(m.frequency(1), 93.75);
    EXPECT_EQ(m.binOf(93.75 * 10), 10);
    EXPECT_EQ(m.binOf(93.75 * 10.5), 11); // exactly between two bins: the upper one
    EXPECT_EQ(m.binOf(-5.0), 0);
    EXPECT_EQ(m.binOf(1e9), 256);
    EXPECT_EQ(m.binOf(NAN), 0);
    m.set(true, 20.0f, 20480.0f, 10); // logarithmic: one octave per bin
    EXPECT_NEAR(m.frequency(3), 160.0, 1e-9);
    EXPECT_EQ(m.binOf(160.0), 3);
    EXPECT_EQ(m.binOf(0.0), 0);
    m.set(false, 0.0f, 100.0f, 0); // a bad interval count is taken as one interval
    EXPECT_EQ(m.binCount(), 2);
}

TEST(FrequencyResponseMapping, CachesFillInOrderAndFollowTheMapping) {
    DiscreteFrequencyResponseSource::Mapping m;
    m.set(false, 0.0f, 24000.0f, 8); // 9 bins
    CountingSource s(m, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.binResponse(i).real(), float(i));
    EXPECT_EQ(s.computed, 9);
    s.binResponse(4);
    EXPECT_EQ(s.computed, 9); // cached
    s.invalidate();
    s.binResponse(5); // beyond the next bin: computed, not kept
    EXPECT_EQ(s.filledCount(), 0);
    // A mapping change drops the cache and sizes it to the new bin count within the capacity.
    s.binResponse(0);
    m.set(false, 0.0f, 24000.0f, 64);
    EXPECT_EQ(s.filledCount(), 0);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(s.binResponse(i).real(), float(i)); // bins past the capacity are still answered
    EXPECT_EQ(s.filledCount(), 9);
    // Nearest-bin lookup by frequency.
    EXPECT_EQ(s.response(375.0f * 3).real(), 3.0f);

    CountingMagnitudes mag(m, 65);
    std::vector<float> v(10);
    mag.binMagnitudesSquared(0, 10, v.data());
    EXPECT_EQ(v[5], 25.0f);
    EXPECT_EQ(mag.filledCount(), 12); // whole groups of four
    EXPECT_EQ(mag.binResponse(7).real(), 7.0f);
    EXPECT_EQ(mag.calls, 1);
    // After an invalidation in the middle of a sweep, later bins are answered without recomputing the
    // bins before them.
    mag.invalidate();
    mag.binMagnitudesSquared(40, 4, v.data());
    EXPECT_EQ(v[0], 1600.0f);
    EXPECT_EQ(mag.calls, 2);
    EXPECT_EQ(mag.filledCount(), 0);
}

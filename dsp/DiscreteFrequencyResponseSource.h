#pragma once
// Frequency responses sampled on a grid of bins.
//
// A DiscreteFrequencyResponseSource answers per bin; its Mapping says where the bins lie (linear or
// logarithmic between a lowest and a highest frequency in Hz, n intervals, bins 0 … n). For the kernels of
// the latency modes the mapping is linear from 0 Hz to fs/2 with N/2 intervals, so bin k is k·fs/N, one bin
// per transform bin. Cached variants compute each bin once per design, lazily and in ascending order, so a
// kernel rebuild that runs granularly over many blocks only pays for the bins it has reached.
//
// Threads: sources are designed and read on the audio thread; construction, registration with a mapping
// and cache sizing (reserve) happen on the main thread. A mapping change on the audio thread never
// allocates: caches shrink or grow only within the capacity reserved for them.

#include <complex>
#include <vector>

#include "base/Property.h"
#include "dsp/FrequencyResponseSource.h"

class DiscreteFrequencyResponseSource : public FrequencyResponseSource {
public:
    // Where the bins of its sources lie. Bin i is at f0 + i·s (linear) or f0·e^(i·s) (logarithmic), with
    // s = (f1 − f0)/n or ln(f1/f0)/n.
    class Mapping : public PropertyOwner {
    public:
        // Linear, 20 Hz to 20000 Hz, 255 intervals. Thread: main.
        Mapping();
        ~Mapping() override;
        Mapping(const Mapping&) = delete;
        Mapping& operator=(const Mapping&) = delete;

        Property<bool> logarithmic; // false: linear
        Property<float> lowest;     // f0, Hz
        Property<float> highest;    // f1, Hz
        Property<int> intervals;    // n; bins 0 … n

        // Sets all four at once and tells the sources once. Thread: the sources' thread.
        void set(bool logScale, float f0, float f1, int n) noexcept;

        // Number of bins (n + 1, at least 1).
        int binCount() const noexcept { return bins_; }
        double step() const noexcept { return step_; }
        // Frequency of bin i in Hz.
        double frequency(int bin) const noexcept;
        // The bin nearest to a frequency in Hz (halves away from zero), limited to [0, n].
        int binOf(double frequency) const noexcept;

        // Registration of the sources using this mapping. Thread: main.
        void attach(DiscreteFrequencyResponseSource* source);
        void detach(DiscreteFrequencyResponseSource* source) noexcept;

    private:
        void propertyChanged(AbstractProperty* which) override;
        void update() noexcept;

        std::vector<DiscreteFrequencyResponseSource*> sources_;
        double step_ = 0.0;
        int bins_ = 1;
        bool batching_ = false;
    };

    // Registers with the mapping, which must outlive the source. Thread: main.
    explicit DiscreteFrequencyResponseSource(Mapping& mapping);
    ~DiscreteFrequencyResponseSource() override;

    Mapping& mapping() const noexcept { return *mapping_; }

    // Response at the bin nearest to a frequency in Hz.
    std::complex<float> response(float frequency) noexcept override;
    // Complex response of bin i. Thread: audio (or the owner's).
    virtual std::complex<float> binResponse(int bin) noexcept = 0;
    // Responses of bins first … first + count − 1.
    virtual void binResponses(int first, int count, std::complex<float>* out) noexcept;
    // |response|² of bin i.
    virtual float binMagnitudeSquared(int bin) noexcept;
    virtual void binMagnitudesSquared(int first, int count, float* out) noexcept;

    // The mapping changed (bins moved). Thread: whichever thread changed the mapping.
    virtual void mappingChanged() noexcept {}

private:
    Mapping* mapping_;
};

// A complex source whose bins are computed once per design and kept. Requests in ascending order fill the
// cache; a request beyond the next bin is computed without being kept.
class CachedDiscreteFrequencyResponseSource : public DiscreteFrequencyResponseSource {
public:
    // capacity: bins the cache may hold (allocated here). Thread: main.
    CachedDiscreteFrequencyResponseSource(Mapping& mapping, int capacity);

    // Grows the cache capacity. Thread: main.
    void reserve(int bins);
    int capacity() const noexcept { return static_cast<int>(cache_.size()); }
    int filledCount() const noexcept { return filled_; }

    // Drops every cached bin and sizes the cache to the mapping (within its capacity). Thread: audio.
    void invalidate() noexcept;

    std::complex<float> binResponse(int bin) noexcept override;
    void mappingChanged() noexcept override { invalidate(); }

protected:
    // Computes bin i. Thread: audio.
    virtual std::complex<float> computeBin(int bin) noexcept = 0;

private:
    std::vector<std::complex<float>> cache_;
    int size_ = 0;
    int filled_ = 0;
};

// A zero-phase source that caches squared magnitudes, computed four bins at a time and kept when they extend
// the filled part. Its complex answer is (√|H|², 0).
class CachedDiscreteMagnitudeResponseSource : public DiscreteFrequencyResponseSource {
public:
    CachedDiscreteMagnitudeResponseSource(Mapping& mapping, int capacity);

    void reserve(int bins);
    int capacity() const noexcept { return static_cast<int>(cache_.size()); }
    int filledCount() const noexcept { return filled_; }
    void invalidate() noexcept;

    std::complex<float> binResponse(int bin) noexcept override;
    float binMagnitudeSquared(int bin) noexcept override;
    void binMagnitudesSquared(int first, int count, float* out) noexcept override;
    void mappingChanged() noexcept override { invalidate(); }

protected:
    // Writes |H|² of bins first … first + count − 1. Thread: audio.
    virtual void computeMagnitudesSquared(int first, int count, float* out) noexcept = 0;

private:
    void fillTo(int end) noexcept;

    std::vector<float> cache_;
    int size_ = 0;
    int filled_ = 0;
};

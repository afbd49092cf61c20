#pragma once
// EQ match: fits a short list of equaliser bands whose combined analog response approximates a target
// correction curve (dB on a logarithmic frequency grid; the reference spectrum minus the measured one).
//
// Method: greedy selection. Each round proposes candidates (low or high cuts at six slopes when an end
// of the curve falls below -6 dB, one low or high shelf, and bells at the strongest peaks of the
// remaining curve at four slopes), optimises each candidate's frequency, gain and Q by one-dimensional
// multiplicative searches on the mean squared error in dB over the grid points below half the sample
// rate, keeps the best candidate, subtracts its response from the remaining curve, and stops when no
// candidate lowers the error or the band limit is reached. Every candidate is an AnalogFilterPrototype
// designed with the same entry the processor and the editor use, so the fitted bands are exactly the
// bands that will be built.
//
// Bounds: frequencies within [lower frequency, upper frequency], gains within ±30 dB, Q within the
// band parameter's 0.025 .. 40; the band settings handed out are limited to the band parameters' ranges.
//
// Thread: main (the EQ match panel; a computation takes a noticeable fraction of a second).

#include <cstdint>
#include <string>
#include <vector>

#include "base/Property.h"
#include "dsp/AnalogFilterPrototype.h"

class EQMatchEngine : public PropertyOwner {
public:
    using Shape = AnalogFilterPrototype::Shape;

    // A fitted band as the search holds it: Shape, slope index (0 .. 8), frequency in Hz, linear gain and
    // the internal Q' (the design's Q: shelf-mapped for shelves and tilt, Q x 0.70710677 otherwise).
    struct Prototype {
        Shape shape = Shape::Bell;
        float slopeIndex = 1.0f;
        float frequency = 1000.0f;
        float gain = 1.0f;
        float qPrime = 0.70710677f;
    };

    // A result as band parameters: the shape's list index ("Bell,Low Shelf,Low Cut,High Shelf,High Cut,
    // Notch,Band Pass,Tilt Shelf"), the slope list index, frequency in Hz, gain in dB and the user's Q,
    // each within its parameter's range, and the matching plain values (frequency as log2 Hz, Q as the
    // 0..1 plain of the Q parameter).
    struct BandSettings {
        int shapeIndex = 0;
        int slopeIndex = 1;
        float frequencyHz = 1000.0f;
        float gainDb = 0.0f;
        float q = 1.0f;
        float frequencyPlain() const noexcept;
        float qPlain() const noexcept;
    };

    // Parameter ranges of a band.
    static constexpr float kMinBandFrequency = 10.0f;
    static constexpr float kMaxBandFrequency = 30000.0f;
    static constexpr float kMaxBandGainDb = 30.0f;
    static constexpr float kMinBandQ = 0.025f;
    static constexpr float kMaxBandQ = 40.0f;
    // Largest magnitude accepted in a target curve, dB (beyond it nothing can be matched anyway).
    static constexpr float kMaxCurveDb = 200.0f;

    EQMatchEngine();
    ~EQMatchEngine() override;

    // Properties with their defaults (the EQ match panel sets 10 Hz and 30000 Hz as the frequency
    // limits and the grid ends from its display).
    Property<float> upperFrequency; // Hz, highest frequency a candidate may take
    Property<float> gridTop;        // log2 of the grid's last frequency
    Property<int> bandLimit;        // most bands returned
    Property<float> lowerFrequency; // Hz, lowest frequency a candidate may take
    Property<float> gridBottom;     // log2 of the grid's first frequency
    Property<int> peakCount;        // peaks the peak finder keeps
    Property<int> peakWindow;       // width of the peak finder's window in grid points
    Property<int> peakFirstIndex;   // first grid index scanned (set by prepare)
    Property<float> peakThreshold;  // smallest peak magnitude
    Property<bool> peakMagnitude;   // the peak finder scans absolute values

    // Whether candidates of this shape and slope may be proposed (every shape here).
    virtual bool shapeAllowed(Shape shape, float slopeIndex) const { return true; }

    // Takes the target curve (dB per grid point, `points` of them, at least 2) and the sample rate in Hz.
    // Non-finite values count as 0 dB and values are limited to ±kMaxCurveDb. Points above half the
    // sample rate take the value of the last point below it and do not enter the error. False, with a
    // message in `error`, when the curve or the settings cannot be used; the engine is then empty.
    bool prepare(const float* curve, int points, float sampleRate, std::string* error = nullptr);
    // Fits the bands. Thread: main.
    void compute();

    // The bands in the order chosen, the most effective first.
    const std::vector<Prototype>& results() const noexcept { return results_; }
    // How many leading results count as significant (a weak bell ends the run).
    int significantCount() const noexcept { return significant_; }
    // The remaining curve (target minus the fitted bands), dB per grid point.
    const std::vector<float>& residual() const noexcept { return residual_; }
    const std::vector<float>& gridFrequencies() const noexcept { return frequencies_; }
    int usablePoints() const noexcept { return usable_; }
    // Mean squared residual over the usable points, dB².
    double residualError() const noexcept;

    // Grid index of a frequency in Hz, limited to the grid.
    int gridIndex(double hz) const noexcept;
    // Designs a prototype at a sample rate (Hz) into `out`.
    static void design(const Prototype& p, float sampleRate, AnalogFilterPrototype& out) noexcept;
    // The band parameters of a result, limited to the parameters' ranges.
    static BandSettings toBandSettings(const Prototype& p) noexcept;
    // The user's Q of an internal Q' for a Shape (the inverse of the design's Q mapping).
    static float userQ(Shape shape, float qPrime) noexcept;

private:
    enum class Parameter { Frequency, Gain, Q };

    double errorOf(const Prototype& p);
    double meanResidual(double fromHz, double toHz) const noexcept;
    float residualAt(double hz) const noexcept;
    void set(Prototype& p, Parameter which, double value, bool gainFollows) const noexcept;
    double get(const Prototype& p, Parameter which) const noexcept;
    double search(Prototype& p, Parameter which, double lo, double hi, bool gainFollows = false);
    void findPeaks();
    void buildPrefixSums();
    void addCandidates();

    std::vector<float> residual_;
    std::vector<float> frequencies_;
    std::vector<float> omegas_; // radians per sample
    std::vector<float> work_;
    std::vector<double> prefix_;
    std::vector<std::pair<int, float>> peaks_;
    std::vector<Prototype> candidates_;
    std::vector<double> candidateErrors_;
    std::vector<Prototype> results_;
    AnalogFilterPrototype design_;
    float sampleRate_ = 44100.0f;
    int usable_ = 0;
    int peakLastIndex_ = 0;
    int significant_ = 0;
    bool prepared_ = false;
};

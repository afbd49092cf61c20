#pragma once
// The filter of one equaliser band on one channel: a BiquadFilter whose design hook turns the band's
// smoothed frequency, gain and Q and its shape and slope into a coefficient schedule.
//
// Per block: when the inputs are constant the design runs at most once (and only when a value changed);
// while they move, the block is walked in steps of four samples and redesigned when the frequency moved by
// more than a tenth of an octave since the last design, or, every 32 samples, when anything changed at
// all. With per-sample gain tracking on, a moving gain alone is served by two designs 1 dB apart and
// linear interpolation of their coefficients (the gain grid) instead of new designs. A gain below
// 0.05 dB fades the band towards its dry input (wet factor 20·|G|), so a band at 0 dB is transparent.
//
// A frequency-only change reuses the analog pole-zero design and only rescales it, which keeps redesigns
// of moving bands cheap. Where a moving band designs depends on its inputs alone, so its design points are
// found first and runs of them that differ in frequency alone are designed side by side
// (MagnitudeMatchedDesign::designSections), with exactly the coefficients of designing them one by one.

#include <array>
#include <cstdint>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/BiquadFilter.h"
#include "dsp/FloatParameter.h"

class EQFilter : public BiquadFilter {
public:
    using Shape = AnalogFilterPrototype::Shape;
    // The band's slope list "6 dB/oct" .. "96 dB/oct" (the filter receives the index as a float).
    enum class Slope : int {
        Slope6 = 0,
        Slope12 = 1,
        Slope18 = 2,
        Slope24 = 3,
        Slope30 = 4,
        Slope36 = 5,
        Slope48 = 6,
        Slope72 = 7,
        Slope96 = 8,
    };
    using CoefficientCalculation = BiquadDesign::Method;

    // Thread: main.
    explicit EQFilter(wave::Environment* env);
    ~EQFilter() override;

    // Smoothed inputs (graph sources): frequency in log2 Hz [0, 15] (initial 10), gain in dB [−30, 30]
    // (initial 0), Q [0.025, 40] (initial 1). Assign values on the audio thread.
    FloatParameterSource frequency;
    FloatParameterSource gain;
    FloatParameterSource q;

    // Shape (default Bell) and slope index (−1..9, default 1): a change crossfades the structure.
    Property<Shape> shape{this, Shape::Bell};
    LimitedProperty<float> slope{this, 1.0f, -1.0f, 9.0f};
    // Magnitude matching (default) or bilinear designs.
    Property<CoefficientCalculation> coefficientCalculation{this, CoefficientCalculation::MagnitudeMatched};
    // Per-sample gain tracking through the gain grid (default off).
    Property<bool> gainTracking{this, false};

    // Plain block processing without the graph: the design reads these instead of the sources. Constant
    // values apply from now on. Blocks give per-sample values for the next `length` processed samples
    // (each may be null: that input keeps its constant value); afterwards each input holds its last value.
    // useGraphInputs() returns to the sources. Thread: audio.
    void setInputValues(float log2Hz, float gainDb, float qValue) noexcept;
    void setInputBlocks(const float* log2Hz, const float* gainDb, const float* qValue, int length) noexcept;
    void useGraphInputs() noexcept {
        direct_ = false;
        noteChange();
    }

    // The analog design of the last full design, the wet factor and the number of designs so far.
    const AnalogFilterPrototype& prototype() const noexcept { return prototype_; }
    float wetFactor() const noexcept { return wet_; }
    long designCount() const noexcept { return designs_; }

    // Design points of a moving band are designed together (default). Off, each is designed on its own,
    // with the same coefficients: for tests and benchmarks. Thread: any.
    static void setDesignBatching(bool on) noexcept;
    static bool designBatching() noexcept;

    void reset() noexcept override;
    // The band frequency in radians per sample changes with the rate: the next block redesigns.
    void sampleRateChanged(float sampleRate) override;

protected:
    void design(int n) noexcept override;
    bool designUnchanged(int n, float& wet) noexcept override;
    bool inputsAtRest() noexcept override;
    void holdInputsAtRest() noexcept override {
        frequency.parameter().renderAtRest();
        gain.parameter().renderAtRest();
        q.parameter().renderAtRest();
    }
    void setRestHold(const FloatParameterHold* hold) noexcept override {
        frequency.parameter().setHold(hold);
        gain.parameter().setHold(hold);
        q.parameter().setHold(hold);
    }
    void layoutChanged() noexcept override { designed_ = false; }
    void adoptDesign(const BiquadFilter& leader) noexcept override;
    void propertyChanged(AbstractProperty* which) override;

private:
    // One view of an input over the block.
    struct Input {
        const float* data = nullptr;                // n samples, or null
        const FloatParameter::Ramp* ramp = nullptr; // or a ramp of the band's own parameter, or null
        float value = 0.0f;                         // the constant when both are null
        float at(int i) const noexcept { return data ? data[i] : ramp ? ramp->at(i) : value; }
        bool constant() const noexcept { return data == nullptr && ramp == nullptr; }
    };
    Input input(FloatParameterSource& source, const float* direct, float& directValue, int n) noexcept;
    // True when the input stays within a tenth of an octave of f at the four-sample points from `from` on,
    // before `to` (a constant input does: it was just compared).
    static bool withinOctaveStep(const Input& in, int from, int to, float f) noexcept;
    // A design due at sample `at` of the block, at these (sanitized) input values.
    struct DesignPoint {
        int at;
        float log2Hz, gainDb, q;
    };
    static constexpr int kDesignBatch = 8; // design points designed together

    // ω0 in radians per sample for a frequency in log2 Hz.
    double omegaFor(float log2Hz) const noexcept;
    // The gain the analog design uses (kept at least 0.01 dB away from 0 dB for the gain shapes).
    float designGain(float gainDb) const noexcept;
    // Sets prototype_ to these inputs (only rescaling it when just the frequency changed).
    void prepareAnalog(float log2Hz, float gainDb, float qValue) noexcept;
    // Full design at these input values into coefficients (sections × 5).
    void designInto(float log2Hz, float gainDb, float qValue, double* coefficients) noexcept;
    void designAt(float log2Hz, float gainDb, float qValue) noexcept;
    // Makes a design for these inputs the current one.
    void adopt(const double* coefficients, float log2Hz, float gainDb, float qValue) noexcept;
    // Designs the points in order, each taking effect at its sample (flushTo(at) schedules what came
    // before): exactly what designAt() at each point would give.
    template <class Flush> void designPoints(const DesignPoint* points, int count, Flush&& flushTo) noexcept;
    bool changed(float f, float g, float qv, bool gainShape) const noexcept;
    // Gain grid: coefficients for gain g between two designs 1 dB apart.
    void trackGain(float log2Hz, float gainDb, float qValue) noexcept;
    float wetFor(float gainDb) const noexcept;

    // Scalars used every block first (they share cache lines); the large arrays follow.
    // Key of the analog design in prototype_: a change of ω0 alone only rescales it.
    Shape analogShape_ = Shape::Bell;
    float analogSlope_ = 0.0f, analogGain_ = 0.0f, analogQ_ = 0.0f;
    CoefficientCalculation analogMethod_ = CoefficientCalculation::MagnitudeMatched;
    bool analogValid_ = false;
    float gridLowGain_ = 0.0f;
    bool gridValid_ = false;
    int sections_ = 1;
    float lastF_ = 0.0f, lastG_ = 0.0f, lastQ_ = 0.0f;
    float lastDesignF_ = 0.0f;
    float wet_ = 1.0f;
    bool designed_ = false;
    // Raw source values of the last block that found the design unchanged, valid until the next design.
    bool restValid_ = false;
    float restF_ = 0.0f, restG_ = 0.0f, restQ_ = 0.0f;
    long designs_ = 0;
    double radiansPerHz_ = 0.0; // 2π/fs
    uint64_t version_ = 0;      // changes with current_ (unique across filters)
    uint64_t versionBase_ = 0;  // this filter's number in the upper 24 bits
    uint64_t versionCount_ = 0;
    uint64_t nextVersion() noexcept { return versionBase_ | (++versionCount_ & ((uint64_t{1} << 40) - 1)); }

    bool direct_ = false;
    float directF_ = 10.0f, directG_ = 0.0f, directQ_ = 1.0f;
    const float* directBlockF_ = nullptr;
    const float* directBlockG_ = nullptr;
    const float* directBlockQ_ = nullptr;
    int directOffset_ = 0;
    int directLength_ = 0;

    std::array<double, kSetSize> current_{};
    AnalogFilterPrototype prototype_;
    std::array<double, kSetSize> gridLow_{};
    std::array<double, kSetSize> gridHigh_{};
};

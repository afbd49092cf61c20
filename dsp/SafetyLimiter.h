#pragma once
// Keeps an auditioned (soloed) signal below a threshold: turns a control signal — the largest magnitude
// over the channels of the signal to protect — into a gain between 0 and 1 to multiply in.
//
// Chain: control → Detector (fraction of the level above the threshold, hard limit) → PeakHold (holds the
// reduction for the hold time) → Capacitor (attack/release) → gain = 1 − smoothed reduction. There is no
// look-ahead: the gain follows within the attack time, so very short overshoots pass.
//
// Thread: construction on the main thread; properties and processing on the audio thread.

#include <vector>

#include "base/Property.h"
#include "dsp/LevelDetector.h"

class SafetyLimiter : public wave::Filter, public PropertyOwner {
public:
    // Thread: main.
    explicit SafetyLimiter(wave::Environment* env);
    ~SafetyLimiter() override;

    Property<float> attackMs{this, 1.0f};
    Property<float> holdMs{this, 50.0f};
    Property<float> releaseMs{this, 250.0f};
    Property<float> thresholdDb{this, -1.0f};

    // Gains for n control samples (may alias). Thread: audio.
    void process(const float* control, float* gain, int n) noexcept;

    void reset() noexcept override;

protected:
    void propertyChanged(AbstractProperty* which) override;
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    wave::InputForwarder input_;
    Detector detector_;
    PeakHold peak_;
    Capacitor capacitor_;
    std::vector<float> scratch_;
};

#pragma once
// A channel's output level meter. On the audio thread it only finds the extreme sample of each block
// and hands (extreme, sample count) over through a two-slot exchange with one atomic index; the
// ballistics (hold times, fall rates, limits) run when the levels are collected, on the main thread,
// by the analysis exchange.
//
// Values: 0 fast level (short hold, quick fall), 1 peak hold (long hold, slow fall; a lower peak that
// arrives during the second half of the hold becomes the next held value), 2 maximum since the last
// first reset. Values 3 and 4 stay 0. All in dB when the output domain is dB.
//
// Threads. produce: audio. reset (graph reset): audio; it only empties the hand-over and asks the
// collecting side to reset its ballistics at its next collection, so the two threads never share
// ballistics state. level(), the resets and property changes: the collecting thread (main, under the
// adapter lock). Construction and sample-rate changes: main, not while processing.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/IntervalTimer.h"
#include "base/Property.h"
#include "framework/ILevelSource.h"
#include "framework/WaveProducer.h"

class LevelMeter : public wave::FilterBase, public ILevelSource, public PropertyOwner {
public:
    // What input samples are, and the unit of the values.
    enum class LevelDomain : int { Linear = 0, Decibel = 1, Power = 2 };

    // The level of digital silence in dB (values never go below it).
    static constexpr float kSilenceDb = -180.0f;

    // timer: the millisecond clock of the idle feed (null: the system's stopwatch). Thread: main.
    explicit LevelMeter(wave::Environment* env, std::unique_ptr<IntervalTimer> timer = nullptr);
    ~LevelMeter() override;

    // Properties with the framework's defaults. Thread: main.
    Property<Detection> detectionMode;  // kMaximum: levels
    Property<bool> latchAboveZero;      // the peak hold stops falling once a level above 0 dB was seen
    Property<float> fastHoldTime;       // s, hold of value 0
    Property<float> idleTimeout;        // ms without new audio before silence is fed in
    Property<LevelDomain> inputDomain;  // what the input samples are
    Property<float> ceiling;            // dB, largest value shown
    Property<float> floor;              // dB, smallest value shown and the level of silence
    Property<LevelDomain> outputDomain; // unit of the values (Decibel: the input is converted)
    Property<float> peakHoldTime;       // s, hold of value 1
    Property<float> peakFallRate;       // dB/s, fall of value 1 after its hold
    Property<float> fastFallRate;       // dB/s, fall of value 0 after its hold

    // The producer whose output is measured. Thread: main.
    void setMeterInput(wave::Producer* input) noexcept { setInput(0, input); }

    // ---- ILevelSource (collecting thread)
    int32_t detection() const override { return detectionMode.value(); }
    // Collects what the audio thread handed over (or feeds silence after the idle time-out), then
    // answers value i.
    float level(int i) override;
    // Value 2 and the tracked lower peak go to the floor, value 1 starts falling at the next update,
    // the latch is cleared.
    void firstReset() override;
    void secondReset() override {}

    // Whether the last collection fed silence for lack of audio.
    bool idle() const noexcept { return idle_; }

    // ---- graph
    void reset() noexcept override;
    void sampleRateChanged(float sampleRate) override;
    void propertyChanged(AbstractProperty* which) override;

protected:
    // Passes the input through and hands its extreme over. Thread: audio.
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    struct Record {
        float value = 0.0f;
        int64_t counter = 0; // samples since the value was set
        int64_t hold = 0;    // samples
        float fall = 0.0f;   // dB per sample (negative for maximum detection)
    };
    struct Slot {
        std::atomic<float> extreme{0.0f};
        std::atomic<int32_t> count{0};
    };

    bool maximum() const noexcept { return detectionMode.value() == kMaximum; }
    // Where values rest with nothing measured: the floor for maximum detection, the ceiling for minimum
    // detection (which mirrors every comparison).
    float restValue() const noexcept { return maximum() ? floorOut_ : ceiling.value(); }
    float better(float a, float b) const noexcept; // the more extreme of the two
    void updateDerived();
    void resetBallistics() noexcept;
    void collect();
    void update(float x, int64_t samples);

    std::unique_ptr<IntervalTimer> timer_;
    float sampleRate_ = 44100.0f;

    // Collecting side.
    std::array<Record, 5> records_{};
    float tracked_ = kSilenceDb; // the lower peak seen during the second half of value 1's hold
    bool latched_ = false;
    bool idle_ = false;
    float floorOut_ = kSilenceDb;  // floor in the output domain
    float silenceIn_ = 0.0f;       // the level of silence in the input domain
    float previousFloor_ = -90.0f; // for floor and ceiling changes
    float previousCeiling_ = 6.0f;
    std::atomic<bool> resetRequested_{false};

    // Audio side: what the block scan needs, and the hand-over.
    std::atomic<float> initialExtreme_{0.0f};
    std::atomic<bool> scanMaximum_{true};
    std::atomic<bool> scanMagnitude_{true};
    std::array<Slot, 2> slots_{};
    std::atomic<int32_t> index_{-1};
};

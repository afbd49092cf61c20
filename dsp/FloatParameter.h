#pragma once
// Smoothed control values: a float that the audio path receives as a per-sample block with linear
// ramps between settings.
//
// Ramp time rule: a change of Δ (as a fraction of the value range) ramps over
//   T = Tshort + (Tlong − Tshort) · max(0.3 − Δ, 0)² · 11.111111  ms,
// i.e. 150 ms for a tiny change falling to 20 ms for a change of 30 % of the range or more, unless the
// caller gives a time. A value set before the first rendered block, or after a gap in rendering (the
// graph was bypassed or asleep), takes effect at once.
//
// Thread: audio for set/assign/render (parameter messages are applied inside process); main for
// construction and limits while not processing.

#include <cmath>
#include <memory>

#include "base/Property.h"
#include "framework/WaveBlock.h"
#include "framework/WaveEnvironment.h"
#include "framework/WaveProducer.h"

// The shared render clock of parameters at rest that their owner keeps rendered as a group without
// touching each one every block (a chain of band filters replaying its last pass). A run is a series of
// consecutive generations in which the owner held the group: at the start of a run the owner marks every
// parameter rendered (renderAtRest) and bumps `run`; for the further generations of the run it moves only
// `generation` and `renderedTo`. A parameter marked in the current run counts as rendered up to them, so
// it keeps exactly the state that marking it every block would give. Thread: audio.
struct FloatParameterHold {
    uint32_t run = 0;        // 0: no run yet
    uint32_t generation = 0; // the last held generation
    int64_t renderedTo = -1; // time line position after it

    // Holds the group through this generation (renderedTo: the time line position after it). True when
    // that starts a new run (the previous generation was not held): the owner then marks every parameter.
    bool hold(uint32_t currentGeneration, int64_t renderedToNow) noexcept {
        const bool continues = run != 0 && generation + 1u == currentGeneration;
        generation = currentGeneration;
        renderedTo = renderedToNow;
        if (continues) return false;
        if (++run == 0) run = 1;
        return true;
    }
};

class FloatParameter : public wave::Component, public ValueAssignable<float> {
public:
    // The per-sample values of the current generation.
    class ValueBlock : public wave::BasicBlock<float> {
    public:
        using wave::BasicBlock<float>::BasicBlock;
    };

    // Limits start as [min(initial, 0), max(initial, 1)].
    FloatParameter(wave::Environment* env, float initial);

    // Wrap period (0: none): ramps take the shorter way round, as for a phase or an angle.
    Property<float> wrapPeriod{nullptr, 0.0f};
    // Longest and shortest automatic ramp times in ms.
    Property<float> longestTime{nullptr, 150.0f};
    Property<float> shortestTime{nullptr, 20.0f};

    // Changes the limits, clamps the value into them and stops any ramp. Thread: owner's.
    void setLimits(float minimum, float maximum) noexcept;
    float minimum() const noexcept { return min_; }
    float maximum() const noexcept { return max_; }

    // Sets a new target with the automatic ramp time. A NaN is ignored. Thread: audio.
    void assign(const float& value) override { set(value, -1.0f); }
    // Sets a new target ramping over timeMs (negative: automatic time). Thread: audio.
    void set(float value, float timeMs) noexcept;
    // Sets a new target without a ramp. Thread: audio.
    void jump(float value) noexcept;

    float target() const noexcept { return target_; }
    // The value reached by the samples rendered so far. Thread: audio.
    float currentValue() const noexcept;
    bool ramping() const noexcept { return remaining_ > 0; }
    // Ramp length in samples of the ramp that is running (0 when none). Thread: audio.
    int rampLength() const noexcept { return remaining_ > 0 ? length_ : 0; }

    // Renders the current generation (blockLength samples) once and returns the block; constant when
    // no ramp is running. Thread: audio.
    const ValueBlock& render() noexcept {
        float value;
        return renderSteady(value) ? block_ : renderMoving();
    }
    // The block as the last render() left it (a generation taken only as a Ramp is not written).
    const ValueBlock& block() const noexcept { return block_; }

    // The current generation as a description instead of a block: sample i is at(i), exactly the value
    // render() writes there. A reader that needs only some samples (a filter designing every 32nd) takes
    // this and the block is written only if render() is called in the same generation.
    struct Ramp {
        float start = 0.0f;
        double step = 0.0;
        int done = 0;       // ramp samples before this generation
        int count = 0;      // ramp samples in it (0: the whole block is the target)
        bool lands = false; // the ramp ends in it: its last sample is exactly the target
        float target = 0.0f;
        bool constant() const noexcept { return count == 0; }
        float at(int i) const noexcept {
            return i >= count || (lands && i == count - 1) ? target : onRamp(i);
        }
        // Sample i by the ramp's formula (i < count; the landing sample is the target instead).
        float onRamp(int i) const noexcept { return static_cast<float>(start + step * (done + i + 1)); }
        // True when |at(i) − centre| ≤ distance (in float) at i = from, from + stride, ... before `to`.
        bool within(int from, int to, int stride, float centre, float distance) const noexcept {
            if (from >= to) return true;
            // The samples run monotonically towards the target and then stay there (a rounded linear
            // function that never passes its end), so they lie in an interval around the centre when the
            // first and last do.
            const int last = from + (to - 1 - from) / stride * stride;
            return std::abs(at(from) - centre) <= distance && std::abs(at(last) - centre) <= distance;
        }
    };
    // Renders the current generation (once, as render() does) into a Ramp. Thread: audio.
    const Ramp& renderRamp() noexcept;
    // The fast form of render() for a parameter at rest: when no ramp runs and the block already holds
    // the target, does what render() would do (marks the generation rendered) and gives the target.
    // Returns false, changing nothing, otherwise. Thread: audio.
    bool renderSteady(float& value) noexcept {
        catchUp();
        if (remaining_ > 0 || needsFill_ || renderedTo_ < 0 || !block_.isConstant()) return false;
        wave::Environment* env = environment();
        if (renderedGeneration_ != env->generation()) {
            renderedTo_ = env->position() + env->blockLength();
            renderedGeneration_ = env->generation();
        }
        value = target_;
        return true;
    }
    // renderSteady() for a parameter known to be at rest (no change noted since it was). Thread: audio.
    // Also marks the parameter as held by the current run of its hold (see FloatParameterHold).
    void renderAtRest() noexcept {
        wave::Environment* env = environment();
        renderedTo_ = env->position() + env->blockLength();
        renderedGeneration_ = env->generation();
        heldRun_ = hold_ ? hold_->run : 0;
    }
    // The hold of the group this parameter belongs to (null: none); it must outlive the parameter's use.
    // Thread: main, before processing.
    void setHold(const FloatParameterHold* hold) noexcept {
        hold_ = hold;
        heldRun_ = 0;
    }

    // Ends any ramp at its target. Thread: audio.
    void reset() noexcept override;

    // A counter that each change of target or limits increments besides the environment's (null: none):
    // the parameter is then an input that only the counter's filter reads, and the environment counts its
    // changes as that filter's (Environment::noteFilterChange). Thread: main, before processing.
    void setChangeCounter(uint32_t* counter) noexcept { changeCounter_ = counter; }

private:
    float clampToLimits(float v) const noexcept;
    // render() of a parameter that is not at rest (a ramp, a new value, or the first block).
    const ValueBlock& renderMoving() noexcept;
    // Moves the ramp on by the current generation into ramp_; false when that was done already.
    bool advance() noexcept;
    // Writes ramp_ into the block.
    void writeRamp() noexcept;
    // Takes over the render clock of the hold's run when this parameter was marked in it and the run went
    // on since.
    void catchUp() noexcept {
        if (heldRun_ != 0 && hold_ && heldRun_ == hold_->run &&
            static_cast<int32_t>(hold_->generation - renderedGeneration_) > 0) {
            renderedTo_ = hold_->renderedTo;
            renderedGeneration_ = hold_->generation;
        }
    }
    void noteChange() noexcept {
        if (changeCounter_) {
            ++*changeCounter_;
            environment()->noteFilterChange(); // an input of that filter alone
        } else {
            environment()->noteChange();
        }
    }

    float min_;
    float max_;
    float target_;
    float start_ = 0.0f;
    double step_ = 0.0;
    int length_ = 0;
    int done_ = 0;
    int remaining_ = 0;
    int64_t renderedTo_ = -1; // time line position after the last rendered sample; -1: never rendered
    uint32_t renderedGeneration_ = 0;
    bool needsFill_ = true;
    uint32_t* changeCounter_ = nullptr;
    const FloatParameterHold* hold_ = nullptr;
    uint32_t heldRun_ = 0;      // the hold's run this parameter was marked in (0: none)
    bool blockPending_ = false; // ramp_ is not written into block_ yet
    Ramp ramp_;
    ValueBlock block_;
};

// A graph source that owns one FloatParameter and outputs its value block.
class FloatParameterSource : public wave::Source, public ValueAssignable<float> {
public:
    FloatParameterSource(wave::Environment* env, float initial) : Source(env), parameter_(env, initial) {}

    FloatParameter& parameter() noexcept { return parameter_; }
    const FloatParameter& parameter() const noexcept { return parameter_; }
    // Sets the parameter. Thread: audio.
    void assign(const float& value) override { parameter_.assign(value); }

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override { designate(parameter_.render()); }

private:
    FloatParameter parameter_;
};

// Forwards assigned values to one FloatParameterSource, so a parameter listener can drive a gain
// without knowing the graph.
class FloatParameterBus : public ValueAssignable<float> {
public:
    explicit FloatParameterBus(FloatParameterSource* target = nullptr) noexcept : target_(target) {}
    void setTarget(FloatParameterSource* target) noexcept { target_ = target; }
    FloatParameterSource* target() const noexcept { return target_; }
    void assign(const float& value) override {
        if (target_) target_->assign(value);
    }

private:
    FloatParameterSource* target_;
};

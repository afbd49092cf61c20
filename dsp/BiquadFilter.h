#pragma once
// A cascade of up to eight digital second-order sections filtering one channel of the graph.
//
// Each block, the design hook (EQFilter) fills a coefficient schedule: segments of samples, each with one
// coefficient set for all sections, and a schedule of wet factors. The filter runs the cascade in double
// precision with that schedule and mixes: out = dry + (filtered − dry)·(wet·fade).
//
// Clicks are avoided three ways:
//  - enabling and disabling fade over 20 ms (a disabled filter that has faded out passes its input and
//    leaves its states untouched);
//  - a structural change (shape, slope, or a new pattern of zero coefficients) keeps the previous cascade
//    running on copied states: 50 ms of the previous cascade alone, then a 50 ms linear fade to the new one;
//  - a layout switch converts the states so that the section output continues without a step.
//
// The filters of one band in a stereo pair can be linked (link mode 1): both channels are then filtered in
// one pass (both channels share the vector registers) with the schedule of the first, which alone designs.
// Runs of steady filters in a chain (processChain) are fused into one interleaved kernel pass; a filter
// whose coefficients move within the block (and which has nothing to mix or fade) stays in that pass,
// its sections switching coefficients at its segment boundaries.
//
// Thread: construction, link set-up and buffer sizing on the main thread; everything else on the audio
// thread, without allocation, locks or waits.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Property.h"
#include "dsp/BiquadCascade.h"
#include "dsp/BiquadDesign.h"
#include "dsp/FloatParameter.h"
#include "framework/WaveProducer.h"

class BiquadFilter : public wave::Filter, public wave::DynamicMaxBlockSizeListener, public PropertyOwner {
public:
    static constexpr int kMaxSections = 8;
    static constexpr int kMaxFusedStages = 64; // stages fused into one kernel call
    static constexpr int kCoefficients = BiquadDesign::kCoefficientsPerSection;
    static constexpr int kSetSize = kMaxSections * kCoefficients;
    static constexpr float kEnableFadeSeconds = 0.02f;
    static constexpr float kCrossfadeSeconds = 0.1f; // half hold, half linear fade

    using Layout = BiquadDesign::Layout;
    enum class LinkMode : int { None = 0, SharedSchedule = 1, SeparateSchedules = 2 };

    // Sized for the environment's maximum block length and sample rate. Thread: main.
    explicit BiquadFilter(wave::Environment* env);
    ~BiquadFilter() override;

    // Enable flag: a change starts a 20 ms fade (before the first processed block it applies at once).
    // A linked partner follows its own flag; the link breaks while the two differ. Thread: audio.
    Property<bool> enabled{this, true};

    float fadeValue() const noexcept { return fade_; }
    bool fading() const noexcept { return fadeRemaining_ > 0; }

    // Coefficient layout of the sections. Switching converts every section's state so that its output does
    // not jump, and asks the design for the other layout from the next block on. Thread: audio.
    void setLayout(Layout layout) noexcept;
    Layout layout() const noexcept { return layout_; }

    // Requests a structural crossfade at the next block (applied at once while the filter has not
    // processed since creation or reset). Thread: audio.
    void requestStructuralChange() noexcept;
    // Whether structural changes crossfade (default) or apply at once. Thread: audio.
    void setCrossfadeAllowed(bool allowed) noexcept {
        crossfadeAllowed_ = allowed;
        noteChange();
    }
    bool crossfading() const noexcept { return crossfadePosition_ >= 0; }

    // Links this filter (channel 0 of a pair) and partner (channel 1) symmetrically; unlink() undoes it for
    // both. Thread: main, or audio between blocks.
    void link(BiquadFilter& partner, LinkMode mode) noexcept;
    void unlink() noexcept;
    BiquadFilter* partner() const noexcept { return partner_; }
    LinkMode linkMode() const noexcept { return linkMode_; }
    // True while the pair is processed in one pass (the link rule may suspend a link). Thread: audio.
    bool linkActive() const noexcept { return linkActive_; }

    // Filters n samples (any n; in and out may alias). Thread: audio.
    void process(const float* in, float* out, int n) noexcept;
    // Filters this filter's channel (in0 → out0) and its partner's (in1 → out1), in one pass while the
    // link is active, else one after the other. Thread: audio.
    void processPair(const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;
    // Runs count filters in series over one channel, fusing runs of steady (and plainly moving) filters into
    // one kernel pass.
    // Bit-identical to calling process() on each in turn when no filter is fading, crossfading or moving.
    // Thread: audio.
    static void processChain(BiquadFilter* const* filters, int count, const float* in, float* out,
                             int n) noexcept;
    // The same for a stereo pair of chains: filters1[i] is the partner of filters0[i]. Thread: audio.
    static void processChainPair(BiquadFilter* const* filters0, BiquadFilter* const* filters1, int count,
                                 const float* in0, const float* in1, float* out0, float* out1,
                                 int n) noexcept;

    // Completes fades at their targets, clears the states and ends any crossfade; the next block applies
    // its structure without crossfade. Thread: audio (graph reset) or main while stopped.
    void reset() noexcept override;
    void sampleRateChanged(float sampleRate) override;
    void maxBlockSizeChanged(int maxBlockLength) override;

    // The coefficient set in effect at the end of the last block and its section count. Thread: audio.
    int sectionCount() const noexcept { return lastSections_; }
    const double* coefficients() const noexcept { return lastCoefficients_.data(); }
    const BiquadCascade::SectionState& state(int section) const noexcept {
        return states_[static_cast<std::size_t>(section)];
    }

protected:
    // Copies the coefficients of `sections` sections: a few at a time, so in fixed-size moves rather than a
    // library call of unknown length.
    static void copySections(const double* from, int sections, double* to) noexcept {
        for (int s = 0; s < sections; ++s)
            std::memcpy(to + s * kCoefficients, from + s * kCoefficients, kCoefficients * sizeof(double));
    }
    // Fills the schedule for the next n samples (n ≤ the maximum block length): scheduleCoefficients() and
    // scheduleWet() in order; samples left unscheduled keep the last values. Thread: audio.
    virtual void design(int n) noexcept = 0;
    // Fast path of a steady filter: true when the next n samples would use exactly the coefficients in
    // effect at the end of the last block (nothing moved, nothing was redesigned), with the given wet
    // factor; design() is then skipped. Thread: audio.
    virtual bool designUnchanged(int n, float& wet) noexcept { return false; }
    // The cheaper test of a chain at rest: true only when designUnchanged() would be true for this block
    // because the inputs are still exactly those of the last block that found the design unchanged (and
    // nothing was designed since); it then consumes the inputs as designUnchanged() would. May give false
    // where designUnchanged() is true. Thread: audio.
    virtual bool inputsAtRest() noexcept { return false; }
    // Consumes the inputs of a filter still at rest (inputsAtRest() was true and the environment noted no
    // change since) as inputsAtRest() would. Thread: audio.
    virtual void holdInputsAtRest() noexcept {}
    // The chain's clock that holds the inputs through further blocks at rest after holdInputsAtRest()
    // marked them (null: none). Thread: main.
    virtual void setRestHold(const FloatParameterHold* hold) noexcept {}
    // The layout changed: designs must be redone in the new layout. Thread: audio.
    virtual void layoutChanged() noexcept {}
    // A shared-schedule link ended: this filter (the partner) continues from the leader's design state.
    // Thread: audio.
    virtual void adoptDesign(const BiquadFilter& leader) noexcept {}

    // Appends samples that use the given coefficient set (sections × 5 doubles); equal consecutive sets
    // merge into one segment. The section count is that of the block's first call. Thread: audio.
    void scheduleCoefficients(int samples, const double* coefficients, int sections) noexcept;
    // The same without a copy: the designer's array stays unchanged until the block has been processed,
    // and `version` (non-zero) changes whenever its contents change. Thread: audio.
    void scheduleCoefficients(int samples, const double* coefficients, int sections,
                              uint64_t version) noexcept;
    // Appends samples with the given wet factor. Thread: audio.
    void scheduleWet(int samples, float wet) noexcept;

    float sampleRateHz() const noexcept { return sampleRate_; }
    // A change of this filter's settings (or of its inputs' targets): counted here and in the environment.
    void noteChange() noexcept {
        ++changes_;
        environment()->noteFilterChange();
    }
    // The counter of noteChange(), for inputs that count their own changes into it.
    uint32_t* changeCounter() noexcept { return &changes_; }

    void propertyChanged(AbstractProperty* which) override;
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    friend class BiquadFilterChain;
    static constexpr int kMaxRunStages = kMaxFusedStages;
    // The fused pass of a stereo chain whose pairs were all at rest in one block, and the environment's
    // change count after it: while that count holds, the next block of the same length is the same pass.
    // A chain whose filters were all off (faded out) is recorded as a pass without stages: while the count
    // holds, its channels pass unchanged.
    struct RestRecord {
        std::array<BiquadCascade::Stage, kMaxRunStages> stages{};
        int count = 0;
        int samples = 0;
        uint32_t changes = 0;
        bool valid = false;
        bool allOff = false;
    };

    enum class Mode { Off, PassThrough, Steady, General };
    struct Segment {
        int samples;
        const double* coefficients; // into scheduleCoefficients_, or the designer's own array
        uint64_t version;           // the designer's version of a referenced array (0: copied)
    };
    struct WetSegment {
        int samples;
        float wet;
    };

    void resizeBuffers(int maxBlock);
    void clearSchedule() noexcept;
    void completeSchedule(int n) noexcept;
    void freezeSchedule(int n) noexcept;
    bool isOff() const noexcept { return !enabled.value() && fade_ == 0.0f && fadeRemaining_ == 0; }
    bool steady() const noexcept;
    // Only the coefficients move (several segments), with nothing to mix: the cascade can run fused with
    // its neighbours, switching coefficients within the pass.
    bool movingPlain() const noexcept;
    void zeroNewSections(int sections) noexcept;
    void startCrossfadeIfRequested(int n) noexcept;
    void convertStates(Layout to) noexcept;

    // One block: beginBlock designs (when asked) and decides the mode; execute filters and mixes.
    Mode beginBlock(int n, bool designNow) noexcept;
    void execute(Mode mode, const float* in, float* out, int n) noexcept;
    void processBlock(const float* in, float* out, int n) noexcept;
    // The same for an active link, this filter leading and p following.
    void beginPair(BiquadFilter& p, int n, Mode& m0, Mode& m1) noexcept;
    // beginPair's short form for an active shared link at rest (steady, nothing fading or requested,
    // inputsAtRest()): schedules the last coefficients for n samples and returns true, where beginPair
    // would give Steady for both; returns false, changing nothing, otherwise.
    bool beginPairAtRest(BiquadFilter& p, int n) noexcept;
    void executePair(BiquadFilter& p, Mode m0, Mode m1, const float* in0, const float* in1, float* out0,
                     float* out1, int n) noexcept;
    void processPairBlock(BiquadFilter& p, const float* in0, const float* in1, float* out0, float* out1,
                          int n) noexcept;
    bool updateLink() noexcept;
    void suspendLink() noexcept;

    // Runs the scheduled cascade (mono, or a pair with p's states in lane 1), the previous cascade during a
    // crossfade, and the mixing of one channel with its dry input.
    void runCascade(BiquadFilter* p, const float* in0, const float* in1, float* out0, float* out1,
                    int n) noexcept;
    void runPreviousCascade(BiquadFilter* p, const float* in0, const float* in1, int n) noexcept;
    void mixChannel(const float* dry, float* out, int n, const BiquadFilter& scheduleOwner) noexcept;
    void advance(int n) noexcept;
    void finishBlock(const BiquadFilter& scheduleOwner) noexcept;
    void appendStages(BiquadCascade::Stage* stages, int& count, BiquadFilter* p) noexcept;

    static int commonBlock(BiquadFilter* const* filters, int count) noexcept;
    static void chainBlock(BiquadFilter* const* filters, int count, const float* in, float* out,
                           int n) noexcept;
    static void chainPairBlock(BiquadFilter* const* f0, BiquadFilter* const* f1, int count, const float* in0,
                               const float* in1, float* out0, float* out1, int n,
                               RestRecord* rest = nullptr) noexcept;
    // processChainPair, recording the pass in `rest` when every pair was at rest.
    static void processChainPair(BiquadFilter* const* filters0, BiquadFilter* const* filters1, int count,
                                 const float* in0, const float* in1, float* out0, float* out1, int n,
                                 RestRecord* rest) noexcept;

    float sampleRate_;
    int maxBlock_ = 0;
    Layout layout_ = Layout::DirectForm;

    // Settings changes so far; a pair at rest keeps the sum of both filters' counts from the block that
    // found it at rest, and stays at rest while that sum holds.
    uint32_t changes_ = 0;
    uint32_t pairRestChanges_ = 0;
    bool pairRest_ = false;

    // Schedule of the current block.
    std::vector<double> scheduleCoefficients_;
    std::vector<Segment> segments_;
    std::vector<WetSegment> wetSegments_;
    int segmentCount_ = 0;
    int wetCount_ = 0;
    int scheduled_ = 0;
    int wetScheduled_ = 0;
    int scheduleSections_ = 0;

    // Cascade states and the set in effect at the end of the last block.
    std::array<BiquadCascade::SectionState, kMaxSections> states_{};
    std::array<double, kSetSize> lastCoefficients_{};
    int lastSections_ = 0;
    uint64_t lastVersion_ = 0; // designer's version that lastCoefficients_ holds (0: unknown)
    bool designedOnce_ = false;

    // Enable fade.
    float fade_ = 1.0f;
    float fadeTarget_ = 1.0f;
    float fadeStep_ = 0.0f;
    int fadeRemaining_ = 0;
    bool processedOnce_ = false;

    // Structural crossfade: the previous cascade.
    enum Request : int { kSteady = 0, kRequested = 1, kInitial = 2 };
    int request_ = kInitial;
    bool crossfadeAllowed_ = true;
    int crossfadePosition_ = -1;
    int crossfadeLength_ = 0;
    bool crossfadeStarted_ = false; // in this block, from the steady state
    std::array<BiquadCascade::SectionState, kMaxSections> previousStates_{};
    std::array<double, kSetSize> previousCoefficients_{};
    int previousSections_ = 0;

    // Stereo link.
    BiquadFilter* partner_ = nullptr;
    LinkMode linkMode_ = LinkMode::None;
    bool linkActive_ = false;
    bool leading_ = false;           // this filter designed for the active link
    uint32_t computedByPartner_ = 0; // generation + 1 in which the partner produced this filter's block

    // Coefficient switches of a fused moving cascade: per section, one per segment after the first.
    std::vector<BiquadCascade::Switch> switches_;
    int switchesPerSection_ = 0;

    // Scratch for one block: the dry input and the previous cascade's output.
    std::vector<float> dry_;
    std::vector<float> previousOut_;
};

// A chain of band filters as one graph element (for example the 24 band filters of a channel): each
// generation it runs its filters in series over its input with BiquadFilter::processChain, so runs of steady
// bands become one interleaved kernel pass. The filters themselves are then not pulled by the graph (their
// own outputs are not produced). Two chains can be partnered for a stereo pair (filter i of one linked to
// filter i of the other): whichever chain is pulled first filters both channels.
class BiquadFilterChain : public wave::Filter {
public:
    // Thread: main.
    explicit BiquadFilterChain(wave::Environment* env);
    ~BiquadFilterChain() override;

    // The filters in signal order; they must outlive the chain. Thread: main.
    void setFilters(std::vector<BiquadFilter*> filters);
    const std::vector<BiquadFilter*>& filters() const noexcept { return filters_; }
    // Partners two chains of equal length symmetrically (null: none). Thread: main.
    void setPartner(BiquadFilterChain* partner) noexcept;

protected:
    void produce(wave::BasicBlock<float>& out, int n) noexcept override;

private:
    std::vector<BiquadFilter*> filters_;
    BiquadFilterChain* partner_ = nullptr;
    uint32_t computedByPartner_ = 0; // generation + 1 in which the partner filtered this channel
    bool passedByPartner_ = false;   // ... and found every filter off: this channel passes its input
    BiquadFilter::RestRecord rest_;
    // Consecutive replays of rest_ form a run: its first block marks the filters' inputs rendered, the
    // further ones only move this clock, which the inputs read when asked (see FloatParameterHold).
    FloatParameterHold hold_;
};

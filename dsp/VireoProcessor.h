#pragma once
// The equaliser's audio processor: per channel 24 band filters in series, an auto-gain stage, the solo
// path, the output level/pan stage, Left/Right or Mid/Side coding, and the taps for analyser and meters.
//
// Graph of one channel (stereo; mono skips the routers and converters):
//
//   main input ─┬────────────── chain router ── band 1 … band 24 ── mode stage ── auto gain ─┐
//   mid/side ───┘   (L/R or M/S)  │    └── pre delay ── solo A ── solo B ── solo stage ─────┤ mixer
//                                 └──────────────────────────────▶ (mode stage)             ▼
//              output router (direct, or mid/side decoded) ◀── output stage (level, pan, invert)
//
// The processing mode sets the latency (Zero Latency 0, Natural Phase 320, Linear Phase 1024 + m·K/2).
// The mode stage plays the bands directly (Zero Latency), the bands through the natural-phase correction
// kernel (Natural Phase) or the chain input through the linear-phase magnitude kernel (Linear Phase).
// Kernels, convolvers and response caches allocate, so they are built on the main thread (a
// VireoModeEngine, when the mode, resolution or rate changes) and handed to the audio thread lock-free;
// until the engine for the current setting is ready the stage plays the bands delayed by the latency,
// so the output always has the latency that is reported. Changes between these paths cross-fade over
// 20 ms. The delay lines are sized for the largest latency at construction: on the audio thread a
// change only moves read positions, and nothing allocates, locks or waits.
//
// The parameter set belongs to the product layer, which sits above this library: the product hands in
// a factory that builds its parameters with this processor as owner (see holding<P>()). The factory
// runs inside the constructor, so the parameters exist, with their indices from 0, before any channel.
// This library reads them by index (VireoParameterLayout).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/EQFilter.h"
#include "dsp/Handover.h"
#include "dsp/LevelPanConverter.h"
#include "dsp/MidSideConverter.h"
#include "dsp/Mixer.h"
#include "dsp/Router.h"
#include "dsp/SafetyLimiter.h"
#include "dsp/VireoModeEngine.h"
#include "dsp/VireoParameterLayout.h"
#include "dsp/VolumeFilter.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/ParameterCollection.h"
#include "framework/WaveDelay.h"

class VireoProcessor : public GenericPluginProcessor, public VireoParameterLayout {
public:
    // Samples the graph keeps running after the input fell silent (plus the latency).
    static constexpr int kTailSamples = 8192;
    static constexpr int kAutoGainPoints = 512;
    // Largest latency of any mode at any rate: Linear Phase "Maximum" with m = 4.
    static constexpr int kMaxLatency = 1024 + 4 * 131072 / 2;

    // The analog design of a band (Shape by its list index, slope index, gain in dB within ±30, Q value,
    // frequency in log2 Hz within [0, 15]) at a sample rate in Hz; what the filters, the kernels, the auto
    // gain and the model's response query use. Thread: any.
    static void designBand(AnalogFilterPrototype& design, int shapeListIndex, int slope, float gainDb,
                           float q, float log2Hz, float sampleRate) noexcept;

    // Latency in samples of a processing mode (0 Zero Latency, 1 Natural Phase, 2 Linear Phase) with
    // a resolution index (0 "Low" .. 4 "Maximum") at a sample rate in Hz. Thread: any.
    static int latencyFor(int mode, int resolution, float sampleRate) noexcept;

    // Whatever object holds the product's parameters; owned by the processor.
    class ParameterHolder {
    public:
        virtual ~ParameterHolder() = default;
    };
    using ParameterFactory = std::function<std::unique_ptr<ParameterHolder>(VireoProcessor&)>;

    // A factory for a parameter class P constructed from the owning GenericPluginBase& (which registers
    // its parameters and names the bypass and MIDI switches), then initialised with
    // initializeDefinitions(). Instantiated by the product layer.
    template <class P> static ParameterFactory holding() {
        return [](VireoProcessor& owner) -> std::unique_ptr<ParameterHolder> {
            struct Holder : ParameterHolder {
                explicit Holder(GenericPluginBase& base) : parameters(base) {
                    parameters.initializeDefinitions();
                }
                P parameters;
            };
            return std::make_unique<Holder>(owner);
        };
    }

    // One channel of the layout (channel 0 carries left or mid, channel 1 right or side).
    class VireoChannel : public Channel {
    public:
        // Thread: main.
        VireoChannel(VireoProcessor* processor, int index);
        ~VireoChannel() override;

        EQFilter& band(int i) noexcept { return *bands_[static_cast<size_t>(i)]; }
        VolumeFilter& autoGainStage() noexcept { return autoGain_; }
        Mixer& mixer() noexcept { return mixer_; }
        EQFilter& soloFilterA() noexcept { return soloA_; }
        EQFilter& soloFilterB() noexcept { return soloB_; }
        wave::Producer* tapSignal(int signal) noexcept override;

        // What the mode stage plays: the bands as they are (Zero Latency), the bands delayed by the
        // latency (a latency mode whose engine is not ready), or the convolution engine.
        enum class ModePath : int { Direct = 0, Delayed = 1, Engine = 2 };
        ModePath modePath() const noexcept { return modeStage_.path(); }
        // True while the stage cross-fades between two paths. Thread: audio.
        bool modeFading() const noexcept { return modeStage_.fading(); }
        // True when the last generation passed the mode stage's block on without walking the stages
        // after it (see SteadyOutput). Thread: audio.
        bool outputPassedOn() const noexcept { return output_.passedOn(); }

    private:
        friend class VireoProcessor;
        // Plays the path of the processing mode (see the class comment). Input 0: the last band filter;
        // input 1: the chain input (what linear-phase kernels filter).
        class ModeStage : public wave::FilterBase {
        public:
            ModeStage(VireoProcessor* processor, VireoChannel* channel);
            ModePath path() const noexcept { return path_; }
            bool fading() const noexcept { return fadeLeft_ > 0; }
            // Whether the installed engine's output is in use (it must not be replaced). Thread: audio.
            bool usesEngine() const noexcept { return uses(ModePath::Engine); }
            // Sizes the delayed path's line for the longest latency at the sample rate: a line no longer
            // than needed keeps its per-block write in the cache. Clears it. Thread: main.
            void setMaxLatency(int samples) { line_.setMaxDelay(samples); }
            void reset() noexcept override;

        protected:
            void produce(wave::BasicBlock<float>& out, int n) noexcept override;

        private:
            static constexpr int kChunk = 1024;
            bool uses(ModePath p) const noexcept { return path_ == p || (fadeLeft_ > 0 && from_ == p); }
            float pathGain(ModePath p) const noexcept;
            // n ≤ kChunk samples of path p (delay d for Delayed) into dst.
            void render(ModePath p, int delay, const float* bands, const float* engine, float* dst,
                        int n) noexcept;

            VireoProcessor* processor_;
            VireoChannel* channel_;
            wave::Delay line_; // the band output, for the Delayed path
            std::vector<float> engineOut_, fromBuffer_, toBuffer_;
            ModePath path_ = ModePath::Direct;
            ModePath from_ = ModePath::Direct;
            int pathDelay_ = 0, fromDelay_ = 0;
            int fadeLeft_ = 0, fadeLength_ = 1;
            bool feeding_ = false; // the engine receives this channel's input
            bool ready_ = false;   // ... and has a kernel and a full history
            bool fresh_ = true;    // nothing processed since the last reset
            bool bandsIdle_ = false;
            std::int64_t fed_ = 0;
            std::uint32_t fedSerial_ = 0; // the engine being fed (the processor's install count)
        };
        // A delay line sized for kMaxLatency whose delay moves on the audio thread without allocation.
        class LatencyDelay : public wave::Filter {
        public:
            explicit LatencyDelay(wave::Environment* env);
            // Samples of delay (clamped to 0..kMaxLatency). Thread: audio.
            void setDelay(int samples) noexcept;
            int delay() const noexcept { return delay_; }

        protected:
            void produce(wave::BasicBlock<float>& out, int n) noexcept override;

        private:
            wave::Delay line_;
            int delay_ = 0;
        };
        // The channel's output. When the stages after the mode stage (auto gain, mixer, output stage with
        // level and pan, output router) only passed the mode stage's block on in the last generation and no
        // setting changed since (the band filters' own changes do not reach them), they would do the same
        // again: the block is passed on without walking
        // them, and the smoothed gains they render are held at rest meanwhile (FloatParameterHold), so
        // every gain is in the state the walk would have left it in.
        class SteadyOutput : public wave::Producer {
        public:
            SteadyOutput(wave::Environment* env, VireoChannel* channel);
            // The last stage of the walk and the parameters it renders at rest. Thread: main.
            void setStages(wave::Producer* last, std::vector<FloatParameter*> parameters);
            // True when the last generation took the short way. Thread: audio.
            bool passedOn() const noexcept { return passedOn_; }
            void reset() noexcept override;

        protected:
            void produce(wave::BasicBlock<float>& out, int n) noexcept override;

        private:
            VireoChannel* channel_;
            wave::Producer* last_ = nullptr;
            std::vector<FloatParameter*> parameters_;
            FloatParameterHold hold_;
            bool passing_ = false;         // the last walk only passed the mode stage's block on
            bool passedOn_ = false;        // the last generation did not walk
            std::uint32_t generation_ = 0; // the generation served last
            std::uint32_t changes_ = 0;    // the environment's changes beyond filters after the last walk
        };
        // Wires the elements of both channels once every channel exists. Thread: main.
        void connect(VireoChannel* partner);

        std::array<std::unique_ptr<EQFilter>, kBandCount> bands_;
        // The 24 bands as one element: steady bands run as one fused pass, and in stereo the two channels'
        // bands (linked pairs) are filtered together while their settings agree.
        BiquadFilterChain bandChain_;
        ModeStage modeStage_;    // the equalised path of the processing mode
        LatencyDelay preDelay_;  // the dry chain input for the solo path and the analyser
        LatencyDelay tapDelay_;  // the left/right input for the analyser
        LatencyDelay sideDelay_; // the side-chain input for the analyser
        Router chainRouter_;     // input: direct (0) or mid/side (1)
        Router outputRouter_;    // output: direct (0) or decoded from mid/side (1)
        EQFilter soloA_;
        EQFilter soloB_;
        VolumeFilter autoGain_;
        VolumeFilter soloStage_;
        Mixer mixer_;
        VolumeFilter outputStage_;
        SteadyOutput output_;
    };

    // info: the product record; layout: channel layout index; parameters: may be empty (no parameters).
    // Thread: main.
    VireoProcessor(const GenericPluginInfo& info, int layout, const ParameterFactory& parameters);
    ~VireoProcessor() override;

    ParameterHolder* parameterHolder() const noexcept { return parameters_.get(); }
    VireoChannel& vireoChannel(int i) noexcept { return static_cast<VireoChannel&>(channel(i)); }

    // Processor requests (processorRequest(a, b)): build the engine of the current processing mode.
    static constexpr int kRequestPrepareEngine = 1;
    void processorRequest(int a, int b) override;
    // Builds the mode engine for the processor's current processing mode, resolution and sample rate,
    // unless the audio thread already has it or it is on its way, and hands it over; frees engines the
    // audio thread gave back. Allocation failure leaves the audio thread on its delayed-band path.
    // Called on sample-rate changes and when the mode or resolution is set off the audio thread.
    // Thread: main.
    void prepareEngine() noexcept;
    // The engine the audio thread holds (null in Zero Latency before any latency mode). Thread: audio.
    VireoModeEngine* modeEngine() const noexcept { return engine_; }

    // The gain the safety limiter applies to the solo path (1 unless the soloed signal is loud). Thread:
    // audio.
    float soloLimiterGain() const noexcept { return soloLimiter_->currentValue(); }

    // The auto-gain factor last computed (linear; 1 with Auto Gain off). Thread: audio.
    float autoGainValue() const noexcept { return autoGainValue_; }
    // The auto-gain weight of grid point k (the weights sum to 1). Thread: any.
    static float autoGainWeight(int k) noexcept;
    // Frequency of auto-gain grid point k in Hz. Thread: any.
    static float autoGainFrequency(int k) noexcept;

protected:
    int tailLength() const noexcept override { return kTailSamples; }
    void parameterApplied(int index) noexcept override;
    void sampleRateChanged(float sampleRate) override;
    void parameterAboutToBeQueued(int index, float plain, int flags) noexcept override;
    void blockHook() noexcept override;

private:
    // A parameter value by index (0 when the parameter does not exist). Thread: audio.
    float plain(int index) const noexcept;
    float working(int index) const noexcept;
    // The band's gain in dB as the filters receive it (scaled by "Gain Scale", within ±30 dB).
    float bandGain(int band) const noexcept;
    bool bandEnabled(int band) const noexcept;
    // Whether a band acts on channel c (state and placement).
    bool bandActsOn(int band, int c) const noexcept;
    void applyBand(int band) noexcept;
    // Re-evaluates the enable state of the bands in the mask (bit b: band b) on every channel.
    void applyBandEnables(std::uint32_t bands) noexcept;
    void applyMode() noexcept;
    void applySolo() noexcept;
    // The band's analog design from the parameters at the current rate. Thread: any.
    void designBand(int band, AnalogFilterPrototype& design) noexcept;
    // Bit b set when band b acts on channel c.
    std::uint32_t bandsActingOn(int c) const noexcept;
    // Band designs (designs[b]) and auto-gain curves (squared magnitude on the grid) are made when needed:
    // by the auto gain, when it is on, and by a latency mode's engine. Bit b: band b.
    void ensureDesigns(std::uint32_t bands) noexcept;
    void ensureCurves(std::uint32_t bands) noexcept;
    // The auto gain and the engine's designs after the block's parameter changes.
    void applyDeferred() noexcept;
    // Takes a posted engine when none in use must stay; brings it up to date. Thread: audio.
    void installEngine() noexcept;
    // Passes band designs (bit b: band b changed), band lists and the auto gain to the engine.
    void updateEngine(std::uint32_t changedBands) noexcept;
    static std::int64_t codeOf(const VireoModeEngine::Key& key) noexcept;
    void computeAutoGain() noexcept;
    void computeGrid(float sampleRate) noexcept;

    ParameterCollection collection_;
    std::unique_ptr<ParameterHolder> parameters_;
    bool stereo_ = false;
    std::unique_ptr<MidSideConverter> encoder_; // left/right to mid/side, before the bands
    std::unique_ptr<MidSideConverter> decoder_; // mid/side to left/right, after the output stage
    std::unique_ptr<LevelPanConverter> levelPan_;
    // Solo: the largest weighted solo signal over the channels drives the limiter whose gain every
    // channel's solo stage multiplies in, so the auditioned band stays below -6 dBFS.
    std::unique_ptr<Mixer> soloControl_;
    std::unique_ptr<SafetyLimiter> soloLimiter_;

    // Auto gain: grid, per-band curves (allocated once at construction).
    struct AutoGainTables {
        std::array<float, kAutoGainPoints> omega{};
        std::array<std::array<float, kAutoGainPoints>, kBandCount> curves{};
        std::array<float, kAutoGainPoints> product0{};
        std::array<float, kAutoGainPoints> product1{};
        std::array<AnalogFilterPrototype, kBandCount> designs{};
    };
    std::unique_ptr<AutoGainTables> tables_;
    float autoGainValue_ = 1.0f;
    std::uint32_t staleDesigns_ = ~0u, staleCurves_ = ~0u; // bit b: band b changed since
    std::uint32_t engineBands_ = 0;                        // bands the engine has yet to hear of
    bool autoGainDirty_ = true, engineDirty_ = true;
    std::atomic<float> sharedAutoGain_{1.0f}; // autoGainValue_ for the main thread
    int mode_ = 0;
    int resolution_ = 0;
    int modeLatency_ = 0;

    // The mode engine: built on the main thread, owned by the audio thread once taken.
    Handover<VireoModeEngine> handover_;
    VireoModeEngine* engine_ = nullptr;
    std::uint32_t engineSerial_ = 0; // engines installed so far
    VireoModeEngine::Key wantedKey_;
    bool engineMatches_ = false;
    std::atomic<std::int64_t> installedCode_{-1}; // codeOf(key) of the engine the audio thread holds
    VireoModeEngine::Key postedKey_;              // main thread: the key of the engine posted last
};

#pragma once
// The equaliser's audio processor: per channel 24 band filters in series, an auto-gain stage, the solo
// path, the output level/pan stage, Left/Right or Mid/Side coding, and the taps for analyser and meters.
//
// Graph of one channel (stereo; mono skips the routers and converters):
//
//   main input ─┬────────────── chain router ── band 1 … band 24 ── mode delay ── auto gain ─┐
//   mid/side ───┘   (L/R or M/S)       └── pre delay ── solo A ── solo B ── solo stage ──────┤ mixer
//                                                                                           ▼
//              output router (direct, or mid/side decoded) ◀── output stage (level, pan, invert)
//
// The processing mode sets the latency (Zero Latency 0, Natural Phase 320, Linear Phase 1024 + m·K/2).
// The delay lines are sized for the largest latency at construction, so a mode, resolution or rate
// change on the audio thread only moves read positions: nothing allocates, locks or waits.
//
// The parameter set belongs to the product layer, which sits above this library: the product hands in
// a factory that builds its parameters with this processor as owner (see holding<P>()). The factory
// runs inside the constructor, so the parameters exist, with their indices from 0, before any channel.
// This library reads them by index (the layout below mirrors the product's parameter list).

#include <array>
#include <functional>
#include <memory>

#include "dsp/AnalogFilterPrototype.h"
#include "dsp/EQFilter.h"
#include "dsp/LevelPanConverter.h"
#include "dsp/MidSideConverter.h"
#include "dsp/Mixer.h"
#include "dsp/Router.h"
#include "dsp/VolumeFilter.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/ParameterCollection.h"
#include "framework/WaveDelay.h"

class VireoProcessor : public GenericPluginProcessor {
public:
    // Samples the graph keeps running after the input fell silent (plus the latency).
    static constexpr int kTailSamples = 8192;
    static constexpr int kBandCount = 24;
    static constexpr int kAutoGainPoints = 512;
    // Largest latency of any mode at any rate: Linear Phase "Maximum" with m = 4.
    static constexpr int kMaxLatency = 1024 + 4 * 131072 / 2;

    // Parameter layout: 24 bands of seven, then the globals.
    static constexpr int kParametersPerBand = 7;
    enum BandParameter : int {
        kBandState = 0,
        kBandFrequency = 1,
        kBandGain = 2,
        kBandQ = 3,
        kBandShape = 4,
        kBandSlope = 5,
        kBandStereoPlacement = 6,
    };
    enum GlobalParameter : int {
        kProcessingMode = 168,
        kProcessingResolution = 169,
        kChannelMode = 170,
        kGainScale = 171,
        kOutputLevel = 172,
        kOutputPan = 173,
        kOutputInvertPhase = 175,
        kAutoGain = 176,
        kSoloBand = 188,
        kSoloGain = 189,
        kParameterCount = 190,
    };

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

    private:
        friend class VireoProcessor;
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
        // Wires the elements of both channels once every channel exists. Thread: main.
        void connect(VireoChannel* partner);

        std::array<std::unique_ptr<EQFilter>, kBandCount> bands_;
        LatencyDelay modeDelay_; // the equalised path in the latency modes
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
    };

    // info: the product record; layout: channel layout index; parameters: may be empty (no parameters).
    // Thread: main.
    VireoProcessor(const GenericPluginInfo& info, int layout, const ParameterFactory& parameters);
    ~VireoProcessor() override;

    ParameterHolder* parameterHolder() const noexcept { return parameters_.get(); }
    VireoChannel& vireoChannel(int i) noexcept { return static_cast<VireoChannel&>(channel(i)); }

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
    void applyBandEnables() noexcept;
    void applyMode() noexcept;
    void applySolo() noexcept;
    // Redesigns the band's auto-gain curve (squared magnitude on the grid).
    void designCurve(int band) noexcept;
    void computeAutoGain() noexcept;
    void computeGrid(float sampleRate) noexcept;

    ParameterCollection collection_;
    std::unique_ptr<ParameterHolder> parameters_;
    bool stereo_ = false;
    std::unique_ptr<MidSideConverter> encoder_; // left/right to mid/side, before the bands
    std::unique_ptr<MidSideConverter> decoder_; // mid/side to left/right, after the output stage
    std::unique_ptr<LevelPanConverter> levelPan_;

    // Auto gain: grid, per-band curves (allocated once at construction).
    struct AutoGainTables {
        std::array<float, kAutoGainPoints> omega{};
        std::array<std::array<float, kAutoGainPoints>, kBandCount> curves{};
        std::array<float, kAutoGainPoints> product0{};
        std::array<float, kAutoGainPoints> product1{};
    };
    std::unique_ptr<AutoGainTables> tables_;
    float autoGainValue_ = 1.0f;
    int mode_ = 0;
    int resolution_ = 0;
};

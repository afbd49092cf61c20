#pragma once
// The audio side of an instance: its own copy of the parameters, a pull-driven processing graph
// (wave), the soft bypass with a latency-compensated dry path, and the sleep after the tail.
//
// Threads. The main thread reaches the processor only through the message queue (parameter values
// and reset requests), the change-batch counter and, under the host adapter's lock, the analysis
// exchange and processor requests. Process, reset, set transport and the application of queued
// messages run on the audio thread and never allocate, lock or wait.
//
// What the host adapter calls:
//   setAdapter, setSampleRate                          main, before activation
//   beginChangeGroup / endChangeGroup                  main
//   parameterAt(i)->setPlain(v, flags)                 any (ends in parameterChanged, which queues)
//   requestFirstReset / requestSecondReset             main
//   setTransport, setAllInputsConnected, process       audio, once per host block (process per chunk)
//   reset                                              audio (start processing, reset)
//   tail, latency, maxSubBlockLength                   any
//   midiInputQueue().push                              any
//   processorRequest, readLevelResetRequests,
//   writeAnalysisResults                               main, under the adapter lock
//   environment().stop()                               main, before destruction

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/AnalysisStream.h"
#include "framework/ChannelLayout.h"
#include "framework/ControllerMapping.h"
#include "framework/GenericPluginBase.h"
#include "framework/IAudioSource.h"
#include "framework/ILevelSource.h"
#include "framework/LockFreeQueue.h"
#include "framework/MidiDecoder.h"
#include "framework/MidiInputQueue.h"
#include "framework/SpectrumSource.h"
#include "framework/WaveBlock.h"
#include "framework/WaveDelay.h"
#include "framework/WaveEnvironment.h"
#include "framework/WaveProducer.h"

class GenericPluginProcessor : public GenericPluginBase {
public:
    // What the processor asks of the host adapter.
    class ProcessorAdapter {
    public:
        virtual ~ProcessorAdapter() = default;
        // A MIDI program change asks for the preset at bank * 128 + program. Thread: audio.
        virtual void programChange(int bank, int program) = 0;
        // A notice for the editor (the last MIDI controller seen, -1 when none). Thread: audio.
        virtual void processorNotice(int a, int b) = 0;
        // The processor changed parameter i itself (MIDI control); report it to the host. Thread: audio
        // or main.
        virtual void processorChangedParameter(int index) = 0;
    };

    // One message from the main thread: a parameter index (0 or more) with its plain value, or a
    // reset request (kResetPosition, kResetAll).
    struct Message {
        int32_t code = 0;
        float value = 0.0f;
    };
    static constexpr int32_t kResetPosition = -1;
    static constexpr int32_t kResetAll = -2;
    using MessageQueue = LockFreeQueue<Message, 8192>;

    // Bits of the silence word of process.
    static constexpr uint32_t kInputSilent = 1;
    static constexpr uint32_t kOutputSilent = 2;

    // Tail lengths: keep running while the output decays (effects), never sleep (instruments).
    static constexpr int kTailUntilSilent = -1;
    static constexpr int kTailInfinite = -2;

    // Frames-since-collection value at which the analysis taps count as unused.
    static constexpr int32_t kAnalysisIdleFrames = 12288000;

    class Channel;
    class BypassProcessor;

    // The product record (type, flags, signature, name) and the channel layout index. Thread: main.
    GenericPluginProcessor(const GenericPluginInfo& info, int layout);
    ~GenericPluginProcessor() override;

    // ---- parameter owner ----
    // Queued messages are not applied while a group is open. Thread: main.
    void beginChangeGroup() override;
    void endChangeGroup() override;
    int changeGroupDepth() const noexcept { return batchDepth_.load(std::memory_order_acquire); }
    // A parameter of this processor stored a new value: queue it for the audio thread and, unless flag
    // bit 0 says the host knows it, report it through the adapter. Thread: any.
    void parameterChanged(int index, float plain, int flags) noexcept override;
    void addParameterAlias(AbstractPluginParameter* parameter, std::string_view alias) override {}
    int registerGroupName(std::string_view name) override { return 0; }
    // Queue a reset of the time line (first) or of the time line and every graph element (second).
    // Thread: main.
    void requestFirstReset() override;
    void requestSecondReset() override;

    // ---- host adapter ----
    void setAdapter(ProcessorAdapter* adapter) noexcept { adapter_ = adapter; }
    ProcessorAdapter* adapter() const noexcept { return adapter_; }
    wave::Environment& environment() noexcept { return env_; }
    // Sample rate in Hz: the environment, then the product's hook. Thread: main, not while processing.
    void setSampleRate(float sampleRate);
    // Transport of the coming block; beat position in beats. Thread: audio.
    void setTransport(float tempo, double beatPosition, int64_t steadyTime, bool playing) noexcept;
    // Whether the host connected every input port channel this block. Thread: audio.
    void setAllInputsConnected(bool connected) noexcept { allInputsConnected_ = connected; }
    bool allInputsConnected() const noexcept { return allInputsConnected_; }
    // Processes n samples. Input pointers: the main input channels, then the side-chain channels; a
    // missing or null pointer reads silence. silence: bit 0 in (input silent), bit 1 out (output
    // silent). Thread: audio.
    void process(const float* const* inputs, int inputChannels, float* const* outputs, int outputChannels,
                 int n, uint32_t& silence) noexcept;
    // Restarts the graph: time line, every element, bypass state, dry path, beat position; then applies
    // the queued messages unless a group is open. Thread: audio (or main while not processing).
    void reset() noexcept;
    // Samples of output after the input fell silent: tailLength(). Thread: any.
    int tail() const noexcept { return tailLength(); }
    // Latency in samples as last set by the product. Thread: any.
    int latency() const noexcept { return latency_.load(std::memory_order_relaxed); }
    // Largest piece processed at once (the environment's maximum block length). Thread: any.
    int maxSubBlockLength() const noexcept { return env_.maxBlockLength(); }
    // MIDI from the host and the model; drained by process. Thread: any (push).
    MidiInputQueue& midiInputQueue() noexcept { return midiInput_; }
    // A request from the adapter (two values). Thread: main, under the adapter lock.
    virtual void processorRequest(int a, int b) {}
    // The host's external bypass (the bypass switch and it are combined). Thread: audio.
    void setExternalBypass(bool bypassed) noexcept;

    // ---- MIDI ----
    // The processor's copy of the module-wide controller mapping: refreshed by the host adapter under its
    // lock (main thread), read entry by entry by the MIDI receiver (audio thread).
    ControllerMapping& controllerMapping() noexcept { return midiMapping_; }
    // The receiver the MIDI decoder feeds: a DefaultEventReceiver in the omni slot unless the product
    // installs another. Thread: main, before processing.
    AbstractMusicEventReceiver* midiEventReceiver() const noexcept { return midiReceiver_.get(); }
    void setMidiEventReceiver(std::unique_ptr<AbstractMusicEventReceiver> receiver);
    MidiDecoder& midiDecoder() noexcept { return midiDecoder_; }
    // The controller number of the last control change the receiver handled (-1 before the first).
    // Thread: audio.
    int lastMidiController() const noexcept { return lastController_; }
    // Called by the MIDI receiver. Thread: audio.
    void noteMidiController(int controller) noexcept;
    void midiNoteOn(int key, int velocity) noexcept { noteOn(key, velocity); }
    void midiNoteOff(int key, int velocity) noexcept { noteOff(key, velocity); }

    // ---- analysis sources ----
    // The product's analysis taps (analyser buffer, meters): graph elements that the processor keeps
    // for its life, released before the channels they read, and told of every applied parameter.
    class Taps {
    public:
        virtual ~Taps() = default;
        // A parameter's value was applied on the audio side (-1: all). Thread: audio.
        virtual void parameterApplied(int index) noexcept {}
    };
    // Thread: main, before processing.
    void setTaps(std::unique_ptr<Taps> taps);
    Taps* taps() const noexcept { return taps_.get(); }
    // The sources published by the analysis exchange, in its order; an empty entry publishes an empty
    // record. Level sources are numbered channel by channel (channel x per-channel count + s), then the
    // extra sources. Thread: main, before processing.
    void setAudioSource(int i, IAudioSource* source);
    void setLevelSource(int i, ILevelSource* source);
    void setSpectrumSource(int i, SpectrumSource* source);
    IAudioSource* audioSource(int i) const noexcept;
    ILevelSource* levelSource(int i) const noexcept;
    SpectrumSource* spectrumSource(int i) const noexcept;
    // Level sources of this processor's layout: channels x per-channel count + extra sources.
    int levelSourceTotal() const noexcept;

    // ---- analysis exchange (main thread, under the adapter lock) ----
    // Reads one byte of reset requests per level source (bit 0 first reset, bit 1 second reset).
    void readLevelResetRequests(AnalysisReader& reader);
    // Writes the results: the product's sources (writeSourceResults), then the tempo and the four
    // transport stamps; restarts the collection counter.
    void writeAnalysisResults(AnalysisWriter& writer);
    // Nobody collects any more (the editor closed): the taps count as unused at once instead of after
    // kAnalysisIdleFrames samples; the next collection switches them on again. Thread: main.
    void stopAnalysis() noexcept;
    // Samples processed since the editor last collected results (capped at kAnalysisIdleFrames).
    int32_t framesSinceAnalysisCollected() const noexcept {
        return framesSinceCollection_.load(std::memory_order_relaxed);
    }
    float tempo() const noexcept { return tempo_.load(std::memory_order_relaxed); }
    float beatPosition() const noexcept { return beat_; }
    // Counter values of the first four blocks of the current playback (-1 while stopped).
    int64_t transportStamp(int i) const noexcept {
        return stamps_[static_cast<size_t>(i & 3)].load(std::memory_order_relaxed);
    }
    // The process-wide call counter shared by the processors of this process. Thread: any.
    static uint32_t processCallCount() noexcept;

    // ---- channels ----
    int channelCount() const noexcept { return static_cast<int>(channels_.size()); }
    Channel& channel(int i) noexcept { return *channels_[static_cast<size_t>(i)]; }
    // The channel count of the layout this processor was built for.
    int layoutChannelCount() const noexcept { return layoutChannels_; }
    BypassProcessor& bypassProcessor() noexcept { return *bypass_; }

    // True when every sample of every channel is within 1e-7 of 0. Thread: any.
    static bool outputsSilent(const float* const* outputs, int channels, int n) noexcept;

protected:
    // ---- product hooks ----
    // -1 for effects, -2 for instruments; products with a fixed tail return samples. Thread: any.
    virtual int tailLength() const noexcept {
        return pluginType == kInstrument ? kTailInfinite : kTailUntilSilent;
    }
    // The product's latency in samples; the dry path follows it at the next piece. Thread: audio or
    // main. It must not exceed the capacity set with setMaxLatency.
    void setLatency(int samples) noexcept;
    // Capacity of the dry path in samples (allocates). Thread: main, not while processing.
    void setMaxLatency(int samples);
    virtual void noteOff(int key, int velocity) noexcept {}
    virtual void noteOn(int key, int velocity) noexcept {}
    virtual void tempoChanged(float tempo, float beatPosition) noexcept {}
    virtual void transportStarted() noexcept {}
    // A parameter value is about to be queued. Thread: any.
    virtual void parameterAboutToBeQueued(int index, float plain, int flags) noexcept {}
    // A parameter's new value was applied on the audio side (listeners already told); -1 means all.
    // The base tells every channel and handles the "Receive Midi" and bypass parameters. Thread: audio.
    virtual void parameterApplied(int index) noexcept;
    // A MIDI message reached its time in the block; returns the "last MIDI result" value sent with
    // the processor notice (-1: none). The framework's decodes it (MidiDecoder) and answers the
    // controller number of a control change. Thread: audio.
    virtual int handleMidiMessage(const TimedMidiMessage& message) noexcept;
    // A scheduled entry reached its time. Thread: audio.
    virtual void applyScheduledEntry(int32_t a, int32_t b) noexcept {}
    // Once per block, after the messages: calls every channel's hook. Thread: audio.
    virtual void blockHook() noexcept;
    // The sample rate changed (Hz). Thread: main.
    virtual void sampleRateChanged(float sampleRate) {}
    // A level source was asked for its first (bit 0) or second (bit 1) reset; the base passes the
    // requests to the registered source. Thread: main.
    virtual void levelSourceResetRequested(int source, int bits);
    // Writes the audio, level and spectrum source records: the base writes the registered sources
    // (audio: channel count, blocks taken, samples per block, then the samples block by block and
    // channel by channel; level: five levels and the detection; spectrum: frame counter, value count,
    // values). Thread: main.
    virtual void writeSourceResults(AnalysisWriter& writer);

    // Adds a channel built by the product (its index must be channelCount()). Thread: main.
    Channel& addChannel(std::unique_ptr<Channel> channel);
    // Schedules an entry `time` samples into the next processed block (audio thread only; false when
    // the ring of 128 is full).
    bool scheduleEntry(int32_t time, int32_t a, int32_t b) noexcept;
    // True for the first processor of the library (run library-wide set-up in the constructor).
    bool firstOfLibrary() const noexcept { return firstOfLibrary_; }

private:
    friend class BypassProcessor;
    struct ScheduledEntry {
        int32_t time = 0;
        int32_t a = 0;
        int32_t b = 0;
    };

    void applyQueuedMessages() noexcept;
    void applyParameter(int index, float plain) noexcept;
    void connectPieceInputs(int offset) noexcept;
    void resetGraph() noexcept;
    bool sideChainActive() const noexcept;

    wave::Environment env_;
    ProcessorAdapter* adapter_ = nullptr;
    int layoutChannels_;
    std::vector<std::unique_ptr<Channel>> channels_;
    std::unique_ptr<BypassProcessor> bypass_;

    MessageQueue messages_;
    std::atomic<int> batchDepth_{0};
    std::atomic<bool> messagesLost_{false}; // the queue overflowed: resynchronise every parameter
    std::atomic<int> lostReset_{0};         // a reset request that did not fit: -1 or -2
    MidiInputQueue midiInput_;
    ControllerMapping midiMapping_;
    std::unique_ptr<AbstractMusicEventReceiver> midiReceiver_;
    MidiDecoder midiDecoder_{nullptr};
    int lastController_ = -1;
    int messageController_ = -1; // the controller of the message being decoded

    int receiveMidi_ = 0;
    bool bypassSwitch_ = false;
    bool externalBypass_ = false;
    std::atomic<int> latency_{0};

    std::atomic<float> tempo_{120.0f};
    float beat_ = 0.0f;
    double previousHostBeat_ = 0.0;
    bool playing_ = false;
    bool tempoChanged_ = false;
    int64_t samplesSinceTransport_ = 0;
    std::array<std::atomic<int64_t>, 4> stamps_;
    std::atomic<int32_t> framesSinceCollection_{kAnalysisIdleFrames};

    std::array<ScheduledEntry, 128> scheduled_{};
    uint32_t scheduledRead_ = 0;
    uint32_t scheduledWrite_ = 0;

    bool allInputsConnected_ = true;
    bool firstOfLibrary_ = false;

    // The current block's input pointers (main channels, then side-chain channels).
    std::array<const float*, 2 * chl::kMaxChannels> blockInputs_{};
    std::array<float*, 2 * chl::kMaxChannels> blockOutputs_{};

    // Analysis sources (not owned, except through the taps).
    std::vector<IAudioSource*> audioSources_;
    std::vector<ILevelSource*> levelSources_;
    std::vector<SpectrumSource*> spectrumSources_;
    std::unique_ptr<Taps> taps_;
};

// One channel of the layout: its inputs and the producer whose output is its processed signal.
class GenericPluginProcessor::Channel {
public:
    // An input that yields silence unless the product has a side-chain, it is enabled and the host
    // connected every input.
    class ConnectedSideChainInput : public wave::Input {
    public:
        ConnectedSideChainInput(wave::Environment* env, GenericPluginProcessor* processor)
            : wave::Input(env), processor_(processor) {}

    protected:
        void produce(wave::BasicBlock<float>& out, int n) noexcept override;

    private:
        GenericPluginProcessor* processor_;
    };

    // speaker: the identifier of the channel's position in the layout. Thread: main.
    Channel(GenericPluginProcessor* processor, int index, int speaker = 0);
    virtual ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // A parameter's value was applied (-1: all). Thread: audio.
    virtual void parameterChanged(int index) noexcept {}
    // Once per block, after the messages. Thread: audio.
    virtual void blockHook() noexcept {}

    GenericPluginProcessor* processor() const noexcept { return processor_; }
    int index() const noexcept { return index_; }
    int speaker() const noexcept { return speaker_; }
    wave::Input& mainInput() noexcept { return mainInput_; }
    ConnectedSideChainInput& sideChainInput() noexcept { return sideChainInput_; }
    // The side-chain samples without the connection rule.
    wave::Input& sideChainSamples() noexcept { return sideChainSamples_; }
    // The producer of the processed signal (null: the input passes through). Thread: main.
    void setOutput(wave::Producer* output) noexcept { output_ = output; }
    wave::Producer* output() const noexcept { return output_; }

    // The signals the analyser and meter taps read: kTapPre the input before processing, kTapPost the
    // processed output, kTapSideChain the side-chain input. The framework's channel answers its inputs
    // and output; a product whose graph delays or converts them answers its own producers. Thread: main.
    enum TapSignal : int { kTapPre = 0, kTapPost = 1, kTapSideChain = 2 };
    virtual wave::Producer* tapSignal(int signal) noexcept;

private:
    GenericPluginProcessor* processor_;
    int index_;
    int speaker_;
    ConnectedSideChainInput sideChainInput_;
    wave::Input mainInput_;
    wave::Input sideChainSamples_;
    wave::Producer* output_ = nullptr;
};

// The last stage of every piece: runs the graph (unless bypassed or asleep), keeps the latency-
// compensated dry signal and cross-fades between them over 50 ms.
class GenericPluginProcessor::BypassProcessor : public wave::DynamicMaxBlockSizeListener {
public:
    // Tail countdown values besides "samples left".
    static constexpr int kCountdownUnset = -1;
    static constexpr int kCountdownNever = -2;
    static constexpr int kAsleep = 0;
    // Cross-fade time of a bypass change in ms.
    static constexpr float kFadeMs = 50.0f;

    // Thread: main.
    explicit BypassProcessor(GenericPluginProcessor& owner);
    ~BypassProcessor() override;

    // Processes one piece of n samples at offset o of the block; bypassWord bit 1 is cleared when the
    // output is not silent. Thread: audio.
    void processPiece(int offset, int n, int channels, uint32_t& bypassWord) noexcept;
    // Switches the bypass (see the owner's parameterApplied). Thread: audio.
    void setBypassed(bool bypassed) noexcept;
    // The next piece snaps the mix to its target and re-arms the tail. Thread: audio.
    void requestReset() noexcept { resetPending_ = true; }
    // Clears the dry path's history. Thread: audio.
    void clearDryPath() noexcept;
    // Capacity of the dry path in samples (allocates). Thread: main.
    void setMaxDryDelay(int samples);

    bool bypassed() const noexcept { return bypassed_; }
    bool waiting() const noexcept { return waiting_; }
    int tailCountdown() const noexcept { return countdown_; }
    // Mix between processed (0) and dry (1) signal, and whether it is still moving. Thread: audio.
    float mix() const noexcept { return mixValue_; }
    bool mixRamping() const noexcept { return mixRemaining_ > 0; }
    int dryDelay() const noexcept { return dryDelay_; }

    void maxBlockSizeChanged(int maxBlockLength) override;

private:
    void rampMix(float target) noexcept;
    void snapMix() noexcept;
    // Renders n mix values; true when constant (the value is mixValue_).
    bool renderMix(int n) noexcept;

    GenericPluginProcessor& owner_;
    std::vector<std::unique_ptr<wave::Delay>> dry_;
    std::vector<wave::AlignedBuffer<float>> dryBlocks_;
    std::array<const float*, chl::kMaxChannels> processed_{};
    wave::AlignedBuffer<float> mixBlock_;
    int dryCapacity_ = 0;
    int dryDelay_ = 0;
    bool hasDryPath_ = false;

    float mixValue_ = 0.0f;
    float mixTarget_ = 0.0f;
    float mixStep_ = 0.0f;
    int mixRemaining_ = 0;
    int mixHold_ = 0; // samples the mix stays put before its ramp starts

    bool waiting_ = false;
    int waitCountdown_ = 0;
    bool bypassed_ = false;
    bool resetPending_ = false;
    int countdown_ = kCountdownUnset;
};

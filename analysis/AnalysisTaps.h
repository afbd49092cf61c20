#pragma once
// The analysis taps of a processor: one RealTimeAudioBuffer over the pre-processing, post-processing
// and side-chain signals of every channel (the analyser's three audio sources) and one LevelMeter on
// every channel's output (the level sources), published to the processor's analysis exchange and kept
// alive by the processor.
//
// The taps read the signals each channel answers for GenericPluginProcessor::Channel::tapSignal, so a
// product whose graph delays or converts its signals keeps the taps aligned by answering its own
// producers. The analyser's three show switches (parameters of the processor) enable the three
// measurements as their values are applied on the audio thread.

#include <memory>
#include <vector>

#include "analysis/LevelMeter.h"
#include "analysis/RealTimeAudioBuffer.h"
#include "framework/GenericPluginProcessor.h"

class AbstractPluginParameter;

class AnalysisTaps : public GenericPluginProcessor::Taps {
public:
    // What the taps publish: three audio sources, one level source per channel, nothing else.
    static constexpr int kAudioSources = RealTimeAudioBuffer::kSignals;
    static constexpr int kLevelSourcesPerChannel = 1;
    static constexpr int kExtraLevelSources = 0;
    static constexpr int kSpectrumSources = 0;

    // The parameters that switch the pre, post and side-chain measurements (any may be null: always on).
    struct Switches {
        AbstractPluginParameter* pre = nullptr;
        AbstractPluginParameter* post = nullptr;
        AbstractPluginParameter* sideChain = nullptr;
    };

    // Builds the taps over the processor's channels (which must exist), sets the processor's source
    // counts, publishes the sources and hands the taps to the processor, which owns them from then on.
    // Channel meters use the equaliser's settings: no latch, ceiling +4 dB, floor -180 dB, fast fall
    // 40 dB/s. Thread: main, before processing.
    static AnalysisTaps& install(GenericPluginProcessor& processor, const Switches& switches);
    static AnalysisTaps& install(GenericPluginProcessor& processor) { return install(processor, Switches()); }

    ~AnalysisTaps() override;

    RealTimeAudioBuffer& buffer() noexcept { return *buffer_; }
    LevelMeter& meter(int channel) noexcept { return *meters_[size_t(channel)]; }
    int meterCount() const noexcept { return int(meters_.size()); }

    // Applies the show switches to the measurements. Thread: audio.
    void parameterApplied(int index) noexcept override;

private:
    AnalysisTaps() = default;

    std::unique_ptr<RealTimeAudioBuffer> buffer_;
    std::vector<std::unique_ptr<LevelMeter>> meters_;
    AbstractPluginParameter* switches_[kAudioSources] = {};
};

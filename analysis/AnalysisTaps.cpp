/*
 * Builds a processor's analysis taps and hands them to it. One shared audio buffer is fed by every
 * channel's tap signals, and one level meter per channel reads that channel's post-processing tap.
 * Each is registered with the processor by source index. install returns a reference into taps the
 * processor now owns, and parameterApplied later turns the stored switch parameters into the
 * buffer's measurement enables.
 */
#include "analysis/AnalysisTaps.h"

#include "base/Check.h"
#include "framework/AbstractPluginParameter.h"

AnalysisTaps& AnalysisTaps::install(GenericPluginProcessor& processor, const Switches& switches) {
    VIREO_MAIN_THREAD();
    std::unique_ptr<AnalysisTaps> taps(new AnalysisTaps());
    wave::Environment* env = &processor.environment();
    const int channels = processor.channelCount();
    processor.setSourceCounts(kAudioSources, kLevelSourcesPerChannel, kExtraLevelSources, kSpectrumSources);

    taps->buffer_ = std::make_unique<RealTimeAudioBuffer>(env, channels);
    taps->buffer_->setCollectionClock(&processor);
    for (int c = 0; c < channels; ++c) {
        GenericPluginProcessor::Channel& ch = processor.channel(c);
        for (int s = 0; s < kAudioSources; ++s)
            taps->buffer_->setSignalInput(s, c, ch.tapSignal(s));

        auto meter = std::make_unique<LevelMeter>(env);
        meter->latchAboveZero.assign(false);
        meter->ceiling.assign(4.0f);
        meter->floor.assign(-180.0f);
        meter->fastFallRate.assign(40.0f);
        meter->setMeterInput(ch.tapSignal(GenericPluginProcessor::Channel::kTapPost));
        // Level slots are grouped per channel, so channel c's meter lands in slot c times
        // kLevelSourcesPerChannel; with one per channel, channel 2 uses slot 2.
        processor.setLevelSource(c * kLevelSourcesPerChannel, meter.get());
        taps->meters_.push_back(std::move(meter));
    }
    for (int s = 0; s < kAudioSources; ++s)
        processor.setAudioSource(s, &taps->buffer_->measurement(s));
    taps->switches_[0] = switches.pre;
    taps->switches_[1] = switches.post;
    taps->switches_[2] = switches.sideChain;

    // The reference is taken before the move, after which taps is empty.
    AnalysisTaps& result = *taps;
    processor.setTaps(std::move(taps));
    return result;
}

AnalysisTaps::~AnalysisTaps() {
    // The meters and the buffer read the channels' producers; they go first (in reverse order).
    meters_.clear();
    buffer_.reset();
}

void AnalysisTaps::parameterApplied(int index) noexcept {
    for (int s = 0; s < kAudioSources; ++s) {
        AbstractPluginParameter* p = switches_[s];
        // A negative index reapplies every switch, otherwise only the switch whose parameter index
        // matches. A null switch is skipped, so its measurement keeps the enable it already had. A
        // plain value of 0.5 or above enables.
        if (p && (index < 0 || index == p->index()))
            buffer_->measurement(s).enabled.assign(p->currentPlain() >= 0.5f);
    }
}

#pragma once
// The format-neutral half of a host adapter: owns one instance's model and processor, keeps the
// processor's parameter copy equal to the model's, and answers both the model's Adapter and the
// processor's ProcessorAdapter. The plug-in format (ClapPluginAdapter) supplies how values, rescans and
// flush requests reach its host.
//
// Locking: every main-thread operation that reaches into the processor takes the adapter lock (parameter
// resynchronisation, MIDI from the model, processor requests, the analysis exchange, the channel-layout
// change). The audio thread never takes it: it meets the other threads only in the processor's lock-free
// queues and the outgoing event queue.

#include "base/LockedObject.h"
#include "framework/AnalysisExchange.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginProcessor.h"

#include <memory>

class UnifiedPluginAdapter : public GenericPlugin::Adapter, public GenericPluginProcessor::ProcessorAdapter {
public:
    // Synchronisation scopes (negative parameter indices).
    static constexpr int kAllParameters = -1;
    static constexpr int kAllWithFirstReset = -2;
    static constexpr int kAllWithSecondReset = -3;

    UnifiedPluginAdapter();
    ~UnifiedPluginAdapter() override;
    UnifiedPluginAdapter(const UnifiedPluginAdapter&) = delete;
    UnifiedPluginAdapter& operator=(const UnifiedPluginAdapter&) = delete;

    GenericPlugin* model() const noexcept { return model_.get(); }
    GenericPluginProcessor* processor() const noexcept { return processor_.get(); }
    ILock& adapterLock() noexcept { return lock_; }

    // --- GenericPlugin::Adapter (thread: the model's caller, main unless noted)
    void parameterValueToHost(int index, float plain) override;
    void midiMappingChanged() override;
    void gestureEnd(int index) override;
    void latencyChanged() override;
    void midiMessage(uint8_t status, uint8_t data1, uint8_t data2) override;
    void parametersChanged(int index) override;
    void stateChanged(int what) override;
    void collectAnalysis() override;
    void analysisUnused() override;
    void processorRequest(int a, int b) override;
    void gestureBegin(int index) override;
    // Thread: any; on the audio thread it neither allocates nor locks.
    void pushParameterValue(int index, float plain) noexcept override;

    // --- GenericPluginProcessor::ProcessorAdapter (thread: audio)
    void programChange(int bank, int program) override;
    void processorNotice(int a, int b) override;
    void processorChangedParameter(int index) override;

protected:
    // Creates the model (the product's), joins it to the module and makes the processor for the stereo
    // layout. Thread: main.
    void buildInstance(std::unique_ptr<GenericPlugin> model);
    // Stops the processor's graph, lets the model leave the module, deletes model then processor.
    // Thread: main.
    void destroyInstance();
    // Replaces the processor with one for `layout`; the model learns the new layout first. Thread: main,
    // while the host does not process.
    void changeLayout(int layout);
    // Copies every model value into the processor inside one change group; -2/-3 also ask for the
    // processor's first/second reset. Thread: main (callers hold the adapter lock).
    void synchroniseParameters(int scope);
    // Sets parameter i to v on both copies with "host knows" (the model's listeners hear, the host is
    // not told again). Thread: any.
    void setBothCopies(int index, float plain) noexcept;
    // MIDI for the processor (and its learn queue): only while "Receive Midi" is Enabled. Thread: any.
    void deliverMidi(const uint8_t bytes[3], int32_t time) noexcept;

    // --- what the plug-in format provides
    // Queue a parameter-value event for the host. Thread: any; never allocates on the audio thread.
    virtual void queueParameterValue(int index, float plain) noexcept = 0;
    virtual void queueGesture(int index, bool begin) noexcept = 0;
    // Whether the host can hear about parameter changes at all.
    virtual bool hostHasParameterSupport() const noexcept = 0;
    virtual void hostRescanValues() = 0;
    // Thread: any.
    virtual void hostRequestFlush() noexcept = 0;
    // The model's latency may differ from what the host was last given. Thread: any; never allocates or
    // locks.
    virtual void checkLatency() noexcept = 0;
    virtual void hostPresetLoaded() {}
    virtual void hostMarkDirty() {}
    // Whether the host is running the instance (activate .. deactivate).
    virtual bool hostActive() const noexcept = 0;

private:
    void attachProcessor(std::unique_ptr<GenericPluginProcessor> processor);

    CriticalSection lock_;
    AnalysisExchange analysis_;
    std::unique_ptr<GenericPlugin> model_;
    std::unique_ptr<GenericPluginProcessor> processor_;
};

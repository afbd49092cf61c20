/*
 * Ties one model and its processor together. buildInstance and changeLayout attach a processor and
 * copy every model value into it. Model-side changes flow through parametersChanged or
 * pushParameterValue into both copies and the format's event queue, and processor-side changes
 * come back through processorChangedParameter. Main-thread paths that touch the processor hold
 * lock_, so a layout change cannot swap the processor under them.
 */
#include "host/UnifiedPluginAdapter.h"

#include "base/Check.h"
#include "framework/AbstractPluginParameter.h"

#include <cmath>

UnifiedPluginAdapter::UnifiedPluginAdapter() = default;

UnifiedPluginAdapter::~UnifiedPluginAdapter() {
    destroyInstance();
}

void UnifiedPluginAdapter::buildInstance(std::unique_ptr<GenericPlugin> model) {
    VIREO_MAIN_THREAD();
    model_ = std::move(model);
    model_->setAdapter(this);
    ScopedLock guard(lock_);
    attachProcessor(model_->createProcessor(model_->channelLayout()));
}

void UnifiedPluginAdapter::attachProcessor(std::unique_ptr<GenericPluginProcessor> processor) {
    processor_ = std::move(processor);
    processor_->setAdapter(this);
    processor_->setSampleRate(model_->sampleRate());
    model_->copyMidiMappingInto(*processor_);
    synchroniseParameters(kAllParameters);
    // The model hears of the processor only after the sample rate, the MIDI mapping and every
    // parameter value have been copied into it.
    model_->processorAttached();
}

void UnifiedPluginAdapter::destroyInstance() {
    // The graph is stopped before the model shuts down, and the listener is cleared so shutdown
    // notifications reach no one; the null checks let this run when nothing was built, as from the
    // destructor.
    if (processor_) processor_->environment().stop();
    if (model_) {
        model_->setListener(nullptr);
        model_->shutdownInstance();
        model_->setAdapter(nullptr);
    }
    model_.reset();
    processor_.reset();
}

void UnifiedPluginAdapter::changeLayout(int layout) {
    VIREO_MAIN_THREAD();
    ScopedLock guard(lock_);
    model_->setChannelLayout(layout);
    model_->notifyListener(GenericPlugin::kChannelLayoutChanged, 0);
    // The old processor lives until the new one is attached, and only then is it stopped and
    // deleted, all under the lock.
    std::unique_ptr<GenericPluginProcessor> old = std::move(processor_);
    attachProcessor(model_->createProcessor(layout));
    old->environment().stop();
    old.reset();
}

void UnifiedPluginAdapter::synchroniseParameters(int scope) {
    GenericPluginProcessor& p = *processor_;
    p.beginChangeGroup();
    // Indices follow the model's count, and an index missing on either side is skipped.
    const int count = model_->parameterCount();
    for (int i = 0; i < count; ++i) {
        AbstractPluginParameter* from = model_->parameterAt(i);
        AbstractPluginParameter* to = p.parameterAt(i);
        if (from != nullptr && to != nullptr)
            to->setPlain(from->currentPlain(), AbstractPluginParameter::kHostKnows);
    }
    // For example, scope -2 copies every value and asks for the first reset, while -1 asks for no
    // reset.
    if (scope == kAllWithFirstReset) p.requestFirstReset();
    if (scope == kAllWithSecondReset) p.requestSecondReset();
    p.endChangeGroup();
}

void UnifiedPluginAdapter::setBothCopies(int index, float plain) noexcept {
    if (AbstractPluginParameter* m = model_ ? model_->parameterAt(index) : nullptr)
        m->setPlain(plain, AbstractPluginParameter::kHostKnows);
    if (AbstractPluginParameter* p = processor_ ? processor_->parameterAt(index) : nullptr)
        p->setPlain(plain, AbstractPluginParameter::kHostKnows);
}

void UnifiedPluginAdapter::deliverMidi(const uint8_t bytes[3], int32_t time) noexcept {
    if (!processor_) return;
    // With no receive parameter every message passes; with one, its plain value is rounded and
    // must equal Enabled, otherwise the message is dropped.
    if (AbstractPluginParameter* receive = processor_->receiveMidiParameter())
        if (std::lround(receive->currentPlain()) != long(GenericPluginBase::MidiState::Enabled)) return;
    TimedMidiMessage m;
    m.time = time;
    m.bytes[0] = bytes[0];
    m.bytes[1] = bytes[1];
    m.bytes[2] = bytes[2];
    processor_->midiInputQueue().push(m); // a full queue drops the message
}

// ---------------------------------------------------------------------------------------------------------
// GenericPlugin::Adapter

void UnifiedPluginAdapter::parameterValueToHost(int index, float plain) {
    pushParameterValue(index, plain);
}

void UnifiedPluginAdapter::pushParameterValue(int index, float plain) noexcept {
    // Calls without a model, or with an index outside 0..count-1, are dropped before either copy
    // or the host queue is touched.
    if (!model_ || index < 0 || index >= model_->parameterCount()) return;
    setBothCopies(index, plain);
    queueParameterValue(index, plain);
}

void UnifiedPluginAdapter::midiMappingChanged() {
    // The audio thread reads its copy entry by entry (atomic words), so refreshing it while processing
    // is safe; the lock keeps a layout change from swapping the processor meanwhile.
    ScopedLock guard(lock_);
    if (model_ && processor_) model_->copyMidiMappingInto(*processor_);
}

void UnifiedPluginAdapter::gestureBegin(int index) {
    queueGesture(index, true);
    hostRequestFlush();
}

void UnifiedPluginAdapter::gestureEnd(int index) {
    queueGesture(index, false);
    hostRequestFlush();
}

void UnifiedPluginAdapter::latencyChanged() {
    checkLatency();
}

void UnifiedPluginAdapter::midiMessage(uint8_t status, uint8_t data1, uint8_t data2) {
    ScopedLock guard(lock_);
    const uint8_t bytes[3] = {status, data1, data2};
    deliverMidi(bytes, 0);
}

void UnifiedPluginAdapter::parametersChanged(int index) {
    if (!model_ || !processor_) return;
    {
        ScopedLock guard(lock_);
        // The processor follows the model whether or not the host listens; otherwise the audio would
        // no longer match what the editor shows.
        if (index < 0) {
            // A negative index is a synchronisation scope, so -1, -2 and -3 mean a full copy with
            // no reset, the first reset or the second reset.
            synchroniseParameters(index);
        } else if (index < model_->parameterCount()) {
            if (AbstractPluginParameter* p = model_->parameterAt(index)) {
                const float v = p->currentPlain();
                if (AbstractPluginParameter* q = processor_->parameterAt(index))
                    q->setPlain(v, AbstractPluginParameter::kHostKnows);
                // The processor copy is updated in any case; the value event is queued only when
                // the host can hear it.
                if (hostHasParameterSupport()) queueParameterValue(index, v);
            }
        }
    }
    // The flush request runs after the lock is released, and a full resynchronisation also asks
    // the host to rescan values.
    if (!hostHasParameterSupport()) return;
    if (index < 0) hostRescanValues();
    hostRequestFlush();
}

void UnifiedPluginAdapter::stateChanged(int what) {
    if (what == 0) {
        // When what == 0 and the host has no parameter support, this return also skips
        // hostMarkDirty; any other value only marks the state dirty.
        if (!hostHasParameterSupport()) return;
        hostPresetLoaded();
        hostRequestFlush();
    }
    hostMarkDirty();
}

void UnifiedPluginAdapter::collectAnalysis() {
    ScopedLock guard(lock_);
    if (model_ && processor_) analysis_.run(*model_, *processor_);
}

void UnifiedPluginAdapter::analysisUnused() {
    ScopedLock guard(lock_);
    if (processor_) processor_->stopAnalysis();
}

void UnifiedPluginAdapter::processorRequest(int a, int b) {
    ScopedLock guard(lock_);
    if (processor_) processor_->processorRequest(a, b);
}

// ---------------------------------------------------------------------------------------------------------
// GenericPluginProcessor::ProcessorAdapter

void UnifiedPluginAdapter::programChange(int bank, int program) {
    if (model_) model_->programChange(bank, program);
}

void UnifiedPluginAdapter::processorNotice(int a, int b) {
    if (model_) model_->processorNotice(a, b);
}

void UnifiedPluginAdapter::processorChangedParameter(int index) {
    // Runs on the audio thread: the processor's own value is read back and passed to
    // pushParameterValue, which sets both copies and queues the event without taking lock_.
    if (AbstractPluginParameter* p = processor_ ? processor_->parameterAt(index) : nullptr)
        pushParameterValue(index, p->currentPlain());
}

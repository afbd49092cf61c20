/*
 * Turns decoded MIDI events into processor actions and seats that handler in a selectable channel
 * slot. Each DefaultChannelEventReceiver override does its processor work first and then calls the
 * base override, so listeners hear of an event only after its effect is applied.
 * DefaultEventReceiver keeps seated_ as the slot the channel receiver actually occupies, and both
 * of its methods that clear a slot clear that one.
 */
#include "framework/DefaultEventReceiver.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/ControllerMapping.h"
#include "framework/GenericPluginProcessor.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------------------
// DefaultChannelEventReceiver

DefaultChannelEventReceiver::DefaultChannelEventReceiver(GenericPluginProcessor& processor) noexcept
    : processor_(processor) {}

void DefaultChannelEventReceiver::controlChange(int controller, int value, float normalized) noexcept {
    processor_.noteMidiController(controller);
    const int32_t target = processor_.controllerMapping().entry(controller); // -1 outside 0..127
    // Extra targets are tested first, so an entry at or above the base never reaches the parameter
    // count check. A negative entry matches neither branch, and then only the listeners are told.
    if (target >= ControllerMapping::kExtraTargetBase) {
        extraTarget(target - ControllerMapping::kExtraTargetBase, normalized);
    } else if (target >= 0 && target < processor_.parameterCount()) {
        if (AbstractPluginParameter* p = processor_.parameterAt(target))
            p->setPlain(p->plainFromNormalized(normalized), 0);
    }
    AbstractChannelEventReceiver::controlChange(controller, value, normalized);
}

void DefaultChannelEventReceiver::noteOff(int key, float velocity) noexcept {
    // Turns velocity 0..1 back into a data byte: 0.5 * 127 = 63.5, and lround rounds halves away
    // from zero, giving 64.
    processor_.midiNoteOff(key, int(std::lround(velocity * 127.0f)));
    AbstractChannelEventReceiver::noteOff(key, velocity);
}

void DefaultChannelEventReceiver::noteOn(int key, float velocity) noexcept {
    processor_.midiNoteOn(key, int(std::lround(velocity * 127.0f)));
    AbstractChannelEventReceiver::noteOn(key, velocity);
}

void DefaultChannelEventReceiver::programChange(int bank, int program) noexcept {
    if (GenericPluginProcessor::ProcessorAdapter* adapter = processor_.adapter())
        adapter->programChange(bank, program);
    AbstractChannelEventReceiver::programChange(bank, program);
}

// ---------------------------------------------------------------------------------------------------------
// DefaultEventReceiver

DefaultEventReceiver::DefaultEventReceiver(std::unique_ptr<DefaultChannelEventReceiver> channelReceiver)
    : channel_(std::move(channelReceiver)) {
    setReceiver(kOmniSlot, channel_.get());
}

DefaultEventReceiver::~DefaultEventReceiver() {
    // Empties the occupied slot before the channel_ member is destroyed after this body.
    setReceiver(seated_, nullptr);
}

void DefaultEventReceiver::propertyChanged(AbstractProperty* which) {
    if (which != &slot) return;
    // Clearing first matters when the new slot equals the old one: setting first and then clearing
    // would leave that slot empty.
    setReceiver(seated_, nullptr);
    seated_ = slot.value();
    setReceiver(seated_, channel_.get());
}

#pragma once
// The processor's MIDI receivers. DefaultChannelEventReceiver does the processor's MIDI work:
// control changes move parameters through the processor's controller mapping, notes reach the
// processor's note hooks, program changes go to the host adapter (which has the model load a preset on
// the main thread). DefaultEventReceiver owns one of them and sits it in the slot its `slot` property
// names (0 = omni, the start; 1 to 16 = one MIDI channel).
//
// Threads: the receiver operations run on the audio thread and never allocate, lock or wait; the slot
// property is set on the main thread.

#include "base/Property.h"
#include "framework/MidiDecoder.h"

#include <memory>

class GenericPluginProcessor;

class DefaultChannelEventReceiver : public AbstractChannelEventReceiver {
public:
    explicit DefaultChannelEventReceiver(GenericPluginProcessor& processor) noexcept;

    // Remembers the controller as the processor's last controller; an entry of the mapping below the
    // parameter count sets that parameter to plainFromNormalized(normalized) with flags 0 (so the host
    // and the model hear of it), an entry of 0x100000 or more drives that extra target; then the
    // listeners hear of it. Thread: audio.
    void controlChange(int controller, int value, float normalized) noexcept override;
    // The processor's note hooks (velocity as the data byte), then the listeners. Thread: audio.
    void noteOff(int key, float velocity) noexcept override;
    void noteOn(int key, float velocity) noexcept override;
    // The host adapter's program change, then the listeners. Thread: audio.
    void programChange(int bank, int program) noexcept override;

    GenericPluginProcessor& processor() const noexcept { return processor_; }

protected:
    // An extra target (its position: entry - 0x100000) moved to a normalised value; this product
    // registers none. Thread: audio.
    virtual void extraTarget(int position, float normalized) noexcept {}

private:
    GenericPluginProcessor& processor_;
};

class DefaultEventReceiver : public AbstractMusicEventReceiver, public PropertyOwner {
public:
    // Takes the channel receiver and seats it in the omni slot. Thread: main.
    explicit DefaultEventReceiver(std::unique_ptr<DefaultChannelEventReceiver> channelReceiver);
    ~DefaultEventReceiver() override;

    // The slot the channel receiver sits in: 0 (omni) to 16; values outside are clamped. Thread: main.
    LimitedProperty<int32_t> slot{this, kOmniSlot, 0, kSlots - 1};

    DefaultChannelEventReceiver& channelReceiver() const noexcept { return *channel_; }

    void propertyChanged(AbstractProperty* which) override;

private:
    std::unique_ptr<DefaultChannelEventReceiver> channel_;
    int seated_ = kOmniSlot;
};

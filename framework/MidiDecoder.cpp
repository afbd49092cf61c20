/*
 * Fans raw three-byte MIDI messages out to listeners. decode filters and masks each message, and
 * dispatch turns it into one typed call on the channel receiver of the omni slot and of the
 * message's own channel slot. Each AbstractChannelEventReceiver then passes that call to every
 * attached listener. Slots and listeners are atomic pointers, so the main thread can swap them
 * while the audio thread reads them; the per-slot bank numbers live only in the decoder.
 */
#include "framework/MidiDecoder.h"

// ---------------------------------------------------------------------------------------------------------
// AbstractChannelEventReceiver

AbstractChannelEventReceiver::AbstractChannelEventReceiver() noexcept {
    for (auto& l : listeners_)
        l.store(nullptr, std::memory_order_relaxed);
}

void AbstractChannelEventReceiver::channelPressure(float amount) noexcept {
    forEachListener([&](Listener& l) { l.channelPressure(amount); });
}

void AbstractChannelEventReceiver::polyphonicPressure(int key, float amount) noexcept {
    forEachListener([&](Listener& l) { l.polyphonicPressure(key, amount); });
}

void AbstractChannelEventReceiver::controlChange(int controller, int value, float normalized) noexcept {
    forEachListener([&](Listener& l) {
        l.controlChange(controller, value, normalized);
        // Controller 1 reaches each listener twice: first as a plain control change, then as
        // modulation with the same 0..1 value.
        if (controller == 1) l.modulation(normalized);
    });
}

void AbstractChannelEventReceiver::noteOff(int key, float velocity) noexcept {
    forEachListener([&](Listener& l) { l.noteOff(key, velocity); });
}

void AbstractChannelEventReceiver::noteOn(int key, float velocity) noexcept {
    forEachListener([&](Listener& l) { l.noteOn(key, velocity); });
}

void AbstractChannelEventReceiver::pitchBend(float amount) noexcept {
    forEachListener([&](Listener& l) { l.pitchBend(amount); });
}

void AbstractChannelEventReceiver::programChange(int bank, int program) noexcept {
    forEachListener([&](Listener& l) { l.programChange(bank, program); });
}

bool AbstractChannelEventReceiver::attach(Listener* listener) noexcept {
    if (listener == nullptr) return false;
    for (auto& l : listeners_) {
        Listener* expected = nullptr;
        // Claims the first empty place. Attaching the same listener again takes a second place, so
        // it hears every event twice; when all places are taken the result is false.
        if (l.compare_exchange_strong(expected, listener, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void AbstractChannelEventReceiver::detach(Listener* listener) noexcept {
    for (auto& l : listeners_) {
        Listener* expected = listener;
        // Runs over every place, so a listener attached more than once is cleared from all of
        // them; a pointer that is not attached leaves every place unchanged.
        l.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

// ---------------------------------------------------------------------------------------------------------
// AbstractMusicEventReceiver

AbstractMusicEventReceiver::AbstractMusicEventReceiver() noexcept {
    for (auto& s : slots_)
        s.store(nullptr, std::memory_order_relaxed);
}

void AbstractMusicEventReceiver::setReceiver(int slot, AbstractChannelEventReceiver* receiver) noexcept {
    if (slot >= 0 && slot < kSlots) slots_[size_t(slot)].store(receiver, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------------------
// MidiDecoder

namespace {
constexpr float kByteScale = 1.0f / 127.0f;
constexpr int kBankSelect = 0;
constexpr int kBankSelectLow = 32;
constexpr int kAllNotesOff = 123;
constexpr uint8_t kSystemReset = 0xFF;
} // namespace

MidiDecoder::MidiDecoder(AbstractMusicEventReceiver* receiver) noexcept : receiver_(receiver) {}

void MidiDecoder::decode(const uint8_t message[3]) noexcept {
    if (receiver_ == nullptr) return;
    if (AbstractMusicEventReceiver::RawMessageListener* raw = receiver_->rawMessageListener())
        raw->rawMessage(message);
    const uint8_t status = message[0];
    // Every status from 0xF0 up is a system message: only 0xFF goes anywhere, and none of them
    // reaches a channel receiver.
    if (status >= 0xF0) {
        if (status == kSystemReset) receiver_->systemReset();
        return;
    }
    if (status < 0x80) return; // a data byte: no message of its own
    // Data bytes are 7-bit; a host that sets the top bit gets it ignored rather than out-of-range values.
    const uint8_t data1 = message[1] & 0x7F;
    const uint8_t data2 = message[2] & 0x7F;
    dispatch(AbstractMusicEventReceiver::kOmniSlot, status, data1, data2);
    // The channel nibble 0..15 maps to slots 1..16. For example, status 0x93 goes to slot 4. A
    // receiver placed both in slot 0 and in that slot gets the event twice.
    dispatch((status & 0x0F) + 1, status, data1, data2);
}

void MidiDecoder::dispatch(int slot, uint8_t status, uint8_t data1, uint8_t data2) noexcept {
    AbstractChannelEventReceiver* r = receiver_->receiver(slot);
    if (r == nullptr) return;
    // Each slot keeps its own bank, so the omni slot's bank follows bank selects from every
    // channel, while slot n follows only its own channel.
    uint16_t& bank = banks_[size_t(slot)];
    switch (status & 0xF0) {
    case 0x80:
        r->noteOff(data1, float(data2) * kByteScale);
        break;
    case 0x90:
        if (data2 == 0)
            r->noteOff(data1, 0.0f);
        else
            r->noteOn(data1, float(data2) * kByteScale);
        break;
    case 0xA0:
        r->polyphonicPressure(data1, float(data2) * kByteScale);
        break;
    case 0xB0:
        // Controller 0 replaces bits 7..13 and keeps the low 7; controller 32 replaces the low 7
        // and keeps the rest. For example, controller 0 = 1 then controller 32 = 5 gives 1 << 7 |
        // 5 = 133, which the next program change carries.
        if (data1 == kBankSelect)
            bank = uint16_t((bank & 0x7F) | (data2 << 7));
        else if (data1 == kBankSelectLow)
            bank = uint16_t((bank & 0x3F80) | data2);
        else if (data1 == kAllNotesOff)
            r->noteOff(0, 0.0f);
        else
            r->controlChange(data1, data2, float(data2) * kByteScale);
        break;
    case 0xC0:
        r->programChange(bank, data1);
        break;
    case 0xD0:
        r->channelPressure(float(data1) * kByteScale);
        break;
    case 0xE0:
        // For example, data1 0 and data2 64 give 8192 / 16383 - 0.5 ≈ 0.00003; both bytes 127 give
        // 16383 and +0.5, and both 0 give -0.5.
        r->pitchBend(float(double(data1 + 128 * data2) / 16383.0 - 0.5));
        break;
    default:
        break;
    }
}

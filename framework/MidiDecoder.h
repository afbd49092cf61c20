#pragma once
// MIDI input on the audio thread: the decoder sorts each three-byte message by type and channel and hands
// it to the channel receivers of a music event receiver. Receivers sit in 17 slots: slot 0 hears every
// channel (omni), slots 1 to 16 hear MIDI channels 1 to 16; a channel message goes to slot 0 and to its
// channel's slot.
//
// Values handed on: velocities and pressures as data byte / 127 (0..1), control changes as the data
// byte and data byte / 127, pitch bend as (first + 128 x second data byte) / 16383 - 0.5 (-0.5..+0.5),
// program changes with the slot's 14-bit bank number (controller 0 sets its upper, controller 32 its
// lower 7 bits). Controller 123 (all notes off) is a note off of key 0.
//
// Threads: decoding and every receiver call run on the audio thread and never allocate, lock or wait.
// Receivers, listeners and slots are set on the main thread (atomically, so a change while processing is
// safe, but listeners must stay alive until they are removed).

#include <array>
#include <atomic>
#include <cstdint>

// Anything that takes three-byte MIDI messages.
class MidiMessageReceiver {
public:
    virtual ~MidiMessageReceiver() = default;
    // Thread: audio.
    virtual void receiveMidi(const uint8_t message[3]) noexcept = 0;
};

// The events of one MIDI channel (or of all, in the omni slot). Each operation forwards to the attached
// listeners; derived receivers do their own work and call the base.
class AbstractChannelEventReceiver {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void channelPressure(float amount) noexcept {}
        virtual void polyphonicPressure(int key, float amount) noexcept {}
        virtual void controlChange(int controller, int value, float normalized) noexcept {}
        virtual void noteOff(int key, float velocity) noexcept {}
        virtual void noteOn(int key, float velocity) noexcept {}
        virtual void pitchBend(float amount) noexcept {}
        virtual void programChange(int bank, int program) noexcept {}
        // The modulation wheel (controller 1), 0..1.
        virtual void modulation(float amount) noexcept {}
    };
    static constexpr int kMaxListeners = 8;

    AbstractChannelEventReceiver() noexcept;
    virtual ~AbstractChannelEventReceiver() = default;
    AbstractChannelEventReceiver(const AbstractChannelEventReceiver&) = delete;
    AbstractChannelEventReceiver& operator=(const AbstractChannelEventReceiver&) = delete;

    // Thread: audio.
    virtual void channelPressure(float amount) noexcept;
    virtual void polyphonicPressure(int key, float amount) noexcept;
    virtual void controlChange(int controller, int value, float normalized) noexcept;
    virtual void noteOff(int key, float velocity) noexcept;
    virtual void noteOn(int key, float velocity) noexcept;
    virtual void pitchBend(float amount) noexcept;
    virtual void programChange(int bank, int program) noexcept;

    // False when all kMaxListeners places are taken. Thread: main.
    bool attach(Listener* listener) noexcept;
    void detach(Listener* listener) noexcept;

private:
    template <class F> void forEachListener(F&& f) noexcept {
        for (auto& l : listeners_)
            if (Listener* p = l.load(std::memory_order_acquire)) f(*p);
    }
    std::array<std::atomic<Listener*>, kMaxListeners> listeners_;
};

// Holds the channel receivers by slot, plus an optional system-reset hook and raw-message listener.
class AbstractMusicEventReceiver {
public:
    static constexpr int kSlots = 17;
    static constexpr int kOmniSlot = 0;

    class RawMessageListener {
    public:
        virtual ~RawMessageListener() = default;
        virtual void rawMessage(const uint8_t message[3]) noexcept = 0;
    };

    AbstractMusicEventReceiver() noexcept;
    virtual ~AbstractMusicEventReceiver() = default;
    AbstractMusicEventReceiver(const AbstractMusicEventReceiver&) = delete;
    AbstractMusicEventReceiver& operator=(const AbstractMusicEventReceiver&) = delete;

    // The receiver of a slot, or null. Thread: any.
    AbstractChannelEventReceiver* receiver(int slot) const noexcept {
        return slot >= 0 && slot < kSlots ? slots_[size_t(slot)].load(std::memory_order_acquire) : nullptr;
    }
    // Thread: main.
    void setReceiver(int slot, AbstractChannelEventReceiver* receiver) noexcept;

    RawMessageListener* rawMessageListener() const noexcept { return raw_.load(std::memory_order_acquire); }
    void setRawMessageListener(RawMessageListener* listener) noexcept {
        raw_.store(listener, std::memory_order_release);
    }

    // A system reset (status 255) arrived. Thread: audio.
    virtual void systemReset() noexcept {}

private:
    std::array<std::atomic<AbstractChannelEventReceiver*>, kSlots> slots_;
    std::atomic<RawMessageListener*> raw_{nullptr};
};

class MidiDecoder : public MidiMessageReceiver {
public:
    // receiver: not owned, may be null (messages then go nowhere). Thread: main.
    explicit MidiDecoder(AbstractMusicEventReceiver* receiver) noexcept;

    // Points the decoder at another receiver (not owned, may be null). Thread: main, not while processing.
    void setReceiver(AbstractMusicEventReceiver* receiver) noexcept { receiver_ = receiver; }
    AbstractMusicEventReceiver* receiver() const noexcept { return receiver_; }

    // Decodes one message. Thread: audio.
    void decode(const uint8_t message[3]) noexcept;
    void receiveMidi(const uint8_t message[3]) noexcept override { decode(message); }

    // The 14-bit bank number of a slot. Thread: audio.
    int bank(int slot) const noexcept {
        return slot >= 0 && slot < AbstractMusicEventReceiver::kSlots ? banks_[size_t(slot)] : 0;
    }
    // Every bank number back to 0. Thread: audio.
    void resetBanks() noexcept { banks_.fill(0); }

private:
    void dispatch(int slot, uint8_t status, uint8_t data1, uint8_t data2) noexcept;

    AbstractMusicEventReceiver* receiver_;
    std::array<uint16_t, AbstractMusicEventReceiver::kSlots> banks_{};
};

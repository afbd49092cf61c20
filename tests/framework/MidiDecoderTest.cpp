// Decoding three-byte MIDI messages by type and channel into the receivers of 17 slots.

#include "framework/MidiDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Records every call as text: "on 60 1.000".
struct Recorder : AbstractChannelEventReceiver {
    std::vector<std::string> calls;
    void add(const char* what, double a, double b = 0) {
        char text[96];
        // The first number prints in its shortest form and the second always with seven decimals,
        // so one-argument calls end in "0.0000000".
        std::snprintf(text, sizeof text, "%s %g %.7f", what, a, b);
        calls.emplace_back(text);
    }
    void channelPressure(float amount) noexcept override { add("chp", amount); }
    void polyphonicPressure(int key, float amount) noexcept override { add("poly", key, amount); }
    void controlChange(int c, int value, float normalized) noexcept override {
        add("cc", c, normalized);
        // Forwarding to the base is what lets attached listeners, such as Wheel below, hear
        // control changes and modulation.
        AbstractChannelEventReceiver::controlChange(c, value, normalized);
    }
    void noteOff(int key, float velocity) noexcept override { add("off", key, velocity); }
    void noteOn(int key, float velocity) noexcept override { add("on", key, velocity); }
    void pitchBend(float amount) noexcept override { add("bend", 0, amount); }
    void programChange(int bank, int program) noexcept override { add("pc", bank, program); }
};

struct Decoding : ::testing::Test {
    Decoding() {
        // Slot 0 hears every channel. Slot 5 hears statuses whose low nibble is 4.
        receiver.setReceiver(0, &omni);
        receiver.setReceiver(5, &channel5);
    }
    void send(uint8_t s, uint8_t d1, uint8_t d2 = 0) {
        const uint8_t m[3] = {s, d1, d2};
        decoder.decode(m);
    }
    AbstractMusicEventReceiver receiver;
    Recorder omni, channel5;
    MidiDecoder decoder{&receiver};
};

} // namespace

TEST_F(Decoding, EachTypeReachesOmniAndItsChannelSlot) {
    struct Case {
        uint8_t s, d1, d2;
        const char* expected;
    };
    const Case cases[] = {
        {0x84, 60, 127, "off 60 1.0000000"},  {0x94, 61, 64, "on 61 0.5039370"},
        {0x94, 62, 0, "off 62 0.0000000"}, // velocity 0 is a note off
        {0xA4, 63, 127, "poly 63 1.0000000"}, {0xB4, 74, 127, "cc 74 1.0000000"},
        {0xB4, 74, 0, "cc 74 0.0000000"},     {0xB4, 123, 0, "off 0 0.0000000"}, // all notes off
        {0xC4, 5, 0, "pc 0 5.0000000"},       {0xD4, 127, 0, "chp 1 0.0000000"},
        {0xE4, 0, 64, "bend 0 0.0000305"},    // 8192: the centre
        {0xE4, 127, 127, "bend 0 0.5000000"}, // 16383
        {0xE4, 0, 0, "bend 0 -0.5000000"},
    };
    for (const Case& c : cases) {
        omni.calls.clear();
        channel5.calls.clear();
        send(c.s, c.d1, c.d2);
        ASSERT_EQ(omni.calls.size(), 1u) << c.expected;
        EXPECT_EQ(omni.calls[0], c.expected);
        EXPECT_EQ(channel5.calls, omni.calls) << "channel 5 is slot 5 (status low nibble 4)";
    }
    // Another channel reaches only the omni slot; system messages and stray data bytes reach nobody.
    omni.calls.clear();
    channel5.calls.clear();
    // 0x90 is channel nibble 0, so only the omni slot hears it. 0xF8 is a system message and 0x3C
    // is a data byte with no status, so nobody hears them.
    send(0x90, 60, 100);
    send(0xF8, 0);
    send(0x3C, 1, 2);
    EXPECT_EQ(omni.calls.size(), 1u);
    EXPECT_TRUE(channel5.calls.empty());
}

TEST_F(Decoding, BankSelectHalvesPickTheProgramsBankPerSlot) {
    struct Case {
        int msb, lsb, program, expectedBank;
    };
    // The bank is msb × 128 + lsb: 0·128 + 1 = 1, 1·128 = 128, and 127·128 + 127 = 16383.
    const Case cases[] = {{0, 1, 5, 1}, {1, 0, 5, 128}, {127, 127, 0, 16383}};
    for (const Case& c : cases) {
        omni.calls.clear();
        send(0xB4, 0, uint8_t(c.msb));
        send(0xB4, 32, uint8_t(c.lsb));
        send(0xC4, uint8_t(c.program));
        ASSERT_EQ(omni.calls.size(), 1u) << "bank selects are not control changes";
        EXPECT_EQ(omni.calls[0],
                  "pc " + std::to_string(c.expectedBank) + " " + std::to_string(c.program) + ".0000000");
        // The bank is stored per slot. Both slots that heard channel 5 hold it, while slot 1 keeps
        // 0.
        EXPECT_EQ(decoder.bank(0), c.expectedBank);
        EXPECT_EQ(decoder.bank(5), c.expectedBank);
    }
    EXPECT_EQ(decoder.bank(1), 0) << "channel 1's slot has its own bank";
}

TEST_F(Decoding, ResetHookRawListenerAndModulationListeners) {
    struct Music : AbstractMusicEventReceiver {
        int resets = 0;
        void systemReset() noexcept override { ++resets; }
    } music;
    struct Raw : AbstractMusicEventReceiver::RawMessageListener {
        int count = 0;
        void rawMessage(const uint8_t*) noexcept override { ++count; }
    } raw;
    struct Wheel : AbstractChannelEventReceiver::Listener {
        std::vector<float> amounts;
        int controls = 0;
        void controlChange(int, int, float) noexcept override { ++controls; }
        void modulation(float amount) noexcept override { amounts.push_back(amount); }
    } wheel;
    Recorder r;
    music.setReceiver(0, &r);
    music.setRawMessageListener(&raw);
    // attach reports success, and after detach the listener hears nothing more.
    ASSERT_TRUE(r.attach(&wheel));
    MidiDecoder d(&music);
    const uint8_t reset[3] = {0xFF, 0, 0}, mod[3] = {0xB0, 1, 127}, other[3] = {0xB0, 7, 0};
    d.decode(reset);
    d.decode(mod);
    d.decode(other);
    // 0xFF triggers systemReset, and the raw listener sees all three messages. The wheel counts
    // two control changes but only one modulation, from CC 1 at 127 → 1.0.
    EXPECT_EQ(music.resets, 1);
    EXPECT_EQ(raw.count, 3);
    EXPECT_EQ(wheel.controls, 2);
    EXPECT_EQ(wheel.amounts, std::vector<float>{1.0f});
    r.detach(&wheel);
    d.decode(mod);
    EXPECT_EQ(wheel.controls, 2);
}

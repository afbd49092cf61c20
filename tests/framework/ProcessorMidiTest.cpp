// MIDI on the audio side: control changes move the processor's parameters through its mapping copy,
// notes reach the note hooks, program changes go to the adapter, and the notice carries the block's last
// controller; none of it allocates or locks.

#include "framework/ControllerMapping.h"
#include "framework/DefaultEventReceiver.h"
#include "framework/FloatPluginParameter.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/ParameterCollection.h"
#include "tests/support/RealtimeGuard.h"

#include "base/Check.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Fixed storage: the adapter is called on the audio thread.
struct AdapterLog : GenericPluginProcessor::ProcessorAdapter {
    // Each log holds at most 16 entries; later calls still return but are dropped, so the counts
    // stop at 16.
    std::array<std::array<int, 2>, 16> programs{};
    int programCount = 0;
    std::array<int, 16> notices{};
    int noticeCount = 0;
    std::array<int, 16> changed{};
    int changedCount = 0;
    void programChange(int bank, int program) override {
        if (programCount < 16) programs[size_t(programCount++)] = {bank, program};
    }
    // Only the first argument is kept: the block's last controller number, or -1 for a block that
    // has MIDI but no control change.
    void processorNotice(int a, int) override {
        if (noticeCount < 16) notices[size_t(noticeCount++)] = a;
    }
    void processorChangedParameter(int index) override {
        if (changedCount < 16) changed[size_t(changedCount++)] = index;
    }
};

class MidiProcessor : public GenericPluginProcessor {
public:
    static constexpr int kParameters = 4;
    MidiProcessor() : GenericPluginProcessor(info(), kStereoLayout) {
        // The collection is set before any parameter is built, so the four parameters register
        // into it as indices 0 to 3.
        setParameterCollection(&collection_);
        for (int i = 0; i < kParameters; ++i) {
            params.push_back(std::make_unique<FloatPluginParameter>(this, "P" + std::to_string(i)));
            // Range -30 to 30: a controller value of 127 lands on 30 and a value of 0 lands on -30
            // in the tests below.
            params.back()->define(-30.0f, 30.0f, 0.0f);
        }
        for (int c = 0; c < layoutChannelCount(); ++c) {
            auto channel = std::make_unique<Channel>(this, c);
            // Each channel's output is pointed at its own main input.
            channel->setOutput(&channel->mainInput());
            addChannel(std::move(channel));
        }
        setAdapter(&adapter);
    }
    static GenericPluginInfo info() {
        GenericPluginInfo i;
        i.pluginType = GenericPluginInfo::kEqualizer;
        i.signature = "MVe2";
        i.pluginName = "Vireo";
        return i;
    }
    // One block of n samples with these messages (time, status, data 1, data 2).
    void run(std::initializer_list<std::array<int, 4>> messages, int n = 64) {
        for (const auto& m : messages) {
            TimedMidiMessage t;
            t.time = m[0];
            t.bytes[0] = uint8_t(m[1]);
            t.bytes[1] = uint8_t(m[2]);
            t.bytes[2] = uint8_t(m[3]);
            midiInputQueue().push(t);
        }
        std::array<float, 256> in{}, outL{}, outR{};
        const float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        uint32_t silence = 0;
        // The scope lives only for the process call.
        vireo::AudioThreadScope audio;
        process(inputs, 2, outputs, 2, n, silence);
    }

    // lastNote holds on or off (1 or 0), then key and velocity; the initial -1s mean no note has
    // arrived yet.
    void noteOn(int key, int velocity) noexcept override { lastNote = {1, key, velocity}; }
    void noteOff(int key, int velocity) noexcept override { lastNote = {0, key, velocity}; }

    AdapterLog adapter;
    std::vector<std::unique_ptr<FloatPluginParameter>> params;
    std::array<int, 3> lastNote{-1, -1, -1};

private:
    ParameterCollection collection_;
};

} // namespace

TEST(ProcessorMidi, ControlChangesMoveMappedParametersAndReportThem) {
    MidiProcessor p;
    ControllerMapping module;
    module.setEntry(74, 2);
    module.setEntry(7, 99);                                      // no such parameter: ignored
    module.setEntry(8, ControllerMapping::kExtraTargetBase + 1); // no extra targets registered: ignored
    p.controllerMapping().copyFrom(module);
    EXPECT_EQ(p.controllerMapping().entry(74), 2);

    // 0xB4 is a control change (high nibble B) on zero-based channel 4.
    p.run({{3, 0xB4, 74, 127}}); // channel 5, value 127: the maximum
    EXPECT_EQ(p.params[2]->currentPlain(), 30.0f);
    ASSERT_EQ(p.adapter.changedCount, 1) << "flags 0: the host and the model hear of it";
    EXPECT_EQ(p.adapter.changed[0], 2);
    ASSERT_EQ(p.adapter.noticeCount, 1);
    EXPECT_EQ(p.adapter.notices[0], 74) << "the notice carries the controller for MIDI learn";

    // Value 0 takes the parameter to the bottom of its range; the note later in the same block
    // does not replace 74 as the block's controller.
    p.run({{0, 0xB0, 74, 0}, {10, 0x90, 60, 100}}); // a later note does not hide the controller
    EXPECT_EQ(p.params[2]->currentPlain(), -30.0f);
    EXPECT_EQ(p.adapter.notices[1], 74);

    p.run({{0, 0xB0, 7, 64}, {1, 0xB0, 8, 64}, {2, 0xB0, 9, 64}});
    EXPECT_EQ(p.params[0]->currentPlain(), 0.0f);
    EXPECT_EQ(p.params[1]->currentPlain(), 0.0f);
    EXPECT_EQ(p.params[2]->currentPlain(), -30.0f);
    EXPECT_EQ(p.params[3]->currentPlain(), 0.0f);
    // Only the two control changes on 74 moved a parameter; controllers 7, 8 and 9 changed
    // nothing.
    EXPECT_EQ(p.adapter.changedCount, 2);
    // Controller 9 has no entry at all, but it is still reported because it is the block's last
    // control change.
    EXPECT_EQ(p.adapter.notices[2], 9);
    EXPECT_EQ(p.lastMidiController(), 9);

    p.run({{0, 0x90, 61, 1}});
    EXPECT_EQ(p.adapter.notices[3], -1) << "a block without control changes has none";
    p.run({});
    EXPECT_EQ(p.adapter.noticeCount, 4) << "no MIDI, no notice";
}

TEST(ProcessorMidi, NotesAndProgramChangesReachHooksAndAdapter) {
    MidiProcessor p;
    p.run({{0, 0x92, 64, 127}});
    EXPECT_EQ(p.lastNote, (std::array<int, 3>{1, 64, 127}));
    p.run({{0, 0x92, 64, 0}});
    EXPECT_EQ(p.lastNote, (std::array<int, 3>{0, 64, 0})) << "velocity 0 is a note off";
    // Controllers 0 and 32 (values 0 and 1) are sent before the program change, and the adapter
    // receives bank 1 with program 5.
    p.run({{0, 0xB0, 0, 0}, {1, 0xB0, 32, 1}, {2, 0xC0, 5, 0}});
    ASSERT_EQ(p.adapter.programCount, 1);
    EXPECT_EQ(p.adapter.programs[0], (std::array<int, 2>{1, 5}));
}

TEST(ProcessorMidi, TheReceiverSitsInTheSlotItsPropertyNames) {
    MidiProcessor p;
    ControllerMapping module;
    module.setEntry(74, 1);
    p.controllerMapping().copyFrom(module);
    auto* receiver = dynamic_cast<DefaultEventReceiver*>(p.midiEventReceiver());
    ASSERT_NE(receiver, nullptr);
    // Slot 3 corresponds to status low nibble 2, so 0xB0 (nibble 0) is ignored and 0xB2 is heard.
    receiver->slot.assign(3); // MIDI channel 3 only
    p.run({{0, 0xB0, 74, 127}});
    EXPECT_EQ(p.params[1]->currentPlain(), 0.0f) << "channel 1 is not heard";
    p.run({{0, 0xB2, 74, 127}});
    EXPECT_EQ(p.params[1]->currentPlain(), 30.0f);
    // 40 is beyond the 16 channels, and it is clamped rather than rejected.
    receiver->slot.assign(40);
    EXPECT_EQ(receiver->slot.value(), 16) << "clamped to the last channel";
}

TEST(ProcessorMidiRealtime, DecodingAndMappedControlChangesNeitherAllocateNorLock) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "allocation counting is not built into sanitizer builds";
    MidiProcessor p;
    ControllerMapping module;
    module.setEntry(1, 0);
    module.setEntry(74, 3);
    p.controllerMapping().copyFrom(module);
    // This block runs outside the guard so that anything done on the first process call is not
    // counted.
    p.run({{0, 0xB0, 74, 1}}); // first block outside the guard
    RealtimeGuard guard;
    // One of each kind of message: mapped and unmapped control changes, note on and off, pitch
    // bend, bank select, program change, channel pressure and a 0xFF status byte.
    p.run({{0, 0xB0, 74, 127},
           {1, 0xB0, 1, 64},
           {2, 0x90, 60, 90},
           {3, 0x80, 60, 0},
           {4, 0xE0, 0, 64},
           {5, 0xB0, 0, 1},
           {6, 0xC0, 3, 0},
           {7, 0xD0, 20, 0},
           {8, 0xFF, 0, 0}});
    // The guard is disarmed before the checks so that the test's own allocations are not counted.
    guard.disarm();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
    EXPECT_EQ(p.params[3]->currentPlain(), 30.0f);
    // The 0xC0 message is the only program change, so exactly one reaches the adapter.
    EXPECT_EQ(p.adapter.programCount, 1);
}

TEST(ProcessorMidiConcurrency, TheMappingCopyIsRefreshedWhileTheAudioThreadReadsIt) {
    MidiProcessor p;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            // Each block moves whichever parameters controllers 20 and 21 are mapped to at that
            // moment.
            p.run({{0, 0xB0, 20, 127}, {1, 0xB0, 21, 0}, {2, 0xB0, 20, 64}});
            blocks.fetch_add(1);
        }
    });
    ControllerMapping module;
    // The loop runs at least 50 rewrites, and keeps going until the audio thread has also run 50
    // blocks, so that copies and reads overlap.
    for (int k = 0; k < 50 || blocks.load() < 50; ++k) {
        // Alternates between controllers 20 and 21 and cycles the target through parameters 0 to
        // 3.
        module.assign(20 + k % 2, k % MidiProcessor::kParameters);
        p.controllerMapping().copyFrom(module);
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    // After the join, the processor's copy must match the last mapping copied in.
    EXPECT_EQ(p.controllerMapping().entry(21), module.entry(21));
    EXPECT_EQ(p.controllerMapping().entry(20), module.entry(20));
}

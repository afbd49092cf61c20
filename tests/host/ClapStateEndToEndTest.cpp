// The state extension of the built plug-in through the headless host: blocks saved by one instance restore
// in another in any piece size, survive a sample-rate change, re-save byte for byte, and damaged blocks
// are refused without touching the instance.

#include "tools/host/ClapHostSession.h"
#include "tools/host/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

constexpr clap_id kBand1State = 0, kBand1Frequency = 1, kBand1Gain = 2, kBand1Q = 3, kBand1Shape = 4;
constexpr clap_id kBand2Gain = 9;
constexpr clap_id kOutputLevel = 172;

// A setting far from the defaults: band 1 a +9 dB bell at 2 kHz, band 2's gain, the output level.
std::vector<ClapEvent> edits(ClapHostSession& s) {
    std::vector<ClapEvent> e;
    auto set = [&](clap_id id, const char* text) {
        const auto v = s.textToValue(id, text);
        EXPECT_TRUE(v) << text;
        if (v) e.push_back(ClapEvent::paramValue(0, id, *v));
    };
    set(kBand1State, "Enabled");
    set(kBand1Frequency, "2000");
    set(kBand1Gain, "9");
    set(kBand1Q, "1");
    set(kBand1Shape, "Bell");
    set(kBand2Gain, "-4");
    set(kOutputLevel, "-3");
    return e;
}

std::vector<double> allValues(const ClapHostSession& s) {
    std::vector<double> v;
    for (const ParamInfo& p : s.params())
        v.push_back(s.paramValue(p.id).value_or(NAN));
    return v;
}

class ClapStateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(a.load(pluginPath())) << a.lastError();
        ASSERT_TRUE(b.load(pluginPath())) << b.lastError();
        const auto e = edits(a);
        a.flush(e);
        const auto saved = a.saveState();
        ASSERT_TRUE(saved) << a.lastError();
        block = *saved;
    }
    ClapHostSession a, b;
    std::vector<uint8_t> block;
};

} // namespace

TEST_F(ClapStateEndToEnd, RestoresInAnotherInstanceInAnyPieceSizeAndReSavesIdentically) {
    ASSERT_NE(allValues(a), allValues(b));
    // Piece sizes around the plug-in's own 2048-byte reads, and single bytes.
    for (size_t piece : {size_t(0), size_t(1), size_t(3), size_t(2047), size_t(2048), size_t(2049)}) {
        ClapHostSession c;
        ASSERT_TRUE(c.load(pluginPath())) << c.lastError();
        ASSERT_TRUE(c.loadState(block, piece)) << "piece " << piece << ": " << c.lastError();
        EXPECT_EQ(allValues(c), allValues(a)) << "piece " << piece;
        const auto again = c.saveState(piece == 0 ? 0 : piece + 1);
        ASSERT_TRUE(again) << c.lastError();
        EXPECT_EQ(*again, block) << "piece " << piece;
    }
}

TEST_F(ClapStateEndToEnd, SaveFailsWhenTheHostStreamFails) {
    EXPECT_FALSE(a.saveState(0, 0));
    EXPECT_FALSE(a.saveState(5, 17)); // fails after a few pieces were taken
    EXPECT_TRUE(a.saveState(5));
}

// The restored instance processes exactly like one given the same values by the host, after the state
// arrived between a deactivate and an activate at another rate.
TEST_F(ClapStateEndToEnd, RestoresAcrossASampleRateChangeAndReachesTheAudio) {
    ASSERT_TRUE(b.activate(44100.0, 512));
    ASSERT_TRUE(b.startProcessing());
    b.stopProcessing();
    b.deactivate();
    ASSERT_TRUE(b.loadState(block, 64)) << b.lastError();
    const AudioBuffer tone = signals::sine(2, 9600, 96000.0, 2000.0, -12.0);
    ProcessResult restored = b.process(tone, nullptr, {}, BlockPlan{256});
    ProcessResult direct = a.process(tone, nullptr, {}, BlockPlan{256});
    ASSERT_TRUE(restored.ok && direct.ok) << restored.error << direct.error;
    ASSERT_EQ(restored.output.channels, direct.output.channels);
    // And the band is really there: about +9 dB - 3 dB at its centre once settled.
    double in = 0.0, out = 0.0;
    for (size_t n = 4800; n < tone.frames(); ++n) {
        in += double(tone.channels[0][n]) * tone.channels[0][n];
        out += double(restored.output.channels[0][n]) * restored.output.channels[0][n];
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), 6.0, 0.5);
    const auto again = b.saveState();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, block);
}

// Every refused block leaves the instance exactly as it was: its own saved block stays the same.
TEST_F(ClapStateEndToEnd, DamagedOrForeignBlocksAreRefusedAndChangeNothing) {
    const auto e = edits(b);
    b.flush(std::vector<ClapEvent>(e.begin(), e.begin() + 2)); // b differs from both defaults and a
    const auto before = b.saveState();
    ASSERT_TRUE(before);
    const auto values = allValues(b);

    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<uint8_t>(block.begin(), block.begin() + 3));
    // Cut inside the parameter values, inside the tail's texts and inside the custom settings.
    for (size_t cut = 12; cut < block.size(); cut += 97)
        bad.emplace_back(block.begin(), block.begin() + cut);
    bad.emplace_back(block.begin(), block.end() - 1);
    auto foreign = block;
    std::memcpy(foreign.data(), "XXXX", 4);
    bad.push_back(foreign);
    auto otherTail = block;
    const size_t tail = 12 + 4 * 190;
    ASSERT_EQ(std::string(otherTail.begin() + tail, otherTail.begin() + tail + 4), "MVe2");
    std::memcpy(otherTail.data() + tail, "MVx9", 4); // a sibling product's instance data
    bad.push_back(otherTail);
    auto hugeCount = block;
    hugeCount[8] = 0xff, hugeCount[9] = 0xff, hugeCount[10] = 0xff, hugeCount[11] = 0x7f;
    bad.push_back(hugeCount);
    auto hugeName = block;
    hugeName[tail + 8] = 0xff, hugeName[tail + 9] = 0xff, hugeName[tail + 10] = 0xff,
                    hugeName[tail + 11] = 0x7f;
    bad.push_back(hugeName);
    std::vector<uint8_t> noise(900);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 2654435761u) >> 13);
    bad.push_back(noise);

    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(b.loadState(bad[i], 7)) << "case " << i;
        EXPECT_EQ(allValues(b), values) << "case " << i;
        EXPECT_EQ(b.saveState(), before) << "case " << i;
    }
    // A stream that fails part-way is refused too, even though the bytes before the failure were good.
    EXPECT_FALSE(b.loadState(block, 100, block.size() - 40));
    EXPECT_EQ(b.saveState(), before);
    // The instance still takes a good block afterwards.
    EXPECT_TRUE(b.loadState(block));
    EXPECT_EQ(allValues(b), allValues(a));
}

// Hosts restore state on the main thread while the audio thread keeps processing: the restore reaches
// the processor through its queues, and the instance ends up holding the last block restored.
TEST(ClapStateConcurrency, StateRestoresWhileTheAudioThreadProcesses) {
    ClapHostSession a, b;
    ASSERT_TRUE(a.load(pluginPath())) << a.lastError();
    ASSERT_TRUE(b.load(pluginPath())) << b.lastError();
    const auto plain = a.saveState();
    a.flush(edits(a));
    const auto edited = a.saveState();
    ASSERT_TRUE(plain && edited);
    ASSERT_TRUE(b.activate(48000.0, 256));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        if (!b.startProcessing()) return;
        std::vector<float> l(256, 0.25f), r(256, -0.25f), outL(256), outR(256);
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {outL.data(), outR.data()};
        BlockIo io;
        io.main = in;
        io.mainChannels = 2;
        io.out = out;
        io.outChannels = 2;
        while (!stop.load() || blocks.load() < 50) {
            b.processBlock(io, 256, {});
            blocks.fetch_add(1);
        }
        b.stopProcessing();
    });
    for (int round = 0; round < 20; ++round) {
        EXPECT_TRUE(b.loadState(round % 2 == 0 ? *edited : *plain, 97));
        b.pumpMainThread();
    }
    stop.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), 50);
    EXPECT_EQ(b.saveState(), plain);
}

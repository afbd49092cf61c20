/*
 * Exercises the wave processing graph: a counting source, a two-input sum, a two-output swap, the
 * Input sink and delay lines, all wired to one Environment. Each step follows the order
 * beginGeneration with a block length, then pulls, then advance. Pulls compute each producer at
 * most once per generation. The Delay tests write ramp blocks and read them back at integer and
 * fractional delays, and check how the ring follows the environment's maximum block length and a
 * new maximum delay.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/WaveDelay.h"
#include "framework/WaveEnvironment.h"
#include "framework/WaveProducer.h"

using namespace wave;

namespace {

// Counts how often it computes; outputs the generation number.
class CountingSource : public Source {
public:
    using Source::Source;
    // Incremented on every produce call, so a test can tell whether a later pull reused the block
    // already computed in this generation.
    int produced = 0;

protected:
    void produce(BasicBlock<float>& out, int n) noexcept override {
        ++produced;
        // Every sample holds the generation number, so the first generation reads 1 and the next
        // 2, which makes a stale block visible.
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<float>(environment()->generation());
        out.setConstant(false);
    }
};

// Adds its two inputs.
class Sum : public FilterBase {
public:
    explicit Sum(Environment* env) : FilterBase(env, 2) {}

protected:
    void produce(BasicBlock<float>& out, int n) noexcept override {
        const auto& a = pullInput(0);
        const auto& b = pullInput(1);
        for (int i = 0; i < n; ++i)
            out[i] = a[i] + b[i];
        out.setConstant(false);
    }
};

class Swap : public MultiFilter {
public:
    explicit Swap(Environment* env) : MultiFilter(env, 2) {}
    int produced = 0;

protected:
    void produceOutputs(int n) noexcept override {
        ++produced;
        // Hands each output the opposite input's block instead of copying samples; one
        // produceOutputs call fills both outputs, which produced counts.
        output(0).designateBlock(pullInput(1));
        output(1).designateBlock(pullInput(0));
    }
};

TEST(WaveGraph, ProducersComputeOncePerGeneration) {
    Environment env;
    CountingSource src(&env);
    Sum sum(&env);
    sum.setInput(0, &src);
    sum.setInput(1, &src); // the same producer read twice
    env.beginGeneration(16);
    // Both inputs read the same generation-1 block, so each sample sums to 1 + 1 = 2.
    EXPECT_FLOAT_EQ(sum.pull()[3], 2.0f);
    sum.pull();
    // Two inputs on the same source plus a repeated pull of the sum still computed the source only
    // once.
    EXPECT_EQ(src.produced, 1);
    EXPECT_TRUE(src.isCurrent());
    env.advance(16, true);
    env.beginGeneration(8);
    // After advance the generation is 2, so the sum is 2 + 2 = 4, and the position has moved by
    // the 16 samples passed to advance.
    EXPECT_FLOAT_EQ(sum.pull()[7], 4.0f);
    EXPECT_EQ(src.produced, 2);
    EXPECT_EQ(env.position(), 16);
}

TEST(WaveGraph, MissingInputsReadSilenceAndMultiOutputsComputeTogether) {
    Environment env;
    CountingSource src(&env);
    Swap swap(&env);
    swap.setInput(0, &src);
    env.beginGeneration(4);
    const auto& silent = swap.output(0).pull(); // input 1 is not connected
    // An unconnected input yields the environment's shared zero block itself, so the address
    // comparison holds.
    EXPECT_EQ(&silent, &env.zeroBlock());
    EXPECT_TRUE(silent.isConstant());
    // Output 1 carries input 0, the source, whose samples hold generation 1.
    EXPECT_FLOAT_EQ(swap.output(1).pull()[0], 1.0f);
    EXPECT_EQ(swap.produced, 1) << "pulling the second output must not compute again";
}

TEST(WaveGraph, InputCopiesAndAdvancesAndActiveSinksRun) {
    Environment env;
    Input in(&env);
    std::vector<float> samples(12);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i);
    in.connect(samples.data());
    in.setActive(true);
    env.beginGeneration(4);
    env.advance(4, true); // the active sink is pulled although nothing consumed it
    env.beginGeneration(4);
    // The first generation consumed buffer samples 0 to 3, so this block starts at sample 4.
    EXPECT_FLOAT_EQ(in.pull()[0], 4.0f);
    in.connect(nullptr);
    env.advance(4, false);
    env.beginGeneration(4);
    // With no buffer connected, the Input falls back to the shared zero block.
    EXPECT_EQ(&in.pull(), &env.zeroBlock());
}

TEST(WaveGraph, BlocksFollowMaxBlockLength) {
    Environment env;
    CountingSource src(&env);
    env.setMaxBlockLength(1001);
    env.beginGeneration(1001);
    // A maximum of 1001 yields blocks of at least 1004 samples, a multiple of four, and the zero
    // block is zero through that padding too.
    EXPECT_GE(src.pull().size(), 1004u);
    EXPECT_EQ(env.zeroBlock().size() % 4, 0u);
    EXPECT_FLOAT_EQ(env.zeroBlock()[1003], 0.0f);
}

// Writes blocks of a ramp 1, 2, 3 ... and reads them back.
class DelayTest : public ::testing::Test {
protected:
    Environment env;
    float next = 1.0f;
    // Writes n consecutive ramp values and advances next, so the newest sample written is always
    // next - 1.
    void writeBlock(Delay& d, int n) {
        std::vector<float> b(static_cast<size_t>(n));
        for (auto& x : b)
            x = next++;
        d.write(b.data(), n);
    }
};

TEST_F(DelayTest, IntegerDelayAndUnwrittenSamplesReadZero) {
    Delay d(&env, 100);
    EXPECT_EQ(d.ringSize(), 512); // 100 + 256 + 1 rounded up to a power of two
    std::vector<float> out(8);
    writeBlock(d, 8);
    // Samples 1 to 8 were written; at delay 5, output i reads written sample i - 5, and the first
    // five positions precede any write and read zero.
    d.read(out.data(), 8, 5);
    const std::vector<float> expected{0, 0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(out, expected);
    for (int i = 0; i < 100; ++i)
        writeBlock(d, 8); // wrap the ring
    d.read(out.data(), 8, 100);
    // At delay 100, out[0] reads the sample 100 before the first of the last 8 written, which is
    // next - 8 - 100.
    EXPECT_FLOAT_EQ(out[0], next - 8 - 100);
    d.read(out.data(), 8, 0);
    EXPECT_FLOAT_EQ(out[7], next - 1);
    d.read(out.data(), 8, 500); // clamped to the maximum delay
    // Same value as at delay 100, because 500 exceeds the line's maximum of 100.
    EXPECT_FLOAT_EQ(out[0], next - 8 - 100);
    d.reset();
    writeBlock(d, 4);
    d.read(out.data(), 4, 2);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // After reset only 4 new samples exist. At delay 2, out[0] and out[1] fall before them and
    // read zero, while out[2] reads the first new sample, next - 4.
    EXPECT_FLOAT_EQ(out[2], next - 4);
}

TEST_F(DelayTest, FractionalDelayInterpolatesLinearly) {
    Delay d(&env, 16);
    for (int i = 0; i < 4; ++i)
        writeBlock(d, 8); // 1 .. 32
    std::vector<float> delays{0.0f, 0.5f, 2.25f, 16.0f, 40.0f, -3.0f, 1.0f, 15.5f};
    std::vector<float> out(8);
    // Delays clamp into 0 to 16. For example, sample 2 (27) at 2.25 gives 24.75, sample 4 (29) at
    // 40 uses 16 and gives 13, and sample 5 (30) at -3 uses 0 and gives 30.
    d.readFractional(out.data(), 8, delays.data());
    // Sample i of the last block is 25 + i; delay d reads 25 + i - d.
    const std::vector<float> expected{25.0f, 25.5f, 24.75f, 12.0f, 13.0f, 30.0f, 30.0f, 16.5f};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    Delay fresh(&env, 16);
    writeBlock(fresh, 2);
    std::vector<float> d2{1.5f, 3.0f};
    // This line holds only 1 and 2: sample 0 at 1.5 and sample 1 at 3.0 both reach back before the
    // first write.
    fresh.readFractional(out.data(), 2, d2.data());
    EXPECT_FLOAT_EQ(out[0], 0.0f); // halfway between nothing and nothing
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}

TEST_F(DelayTest, ResizeKeepsHistoryOrClears) {
    Delay d(&env, 100);
    for (int i = 0; i < 10; ++i)
        writeBlock(d, 32);       // 1 .. 320
    env.setMaxBlockLength(1024); // grows the ring, keeps the newest samples
    // The ring is 100 + 1024 + 1 rounded up to a power of two, by the same rule as at
    // construction.
    EXPECT_EQ(d.ringSize(), 2048);
    std::vector<float> out(4);
    d.read(out.data(), 4, 100);
    // Nothing new was written, so out[3] is 320 - 100 and out[0] lies 3 samples earlier.
    EXPECT_FLOAT_EQ(out[0], 320.0f - 3 - 100);
    writeBlock(d, 4);
    d.read(out.data(), 4, 4);
    EXPECT_FLOAT_EQ(out[3], 320.0f);
    d.setMaxDelay(5000); // a new maximum clears
    d.read(out.data(), 4, 4);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
}

TEST(WaveDelayFilter, DelaysItsInputAcrossBlocks) {
    Environment env;
    Input in(&env);
    DelayFilter df(&env, 3);
    df.setInput(&in);
    std::vector<float> x{1, 2, 3, 4, 5, 6, 7, 8};
    in.connect(x.data());
    std::vector<float> y;
    for (int block = 0; block < 2; ++block) {
        env.beginGeneration(4);
        const auto& o = df.pull();
        y.insert(y.end(), o.data(), o.data() + 4);
        env.advance(4, true);
    }
    // With a delay of 3 and blocks of 4, the first three outputs are zero, and the second block
    // starts with input 2, which was written during the first block.
    EXPECT_EQ(y, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
}

} // namespace

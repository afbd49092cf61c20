/*
 * Tests the block buffer that an audio thread fills and that readers collect through per-signal
 * measurements. BufferRig wires three stereo signals into one buffer and feeds it generations
 * whose sample values encode signal, channel and time, so blockTime can recover where a collected
 * block started. In each test the rig runs audio, then locks measurements, inspects blocksTaken
 * and samples, and unlocks. A read sees the complete blocks that arrived before its first lock,
 * and after the unlock those blocks are gone. The tests cover block order, overflow, replacement
 * of old blocks, enabling, graph reset, pool growth with the rate, nested locks, a producer that
 * must not allocate or lock, and a two-thread stress run.
 */
#include "analysis/RealTimeAudioBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "framework/WaveEnvironment.h"
#include "tests/support/RealtimeGuard.h"

namespace {

// A stereo buffer over three signals whose samples tell where they came from:
// signal x 1e6 + channel x 1e5 + (sample time modulo 1e5).
struct BufferRig {
    // Each of the 3 x 2 inputs gets its own 256-sample vector, which is the largest piece run ever
    // writes.
    explicit BufferRig(float rate = 44100.0f) {
        env.setSampleRate(rate);
        buffer = std::make_unique<RealTimeAudioBuffer>(&env, 2);
        for (int s = 0; s < 3; ++s)
            for (int c = 0; c < 2; ++c) {
                inputs[s][c] = std::make_unique<wave::Input>(&env);
                buffer->setSignalInput(s, c, inputs[s][c].get());
                data[s][c].resize(256);
            }
    }
    // Example: signal 2, channel 1, time 5 gives 2000000 + 100000 + 5 = 2100005. Every value stays
    // below 2^24, so a float holds it exactly and the tests can compare with ASSERT_EQ.
    static float value(int s, int c, int64_t t) { return float(s * 1000000 + c * 100000 + t % 100000); }

    // Runs generations covering n samples (pieces of at most 256).
    void run(int n) {
        // Each piece refills all six vectors from the running time, reconnects the inputs and then
        // advances the environment by k. For example, run(1000) feeds pieces of 256, 256, 256 and
        // 232.
        while (n > 0) {
            const int k = std::min(n, 256);
            for (int s = 0; s < 3; ++s)
                for (int c = 0; c < 2; ++c) {
                    for (int i = 0; i < k; ++i)
                        data[s][c][size_t(i)] = value(s, c, time + i);
                    inputs[s][c]->connect(data[s][c].data());
                }
            env.beginGeneration(k);
            env.advance(k, true);
            time += k;
            n -= k;
        }
    }
    RealTimeAudioBuffer::Measurement& m(int s) { return buffer->measurement(s); }

    wave::Environment env;
    std::unique_ptr<RealTimeAudioBuffer> buffer;
    std::unique_ptr<wave::Input> inputs[3][2];
    std::vector<float> data[3][2];
    int64_t time = 0;
};

// The time of the first sample of block b of the current read.
int64_t blockTime(RealTimeAudioBuffer::Measurement& m, int b) {
    // This reads channel 0's first sample and removes the signal part. It is only valid while
    // times stay below 1e5, where value stops wrapping, and every test here stays far below that.
    return int64_t(m.samples(b, 0)[0]) - m.signal() * 1000000;
}

} // namespace

TEST(RealTimeAudioBuffer, FullBlocksOfEverySignalAndChannelArriveInOrder) {
    BufferRig rig;
    EXPECT_EQ(rig.buffer->blockLength(), 256);
    // At the default 44100 Hz the pool holds 36 frames.
    EXPECT_EQ(rig.buffer->poolFrames(), 36);
    rig.run(1000); // three whole blocks and a part
    rig.m(0).lock();
    rig.m(1).lock();
    rig.m(2).lock();
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(rig.m(s).blocksTaken(), 3);
        EXPECT_EQ(rig.m(s).samplesPerBlock(), 256);
        EXPECT_EQ(rig.m(s).channelCount(), 2);
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; i += 51)
                    ASSERT_EQ(rig.m(s).samples(b, c)[i], BufferRig::value(s, c, b * 256 + i));
    }
    // A block index at or past blocksTaken yields nullptr.
    EXPECT_EQ(rig.m(0).samples(3, 0), nullptr);
    for (int s = 0; s < 3; ++s)
        rig.m(s).unlock();
    // After the last unlock the collected blocks are released.
    EXPECT_EQ(rig.m(0).blocksTaken(), 0);
    // The 232 leftover samples plus these 24 make one full block, which starts at time 3 x 256 =
    // 768.
    rig.run(24); // completes the fourth block
    rig.m(1).lock();
    ASSERT_EQ(rig.m(1).blocksTaken(), 1);
    EXPECT_EQ(blockTime(rig.m(1), 0), 768);
    rig.m(1).unlock();
}

TEST(RealTimeAudioBuffer, OverflowModeStopsWhenFullAndDropsTheBlocksBeforeTheGap) {
    BufferRig rig;
    // Forty blocks exceed the 36-frame pool, so the buffer overflows.
    rig.run(40 * 256);
    EXPECT_TRUE(rig.buffer->overflowed());
    rig.m(0).lock();
    // The blocks stored before the overflow are discarded, not handed to the read.
    EXPECT_EQ(rig.m(0).blocksTaken(), 0);
    rig.m(0).unlock();
    // Reading clears the overflow flag.
    EXPECT_FALSE(rig.buffer->overflowed());
    rig.run(2 * 256);
    rig.m(0).lock();
    ASSERT_EQ(rig.m(0).blocksTaken(), 2);
    EXPECT_EQ(blockTime(rig.m(0), 0), 40 * 256); // resumes with the audio after the gap
    EXPECT_EQ(blockTime(rig.m(0), 1), 41 * 256);
    rig.m(0).unlock();
}

TEST(RealTimeAudioBuffer, WithoutOverflowModeTheNewestBlocksReplaceTheOldest) {
    BufferRig rig;
    rig.buffer->setOverflowMode(false);
    // Forty blocks into 36 frames leaves blocks 4 to 39, which the loop below checks by start
    // time.
    rig.run(40 * 256);
    EXPECT_FALSE(rig.buffer->overflowed());
    rig.m(2).lock();
    ASSERT_EQ(rig.m(2).blocksTaken(), 36);
    for (int b = 0; b < 36; ++b)
        ASSERT_EQ(blockTime(rig.m(2), b), (4 + b) * 256);
    rig.m(2).unlock();
}

TEST(RealTimeAudioBuffer, AllMeasurementsOffStopsTheBufferAndSwitchingOneOnResetsIt) {
    BufferRig rig;
    // One hundred samples leave only a partial block.
    rig.run(100); // a partly filled block
    for (int s = 0; s < 3; ++s)
        rig.m(s).enabled.assign(false);
    EXPECT_FALSE(rig.buffer->running());
    // While stopped, nothing is stored.
    rig.run(1000);
    rig.m(0).lock();
    EXPECT_EQ(rig.m(0).blocksTaken(), 0);
    rig.m(0).unlock();
    rig.m(1).enabled.assign(true);
    EXPECT_TRUE(rig.buffer->running());
    // Samples from 1100 to 1399 give one whole block starting at 1100, plus 44 samples left over.
    rig.run(300);
    rig.m(0).lock();
    ASSERT_EQ(rig.m(0).blocksTaken(), 1);
    EXPECT_EQ(blockTime(rig.m(0), 0), 1100); // the old partial block was dropped
    rig.m(0).unlock();
}

TEST(RealTimeAudioBuffer, GraphResetDropsFilledAndPartialBlocks) {
    BufferRig rig;
    // Two blocks plus 88 samples are dropped by the reset, so the next 256 samples form a block
    // starting at 600.
    rig.run(600);
    rig.env.resetComponents();
    rig.run(256);
    rig.m(0).lock();
    ASSERT_EQ(rig.m(0).blocksTaken(), 1);
    EXPECT_EQ(blockTime(rig.m(0), 0), 600);
    rig.m(0).unlock();
}

TEST(RealTimeAudioBuffer, PoolGrowsWithTheSampleRateAndNeverShrinks) {
    BufferRig rig(48000.0f);
    EXPECT_EQ(rig.buffer->poolFrames(), 36);
    // Pairs of sample rate and expected pool frames. The pool does not grow up to 96000 Hz,
    // doubles at 192000 Hz and stops at 288 frames. Neither a lower rate nor a negative rate
    // shrinks it.
    const std::pair<float, int> steps[] = {{96000.0f, 36}, {192000.0f, 72}, {768000.0f, 288},
                                           {2.0e6f, 288},  {48000.0f, 288}, {-1.0f, 288}};
    for (const auto& [rate, frames] : steps) {
        rig.env.setSampleRate(rate);
        EXPECT_EQ(rig.buffer->poolFrames(), frames) << rate;
    }
    // Below 96000 Hz the base of 36 is kept rather than scaled down.
    EXPECT_EQ(RealTimeAudioBuffer::framesForRate(36, 44100.0f), 36);
    EXPECT_EQ(RealTimeAudioBuffer::framesForRate(36, 176400.0f), 66); // round(36 x 1.8375)
}

TEST(RealTimeAudioBuffer, NestedLocksShareOneCollection) {
    BufferRig rig;
    rig.run(512);
    // This lock takes the first two blocks. The next two arrive during the read and wait for the
    // following one.
    rig.m(0).lock();
    rig.run(512); // arrives during the read: belongs to the next one
    // A lock taken while another measurement holds one joins the same collection instead of
    // starting a new one.
    rig.m(1).lock();
    EXPECT_EQ(rig.m(1).blocksTaken(), 2);
    rig.m(0).unlock();
    EXPECT_EQ(rig.m(1).blocksTaken(), 2);
    EXPECT_EQ(blockTime(rig.m(1), 1), 256);
    rig.m(1).unlock();
    // Every lock has now been released, so this lock starts a fresh collection holding the blocks
    // from 512 and 768.
    rig.m(2).lock();
    ASSERT_EQ(rig.m(2).blocksTaken(), 2);
    EXPECT_EQ(blockTime(rig.m(2), 0), 512);
    rig.m(2).unlock();
}

TEST(RealTimeAudioBuffer, ProducerNeitherAllocatesNorLocks) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no interposers in sanitizer builds";
    BufferRig rig;
    // The first pulls run outside the guard, so whatever happens on first use is not counted.
    rig.run(256); // first pulls
    // From here until disarm, the guard counts allocations and lock calls, covering the overflow,
    // reset and refill paths.
    RealtimeGuard guard;
    rig.run(64 * 256); // through overflow
    rig.env.resetComponents();
    rig.run(5000);
    guard.disarm();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(guard.locks(), 0u);
}

// The audio thread fills blocks with a running sample count while the main thread collects: every read
// must see whole, consecutive blocks. The audio thread mostly waits for a read every few generations and
// now and then runs far ahead, so that reads meet blocks, overflows and (without overflow mode) blocks
// taken back while the reader collects.
TEST(RealTimeAudioBufferConcurrency, ReadsSeeWholeConsecutiveBlocks) {
    for (bool overflowMode : {true, false}) {
        SCOPED_TRACE(overflowMode);
        wave::Environment env;
        // A mono buffer; the checks below read blocks of 64 samples.
        RealTimeAudioBuffer buffer(&env, 1, 64, 32);
        buffer.setOverflowMode(overflowMode);
        wave::Input input(&env);
        buffer.setSignalInput(0, 0, &input);
        std::atomic<bool> done{false};
        std::atomic<int64_t> reads{0};
        std::thread audio([&] {
            std::mt19937 random(7);
            std::vector<float> block(256);
            int64_t t = 0;
            for (int g = 0; g < 1200; ++g) {
                // Each generation has 1 to 256 samples, so block boundaries fall anywhere within
                // generations.
                const int n = 1 + int(random() % 256);
                for (int i = 0; i < n; ++i)
                    block[size_t(i)] = float((t + i) % 1000000);
                input.connect(block.data());
                env.beginGeneration(n);
                env.advance(n, true);
                t += n;
                // On every eighth generation, except during the first 41 generations of each 200,
                // the audio thread waits until the reader finishes another read. In those unpaced
                // stretches it runs ahead and drives the buffer into overflow or replacement while
                // reads happen.
                if (g % 8 == 7 && g % 200 > 40) {
                    const int64_t r = reads.load();
                    // The wait spins first and yields only after 1000 spins.
                    for (int spin = 0; reads.load() == r; ++spin)
                        if (spin > 1000) std::this_thread::yield();
                }
            }
            done = true;
        });
        int64_t blocks = 0;
        while (!done.load()) {
            auto& m = buffer.measurement(0);
            m.lock();
            for (int b = 0; b < m.blocksTaken(); ++b) {
                const float* x = m.samples(b, 0);
                for (int i = 1; i < 64; ++i)
                    ASSERT_EQ(std::fmod(x[i - 1] + 1.0f, 1000000.0f), x[i]);
                if (b > 0) {
                    // The first sample of a block must follow the last sample of the block before
                    // it in the same read.
                    ASSERT_EQ(std::fmod(m.samples(b - 1, 0)[63] + 1.0f, 1000000.0f), x[0]);
                }
                ++blocks;
            }
            m.unlock();
            // The count rises only after the unlock, which lets the waiting audio thread continue.
            // Because the reader keeps reading until done, the audio thread's waits always end.
            reads.fetch_add(1);
        }
        audio.join();
        EXPECT_GT(blocks, 0);
    }
}

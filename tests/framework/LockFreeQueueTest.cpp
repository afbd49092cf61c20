/*
 * Tests the bounded queue: first-in first-out order, refusal when full instead of overwriting,
 * peek without removal, many wrap-arounds, clear on the 1024-slot MIDI input queue, and an
 * ordered, lossless run with two producers feeding one consumer.
 */
#include "framework/LockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/MidiInputQueue.h"

namespace {

struct Msg {
    int32_t code;
    float value;
};

TEST(LockFreeQueue, KeepsOrderAndRefusesWhenFull) {
    // A capacity of 8 holds exactly eight items.
    LockFreeQueue<Msg, 8> q;
    Msg m{};
    EXPECT_FALSE(q.pop(m));
    EXPECT_TRUE(q.empty());
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(q.push({i, i * 0.5f}));
    EXPECT_FALSE(q.push({99, 0.f})) << "a full queue must refuse, not overwrite";
    ASSERT_TRUE(q.peek(m));
    EXPECT_EQ(m.code, 0);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(q.pop(m));
        EXPECT_EQ(m.code, i);
        EXPECT_FLOAT_EQ(m.value, i * 0.5f);
    }
    EXPECT_FALSE(q.pop(m));
    // Wrapping around the ring many times keeps working.
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(q.push({round, 0.f}));
        ASSERT_TRUE(q.push({round + 1000, 0.f}));
        ASSERT_TRUE(q.pop(m));
        EXPECT_EQ(m.code, round);
        ASSERT_TRUE(q.pop(m));
        EXPECT_EQ(m.code, round + 1000);
    }
}

TEST(LockFreeQueue, ClearDropsEverything) {
    MidiInputQueue q;
    EXPECT_EQ(q.capacity(), 1024u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(q.push({i, {0x90, 60, 100}}));
    // The 1025th push is refused until clear empties the queue.
    EXPECT_FALSE(q.push({0, {}}));
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(q.push({5, {0x80, 60, 0}}));
}

// Two producers (main thread and audio thread in the processor) and one consumer: every item arrives
// exactly once and each producer's items arrive in the order pushed.
TEST(LockFreeQueueConcurrency, TwoProducersOneConsumer) {
    LockFreeQueue<Msg, 64> q;
    constexpr int kPerProducer = 20000;
    std::atomic<bool> go{false};
    auto producer = [&](int id) {
        // Both producers spin until go is set, so their pushes overlap.
        while (!go.load()) {
        }
        for (int i = 0; i < kPerProducer;) {
            // On a full queue i is not advanced, so the producer retries the same item and none is
            // skipped.
            if (q.push({id, static_cast<float>(i)}))
                ++i;
            else
                std::this_thread::yield();
        }
    };
    std::thread a(producer, 0), b(producer, 1);
    std::vector<int> next(2, 0);
    int received = 0;
    go.store(true);
    while (received < 2 * kPerProducer) {
        Msg m{};
        if (!q.pop(m)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_TRUE(m.code == 0 || m.code == 1);
        // value carries each producer's sequence number, so comparing it with next[code] catches
        // loss, duplication and reordering.
        ASSERT_EQ(static_cast<int>(m.value), next[static_cast<size_t>(m.code)]);
        ++next[static_cast<size_t>(m.code)];
        ++received;
    }
    a.join();
    b.join();
    EXPECT_EQ(next[0], kPerProducer);
    EXPECT_EQ(next[1], kPerProducer);
    Msg m{};
    EXPECT_FALSE(q.pop(m));
}

} // namespace

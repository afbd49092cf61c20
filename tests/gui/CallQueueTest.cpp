/*
 * Tests the call queue that carries pairs of integers to CallTarget objects. The queue has a fixed
 * capacity and refuses posts when full, and drains run calls in posting order. Calls whose target
 * was destroyed before the UI tick are dropped, and the UI tick drains both of its queues before
 * firing Tick. The concurrency test posts from four threads, retrying refused posts, while the
 * main thread ticks, and checks that each thread's calls all arrive in sequence.
 */
#include "FakePlatform.h"

#include "gui/CallQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace gui;
using guitest::FakeWindow;

namespace {

struct Receiver : CallTarget {
    std::vector<std::pair<int, int>> calls;
    void call(std::int32_t a, std::int32_t b) override { calls.emplace_back(a, b); }
};

} // namespace

TEST(CallQueue, FullQueueRefusesAndDrainRunsInOrder) {
    CallQueue queue(4);
    Receiver r;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.post(&r, i, -i));
    EXPECT_FALSE(queue.post(&r, 99, 99));
    EXPECT_FALSE(queue.post(nullptr, 1, 1));
    // drain returns the number of calls it ran, here all four accepted.
    EXPECT_EQ(queue.drain(), 4u);
    EXPECT_EQ(r.calls, (std::vector<std::pair<int, int>>{{0, 0}, {1, -1}, {2, -2}, {3, -3}}));
    EXPECT_TRUE(queue.post(&r, 5, 5)); // room again
    queue.drain();
}

TEST(CallQueue, DestroyedTargetsGetNoCalls) {
    FakeWindow w;
    Receiver kept;
    {
        Receiver gone;
        EXPECT_TRUE(w.ui.post(&gone, 1, 2));
        // The trailing argument picks one of the UI's queues; the next test posts to 0 and 1.
        EXPECT_TRUE(w.ui.post(&kept, 3, 4, 1));
    }
    w.ui.tick();
    EXPECT_EQ(kept.calls, (std::vector<std::pair<int, int>>{{3, 4}}));
}

TEST(CallQueue, TickDrainsBothQueuesThenFiresTick) {
    FakeWindow w;
    Receiver r;
    std::vector<std::string> order;
    w.ui.Tick.addFunction([&](void*) { order.push_back("tick " + std::to_string(r.calls.size())); });
    w.ui.post(&r, 1, 0, 0);
    w.ui.post(&r, 2, 0, 1);
    w.ui.tick();
    // Tick fired once, after the calls from both queues had run.
    EXPECT_EQ(order, (std::vector<std::string>{"tick 2"}));
}

TEST(CallQueueConcurrency, PostsFromOtherThreadsArriveInOrderOnTheTick) {
    FakeWindow w;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    struct Counter : CallTarget {
        std::vector<int> next = std::vector<int>(kThreads, 0);
        int bad = 0;
        int total = 0;
        void call(std::int32_t thread, std::int32_t seq) override {
            // Counts any call from a thread that does not follow that thread's previous sequence
            // number.
            if (seq != next[static_cast<std::size_t>(thread)]) ++bad;
            next[static_cast<std::size_t>(thread)] = seq + 1;
            ++total;
        }
    } counter;
    std::atomic<int> refused{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                while (!w.ui.post(&counter, t, i)) {
                    refused.fetch_add(1, std::memory_order_relaxed);
                    std::this_thread::yield();
                }
            }
            done.fetch_add(1);
        });
    }
    // Keeps ticking until every thread has finished and every call has run, because posting
    // threads retry on a full queue until a tick drains it.
    while (done.load() < kThreads || counter.total < kThreads * kPerThread) {
        w.ui.tick();
        std::this_thread::yield();
    }
    for (auto& t : threads)
        t.join();
    w.ui.tick();
    EXPECT_EQ(counter.total, kThreads * kPerThread);
    EXPECT_EQ(counter.bad, 0);
}

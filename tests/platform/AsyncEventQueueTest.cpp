/*
 * Checks the bounded cross-thread event queue: post stores an integer and a pointer-sized value
 * from any thread, and deliver fires the queue's event on the calling thread with the queue as
 * sender, where handlers read those values back. The wake-up hook is called only on the first post
 * after a delivery round, not once per post. A full queue refuses a post without losing what it
 * already holds. Platform::createQueue and Platform::deliverQueuedEvents drive every queue of the
 * calling thread together, using a default hook set beforehand, and stay consistent when a handler
 * destroys another queue.
 */
#include "platform/linux/LinuxAsyncEventQueue.h"

#include "base/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct CountingHook final : AsyncEventQueue::WakeUpHook {
    std::atomic<int> calls{0};
    // Relaxed ordering suffices because the count is read only after join or on the same thread.
    void wakeUp() noexcept override { calls.fetch_add(1, std::memory_order_relaxed); }
};

// Records every delivery with the thread it arrived on.
struct Recorder {
    // The recorded vectors are not synchronized; only the delivering thread ever appends to them.
    std::vector<std::pair<int, std::intptr_t>> received;
    std::vector<std::thread::id> threads;
    void attach(AsyncEventQueue& queue) {
        // The handler captures this, so the Recorder must outlive every delivery of the queue it
        // is attached to.
        queue.event.addFunction([this](void* sender) {
            auto* q = static_cast<AsyncEventQueue*>(sender);
            received.emplace_back(q->argument(), q->pointerArgument());
            threads.push_back(std::this_thread::get_id());
        });
    }
};

} // namespace

TEST(AsyncEventQueueConcurrency, PostsFromAnotherThreadArriveInOrderOnTheOwningThread) {
    LinuxAsyncEventQueue queue(64);
    CountingHook hook;
    queue.setWakeUp(&hook);
    Recorder recorder;
    recorder.attach(queue);

    std::thread producer([&] {
        EXPECT_TRUE(queue.post(1, 100));
        EXPECT_TRUE(queue.post(2, 200));
    });
    producer.join();
    // Two posts before any delivery give a single wake-up.
    EXPECT_EQ(hook.calls.load(), 1) << "one wake-up per delivery round";
    EXPECT_TRUE(recorder.received.empty()) << "nothing fires before delivery";

    // deliver returns how many events it fired, here both posts in their posting order.
    EXPECT_EQ(queue.deliver(), 2u);
    const std::vector<std::pair<int, std::intptr_t>> expected{{1, 100}, {2, 200}};
    EXPECT_EQ(recorder.received, expected);
    for (auto id : recorder.threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    EXPECT_TRUE(queue.post(3, 300));
    EXPECT_EQ(hook.calls.load(), 2) << "a post after delivery wakes again";
}

TEST(AsyncEventQueueConcurrency, ManyProducersKeepEachProducersOrderWhileTheOwnerDelivers) {
    // 2000 posts per producer against a capacity of 256 make the queue fill up, so the
    // refusal-and-retry path is exercised under contention.
    constexpr int kPerProducer = 2000;
    LinuxAsyncEventQueue queue(256);
    CountingHook hook;
    queue.setWakeUp(&hook);
    Recorder recorder;
    recorder.attach(queue);

    std::atomic<int> finished{0};
    auto produce = [&](int producer) {
        for (int i = 0; i < kPerProducer; ++i)
            while (!queue.post(producer, i))
                std::this_thread::yield(); // full: retry
        finished.fetch_add(1);
    };
    std::thread a(produce, 0), b(produce, 1);
    // The owner delivers while producers are still posting; after both finish, the loop below
    // drains what remains until a round delivers nothing.
    while (finished.load() < 2)
        queue.deliver();
    a.join();
    b.join();
    while (queue.deliver() > 0) {
    }

    ASSERT_EQ(recorder.received.size(), 2u * kPerProducer);
    std::intptr_t next[2] = {0, 0};
    // next[] holds the value expected from each producer, so events from the two producers may
    // interleave but each producer's own values must arrive 0, 1, 2, … with no gaps.
    for (const auto& [producer, value] : recorder.received) {
        ASSERT_TRUE(producer == 0 || producer == 1);
        EXPECT_EQ(value, next[producer]++);
    }
}

TEST(AsyncEventQueue, AFullQueueRefusesAndLosesNothingAlreadyQueued) {
    LinuxAsyncEventQueue queue(4);
    ASSERT_EQ(queue.capacity(), 4u);
    Recorder recorder;
    recorder.attach(queue);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.post(i, 0));
    // The fifth post is refused; the four queued events are then delivered intact, ending with
    // argument 3.
    EXPECT_FALSE(queue.post(99, 0));
    EXPECT_EQ(queue.deliver(), 4u);
    ASSERT_EQ(recorder.received.size(), 4u);
    EXPECT_EQ(recorder.received.back().first, 3);
    EXPECT_TRUE(queue.post(5, 0)) << "room again after delivery";
}

TEST(AsyncEventQueue, AHandlerMayDestroyAnotherQueueOfItsThreadDuringDelivery) {
    auto first = Platform::createQueue();
    auto second = Platform::createQueue();
    int fired = 0;
    first->event.addFunction([&](void*) {
        ++fired;
        // Resetting the unique pointer destroys the second queue while the first is still being
        // delivered.
        second.reset();
    });
    second->event.addFunction([&](void*) { ++fired; });
    first->post(1, 0);
    second->post(2, 0);
    // Only the first queue's event fires: the second queue's pending post is discarded along with
    // it, so one delivery is counted.
    EXPECT_EQ(Platform::deliverQueuedEvents(), 1u);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(second, nullptr);
}

TEST(AsyncEventQueue, PlatformDeliversEveryQueueOfTheCallingThreadAndUsesTheDefaultHook) {
    CountingHook hook;
    // The default hook is given to queues created after this call, so each of the two new queues
    // wakes once on its first post, giving a count of 2.
    Platform::setDefaultWakeUp(&hook);
    auto first = Platform::createQueue();
    auto second = Platform::createQueue();
    Recorder recorder;
    recorder.attach(*first);
    recorder.attach(*second);
    first->post(1, 0);
    second->post(2, 0);
    EXPECT_EQ(hook.calls.load(), 2);
    EXPECT_EQ(Platform::deliverQueuedEvents(), 2u);
    EXPECT_EQ(recorder.received.size(), 2u);
    // Clearing the default keeps later queues from calling a hook that no longer exists once this
    // test returns.
    Platform::setDefaultWakeUp(nullptr);
}

// The message-window event queue: posts from other threads arrive in order on the owning thread, through
// the thread's own message loop or through deliver(); the window class lives as long as a queue does.

#include "base/Platform.h"
#include "platform/windows/WindowsAsyncEventQueue.h"
#include "platform/windows/WindowsModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records each delivered post with its two arguments, and whether every delivery ran on the owning
// thread.
struct Received {
    std::vector<std::pair<int, std::intptr_t>> posts;
    bool allOnOwner = true;
};

void record(AsyncEventQueue& queue, Received& received, DWORD owner) {
    // The handler reads the arguments from the queue during the callback, so it also checks that
    // the sender is that queue.
    queue.event.addFunction([&queue, &received, owner](void* sender) {
        EXPECT_EQ(sender, &queue);
        received.allOnOwner = received.allOnOwner && GetCurrentThreadId() == owner;
        received.posts.emplace_back(queue.argument(), queue.pointerArgument());
    });
}

// Each post is distinct. For example, i=0 gives (-3, 0) and i=2 gives (-1, 0x200000002): the index
// appears in both 32-bit halves, so losing the high half would show.
std::vector<std::pair<int, std::intptr_t>> expectedPosts(int count) {
    std::vector<std::pair<int, std::intptr_t>> posts;
    for (int i = 0; i < count; ++i)
        posts.emplace_back(i - 3, static_cast<std::intptr_t>(i) * 0x100000001LL);
    return posts;
}

void postFromAnotherThread(AsyncEventQueue& queue, int count) {
    // join() makes every post finish before the caller goes on, so no delivery can overlap the
    // posting.
    std::thread([&queue, count] {
        for (const auto& [a, b] : expectedPosts(count))
            EXPECT_TRUE(queue.post(a, b));
    }).join();
}

struct CountingWakeUp : AsyncEventQueue::WakeUpHook {
    std::atomic<int> calls{0};
    // Atomic, since a wake-up is triggered by a post and posts come from another thread.
    void wakeUp() noexcept override { ++calls; }
};

} // namespace

TEST(WindowsQueueConcurrency, PostsFromAnotherThreadArriveInOrderThroughTheMessageLoop) {
    auto queue = Platform::createQueue();
    Received received;
    record(*queue, received, GetCurrentThreadId());
    postFromAnotherThread(*queue, 200);
    EXPECT_TRUE(received.posts.empty()) << "nothing fires on the posting thread";

    // The host's loop: every message of the thread, ours among them.
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0);
    MSG message;
    int others = 0;
    // Drains every message of the thread. The queue's posts reach the handler through
    // DispatchMessageW to its window, while the windowless thread message is only counted.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.hwnd == nullptr && message.message == WM_USER + 7) ++others;
        DispatchMessageW(&message);
    }
    EXPECT_EQ(others, 1);
    EXPECT_EQ(received.posts, expectedPosts(200));
    EXPECT_TRUE(received.allOnOwner);
}

TEST(WindowsQueueConcurrency, DeliverTakesOnlyTheQueuesPostsAndWakesOncePerRound) {
    auto queue = Platform::createQueue();
    CountingWakeUp hook;
    queue->setWakeUp(&hook);
    Received received;
    record(*queue, received, GetCurrentThreadId());
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 8, 0, 0);
    postFromAnotherThread(*queue, 50);
    EXPECT_EQ(hook.calls.load(), 1) << "later posts ride on the pending wake-up";

    // deliverQueuedEvents takes only the queue's posts and returns how many it delivered.
    EXPECT_EQ(Platform::deliverQueuedEvents(), 50u);
    EXPECT_EQ(received.posts, expectedPosts(50));
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 8, WM_USER + 8, PM_REMOVE))
        << "the thread's other messages stay for its own loop";

    EXPECT_TRUE(queue->post(9, 9));
    EXPECT_EQ(hook.calls.load(), 2) << "a post after a delivery wakes again";
    queue->setWakeUp(nullptr);
    // With the hook removed, a post still queues, and deliver() on this queue hands it over
    // directly.
    EXPECT_EQ(queue->deliver(), 1u);
}

TEST(WindowsQueue, TheWindowClassLivesWithTheQueues) {
    // Other tests' queues are gone: the class is registered with the first and unregistered with the last.
    EXPECT_FALSE(WindowsAsyncEventQueue::windowClassRegistered());
    {
        auto first = Platform::createQueue();
        auto second = Platform::createQueue();
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        EXPECT_TRUE(GetClassInfoExW(WindowsModule::handle(), L"MV_QueueWindow", &info));
        const HWND window = static_cast<WindowsAsyncEventQueue&>(*first).window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetParent(window), nullptr);
        EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"MV_QueueWindow", nullptr) != nullptr, true)
            << "a message-only window";
        // A posted event whose queue is destroyed before delivery is dropped with its window.
        EXPECT_TRUE(second->post(1, 2));
        // Destroying second while its post is pending drops the post, but the class stays
        // registered for first.
        second.reset();
        EXPECT_TRUE(WindowsAsyncEventQueue::windowClassRegistered());
        EXPECT_EQ(Platform::deliverQueuedEvents(), 0u);
    }
    // Leaving the block destroys first, the last queue, which unregisters the class.
    EXPECT_FALSE(WindowsAsyncEventQueue::windowClassRegistered());
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetClassInfoExW(WindowsModule::handle(), L"MV_QueueWindow", &info));
}

#include "tests/support/RealtimeGuard.h"
#include "tests/tools/fixture/FixtureProbe.h"
#include "tools/host/ClapHostSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
// Keeps the compiler from removing a heap call whose result is unused.
void escape(void* p) {
    asm volatile("" : : "g"(p) : "memory");
}
} // namespace

TEST(RealtimeGuard, CountsHeapAndLocksOfTheGuardedThreadOnly) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no interposition under sanitizers";
    std::mutex mutex;

    RealtimeGuard quiet;
    int sum = 0;
    for (int i = 0; i < 100; ++i)
        sum += i;
    escape(&sum);
    quiet.disarm();
    EXPECT_EQ(quiet.allocations(), 0u);
    EXPECT_EQ(quiet.locks(), 0u);

    RealtimeGuard guard;
    int* boxed = new int(7);
    escape(boxed);
    delete boxed;
    void* raw = std::malloc(24);
    escape(raw);
    std::free(raw);
    mutex.lock();
    mutex.unlock();
    // Another thread's heap and lock traffic is not counted here.
    std::thread other([&] {
        for (int i = 0; i < 10; ++i) {
            void* p = std::malloc(64);
            escape(p);
            std::free(p);
            std::lock_guard lock(mutex);
        }
    });
    guard.disarm();
    other.join();
    EXPECT_EQ(guard.locks(), 1u);
    // new, delete, malloc, free, and whatever starting the thread took (its stack and control block).
    EXPECT_GE(guard.allocations(), 4u);
    EXPECT_LT(guard.allocations(), 10u);
}

TEST(RealtimeGuard, SeesCallsFromInsideALoadedPlugIn) {
    if (!RealtimeGuard::supported()) GTEST_SKIP() << "no interposition under sanitizers";
    ClapHostSession session;
    ASSERT_TRUE(session.load(VIREO_FIXTURE_PLUGIN)) << session.lastError();
    const auto* probe = static_cast<const fixture_probe_t*>(session.extension(FIXTURE_PROBE_EXT));
    ASSERT_NE(probe, nullptr);

    RealtimeGuard guard;
    probe->allocate_and_lock(session.plugin());
    guard.disarm();
    EXPECT_GE(guard.allocations(), 4u); // malloc, free, new, delete
    EXPECT_GE(guard.locks(), 1u);

    // The host's own block path adds nothing to what a plug-in does.
    ASSERT_TRUE(session.activate(48000.0, 256));
    ASSERT_TRUE(session.startProcessing());
    session.setPumpAfterProcess(false);
    const AudioBuffer in = signals::noise(2, 4096, 48000.0, -6.0);
    ProcessRun run;
    ASSERT_TRUE(session.prepare(run, in, nullptr, {ClapEvent::paramValue(100, FIXTURE_PARAM_GAIN, -3.0)},
                                BlockPlan{256}));
    RealtimeGuard blocks;
    EXPECT_TRUE(session.execute(run));
    blocks.disarm();
    EXPECT_EQ(blocks.allocations(), 0u);
    EXPECT_EQ(blocks.locks(), 0u);
}

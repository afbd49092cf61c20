#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "base/Check.h"
#include "framework/FloatPluginParameter.h"
#include "tests/framework/ParameterTestOwner.h"

namespace {

// Records calls, and whether one arrived after it was detached.
struct Probe : TypedPluginParameter<float>::Listener {
    std::atomic<bool> attached{false};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};
    void parameterValueChanged(float, TypedPluginParameter<float>&) override {
        calls.fetch_add(1, std::memory_order_relaxed);
        if (!attached.load(std::memory_order_acquire)) lateCalls.fetch_add(1, std::memory_order_relaxed);
    }
};

} // namespace

// Host automation sets the model's parameters on the audio thread while the editor attaches and detaches
// listeners on the main thread: no listener may be called once removeListener has returned.
TEST(ParameterListenerConcurrency, DetachedListenersAreNeverCalled) {
    ParameterTestOwner owner;
    FloatPluginParameter gain(&owner, "Gain");
    gain.define(-30.0f, 30.0f, 0.0f);
    Probe steady, churn;
    steady.attached = true;
    gain.addListener(&steady);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        vireo::AudioThreadScope scope;
        int i = 0;
        while (!stop.load(std::memory_order_acquire)) {
            gain.notifyListeners(static_cast<float>(i++ % 60 - 30));
        }
    });
    for (int round = 0; round < 100; ++round) {
        churn.attached.store(true, std::memory_order_release);
        gain.addListener(&churn);
        std::this_thread::yield();
        gain.removeListener(&churn);
        churn.attached.store(false, std::memory_order_release);
    }
    // Let the audio thread run on a little after the last removal.
    int before = steady.calls.load();
    while (steady.calls.load() < before + 100)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(churn.lateCalls.load(), 0);
    EXPECT_GT(steady.calls.load(), 0);
}

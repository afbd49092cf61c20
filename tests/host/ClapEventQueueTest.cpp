/*
 * Exercises a fixed-slot event queue: push copies an event of up to kSlotBytes into a pooled slot,
 * and drain hands each stored event, in push order, to a callback on the consumer side. The tests
 * check ordering, zero padding of short events, refusal of bad sizes, and the drop counter. They
 * also check that the pool grows toward kMaxSlots only when the caller is not marked as the audio
 * thread. A final test has two concurrent producers and a draining consumer agree on every
 * accepted event. TestEvent fills exactly one slot, so a drained slot can be copied back whole.
 */
#include "host/ClapEventQueue.h"

#include "base/Check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Like a real event header, the first field holds the event's own size; fill pads 4+4+4+44 to 56
// bytes.
struct TestEvent {
    uint32_t size = sizeof(TestEvent);
    uint32_t producer = 0;
    uint32_t sequence = 0;
    unsigned char fill[44] = {};
};
// Ties the test type to the slot size, so drainAll's whole-slot copy can never read short of or
// past a slot.
static_assert(sizeof(TestEvent) == ClapEventQueue::kSlotBytes);

// The callback only gets a const void*, so each slot is memcpy'd into a TestEvent; copying the
// full size relies on every slot being kSlotBytes long, even for shorter events.
std::vector<TestEvent> drainAll(ClapEventQueue& q) {
    std::vector<TestEvent> out;
    q.drain([&](const void* e) {
        TestEvent t;
        std::memcpy(&t, e, sizeof t);
        out.push_back(t);
    });
    return out;
}

bool pushEvent(ClapEventQueue& q, uint32_t producer, uint32_t sequence) {
    TestEvent e;
    e.producer = producer;
    e.sequence = sequence;
    return q.push(&e, sizeof e);
}

} // namespace

TEST(ClapEventQueue, KeepsOrderAndCopiesShortEventsWithZeroPadding) {
    ClapEventQueue q;
    EXPECT_TRUE(drainAll(q).empty());
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(pushEvent(q, 0, i));
    // 20 bytes: the first word, 20, doubles as the size field.
    const uint32_t shortEvent[5] = {20, 7, 7, 7, 7};
    ASSERT_TRUE(q.push(shortEvent, sizeof shortEvent));
    auto got = drainAll(q);
    ASSERT_EQ(got.size(), 6u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(got[i].sequence, i);
    EXPECT_EQ(got[5].size, 20u);
    // The 20 bytes cover size, producer and sequence (12 bytes) plus fill[0..7], so fill[8] onward
    // must be zero.
    for (size_t b = 8; b < sizeof got[5].fill; ++b) // past the 20 bytes of the short event
        EXPECT_EQ(got[5].fill[b], 0) << b;
    EXPECT_TRUE(drainAll(q).empty());

    // Slots return to the pool: far more events than slots pass through one after another.
    for (uint32_t i = 0; i < 5000; ++i) {
        ASSERT_TRUE(pushEvent(q, 1, i));
        ASSERT_EQ(drainAll(q).size(), 1u);
    }
    // 5000 push/drain pairs leave capacity at kInitialSlots, so drained slots were reused rather
    // than new ones added.
    EXPECT_EQ(q.capacity(), ClapEventQueue::kInitialSlots);
}

// One byte too large, a null source and a zero size are each refused and each counted once as
// dropped.
TEST(ClapEventQueue, RefusesEventsThatDoNotFitASlot) {
    ClapEventQueue q;
    unsigned char big[ClapEventQueue::kSlotBytes + 1] = {};
    EXPECT_FALSE(q.push(big, sizeof big));
    EXPECT_FALSE(q.push(nullptr, 8));
    EXPECT_FALSE(q.push(big, 0));
    EXPECT_EQ(q.droppedCount(), 3u);
    EXPECT_TRUE(drainAll(q).empty());
}

TEST(ClapEventQueue, GrowsOffTheAudioThreadUpToItsLimitThenDrops) {
    ClapEventQueue q;
    const uint32_t total = ClapEventQueue::kMaxSlots;
    for (uint32_t i = 0; i < total; ++i)
        ASSERT_TRUE(pushEvent(q, 0, i)) << i;
    EXPECT_EQ(q.capacity(), ClapEventQueue::kMaxSlots);
    // Once kMaxSlots are full, a further push is refused even off the audio thread.
    EXPECT_FALSE(pushEvent(q, 0, total));
    EXPECT_EQ(q.droppedCount(), 1u);
    auto got = drainAll(q);
    ASSERT_EQ(got.size(), total);
    for (uint32_t i = 0; i < total; ++i)
        ASSERT_EQ(got[i].sequence, i);
}

TEST(ClapEventQueue, NeverGrowsOnTheAudioThread) {
    ClapEventQueue q;
    vireo::AudioThreadScope audio;
    uint32_t accepted = 0;
    while (pushEvent(q, 0, accepted))
        ++accepted;
    // Marked as the audio thread, push cannot grow the pool, so exactly kInitialSlots events fit.
    EXPECT_EQ(accepted, ClapEventQueue::kInitialSlots);
    EXPECT_EQ(q.capacity(), ClapEventQueue::kInitialSlots);
    EXPECT_EQ(drainAll(q).size(), accepted);
    EXPECT_TRUE(pushEvent(q, 0, 0)); // drained slots are usable again
}

// Two producers (one of them marked as the audio thread) push while a consumer drains; every accepted
// event arrives exactly once and each producer's events keep their order.
TEST(ClapEventQueueConcurrency, ProducersAndConsumerAgreeOnEveryEvent) {
    ClapEventQueue q;
    constexpr uint32_t kPerProducer = 20000;
    std::atomic<int> running{2};
    std::vector<uint32_t> accepted(2, 0);
    auto producer = [&](uint32_t id, bool audio) {
        std::unique_ptr<vireo::AudioThreadScope> scope;
        if (audio) scope = std::make_unique<vireo::AudioThreadScope>();
        for (uint32_t i = 0; i < kPerProducer; ++i)
            if (pushEvent(q, id, i)) ++accepted[id];
        running.fetch_sub(1);
    };
    std::thread a(producer, 0, false), b(producer, 1, true);
    // Starting at -1 lets a first sequence of 0 pass the strictly-increasing check.
    std::vector<int64_t> last(2, -1);
    std::vector<uint32_t> seen(2, 0);
    bool ordered = true;
    auto consume = [&] {
        q.drain([&](const void* e) {
            TestEvent t;
            std::memcpy(&t, e, sizeof t);
            if (int64_t(t.sequence) <= last[t.producer]) ordered = false;
            last[t.producer] = t.sequence;
            ++seen[t.producer];
        });
    };
    // Drains while either producer runs; the final consume after both joins collects whatever was
    // pushed after the last drain.
    while (running.load() > 0)
        consume();
    a.join();
    b.join();
    consume();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(seen[0], accepted[0]);
    EXPECT_EQ(seen[1], accepted[1]);
    // Only the non-audio producer is bound to get everything in; the audio producer may be refused
    // whenever the pool is full, because it cannot grow it.
    EXPECT_EQ(accepted[0], kPerProducer); // the non-audio producer may always grow
}

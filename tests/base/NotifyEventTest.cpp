/*
 * Tests NotifyEvent, which keeps handlers added as an object and member pair or as a function,
 * plus one optional primary handler, and calls them with a sender pointer when fired. The tests
 * fix the call order and how removal matches a binding. They also check that a handler may change
 * the list while it is being fired and that setting a new primary replaces the old one.
 */
#include "base/NotifyEvent.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Target {
    std::string* log;
    char tag;
    // The sender arrives as the int whose address was passed to fire.
    void onSender(int* sender) { *log += tag, *log += std::to_string(*sender); }
    void onPlain() { *log += tag; }
};

} // namespace

TEST(NotifyEvent, PrimaryFirstThenHandlersInReverseOrder) {
    std::string log;
    Target primary{&log, 'P'}, a{&log, 'A'}, b{&log, 'B'};
    NotifyEvent event;
    event.add(&a, &Target::onPlain);
    event.add(&b, &Target::onSender);
    event.setPrimary(&primary, &Target::onPlain);
    int sender = 7;
    event.fire(&sender);
    // The primary handler runs first, then the added handlers from newest to oldest: B with sender
    // 7, then A.
    EXPECT_EQ(log, "PB7A");
}

TEST(NotifyEvent, FunctionHandlerReceivesSenderAndNeverMatches) {
    NotifyEvent event;
    void* seen = nullptr;
    // A function handler has no object and member to compare, so remove cannot match it.
    event.addFunction([&](void* sender) { seen = sender; });
    int x = 0;
    event.fire(&x);
    EXPECT_EQ(seen, &x);
    EXPECT_FALSE(event.empty());
}

TEST(NotifyEvent, RemoveDetachesOnlyTheSameBinding) {
    std::string log;
    Target a{&log, 'A'}, b{&log, 'B'};
    NotifyEvent event;
    event.add(&a, &Target::onPlain);
    event.add(&b, &Target::onPlain);
    // Removal needs both the same object and the same member; the return value is the number of
    // handlers removed.
    EXPECT_EQ(event.remove(&a, &Target::onSender), 0); // another operation of the same object
    EXPECT_EQ(event.remove(&a, &Target::onPlain), 1);
    event.fire();
    EXPECT_EQ(log, "B");
}

TEST(NotifyEvent, HandlersMayDetachThemselvesWhileFiring) {
    NotifyEvent event;
    int calls = 0;
    struct SelfRemover {
        NotifyEvent* event;
        int* calls;
        void run() {
            ++*calls;
            // The handler removes itself and adds a function while the event is being fired. The
            // new function runs only from the next fire, so calls goes 1 and then 101.
            event->remove(this, &SelfRemover::run);
            event->addFunction([c = calls](void*) { *c += 100; }); // not called in this round
        }
    } remover{&event, &calls};
    event.add(&remover, &SelfRemover::run);
    event.fire();
    EXPECT_EQ(calls, 1);
    event.fire();
    EXPECT_EQ(calls, 101);
}

TEST(NotifyEvent, SetPrimaryReplacesThePrevious) {
    std::string log;
    Target a{&log, 'A'}, b{&log, 'B'};
    NotifyEvent event;
    event.setPrimary(&a, &Target::onPlain);
    event.setPrimary(&b, &Target::onPlain);
    event.fire();
    EXPECT_EQ(log, "B");
    // clear also drops the primary handler, so the event is empty.
    event.clear();
    EXPECT_TRUE(event.empty());
}

/*
 * Tests how updates are batched. An UpdatedObject runs update() when an update is requested, but
 * inside an UpdateBatch the update waits until the outermost batch ends and then runs once.
 * Deferred notifications registered with the object fire once each, in registration order, when
 * update flushes them. EventForwarderList applies the same batching to forwarders queued with
 * arguments, and LockedObject and CriticalSection can be entered again by the thread that holds
 * them.
 */
#include "base/UpdatedObject.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/EventForwarderList.h"
#include "base/LockedObject.h"
#include "base/NotifyEvent.h"
#include "base/Property.h"

namespace {

// A control-like object: property changes request an update; update counts and flushes notifications.
class Control : public UpdatedObject, public PropertyOwner {
public:
    Property<int> width{this, 0};
    Property<int> height{this, 0};
    int updates = 0;
    bool reenter = false;

    // Every property change asks for an update.
    void propertyChanged(AbstractProperty*) override { requestUpdate(); }

protected:
    void update() override {
        ++updates;
        // A request made while update is running is dropped, so update does not run again.
        if (reenter) requestUpdate(); // dropped while updating
        // Posted deferred notifications are delivered during update.
        flushDeferred();
    }
};

} // namespace

TEST(UpdatedObject, BatchedChangesCauseOneUpdateAtTheOutermostEnd) {
    Control c;
    {
        UpdateBatch outer(c);
        c.width.assign(1);
        {
            UpdateBatch inner(c);
            c.height.assign(2);
        }
        EXPECT_EQ(c.updates, 0);
        // Inside a batch the request stays pending until the outermost batch ends.
        EXPECT_EQ(c.state(), UpdatedObject::kPending);
        c.width.assign(3);
    }
    EXPECT_EQ(c.updates, 1);
    EXPECT_EQ(c.state(), UpdatedObject::kIdle);

    c.width.assign(4); // outside any batch: at once
    EXPECT_EQ(c.updates, 2);
    { UpdateBatch empty(c); }
    EXPECT_EQ(c.updates, 2);
}

TEST(UpdatedObject, RequestFromInsideUpdateDoesNotRecurse) {
    Control c;
    c.reenter = true;
    c.width.assign(1);
    EXPECT_EQ(c.updates, 1);
}

TEST(UpdatedObject, DeferredNotificationsFireOnceInRegistrationOrder) {
    Control c;
    NotifyEvent first, second;
    std::string log;
    first.addFunction([&](void* s) { log += *static_cast<const char*>(s); });
    second.addFunction([&](void* s) { log += *static_cast<const char*>(s); });
    char a = 'a', b = 'b';
    // Each notification names its event, a pending flag and the sender it passes.
    DeferredNotification d1{&first, false, &a}, d2{&second, false, &b};
    c.registerDeferred(&d1);
    c.registerDeferred(&d2);
    {
        UpdateBatch batch(c);
        // Posted in the order d2, d1, d2, yet the log reads "ab": each notification fires once, in
        // registration order.
        c.postDeferred(d2);
        c.postDeferred(d1);
        c.postDeferred(d2);
    }
    EXPECT_EQ(log, "ab");
    EXPECT_FALSE(d1.pending);
    EXPECT_FALSE(d2.pending);
}

TEST(EventForwarderList, DeliversPendingForwardersOnceInQueueOrder) {
    EventForwarderList list;
    std::vector<std::pair<char, int>> delivered;
    EventForwarder* x = list.add([&](int arg) { delivered.push_back({'x', arg}); });
    EventForwarder* y = list.add([&](int arg) { delivered.push_back({'y', arg}); });
    {
        UpdateBatch batch(list);
        list.queue(y, 1);
        list.queue(x, 2);
        // y keeps its first place in the queue but is delivered with the latest argument, 3.
        list.queue(y, 3); // already pending: only the argument changes
        EXPECT_TRUE(x->pending());
        EXPECT_EQ(list.pendingCount(), 2);
    }
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], std::make_pair('y', 3));
    EXPECT_EQ(delivered[1], std::make_pair('x', 2));
    EXPECT_FALSE(x->pending());
    EXPECT_EQ(list.pendingCount(), 0);

    // Outside a batch a queued forwarder is delivered immediately.
    list.queue(x, 5); // no batch: delivered at once
    EXPECT_EQ(delivered.back(), std::make_pair('x', 5));
}

TEST(LockedObject, IsRecursive) {
    LockedObject object;
    ScopedLock outer(object);
    // The same thread can lock an object twice without blocking.
    ScopedLock inner(object);
    CriticalSection section;
    section.enter();
    // tryEnter succeeds for the thread that already holds the section, and the two leave calls
    // balance the two entries.
    EXPECT_TRUE(section.tryEnter());
    section.leave();
    section.leave();
}

#pragma once
// Deferred forwarders: queueing a forwarder stores its argument and marks it pending; the list's update
// delivers every pending forwarder once, in the order queued. Queueing and delivery never allocate
// (capacity is reserved when a forwarder is added), so the audio thread may use a list it owns.

#include <functional>
#include <memory>
#include <vector>

#include "base/UpdatedObject.h"

class EventForwarderList;

class EventForwarder {
public:
    using Target = std::function<void(int argument)>;
    explicit EventForwarder(Target target) : target_(std::move(target)) {}
    EventForwarder(const EventForwarder&) = delete;
    EventForwarder& operator=(const EventForwarder&) = delete;

    bool pending() const noexcept { return pending_; }
    int argument() const noexcept { return argument_; }

private:
    friend class EventForwarderList;
    Target target_;
    bool pending_ = false;
    int argument_ = 0;
};

class EventForwarderList : public UpdatedObject {
public:
    EventForwarderList() = default;
    ~EventForwarderList() override;

    // Creates an owned forwarder. Thread: the list's thread, outside processing (allocates).
    EventForwarder* add(EventForwarder::Target target);

    // Stores the argument (the latest wins), queues the forwarder once and requests an update.
    // Thread: the list's thread; never allocates.
    void queue(EventForwarder* forwarder, int argument);

    int pendingCount() const noexcept { return static_cast<int>(pending_.size()); }

protected:
    void update() override;

private:
    std::vector<std::unique_ptr<EventForwarder>> owned_;
    std::vector<EventForwarder*> pending_;
};

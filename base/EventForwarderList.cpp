#include "base/EventForwarderList.h"

EventForwarderList::~EventForwarderList() = default;

EventForwarder* EventForwarderList::add(EventForwarder::Target target) {
    owned_.push_back(std::make_unique<EventForwarder>(std::move(target)));
    // Twice the owned count: a forwarder re-queued while the list delivers appears a second time.
    pending_.reserve(2 * owned_.size());
    return owned_.back().get();
}

void EventForwarderList::queue(EventForwarder* forwarder, int argument) {
    if (!forwarder) return;
    forwarder->argument_ = argument;
    if (!forwarder->pending_) {
        // Capacity is reserved for every owned forwarder; a foreign one is refused rather than allocate.
        if (pending_.size() == pending_.capacity()) return;
        forwarder->pending_ = true;
        pending_.push_back(forwarder);
    }
    requestUpdate();
}

void EventForwarderList::update() {
    // Index loop: a target may queue further forwarders while we deliver; they are delivered too.
    for (size_t i = 0; i < pending_.size(); ++i) {
        EventForwarder* f = pending_[i];
        f->pending_ = false;
        if (f->target_) f->target_(f->argument_);
    }
    pending_.clear();
}

/*
 * Keeps handlers in owning slots and delays their deletion while any fire() runs. Removal empties
 * a slot and parks the handler in retired_. Null slots are erased and retired handlers freed only
 * once nothing is firing, either at the end of the outermost fire() or at once when no fire() is
 * running.
 */
#include "base/NotifyEvent.h"

NotifyEvent::~NotifyEvent() = default;

void NotifyEvent::retire(std::unique_ptr<Handler>& slot) {
    if (!slot) return;
    if (firing_ > 0) retired_.push_back(std::move(slot)); // it may be running right now
    slot.reset();
}

void NotifyEvent::setPrimary(std::unique_ptr<Handler> handler) {
    retire(primary_);
    primary_ = std::move(handler);
}

void NotifyEvent::add(std::unique_ptr<Handler> handler) {
    if (handler) handlers_.push_back(std::move(handler));
}

int NotifyEvent::removeMatching(const Handler& binding) {
    int removed = 0;
    if (primary_ && primary_->matches(binding)) {
        retire(primary_);
        ++removed;
    }
    for (auto& h : handlers_) {
        if (h && h->matches(binding)) {
            retire(h);
            ++removed;
        }
    }
    compact();
    return removed;
}

void NotifyEvent::clear() {
    retire(primary_);
    for (auto& h : handlers_)
        retire(h);
    compact();
}

bool NotifyEvent::empty() const noexcept {
    if (primary_) return false;
    for (const auto& h : handlers_)
        if (h) return false;
    return true;
}

void NotifyEvent::compact() {
    // Erasing slots during a fire would shift the indices the fire loop walks.
    if (firing_ > 0) return;
    std::erase_if(handlers_, [](const std::unique_ptr<Handler>& h) { return !h; });
    retired_.clear();
}

void NotifyEvent::fire(void* sender) {
    ++firing_;
    if (primary_) primary_->invoke(sender);
    // Handlers added while firing land behind the starting size and are not called this time.
    for (size_t i = handlers_.size(); i-- > 0;) {
        // Slots emptied by a removal during this fire are skipped by the null test.
        if (Handler* h = handlers_[i].get()) h->invoke(sender);
    }
    --firing_;
    compact();
}

/*
 * Runs update() through runUpdate, which marks the object as updating while the call lasts;
 * requestUpdate checks that mark, so requests from inside update() are dropped instead of
 * recursing.
 */
#include "base/UpdatedObject.h"

#include "base/NotifyEvent.h"

void UpdatedObject::runUpdate() {
    state_ = kUpdating;
    update();
    state_ = kIdle;
}

void UpdatedObject::endUpdate() {
    // Extra endUpdate calls leave the depth at zero. An update runs only when the outermost batch
    // closes after a request.
    if (depth_ > 0) --depth_;
    if (depth_ == 0 && state_ == kPending) runUpdate();
}

void UpdatedObject::requestUpdate() {
    if (depth_ > 0) {
        if (state_ != kUpdating) state_ = kPending;
        return;
    }
    if (state_ != kUpdating) runUpdate();
}

void UpdatedObject::registerDeferred(DeferredNotification* record) {
    if (record) deferred_.push_back(record);
}

void UpdatedObject::postDeferred(DeferredNotification& record) {
    record.pending = true;
    requestUpdate();
}

void UpdatedObject::update() {
    flushDeferred();
}

void UpdatedObject::flushDeferred() {
    for (DeferredNotification* record : deferred_) {
        if (!record->pending) continue;
        // Cleared first, so a handler that posts the record again keeps it pending for the next update.
        record->pending = false;
        if (record->event) record->event->fire(record->sender);
    }
}

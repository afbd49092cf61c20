#pragma once
// Update batching: change requests made inside a batch cause one update() when the outermost batch ends;
// a request outside any batch updates at once. A request made while update() runs is dropped.
// Not thread-safe: used by one thread at a time.

#include <vector>

class NotifyEvent;

// An event to fire from the next update of its UpdatedObject, with the sender to report.
struct DeferredNotification {
    NotifyEvent* event = nullptr;
    bool pending = false;
    void* sender = nullptr;
};

class UpdatedObject {
public:
    enum State { kIdle = 0, kPending = 1, kUpdating = 2 };

    UpdatedObject() = default;
    UpdatedObject(const UpdatedObject&) = delete;
    UpdatedObject& operator=(const UpdatedObject&) = delete;
    virtual ~UpdatedObject() = default;

    void beginUpdate() noexcept { ++depth_; }
    void endUpdate();
    void requestUpdate();

    // Registers a record (not owned) that update() fires while its pending flag is set.
    void registerDeferred(DeferredNotification* record);
    // Marks the record pending and requests an update.
    void postDeferred(DeferredNotification& record);

    int state() const noexcept { return state_; }
    int batchDepth() const noexcept { return depth_; }

protected:
    // Default: fires the pending deferred notifications in registration order. Derived classes do their own
    // deferred work first and then call flushDeferred().
    virtual void update();
    void flushDeferred();

private:
    void runUpdate();

    std::vector<DeferredNotification*> deferred_;
    int state_ = kIdle;
    int depth_ = 0;
};

// Scope guard: beginUpdate on construction, endUpdate on destruction.
class UpdateBatch {
public:
    explicit UpdateBatch(UpdatedObject& object) : object_(object) { object_.beginUpdate(); }
    ~UpdateBatch() { object_.endUpdate(); }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

private:
    UpdatedObject& object_;
};

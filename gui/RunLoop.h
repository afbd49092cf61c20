#pragma once
// The run loop an embedded editor lives in. A plug-in never runs its own event loop: the host supplies
// timers and watches file descriptors, and calls back on its main thread (the editor thread). The
// embedding implements this over the host's services; tests implement it by hand.

#include <cstdint>
#include <functional>

namespace gui {

class RunLoop {
public:
    using Callback = std::function<void()>;
    virtual ~RunLoop() = default;
    // A repeating timer of periodMs milliseconds; returns its id, or -1 when the host refused it.
    virtual int addTimer(int periodMs, Callback callback) = 0;
    virtual void removeTimer(int id) = 0;
    // Calls back whenever fd is readable; false when the host cannot watch descriptors (the window then
    // drains its events on every timer tick instead).
    virtual bool addReadableFd(int fd, Callback callback) = 0;
    virtual void removeFd(int fd) = 0;
};

} // namespace gui

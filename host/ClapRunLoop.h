#pragma once
// The editor's run loop over the host's services: timers through the host's timer-support extension,
// watched descriptors through its posix-fd-support extension. The host calls the plug-in's on_timer and
// on_fd, which the adapter hands to dispatchTimer and dispatchFd. Everything still registered is taken
// back from the host when the run loop goes.
//
// Thread: main (the host's main thread, which is the editor thread), for every operation.

#include "gui/RunLoop.h"
#include "host/ClapApi.h"

#include <map>
#include <memory>

class ClapRunLoop final : public gui::RunLoop {
public:
    // timers must offer register_timer and unregister_timer; fds may be null (no descriptor watching).
    ClapRunLoop(const clap_host_t* host, const clap_host_timer_support_t* timers,
                const clap_host_posix_fd_support_t* fds);
    ~ClapRunLoop() override;
    ClapRunLoop(const ClapRunLoop&) = delete;
    ClapRunLoop& operator=(const ClapRunLoop&) = delete;

    // gui::RunLoop. Periods in milliseconds.
    int addTimer(int periodMs, Callback callback) override;
    void removeTimer(int id) override;
    bool addReadableFd(int fd, Callback callback) override;
    void removeFd(int fd) override;

    // From the host: a timer of ours fired, a descriptor of ours is ready. Unknown ids and descriptors are
    // ignored (a host may deliver one more call after the unregistration).
    void dispatchTimer(clap_id id);
    void dispatchFd(int fd, clap_posix_fd_flags_t flags);

    size_t timerCount() const noexcept { return timers_.size(); }
    size_t fdCount() const noexcept { return fds_.size(); }

private:
    // Shared, so a callback that removes its own registration keeps running to its end.
    using Shared = std::shared_ptr<Callback>;

    const clap_host_t* host_;
    const clap_host_timer_support_t* hostTimers_;
    const clap_host_posix_fd_support_t* hostFds_;
    std::map<clap_id, Shared> timers_;
    std::map<int, Shared> fds_;
};

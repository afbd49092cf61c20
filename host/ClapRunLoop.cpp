/*
 * Implements the gui::RunLoop timers and descriptor watches on top of the host's extensions. Each
 * registration asks the host first and only then stores the callback, keyed by the host's timer id
 * or by the descriptor. The host's later on_timer and on_fd calls come back through dispatchTimer
 * and dispatchFd to that stored callback. The destructor gives back every registration that is
 * still stored.
 */
#include "host/ClapRunLoop.h"

#include "base/Check.h"

#include <climits>

ClapRunLoop::ClapRunLoop(const clap_host_t* host, const clap_host_timer_support_t* timers,
                         const clap_host_posix_fd_support_t* fds)
    : host_(host), hostTimers_(timers), hostFds_(fds) {
    // A descriptor extension that lacks either call is treated as absent, so addReadableFd refuses
    // every descriptor and nothing is ever unregistered through it.
    if (hostFds_ != nullptr && (hostFds_->register_fd == nullptr || hostFds_->unregister_fd == nullptr))
        hostFds_ = nullptr;
}

ClapRunLoop::~ClapRunLoop() {
    VIREO_MAIN_THREAD();
    for (const auto& [id, callback] : timers_)
        hostTimers_->unregister_timer(host_, id);
    for (const auto& [fd, callback] : fds_)
        hostFds_->unregister_fd(host_, fd);
}

int ClapRunLoop::addTimer(int periodMs, Callback callback) {
    VIREO_MAIN_THREAD();
    if (periodMs <= 0 || !callback) return -1;
    clap_id id = CLAP_INVALID_ID;
    if (!hostTimers_->register_timer(host_, uint32_t(periodMs), &id)) return -1;
    // The run loop hands out ints; a host id that does not fit one cannot be named again.
    if (id == CLAP_INVALID_ID || id > clap_id(INT_MAX) || timers_.count(id) != 0) {
        // A duplicate id stays registered because the entry already stored under it still owns it,
        // while an id above INT_MAX is given back to the host at once.
        if (id != CLAP_INVALID_ID && timers_.count(id) == 0) hostTimers_->unregister_timer(host_, id);
        return -1;
    }
    timers_[id] = std::make_shared<Callback>(std::move(callback));
    return int(id);
}

void ClapRunLoop::removeTimer(int id) {
    VIREO_MAIN_THREAD();
    if (id < 0) return;
    const auto it = timers_.find(clap_id(id));
    if (it == timers_.end()) return;
    timers_.erase(it);
    hostTimers_->unregister_timer(host_, clap_id(id));
}

bool ClapRunLoop::addReadableFd(int fd, Callback callback) {
    VIREO_MAIN_THREAD();
    if (hostFds_ == nullptr || fd < 0 || !callback) return false;
    const auto it = fds_.find(fd);
    if (it != fds_.end()) {
        // Already watched: only the callback changes.
        it->second = std::make_shared<Callback>(std::move(callback));
        return true;
    }
    // Only a descriptor the host accepted is stored, so removeFd and the destructor unregister
    // only descriptors the host knows.
    if (!hostFds_->register_fd(host_, fd, CLAP_POSIX_FD_READ)) return false;
    fds_[fd] = std::make_shared<Callback>(std::move(callback));
    return true;
}

void ClapRunLoop::removeFd(int fd) {
    VIREO_MAIN_THREAD();
    const auto it = fds_.find(fd);
    if (it == fds_.end()) return;
    fds_.erase(it);
    hostFds_->unregister_fd(host_, fd);
}

void ClapRunLoop::dispatchTimer(clap_id id) {
    VIREO_MAIN_THREAD();
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The local shared_ptr copy keeps the callback alive even if it removes its own timer while it
    // runs.
    const Shared callback = it->second;
    (*callback)();
}

void ClapRunLoop::dispatchFd(int fd, clap_posix_fd_flags_t flags) {
    VIREO_MAIN_THREAD();
    const auto it = fds_.find(fd);
    if (it == fds_.end()) return;
    const Shared callback = it->second;
    (*callback)();
}

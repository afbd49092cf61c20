#pragma once
// Locks: the ILock interface, a recursive critical section and the lockable base of objects that users
// lock from outside. Never used on the audio thread.

#include <memory>
#include <mutex>

class ILock {
public:
    virtual ~ILock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Recursive: the same thread may enter again; enter and leave must pair. Thread: any (not audio).
class CriticalSection : public ILock {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() override = default;

    void lock() override { enter(); }
    void unlock() override { leave(); }
    virtual void enter() { mutex_.lock(); }
    virtual void leave() { mutex_.unlock(); }
    bool tryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Base of objects that their users lock (preset cache, module-wide objects, GUI root).
class LockedObject : public ILock {
public:
    LockedObject() : section_(std::make_unique<CriticalSection>()) {}
    ~LockedObject() override = default;
    void lock() override { section_->enter(); }
    void unlock() override { section_->leave(); }

private:
    std::unique_ptr<CriticalSection> section_;
};

// Holds an ILock for the lifetime of the scope.
class ScopedLock {
public:
    explicit ScopedLock(ILock& lock) : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    ILock& lock_;
};

#pragma once
// CriticalSection on an operating-system critical section: recursive (the owning thread may enter
// again); enter and leave must pair. Thread: any (not audio).

#include "base/LockedObject.h"

#include <windows.h>

class WindowsCriticalSection final : public CriticalSection {
public:
    WindowsCriticalSection() noexcept { InitializeCriticalSection(&section_); }
    ~WindowsCriticalSection() override { DeleteCriticalSection(&section_); }
    WindowsCriticalSection(const WindowsCriticalSection&) = delete;
    WindowsCriticalSection& operator=(const WindowsCriticalSection&) = delete;

    void enter() override { EnterCriticalSection(&section_); }
    void leave() override { LeaveCriticalSection(&section_); }
    bool tryEnter() noexcept { return TryEnterCriticalSection(&section_) != 0; }

private:
    CRITICAL_SECTION section_;
};

// The real-time guard on Windows: the heap and lock calls of a statically linked module cannot be
// interposed from the test program, so counting is not supported and the tests that need it skip.
#include "tests/support/RealtimeGuard.h"

RealtimeGuard::RealtimeGuard() noexcept = default;
RealtimeGuard::~RealtimeGuard() = default;
void RealtimeGuard::disarm() noexcept {}
uint64_t RealtimeGuard::allocations() const noexcept {
    return 0;
}
uint64_t RealtimeGuard::locks() const noexcept {
    return 0;
}
bool RealtimeGuard::supported() noexcept {
    return false;
}

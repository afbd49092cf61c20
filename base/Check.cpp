/*
 * A per-thread depth counter backs AudioThreadScope, letting scopes nest without marking other
 * threads; a failed check prints its condition and location to stderr and aborts.
 */
#include "base/Check.h"

namespace vireo {
namespace {
thread_local int audioDepth = 0;
}

AudioThreadScope::AudioThreadScope() noexcept { ++audioDepth; }
AudioThreadScope::~AudioThreadScope() { --audioDepth; }
bool AudioThreadScope::active() noexcept { return audioDepth > 0; }

void checkFailed(const char* what, const char* file, int line) noexcept {
    std::fprintf(stderr, "vireo: check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

} // namespace vireo

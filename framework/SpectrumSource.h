#pragma once
// A magnitude spectrum that a reader locks, reads and unlocks: the editor's analyser outputs and the
// model's spectrum-source records.
//
// Thread: main (the editor).

#include <cstdint>

class SpectrumSource {
public:
    virtual ~SpectrumSource() = default;
    // Locking may compute new frames; the data stays unchanged until the matching unlock.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // The magnitudes (linear), or null when there are none.
    virtual const float* data() const = 0;
    // For a transform of n points: n, of which bins 0 .. n/2 are valid. For a copy: the value count.
    virtual int32_t size() const = 0;
    // Grows by one for every computed (or received) frame.
    virtual int32_t frameCounter() const = 0;
};

#pragma once
// Timed three-byte MIDI messages on their way to the audio thread. The host adapter pushes the host's
// MIDI events (audio thread) and the model's MIDI messages (main thread, under the adapter lock); the
// processor pops them while it walks a block. Fixed capacity, no allocation after construction.

#include <cstdint>

#include "framework/LockFreeQueue.h"

struct TimedMidiMessage {
    int32_t time = 0;      // sample offset inside the block it belongs to (0 for messages from the model)
    uint8_t bytes[3] = {}; // status, data 1, data 2
};

// 1024 entries; see LockFreeQueue for the thread contract (any producer, the audio thread consumes).
using MidiInputQueue = LockFreeQueue<TimedMidiMessage, 1024>;

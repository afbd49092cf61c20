#pragma once
// The analysis sources that cross from the audio side to the editor: blocks of audio for the spectrum
// analyser, meter levels, magnitude spectra. The processor's taps implement them on the audio side; the
// model keeps proxies of the same interfaces that the analysis exchange fills (AudioSourceProxy,
// LevelSourceProxy, SpectrumSourceProxy), and the editor reads only those.
//
// Thread: every operation runs on the reading thread (main); the audio side of an implementation meets
// it only through its own lock-free hand-over.

#include <cstdint>

// Something a reader locks while it looks at a consistent snapshot. Locks nest; only the outermost
// lock and unlock take effect.
class ILockedSource {
public:
    virtual ~ILockedSource() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Whole blocks of audio, all of one length, taken by the reader since its previous read. Between lock
// and unlock the blocks stay valid and unchanged.
class IAudioSource : public ILockedSource {
public:
    // Samples in every block.
    virtual int32_t samplesPerBlock() const = 0;
    // The samples of block b (0 = oldest of this read) for channel c; valid while locked.
    virtual const float* samples(int32_t block, int32_t channel) const = 0;
    // Blocks taken by the current lock (0 when not locked or nothing arrived).
    virtual int32_t blocksTaken() const = 0;
    virtual int32_t channelCount() const = 0;
};

#pragma once
// Reading and writing audio files (WAV, AIFF, FLAC, ... whatever libsndfile knows) as deinterleaved floats.

#include "tools/host/Signals.h"

#include <string>

class AudioFile {
public:
    // Reads the whole file; on failure returns false and sets error. Thread: any.
    static bool read(const std::string& path, AudioBuffer& out, std::string& error);
    // Writes 32-bit float WAV, or 24-bit for ".flac", chosen by the file's extension (".aif"/".aiff" write
    // 32-bit float AIFF). On failure returns false and sets error. Thread: any.
    static bool write(const std::string& path, const AudioBuffer& buffer, std::string& error);
};

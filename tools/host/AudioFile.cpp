/*
 * Loads and saves AudioBuffer contents through libsndfile. read opens any file libsndfile accepts,
 * reads every frame as interleaved floats and splits them into one vector per channel. write picks
 * the container and sample format from the lowercased path extension, interleaves the channels and
 * writes them in one call. Both report failure by returning false with a message in error, and
 * read leaves out untouched when it fails.
 */
#include "tools/host/AudioFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sndfile.h>

namespace {
// Returns the text after the last dot, lowercased. It returns empty when there is no dot or when
// the last dot is in a directory name: "Mix.FLAC" gives "flac" and "out.d/mix" gives "".
std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}
} // namespace

bool AudioFile::read(const std::string& path, AudioBuffer& out, std::string& error) {
    // Starts zeroed because libsndfile fills SF_INFO in when reading and expects format 0 for any
    // file that is not raw.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    // A file with zero frames passes this check and yields an empty buffer with the file's channel
    // count and rate.
    if (info.channels <= 0 || info.frames < 0 || info.samplerate <= 0) {
        sf_close(file);
        error = "audio file '" + path + "' has no usable audio";
        return false;
    }
    const auto channels = static_cast<uint32_t>(info.channels);
    const auto frames = static_cast<size_t>(info.frames);
    std::vector<float> interleaved(frames * channels);
    // got may be smaller than info.frames, and only the frames actually read are kept in the
    // result.
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (got < 0) {
        error = "cannot read audio file '" + path + "'";
        return false;
    }
    AudioBuffer buffer(channels, static_cast<size_t>(got), info.samplerate);
    // Frame n of channel c sits at n * channels + c in the interleaved data. With two channels,
    // frame 3 of the second channel is element 7.
    for (size_t n = 0; n < static_cast<size_t>(got); ++n)
        for (uint32_t c = 0; c < channels; ++c)
            buffer.channels[c][n] = interleaved[n * channels + c];
    out = std::move(buffer);
    return true;
}

bool AudioFile::write(const std::string& path, const AudioBuffer& buffer, std::string& error) {
    if (buffer.channelCount() == 0) {
        error = "nothing to write to '" + path + "': no channels";
        return false;
    }
    const std::string ext = lowerExtension(path);
    SF_INFO info{};
    info.channels = static_cast<int>(buffer.channelCount());
    // libsndfile takes an integer rate, so a fractional rate is rounded to the nearest integer:
    // 47999.6 becomes 48000.
    info.samplerate = static_cast<int>(std::lround(buffer.sampleRate));
    // Any extension other than these, including none, writes 32-bit float WAV.
    if (ext == "flac")
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    else if (ext == "aif" || ext == "aiff")
        info.format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    else
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write audio file '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    const size_t frames = buffer.frames();
    const uint32_t channels = buffer.channelCount();
    std::vector<float> interleaved(frames * channels);
    for (size_t n = 0; n < frames; ++n)
        for (uint32_t c = 0; c < channels; ++c)
            interleaved[n * channels + c] = n < buffer.channels[c].size() ? buffer.channels[c][n] : 0.0f;
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // The result of sf_close is checked along with the frame count, and either one failing is
    // reported as a short write.
    const int closed = sf_close(file);
    if (written != static_cast<sf_count_t>(frames) || closed != 0) {
        error = "cannot write audio file '" + path + "': short write";
        return false;
    }
    return true;
}

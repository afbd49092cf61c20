// AudioFile without libsndfile (which has no build for this system here): WAV only, the format the
// host's own output uses. Reads 16/24/32-bit integer and 32/64-bit float PCM, plain or extensible
// headers; writes 32-bit float. File names are UTF-8 and reach the system as wide paths.
#include "tools/host/AudioFile.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Tag 1 is integer PCM and tag 3 is IEEE float; 0xFFFE marks an extensible header whose real tag
// is read later from the extension.
constexpr uint16_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;
constexpr uint64_t kMaxDataBytes = 1ull << 32; // what a RIFF size field can describe

// Builds the value from little-endian bytes whatever the host's byte order, so bytes 01 00 00 00
// give 1.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// A path with no dot, or whose last dot sits in a directory name as in "out.d/take", counts as
// WAV; otherwise the extension is compared case-insensitively with "wav" and "wave".
bool isWav(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return true; // WAV by default
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "wav" || ext == "wave";
}

// One sample of the given encoding as a float.
float decodeSample(const unsigned char* p, uint16_t format, uint16_t bits) {
    // Float data is 32 or 64 bits once read has checked it, so any width other than 32 is read as
    // a double and narrowed.
    if (format == kFormatFloat) {
        if (bits == 32) {
            float f;
            uint32_t v = le32(p);
            std::memcpy(&f, &v, 4);
            return f;
        }
        uint64_t v = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &v, 8);
        return static_cast<float>(d);
    }
    switch (bits) {
    case 16:
        // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
        return static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
    case 24: {
        // The three bytes go into the top of a 32-bit word and the shift down by 8 carries the
        // sign, so FF FF FF becomes -1 and 00 00 80 becomes -8388608, which scales to -1.0.
        const int32_t v =
            static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return static_cast<float>(v) / 8388608.0f;
    }
    default:
        // The conversion goes through double so the 32-bit value is rounded to float only once.
        return static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
    }
}

} // namespace

bool AudioFile::read(const std::string& path, AudioBuffer& out, std::string& error) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = "cannot read audio file '" + path + "'";
        return false;
    }
    // Every later error goes through here, so each message names the file, and return fail(...)
    // ends read with false.
    const auto fail = [&](const char* why) {
        error = "audio file '" + path + "': " + why;
        return false;
    };
    // The RIFF size field in bytes 4 to 7 is not checked; only the two tags decide.
    unsigned char header[12];
    if (!in.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return fail("not a WAV file (only WAV is read on this system)");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    // Chunks are walked in order until the data chunk; a format chunk must come before it, and
    // every other chunk is skipped.
    for (;;) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) return fail("no audio data");
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The bound keeps the chunk inside the fixed buffer; an odd size is followed by one
            // pad byte, so 1023 reads 1024.
            if (size < 16 || size > 1024) return fail("bad format chunk");
            unsigned char fmt[1024];
            if (!in.read(reinterpret_cast<char*>(fmt), size + (size & 1))) return fail("bad format chunk");
            format = le16(fmt);
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            // Offsets 8 and 12, byte rate and block align, are ignored; the frame size is worked
            // out from bits and channels.
            bits = le16(fmt + 14);
            // The extension's sub-format starts at offset 24, and its first two bytes carry the
            // real format tag.
            if (format == kFormatExtensible && size >= 26) format = le16(fmt + 24);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail("data before format");
            const bool known = (format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) ||
                               (format == kFormatFloat && (bits == 32 || bits == 64));
            if (!known || channels == 0 || rate == 0) return fail("unsupported sample format");
            // For 24-bit stereo this is 3 × 2 = 6 bytes per frame.
            const size_t frameBytes = size_t(bits / 8) * channels;
            // A size beyond the end of the file (a writer that never finished) keeps what is there.
            const std::streampos here = in.tellg();
            in.seekg(0, std::ios::end);
            const uint64_t available = static_cast<uint64_t>(in.tellg() - here);
            in.seekg(here);
            std::vector<unsigned char> data(static_cast<size_t>(std::min<uint64_t>(size, available)));
            in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
            const size_t got = static_cast<size_t>(in.gcount());
            // A trailing partial frame is dropped: 13 bytes at 6 per frame give 2 frames.
            const size_t frames = got / frameBytes;
            AudioBuffer buffer(channels, frames, rate);
            for (size_t n = 0; n < frames; ++n)
                for (uint16_t c = 0; c < channels; ++c)
                    buffer.channels[c][n] =
                        decodeSample(data.data() + n * frameBytes + c * (bits / 8), format, bits);
            out = std::move(buffer);
            return true;
        } else {
            // Unknown chunks are skipped with their pad byte; a seek that fails, or a later header
            // read that runs out of bytes, ends with "no audio data".
            in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
            if (!in) return fail("no audio data");
        }
    }
}

bool AudioFile::write(const std::string& path, const AudioBuffer& buffer, std::string& error) {
    if (buffer.channelCount() == 0) {
        error = "nothing to write to '" + path + "': no channels";
        return false;
    }
    if (!isWav(path)) {
        error = "cannot write audio file '" + path + "': only WAV is written on this system";
        return false;
    }
    const size_t frames = buffer.frames();
    const uint32_t channels = buffer.channelCount();
    // Output is always 32-bit float, so 48000 stereo frames take 48000 × 2 × 4 = 384000 bytes.
    const uint64_t dataBytes = uint64_t(frames) * channels * 4;
    // The RIFF size field holds dataBytes + 36 and must stay below 2^32, and the channel count
    // must fit the 16-bit header field.
    if (dataBytes + 36 >= kMaxDataBytes || channels > 0xFFFF) {
        error = "cannot write audio file '" + path + "': too large for WAV";
        return false;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(44 + dataBytes));
    bytes += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data header, plus the samples.
    put32(bytes, static_cast<uint32_t>(36 + dataBytes));
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, kFormatFloat);
    put16(bytes, static_cast<uint16_t>(channels));
    // A fractional rate is rounded, so 44100.4 is stored as 44100.
    const auto rate = static_cast<uint32_t>(std::lround(buffer.sampleRate));
    put32(bytes, rate);
    put32(bytes, rate * channels * 4);
    put16(bytes, static_cast<uint16_t>(channels * 4));
    put16(bytes, 32);
    bytes += "data";
    put32(bytes, static_cast<uint32_t>(dataBytes));
    for (size_t n = 0; n < frames; ++n)
        for (uint32_t c = 0; c < channels; ++c) {
            // A channel shorter than frames() is padded with silence, so every frame has all
            // channels.
            const float v = n < buffer.channels[c].size() ? buffer.channels[c][n] : 0.0f;
            uint32_t u;
            std::memcpy(&u, &v, 4);
            put32(bytes, u);
        }
    // The whole file is built in memory and written at once; closing before the check makes a
    // failed flush show as an error.
    std::ofstream file(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        error = "cannot write audio file '" + path + "'";
        return false;
    }
    return true;
}

#pragma once
// The channel layouts an instance can run in. A layout is identified by its index in the table, which
// is also the audio-port configuration id handed to the host and the layout stored in the model.

#include <cstdint>

namespace chl {

// Layout indices; the table in ChannelLayout.cpp follows this order.
enum Layout : int32_t {
    Mono = 0,
    Stereo = 1,
    LCR = 2,
    Quadraphonic = 3,
    LCRS = 4,
    Surround50 = 5,
    Surround51 = 6,
    Surround60 = 7,
    Surround61 = 8,
    Surround70SDSS = 9,
    Surround70DTS = 10,
    Surround71SDSS = 11,
    Surround71DTS = 12,
    Surround904ITU = 13,
    Surround914ITU = 14,
    Surround906ITU = 15,
    Surround916ITU = 16,
    Atmos512 = 17,
    Atmos514 = 18,
    Atmos702 = 19,
    Atmos712 = 20,
    Atmos704 = 21,
    Atmos714 = 22,
    Atmos706 = 23,
    Atmos716 = 24,
    Atmos904 = 25,
    Atmos914 = 26,
    Atmos906 = 27,
    Atmos916 = 28,
};

inline constexpr int32_t kLayoutCount = 29;
// The widest layout; per-channel arrays are sized with it.
inline constexpr int32_t kMaxChannels = 16;

// True for 0 .. kLayoutCount - 1. Thread: any.
constexpr bool isValid(int32_t layout) noexcept {
    return layout >= 0 && layout < kLayoutCount;
}

// Channels of the main input and output; 0 for an invalid index. Thread: any.
int32_t channelCount(int32_t layout) noexcept;

// The name shown to the host ("Mono", "5.1", "7.1.4 Dolby Atmos" ...); "" for an invalid index. Thread: any.
const char* name(int32_t layout) noexcept;

// The port type text: "mono" for Mono, "stereo" for Stereo, "surround" for every other valid layout,
// "" for an invalid index. Thread: any.
const char* portType(int32_t layout) noexcept;

} // namespace chl

/*
 * Maps a layout index to its channel count and host name through one table in Layout enum order,
 * and derives the port type from the index. Every lookup checks isValid first, so an out-of-range
 * index yields 0 or an empty string.
 */
#include "framework/ChannelLayout.h"

namespace chl {
namespace {

struct Entry {
    const char* name;
    int32_t channels;
};

// Sized by kLayoutCount; rows must follow the enum order, since the index selects the row.
constexpr Entry kTable[kLayoutCount] = {
    {"Mono", 1},
    {"Stereo", 2},
    {"LCR", 3},
    {"Quadraphonic", 4},
    {"LCRS", 4},
    {"5.0", 5},
    {"5.1", 6},
    {"6.0", 6},
    {"6.1", 7},
    {"7.0 SDSS", 7},
    {"7.0 DTS", 7},
    {"7.1 SDSS", 8},
    {"7.1 DTS", 8},
    {"9.0.4 ITU", 13},
    {"9.1.4 ITU", 14},
    {"9.0.6 ITU", 15},
    {"9.1.6 ITU", 16},
    {"5.1.2 Dolby Atmos", 8},
    {"5.1.4 Dolby Atmos", 10},
    {"7.0.2 Dolby Atmos", 9},
    {"7.1.2 Dolby Atmos", 10},
    {"7.0.4 Dolby Atmos", 11},
    {"7.1.4 Dolby Atmos", 12},
    {"7.0.6 Dolby Atmos", 13},
    {"7.1.6 Dolby Atmos", 14},
    {"9.0.4 Dolby Atmos", 13},
    {"9.1.4 Dolby Atmos", 14},
    {"9.0.6 Dolby Atmos", 15},
    {"9.1.6 Dolby Atmos", 16},
};

} // namespace

int32_t channelCount(int32_t layout) noexcept {
    return isValid(layout) ? kTable[layout].channels : 0;
}

const char* name(int32_t layout) noexcept {
    return isValid(layout) ? kTable[layout].name : "";
}

const char* portType(int32_t layout) noexcept {
    if (!isValid(layout)) return "";
    if (layout == Mono) return "mono";
    if (layout == Stereo) return "stereo";
    return "surround";
}

} // namespace chl

/*
 * Index arithmetic for stepped parameters: rounding and clamping between plain values, normalised
 * values and indices, segment-relative normalisation keyed by number, and value names for indices.
 * IndexedPluginParameter<T> holds one IndexedParameterRange and routes its conversions and text
 * lookup through it. findSegment is the shared step behind both segment conversions.
 */
#include "framework/IndexedPluginParameter.h"

#include <algorithm>
#include <cmath>

namespace {

// Case folding covers only ASCII A..Z; every other byte, including those of multi-byte characters,
// must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

int IndexedParameterRange::clampIndex(int index) const noexcept {
    return std::clamp(index, minIndex, maxIndex);
}

int IndexedParameterRange::indexFromPlain(float plain) const noexcept {
    // The negated comparison also catches NaN, which fails every comparison.
    if (!(plain >= static_cast<float>(minIndex))) return minIndex; // below the range, or NaN
    if (plain >= static_cast<float>(maxIndex)) return maxIndex;
    // Nearest index: a host's 0.9999997 still means 1.
    return clampIndex(static_cast<int>(std::lround(plain)));
}

float IndexedParameterRange::normalizedFromIndex(int index) const noexcept {
    int span = maxIndex - minIndex;
    return span > 0 ? static_cast<float>(index - minIndex) / static_cast<float>(span) : 0.0f;
}

int IndexedParameterRange::indexFromNormalized(float normalized) const noexcept {
    int span = maxIndex - minIndex;
    if (span <= 0 || std::isnan(normalized)) return minIndex;
    // Adding half a step before flooring rounds to the nearest step: with span 4, 0.3 gives
    // floor(1.7) = 1, so minIndex + 1.
    float steps = std::floor((normalized + 0.5f / static_cast<float>(span)) * static_cast<float>(span));
    return minIndex + static_cast<int>(std::clamp(steps, 0.0f, static_cast<float>(span)));
}

void IndexedParameterRange::findSegment(int key, int& lower, int& upper, bool& lowerFromPair) const noexcept {
    lower = minIndex;
    upper = maxIndex;
    lowerFromPair = false;
    // Segments are scanned in stored order. The first with a key at or above the given key ends
    // the range, and each earlier one raises the lower bound. With segments (3,1),(7,2) and key 2,
    // the range is 3..7 with its lower bound taken from a pair.
    for (const Segment& s : segments) {
        if (s.key >= key) {
            upper = s.boundary;
            return;
        }
        lower = s.boundary;
        lowerFromPair = true;
    }
}

float IndexedParameterRange::normalizedInSegment(int index, int key) const noexcept {
    if (segments.empty()) return normalizedFromIndex(index);
    int lower, upper;
    bool fromPair;
    findSegment(key, lower, upper, fromPair);
    // The lower bound is exclusive: in 3..7, index 5 gives 2/4 = 0.5, while index 3 gives 0.
    if (lower < index && index <= upper)
        return static_cast<float>(index - lower) / static_cast<float>(upper - lower);
    return 0.0f;
}

bool IndexedParameterRange::indexFromNormalizedInSegment(float normalized, int key,
                                                         int& index) const noexcept {
    if (segments.empty()) {
        index = indexFromNormalized(normalized);
        return true;
    }
    int lower, upper;
    bool fromPair;
    findSegment(key, lower, upper, fromPair);
    int span = upper - lower;
    if (span <= 0 || std::isnan(normalized)) {
        index = lower;
        return !fromPair;
    }
    float steps = std::trunc((normalized + 0.5f / static_cast<float>(span)) * static_cast<float>(span));
    index = lower + static_cast<int>(std::clamp(steps, 0.0f, static_cast<float>(span)));
    // Returns false when the index lands on a lower bound taken from a pair, because that index
    // closes the previous segment: normalised 0 in 3..7 gives 3.
    return !(fromPair && index == lower);
}

int IndexedParameterRange::segmentBoundary(int key) const noexcept {
    for (const Segment& s : segments)
        if (s.key == key) return s.boundary;
    return -1;
}

void IndexedParameterRange::setNames(std::string_view list) {
    names.clear();
    // Items left empty between or after commas still become names, so "a,,b" gives three names.
    if (list.empty()) return;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        names.emplace_back(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

const std::string* IndexedParameterRange::nameOf(int index) const noexcept {
    long position = static_cast<long>(index) - minIndex;
    if (position < 0 || position >= static_cast<long>(names.size())) return nullptr;
    return &names[static_cast<size_t>(position)];
}

int IndexedParameterRange::findName(std::string_view text) const {
    // A full exact pass runs first, so an exact match wins over an earlier name that matches only
    // when case is ignored.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<int>(i) + minIndex;
    for (size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoringCase(names[i], text)) return static_cast<int>(i) + minIndex;
    return -1;
}

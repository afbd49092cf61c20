/*
 * Merges several per-channel level sources into one. Each value index is read from every filled
 * slot and reduced to the maximum when the first slot detects maxima, otherwise to the minimum.
 */
#include "analysis/CombinedLevelSource.h"

#include <algorithm>

// At least one slot always exists, so the front() calls below are valid even for a count of 0 or
// less.
CombinedLevelSource::CombinedLevelSource(int slots) : sources_(size_t(std::max(slots, 1)), nullptr) {}

void CombinedLevelSource::setSource(int i, ILevelSource* source) noexcept {
    if (i >= 0 && i < slotCount()) sources_[size_t(i)] = source;
}

ILevelSource* CombinedLevelSource::source(int i) const noexcept {
    return i >= 0 && i < slotCount() ? sources_[size_t(i)] : nullptr;
}

int32_t CombinedLevelSource::detection() const {
    return sources_.front() ? sources_.front()->detection() : int32_t(kMaximum);
}

float CombinedLevelSource::level(int i) {
    ILevelSource* first = sources_.front();
    // An empty first slot reads -180 even when later slots hold sources.
    if (!first) return -180.0f;
    const bool mx = first->detection() == kMaximum;
    float v = first->level(i);
    for (size_t s = 1; s < sources_.size(); ++s)
        if (ILevelSource* src = sources_[s]) {
            const float w = src->level(i);
            v = mx ? std::max(v, w) : std::min(v, w);
        }
    return v;
}

void CombinedLevelSource::firstReset() {
    for (ILevelSource* s : sources_)
        if (s) s->firstReset();
}

void CombinedLevelSource::secondReset() {
    for (ILevelSource* s : sources_)
        if (s) s->secondReset();
}

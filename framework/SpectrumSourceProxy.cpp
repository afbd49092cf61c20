/*
 * Reads one exchange record into the stored values, keeping the per-value maximum of the old and
 * new values unless a reset was requested or the value count changed.
 */
#include "framework/SpectrumSourceProxy.h"

#include <algorithm>

bool SpectrumSourceProxy::receive(AnalysisReader& reader) {
    int32_t frames = 0, count = 0;
    if (!reader.readInt32(frames) || !reader.readInt32(count)) return false;
    // The count is checked against the bytes left in the record before resizing, so a malformed
    // count fails instead of allocating.
    if (count < 0 || count > kMaxValues || uint64_t(count) * sizeof(float) > reader.remaining()) return false;
    scratch_.resize(size_t(count));
    if (!reader.readFloats(scratch_.data(), scratch_.size())) return false;
    if (reset_ || scratch_.size() != values_.size()) {
        values_.swap(scratch_);
        reset_ = false;
    } else {
        for (size_t i = 0; i < values_.size(); ++i)
            values_[i] = std::max(values_[i], scratch_[i]);
    }
    frames_ = frames;
    return true;
}

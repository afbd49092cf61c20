/*
 * Connects the editor's spectrum analyser and output-level meter to the model's audio-source and
 * level-source records, and answers whether new or audible audio came in. Each of the three
 * analyser outputs reads one audio-source record. seen_ and heard_ hold per-source marks of what
 * earlier calls already reported. audioArrived and soundArrived each move their own marks, so each
 * serves a single caller.
 */
#include "editor/EditorAnalysis.h"

#include "base/IntervalTimer.h"
#include "framework/GenericPlugin.h"

#include <algorithm>
#include <cmath>

EditorAnalysis::EditorAnalysis(GenericPlugin& model, std::unique_ptr<IntervalTimer> timer)
    : model_(model), analyzer_(kSmallSize, kLargeSize, std::move(timer)) {
    for (int i = 0; i < kSources; ++i) {
        analyzer_.output(i).setSource(model_.audioSource(i));
        // Starting seen_ at the current totals keeps blocks that came before the editor opened
        // from making the first audioArrived call report new audio.
        if (const GenericPlugin::AudioSourceRecord* r = model_.audioSource(i))
            seen_[size_t(i)] = r->blockTotal();
    }
    refreshLevelSources();
}

EditorAnalysis::~EditorAnalysis() {
    // Detaches every output, so the analyser no longer reads the model's records.
    for (int i = 0; i < kSources; ++i)
        analyzer_.output(i).setSource(nullptr);
}

SpectrumSource& EditorAnalysis::spectrum(int i) noexcept {
    return analyzer_.output(std::clamp(i, 0, kSources - 1));
}

void EditorAnalysis::setResolution(int size) {
    analyzer_.requestedSize.assign(size);
}

void EditorAnalysis::refreshLevelSources() {
    for (int c = 0; c < outputLevel_.slotCount(); ++c)
        outputLevel_.setSource(c, model_.levelSource(c, 0));
}

bool EditorAnalysis::audioArrived() noexcept {
    bool arrived = false;
    for (int i = 0; i < kSources; ++i) {
        const GenericPlugin::AudioSourceRecord* r = model_.audioSource(i);
        // A missing record counts as 0 blocks, so a record appearing or disappearing also counts
        // as arrival. Example: seen 40 and total now 42 returns true and stores 42.
        const std::int64_t total = r ? r->blockTotal() : 0;
        if (total != seen_[size_t(i)]) arrived = true;
        seen_[size_t(i)] = total;
    }
    return arrived;
}

bool EditorAnalysis::soundArrived() noexcept {
    constexpr float kQuiet = 1e-7f; // -140 dBFS
    bool sound = false;
    for (int i = 0; i < kSources; ++i) {
        const GenericPlugin::AudioSourceRecord* r = model_.audioSource(i);
        if (r == nullptr) continue;
        std::int32_t first = 0;
        const std::int32_t n = r->newBlocksSince(heard_[size_t(i)], first);
        // The loops stop at the first sample above kQuiet, and blocks whose ring buffer gives null
        // are skipped.
        for (std::int32_t b = 0; b < n && !sound; ++b)
            for (std::int32_t c = 0; c < r->channels() && !sound; ++c)
                if (const float* x = r->ringBlock(first + b, c))
                    for (std::int32_t k = 0; k < r->blockLength(); ++k)
                        if (std::fabs(x[k]) > kQuiet) {
                            sound = true;
                            break;
                        }
    }
    return sound;
}

std::int64_t EditorAnalysis::audioBlockCount() const noexcept {
    std::int64_t total = 0;
    for (int i = 0; i < kSources; ++i)
        if (const GenericPlugin::AudioSourceRecord* r = model_.audioSource(i)) total += r->blockTotal();
    return total;
}

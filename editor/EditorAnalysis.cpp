#include "editor/EditorAnalysis.h"

#include "base/IntervalTimer.h"
#include "framework/GenericPlugin.h"

#include <algorithm>

EditorAnalysis::EditorAnalysis(GenericPlugin& model, std::unique_ptr<IntervalTimer> timer)
    : model_(model), analyzer_(kSmallSize, kLargeSize, std::move(timer)) {
    for (int i = 0; i < kSources; ++i) {
        analyzer_.output(i).setSource(model_.audioSource(i));
        if (const GenericPlugin::AudioSourceRecord* r = model_.audioSource(i))
            seen_[size_t(i)] = r->blockTotal();
    }
    refreshLevelSources();
}

EditorAnalysis::~EditorAnalysis() {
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
        const std::int64_t total = r ? r->blockTotal() : 0;
        if (total != seen_[size_t(i)]) arrived = true;
        seen_[size_t(i)] = total;
    }
    return arrived;
}

std::int64_t EditorAnalysis::audioBlockCount() const noexcept {
    std::int64_t total = 0;
    for (int i = 0; i < kSources; ++i)
        if (const GenericPlugin::AudioSourceRecord* r = model_.audioSource(i)) total += r->blockTotal();
    return total;
}

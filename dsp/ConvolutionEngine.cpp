#include "dsp/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>

#include "base/Check.h"

ConvolutionEngine::Config ConvolutionEngine::linearPhase(int resolution, double sampleRate) noexcept {
    static constexpr int kLengths[] = {4096, 8192, 16384, 32768, 131072};
    const int k = kLengths[std::clamp(resolution, 0, 4)];
    const double ratio = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate / 44100.0 : 1.0;
    const double r = std::round(ratio); // halves away from zero
    const int m = r < 2.0 ? 1 : (r < 3.0 ? 2 : 4);
    return {m * k, 1024};
}

ConvolutionEngine::ConvolutionEngine(Config config, DiscreteFrequencyResponseSource* source)
    : config_(config), kernel_(config.kernelLength, config.firstBlock, source), convolver_(kernel_) {
    VIREO_MAIN_THREAD();
    // The builder rounds to its own sizes; report what was built.
    config_.kernelLength = kernel_.length();
    config_.firstBlock = kernel_.firstBlock();
}

ConvolutionEngine::~ConvolutionEngine() = default;

// ---- Handover ----

ConvolutionEngine::Handover::~Handover() {
    delete incoming_.exchange(nullptr);
    collect();
}

void ConvolutionEngine::Handover::post(std::unique_ptr<ConvolutionEngine> engine) {
    VIREO_MAIN_THREAD();
    // An engine the audio thread has not taken yet can no longer be taken after the exchange.
    delete incoming_.exchange(engine.release(), std::memory_order_acq_rel);
}

ConvolutionEngine* ConvolutionEngine::Handover::take() noexcept {
    if (incoming_.load(std::memory_order_relaxed) == nullptr) return nullptr;
    return incoming_.exchange(nullptr, std::memory_order_acq_rel);
}

bool ConvolutionEngine::Handover::canRetire() const noexcept {
    for (const auto& slot : retired_)
        if (slot.load(std::memory_order_acquire) == nullptr) return true;
    return false;
}

bool ConvolutionEngine::Handover::retire(ConvolutionEngine* engine) noexcept {
    if (!engine) return true;
    // Only the audio thread fills slots and only the main thread empties them.
    for (auto& slot : retired_) {
        if (slot.load(std::memory_order_acquire) == nullptr) {
            slot.store(engine, std::memory_order_release);
            return true;
        }
    }
    return false;
}

ConvolutionEngine* ConvolutionEngine::Handover::exchange(ConvolutionEngine* current) noexcept {
    if (!pending() || !canRetire()) return current;
    ConvolutionEngine* next = take();
    if (!next) return current;
    retire(current); // a slot is free: only this thread fills them
    return next;
}

void ConvolutionEngine::Handover::collect() {
    VIREO_MAIN_THREAD();
    for (auto& slot : retired_)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

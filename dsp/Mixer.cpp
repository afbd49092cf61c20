/*
 * Combines the inputs into one output block. Each connected input whose gain block is not constant
 * zero is weighted by its pulled gain and folded into a running result. The first such input
 * starts the result and each later one is combined with it by the operation. Per-input held
 * quotients persist across blocks for DivideHolding and are cleared by reset() and by resizing.
 * When inputCount changes, resizeInputs() creates or removes the gain sources, and new ones get
 * the stored limits.
 */
#include "dsp/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Calls f(i, g) for every sample with the gain of that sample; a constant gain block is read once.
template <class F> inline void withGain(const wave::BasicBlock<float>& g, int n, F&& f) noexcept {
    if (g.isConstant()) {
        const float c = g[0];
        for (int i = 0; i < n; ++i)
            f(i, c);
    } else {
        for (int i = 0; i < n; ++i)
            f(i, g[static_cast<size_t>(i)]);
    }
}

} // namespace

Mixer::Mixer(wave::Environment* env, int count) : wave::Source(env), wave::Consumer(env, 0) {
    inputCount.assign(count);
}

Mixer::~Mixer() = default;

void Mixer::resizeInputs(int count) {
    // A negative count is treated as zero.
    count = std::max(count, 0);
    setInputCount(count);
    while (static_cast<int>(gains_.size()) > count)
        gains_.pop_back();
    // Existing gains are kept, so their values survive growth. New gains start at 1 within the
    // current limits.
    while (static_cast<int>(gains_.size()) < count) {
        auto g = std::make_unique<FloatParameterSource>(environment(), 1.0f);
        g->parameter().setLimits(gainMin_, gainMax_);
        gains_.push_back(std::move(g));
    }
    // Every held quotient restarts at 0, including those of inputs that were kept.
    held_.assign(static_cast<size_t>(count), 0.0f);
}

void Mixer::setGainLimits(float minimum, float maximum) {
    gainMin_ = minimum;
    gainMax_ = maximum;
    for (auto& g : gains_)
        g->parameter().setLimits(minimum, maximum);
}

void Mixer::propertyChanged(AbstractProperty* which) {
    environment()->noteChange(); // what passes through may change
    if (which == &inputCount) resizeInputs(inputCount.value());
}

void Mixer::reset() noexcept {
    std::fill(held_.begin(), held_.end(), 0.0f);
}

void Mixer::produce(wave::BasicBlock<float>& out, int n) noexcept {
    const Operation op = operation.value();
    // Taking the smaller of the two keeps gains_ from being indexed past its end if they ever
    // differ.
    const int count = std::min(inputCount.value(), static_cast<int>(gains_.size()));
    float* o = out.data();
    if (op == Operation::Add || op == Operation::Maximum || op == Operation::Minimum) {
        // One input with a steady gain of 1 (the others silenced by gain 0): its block passes unchanged.
        int only = -1, active = 0;
        // The scan stops at two active inputs, because then no single block can pass through. For
        // example, with gains {0, 1, 0} input 1 is passed on, while with gains {1, 0.5} both
        // inputs are active and the full mix runs.
        for (int k = 0; k < count && active < 2; ++k) {
            if (!input(k)) continue;
            const auto& g = gains_[static_cast<size_t>(k)]->pull();
            if (g.isConstant() && g[0] == 0.0f) continue;
            ++active;
            only = g.isConstant() && g[0] == 1.0f ? k : -1;
        }
        if (active == 1 && only >= 0) {
            designate(pullInput(only));
            return;
        }
    }
    bool first = true;
    for (int k = 0; k < count; ++k) {
        if (!input(k)) continue;
        const auto& g = gains_[static_cast<size_t>(k)]->pull();
        if (g.isConstant() && g[0] == 0.0f) continue;
        const auto& xb = pullInput(k);
        const float* x = xb.data();
        if (first) {
            first = false;
            switch (op) {
            case Operation::MaximumMagnitude:
            case Operation::RatioLimited:
            case Operation::Divide:
            case Operation::DivideHolding:
                // These operations compare magnitudes, so the first input enters as |x|·g.
                withGain(g, n, [&](int i, float gi) { o[i] = std::fabs(x[i]) * gi; });
                break;
            default:
                withGain(g, n, [&](int i, float gi) { o[i] = gi * x[i]; });
                break;
            }
            continue;
        }
        // The quotient is kept per input, so each later input in DivideHolding holds its own
        // value.
        float& held = held_[static_cast<size_t>(k)];
        switch (op) {
        case Operation::Add:
            withGain(g, n, [&](int i, float gi) { o[i] += gi * x[i]; });
            break;
        case Operation::Subtract:
            withGain(g, n, [&](int i, float gi) { o[i] -= gi * x[i]; });
            break;
        case Operation::MaximumMagnitude:
            withGain(g, n, [&](int i, float gi) { o[i] = std::max(o[i], std::fabs(x[i]) * gi); });
            break;
        case Operation::Multiply:
            withGain(g, n, [&](int i, float gi) { o[i] *= gi * x[i]; });
            break;
        case Operation::RatioLimited:
            withGain(g, n, [&](int i, float gi) {
                const float u = std::fabs(gi * x[i]);
                // An r of −1 marks a zero divisor. For example, out 0.5 and u 2 give 0.25, out 3
                // and u 2 give 1, and out −1 gives 0.
                const float r = u != 0.0f ? o[i] / u : -1.0f;
                o[i] = (u != 0.0f && r >= 0.0f) ? std::min(r, 1.0f) : 0.0f;
            });
            break;
        case Operation::Divide:
            withGain(g, n, [&](int i, float gi) {
                // Both sides are floored. For example, out 0 and x 0 give 1e-9/1e-9 = 1, and a
                // negative out becomes 1e-9.
                o[i] = std::max(o[i], 1e-9f) / std::max(std::fabs(gi * x[i]), 1e-9f);
            });
            break;
        case Operation::DivideHolding:
            withGain(g, n, [&](int i, float gi) {
                const float u = std::fabs(gi * x[i]);
                // Below the threshold the previous quotient is repeated. After reset() it is 0.
                if (u > 1e-9f) held = o[i] / u;
                o[i] = held;
            });
            break;
        case Operation::Maximum:
            withGain(g, n, [&](int i, float gi) { o[i] = std::max(o[i], gi * x[i]); });
            break;
        case Operation::Minimum:
            withGain(g, n, [&](int i, float gi) { o[i] = std::min(o[i], gi * x[i]); });
            break;
        }
    }
    // No input took part, so the shared zero block is designated and o is left unwritten.
    if (first) {
        designate(environment()->zeroBlock());
        return;
    }
    out.setConstant(false);
}

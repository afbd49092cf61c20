/*
 * Mixes two inputs under two ramped gains, or passes one of them through. propertyChanged
 * retargets both gains over the crossfade time when the selection changes, and produce renders the
 * gains each block. When one gain is constant 1 and the other constant 0, the chosen input's block
 * is designated as the output with no arithmetic.
 */
#include "dsp/Router.h"

#include <algorithm>

Router::Router(wave::Environment* env)
    : wave::Source(env), wave::Consumer(env, 2), gain0_(env, 1.0f), gain1_(env, 0.0f) {}

void Router::propertyChanged(AbstractProperty* which) {
    if (which == &selected) {
        const int k = std::clamp(selected.value(), 0, 1);
        const float t = std::max(crossfadeTime.value(), 0.0f);
        gain0_.set(k == 0 ? 1.0f : 0.0f, t);
        gain1_.set(k == 1 ? 1.0f : 0.0f, t);
    }
}

void Router::produce(wave::BasicBlock<float>& out, int n) noexcept {
    const auto& g0 = gain0_.render();
    const auto& g1 = gain1_.render();
    const bool off0 = g0.isConstant() && g0[0] == 0.0f;
    const bool off1 = g1.isConstant() && g1[0] == 0.0f;
    if (g0.isConstant() && g0[0] == 1.0f && off1) {
        designate(pullInput(0));
        return;
    }
    if (g1.isConstant() && g1[0] == 1.0f && off0) {
        designate(pullInput(1));
        return;
    }
    float* o = out.data();
    std::fill(o, o + n, 0.0f);
    // An input whose gain is constantly zero for the block is not pulled at all.
    if (!off0) {
        const float* x = pullInput(0).data();
        for (int i = 0; i < n; ++i)
            o[i] += g0[static_cast<size_t>(i)] * x[i];
    }
    if (!off1) {
        const float* x = pullInput(1).data();
        for (int i = 0; i < n; ++i)
            o[i] += g1[static_cast<size_t>(i)] * x[i];
    }
    out.setConstant(false);
}

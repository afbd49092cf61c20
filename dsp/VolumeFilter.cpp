/*
 * Computes the gain stage's output block, trying the cheapest case first. A mute predicate that
 * answers true, or a smoothed gain that is constant and within kEpsilon of 0, gives the
 * environment's zero block without pulling the input. A gain that is constant within kEpsilon of
 * 1, with no second gain or one that is constant and exactly 1, passes the input block on as it
 * is. Otherwise it makes one multiply pass over the n samples.
 */
#include "dsp/VolumeFilter.h"

#include <cmath>

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
}

VolumeFilter::VolumeFilter(wave::Environment* env, float initialGain)
    : wave::Filter(env), gain_(env, initialGain), bus_(&gain_) {}

void VolumeFilter::produce(wave::BasicBlock<float>& out, int n) noexcept {
    // The mute check comes before the gain is pulled, so a muted stage pulls neither its gain nor
    // its input in that generation.
    if (mute_ && mute_()) {
        designate(environment()->zeroBlock());
        return;
    }
    const auto& g = gain_.pull();
    if (g.isConstant() && std::fabs(g[0]) <= kEpsilon) {
        designate(environment()->zeroBlock());
        return;
    }
    const auto& in = pullInput(0);
    const wave::BasicBlock<float>* s = second_ ? &second_->pull() : nullptr;
    // Unity: x·1 (·1) is x itself.
    if (g.isConstant() && std::fabs(g[0] - 1.0f) <= kEpsilon &&
        (!s || (s->isConstant() && (*s)[0] == 1.0f))) {
        designate(in);
        return;
    }
    const float* x = in.data();
    float* y = out.data();
    // One pass, in the order (x·g)·s.
    if (!s) {
        if (g.isConstant()) {
            const float c = g[0];
            for (int i = 0; i < n; ++i)
                y[i] = x[i] * c;
        } else {
            const float* gv = g.data();
            for (int i = 0; i < n; ++i)
                y[i] = x[i] * gv[i];
        }
    } else {
        const float* sv = s->data();
        if (g.isConstant()) {
            const float c = g[0];
            for (int i = 0; i < n; ++i)
                y[i] = x[i] * c * sv[i];
        } else {
            const float* gv = g.data();
            for (int i = 0; i < n; ++i)
                y[i] = x[i] * gv[i] * sv[i];
        }
    }
    // Every sample was written, so the block is marked as varying even when the input and the
    // gains were all constant.
    out.setConstant(false);
}

#include "dsp/VolumeFilter.h"

#include <cmath>

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
}

VolumeFilter::VolumeFilter(wave::Environment* env, float initialGain)
    : wave::Filter(env), gain_(env, initialGain), bus_(&gain_) {}

void VolumeFilter::produce(wave::BasicBlock<float>& out, int n) noexcept {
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
    if (!second_ && g.isConstant() && std::fabs(g[0] - 1.0f) <= kEpsilon) {
        designate(in);
        return;
    }
    const float* x = in.data();
    float* y = out.data();
    if (g.isConstant()) {
        const float c = g[0];
        for (int i = 0; i < n; ++i)
            y[i] = x[i] * c;
    } else {
        for (int i = 0; i < n; ++i)
            y[i] = x[i] * g[static_cast<size_t>(i)];
    }
    if (second_) {
        const float* s = second_->pull().data();
        for (int i = 0; i < n; ++i)
            y[i] *= s[i];
    }
    out.setConstant(false);
}

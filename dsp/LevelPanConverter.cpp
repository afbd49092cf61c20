/*
 * Pulls the level and pan sources once per block and writes the left and right gains to outputs 0
 * and 1. When the pan is constantly zero, both outputs share one block instead of being computed
 * per sample.
 */
#include "dsp/LevelPanConverter.h"

#include <algorithm>

LevelPanConverter::LevelPanConverter(wave::Environment* env)
    : wave::MultiProducer(env, 2), level_(env, 1.0f), pan_(env, 0.0f), panBus_(&pan_) {
    level_.parameter().setLimits(0.0f, 100000.0f);
    pan_.parameter().setLimits(-1.0f, 1.0f);
}

void LevelPanConverter::propertyChanged(AbstractProperty* which) {
    (void)which;
    environment()->noteChange(); // invert: the gains change sign
}

void LevelPanConverter::produceOutputs(int n) noexcept {
    const auto& h = level_.pull();
    const auto& p = pan_.pull();
    const bool inv = invert.value();
    auto& left = output(0);
    auto& right = output(1);
    // Pan 0 leaves both gains equal to the level (negated with invert), so only one block is
    // needed.
    if (p.isConstant() && p[0] == 0.0f) {
        if (!inv) {
            left.designateBlock(h);
            right.designateBlock(h);
            return;
        }
        // Under invert, the level is negated once into the left block, and the right output reuses
        // it.
        auto& b = left.block();
        if (h.isConstant()) {
            b.fillConstant(-h[0]);
        } else {
            for (int i = 0; i < n; ++i)
                b[static_cast<size_t>(i)] = -h[static_cast<size_t>(i)];
            b.setConstant(false);
        }
        right.designateBlock(b);
        return;
    }
    const float sign = inv ? -1.0f : 1.0f;
    float* l = left.block().data();
    float* r = right.block().data();
    for (int i = 0; i < n; ++i) {
        const float hi = h[static_cast<size_t>(i)] * sign;
        const float pi = p[static_cast<size_t>(i)];
        // For example, pan 0.5 and level 2 give left 2·0.5 = 1 and right 2·1 = 2.
        l[i] = hi * (1.0f - std::max(pi, 0.0f));
        r[i] = hi * (1.0f + std::min(pi, 0.0f));
    }
    // Both blocks were written per sample, so neither may keep a constant flag.
    left.block().setConstant(false);
    right.block().setConstant(false);
}

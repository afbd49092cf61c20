/*
 * Converts the two input blocks sample by sample according to the conversion read once per block.
 * Any value other than the two conversions designates the input blocks as the outputs unchanged.
 */
#include "dsp/MidSideConverter.h"

void MidSideConverter::produceOutputs(int n) noexcept {
    const auto& a = pullInput(0);
    const auto& b = pullInput(1);
    auto& out0 = output(0);
    auto& out1 = output(1);
    const Conversion c = conversion.value();
    if (c != Conversion::LeftRightToMidSide && c != Conversion::MidSideToLeftRight) {
        out0.designateBlock(a);
        out1.designateBlock(b);
        return;
    }
    const float* x0 = a.data();
    const float* x1 = b.data();
    float* y0 = out0.block().data();
    float* y1 = out1.block().data();
    if (c == Conversion::LeftRightToMidSide) {
        for (int i = 0; i < n; ++i) {
            y0[i] = (x0[i] + x1[i]) * 0.5f;
            y1[i] = (x1[i] - x0[i]) * 0.5f;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            y0[i] = x0[i] - x1[i];
            y1[i] = x0[i] + x1[i];
        }
    }
    // The outputs were written sample by sample, so they are marked non-constant even when both
    // inputs were constant.
    out0.block().setConstant(false);
    out1.block().setConstant(false);
}

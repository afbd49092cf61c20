#pragma once
// Converts a channel pair between left/right and mid/side:
//   LeftRightToMidSide: out0 = (in0 + in1)·0.5, out1 = (in1 − in0)·0.5
//   MidSideToLeftRight: out0 = in0 − in1,       out1 = in0 + in1   (exactly undoes the first)
//   None: the inputs are passed on unchanged.

#include "base/Property.h"
#include "framework/WaveProducer.h"

class MidSideConverter : public wave::MultiFilter, public PropertyOwner {
public:
    enum class Conversion : int { None = 0, LeftRightToMidSide = 1, MidSideToLeftRight = 2 };

    // Thread: main.
    explicit MidSideConverter(wave::Environment* env, Conversion conversion = Conversion::None)
        : wave::MultiFilter(env, 2, 2), conversion(this, conversion) {}

    Property<Conversion> conversion;

protected:
    void produceOutputs(int n) noexcept override;
};

#include "framework/DenormalGuard.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Kept out of the optimiser's reach so the multiplication happens at run time.
float multiply(float a, float b) {
    volatile float x = a;
    volatile float y = b;
    return x * y;
}

TEST(ScopedFlushDenormals, FlushesInsideTheScopeAndRestoresAfterwards) {
    const float tiny = FLT_MIN; // the smallest normal float
    EXPECT_GT(multiply(tiny, 0.5f), 0.0f) << "denormal results exist outside the scope";
#if defined(VIREO_DENORMALS_SSE)
    const unsigned before = _mm_getcsr();
#endif
    {
        ScopedFlushDenormals guard;
        EXPECT_EQ(multiply(tiny, 0.5f), 0.0f);
#if defined(VIREO_DENORMALS_SSE)
        EXPECT_EQ(_mm_getcsr() & ScopedFlushDenormals::kFlushBits, ScopedFlushDenormals::kFlushBits);
#endif
    }
#if defined(VIREO_DENORMALS_SSE)
    EXPECT_EQ(_mm_getcsr(), before);
#endif
    EXPECT_GT(multiply(tiny, 0.5f), 0.0f);
}

} // namespace

#pragma once
// Something that answers for a complex frequency response: a band design, a channel's combined response, a
// natural-phase correction. The kernel builder samples one to make an FIR kernel; the base class is the
// neutral response.

#include <complex>

class FrequencyResponseSource {
public:
    FrequencyResponseSource() = default;
    virtual ~FrequencyResponseSource() = default;
    FrequencyResponseSource(const FrequencyResponseSource&) = delete;
    FrequencyResponseSource& operator=(const FrequencyResponseSource&) = delete;

    // Complex response at a frequency in Hz; the neutral response (1, 0) here. Thread: the owner's.
    virtual std::complex<float> response(float frequency) noexcept {
        (void)frequency;
        return {1.0f, 0.0f};
    }
};

#pragma once
// The natural-phase correction of one channel: per bin, the product of the analog responses of the bands
// acting on the channel divided by the product of their biquad responses (the cascade running in the signal
// path). Biquads followed by an FIR kernel of this correction reproduce the analog design in magnitude and
// phase.
//
// Where the biquad cascade is close to a null (|Bq|² < 1e-4) the ratio is unreliable, so such bins are
// checked against their neighbours: implausible magnitudes, and isolated phase outliers that the next bin
// does not support, are replaced by the previous bin's value. Bin 0 is made real, and the phase is tapered to
// zero over the last eight bins up to the Nyquist bin.
//
// Bins are produced in ascending order (each needs the previous value and peeks at the next bin); the
// kernel builder asks for them in that order. Each bin is computed once per design: produced bins are kept
// until the band lists or a band's design change (invalidate), and a channel whose band list equals another
// channel's reads that channel's bins (follow). Thread: audio (lists refreshed by the channel processor),
// construction on the main thread.

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/DiscreteFrequencyResponseSource.h"
#include "dsp/EQBandResponse.h"

class NaturalPhaseFrequencyResponseSource : public DiscreteFrequencyResponseSource {
public:
    static constexpr int kMaxBands = 24;

    // Thread: main.
    explicit NaturalPhaseFrequencyResponseSource(Mapping& mapping);

    // The enabled bands acting on the channel. addBand refuses (false) beyond kMaxBands. Thread: audio.
    void clearBands() noexcept {
        count_ = 0;
        invalidate();
    }
    bool addBand(EQAnalogResponse* analog, EQBiquadResponse* biquad) noexcept;
    int bandCount() const noexcept { return count_; }
    // Whether both use the same band responses in the same order. Thread: audio.
    bool sameBands(const NaturalPhaseFrequencyResponseSource& other) const noexcept;
    // Shares the bins kept by leader (null: keeps its own). The caller keeps the two
    // band lists equal while following. Thread: audio.
    void follow(NaturalPhaseFrequencyResponseSource* leader) noexcept { leader_ = leader; }
    // Forgets the produced bins: a band in the lists has a new design. Thread: audio.
    void invalidate() noexcept { generation_ = generation_ + 1 == 0 ? 1 : generation_ + 1; }

    std::complex<float> binResponse(int bin) noexcept override;
    void binResponses(int first, int count, std::complex<float>* out) noexcept override;

private:
    struct Raw {
        std::complex<float> value; // A/Bq, or the last produced value where Bq is zero
        float biquadPower;         // |Bq|²
    };
    Raw raw(int bin) const noexcept;
    std::complex<float> produce(int bin) noexcept;
    // Bin for this channel: kept from an earlier production under the same designs and from the same
    // previous value (its own or, when following, the leader's), else produced and kept.
    std::complex<float> next(int bin) noexcept;
    void mappingChanged() noexcept override { invalidate(); }

    std::array<EQAnalogResponse*, kMaxBands> analog_{};
    std::array<EQBiquadResponse*, kMaxBands> biquad_{};
    int count_ = 0;
    std::complex<float> last_{1.0f, 0.0f}; // last produced value, before the taper
    // A produced bin: its value, the previous value it was produced from and the one it leaves (before the
    // taper), and the design generation it belongs to.
    struct Kept {
        std::complex<float> value, before, after;
        std::uint32_t generation = 0;
    };
    std::vector<Kept> kept_; // per bin (sized at construction)
    std::uint32_t generation_ = 1;
    NaturalPhaseFrequencyResponseSource* leader_ = nullptr;
};

/*
 * Builds and updates the per-channel convolution kernels of one latency mode. The constructor
 * derives the bin count from the kernel length, fills shared tables of angular frequencies and
 * e^(−jω) rotations, creates analog and biquad responses (mode 1) or magnitude responses (mode 2)
 * for every band, and creates one source and one ConvolutionEngine per channel. Afterwards
 * setBandDesign, setChannelBands and setAutoGain change these inputs without allocating. Each
 * calls sourceChanged only on the engines of affected channels, and refreshChannel rebuilds a
 * channel's band list from its mask.
 */
#include "dsp/VireoModeEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Check.h"

namespace {
// Size of the stack buffers that binResponses works through.
constexpr int kChunk = 64;
} // namespace

VireoModeEngine::Key VireoModeEngine::keyFor(int mode, int resolution, float sampleRate) noexcept {
    Key k;
    k.mode = std::clamp(mode, 0, 2);
    // Fields that do not change the engine are zeroed so equal needs give equal keys. Example:
    // keyFor(1, 3, 48000) gives {1, 0, 48000}, and mode 0 also drops the rate.
    k.resolution = k.mode == 2 ? std::clamp(resolution, 0, 4) : 0;
    k.sampleRate = k.mode == 0 ? 0.0f : sampleRate;
    return k;
}

ConvolutionEngine::Config VireoModeEngine::configFor(const Key& key) noexcept {
    if (key.mode == 1) return ConvolutionEngine::naturalPhase();
    if (key.mode == 2) return ConvolutionEngine::linearPhase(key.resolution, key.sampleRate);
    return {0, 0};
}

// ---- LinearPhaseSource ----

void VireoModeEngine::LinearPhaseSource::addBand(EQMagnitudeResponse* band) noexcept {
    // Null bands and bands beyond kBands are dropped without notice.
    if (band && count_ < kBands) bands_[static_cast<std::size_t>(count_++)] = band;
}

std::complex<float> VireoModeEngine::LinearPhaseSource::binResponse(int bin) noexcept {
    std::complex<float> v;
    binResponses(bin, 1, &v);
    return v;
}

void VireoModeEngine::LinearPhaseSource::binResponses(int first, int count,
                                                      std::complex<float>* out) noexcept {
    float product[kChunk];
    float band[kChunk];
    // The squared gain joins the product of squared magnitudes, so the square root returns g times
    // the magnitude.
    const float g2 = gain_ * gain_;
    for (int done = 0; done < count; done += kChunk) {
        const int c = std::min(kChunk, count - done);
        std::fill(product, product + c, g2);
        for (int b = 0; b < count_; ++b) {
            bands_[static_cast<std::size_t>(b)]->binMagnitudesSquared(first + done, c, band);
            for (int i = 0; i < c; ++i)
                product[i] *= band[i];
        }
        for (int i = 0; i < c; ++i)
            out[done + i] = {std::sqrt(std::max(product[i], 0.0f)), 0.0f};
    }
}

// ---- VireoModeEngine ----

VireoModeEngine::VireoModeEngine(const Key& key, int channels)
    : key_(key), channels_(std::clamp(channels, 1, kMaxChannels)) {
    VIREO_MAIN_THREAD();
    VIREO_CHECK(key.mode == 1 || key.mode == 2);
    const ConvolutionEngine::Config config = configFor(key_);
    // Without a sample rate, the tables assume 48000 Hz.
    const double fs = key_.sampleRate > 0.0f ? double(key_.sampleRate) : 48000.0;
    // Bins run from 0 Hz to Nyquist inclusive: a kernel of 512 gives 257 bins.
    bins_ = config.kernelLength / 2 + 1;
    mapping_.set(false, 0.0f, float(fs / 2.0), config.kernelLength / 2);
    omega_.resize(static_cast<std::size_t>(bins_));
    rotations_.resize(static_cast<std::size_t>(bins_));
    for (int k = 0; k < bins_; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // ω runs from 0 at bin 0 to π at the last bin; with 257 bins, bin 128 sits at π/2.
        omega_[i] = float(std::numbers::pi * double(k) / double(bins_ - 1));
        const double w = omega_[i];
        rotations_[i] = {std::cos(w), -std::sin(w)};
    }
    // Every band response reads these engine-owned tables rather than holding its own copy.
    auto share = [&](EQBinFrequencies& f) {
        f.setSampleRate(fs);
        f.setAngularFrequencies(omega_.data(), bins_);
        f.setRotations(rotations_.data(), bins_);
    };
    // All kBands responses are allocated here whatever the masks hold, so later band changes need
    // no allocation.
    for (int b = 0; b < kBands; ++b) {
        const auto i = static_cast<std::size_t>(b);
        if (key_.mode == 1) {
            analog_[i] = std::make_unique<EQAnalogResponse>(mapping_, bins_);
            biquad_[i] = std::make_unique<EQBiquadResponse>(mapping_, bins_);
            share(analog_[i]->frequencies());
            share(biquad_[i]->frequencies());
        } else {
            magnitude_[i] = std::make_unique<EQMagnitudeResponse>(mapping_, bins_);
            share(magnitude_[i]->frequencies());
        }
    }
    for (int c = 0; c < channels_; ++c) {
        const auto i = static_cast<std::size_t>(c);
        DiscreteFrequencyResponseSource* source = nullptr;
        if (key_.mode == 1) {
            natural_[i] = std::make_unique<NaturalPhaseFrequencyResponseSource>(mapping_);
            source = natural_[i].get();
        } else {
            linear_[i] = std::make_unique<LinearPhaseSource>(mapping_);
            source = linear_[i].get();
        }
        // Each engine keeps a pointer to its channel's source, which is why the destructor
        // releases engines first.
        engines_[i] = std::make_unique<ConvolutionEngine>(config, source);
    }
}

VireoModeEngine::~VireoModeEngine() {
    // Engines read the sources, the sources read the band responses: release in that order.
    for (auto& e : engines_)
        e.reset();
    for (auto& s : natural_)
        s.reset();
    for (auto& s : linear_)
        s.reset();
}

DiscreteFrequencyResponseSource& VireoModeEngine::channelSource(int channel) noexcept {
    const auto i = static_cast<std::size_t>(channel);
    if (key_.mode == 1) return *natural_[i];
    return *linear_[i];
}

void VireoModeEngine::setBandDesign(int band, const AnalogFilterPrototype& design) noexcept {
    if (band < 0 || band >= kBands) return;
    const auto i = static_cast<std::size_t>(band);
    if (key_.mode == 1) {
        analog_[i]->setPrototype(design);
        // Both halves of the band's natural-phase ratio change, so kept bins are dropped only on
        // channels whose mask has this band.
        biquad_[i]->setDesign(design);
        for (int c = 0; c < channels_; ++c)
            if (masks_[static_cast<std::size_t>(c)] & (1u << band))
                natural_[static_cast<std::size_t>(c)]->invalidate();
    } else {
        magnitude_[i]->setPrototype(design);
    }
    // Only channels using this band rebuild their kernels.
    for (int c = 0; c < channels_; ++c)
        if (masks_[static_cast<std::size_t>(c)] & (1u << band))
            engines_[static_cast<std::size_t>(c)]->sourceChanged();
}

void VireoModeEngine::setChannelBands(int channel, std::uint32_t bands) noexcept {
    if (channel < 0 || channel >= channels_) return;
    auto& mask = masks_[static_cast<std::size_t>(channel)];
    // An unchanged mask returns early and triggers no rebuild.
    if (mask == bands) return;
    mask = bands;
    refreshChannel(channel);
    engines_[static_cast<std::size_t>(channel)]->sourceChanged();
}

void VireoModeEngine::setAutoGain(float gain) noexcept {
    // Ignored outside Linear Phase, for gains that are not positive (NaN included, since the
    // comparison fails), and for an unchanged gain.
    if (key_.mode != 2 || !(gain > 0.0f) || gain == autoGain_) return;
    autoGain_ = gain;
    for (int c = 0; c < channels_; ++c) {
        linear_[static_cast<std::size_t>(c)]->setGain(gain);
        engines_[static_cast<std::size_t>(c)]->sourceChanged();
    }
}

void VireoModeEngine::refreshChannel(int channel) noexcept {
    const auto ci = static_cast<std::size_t>(channel);
    const std::uint32_t mask = masks_[ci];
    int count = 0;
    if (key_.mode == 1) {
        natural_[ci]->clearBands();
        for (int b = 0; b < kBands; ++b)
            if (mask & (1u << b))
                natural_[ci]->addBand(analog_[std::size_t(b)].get(), biquad_[std::size_t(b)].get());
        count = natural_[ci]->bandCount();
        // A channel with the same bands as the first reads its bins: each bin is computed once.
        for (int c = 1; c < channels_; ++c) {
            NaturalPhaseFrequencyResponseSource& other = *natural_[static_cast<std::size_t>(c)];
            other.follow(other.sameBands(*natural_[0]) ? natural_[0].get() : nullptr);
        }
    } else {
        linear_[ci]->clearBands();
        for (int b = 0; b < kBands; ++b)
            if (mask & (1u << b)) {
                // Each set bit adds one band here, so count matches the list length.
                linear_[ci]->addBand(magnitude_[std::size_t(b)].get());
                ++count;
            }
    }
    // A bin costs about one transform butterfly plus a few per band it multiplies.
    engines_[ci]->kernel().setSourceCost(1 + 4 * count);
}

void VireoModeEngine::buildNow() noexcept {
    // Completes the pending kernels of every channel.
    for (int c = 0; c < channels_; ++c)
        engines_[static_cast<std::size_t>(c)]->buildNow();
}

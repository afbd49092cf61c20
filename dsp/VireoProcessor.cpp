/*
 * Builds the equaliser's per-channel audio graph and keeps it in step with the parameters. Each
 * channel runs its input through the band filters and then a mode stage. The mode stage plays the
 * bands directly, the bands delayed to the reported latency, or a convolution engine. After it
 * come auto gain, a solo mix and the output level and pan. parameterApplied assigns filter
 * settings at once and only marks auto gain and engine work as dirty; blockHook does that work
 * once per block. Engines are built on the main thread by prepareEngine, posted through handover_,
 * and installed by installEngine on the audio thread once no stage still plays the old engine's
 * output.
 */
#include "dsp/VireoProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Check.h"
#include "framework/AbstractPluginParameter.h"

namespace {

using Shape = AnalogFilterPrototype::Shape;

constexpr float kPi = 3.14159265358979f;
constexpr float kMaxBandGainDb = 30.0f;
constexpr float kAutoGainMin = 0.031622775f; // -30 dB
constexpr float kAutoGainMax = 31.622776f;   // +30 dB
// Band frequencies are held as log2 of Hz, so this cap is 2^15 = 32768 Hz; the lower clamp of 0
// used with it is 1 Hz.
constexpr float kMaxLog2Hz = 15.0f;

// Weights of the auto-gain grid: how much each frequency region counts for loudness.
struct WeightPoint {
    float hz;
    float weight;
};
// Weights between neighbouring points are interpolated linearly. Full weight runs from 90 to 6250
// Hz, and it falls to zero at 10 Hz and at 20000 Hz.
constexpr WeightPoint kWeightPoints[] = {{10.0f, 0.0f}, {20.0f, 0.035f}, {30.0f, 0.2f},    {60.0f, 0.85f},
                                         {90.0f, 1.0f}, {6250.0f, 1.0f}, {18000.0f, 0.4f}, {20000.0f, 0.0f}};

// Interpolates kWeightPoints at every grid frequency and then divides by the total, so the weights
// sum to 1. For example, 45 Hz lies between 30 Hz (0.2) and 60 Hz (0.85), giving 0.2 + 0.65 * 15 /
// 30 = 0.525 before normalising.
std::array<float, VireoProcessor::kAutoGainPoints> buildWeights() {
    std::array<float, VireoProcessor::kAutoGainPoints> w{};
    double sum = 0.0;
    for (int k = 0; k < VireoProcessor::kAutoGainPoints; ++k) {
        const float f = VireoProcessor::autoGainFrequency(k);
        float v = 0.0f;
        // Grid points at or below 10 Hz or above 20000 Hz keep weight 0. Above 10 Hz the loop
        // always finds a segment, because the last point is 20000 Hz.
        if (f > 10.0f && f <= 20000.0f) {
            for (size_t i = 1; i < std::size(kWeightPoints); ++i) {
                const WeightPoint& a = kWeightPoints[i - 1];
                const WeightPoint& b = kWeightPoints[i];
                if (f <= b.hz) {
                    v = a.weight + (b.weight - a.weight) * (f - a.hz) / (b.hz - a.hz);
                    break;
                }
            }
        }
        w[static_cast<size_t>(k)] = v;
        sum += v;
    }
    for (float& v : w)
        v = static_cast<float>(v / sum);
    return w;
}

// This is a function-local static, so the table is built on the first call only; the processor
// constructor makes that first call on the main thread.
const std::array<float, VireoProcessor::kAutoGainPoints>& weights() {
    static const auto table = buildWeights();
    return table;
}

bool isShelf(Shape s) noexcept {
    return s == Shape::LowShelf || s == Shape::HighShelf;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Latency

int VireoProcessor::latencyFor(int mode, int resolution, float sampleRate) noexcept {
    // Mode 1 has a fixed latency of 64 + 256 = 320 samples. Mode 0, and any value other than 1 or
    // 2, has none.
    if (mode == 1) return 64 + 512 / 2;
    if (mode != 2) return 0;
    static constexpr int kSizes[] = {4096, 8192, 16384, 32768, 131072};
    // An out-of-range resolution is clamped to the nearest of the five kernel sizes.
    const int k = kSizes[std::clamp(resolution, 0, 4)];
    // The rate multiple m picks a larger kernel at higher rates. At 48000 Hz, r = 1 and m = 1, so
    // resolution 0 gives 1024 + 4096/2 = 3072. At 96000 Hz, r = 2 and m = 2, giving 5120. At
    // 192000 Hz, r = 4 and m = 4.
    const double r = std::round(double(sampleRate) / 44100.0); // half away from zero
    const int m = r < 2.0 ? 1 : (r < 3.0 ? 2 : 4);
    return 1024 + m * k / 2;
}

float VireoProcessor::autoGainFrequency(int k) noexcept {
    // Grid points are spaced evenly in log2 frequency: each step of k adds the same fraction of an
    // octave.
    return std::exp2(float(k) * 0.019464422f + 4.321928f);
}

float VireoProcessor::autoGainWeight(int k) noexcept {
    return weights()[static_cast<size_t>(k)];
}

// ---------------------------------------------------------------------------------------------------------
// Channel

VireoProcessor::VireoChannel::LatencyDelay::LatencyDelay(wave::Environment* env)
    : wave::Filter(env), line_(env, kMaxLatency) {}

// The delay is clamped to [0, kMaxLatency]. At zero delay, produce never writes the line, so its
// history goes stale. That history is cleared only when leaving zero, not on every change between
// two non-zero delays.
void VireoProcessor::VireoChannel::LatencyDelay::setDelay(int samples) noexcept {
    const int d = std::clamp(samples, 0, kMaxLatency);
    if (d != delay_ && delay_ == 0) line_.reset(); // stale history would replay after a long pause
    delay_ = d;
}

// With no delay, the input block is passed on as the output without copying. Otherwise each block
// is written into the line first, so that a delay equal to the block length still reads valid
// samples.
void VireoProcessor::VireoChannel::LatencyDelay::produce(wave::BasicBlock<float>& out, int n) noexcept {
    const wave::BasicBlock<float>& in = pullInput(0);
    if (delay_ == 0) {
        designate(in);
        return;
    }
    line_.write(in.data(), n);
    line_.read(out.data(), n, delay_);
}

VireoProcessor::VireoChannel::ModeStage::ModeStage(VireoProcessor* processor, VireoChannel* channel)
    : wave::FilterBase(&processor->environment(), 2), processor_(processor), channel_(channel),
      line_(&processor->environment(), kMaxLatency), engineOut_(kChunk), fromBuffer_(kChunk),
      toBuffer_(kChunk) {}

// Resets every path to Direct and marks the stage fresh. The next produce call then starts on its
// target path without a fade, and treats a newly fed engine as already full of (silent) history.
void VireoProcessor::VireoChannel::ModeStage::reset() noexcept {
    line_.reset();
    path_ = from_ = ModePath::Direct;
    pathDelay_ = fromDelay_ = 0;
    fadeLeft_ = 0;
    feeding_ = ready_ = false;
    fresh_ = true;
    bandsIdle_ = false;
    fed_ = 0;
}

float VireoProcessor::VireoChannel::ModeStage::pathGain(ModePath p) const noexcept {
    // In Linear Phase the auto gain lives in the kernel (the auto-gain stage holds 1), so the other
    // paths carry it here; an engine of another mode than the current one is corrected accordingly.
    const bool linearNow = processor_->mode_ == 2;
    const float g = processor_->autoGainValue_;
    // Example with g = 0.5 in mode 1 while a linear-phase engine is still fading out: that
    // engine's kernel already holds 0.5, and the auto-gain stage after this stage applies 0.5
    // again. Returning 1/g = 2 cancels the second factor.
    if (p != ModePath::Engine) return linearNow ? g : 1.0f;
    const bool linearEngine = processor_->engine_ && processor_->engine_->key().mode == 2;
    if (linearEngine == linearNow) return 1.0f;
    return linearNow ? g : 1.0f / g;
}

// Only the Delayed path reads line_, which lags the bands by delay samples. The Direct and Engine
// paths read their buffers sample for sample. Every path is scaled by pathGain.
void VireoProcessor::VireoChannel::ModeStage::render(ModePath p, int delay, const float* bands,
                                                     const float* engine, float* dst, int n) noexcept {
    const float g = pathGain(p);
    if (p == ModePath::Delayed) {
        line_.read(dst, n, delay);
        if (g != 1.0f)
            for (int i = 0; i < n; ++i)
                dst[i] *= g;
        return;
    }
    const float* src = p == ModePath::Engine ? engine : bands;
    for (int i = 0; i < n; ++i)
        dst[i] = src[i] * g;
}

void VireoProcessor::VireoChannel::ModeStage::produce(wave::BasicBlock<float>& out, int n) noexcept {
    VireoProcessor& p = *processor_;
    const int c = channel_->index();
    const int mode = p.mode_;
    VireoModeEngine* engine = p.engine_;
    // Input 0 carries the bands' output and input 1 the unfiltered chain signal (see connect). The
    // engine is picked per channel by its index.
    ConvolutionEngine* conv = engine ? &engine->engine(c) : nullptr;

    // The engine is fed while it is the one for the current setting or while its output is in use.
    const bool feed = conv && ((p.engineMatches_ && mode != 0) || uses(ModePath::Engine));
    // engineSerial_ changes whenever installEngine swaps engines. Comparing it here makes each
    // channel restart its convolution on a new engine, even if feeding never stopped.
    if (feed && (!feeding_ || fedSerial_ != p.engineSerial_)) {
        // A new feed, or a newly installed engine: it starts from silence.
        fedSerial_ = p.engineSerial_;
        conv->reset();
        // After a reset the history is silence anyway: a full history from the start.
        fed_ = fresh_ ? std::int64_t{1} << 40 : 0;
    }
    feeding_ = feed;
    // The engine counts as ready once it has been fed a kernel length plus its first block. Only
    // then does its output hold no start-up transient.
    ready_ = feed && p.engineMatches_ && conv->kernel().activeSet() >= 0 &&
             fed_ >= conv->config().kernelLength + conv->config().firstBlock;

    const ModePath target = mode == 0 ? ModePath::Direct : (ready_ ? ModePath::Engine : ModePath::Delayed);
    const int targetDelay = target == ModePath::Delayed ? p.modeLatency_ : 0;
    // A new target waits until any running fade has finished, so at most two paths are ever mixed.
    // The fade lasts 20 ms, which is 960 samples at 48000 Hz.
    if (fadeLeft_ == 0 && (target != path_ || targetDelay != pathDelay_)) {
        from_ = path_;
        fromDelay_ = pathDelay_;
        path_ = target;
        pathDelay_ = targetDelay;
        fadeLength_ = std::max(1, int(std::lround(0.02 * double(environment()->sampleRate()))));
        fadeLeft_ = fresh_ ? 0 : fadeLength_; // nothing played yet: nothing to fade from
    }
    fresh_ = false;

    // A mode-1 engine convolves the bands' output; any other engine convolves the unfiltered chain
    // signal. So the bands must run while a mode-1 engine is fed, even if no path plays them.
    const bool engineReadsBands = engine && engine->key().mode == 1;
    const bool needBands =
        uses(ModePath::Direct) || uses(ModePath::Delayed) || (feeding_ && engineReadsBands);
    if (!needBands) {
        bandsIdle_ = true;
    } else if (bandsIdle_) {
        // The bands stood still while the linear-phase kernel played: start them from silence rather
        // than from their state of long ago.
        bandsIdle_ = false;
        for (auto& b : channel_->bands_)
            b->reset();
        line_.reset();
    }

    // Steady zero latency: the bands' block itself.
    if (path_ == ModePath::Direct && fadeLeft_ == 0 && !feeding_ && mode != 2) {
        const wave::BasicBlock<float>& bands = pullInput(0);
        line_.write(bands.data(), n);
        designate(bands);
        return;
    }
    const float* bands = needBands ? pullInput(0).data() : nullptr;
    const float* chain = feeding_ && !engineReadsBands ? pullInput(1).data() : nullptr;
    float* dst = out.data();
    // Work goes in pieces of kChunk because engineOut_, fromBuffer_ and toBuffer_ hold only kChunk
    // samples each.
    for (int o = 0; o < n; o += kChunk) {
        const int len = std::min(kChunk, n - o);
        const float* b = bands ? bands + o : nullptr;
        if (b) line_.write(b, len);
        if (feeding_) {
            conv->process(engineReadsBands ? b : chain + o, engineOut_.data(), len);
            fed_ += len;
        }
        const float* e = engineOut_.data();
        if (fadeLeft_ == 0) {
            render(path_, pathDelay_, b, e, dst + o, len);
            continue;
        }
        render(from_, fromDelay_, b, e, fromBuffer_.data(), len);
        render(path_, pathDelay_, b, e, toBuffer_.data(), len);
        const float step = 1.0f / float(fadeLength_);
        // The weight rises linearly from 0 to 1 over the fade, and can span several chunks. For
        // example, with fadeLength_ = 960 and fadeLeft_ = 960, the first sample is wholly the old
        // path. After 480 samples the mix is half and half.
        for (int i = 0; i < len; ++i) {
            const int left = std::max(fadeLeft_ - i, 0);
            const float w = 1.0f - float(left) * step;
            dst[o + i] = fromBuffer_[size_t(i)] + (toBuffer_[size_t(i)] - fromBuffer_[size_t(i)]) * w;
        }
        fadeLeft_ = std::max(fadeLeft_ - len, 0);
    }
}

VireoProcessor::VireoChannel::SteadyOutput::SteadyOutput(wave::Environment* env, VireoChannel* channel)
    : wave::Producer(env), channel_(channel) {}

// Detaches hold_ from the previous parameters before attaching it to the new ones, so a parameter
// is never left pointing at a hold it no longer belongs to. Clearing passing_ forces the next
// block through the full chain.
void VireoProcessor::VireoChannel::SteadyOutput::setStages(wave::Producer* last,
                                                           std::vector<FloatParameter*> parameters) {
    for (FloatParameter* p : parameters_)
        p->setHold(nullptr);
    last_ = last;
    parameters_ = std::move(parameters);
    for (FloatParameter* p : parameters_)
        p->setHold(&hold_);
    passing_ = false;
}

void VireoProcessor::VireoChannel::SteadyOutput::reset() noexcept {
    passing_ = passedOn_ = false;
}

// Pulls the mode stage's block every time. The later stages are skipped only when the previous
// block showed that they all passed that block on untouched. This also needs the generation to
// have advanced by exactly one, and no change outside the filters to have been noted since.
void VireoProcessor::VireoChannel::SteadyOutput::produce(wave::BasicBlock<float>& out, int n) noexcept {
    wave::Environment* env = environment();
    const wave::BasicBlock<float>& staged = channel_->modeStage_.pull();
    const std::uint32_t generation = env->generation();
    passedOn_ = passing_ && generation_ + 1u == generation && changes_ == env->changesBeyondFilters();
    generation_ = generation;
    if (passedOn_) {
        // The gains were marked rendered at the first block of this run; the hold carries them on.
        if (hold_.hold(generation, env->position() + n)) {
            for (FloatParameter* p : parameters_)
                p->renderAtRest();
        }
        designate(staged);
        return;
    }
    // Without later stages, the mode stage's block itself is the output.
    const wave::BasicBlock<float>& result = last_ ? last_->pull() : staged;
    designate(result);
    // Every stage passed its input on only if the mode stage's own block came out; a mute predicate may
    // answer differently without a noted change.
    passing_ = last_ && &result == &staged && !channel_->autoGain_.hasMutePredicate() &&
               !channel_->outputStage_.hasMutePredicate();
    changes_ = env->changesBeyondFilters();
}

VireoProcessor::VireoChannel::VireoChannel(VireoProcessor* processor, int index)
    : Channel(processor, index, index), bandChain_(&processor->environment()), modeStage_(processor, this),
      preDelay_(&processor->environment()), tapDelay_(&processor->environment()),
      sideDelay_(&processor->environment()), chainRouter_(&processor->environment()),
      outputRouter_(&processor->environment()), soloA_(&processor->environment()),
      soloB_(&processor->environment()), autoGain_(&processor->environment()),
      soloStage_(&processor->environment()), mixer_(&processor->environment(), 2),
      outputStage_(&processor->environment()), output_(&processor->environment(), this) {
    // Every band starts disabled; applyBandEnables later switches on those that act on this
    // channel.
    wave::Environment* env = &processor->environment();
    for (auto& b : bands_) {
        b = std::make_unique<EQFilter>(env);
        b->enabled.assign(false);
    }
    // Auto gain may range from -30 dB to +30 dB; the mixer allows silence up to +30 dB.
    autoGain_.setGainLimits(kAutoGainMin, kAutoGainMax);
    mixer_.setGainLimits(0.0f, kAutoGainMax);
    soloA_.shape.assign(Shape::BandPass);
    soloA_.slope.assign(8.0f);
    soloA_.enabled.assign(false);
    soloB_.enabled.assign(false);
    // The solo input of the mixer starts silent, with no ramp, so nothing of the solo path is
    // heard until applySolo raises it.
    mixer_.gain(1).parameter().jump(0.0f);
}

VireoProcessor::VireoChannel::~VireoChannel() = default;

void VireoProcessor::VireoChannel::connect(VireoChannel* partner) {
    auto* owner = static_cast<VireoProcessor*>(processor());
    // In a pair, the chain router picks between the plain input and the mid/side encoder's output.
    // parameterApplied sets the selection from the channel mode.
    wave::Producer* chain = &mainInput();
    if (partner) {
        chainRouter_.setInput(0, &mainInput());
        chainRouter_.setInput(1, &owner->encoder_->output(index()));
        chain = &chainRouter_;
    }
    // The bands are chained in order from band 0. bandChain_ receives the same input and the full
    // filter list; the mode stage's input 0 is bandChain_.
    bands_[0]->setInput(chain);
    for (int i = 1; i < kBandCount; ++i)
        bands_[static_cast<size_t>(i)]->setInput(bands_[static_cast<size_t>(i - 1)].get());
    std::vector<BiquadFilter*> filters;
    for (auto& b : bands_)
        filters.push_back(b.get());
    bandChain_.setInput(chain);
    bandChain_.setFilters(std::move(filters));
    modeStage_.setInput(0, &bandChain_);
    modeStage_.setInput(1, chain);
    autoGain_.setInput(&modeStage_);
    // The solo path starts from the chain signal delayed by the mode latency, so it stays in time
    // with the main path. The tap and side-chain delays serve the analyser with the same lag.
    preDelay_.setInput(chain);
    tapDelay_.setInput(&mainInput());
    sideDelay_.setInput(&sideChainInput());
    soloA_.setInput(&preDelay_);
    soloB_.setInput(&soloA_);
    soloStage_.setInput(&soloB_);
    // Every channel's solo stage takes the shared solo limiter as its second gain.
    soloStage_.setSecondGain(owner->soloLimiter_.get());
    mixer_.setInput(0, &autoGain_);
    mixer_.setInput(1, &soloStage_);
    outputStage_.setInput(&mixer_);
    // Pan balances a pair; any other layout takes the level alone (pan is held at 0 there).
    outputStage_.setSecondGain(&owner->levelPan_->output(partner ? index() : 0));
    // These gains are handed to the steady output, which holds them while the later stages are
    // skipped.
    std::vector<FloatParameter*> gains = {&autoGain_.gain().parameter(), &mixer_.gain(0).parameter(),
                                          &mixer_.gain(1).parameter(), &outputStage_.gain().parameter()};
    // Level and pan serve every channel: the first channel's output holds them.
    if (index() == 0) {
        gains.push_back(&owner->levelPan_->level().parameter());
        gains.push_back(&owner->levelPan_->pan().parameter());
    }
    if (partner) {
        outputRouter_.setInput(0, &outputStage_);
        outputRouter_.setInput(1, &owner->decoder_->output(index()));
        // In a pair, the output router picks between this channel's output stage and the decoder's
        // output, matching the chain router's selection.
        gains.push_back(&outputRouter_.inputGain(0));
        gains.push_back(&outputRouter_.inputGain(1));
        output_.setStages(&outputRouter_, std::move(gains));
    } else {
        output_.setStages(&outputStage_, std::move(gains));
    }
    setOutput(&output_);
}

wave::Producer* VireoProcessor::VireoChannel::tapSignal(int signal) noexcept {
    switch (signal) {
    case kTapPre:
        // The analyser always shows left/right: in Mid/Side the delayed dry input is the same signal.
        return &tapDelay_;
    case kTapPost:
        // The post signal is the channel's finished output, which already includes the mode
        // latency.
        return output();
    case kTapSideChain:
        return &sideDelay_;
    default:
        return Channel::tapSignal(signal);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Processor

VireoProcessor::VireoProcessor(const GenericPluginInfo& info, int layout, const ParameterFactory& parameters)
    : GenericPluginProcessor(info, layout), tables_(std::make_unique<AutoGainTables>()) {
    setParameterCollection(&collection_);
    // Without a factory, there are no product parameters, and parameterApplied leaves the graph as
    // a plain pass-through.
    if (parameters) parameters_ = parameters(*this);
    (void)weights(); // built once, here on the main thread
    wave::Environment* env = &environment();
    stereo_ = layoutChannelCount() == 2;
    VIREO_CHECK(layoutChannelCount() >= 1);
    encoder_ = std::make_unique<MidSideConverter>(env, MidSideConverter::Conversion::LeftRightToMidSide);
    decoder_ = std::make_unique<MidSideConverter>(env, MidSideConverter::Conversion::MidSideToLeftRight);
    levelPan_ = std::make_unique<LevelPanConverter>(env);
    // The solo control mixer keeps, per sample, the largest magnitude over all channels' solo
    // filters. The limiter, with its threshold of -6 dB, works from that and serves every
    // channel's solo stage. Its gains start at zero.
    soloControl_ = std::make_unique<Mixer>(env, layoutChannelCount());
    soloControl_->operation.assign(Mixer::Operation::MaximumMagnitude);
    soloControl_->setGainLimits(0.0f, kAutoGainMax);
    soloLimiter_ = std::make_unique<SafetyLimiter>(env);
    soloLimiter_->thresholdDb.assign(-6.0f);
    soloLimiter_->setInput(soloControl_.get());
    // All channels must exist before any connect call, because connect reaches the partner channel
    // and the encoder outputs.
    for (int c = 0; c < layoutChannelCount(); ++c) {
        addChannel(std::make_unique<VireoChannel>(this, c));
        soloControl_->setInput(c, &vireoChannel(c).soloB_);
        soloControl_->gain(c).parameter().jump(0.0f);
    }
    if (stereo_) {
        encoder_->setInput(0, &channel(0).mainInput());
        encoder_->setInput(1, &channel(1).mainInput());
        decoder_->setInput(0, &vireoChannel(0).outputStage_);
        decoder_->setInput(1, &vireoChannel(1).outputStage_);
        vireoChannel(0).connect(&vireoChannel(1));
        vireoChannel(1).connect(&vireoChannel(0));
        // Both channels' bands get the same settings: one design serves the pair while their enable
        // states agree (the link rule suspends it otherwise).
        for (int b = 0; b < kBandCount; ++b)
            vireoChannel(0).band(b).link(vireoChannel(1).band(b), BiquadFilter::LinkMode::SharedSchedule);
        // The link is made from channel 0's band chain to channel 1's.
        vireoChannel(0).bandChain_.setPartner(&vireoChannel(1).bandChain_);
    } else {
        for (int c = 0; c < layoutChannelCount(); ++c)
            vireoChannel(c).connect(nullptr);
    }
    // Finally, the frequency grid is computed for the current rate, and parameterApplied(-1)
    // applies every parameter once.
    setMaxLatency(kMaxLatency);
    computeGrid(environment().sampleRate());
    parameterApplied(-1);
}

VireoProcessor::~VireoProcessor() {
    delete engine_; // the audio thread has stopped: its engine is the owner's to free
    // Parameters register with this object; they go before the collection they point into.
    parameters_.reset();
}

float VireoProcessor::plain(int index) const noexcept {
    // An index beyond the registered parameters reads as 0, which keeps layouts with fewer
    // parameters usable.
    const AbstractPluginParameter* p = index < parameterCount() ? parameterAt(index) : nullptr;
    return p ? p->currentPlain() : 0.0f;
}

float VireoProcessor::working(int index) const noexcept {
    const AbstractPluginParameter* p = index < parameterCount() ? parameterAt(index) : nullptr;
    return p ? p->workingFromPlain(p->currentPlain()) : 0.0f;
}

float VireoProcessor::bandGain(int band) const noexcept {
    // Example: a band gain of 20 dB with a gain scale of 2 gives 40 dB, clamped to 30.
    const float scale = parameterCount() > kGainScale ? plain(kGainScale) : 1.0f;
    const float g = working(band * kParametersPerBand + kBandGain) * scale;
    return std::clamp(g, -kMaxBandGainDb, kMaxBandGainDb);
}

bool VireoProcessor::bandEnabled(int band) const noexcept {
    // The State parameter rounds to 1 for an enabled band; any other value counts as off.
    return std::lround(plain(band * kParametersPerBand + kBandState)) == 1;
}

bool VireoProcessor::bandActsOn(int band, int c) const noexcept {
    if (!bandEnabled(band)) return false;
    if (!stereo_) return true;
    // Placement 2 acts on every channel; placement 0 or 1 acts only on the channel with that
    // index. Outside stereo, placement is ignored.
    const long placement = std::lround(plain(band * kParametersPerBand + kBandStereoPlacement));
    return placement == 2 || placement == c;
}

// Assigns the same settings to the band in every channel, then marks its design and its auto-gain
// curve stale. Both are rebuilt lazily by ensureDesigns and ensureCurves.
void VireoProcessor::applyBand(int band) noexcept {
    const int base = band * kParametersPerBand;
    const float log2Hz = std::clamp(plain(base + kBandFrequency), 0.0f, kMaxLog2Hz);
    const float gain = bandGain(band);
    const float q = working(base + kBandQ);
    const Shape shape = AnalogFilterPrototype::shapeFromListIndex(int(std::lround(plain(base + kBandShape))));
    const float slope = float(std::lround(plain(base + kBandSlope)));
    for (int c = 0; c < channelCount(); ++c) {
        EQFilter& f = vireoChannel(c).band(band);
        f.frequency.assign(log2Hz);
        f.gain.assign(gain);
        f.q.assign(q);
        f.shape.assign(shape);
        f.slope.assign(slope);
    }
    staleDesigns_ |= 1u << band;
    staleCurves_ |= 1u << band;
}

void VireoProcessor::applyBandEnables(std::uint32_t bands) noexcept {
    for (int b = 0; b < kBandCount; ++b)
        if (bands & (1u << b))
            for (int c = 0; c < channelCount(); ++c)
                vireoChannel(c).band(b).enabled.assign(bandActsOn(b, c));
}

// Mode and resolution are clamped to 0..2 and 0..4. The pre, tap and side-chain delays take the
// mode latency, so the solo path and the analyser stay aligned with the mode stage's output.
void VireoProcessor::applyMode() noexcept {
    mode_ = std::clamp(int(std::lround(plain(kProcessingMode))), 0, 2);
    resolution_ = std::clamp(int(std::lround(plain(kProcessingResolution))), 0, 4);
    const int latency = latencyFor(mode_, resolution_, environment().sampleRate());
    modeLatency_ = latency;
    wantedKey_ = VireoModeEngine::keyFor(mode_, resolution_, environment().sampleRate());
    // An engine built for another mode, resolution or rate stops counting as current. Mode stages
    // then fall back to the Delayed path until a matching engine is installed.
    engineMatches_ = engine_ && engine_->key() == wantedKey_;
    for (int c = 0; c < channelCount(); ++c) {
        VireoChannel& ch = vireoChannel(c);
        ch.preDelay_.setDelay(latency);
        ch.tapDelay_.setDelay(latency);
        ch.sideDelay_.setDelay(latency);
    }
    setLatency(latency);
}

// Packs a key into one integer: mode in bits 0–3, resolution in bits 4–7, and the sample rate's
// raw float bits from bit 8. An integer can be stored atomically in installedCode_ and compared on
// the main thread.
std::int64_t VireoProcessor::codeOf(const VireoModeEngine::Key& key) noexcept {
    std::uint32_t rate = 0;
    static_assert(sizeof(rate) == sizeof(key.sampleRate));
    std::memcpy(&rate, &key.sampleRate, sizeof(rate));
    return std::int64_t(key.mode) | std::int64_t(key.resolution) << 4 | std::int64_t(rate) << 8;
}

std::uint32_t VireoProcessor::bandsActingOn(int c) const noexcept {
    std::uint32_t mask = 0;
    for (int b = 0; b < kBandCount; ++b)
        if (bandActsOn(b, c)) mask |= 1u << b;
    return mask;
}

void VireoProcessor::processorRequest(int a, int b) {
    (void)b;
    if (a == kRequestPrepareEngine) prepareEngine();
}

void VireoProcessor::parameterAboutToBeQueued(int index, float value, int flags) noexcept {
    (void)flags;
    (void)value;
    // Off the audio thread (the adapter following the model, a preset, a test) the new engine can be
    // built right away; on the audio thread the host's restart after the latency change builds it.
    if ((index == kProcessingMode || index == kProcessingResolution) && parameterCount() >= kParameterCount &&
        !vireo::AudioThreadScope::active())
        prepareEngine();
}

// Reads the mode and resolution straight from the parameters instead of mode_, because it may run
// before parameterApplied. It snapshots every plain value into the engine, so installEngine can
// tell whether anything moved while the engine was being built.
void VireoProcessor::prepareEngine() noexcept {
    VIREO_MAIN_THREAD();
    if (parameterCount() < kParameterCount) return;
    try {
        handover_.collect();
        const int mode = std::clamp(int(std::lround(plain(kProcessingMode))), 0, 2);
        const int resolution = std::clamp(int(std::lround(plain(kProcessingResolution))), 0, 4);
        const VireoModeEngine::Key key =
            VireoModeEngine::keyFor(mode, resolution, environment().sampleRate());
        // Mode 0 needs no engine. A key that is already installed, or already posted but not yet
        // taken, is not built twice.
        if (key.mode == 0) return;
        if (installedCode_.load(std::memory_order_acquire) == codeOf(key)) return;
        if (handover_.pending() && postedKey_ == key) return;
        auto engine = std::make_unique<VireoModeEngine>(key, channelCount());
        engine->preparedValues.resize(size_t(kParameterCount));
        for (int i = 0; i < kParameterCount; ++i)
            engine->preparedValues[size_t(i)] = plain(i);
        AnalogFilterPrototype design;
        for (int b = 0; b < kBandCount; ++b) {
            designBand(b, design);
            engine->setBandDesign(b, design);
        }
        for (int c = 0; c < channelCount(); ++c)
            engine->setChannelBands(c, bandsActingOn(c));
        engine->setAutoGain(sharedAutoGain_.load(std::memory_order_relaxed));
        // The kernel is built here on the main thread; the audio thread only receives the finished
        // engine.
        engine->buildNow();
        handover_.post(std::move(engine));
        postedKey_ = key;
    } catch (...) {
        // Without memory for the engine the audio thread keeps playing the delayed bands.
    }
}

// Deferred work runs before installation. A new engine then receives the auto gain computed for
// this block, and an older engine still playing gets its pending design updates.
void VireoProcessor::blockHook() noexcept {
    GenericPluginProcessor::blockHook();
    applyDeferred();
    if (handover_.pending()) installEngine();
}

void VireoProcessor::installEngine() noexcept {
    bool inUse = false;
    for (int c = 0; c < channelCount(); ++c)
        inUse |= vireoChannel(c).modeStage_.usesEngine();
    // An engine whose output plays stays until the stages have faded away from it.
    if (inUse && !engineMatches_) return;
    // Nothing is taken while handover_ cannot accept an engine to retire. The posted engine waits
    // for a later block.
    if (!handover_.canRetire()) return;
    VireoModeEngine* next = handover_.take();
    if (!next) return;
    if (inUse || !(next->key() == wantedKey_)) {
        handover_.retire(next); // a duplicate, or built for a setting that has passed
        return;
    }
    handover_.retire(engine_);
    engine_ = next;
    // Bumping the serial makes every mode stage reset and refill its convolution from silence on
    // its next block.
    ++engineSerial_;
    engineMatches_ = true;
    // The release store pairs with the acquire load in prepareEngine, so the main thread sees the
    // new key only after the install.
    installedCode_.store(codeOf(engine_->key()), std::memory_order_release);
    // Parameters that moved since the main thread prepared it: bring every design up to date.
    bool same = engine_->preparedValues.size() == size_t(kParameterCount);
    for (int i = 0; same && i < kParameterCount; ++i)
        same = engine_->preparedValues[size_t(i)] == plain(i);
    // ensureDesigns redesigns only the bands marked stale. Changes made after the snapshot have
    // marked theirs through applyBand.
    if (!same) ensureDesigns(~0u);
    updateEngine(same ? 0u : ~0u);
    engineDirty_ = false; // what changed before is in the engine's designs now
    engineBands_ = 0;
}

// Only the changed bands' designs are copied, but the channel band masks and the auto gain are set
// every time. That is why updateEngine(0) after an unchanged install still brings masks and gain
// up to date.
void VireoProcessor::updateEngine(std::uint32_t changedBands) noexcept {
    if (!engine_) return;
    for (int b = 0; b < kBandCount; ++b)
        if (changedBands & (1u << b)) engine_->setBandDesign(b, tables_->designs[size_t(b)]);
    for (int c = 0; c < channelCount(); ++c)
        engine_->setChannelBands(c, bandsActingOn(c));
    engine_->setAutoGain(autoGainValue_);
}

void VireoProcessor::designBand(AnalogFilterPrototype& design, int shapeListIndex, int slope, float gainDb,
                                float q, float log2Hz, float sampleRate) noexcept {
    // A non-finite frequency falls back to 2^10 = 1024 Hz, and a missing or invalid rate to 44100
    // Hz. For example, log2Hz 10 at 48000 Hz gives an angular frequency of 2π · 1024 / 48000 ≈
    // 0.134.
    const float hz = std::exp2(std::isfinite(log2Hz) ? std::clamp(log2Hz, 0.0f, kMaxLog2Hz) : 10.0f);
    const float fs = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : 44100.0f;
    const float g = std::isfinite(gainDb) ? std::clamp(gainDb, -kMaxBandGainDb, kMaxBandGainDb) : 0.0f;
    design.design(AnalogFilterPrototype::shapeFromListIndex(shapeListIndex), float(slope), g, q,
                  2.0 * kPi * hz / fs);
}

void VireoProcessor::designBand(int band, AnalogFilterPrototype& design) noexcept {
    const int base = band * kParametersPerBand;
    designBand(design, int(std::lround(plain(base + kBandShape))), int(std::lround(plain(base + kBandSlope))),
               bandGain(band), working(base + kBandQ), plain(base + kBandFrequency),
               environment().sampleRate());
}

// Redesigns only the bands that are both requested and stale, and clears just those bits; other
// stale bands wait for a later request.
void VireoProcessor::ensureDesigns(std::uint32_t bands) noexcept {
    const std::uint32_t due = staleDesigns_ & bands;
    for (int b = 0; b < kBandCount; ++b)
        if (due & (1u << b)) designBand(b, tables_->designs[static_cast<size_t>(b)]);
    staleDesigns_ &= ~due;
}

// Designs come first because each curve samples its band's design. A curve holds the squared
// magnitude at every grid point.
void VireoProcessor::ensureCurves(std::uint32_t bands) noexcept {
    ensureDesigns(bands);
    const std::uint32_t due = staleCurves_ & bands;
    for (int b = 0; b < kBandCount; ++b) {
        if (!(due & (1u << b))) continue;
        const AnalogFilterPrototype& design = tables_->designs[static_cast<size_t>(b)];
        auto& curve = tables_->curves[static_cast<size_t>(b)];
        for (int k = 0; k < kAutoGainPoints; ++k)
            curve[static_cast<size_t>(k)] =
                static_cast<float>(design.squaredMagnitude(tables_->omega[static_cast<size_t>(k)]));
    }
    staleCurves_ &= ~due;
}

void VireoProcessor::applyDeferred() noexcept {
    // Auto gain comes before the engine update, because updateEngine passes autoGainValue_ on to
    // the engine.
    if (autoGainDirty_) {
        autoGainDirty_ = false;
        computeAutoGain();
    }
    if (engine_ && engineDirty_) {
        engineDirty_ = false;
        ensureDesigns(engineBands_);
        updateEngine(engineBands_);
        engineBands_ = 0;
    }
}

void VireoProcessor::computeAutoGain() noexcept {
    const long mode = std::lround(plain(kAutoGain));
    float gain = 1.0f;
    if (mode != 0) {
        // "On" in stereo with a band on one channel only: the louder channel decides.
        bool split = false;
        // In mode 2 in stereo, a band placed on one channel only makes the channels differ. The
        // split then builds one product per channel and takes the larger at each point.
        if (stereo_ && mode == 2)
            for (int b = 0; b < kBandCount; ++b)
                split |=
                    bandEnabled(b) && std::lround(plain(b * kParametersPerBand + kBandStereoPlacement)) != 2;
        std::uint32_t used = 0;
        for (int b = 0; b < kBandCount; ++b)
            if (bandEnabled(b)) used |= 1u << b;
        // Only enabled bands' curves are brought up to date, because only those enter the
        // products.
        ensureCurves(used);
        auto& p0 = tables_->product0;
        auto& p1 = tables_->product1;
        p0.fill(1.0f);
        p1.fill(1.0f);
        for (int b = 0; b < kBandCount; ++b) {
            const auto& curve = tables_->curves[static_cast<size_t>(b)];
            const bool on0 = split ? bandActsOn(b, 0) : bandEnabled(b);
            const bool on1 = split && bandActsOn(b, 1);
            for (size_t k = 0; k < size_t(kAutoGainPoints); ++k) {
                if (on0) p0[k] *= curve[k];
                if (on1) p1[k] *= curve[k];
            }
        }
        // The weights sum to 1, so x is the weighted mean magnitude of the whole equaliser. Flat
        // bands give x = 1 and gain 1. A magnitude of 2 at every point gives x = 2 and gain 0.5.
        // The floor on x caps the gain at +30 dB.
        double x = 0.0;
        for (size_t k = 0; k < size_t(kAutoGainPoints); ++k) {
            const float pk = split ? std::max(p0[k], p1[k]) : p0[k];
            x += double(weights()[k]) * std::sqrt(double(pk));
        }
        gain = static_cast<float>(1.0 / std::max(x, double(kAutoGainMin)));
    }
    autoGainValue_ = gain;
    // The relaxed store lets prepareEngine on the main thread seed a new engine with the latest
    // value.
    sharedAutoGain_.store(gain, std::memory_order_relaxed);
    // Linear Phase carries the auto gain in its kernels (and the mode stage's other paths).
    for (int c = 0; c < channelCount(); ++c)
        vireoChannel(c).autoGain_.gain().assign(mode_ == 2 ? 1.0f : gain);
}

void VireoProcessor::applySolo() noexcept {
    // A solo index outside 0..23 turns solo off. On that path the defaults below are never
    // assigned to the solo filters.
    const int solo = int(std::lround(plain(kSoloBand)));
    const bool active = solo >= 0 && solo < kBandCount && parameterCount() > kSoloBand;
    // Solo gain is converted from dB to linear: 0 dB gives 1, and -6 dB gives about 0.5.
    const float soloGain = std::pow(10.0f, plain(kSoloGain) / 20.0f);
    float log2Hz = 10.0f, q = 1.0f, gain = 0.0f, slope = 1.0f;
    Shape shape = Shape::Bell, shapeB = Shape::BandPass;
    float freqB = 10.0f, qB = 1.0f, slopeB = 1.0f, qA = 1.0f;
    if (active) {
        const int base = solo * kParametersPerBand;
        log2Hz = std::clamp(plain(base + kBandFrequency), 0.0f, kMaxLog2Hz);
        q = working(base + kBandQ);
        gain = bandGain(solo);
        shape = AnalogFilterPrototype::shapeFromListIndex(int(std::lround(plain(base + kBandShape))));
        slope = float(std::lround(plain(base + kBandSlope)));
        // Filter B plays what the band acts on: the cut-off side of cuts and shelves, the band otherwise.
        switch (shape) {
        case Shape::LowShelf:
        case Shape::LowCut:
        case Shape::Reserved1:
            shapeB = Shape::HighCut;
            break;
        case Shape::HighCut:
        case Shape::HighShelf:
        case Shape::Reserved4:
            shapeB = Shape::LowCut;
            break;
        case Shape::TiltShelf:
            shapeB = Shape::TiltShelf;
            break;
        default:
            shapeB = Shape::BandPass;
            break;
        }
        // Shelves play through filter B with at least slope 6.
        slopeB = isShelf(shape) ? std::max(slope, 6.0f) : slope;
        freqB = log2Hz;
        // Order n comes from the band's shape and slope and is at least 1. It narrows the shelf
        // offset d below and the bell or notch Q widening further down.
        const float n = std::max(AnalogFilterPrototype::orderForSlope(shape, slope), 1.0f);
        if (isShelf(shape)) {
            // The shelf's corner on the side it acts on.
            const float qPrime = AnalogFilterPrototype::designQ(shape, slope == 0.0f ? 1.0f : q);
            // d = 1 / (q' · n), and the two corners e + d and e - d multiply to 1. So low and high
            // shelves move by the same number of octaves in opposite directions. Example: q' = 1
            // and n = 2 give d = 0.5 and a corner factor of 1.618 (+0.69 octave) for a low shelf,
            // 0.618 (-0.69 octave) for a high shelf.
            const float d = 0.5f / std::max(qPrime, 1e-3f) * 2.0f / n;
            const float e = std::sqrt(d * d + 1.0f);
            const float corner = shape == Shape::LowShelf ? e + d : e - d;
            freqB = std::clamp(log2Hz + std::log2(corner), 0.0f, kMaxLog2Hz);
        }
        if (shape == Shape::TiltShelf || shape == Shape::BandPass)
            qB = q;
        else if (shape == Shape::Bell || shape == Shape::Notch)
            qB = q * (4.0f / n + 1.0f);
        qA = shape == Shape::Bell ? q * 0.4f : q * 0.9f;
    }
    // Filter A runs only for bells and notches; for every other shape, filter B alone shapes the
    // solo signal.
    const bool filterA = active && (shape == Shape::Bell || shape == Shape::Notch);
    for (int c = 0; c < channelCount(); ++c) {
        VireoChannel& ch = vireoChannel(c);
        const bool acts = active && bandActsOn(solo, c);
        float a = 0.0f;
        if (acts) {
            a = soloGain;
            // A boosting bell raises the solo level by its own gain, for example ×3.98 at +12 dB.
            // Cuts leave it at soloGain.
            if (shape == Shape::Bell) a *= std::max(std::pow(10.0f, gain / 20.0f), 1.0f);
        }
        // While solo is active, the main path of every channel is muted. Channels the soloed band
        // does not act on get solo gain 0 as well.
        ch.mixer_.gain(0).assign(active ? 0.0f : 1.0f);
        ch.mixer_.gain(1).assign(a);
        soloControl_->gain(c).assign(a);
        if (!active) continue; // the solo filters keep their last setting while fading out
        ch.soloA_.enabled.assign(filterA);
        ch.soloA_.frequency.assign(log2Hz);
        ch.soloA_.q.assign(qA);
        ch.soloB_.enabled.assign(true);
        ch.soloB_.shape.assign(shapeB);
        ch.soloB_.slope.assign(slopeB);
        ch.soloB_.frequency.assign(freqB);
        ch.soloB_.q.assign(qB);
        ch.soloB_.gain.assign(gain);
    }
}

// Holds each grid frequency as an angular frequency at the given rate, for the squared-magnitude
// curves. The curves themselves are marked stale by the callers that change the rate.
void VireoProcessor::computeGrid(float sampleRate) noexcept {
    for (int k = 0; k < kAutoGainPoints; ++k)
        tables_->omega[static_cast<size_t>(k)] = 2.0f * kPi * autoGainFrequency(k) / sampleRate;
}

void VireoProcessor::parameterApplied(int index) noexcept {
    GenericPluginProcessor::parameterApplied(index);
    // Runs after the base class has applied the value, so plain and working read the new value.
    if (parameterCount() < kParameterCount) return; // no product parameters: plain pass-through
    const bool all = index < 0;
    if (all || index == kOutputLevel) levelPan_->level().assign(working(kOutputLevel));
    if (all || index == kOutputPan) levelPan_->pan().assign(stereo_ ? plain(kOutputPan) : 0.0f);
    if (all || index == kOutputInvertPhase) levelPan_->invert.assign(plain(kOutputInvertPhase) >= 0.5f);
    if (all || index == kChannelMode) {
        // Mid/side routing needs a pair; in any other layout both routers stay on selection 0.
        const int ms = stereo_ && std::lround(plain(kChannelMode)) == 1 ? 1 : 0;
        for (int c = 0; c < channelCount(); ++c) {
            vireoChannel(c).chainRouter_.selected.assign(ms);
            vireoChannel(c).outputRouter_.selected.assign(ms);
        }
    }
    const bool modeChanged = all || index == kProcessingMode || index == kProcessingResolution;
    if (modeChanged) applyMode();
    const bool bandChanged = index >= 0 && index < kBandCount * kParametersPerBand;
    // The gain scale enters every band's gain through bandGain, so all bands are reapplied.
    if (all || index == kGainScale) {
        for (int b = 0; b < kBandCount; ++b)
            applyBand(b);
    } else if (bandChanged) {
        applyBand(index / kParametersPerBand);
    }
    const int changedBand = bandChanged ? index / kParametersPerBand : -1;
    if (all) applyBandEnables(~0u);
    // A band change may touch its State or Stereo Placement, so only that band's enables are
    // re-evaluated.
    if (bandChanged) applyBandEnables(1u << changedBand);
    // Auto gain and kernels follow once per block (blockHook), however many values arrived.
    if (all || bandChanged || modeChanged || index == kGainScale || index == kAutoGain) {
        autoGainDirty_ = true;
        engineDirty_ = true;
        // Mode and gain-scale changes alter every band's design in the engine. A single band
        // parameter marks just its band, and such marks build up until the next block.
        if (all || modeChanged || index == kGainScale)
            engineBands_ = ~0u;
        else if (bandChanged)
            engineBands_ |= 1u << (index / kParametersPerBand);
    }
    // Another band's change leaves the solo path as it is.
    const bool soloedBand = bandChanged && std::lround(plain(kSoloBand)) == changedBand;
    if (all || soloedBand || index == kGainScale || index == kSoloBand || index == kSoloGain) applySolo();
}

// Every mode stage is sized for the largest latency at this rate: linear phase at resolution 4.
void VireoProcessor::sampleRateChanged(float sampleRate) {
    computeGrid(sampleRate);
    // The longest latency at this rate is that of the largest linear-phase resolution.
    for (int c = 0; c < channelCount(); ++c)
        vireoChannel(c).modeStage_.setMaxLatency(latencyFor(2, 4, sampleRate));
    if (parameterCount() < kParameterCount) return;
    // Every design and curve depends on the sample rate, so all are marked stale. The deferred
    // work runs at once instead of waiting for the next block.
    staleDesigns_ = staleCurves_ = ~0u;
    applyMode();
    autoGainDirty_ = engineDirty_ = true;
    engineBands_ = ~0u;
    applyDeferred();
    // A new rate changes the engine key, so a matching engine is prepared right away.
    prepareEngine();
}

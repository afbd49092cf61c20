/*
 * Turns rendered audio buffers into averaged power spectra, fits an EQ match between two of them,
 * and prints level-meter readings over time. measure feeds each buffer through a
 * RealTimeFrequencyAnalyzer in quarter-window hops. BufferSource hands the analyser the blocks it
 * has not yet seen, and AudioClock is a clock driven by a counter rather than real time. The
 * averaged power lands in Spectrum objects, which writeCsv and match read through db and bandDb.
 * match builds a dB difference curve on the engine's log-frequency grid and lets EQMatchEngine fit
 * bands, which printMatch and bandParameters render as text or as named parameter values, while
 * printMeter runs one LevelMeter per channel over the buffer in interval-sized slices.
 */
#include "tools/host/HostAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>

#include "analysis/CombinedLevelSource.h"
#include "analysis/LevelMeter.h"
#include "analysis/RealTimeFrequencyAnalyzer.h"
#include "framework/WaveEnvironment.h"

namespace hostanalysis {

namespace {

// The block length in samples, both for the analyser's source and for the meter's chunks.
constexpr int kBlock = 256;
// The lowest dB value reported, also returned for empty, zero or out-of-range bins.
constexpr double kFloorDb = -200.0;

// A clock that only moves when told: the host runs faster than real time.
class AudioClock : public IntervalTimer {
public:
    // Holds a reference to the caller's counter, so elapsed() follows every change the caller
    // makes to it; the counter must outlive the clock. Unsigned subtraction keeps elapsed correct
    // across wrap-around.
    explicit AudioClock(const uint32_t& now) : now_(now), start_(now) {}
    uint32_t elapsed() const override { return now_ - start_; }
    uint32_t restart() override { return start_ = now_; }

private:
    const uint32_t& now_;
    uint32_t start_;
};

// Hands the analyser the blocks of a buffer it has not seen (silence when there is no buffer).
class BufferSource : public IAudioSource {
public:
    explicit BufferSource(const AudioBuffer* audio) : audio_(audio) {}
    void advance(int blocks) { pending_ += blocks; }
    // Only the outermost lock hands over blocks: the pending ones become the blocks seen from
    // first_ on, and next_ moves past them so the next lock starts where this one ended. Nested
    // locks see the same blocks.
    void lock() override {
        if (locks_++ == 0) {
            first_ = next_;
            taken_ = pending_;
            next_ += pending_;
            pending_ = 0;
        }
    }
    // After the outermost unlock blocksTaken() reports zero, so each block is offered once.
    void unlock() override {
        if (--locks_ == 0) taken_ = 0;
    }
    int32_t samplesPerBlock() const override { return kBlock; }
    // Block indices are relative to first_: with first_ 8, block 1 reads samples 2304 to 2559 of
    // the channel. A null buffer, channels past the buffer's count and blocks running past the end
    // all yield the zero block.
    const float* samples(int32_t block, int32_t channel) const override {
        if (!audio_ || channel >= int32_t(audio_->channelCount())) return silence_.data();
        const size_t at = size_t(first_ + block) * kBlock;
        const auto& c = audio_->channels[size_t(channel)];
        return at + kBlock <= c.size() ? c.data() + at : silence_.data();
    }
    int32_t blocksTaken() const override { return locks_ > 0 ? taken_ : 0; }
    // At least one channel is reported, even for a null or channel-less buffer, whose reads are
    // then silence.
    int32_t channelCount() const override {
        return audio_ ? int32_t(std::max(audio_->channelCount(), 1u)) : 1;
    }

private:
    const AudioBuffer* audio_;
    std::vector<float> silence_ = std::vector<float>(kBlock, 0.0f);
    int64_t first_ = 0, next_ = 0;
    int32_t pending_ = 0, taken_ = 0;
    int locks_ = 0;
};

// Indexed by a band's shapeIndex and slopeIndex; printMatch clamps both into these tables' ranges.
const char* const kShapeNames[] = {"Bell",     "Low Shelf", "Low Cut",   "High Shelf",
                                   "High Cut", "Notch",     "Band Pass", "Tilt Shelf"};
const int kSlopeDbPerOctave[] = {6, 12, 18, 24, 30, 36, 48, 72, 96};

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Spectra

double Spectrum::db(int k) const noexcept {
    // The negated comparison also sends NaN power to the floor.
    if (k < 0 || k >= int(power.size()) || !(power[size_t(k)] > 0.0)) return kFloorDb;
    return std::max(10.0 * std::log10(power[size_t(k)]), kFloorDb);
}

// Averages the power of every bin within a semitone either side of hz and converts the mean to dB.
// With binHz 10 and hz 1000, bins 95 to 105 are averaged; at hz 15 the band 14.16 to 15.89 Hz
// holds no bin, so hi < lo and the nearest bin, 2, is used alone.
double Spectrum::bandDb(double hz) const noexcept {
    if (power.empty() || !(sampleRate > 0.0)) return kFloorDb;
    const double binHz = sampleRate / size;
    const int last = int(power.size()) - 1;
    int lo = int(std::ceil(hz * std::exp2(-1.0 / 12.0) / binHz));
    int hi = int(std::floor(hz * std::exp2(1.0 / 12.0) / binHz));
    lo = std::clamp(lo, 0, last);
    hi = std::clamp(hi, 0, last);
    if (hi < lo) lo = hi = std::clamp(int(std::lround(hz / binHz)), 0, last);
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += power[size_t(k)];
    const double mean = sum / (hi - lo + 1);
    return mean > 0.0 ? std::max(10.0 * std::log10(mean), kFloorDb) : kFloorDb;
}

bool Spectrum::silent() const noexcept {
    // Any bin above 1e-20 makes the spectrum non-silent; an empty spectrum counts as silent.
    return std::none_of(power.begin(), power.end(), [](double p) { return p > 1e-20; });
}

bool measure(const std::array<const AudioBuffer*, 3>& signals, double sampleRate,
             std::array<Spectrum, 3>& out, std::string& error) {
    // Null signals are skipped, so the length is that of the shortest present one; with none
    // present frames stays SIZE_MAX and the call fails. A null signal still gets a source and
    // yields a spectrum of silence.
    size_t frames = SIZE_MAX;
    for (const AudioBuffer* s : signals)
        if (s) frames = std::min(frames, s->frames());
    if (frames == SIZE_MAX || frames < size_t(kSpectrumSize)) {
        error = "the audio is too short for a spectrum: it needs at least " + std::to_string(kSpectrumSize) +
                " frames";
        return false;
    }
    // now never moves here, so the analyser's clock always reads zero elapsed time.
    uint32_t now = 0;
    RealTimeFrequencyAnalyzer analyzer(kSpectrumSize, kSpectrumSize, std::make_unique<AudioClock>(now));
    std::array<std::unique_ptr<BufferSource>, 3> sources;
    for (int s = 0; s < 3; ++s) {
        sources[size_t(s)] = std::make_unique<BufferSource>(signals[size_t(s)]);
        analyzer.output(s).setSource(sources[size_t(s)].get());
        // Each spectrum gets size/2 + 1 bins, from 0 Hz to Nyquist, starting at zero power so the
        // loop below can sum into them.
        out[size_t(s)] =
            Spectrum{sampleRate, kSpectrumSize, 0, std::vector<double>(kSpectrumSize / 2 + 1, 0.0)};
    }
    // One hop per read: every read is exactly one frame. The first windows still hold the zeros of the
    // empty history, so frames count from the first full window on.
    const int hopBlocks = kSpectrumSize / 4 / kBlock;
    // Audio past the last whole hop is not analysed.
    const size_t blocks = frames / kBlock;
    for (size_t done = 0; done + size_t(hopBlocks) <= blocks; done += size_t(hopBlocks)) {
        for (auto& s : sources)
            s->advance(hopBlocks);
        analyzer.lock();
        // A read counts only once at least one full window of audio has been fed: with 2 ×
        // kSpectrumSize frames and hops dividing the window evenly, there are 8 hops and the 4th
        // to 8th count, giving 5 frames.
        if ((done + size_t(hopBlocks)) * kBlock >= size_t(kSpectrumSize))
            for (int s = 0; s < 3; ++s) {
                // Each output value is squared and summed per bin; the division after the loop
                // turns the sums into mean power per frame.
                const float* m = analyzer.output(s).data();
                auto& p = out[size_t(s)].power;
                for (size_t k = 0; k < p.size(); ++k)
                    p[k] += double(m[k]) * double(m[k]);
                ++out[size_t(s)].frames;
            }
        analyzer.unlock();
    }
    // A spectrum with no counted frame stays all zero and reads as the floor in dB.
    for (auto& s : out)
        if (s.frames > 0)
            for (double& p : s.power)
                p /= s.frames;
    return true;
}

bool writeCsv(const std::string& path, const std::array<Spectrum, 3>& spectra, std::string& error) {
    // Frequencies come from the first spectrum; measure gives all three the same size and rate.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    file << "frequency_hz,pre_db,post_db,sidechain_db\n";
    const int bins = int(spectra[0].power.size());
    for (int k = 0; k < bins; ++k)
        file << fixed(spectra[0].frequency(k), 3) << "," << fixed(spectra[0].db(k), 2) << ","
             << fixed(spectra[1].db(k), 2) << "," << fixed(spectra[2].db(k), 2) << "\n";
    // Flushing before the check lets it catch errors raised while the buffered tail is written
    // out.
    file.flush();
    if (!file) {
        error = "writing '" + path + "' failed";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// EQ match

bool match(const Spectrum& input, const Spectrum& reference, int bandLimit, MatchOutcome& out,
           std::string& error) {
    // Reset first, so a failed match leaves an empty outcome.
    out = MatchOutcome{};
    if (bandLimit < 1 || bandLimit > 24) {
        error = "the number of EQ match bands must be 1 to 24";
        return false;
    }
    if (input.frames == 0 || reference.frames == 0) {
        error = "the reference spectrum cannot be used: it holds no complete analysis frame";
        return false;
    }
    if (input.silent()) {
        error = "the input is silent: EQ match needs audio to compare with the reference";
        return false;
    }
    if (reference.silent()) {
        error = "the reference spectrum cannot be used: the reference is silent";
        return false;
    }
    EQMatchEngine engine;
    engine.lowerFrequency.assign(10.0f);
    engine.upperFrequency.assign(30000.0f);
    engine.bandLimit.assign(bandLimit);
    // gridBottom and gridTop are in log2 Hz, since each grid point is exp2 of a value between
    // them.
    const double bottom = engine.gridBottom.value(), top = engine.gridTop.value();
    const double nyquist = 0.5 * std::min(input.sampleRate, reference.sampleRate);
    std::vector<float> target(kMatchGridPoints);
    double offset = 0.0;
    int counted = 0;
    for (int i = 0; i < kMatchGridPoints; ++i) {
        const double hz = std::exp2(bottom + i * (top - bottom) / (kMatchGridPoints - 1));
        // Limited, so a band where one side is (nearly) silent cannot dominate the fit.
        target[size_t(i)] = float(std::clamp(reference.bandDb(hz) - input.bandDb(hz), -40.0, 40.0));
        // Points above the lower Nyquist frequency fall past one spectrum's last bin, so they are
        // left out of the mean, though the offset is still subtracted from them.
        if (hz <= nyquist) {
            offset += target[size_t(i)];
            ++counted;
        }
    }
    // If the reference is 6 dB louder at every counted point, the offset is 6 and the target
    // becomes flat zero, so overall level stays out of the fit and is reported separately as
    // levelOffsetDb.
    offset = counted ? offset / counted : 0.0;
    for (float& v : target)
        v = float(v - offset);
    if (!engine.prepare(target.data(), kMatchGridPoints, float(input.sampleRate), &error)) return false;
    // The residual is read after prepare and again after compute, so this order gives the
    // difference before and after the fitted bands; its square root is reported as dB RMS.
    out.rmsBeforeDb = std::sqrt(engine.residualError());
    engine.compute();
    out.rmsAfterDb = std::sqrt(engine.residualError());
    out.levelOffsetDb = offset;
    out.significant = engine.significantCount();
    out.gridPoints = kMatchGridPoints;
    for (const auto& p : engine.results())
        out.bands.push_back(EQMatchEngine::toBandSettings(p));
    return true;
}

void printMatch(std::ostream& out, const MatchOutcome& m, const std::string& referenceName) {
    out << "EQ match against " << referenceName << ": " << m.gridPoints
        << "-point grid 20 Hz - 20 kHz, level offset " << fixed(m.levelOffsetDb, 2) << " dB (not matched)\n";
    out << "  difference " << fixed(m.rmsBeforeDb, 2) << " dB RMS before, " << fixed(m.rmsAfterDb, 2)
        << " dB RMS after " << m.bands.size() << " band(s), " << m.significant << " significant\n";
    if (m.bands.empty()) return;
    out << "  #\tshape\tfrequency (Hz)\tgain (dB)\tQ\tslope\n";
    for (size_t i = 0; i < m.bands.size(); ++i) {
        const auto& b = m.bands[i];
        // Indices are clamped so an out-of-range band value still prints a table entry; bands are
        // numbered from 1.
        out << "  " << i + 1 << "\t" << kShapeNames[std::clamp(b.shapeIndex, 0, 7)] << "\t"
            << fixed(b.frequencyHz, 1) << "\t" << fixed(b.gainDb, 2) << "\t" << fixed(b.q, 3) << "\t"
            << kSlopeDbPerOctave[std::clamp(b.slopeIndex, 0, 8)] << " dB/oct\n";
    }
}

// Yields one named value per parameter of band number band, each name prefixed "Band N ". Shape
// and slope go as indices, while frequency and Q go through the settings' plain-value conversions.
// Every band gets the same fixed Stereo Placement and State values.
std::vector<std::pair<std::string, double>> bandParameters(int band, const EQMatchEngine::BandSettings& b) {
    const std::string prefix = "Band " + std::to_string(band) + " ";
    return {{prefix + "Shape", b.shapeIndex},
            {prefix + "Slope", b.slopeIndex},
            {prefix + "Frequency", b.frequencyPlain()},
            {prefix + "Gain", b.gainDb},
            {prefix + "Q", b.qPlain()},
            {prefix + "Stereo Placement", 2.0},
            {prefix + "State", 1.0}};
}

// ---------------------------------------------------------------------------------------------------------
// Level meter

void printMeter(std::ostream& out, const AudioBuffer& audio, uint32_t intervalMs) {
    // At most 16 channels are metered; nothing is printed for a buffer with no channels or no
    // valid sample rate.
    const uint32_t channels = std::min<uint32_t>(audio.channelCount(), 16);
    if (channels == 0 || !(audio.sampleRate > 0.0)) return;
    // An interval of zero is raised to 1 ms.
    intervalMs = std::max<uint32_t>(intervalMs, 1);
    uint32_t now = 0;
    wave::Environment env;
    env.setSampleRate(float(audio.sampleRate));
    std::vector<std::unique_ptr<wave::Input>> inputs;
    std::vector<std::unique_ptr<LevelMeter>> meters;
    CombinedLevelSource combined;
    for (uint32_t c = 0; c < channels; ++c) {
        inputs.push_back(std::make_unique<wave::Input>(&env));
        // All meters share one clock on now, which advances by intervalMs per tick, so their
        // timing follows the audio's time rather than real time.
        auto meter = std::make_unique<LevelMeter>(&env, std::make_unique<AudioClock>(now));
        meter->latchAboveZero.assign(false);
        meter->ceiling.assign(4.0f);
        meter->floor.assign(-180.0f);
        meter->fastFallRate.assign(40.0f);
        meter->setMeterInput(inputs.back().get());
        combined.setSource(int(c), meter.get());
        meters.push_back(std::move(meter));
    }
    // Levels at or below the meter floor of -180 dB print as -inf.
    auto level = [](float db) { return db <= -180.0f ? std::string("-inf") : fixed(db, 1); };
    out << "meter every " << intervalMs << " ms: time (s), then fast / peak hold / maximum (dBFS) per channel"
        << (channels > 1 ? " and for all channels" : "") << "\n";
    const size_t frames = audio.frames();
    const double perTick = audio.sampleRate * intervalMs / 1000.0;
    size_t at = 0;
    for (int tick = 1; at < frames; ++tick) {
        // Each tick's end is rounded from the tick count rather than accumulated, so rounding does
        // not drift. At 44100 Hz and 3 ms, perTick is 132.3 and the ticks end at frames 132, 265
        // and 397; the last tick is cut at the buffer's end.
        const size_t end = std::min(frames, size_t(std::llround(perTick * tick)));
        while (at < end) {
            // Each tick is fed in chunks of at most kBlock frames, with every channel's input
            // pointed at the chunk's first frame before the environment runs.
            const int n = int(std::min<size_t>(end - at, kBlock));
            for (uint32_t c = 0; c < channels; ++c)
                inputs[c]->connect(audio.channels[c].data() + at);
            env.beginGeneration(n);
            env.advance(n, true);
            at += size_t(n);
        }
        now += intervalMs;
        out << "  " << fixed(double(at) / audio.sampleRate, 3);
        auto show = [&](ILevelSource& s, const char* label) {
            out << "\t" << label << " " << level(s.level(0)) << " / " << level(s.level(1)) << " / "
                << level(s.level(2));
        };
        for (uint32_t c = 0; c < channels; ++c)
            show(*meters[c], channels == 2 ? (c == 0 ? "L" : "R") : ("ch" + std::to_string(c + 1)).c_str());
        if (channels > 1) show(combined, "all");
        out << "\n";
    }
}

} // namespace hostanalysis

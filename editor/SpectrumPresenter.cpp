/*
 * Maps an analyser's magnitude bins onto display columns and animates one dB level per column.
 * rebuildMapping turns each column's octave into a bin and keeps one Record per distinct bin.
 * update reads a new source frame into the records' targets (readFrame), moves the current values
 * toward them (moveValues) and turns the records into pixel values (computeOutput). Column count,
 * octave range and sample rate only mark the mapping dirty, so it is rebuilt on the next update,
 * setAnalysisSize or load. save and load carry one level per bin with the sample rate and tilt,
 * and load resamples those levels onto the current records.
 */
#include "editor/SpectrumPresenter.h"

#include "framework/SpectrumSource.h"
#include "presets/AtomicFile.h"
#include "presets/BinaryDataReader.h"
#include "presets/BinaryDataWriter.h"
#include "presets/FileStream.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSilence = -180.0f;        // dB for magnitudes at or below 1e-10
constexpr float kOctave1k = 9.965784f;     // log2 1000
constexpr float kAttackScale = 21.533203f; // 44100 / 2048: the attack time is given for N = 2048 at 44.1 kHz
// Written by save; load accepts version 1 and above, and reads the sample rate only from version 2
// and the tilt only from version 3.
constexpr std::int32_t kFileVersion = 3;
// Loaded levels beyond this are not a spectrum (dB); a tilt beyond this neither (dB per octave).
constexpr float kMaxFileLevel = 1000.0f;
constexpr float kMaxFileTilt = 100.0f;
// Upper bound for a loaded sample rate; a rate of zero or below, or one that is not finite, is
// rejected separately.
constexpr float kMaxFileSampleRate = 10.0e6f;

// Magnitude 1.0 gives 0 dB and 0.001 gives -60 dB; zero, negatives and anything up to 1e-10 give
// the fixed silence level instead of an undefined or huge logarithm.
float toDb(float magnitude) {
    return magnitude > 1e-10f ? 20.0f * std::log10(magnitude) : kSilence;
}

} // namespace

SpectrumPresenter::SpectrumPresenter() = default;
SpectrumPresenter::~SpectrumPresenter() = default;

// With lowestOctave 4, highestOctave 14 and 101 columns the step is 10 / 100 = 0.1 octave. Fewer
// than two columns give 0, so tilt then adds nothing.
float SpectrumPresenter::octavesPerColumn() const noexcept {
    const int count = columnCount.value();
    return count > 1 ? (highestOctave.value() - lowestOctave.value()) / float(count - 1) : 0.0f;
}

// Inverts the linear column-to-octave map at log2 1000: with the range 4..14 over 101 columns it
// gives (9.966 - 4) * 100 / 10 = 59.66. The result may lie outside the columns; it is 0 for an
// empty range or fewer than two columns.
float SpectrumPresenter::column1k() const noexcept {
    const int count = columnCount.value();
    const float span = highestOctave.value() - lowestOctave.value();
    return count > 1 && span != 0 ? (kOctave1k - lowestOctave.value()) * float(count - 1) / span : 0.0f;
}

// Zero at the 1 kHz column and growing by tilt dB per octave: with tilt 3, 0.1 octave per column
// and 1 kHz at column 59.66, column 79.66 (two octaves up) gets +6 dB.
float SpectrumPresenter::tiltAt(int column) const noexcept {
    return tilt.value() * octavesPerColumn() * (float(column) - column1k());
}

// Hann weights sampled at k + 1 over taps + 1, so both zero ends are left out, then normalised to
// sum 1: taps 3 gives 0.5, 1, 0.5, hence 0.25, 0.5, 0.25; taps 1 gives the single weight 1.
std::vector<float> SpectrumPresenter::kernel() const {
    const int taps = smoothingTaps.value();
    std::vector<float> w(std::size_t(taps), 1.0f);
    float sum = 0;
    for (int k = 0; k < taps; ++k) {
        w[std::size_t(k)] = 0.5f - 0.5f * std::cos(6.28318531f * float(k + 1) / float(taps + 1));
        sum += w[std::size_t(k)];
    }
    for (float& v : w)
        v /= sum;
    return w;
}

// --- Mapping ---

void SpectrumPresenter::setAnalysisSize(int n) {
    // Without a size change or a dirty flag the records and their values stay as they are.
    if (n != size_ || mappingDirty_) rebuildMapping(n);
}

// The old records are kept so their values can be carried over. output_ is refilled with the floor
// even when no records are built (fewer than two columns or a size below 4).
void SpectrumPresenter::rebuildMapping(int n) {
    mappingDirty_ = false;
    const int oldSize = size_;
    std::vector<Record> old = std::move(records_);
    records_.clear();
    size_ = std::max(n, 0);
    const int count = columnCount.value();
    output_.assign(std::size_t(kPad + std::max(count, 0) + kPad), floorLevel.value());
    if (count < 2 || size_ < 4) return;
    const float lo = lowestOctave.value(), hi = highestOctave.value();
    const float rate = sampleRate.value() > 0 ? sampleRate.value() : 44100.0f;
    const int lastBin = size_ / 2 - 1;
    const float floorDb = floorLevel.value();
    const bool acc = accumulate.value();
    int previousBin = -1;
    std::size_t oldAt = 0;
    for (int i = 0; i < count; ++i) {
        const float o = lo + float(i) * (hi - lo) / float(count - 1);
        // Octave o stands for 2^o Hz, at bin 2^o * N / rate: at N = 2048 and 44100 Hz, 1000 Hz
        // lands at 46.44, bin 46. A NaN or negative result goes to bin 0, and anything past the
        // last bin below N/2 goes to that bin.
        const double exact = std::floor(double(size_) * std::exp2(double(o)) / double(rate));
        const int bin = !(exact >= 0) ? 0 : exact > double(lastBin) ? lastBin : int(exact);
        // A column whose bin equals the previous column's adds no record, so each record is the
        // first column of a run that shares one bin.
        if (bin == previousBin) continue;
        previousBin = bin;
        // Accumulate mode starts the target sum at 0, the other mode at the floor; the current
        // value always starts at the floor.
        Record r{i, bin, acc ? 0.0f : floorDb, floorDb};
        if (!old.empty() && oldSize > 0) {
            // The old record that covered the same frequency.
            const double oldBin = double(bin) * double(oldSize) / double(size_);
            // oldAt only moves forward, as the bins rise from column to column; it stops at the
            // first old record whose last bin reaches the scaled bin, or at the last old record.
            while (oldAt + 1 < old.size() && double(old[oldAt].lastBin) < oldBin)
                ++oldAt;
            const Record& from = old[oldAt];
            // Only values more than 1 dB above the floor carry over; records at rest start again
            // from the floor.
            if (from.current > floorDb + 1.0f) {
                r.target = from.target;
                r.current = from.current;
            }
        }
        records_.push_back(r);
    }
}

// Returns every record to its start state without rebuilding the mapping; used when accumulate
// changes.
void SpectrumPresenter::restartRecords() {
    const float floorDb = floorLevel.value();
    for (Record& r : records_) {
        r.target = accumulate.value() ? 0.0f : floorDb;
        r.current = floorDb;
    }
}

// --- Update ---

void SpectrumPresenter::readFrame(const SpectrumSource& source) {
    // Each record takes the loudest bin from just after the previous record's bin up to its own,
    // so no bin between two columns is lost; the first record reads only its own bin.
    const float* data = source.data();
    const int valid = source.size() / 2 + 1;
    float frameMax = 0;
    for (std::size_t j = 0; j < records_.size(); ++j) {
        Record& r = records_[j];
        const int from = j == 0 ? r.lastBin : records_[j - 1].lastBin + 1;
        const int to = std::min(r.lastBin, valid - 1);
        // u starts at 0, so negative magnitudes read as silence.
        float u = 0;
        for (int b = from; b <= to; ++b)
            u = std::max(u, data[b]);
        if (!(u >= 0)) u = 0; // a NaN reads as silence
        // Accumulate mode sums linear magnitudes and keeps the frame's loudest record; otherwise
        // the target is the dB level plus tilt, never below the floor.
        if (accumulate.value()) {
            r.target += u;
            frameMax = std::max(frameMax, u);
        } else {
            r.target = std::max(toDb(u) + tiltAt(r.column), floorLevel.value());
        }
    }
    // Only frames whose loudest record tops -90 dB count toward the average, so silence between
    // takes does not dilute it.
    if (accumulate.value() && frameMax > kAccumulateThreshold) ++frames_;
}

void SpectrumPresenter::moveValues(float elapsedMs) {
    const float dt = std::max(elapsedMs, 0.0f);
    if (accumulate.value()) {
        const int n = frames_;
        const float rate = sampleRate.value() > 0 ? sampleRate.value() : 44100.0f;
        // Each frame adds 2N / rate to the first factor, so the average fades in: at N = 2048 and
        // 44100 Hz five frames give 0.464 / 5 (about 6.7 dB below the plain average), and eleven
        // or more give exactly 1 / n. With no frames the scale is 0 and every value shows the
        // silence level.
        const float scale = std::min(float(size_) * float(n) * 2.0f / rate, 1.0f) / float(std::max(n, 1));
        for (Record& r : records_)
            r.current = toDb(scale * r.target) + tiltAt(r.column);
        return;
    }
    const float rate = sampleRate.value() > 0 ? sampleRate.value() : 44100.0f;
    // At N = 2048 and 44100 Hz, A equals attackTime; doubling N doubles it.
    const float A = float(size_) * attackTime.value() * (kAttackScale / rate);
    // alpha is the share of the gap closed in dt, so that the gap shrinks tenfold every A seconds:
    // dt 40 ms with A 0.025 s gives 1 - 10^-1.6 = 0.975. An A of zero or below jumps straight to
    // the target.
    const float alpha = A <= 0 ? 1.0f : 1.0f - std::pow(10.0f, -dt / (1000.0f * A));
    // While hold is on the factor falls to 0 within 350 ms, and without hold it climbs back to 1
    // over a second; only falling values are scaled by it, so rises go on during a hold.
    if (hold.value())
        holdFactor_ = std::max(0.0f, holdFactor_ - dt / 350.0f);
    else
        holdFactor_ = std::min(1.0f, holdFactor_ + dt / 1000.0f);
    const float Rs = releaseTime.value();
    const float rho = Rs <= 0 ? holdFactor_ : (1.0f - std::pow(10.0f, -dt / (1000.0f * Rs))) * holdFactor_;
    const int grab = grabColumn.value();
    // Grab weight is 1 within inner columns of grabColumn and then falls as 1 - (e/c)^2, reaching
    // 0 at c columns past that, where c is a tenth of the column count. With 500 columns c is 50
    // and inner 10, so a record 30 columns away gets 0.84. attackHold and releaseHold at 1 freeze
    // the grabbed column.
    const float c = 0.1f * float(columnCount.value());
    const float inner = std::floor(0.2f * c);
    for (Record& r : records_) {
        float w = 0;
        if (grab >= 0 && c > 0) {
            const float e = std::max(std::fabs(float(r.column - grab)) - inner, 0.0f);
            if (e < c) w = 1.0f - (e / c) * (e / c);
        }
        const float delta = r.target - r.current;
        if (delta > 0)
            r.current += (1.0f - attackHold.value() * w) * alpha * delta;
        else
            r.current += (1.0f - releaseHold.value() * w) * rho * delta;
    }
}

bool SpectrumPresenter::update(const SpectrumSource* source, float elapsedMs) {
    // The size follows the source when it reports one; a changed size or a dirty mapping rebuilds
    // before anything is read.
    const int n = source && source->size() > 0 ? int(source->size()) : size_;
    if (mappingDirty_ || n != size_) rebuildMapping(n);
    before_.resize(records_.size());
    for (std::size_t j = 0; j < records_.size(); ++j)
        before_[j] = records_[j].current;

    // A frame is read only while live, with data, a frame counter unlike the last one read, and
    // the size the mapping was built for.
    const bool newFrame = live.value() && source && source->data() && source->frameCounter() != lastFrame_ &&
                          int(source->size()) == size_;
    if (newFrame) {
        lastFrame_ = source->frameCounter();
        readFrame(*source);
        sinceFrameMs_ = 0;
        stallDropped_ = false;
    } else if (!accumulate.value() && live.value()) {
        // A stalled source lets the spectrum fall: after three analysis periods without a frame, every
        // target drops to the floor once.
        sinceFrameMs_ += std::max(elapsedMs, 0.0f);
        // Integer period in ms: size 2048 gives 185 ms and a drop after 555 ms; 32768 is capped at
        // 500 ms, so the drop comes after 1.5 s. stallDropped_ limits this to one drop per stall,
        // and the next frame clears it.
        const int period = std::min(std::max(size_, 8192) * 1000 / 44100, 500);
        if (!stallDropped_ && sinceFrameMs_ > float(3 * period)) {
            stallDropped_ = true;
            for (Record& r : records_)
                r.target = floorLevel.value();
        }
    }
    moveValues(elapsedMs);
    computeOutput();
    // A new frame counts as a change even when no value moved.
    bool changed = newFrame;
    for (std::size_t j = 0; j < records_.size() && !changed; ++j)
        changed = records_[j].current != before_[j];
    return changed;
}

// --- Pixel output ---

void SpectrumPresenter::computeOutput() {
    const int count = std::max(columnCount.value(), 0);
    const float floorDb = floorLevel.value();
    output_.resize(std::size_t(kPad + count + kPad));
    float* out = output_.data() + kPad;
    const std::size_t nr = records_.size();
    // With fewer than four records there is no curve: the whole buffer, padding included, holds
    // the floor.
    if (nr < 4 || count == 0) {
        std::fill(output_.begin(), output_.end(), floorDb);
        return;
    }
    // value repeats the end records past the ends, while column continues the end spacing, so the
    // slopes at the ends come out as half the one-sided difference.
    auto value = [&](std::ptrdiff_t j) {
        j = std::clamp<std::ptrdiff_t>(j, 0, std::ptrdiff_t(nr) - 1);
        return records_[std::size_t(j)].current;
    };
    auto column = [&](std::ptrdiff_t j) {
        // Beyond the ends the columns continue at the neighbouring spacing.
        if (j < 0) return float(records_[0].column) - float(records_[1].column - records_[0].column);
        if (j >= std::ptrdiff_t(nr))
            return float(records_[nr - 1].column) + float(records_[nr - 1].column - records_[nr - 2].column);
        return float(records_[std::size_t(j)].column);
    };
    // Slopes (dB per column) for the cubic through the neighbouring records.
    work_.resize(nr);
    // Central-difference slopes in dB per column, as in a Catmull-Rom spline.
    for (std::size_t j = 0; j < nr; ++j) {
        const std::ptrdiff_t k = std::ptrdiff_t(j);
        const float span = column(k + 1) - column(k - 1);
        work_[j] = span > 0 ? (value(k + 1) - value(k - 1)) / span : 0.0f;
    }
    const int first = records_[0].column;
    for (int x = 0; x < std::min(first, count); ++x)
        out[x] = records_[0].current;
    for (std::size_t j = 0; j + 1 < nr; ++j) {
        // c1 is capped at the column count, so no segment writes past the columns.
        const int c0 = records_[j].column, c1 = std::min(records_[j + 1].column, count);
        const float v0 = records_[j].current, v1 = records_[j + 1].current;
        const float h = float(records_[j + 1].column - c0);
        // Records on adjacent columns fill their one column with the left value; wider gaps use a
        // cubic Hermite whose slopes are scaled to the gap, starting at the left value and heading
        // for the right one.
        if (h < 2) {
            for (int x = c0; x < c1; ++x)
                out[x] = v0;
            continue;
        }
        const float m0 = work_[j] * h, m1 = work_[j + 1] * h;
        for (int x = c0; x < c1; ++x) {
            const float t = float(x - c0) / h, t2 = t * t, t3 = t2 * t;
            out[x] = (2 * t3 - 3 * t2 + 1) * v0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * v1 +
                     (t3 - t2) * m1;
        }
    }
    // Columns after the last record all share its bin, since they were skipped while mapping, and
    // they get the floor.
    const int last = records_[nr - 1].column;
    if (last < count) out[last] = records_[nr - 1].current;
    for (int x = last + 1; x < count; ++x)
        out[x] = floorDb;
    // The padding repeats the first and last columns, so the smoothing reads edge values near the
    // ends.
    for (int i = 0; i < kPad; ++i) {
        output_[std::size_t(i)] = out[0];
        out[count + i] = out[count - 1];
    }

    // Peak-preserving smoothing: a running maximum over the next taps - 1 pixels, then the Hann kernel
    // looking back over as many (so the two together are centred).
    const int taps = smoothingTaps.value();
    if (taps <= 1) return;
    const std::vector<float> w = kernel();
    const int total = kPad + count + kPad;
    // work_ held the slopes and is reused for the running maximum. The maximum pass reads all of
    // output_ before the second pass overwrites out, which lies inside output_.
    work_.resize(std::size_t(total));
    float* m = work_.data();
    const float* p = output_.data();
    // With taps 3, m[i] = max(p[i], p[i+1], p[i+2]) and out = 0.25 m[i] + 0.5 m[i-1] + 0.25
    // m[i-2], so a lone peak P keeps its height P. Reading back as far as i - 15 stays inside the
    // buffer, because kPad 16 exceeds the largest taps - 1.
    for (int i = 0; i < total; ++i) {
        float v = p[i];
        for (int k = 1; k < taps && i + k < total; ++k)
            v = std::max(v, p[i + k]);
        m[i] = v;
    }
    for (int x = 0; x < count; ++x) {
        const int i = kPad + x;
        float s = 0;
        for (int k = 0; k < taps; ++k)
            s += w[std::size_t(k)] * m[i - k];
        out[x] = s;
    }
}

// --- Reference file ---

bool SpectrumPresenter::save(ByteOutputStream& stream) const {
    if (size_ <= 0 || records_.empty()) return false;
    BinaryDataWriter out(stream);
    out.writeTag("MVSP");
    out.writeInt(kFileVersion);
    out.writeInt(size_);
    std::size_t j = 0;
    // One level per bin 0 .. N/2 - 1. Each bin takes the first record whose bin reaches it, so
    // bins below the first record repeat its value and bins past the last record repeat the last.
    // The levels include the current tilt, which is stored after the sample rate.
    for (int i = 0; i < size_ / 2; ++i) {
        while (j + 1 < records_.size() && records_[j].lastBin < i)
            ++j;
        out.writeFloat(records_[j].current);
    }
    out.writeFloat(sampleRate.value());
    out.writeFloat(tilt.value());
    return out.good();
}

bool SpectrumPresenter::save(const std::string& path) const {
    // The file is built in memory first, so nothing is written when serialisation fails.
    MemoryOutputStream memory;
    if (!save(memory)) return false;
    const std::vector<std::uint8_t>& bytes = memory.bytes();
    return AtomicFile::write(path,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool SpectrumPresenter::load(const std::string& path) {
    FileStream file(path, FileStream::Mode::Read);
    if (!file.isOpen()) return false;
    return load(static_cast<ByteInputStream&>(file));
}

bool SpectrumPresenter::load(ByteInputStream& stream) {
    BinaryDataReader in(stream);
    if (in.readTag() != "MVSP") return false;
    const std::int32_t version = in.readInt();
    const std::int32_t b = in.readInt();
    // The header is checked before anything is allocated; a stated size of 1 gives no levels and
    // fails just below.
    if (!in.good() || version < 1 || b <= 0 || b > kMaxFileSize) return false;
    const std::int32_t levelsCount = b / 2;
    if (levelsCount <= 0) return false;
    // 4 bytes per level, plus the rate from version 2 and the tilt from version 3; a shorter
    // stream fails before any level is read.
    const std::uint64_t need =
        std::uint64_t(levelsCount) * 4u + (version >= 2 ? 4u : 0u) + (version >= 3 ? 4u : 0u);
    if (in.remaining() < need) return false;
    std::vector<float> levels(static_cast<std::size_t>(levelsCount));
    for (float& v : levels) {
        v = in.readFloat();
        if (!std::isfinite(v) || std::fabs(v) > kMaxFileLevel) return false;
    }
    // Older versions take the presenter's own rate and tilt, so the tilt correction below is then
    // zero.
    const float fileRate = version >= 2 ? in.readFloat() : sampleRate.value();
    const float fileTilt = version >= 3 ? in.readFloat() : tilt.value();
    if (!in.good()) return false;
    if (!std::isfinite(fileRate) || !(fileRate > 0) || fileRate > kMaxFileSampleRate) return false;
    if (!std::isfinite(fileTilt) || std::fabs(fileTilt) > kMaxFileTilt) return false;

    // The mapping for the presenter's size (the file's when none was seen yet).
    const int n = size_ > 0 ? size_ : std::min<int>(b, kMaxFileSize);
    // Fewer than two columns cannot hold a mapping.
    if (columnCount.value() < 2) return false;
    rebuildMapping(n);
    if (records_.size() == 0) return false;
    const float rate = sampleRate.value() > 0 ? sampleRate.value() : 44100.0f;
    // k = round(rate / 2N), and k + 1 frames always make the accumulate fade in moveValues
    // complete, so the scale is exactly 1 / frames: at 44100 Hz and N = 2048, k is 11 and frames_
    // 12. The count never drops below 9.
    const int k = int(std::lround(0.5 * double(rate) / double(size_)));
    frames_ = std::max(k + 1, 9);
    const float floorDb = floorLevel.value();
    const float s = octavesPerColumn(), c1k = column1k();
    std::int64_t firstUnused = 0;
    for (Record& r : records_) {
        // The record's frequency lastBin * rate / N, times b / fileRate: with N = 2048 at 48000 Hz
        // and a 4096-point file at 44100 Hz, bin 100 (2343.75 Hz) lands at position 217.7.
        const double p = double(r.lastBin) * double(b) * double(rate) / (double(size_) * double(fileRate));
        const double fp = std::floor(p);
        float value;
        if (fp >= double(levelsCount)) {
            value = floorDb;
        } else {
            const std::int64_t i0 = std::int64_t(fp);
            // Where records are denser than the file's levels the position falls on a level
            // already used, and the value is interpolated toward the next level. Otherwise the
            // value is the maximum of every unused level up to the position, so peaks between
            // sparse records are kept.
            if (i0 < firstUnused) {
                const std::int64_t i1 = std::min<std::int64_t>(i0 + 1, levelsCount - 1);
                const float f = float(p - fp);
                value = levels[std::size_t(i0)] + (levels[std::size_t(i1)] - levels[std::size_t(i0)]) * f;
            } else {
                value = levels[std::size_t(firstUnused)];
                for (std::int64_t i = firstUnused + 1; i <= i0; ++i)
                    value = std::max(value, levels[std::size_t(i)]);
                firstUnused = i0 + 1;
            }
            // Removes the file's tilt and applies the presenter's tilt, both zero at 1 kHz.
            value += (tilt.value() - fileTilt) * s * (float(r.column) - c1k);
        }
        r.current = value;
        // In accumulate mode the target is the sum that averages to the value (without the tilt, which
        // the average adds again).
        r.target =
            accumulate.value() ? float(frames_) * std::pow(10.0f, (value - tiltAt(r.column)) / 20.0f) : value;
    }
    // Recording stops so that new frames do not overwrite the loaded reference.
    live.assign(false);
    computeOutput();
    return true;
}

// --- Changes ---

void SpectrumPresenter::propertyChanged(AbstractProperty* which) {
    // These change the column-to-bin mapping, which is rebuilt on the next update, setAnalysisSize
    // or load.
    if (which == &columnCount || which == &highestOctave || which == &lowestOctave || which == &sampleRate) {
        mappingDirty_ = true;
    } else if (which == &accumulate) {
        // A switch in either direction starts a new measurement: the frame count and every record
        // return to their start values.
        frames_ = 0;
        restartRecords();
    }
}

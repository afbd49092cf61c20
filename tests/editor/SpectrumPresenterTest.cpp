#include "editor/SpectrumPresenter.h"
#include "framework/SpectrumSource.h"
#include "presets/BinaryDataWriter.h"
#include "presets/ByteStream.h"
#include "tests/support/ScratchFolder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// An analyser output: n-point magnitudes set by the test, one frame per push.
struct FakeSource : SpectrumSource {
    explicit FakeSource(int n) : n(n), bins(std::size_t(n / 2 + 1), 0.0f) {}
    void lock() override {}
    void unlock() override {}
    const float* data() const override { return bins.data(); }
    int32_t size() const override { return n; }
    int32_t frameCounter() const override { return frames; }
    // A new frame with every bin at magnitude m.
    void push(float m) {
        std::fill(bins.begin(), bins.end(), m);
        ++frames;
    }
    int n;
    std::vector<float> bins;
    int32_t frames = 0;
};

// A presenter of 200 columns over 20 Hz .. 20 kHz at 44.1 kHz, floor -60 dB.
struct Fixture {
    SpectrumPresenter p;
    explicit Fixture(int columns = 200) { p.columnCount.assign(columns); }
    float first() const { return p.records().front().current; }
    // Updates every 10 ms for ms milliseconds.
    void run(FakeSource* source, int ms, bool frames = false, float m = 0) {
        for (int t = 0; t < ms; t += 10) {
            if (frames) source->push(m);
            p.update(source, 10);
        }
    }
};

TEST(SpectrumPresenter, OneRecordPerDistinctBin) {
    for (int n : {1024, 8192}) {
        Fixture f(300);
        FakeSource s(n);
        f.p.update(&s, 0);
        const auto& r = f.p.records();
        ASSERT_GE(r.size(), 4u);
        // Column i belongs to the last record at or before it, and that record holds column i's bin.
        std::size_t j = 0;
        for (int i = 0; i < 300; ++i) {
            while (j + 1 < r.size() && r[j + 1].column <= i)
                ++j;
            const float o = 4.321928f + float(i) * (14.287712f - 4.321928f) / 299.0f;
            const int bin = std::min(int(std::floor(double(n) * std::exp2(double(o)) / 44100.0)), n / 2 - 1);
            EXPECT_EQ(r[j].lastBin, bin) << n << " column " << i;
            if (j + 1 < r.size()) {
                EXPECT_LT(r[j].lastBin, r[j + 1].lastBin);
            }
        }
        EXPECT_EQ(r.front().column, 0);
    }
}

TEST(SpectrumPresenter, RecordsTakeTheLoudestOfTheirBins) {
    Fixture f(300);
    FakeSource s(1024);
    f.p.attackTime.assign(0); // follow at once
    s.push(0);
    const auto& r = f.p.records();
    f.p.update(&s, 0);
    // A peak at the bin just before a record's own bin still belongs to that record.
    const std::size_t j = r.size() / 2;
    s.bins.assign(s.bins.size(), 0.0f);
    s.bins[std::size_t(r[j - 1].lastBin + 1)] = 1.0f;
    ++s.frames;
    f.p.update(&s, 10);
    EXPECT_NEAR(r[j].current, 0.0f + f.p.tilt.value(), 1e-4);
    EXPECT_FLOAT_EQ(r[j - 1].current, -60.0f);
}

TEST(SpectrumPresenter, AttackAndReleaseBallistics) {
    Fixture f;
    FakeSource s(2048); // attack time A = a_t at N = 2048, 44.1 kHz
    f.p.update(&s, 0);
    EXPECT_FLOAT_EQ(f.first(), -60.0f);
    // 0 dB arrives: in one attack time (25 ms) 90 % of the way.
    s.push(1.0f);
    f.p.update(&s, 25);
    EXPECT_NEAR(f.first(), -6.0f, 1e-3);
    f.run(&s, 200);
    EXPECT_NEAR(f.first(), 0.0f, 1e-3);
    // Silence: 90 % of the fall in one release time (2 s).
    s.push(0.0f);
    f.p.update(&s, 2000);
    EXPECT_NEAR(f.first(), -54.0f, 1e-3);
}

TEST(SpectrumPresenter, HoldStopsTheFallAndReleasesGradually) {
    Fixture f;
    FakeSource s(2048);
    f.p.releaseTime.assign(0.5f);
    f.run(&s, 300, true, 1.0f);
    f.p.hold.assign(true);
    f.run(&s, 360, true, 0.0f); // falling slower and slower while the hold factor goes to 0
    EXPECT_FLOAT_EQ(f.p.holdFactor(), 0.0f);
    const float held = f.first();
    EXPECT_GT(held, -60.0f);
    f.run(&s, 500, true, 0.0f);
    EXPECT_FLOAT_EQ(f.first(), held);
    // Rising still works while held.
    f.run(&s, 100, true, 1.0f);
    EXPECT_NEAR(f.first(), 0.0f, 0.01);
    // Released: the factor climbs over 1 s.
    f.p.hold.assign(false);
    f.run(&s, 500, true, 0.0f);
    EXPECT_NEAR(f.p.holdFactor(), 0.5f, 1e-3);
    EXPECT_LT(f.first(), -1.0f);
}

TEST(SpectrumPresenter, AStalledSourceFallsToTheFloor) {
    for (int n : {1024, 8192, 16384}) {
        Fixture f;
        FakeSource s(n);
        f.p.releaseTime.assign(0); // fall at once when the target drops
        f.p.attackTime.assign(0);
        f.run(&s, 100, true, 1.0f);
        f.run(&s, 550);
        EXPECT_NEAR(f.first(), 0.0f, 1e-3) << n;
        f.run(&s, 10);
        if (n <= 8192) {
            EXPECT_FLOAT_EQ(f.first(), -60.0f) << n; // more than 555 ms
        }
        f.run(&s, 1000);
        EXPECT_FLOAT_EQ(f.first(), -60.0f) << n;
    }
}

TEST(SpectrumPresenter, GrabbedColumnsMoveSlower) {
    Fixture f(200);
    FakeSource s(2048);
    f.p.grabColumn.assign(100);
    f.p.attackHold.assign(1.0f);
    s.push(1.0f);
    f.p.update(&s, 10);
    const auto& r = f.p.records();
    for (const auto& rec : r) {
        const float e = std::max(std::fabs(float(rec.column - 100)) - 4.0f, 0.0f);
        if (e == 0) {
            EXPECT_FLOAT_EQ(rec.current, -60.0f) << rec.column;
        } else if (e >= 20) {
            EXPECT_GT(rec.current, -59.0f) << rec.column;
        }
    }
}

TEST(SpectrumPresenter, AccumulateAveragesEveryFrame) {
    Fixture f;
    FakeSource s(2048);
    f.p.accumulate.assign(true);
    // After 12 frames N n 2 / rate > 1: the plain average of 0.5 and 1.0.
    for (int i = 0; i < 12; ++i) {
        s.push(i % 2 ? 1.0f : 0.5f);
        f.p.update(&s, 10);
    }
    EXPECT_EQ(f.p.measurementCount(), 12);
    EXPECT_NEAR(f.first(), 20.0f * std::log10(0.75f), 1e-3);
    // Silent frames do not count, but they do add to the sum.
    s.push(0.0f);
    f.p.update(&s, 10);
    EXPECT_EQ(f.p.measurementCount(), 12);
    // Early on the average ramps up: two frames of 1.0 show 2 x 2048 x 2 / 44100 of the level.
    f.p.accumulate.assign(false);
    f.p.accumulate.assign(true);
    EXPECT_EQ(f.p.measurementCount(), 0);
    for (int i = 0; i < 2; ++i) {
        s.push(1.0f);
        f.p.update(&s, 10);
    }
    EXPECT_NEAR(f.first(), 20.0f * std::log10(2.0f * 2048 * 2 / 44100.0f), 1e-3);
}

TEST(SpectrumPresenter, OutputFollowsTheRecordsSmoothly) {
    Fixture f(200);
    FakeSource s(8192);
    f.p.attackTime.assign(0);
    const std::vector<float> k = f.p.kernel();
    ASSERT_EQ(k.size(), 3u);
    EXPECT_NEAR(k[0], 0.25f, 1e-6);
    EXPECT_NEAR(k[1], 0.5f, 1e-6);
    EXPECT_NEAR(k[2], 0.25f, 1e-6);
    f.run(&s, 10, true, 0.1f);
    // A flat spectrum stays flat (the last record's run beyond it is at the floor).
    const float* out = f.p.output();
    for (int x = 0; x < 190; ++x)
        EXPECT_NEAR(out[x], -20.0f, 1e-3) << x;
    // Fewer than four records: all at the floor.
    Fixture tiny(3);
    tiny.run(&s, 10, true, 0.1f);
    EXPECT_FLOAT_EQ(tiny.p.output()[1], -60.0f);
}

// --- Reference file ---

std::vector<std::uint8_t> saved(const SpectrumPresenter& p) {
    MemoryOutputStream out;
    EXPECT_TRUE(p.save(out));
    return out.bytes();
}

bool load(SpectrumPresenter& p, const std::vector<std::uint8_t>& bytes) {
    MemoryInputStream in(bytes.data(), bytes.size());
    return p.load(in);
}

// A presenter with a measured, uneven spectrum at N = 4096.
void measure(SpectrumPresenter& p, float tilt) {
    FakeSource s(4096);
    p.tilt.assign(tilt);
    p.attackTime.assign(0);
    for (std::size_t i = 0; i < s.bins.size(); ++i)
        s.bins[i] = 0.01f + 0.5f * float((i * 7919) % 13) / 13.0f;
    ++s.frames;
    p.update(&s, 10);
}

TEST(SpectrumReferenceFile, RoundTripReproducesEveryRecord) {
    for (float tilt : {0.0f, 4.5f}) {
        Fixture a(250), b(250);
        measure(a.p, tilt);
        const std::vector<std::uint8_t> bytes = saved(a.p);
        ASSERT_EQ(bytes.size(), 12u + 2u * 4096u + 8u);
        EXPECT_EQ(std::memcmp(bytes.data(), "MVSP\x03\0\0\0\0\x10\0\0", 12), 0);
        b.p.tilt.assign(tilt);
        b.p.setAnalysisSize(4096);
        ASSERT_TRUE(load(b.p, bytes));
        ASSERT_EQ(a.p.records().size(), b.p.records().size());
        for (std::size_t j = 0; j < a.p.records().size(); ++j)
            EXPECT_NEAR(b.p.records()[j].current, a.p.records()[j].current, 1e-4) << j;
        EXPECT_FALSE(b.p.live.value());
        EXPECT_GE(b.p.measurementCount(), 9);
    }
}

TEST(SpectrumReferenceFile, SavesAndLoadsFiles) {
    vireo_test::ScratchFolder folder;
    Fixture a(250), b(250);
    measure(a.p, 0);
    const std::string path = folder / "Reference.spectrum";
    ASSERT_TRUE(a.p.save(path));
    b.p.setAnalysisSize(4096);
    ASSERT_TRUE(b.p.load(path));
    EXPECT_NEAR(b.p.records()[40].current, a.p.records()[40].current, 1e-4);
    EXPECT_FALSE(b.p.load(folder / "Missing.spectrum"));
    EXPECT_FALSE(a.p.save(folder / "no/such/folder.spectrum"));
}

TEST(SpectrumReferenceFile, AccumulatedReferenceAveragesToTheFile) {
    Fixture a(250), b(250);
    measure(a.p, 0);
    b.p.accumulate.assign(true);
    b.p.setAnalysisSize(4096);
    ASSERT_TRUE(load(b.p, saved(a.p)));
    b.p.update(nullptr, 10);
    for (std::size_t j = 0; j < a.p.records().size(); j += 17)
        EXPECT_NEAR(b.p.records()[j].current, a.p.records()[j].current, 1e-3) << j;
}

// A file of the given version, count and levels (written by hand).
std::vector<std::uint8_t> file(int version, int count, const std::vector<float>& levels, float rate = 44100,
                               float tilt = 0) {
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    w.writeTag("MVSP");
    w.writeInt(version);
    w.writeInt(count);
    for (float v : levels)
        w.writeFloat(v);
    if (version >= 2) w.writeFloat(rate);
    if (version >= 3) w.writeFloat(tilt);
    return out.bytes();
}

TEST(SpectrumReferenceFile, VersionOneTakesTheCurrentRateAndTilt) {
    Fixture f(250);
    f.p.setAnalysisSize(1024);
    f.p.tilt.assign(3.0f);
    f.p.sampleRate.assign(48000.0f);
    ASSERT_TRUE(load(f.p, file(1, 1024, std::vector<float>(512, -20.0f))));
    // Same rate and tilt as the presenter: no stretching and no re-tilt.
    for (const auto& r : f.p.records())
        EXPECT_FLOAT_EQ(r.current, -20.0f) << r.column;
}

TEST(SpectrumReferenceFile, BadFilesFailAndChangeNothing) {
    std::vector<std::uint8_t> good = file(3, 1024, std::vector<float>(512, -20.0f));
    std::vector<float> withNaN(512, -20.0f);
    withNaN[100] = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] = 'X';
    const std::vector<std::vector<std::uint8_t>> bad{
        file(3, 0, {}),                                       // count 0
        file(3, -4096, {}),                                   // negative count
        file(3, 1 << 30, std::vector<float>(16, 0.0f)),       // absurd count, few bytes
        file(3, 1024, std::vector<float>(511, -20.0f)),       // one level short
        file(3, 1024, withNaN),                               // not a number
        file(3, 1024, std::vector<float>(512, -20.0f), 0.0f), // no sample rate
        file(3, 1024, std::vector<float>(512, -20.0f), 44100, std::numeric_limits<float>::infinity()),
        file(0, 1024, std::vector<float>(512, -20.0f)), // no such version
        std::vector<std::uint8_t>(good.begin(), good.begin() + 10),
        std::vector<std::uint8_t>(good.begin(), good.end() - 2),
        badMagic,
        {},
    };
    Fixture f(250);
    measure(f.p, 0);
    const std::vector<SpectrumPresenter::Record> before = f.p.records();
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(load(f.p, bad[i])) << i;
        ASSERT_EQ(f.p.records().size(), before.size());
        for (std::size_t j = 0; j < before.size(); ++j)
            ASSERT_EQ(f.p.records()[j].current, before[j].current) << i;
        EXPECT_TRUE(f.p.live.value());
    }
    EXPECT_TRUE(load(f.p, good));
    // Nothing to save without a mapping.
    SpectrumPresenter empty;
    MemoryOutputStream out;
    EXPECT_FALSE(empty.save(out));
}

} // namespace

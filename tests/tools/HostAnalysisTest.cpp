// vireo-host's measurements around a plug-in: spectra as CSV, EQ match against a reference file and
// the output level meter.

#include "tools/host/HostAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/tools/HostCommandTestSupport.h"
#include "tools/host/AudioFile.h"

namespace {

// Path of the small test plug-in, supplied by the build through a macro; it is the first argument
// of every command in this file.
const std::string kFixture = VIREO_FIXTURE_PLUGIN;

using vireo_test::contains;
using vireo_test::run;

// Each test gets its own scratch folder; file() turns a name into a path inside it, and the folder
// is removed after the test.
class HostAnalysisTest : public vireo_test::HostCommandScratchTest {};

// White noise through a one-pole lowpass (about 6 dB/octave above `hz`) when hz > 0.
AudioBuffer colouredNoise(double seconds, double hz, uint64_t seed) {
    // One channel at 48 kHz, noise peaking at -6 dB, repeatable for a given seed; a duration of
    // 2.0 s gives 96000 frames.
    AudioBuffer b = signals::noise(1, size_t(seconds * 48000.0), 48000.0, -6.0, seed);
    if (hz > 0.0) {
        // Pole coefficient of the lowpass: for hz = 800, a = exp(-2π·800/48000) ≈ 0.9006, so each
        // output keeps about 90% of the previous one and takes 10% of the new sample. The gain at
        // 0 Hz is (1 - a)/(1 - a) = 1, so only the highs lose level.
        const double a = std::exp(-2.0 * M_PI * hz / 48000.0);
        double y = 0.0;
        // Filters in place, carrying the running output y in double precision from sample to
        // sample.
        for (float& x : b.channels[0]) {
            y = (1.0 - a) * x + a * y;
            x = float(y);
        }
    }
    return b;
}

} // namespace

// Every case is a usage error: exit code 2 and the reason on the error stream. A valid combination
// is then parsed directly, to check the fields the options land in.
TEST_F(HostAnalysisTest, OptionsNeedAudioAndAMatch) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{kFixture, "--analyse", "x.csv"}, "--analyse, --match and --meter need --input or --signal"},
        {{kFixture, "--meter"}, "--analyse, --match and --meter need --input or --signal"},
        {{kFixture, "--signal", "noise", "--apply-match"}, "--apply-match and --match-bands need --match"},
        {{kFixture, "--signal", "noise", "--match", "r.wav", "--match-bands", "25"},
         "--match-bands must be 1 to 24"},
        {{kFixture, "--signal", "noise", "--meter", "0"}, "--meter expects an interval of 1 to 60000 ms"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    HostCommandOptions o;
    std::string error;
    ASSERT_TRUE(HostCommand::parse({kFixture, "--signal", "sine", "--meter", "50", "--match", "r.wav",
                                    "--match-bands", "3", "--apply-match"},
                                   o, error))
        << error;
    // A single --meter 50 both turns the meter on and sets its interval in milliseconds.
    EXPECT_TRUE(o.meter);
    EXPECT_EQ(o.meterIntervalMs, 50u);
    EXPECT_EQ(o.matchBands, 3u);
    EXPECT_TRUE(o.applyMatch);
}

// A 3 kHz sine at -6 dB through the plug-in with its Gain at -12 dB. The CSV has 4097 rows, which
// is 8192/2 + 1, the bins of an 8192-point transform.
TEST_F(HostAnalysisTest, AnalyseWritesThePreAndPostSpectraAsCsv) {
    const std::string csv = file("spectra.csv");
    const auto r = run({kFixture, "--signal", "sine", "--freq", "3000", "--level", "-6", "--seconds", "0.5",
                        "--set", "Gain=-12.00 dB", "--analyse", csv});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "4097 bins")) << r.out;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "frequency_hz,pre_db,post_db,sidechain_db");
    int lines = 0;
    // Tracks the row with the loudest pre spectrum and takes post from that same row, so the gain
    // is read at the sine's bin.
    double bestPre = -1e9, bestPost = -1e9, bestHz = 0.0;
    while (std::getline(in, line)) {
        ++lines;
        double hz, pre, post, side;
        // Each row must hold exactly four comma-separated numbers, and none may be infinite or
        // NaN, even in empty bins.
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &hz, &pre, &post, &side), 4) << line;
        ASSERT_TRUE(std::isfinite(pre) && std::isfinite(post) && std::isfinite(side));
        if (pre > bestPre) {
            bestPre = pre;
            bestPost = post;
            bestHz = hz;
        }
        // Without a side-chain signal every sidechain value is exactly -200 dB.
        EXPECT_EQ(side, -200.0); // no side-chain: silence
    }
    EXPECT_EQ(lines, 4097);
    // One bin of tolerance: 48000/8192 ≈ 5.86 Hz.
    EXPECT_NEAR(bestHz, 3000.0, 48000.0 / 8192.0);
    EXPECT_NEAR(bestPre, -6.0, 0.7); // a sine shows its amplitude (within the window's scalloping)
    // The -12 dB Gain shows as post minus pre at the peak bin, within 0.1 dB.
    EXPECT_NEAR(bestPost - bestPre, -12.0, 0.1);
}

// measure() takes three buffer pointers and fills the matching three spectra. Only the first is
// given, and only the first spectra are compared. The input is flat white noise; the reference is
// other noise lowpassed at 800 Hz, so the match has to cut the highs.
TEST_F(HostAnalysisTest, MatchFindsBandsThatShrinkTheDifferenceToTheReference) {
    std::array<hostanalysis::Spectrum, 3> in, ref;
    std::string error;
    const AudioBuffer input = colouredNoise(2.0, 0.0, 1), reference = colouredNoise(2.0, 800.0, 2);
    ASSERT_TRUE(hostanalysis::measure({&input, nullptr, nullptr}, 48000.0, in, error)) << error;
    ASSERT_TRUE(hostanalysis::measure({&reference, nullptr, nullptr}, 48000.0, ref, error)) << error;
    hostanalysis::MatchOutcome m;
    ASSERT_TRUE(hostanalysis::match(in[0], ref[0], 4, m, error)) << error;
    EXPECT_GE(m.bands.size(), 1u);
    EXPECT_LE(m.bands.size(), 4u);
    // Before matching, the spectra differ by more than 5 dB RMS; with at most 4 bands, the match
    // must remove at least 60% of that.
    EXPECT_GT(m.rmsBeforeDb, 5.0);
    EXPECT_LT(m.rmsAfterDb, 0.4 * m.rmsBeforeDb);
    std::ostringstream text;
    hostanalysis::printMatch(text, m, "ref.wav");
    EXPECT_TRUE(contains(text.str(), "EQ match against ref.wav")) << text.str();
    // The first band becomes seven named parameters of band number 3; the last of them is "Band 3
    // State" with plain value 1.
    const auto params = hostanalysis::bandParameters(3, m.bands[0]);
    ASSERT_EQ(params.size(), 7u);
    EXPECT_EQ(params.back().first, "Band 3 State");
    EXPECT_EQ(params.back().second, 1.0);
}

// Each unusable reference ends the run with code 1, a run-time failure, unlike the parse errors
// above, which give code 2.
TEST_F(HostAnalysisTest, UnusableReferencesAreRefusedWithAMessage) {
    const AudioBuffer input = colouredNoise(1.0, 0.0, 1);
    const std::string silent = file("silent.wav"), shortFile = file("short.wav");
    std::string error;
    // Two channels of one second of zeros.
    ASSERT_TRUE(AudioFile::write(silent, AudioBuffer(2, 48000, 48000.0), error)) << error;
    // 0.1 s is 4800 frames, which the analysis refuses as too short for a spectrum.
    ASSERT_TRUE(AudioFile::write(shortFile, colouredNoise(0.1, 0.0, 3), error)) << error;
    struct Case {
        std::string reference;
        const char* message;
    };
    const Case cases[] = {
        {silent, "the reference spectrum cannot be used: the reference is silent"},
        {shortFile, "the reference spectrum cannot be used: the audio is too short for a spectrum"},
        {file("missing.wav"), "cannot read audio file"},
    };
    for (const auto& c : cases) {
        const auto r = run({kFixture, "--signal", "noise", "--match", c.reference});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    // A plug-in without band parameters cannot take the bands.
    const std::string reference = file("reference.wav");
    ASSERT_TRUE(AudioFile::write(reference, colouredNoise(1.0, 500.0, 4), error)) << error;
    const auto r =
        run({kFixture, "--signal", "noise", "--match", reference, "--match-bands", "2", "--apply-match"});
    // The reference itself is usable here; the run fails only when the bands are applied.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "the plug-in has no band parameters to apply EQ match to")) << r.err;
}

// One second of a -6 dB sine on both channels, then silence up to four seconds. Each channel shows
// fast / peak hold / maximum.
TEST_F(HostAnalysisTest, MeterPrintsFastPeakHoldAndMaximumOverTime) {
    AudioBuffer audio = signals::sine(2, 48000, 48000.0, 1000.0, -6.0);
    for (auto& c : audio.channels)
        c.resize(48000 * 4, 0.0f); // then three seconds of silence
    std::ostringstream out;
    hostanalysis::printMeter(out, audio, 500);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Metering every 500 ms over 4 s gives eight rows, lines[1] (0.500) to lines[8] (4.000), after
    // one leading line.
    ASSERT_EQ(lines.size(), 9u) << out.str();
    EXPECT_TRUE(
        contains(lines[1], "0.500\tL -6.0 / -6.0 / -6.0\tR -6.0 / -6.0 / -6.0\tall -6.0 / -6.0 / -6.0"))
        << lines[1];
    // Collections every 500 ms: the fast value falls 40 dB/s once past its 50 ms hold (20 dB per
    // collection from 1.5 s on); the peak hold, set at the 0.5 s collection (an equal level does not
    // restart it), holds 2 s and then falls 15 dB/s (7.5 dB per collection from 3.0 s on).
    EXPECT_TRUE(contains(lines[6], "3.000\tL -86.0 / -13.5 / -6.0")) << lines[6];
    // The fast value is -6 at 1.0 s, then 20 dB lower per row: -26, -46, -66, -86 at 3.0 s, -126
    // at 4.0 s. The peak hold stays at -6 through 2.5 s, then -13.5, -21, -28.5. The maximum never
    // leaves -6.
    EXPECT_TRUE(contains(lines[8], "4.000\tL -126.0 / -28.5 / -6.0")) << lines[8];
}

/*
 * Checks the host's test-signal generators and its float WAV file round trip. For each generator,
 * the peak and RMS levels that signals::measure reports must equal their analytic values. Noise
 * must repeat for the same seed and differ between seeds and between channels. Zero crossings must
 * show the log sweep rising. A float WAV written and read back must return the same samples and
 * rate, and reading a missing file or writing an empty buffer must fail.
 */
#include "tools/host/Signals.h"
#include "tools/host/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

// An impulse is one sample in 100 frames, so its RMS is 10·log10(1/100) = 20 dB below its peak.
// The sweep, like the sine, sits 3.01 dB below its peak. Silence reports -999 with zero tolerance,
// so it must match exactly.
TEST(Signals, LevelsMatchTheRequestedSignal) {
    struct Case {
        const char* name;
        AudioBuffer buffer;
        double peakDb, rmsDb, tolerance;
    } cases[] = {
        // A full-period sine: RMS 3.01 dB below its peak.
        {"sine", signals::sine(2, 48000, 48000.0, 1000.0, -6.0), -6.0, -9.0103, 0.01},
        {"impulse", signals::impulse(1, 100, 48000.0, -3.0), -3.0, -3.0 - 20.0, 0.01},
        // Uniform noise: RMS = peak / sqrt(3), 4.77 dB lower.
        {"noise", signals::noise(2, 96000, 48000.0, -10.0, 3), -10.0, -14.77, 0.05},
        {"sweep", signals::logSweep(1, 48000, 48000.0, 20.0, 20000.0, -1.0), -1.0, -4.01, 0.05},
        {"silence", AudioBuffer(2, 64, 48000.0), -999.0, -999.0, 0.0},
    };
    for (const auto& c : cases) {
        const LevelStats l = signals::measure(c.buffer);
        EXPECT_NEAR(l.peakDb, c.peakDb, c.tolerance) << c.name;
        EXPECT_NEAR(l.rmsDb, c.rmsDb, c.tolerance) << c.name;
    }
}

TEST(Signals, NoiseIsSeededAndSweepRisesInFrequency) {
    EXPECT_EQ(signals::noise(1, 256, 48000.0, 0.0, 5).channels,
              signals::noise(1, 256, 48000.0, 0.0, 5).channels);
    EXPECT_NE(signals::noise(1, 256, 48000.0, 0.0, 5).channels,
              signals::noise(1, 256, 48000.0, 0.0, 6).channels);
    const auto n = signals::noise(2, 256, 48000.0, 0.0, 5);
    EXPECT_NE(n.channels[0], n.channels[1]);

    // Count zero crossings in the first and the last tenth: the sweep goes 100 Hz -> 10 kHz.
    const auto s = signals::logSweep(1, 48000, 48000.0, 100.0, 10000.0, 0.0).channels[0];
    // Counts sign changes between neighbouring samples. A tone of f Hz crosses about 2f times per
    // second, so the first tenth (100 to 158 Hz) gives about 25 crossings, and the last tenth (6.3
    // to 10 kHz) about 1600.
    auto crossings = [&](size_t from, size_t to) {
        int count = 0;
        for (size_t i = from + 1; i < to; ++i)
            count += (s[i - 1] < 0.0f) != (s[i] < 0.0f);
        return count;
    };
    EXPECT_LT(crossings(0, 4800), 60);
    EXPECT_GT(crossings(43200, 48000), 1000);
}

TEST(AudioFile, FloatWavRoundTripsExactly) {
    // The process id in the name keeps test runs in parallel from sharing one file.
    const auto path =
        (std::filesystem::temp_directory_path() / ("vireo-audiofile-" + std::to_string(::getpid()) + ".wav"))
            .string();
    // A 96 kHz rate, to show that a rate other than 48 kHz survives the round trip.
    const AudioBuffer original = signals::noise(2, 1000, 96000.0, -3.0, 9);
    std::string error;
    ASSERT_TRUE(AudioFile::write(path, original, error)) << error;
    AudioBuffer back;
    ASSERT_TRUE(AudioFile::read(path, back, error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(back.sampleRate, 96000.0);
    EXPECT_EQ(back.channels, original.channels);

    // A failed read must name the path in its error text.
    EXPECT_FALSE(AudioFile::read("/nonexistent/file.wav", back, error));
    EXPECT_NE(error.find("/nonexistent/file.wav"), std::string::npos);
    // An AudioBuffer with no channels cannot be written.
    EXPECT_FALSE(AudioFile::write(path, AudioBuffer(), error));
}

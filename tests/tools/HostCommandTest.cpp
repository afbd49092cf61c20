/*
 * Runs the command-line host in-process, against the small test plug-in and against the built
 * product module, and checks exit codes, printed text and the files written. Usage errors found
 * while parsing exit with 2; failures while loading, processing, reading or writing exit with 1.
 * Each test writes into its own scratch folder through file(). The product module covers what the
 * test plug-in cannot: state saved and restored byte for byte, state and preset files that fail,
 * the preset indexer and a preset it finds, and the demo band settings measured on a tone's peak.
 */
#include "base/Platform.h"
#include "tests/tools/HostCommandTestSupport.h"
#include "tools/host/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// Path of the small test plug-in, supplied by the build through a macro.
const std::string kFixture = VIREO_FIXTURE_PLUGIN;

using vireo_test::contains;
using vireo_test::run;

// Each test gets a scratch folder through file(), removed afterwards.
class HostCommandTest : public vireo_test::HostCommandScratchTest {};

// Whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The product itself, for the options that need its state, presets and preset indexer.
const std::string kVireo = std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";

} // namespace

// --params 1 lists only the first parameter, Gain, so Sidechain, the second, must not appear.
TEST_F(HostCommandTest, InfoAndParamsDescribeThePlugIn) {
    const auto r = run({kFixture, "--info", "--params"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* part :
         {"Fixture Gain", "audio-effect", "Main In: 2 ch, stereo, main", "Sidechain In", "[0] Mono",
          "[1] Stereo", "Notes: clap,midi, prefers midi", "Gain\tMain", "0.00 dB", "Sidechain\tMain", "Off"})
        EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;

    const auto first = run({kFixture, "--params", "1"});
    ASSERT_EQ(first.code, 0);
    EXPECT_TRUE(contains(first.out, "first 1"));
    EXPECT_FALSE(contains(first.out, "Sidechain"));
}

// 0.05 s at 48 kHz is 2400 frames, which with blocks of 128 makes 18.75, so 19 blocks with a
// partial last one. The automation at offset 100 lies inside the first block. -6 dB is a factor of
// 0.5012, -20 dB a factor of 0.1.
TEST_F(HostCommandTest, ProcessesASignalWithSettingsAndAutomation) {
    const std::string out = file("out.wav");
    const auto r = run({kFixture, "--signal", "sine", "--seconds", "0.05", "--level", "-6", "--set",
                        "Gain=-6 dB", "--automate", "Gain@100=-20", "--block", "128", "--output", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "set Gain = -6.00 dB"));
    EXPECT_TRUE(contains(r.out, "latency: 4 samples"));
    EXPECT_TRUE(contains(r.out, "input:     peak -6.0"));
    EXPECT_TRUE(contains(r.out, "process: 19 blocks"));
    EXPECT_TRUE(contains(r.out, "ns/frame"));

    AudioBuffer written;
    std::string error;
    ASSERT_TRUE(AudioFile::read(out, written, error)) << error;
    ASSERT_EQ(written.channelCount(), 2u);
    ASSERT_EQ(written.frames(), 2400u);
    // -6 dB set before processing, -20 dB from frame 100 on; the sine arrives 4 samples late.
    const double w = 2.0 * M_PI * 1000.0 / 48000.0, amp = std::pow(10.0, -6.0 / 20.0);
    // Frames 50 and 99 come before the automation point and carry the -6 dB gain. With the
    // 4-sample delay, n = 50 expects 0.5012·sin(w·46)·0.5012. Frames 100 and 1000 carry the factor
    // 0.1.
    for (size_t n : {50, 99})
        EXPECT_NEAR(written.channels[0][n], amp * std::sin(w * (n - 4.0)) * 0.5012, 1e-4);
    for (size_t n : {100, 1000})
        EXPECT_NEAR(written.channels[1][n], amp * std::sin(w * (n - 4.0)) * 0.1, 1e-4);
}

// A one-channel file runs the plug-in in its mono configuration, and the output keeps one channel.
// The block option 1-97 is a range of block sizes.
TEST_F(HostCommandTest, MonoFileInputSelectsTheMonoConfiguration) {
    const std::string in = file("in.wav"), out = file("out.flac");
    std::string error;
    ASSERT_TRUE(AudioFile::write(in, signals::impulse(1, 1000, 44100.0, -1.0), error)) << error;
    const auto r = run({kFixture, "--input", in, "--block", "1-97", "--output", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "rate 44100 Hz, 1 channel(s), 1000 frames, block 1-97"));

    AudioBuffer written;
    ASSERT_TRUE(AudioFile::read(out, written, error)) << error;
    ASSERT_EQ(written.channelCount(), 1u);
    // The impulse, delayed by the 4-sample latency, lands at frame 4 at -1 dB (0.891). The
    // tolerance allows for 24-bit quantisation, and frame 3 must still be exactly zero.
    EXPECT_NEAR(written.channels[0][4], std::pow(10.0, -1.0 / 20.0), 1e-4); // 24-bit FLAC
    EXPECT_EQ(written.channels[0][3], 0.0f);
}

// Code 2 for errors in the options themselves, code 1 for what fails once they are used: a missing
// or entry-less module, unknown names or values, automation past the first block (offset 300 with
// blocks of 256), and unreadable or unwritable files.
TEST_F(HostCommandTest, FailuresExitNonZeroWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"/nonexistent/missing.clap", "--info"}, 1, "not found"},
        {{VIREO_NOENTRY_PLUGIN, "--info"}, 1, "no clap_entry"},
        {{kFixture, "--set", "Volume=3"}, 1, "unknown parameter name 'Volume'"},
        {{kFixture, "--set", "Gain=loud"}, 1, "does not accept the text 'loud'"},
        {{kFixture, "--signal", "sine", "--automate", "Gain@300=-3", "--block", "256"},
         1,
         "outside the first block"},
        {{kFixture, "--input", "/nonexistent/in.wav"}, 1, "cannot read audio file"},
        {{kFixture, "--signal", "sine", "--rate", "48000", "--output", "/nonexistent/dir/o.wav"},
         1,
         "cannot write"},
        {{}, 2, "no plug-in given"},
        {{kFixture, "--bogus"}, 2, "unknown option '--bogus'"},
        {{kFixture, "--block"}, 2, "needs a value"},
        {{kFixture, "--signal", "sine", "--block", "0"}, 2, "--block expects"},
        {{kFixture, "--signal", "sine", "--block", "9-3"}, 2, "--block expects"},
        {{kFixture, "--signal", "square"}, 2, "unknown signal"},
        {{kFixture, "--signal", "sine", "--channels", "3"}, 2, "--channels must be 1 or 2"},
        {{kFixture, "--seconds", "-1"}, 2, "positive number"},
        {{kFixture, "--output", "x.wav"}, 2, "need --input or --signal"},
        {{kFixture, "--set", "Gain"}, 2, "NAME=TEXT"},
        {{kFixture, "--automate", "Gain=3"}, 2, "NAME@OFFSET=TEXT"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << "expected '" << c.message << "' in: " << r.err;
    }
}

// A state saved after a setting, loaded and saved again, must match byte for byte. A state saved
// without the setting must differ, so the setting is really in the file.
TEST_F(HostCommandTest, StateSavedAfterSettingsRestoresAndReSavesIdentically) {
    const std::string first = file("first.state"), second = file("second.state"), plain = file("plain.state");
    auto r = run({kVireo, "--set", "Band 1 Gain=7.5", "--save-state", first});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "saved state " + first)) << r.out;
    r = run({kVireo, "--load-state", first, "--save-state", second});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "loaded state"));
    r = run({kVireo, "--save-state", plain});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(second), slurp(first));
    EXPECT_NE(slurp(plain), slurp(first));
    // The state file also restores before processing.
    r = run({kVireo, "--load-state", first, "--signal", "sine", "--seconds", "0.1"});
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(HostCommandTest, BadStateAndPresetFilesFailWithTheReason) {
    const std::string junk = file("junk.state");
    // The temporary stream is flushed and closed at the end of the statement, before any run reads
    // the file.
    std::ofstream(junk) << "this is no state block";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{kVireo, "--load-state", junk}, 1, "refused the state"},
        {{kVireo, "--load-state", file("missing.state")}, 1, "cannot open the state file"},
        {{kVireo, "--preset", file("missing.mvp")}, 1, "Incorrect file permissions or corrupt preset file."},
        {{kVireo, "--save-state", file("no-such-folder/x.state")}, 1, "cannot write the state file"},
        {{kVireo, "--preset"}, 2, "needs a value"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << "expected '" << c.message << "' in: " << r.err;
    }
}

// The index lists the one preset provider, its file type, its location and the factory presets.
// Then the full path of Phone.mvp is cut from the listing and loaded with --preset.
TEST_F(HostCommandTest, IndexListsTheProviderAndTheFactoryPresets) {
    const auto r = run({kVireo, "--index"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* part :
         {"Preset providers (1)", "Vireo 2 Preset Indexer [com.Morvek.preset-discovery.Vireo.2]",
          "file type: Morvek Preset (.mvp): Preset for a Morvek plugin",
          "location: Vireo Preset Folder [factory,user]", "Default Setting", "Boost High Side"})
        EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    // A preset the indexer found loads through --preset.
    const size_t at = r.out.find(Platform::pathSeparator + std::string("Phone.mvp"));
    ASSERT_NE(at, std::string::npos);
    // If the match sits on the first line, rfind gives npos, and npos + 1 wraps to 0, the start of
    // the text.
    const size_t start = r.out.rfind('\n', at) + 1;
    // With no newline after the match, the length is huge, and substr stops at the end of the
    // text.
    std::string path = r.out.substr(start, r.out.find('\n', at) - start);
    // The listing indents paths, so the leading spaces are stripped.
    path.erase(0, path.find_first_not_of(' '));
    const auto loaded = run({kVireo, "--preset", path});
    EXPECT_EQ(loaded.code, 0) << loaded.err;
    EXPECT_TRUE(contains(loaded.out, "loaded preset " + path));
}

namespace {

// The peak level in dBFS that the command printed for "input:" or "output:".
double printedPeak(const std::string& out, const std::string& which) {
    // If the label or the "peak " after it is missing, the result is NaN, and any difference taken
    // from it fails EXPECT_NEAR.
    const size_t at = out.find(which);
    if (at == std::string::npos) return NAN;
    const size_t peak = out.find("peak ", at);
    // stod reads the number after "peak " and ignores the text that follows it.
    return peak == std::string::npos ? NAN : std::stod(out.substr(peak + 5));
}

} // namespace

// The demo of scripts/main.sh and the README: band 1 of the default preset (an unused Low Cut) becomes a
// +6 dB Bell at 1 kHz, so a 1 kHz tone comes out 6 dB louder and a 100 Hz tone nearly unchanged.
TEST_F(HostCommandTest, TheDemoSettingsBoostABellAt1kHz) {
    const std::vector<std::string> demo = {"--set", "Band 1 State=Enabled",   "--set", "Band 1 Shape=Bell",
                                           "--set", "Band 1 Slope=12 dB/oct", "--set", "Band 1 Frequency=1k",
                                           "--set", "Band 1 Gain=+6 dB",      "--set", "Band 1 Q=1"};
    // 1 kHz sits at the centre of the +6 dB bell; 100 Hz lies far enough below it to stay within
    // 0.3 dB of no change. Both tones are at -12 dB, so the boosted peak stays below full scale.
    for (const auto& [hz, gain] : {std::pair<const char*, double>{"1000", 6.0}, {"100", 0.0}}) {
        std::vector<std::string> args = {kVireo, "--signal", "sine",  "--freq",  hz,   "--seconds",
                                         "0.5",  "--rate",   "48000", "--level", "-12"};
        args.insert(args.end(), demo.begin(), demo.end());
        const auto r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // The gain is measured as printed output peak minus printed input peak.
        EXPECT_NEAR(printedPeak(r.out, "output:") - printedPeak(r.out, "input:"), gain, 0.3) << hz << "\n"
                                                                                             << r.out;
    }
}

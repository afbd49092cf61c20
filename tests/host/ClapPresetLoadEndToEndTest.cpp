// The preset-load extension of the built plug-in through the headless host: preset files written by the
// preset code load into a running instance, the host hears "loaded" once or "on_error" with the reason,
// and locations the plug-in does not serve are refused without a word to the host.

#include "presets/ByteStream.h"
#include "presets/PresetFile.h"
#include "tests/presets/PresetTestInstance.h"
#include "tests/support/ScratchFolder.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

constexpr int kBand1State = 0, kBand1Frequency = 1, kBand1Gain = 2, kBand1Shape = 4;
constexpr int kAnalyzerRange = 180; // one of the analyser's interface settings

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ClapPresetLoadEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
        // The preset: band 1 a +9 dB bell at 2 kHz, and an analyser setting the instance must keep.
        float enabled = 0.0f;
        ASSERT_TRUE(preset.at(kBand1State).parseText("Enabled", enabled));
        preset.set(kBand1State, enabled);
        float bell = 0.0f;
        ASSERT_TRUE(preset.at(kBand1Shape).parseText("Bell", bell));
        preset.set(kBand1Shape, bell);
        preset.set(kBand1Frequency, std::log2(2000.0f));
        preset.set(kBand1Gain, 9.0f);
        preset.set(kAnalyzerRange, preset.at(kAnalyzerRange).maxPlain());
        ASSERT_NE(preset.plain(kAnalyzerRange), float(*session.paramValue(kAnalyzerRange)));
    }
    ClapHostSession session;
    PresetTestInstance preset;
    vireo_test::ScratchFolder folder;
};

} // namespace

TEST_F(ClapPresetLoadEndToEnd, BinaryAndTextPresetsLoadAndTheHostHearsOnce) {
    const std::string binary = folder / "Bright Bell.mvp";
    ASSERT_TRUE(PresetFile::writeFile(binary, preset.presetParameters(), 2));
    MemoryOutputStream text;
    preset.presetName = "Named In Text";
    ASSERT_TRUE(PresetFile::writeText(text, preset.presetParameters(), 2, true, &preset));
    const std::string textPath = folder / "As Text.mvp";
    writeBytes(textPath, text.bytes());

    for (const std::string& path : {binary, textPath}) {
        ClapHostSession s;
        ASSERT_TRUE(s.load(pluginPath())) << s.lastError();
        const double analyzerBefore = *s.paramValue(kAnalyzerRange);
        s.resetHookCounts();
        ASSERT_TRUE(s.loadPreset(path)) << s.lastError() << " " << s.lastPresetError();
        for (int id : {kBand1State, kBand1Frequency, kBand1Gain, kBand1Shape})
            EXPECT_FLOAT_EQ(float(*s.paramValue(clap_id(id))), preset.plain(id)) << path << " " << id;
        EXPECT_EQ(*s.paramValue(kAnalyzerRange), analyzerBefore) << "a preset never moves the analyser";
        const HostHookCounts hooks = s.hookCounts();
        EXPECT_EQ(hooks.presetLoaded, 1u) << path;
        EXPECT_EQ(hooks.presetLoadErrors, 0u);
        EXPECT_EQ(s.lastLoadedPreset(), path);
        EXPECT_GE(hooks.paramsRescan, 1u); // the host re-reads the values the preset changed

        // The loaded band reaches the audio.
        const AudioBuffer tone = signals::sine(2, 9600, 48000.0, 2000.0, -12.0);
        const ProcessResult r = s.process(tone, nullptr, {}, BlockPlan{256});
        ASSERT_TRUE(r.ok) << r.error;
        double in = 0.0, out = 0.0;
        for (size_t n = 4800; n < tone.frames(); ++n) {
            in += double(tone.channels[0][n]) * tone.channels[0][n];
            out += double(r.output.channels[0][n]) * r.output.channels[0][n];
        }
        EXPECT_NEAR(10.0 * std::log10(out / in), 9.0, 0.5) << path;
    }
}

TEST_F(ClapPresetLoadEndToEnd, FailuresReachTheHostsOnErrorWithTheReason) {
    const std::string foreign = folder / "Foreign.mvp";
    writeBytes(foreign, {'X', 'Y', 'Z', 'W', 2, 0, 0, 0, 0, 0, 0, 0});
    const std::string empty = folder / "Empty.mvp";
    writeBytes(empty, {});
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {folder / "Missing.mvp", PresetFile::kCorruptMessage},
        {empty, PresetFile::kCorruptMessage},
        {foreign, std::string(PresetFile::kUnknownSignatureMessage) + "XYZW"},
        {folder.path().string(), PresetFile::kCorruptMessage}, // a folder is no preset
    };
    const double gainBefore = *session.paramValue(kBand1Gain);
    for (const Case& c : cases) {
        session.resetHookCounts();
        EXPECT_FALSE(session.loadPreset(c.path)) << c.path;
        EXPECT_EQ(session.hookCounts().presetLoadErrors, 1u) << c.path;
        EXPECT_EQ(session.hookCounts().presetLoaded, 0u) << c.path;
        EXPECT_EQ(session.lastPresetError(), c.message) << c.path;
        EXPECT_EQ(*session.paramValue(kBand1Gain), gainBefore);
    }
}

TEST_F(ClapPresetLoadEndToEnd, OnlyFileLocationsAreServed) {
    const std::string binary = folder / "Bright Bell.mvp";
    ASSERT_TRUE(PresetFile::writeFile(binary, preset.presetParameters(), 2));
    session.resetHookCounts();
    EXPECT_FALSE(session.loadPreset(binary, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "Bright Bell"));
    EXPECT_FALSE(session.loadPreset(binary, 7));
    EXPECT_EQ(session.hookCounts().presetLoaded + session.hookCounts().presetLoadErrors, 0u);
    // The load key names nothing inside a one-preset file and is ignored.
    EXPECT_TRUE(session.loadPreset(binary, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "anything"));
}

// A MIDI program change reaching the plug-in in a process call loads the preset at that place of the
// library's list (subfolders first, then the root's own presets, by name), and the host hears of it.
TEST(ClapProgramChangeEndToEnd, ProgramChangeLoadsTheNumberedPresetAndTellsTheHost) {
    vireo_test::ScratchHome home;
    std::filesystem::create_directories(home.config() + "/Morvek");
    std::ofstream(home.config() + "/Morvek/Settings.ini")
        << "[Software/Morvek/Vireo/2.0]\nEnableMIDIProgramChanges=int:1\n";
    ClapHostSession session;
    ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
    ASSERT_TRUE(session.activate(48000.0, 256));
    ASSERT_TRUE(session.startProcessing());
    const AudioBuffer silence(2, 256, 48000.0);
    // Places 0 to 3 are the four presets of the "Stereo" folder; place 5 is the root's second preset.
    const ClapEvent change[] = {ClapEvent::midi(10, 0, 0xC0, 5, 0)};
    const ProcessResult r = session.process(silence, nullptr, {change[0]}, BlockPlan{256});
    ASSERT_TRUE(r.ok) << r.error;
    for (int i = 0; i < 10 && session.hookCounts().presetLoaded == 0; ++i)
        session.pumpMainThread();
    EXPECT_EQ(session.hookCounts().presetLoaded, 1u);
    const std::string loaded = session.lastLoadedPreset();
    EXPECT_EQ(std::filesystem::path(loaded).filename(), "Band Pass Wide.mvp") << loaded;
    // The preset's band 1 is a band pass at 1 kHz.
    float bandPass = 0.0f;
    PresetTestInstance reference;
    ASSERT_TRUE(reference.at(kBand1Shape).parseText("Band Pass", bandPass));
    EXPECT_EQ(float(*session.paramValue(kBand1Shape)), bandPass);
}

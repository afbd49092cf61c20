// The build-time preset map compiler: the shipped source compiles to the embedded map, and mistakes in a
// source stop the build with a message instead of producing a wrong map.
#include "base/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string kTool = std::string(VIREO_BINARY_DIR) + "/vireo-presetmap";

// Test cases run as parallel processes: each uses its own file names.
std::filesystem::path temp(const char* name) {
    return std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name);
}

int compile(const std::string& source, std::vector<std::uint8_t>* bytes = nullptr) {
    const auto in = temp("vireo_presetmap_test.txt"), out = temp("vireo_presetmap_test.bin");
    std::ofstream(in) << source;
    std::filesystem::remove(out);
    const std::string command =
        "\"" + kTool + "\" \"" + in.string() + "\" \"" + out.string() + "\" 2>/dev/null";
    const int status = std::system(command.c_str());
    if (bytes) {
        std::ifstream f(out, std::ios::binary);
        bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return status;
}

} // namespace

TEST(PresetMapCompilerTest, ShippedSourceGivesTheEmbeddedMap) {
    std::ifstream f(std::string(VIREO_SOURCE_DIR) + "/resources/presetmap/PresetMap_MVe2_1.txt");
    const std::string source((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> compiled, embedded;
    ASSERT_EQ(compile(source, &compiled), 0);
    ASSERT_TRUE(Platform::findResource("PRESETMAP_MVE2_1", embedded));
    EXPECT_EQ(compiled, embedded);
    EXPECT_EQ(compiled.size(), 16u + 4u * 187u + 4u * 4u);
}

TEST(PresetMapCompilerTest, MistakesAreRefused) {
    const char* bad[] = {
        "current 3\nstored 2\n0 -> 0\nnew 1 2\n",             // stored position 1 not mapped
        "current 3\nstored 2\n0..1 -> 0\n1 -> drop\nnew 2\n", // position 1 mapped twice
        "current 3\nstored 2\n0 -> 1\n1 -> 1\nnew 0 2\n",     // parameter 1 targeted twice
        "current 3\nstored 2\n0..1 -> 0\nnew 1\n",            // new list names a stored one
        "current 3\nstored 2\n0..1 -> 2\nnew 0 1\n",          // target beyond the count
    };
    for (const char* source : bad)
        EXPECT_NE(compile(source), 0) << source;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(compile("current 3 # three\nstored 2\n0 -> drop\n1 -> 2\nnew 0 1\n", &bytes), 0);
    EXPECT_EQ(bytes.size(), 16u + 8u + 8u);
}

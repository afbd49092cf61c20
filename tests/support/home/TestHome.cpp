// Linked into every test executable: before any test runs, the per-user folders point into the build
// tree, so settings, MIDI maps and presets that plug-in instances write never reach the real home.
// Tests that look at the folders themselves set the variables they need.

#include <cstdlib>
#include <string>

namespace {

struct TestHome {
    TestHome() {
        const std::string home = std::string(VIREO_BINARY_DIR) + "/test-home";
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (home + "/documents").c_str(), 1);
    }
} testHome;

} // namespace

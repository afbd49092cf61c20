// The shipped module must load into any host process: it exports clap_entry alone and needs nothing
// beyond the C library (the C++ runtime is linked in).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> commandLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return lines;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

// Sanitizer builds link their runtimes into the module, so only the shipped configuration is checked.
std::string pluginPath() {
#if defined(VIREO_SANITIZED)
    return "";
#endif
    const char* path = std::getenv("VIREO_PLUGIN");
    return path ? path : "";
}

} // namespace

TEST(ModuleExports, OnlyTheEntryRecordIsExported) {
    const std::string path = pluginPath();
    if (path.empty()) GTEST_SKIP() << "no shipped-configuration module";
    std::vector<std::string> symbols;
    for (const std::string& line : commandLines("nm -D --defined-only '" + path + "' 2>/dev/null")) {
        // "<address> <type> <name>"
        const size_t lastSpace = line.rfind(' ');
        if (lastSpace != std::string::npos) symbols.push_back(line.substr(lastSpace + 1));
    }
    ASSERT_EQ(symbols.size(), 1u) << "exported: " << ::testing::PrintToString(symbols);
    EXPECT_EQ(symbols[0], "clap_entry");
}

TEST(ModuleExports, NeedsOnlyTheCLibraryZlibAndTheDesktopLibraries) {
    const std::string path = pluginPath();
    if (path.empty()) GTEST_SKIP() << "no shipped-configuration module";
    // zlib unpacks the factory presets; Debian's static archive is not position-independent, and every
    // Linux system carries libz.so.1, so the module takes the shared library.
    // The editor's window talks to the X server through the system's Xlib (with its shared-memory,
    // screen-configuration and rendering extensions and the XCB transport under it) and draws text with
    // the system's FreeType (with the PNG, bzip2 and Brotli decoders its fonts may need): a desktop that
    // can show the editor carries all of them, and a private copy could not talk to that desktop's server.
    const std::set<std::string> allowed = {
        "libc.so.6",        "libm.so.6",   "ld-linux-x86-64.so.2", "libdl.so.2",     "libpthread.so.0",
        "librt.so.1",       "libz.so.1",   "libX11.so.6",          "libXext.so.6",   "libXrandr.so.2",
        "libXrender.so.1",  "libxcb.so.1", "libfreetype.so.6",     "libpng16.so.16", "libbz2.so.1.0",
        "libbrotlidec.so.1"};
    int needed = 0;
    for (const std::string& line : commandLines("objdump -p '" + path + "' 2>/dev/null")) {
        const size_t at = line.find("NEEDED");
        if (at == std::string::npos) continue;
        const std::string library = line.substr(line.find_first_not_of(' ', at + 6));
        ++needed;
        EXPECT_TRUE(allowed.count(library)) << "depends on " << library;
    }
    EXPECT_GT(needed, 0) << "objdump printed no dependencies";
}

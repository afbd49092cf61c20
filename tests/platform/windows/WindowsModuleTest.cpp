// The plug-in DLL as a host on Windows loads it: from a folder with a non-ASCII name (LoadLibraryW on the
// UTF-16 path), with its version resource, its named per-process block and its clap_entry.

#include "platform/windows/WindowsModule.h"
#include "base/Utf8.h"
#include "tests/platform/windows/WindowsTestSupport.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/HostSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

std::string builtPlugin() {
    const char* path = std::getenv("VIREO_PLUGIN");
    return path ? path : "";
}

} // namespace

TEST(WindowsPluginModule, LoadsFromANonAsciiFolderWithItsVersionAndSharedBlock) {
    const std::string built = builtPlugin();
    if (built.empty()) GTEST_SKIP() << "VIREO_PLUGIN names no built plug-in";
    wintest::Folder folder("\xD0\x9F\xD1\x80\xD0\xB5\xD1\x81\xD0\xB5\xD1\x82\xD1\x8B J\xC3\xB6rg");
    const fs::path copy = folder.path() / L"Vireo 2 Пресеты.clap";
    std::error_code error;
    fs::copy_file(pathFromUtf8(built), copy, error);
    ASSERT_FALSE(error) << error.message();

    std::string why;
    void* library = HostSystem::openLibrary(utf8FromPath(copy), why);
    ASSERT_NE(library, nullptr) << why;
    EXPECT_NE(HostSystem::findSymbol(library, "clap_entry"), nullptr);
    EXPECT_EQ(WindowsModule::productVersion(static_cast<HMODULE>(library)), "2.30");

    {
        ClapHostSession session;
        ASSERT_TRUE(session.load(utf8FromPath(copy))) << session.lastError();
        ASSERT_TRUE(session.activate(48000.0, 256));
        // The processors of the process share one named block.
        const std::wstring name = L"MorvekProcess2." + std::to_wstring(GetCurrentProcessId());
        HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
        EXPECT_NE(block, nullptr);
        if (block) CloseHandle(block);
        session.unload();
    }
    HostSystem::closeLibrary(library);

    std::string missing;
    EXPECT_EQ(HostSystem::openLibrary(utf8FromPath(folder.path() / L"none.clap"), missing), nullptr);
    EXPECT_FALSE(missing.empty());
}

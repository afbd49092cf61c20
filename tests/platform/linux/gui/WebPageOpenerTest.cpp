// Web addresses reach the desktop's opener as one literal argument, and only https addresses do. A script
// stands in for the opener and records its arguments; no display is needed.

#include "platform/linux/gui/WebPageOpener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using gui::x11::openWebPage;

namespace {

class WebPageOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vireo-opener-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        opener_ = dir_ + "/opener";
        // Writes the argument count, then each argument followed by a NUL, and renames the file into place
        // only when complete.
        std::ofstream script(opener_);
        script << "#!/bin/sh\n"
                  "out='"
               << dir_
               << "/args'\n"
                  "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\000' \"$a\"; done; } > "
                  "\"$out.tmp\"\n"
                  "/bin/mv \"$out.tmp\" \"$out\"\n";
        script.close();
        chmod(opener_.c_str(), 0700);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The arguments the opener received (it runs detached, so this waits for its record).
    std::vector<std::string> received() {
        const std::string path = dir_ + "/args";
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path, std::ios::binary);
        std::string count;
        std::getline(in, count);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0'))
            args.push_back(arg);
        EXPECT_EQ(count, std::to_string(args.size()));
        return args;
    }
    bool ran() const { return std::filesystem::exists(dir_ + "/args"); }

    std::string dir_, opener_;
};

} // namespace

TEST_F(WebPageOpenerTest, AnAddressWithShellCharactersArrivesLiterallyAsOneArgument) {
    const std::string url = "https://example.com/a?b=1&c=$(touch${IFS}/tmp/x);d=`id`|e>f<g'h\"i\\j*k#l";
    ASSERT_TRUE(openWebPage(url, opener_));
    EXPECT_EQ(received(), std::vector<std::string>{url});
    // The opener's starter was waited for; the opener itself belongs to init.
    int status = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(WebPageOpenerTest, AnythingButAnHttpsAddressIsRefused) {
    for (const std::string& url : std::vector<std::string>{
             "http://example.com/", "file:///etc/passwd", "javascript:alert(1)", "HTTPS://example.com/",
             " https://example.com/", "https://", "", "https://example.com/a b",
             "https://example.com/\n--help", std::string("https://example.com/\0x", 22),
             "https://example.com/\xc3\xa9", "-https://example.com/", "https://" + std::string(9000, 'a')}) {
        EXPECT_FALSE(gui::x11::isOpenableWebAddress(url)) << url;
        EXPECT_FALSE(openWebPage(url, opener_)) << url;
    }
    EXPECT_FALSE(ran());
}

TEST_F(WebPageOpenerTest, AMissingOpenerDoesNothing) {
    EXPECT_FALSE(openWebPage("https://example.com/", dir_ + "/missing"));
    EXPECT_FALSE(openWebPage("https://example.com/", "vireo-no-such-opener"));
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir_.c_str(), 1);
    EXPECT_TRUE(openWebPage("https://example.com/found", "opener")) << "found in PATH by name";
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(received(), std::vector<std::string>{"https://example.com/found"});
}

#pragma once
// Running vireo-host's command in-process from tests, with a scratch folder for the files it reads and
// writes.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tools/host/HostCommand.h"

namespace vireo_test {

struct CommandResult {
    int code;
    std::string out, err;
};

inline CommandResult run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = HostCommand::run(args, out, err);
    return {code, out.str(), err.str()};
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A scratch folder per test, removed afterwards.
class HostCommandScratchTest : public ::testing::Test {
protected:
    std::string file(const char* name) const { return scratch_ / name; }

private:
    ScratchFolder scratch_;
};

} // namespace vireo_test

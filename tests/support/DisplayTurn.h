#pragma once
// The X display's pointer, keyboard, focus and screen are shared: tests that show windows and send input
// take turns on one display, also when they run in parallel processes outside ctest (under ctest they also
// hold the resource lock "x11display"). One lock file per $DISPLAY; held from construction to destruction.
// POSIX only.

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace vireo_test {

class DisplayTurn {
public:
    DisplayTurn() {
        std::string name = "/tmp/vireo-display";
        for (const char* d = std::getenv("DISPLAY"); d != nullptr && *d; ++d)
            name += std::isalnum(static_cast<unsigned char>(*d)) ? *d : '_';
        fd_ = ::open((name + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~DisplayTurn() {
        if (fd_ >= 0) ::close(fd_); // releases the lock
    }
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;

private:
    int fd_ = -1;
};

} // namespace vireo_test

#include "platform/linux/gui/WebPageOpener.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gui::x11 {

namespace {

// The program's full path: as given when it holds a '/', else the first executable in PATH; empty when none.
std::string findProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    if (!path) return {};
    const std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Only absolute entries: a relative one would depend on the host's working folder.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

} // namespace

bool isOpenableWebAddress(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    constexpr std::size_t schemeLength = sizeof kScheme - 1;
    if (url.size() <= schemeLength || url.size() > kMaxUrlBytes || url.compare(0, schemeLength, kScheme) != 0)
        return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
    return true;
}

bool openWebPage(const std::string& url, const std::string& program) {
    if (!isOpenableWebAddress(url)) return false;
    const std::string resolved = findProgram(program);
    if (resolved.empty()) return false;
    // Everything the children need is made before fork: after it, only async-signal-safe calls.
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    const long openMax = sysconf(_SC_OPEN_MAX);
    const long maxFd = openMax > 0 && openMax < 65536 ? openMax : 65536;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The first child only starts the opener and leaves, so that the opener is adopted by init.
        const pid_t opener = fork();
        if (opener != 0) _exit(opener > 0 ? 0 : 1);
        setsid();
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // The host's and the editor's descriptors (display connection, audio, files) stay with the host.
        if (close_range(3, ~0U, 0) != 0)
            for (long fd = 3; fd < maxFd; ++fd)
                close(int(fd));
        execv(resolved.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace gui::x11

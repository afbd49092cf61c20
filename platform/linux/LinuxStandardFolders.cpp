/*
 * Resolves the user's home, data and documents folders from environment variables, the password
 * database and the user-dirs file. Every result is an absolute path without trailing separators,
 * except that a failed home lookup gives an empty string. home() feeds the other lookups.
 * documents() reads user-dirs.dirs line by line through userDirValue. join keeps the root folder
 * from gaining a doubled slash.
 */
#include "platform/linux/LinuxStandardFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Callers treat a relative or empty value exactly like an unset one.
bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// folder + "/" + part without doubling the separator of the root folder.
std::string join(const std::string& folder, const char* part) {
    // join("/", "x") gives "/x"; join("/home/a", "x") gives "/home/a/x".
    return (folder == "/" ? std::string() : folder) + "/" + part;
}

// The value of one assignment NAME="value" of a user-dirs file: "$HOME" at the start is expanded, a
// backslash escapes the next character; only absolute results are valid.
bool userDirValue(const std::string& line, const std::string& name, const std::string& home,
                  std::string& out) {
    std::size_t i = line.find_first_not_of(" \t");
    // The name must start at the first non-blank. "XDG_DOCUMENTS_DIRX=..." then fails the '='
    // check that follows, so a longer name never matches.
    if (i == std::string::npos || line.compare(i, name.size(), name) != 0) return false;
    i += name.size();
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    std::string value;
    // "$HOME" expands only when followed by '/', a quote or the line end, so "$HOMEDIR" stays
    // literal and then fails the absolute check. Example: XDG_DOCUMENTS_DIR="$HOME/Docs" with home
    // "/home/a" gives "/home/a/Docs".
    if (line.compare(i, 5, "$HOME") == 0 &&
        (i + 5 == line.size() || line[i + 5] == '/' || line[i + 5] == '"')) {
        if (home.empty()) return false;
        value = home;
        i += 5;
    }
    for (; i < line.size() && line[i] != '"'; ++i) {
        // A backslash makes the next character literal, so \" keeps a quote inside the value; a
        // backslash at the very end of the line is kept as is.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    // A value without its closing quote is rejected; text after the closing quote is ignored.
    if (i >= line.size() || !isAbsolute(value)) return false;
    out = value;
    return true;
}

} // namespace

std::string LinuxStandardFolders::withoutTrailingSeparator(std::string path) {
    // "/a//" becomes "/a", and "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string LinuxStandardFolders::home() {
    const std::string fromEnvironment = environment("HOME");
    if (isAbsolute(fromEnvironment)) return withoutTrailingSeparator(fromEnvironment);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, so 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    passwd entry{};
    passwd* result = nullptr;
    // A failed lookup or a missing entry falls through to the empty result.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir) {
        const std::string dir = result->pw_dir;
        if (isAbsolute(dir)) return withoutTrailingSeparator(dir);
    }
    return {};
}

std::string LinuxStandardFolders::applicationData() {
    const std::string dataHome = environment("XDG_DATA_HOME");
    if (isAbsolute(dataHome)) return withoutTrailingSeparator(dataHome);
    const std::string user = home();
    // Without a home, application data goes under the program-files folder.
    if (user.empty()) return programFiles();
    return join(user, ".local/share");
}

std::string LinuxStandardFolders::documents() {
    const std::string user = home();
    std::string configHome = environment("XDG_CONFIG_HOME");
    // With neither an absolute XDG_CONFIG_HOME nor a home, configHome is empty and the file step
    // is skipped.
    if (!isAbsolute(configHome)) configHome = user.empty() ? std::string() : join(user, ".config");
    if (!configHome.empty()) {
        std::ifstream file(join(withoutTrailingSeparator(configHome), "user-dirs.dirs"));
        std::string line, value;
        bool found = false;
        // The file is a shell fragment: a later assignment wins.
        while (std::getline(file, line))
            if (userDirValue(line, "XDG_DOCUMENTS_DIR", user, value)) found = true;
        // A missing file gives no lines, so found stays false and the environment is tried next.
        if (found) return withoutTrailingSeparator(value);
    }
    const std::string fromEnvironment = environment("XDG_DOCUMENTS_DIR");
    if (isAbsolute(fromEnvironment)) return withoutTrailingSeparator(fromEnvironment);
    // Without a home, "/tmp" serves as the documents folder.
    if (user.empty()) return "/tmp";
    return join(user, "Documents");
}

std::string LinuxStandardFolders::programFiles() {
    return "/usr/local/lib";
}

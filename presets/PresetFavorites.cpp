/*
 * Reads and writes the favourites list of a preset folder. read loads the whole file as bytes and
 * hands the text to parse. parse splits the text at "\n", trims each line, drops comments and
 * entries that staysInside rejects, and prefixes the rest with the folder. write puts the header
 * before one line per given path and passes the text to AtomicFile; it does not check those paths.
 */
#include "presets/PresetFavorites.h"

#include "base/Platform.h"
#include "base/Utf8.h"
#include "presets/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Trims ASCII white space only. This also removes the "\r" that Windows line endings leave after
// splitting at "\n".
std::string_view trim(std::string_view s) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string withSeparator(const std::string& folder) {
    // A folder that already ends in either separator is returned unchanged. An empty folder stays
    // empty, so entries then come out as bare relative paths.
    if (folder.empty() || folder.back() == '/' || folder.back() == Platform::pathSeparator) return folder;
    return folder + Platform::pathSeparator;
}

// Whether a relative entry stays inside the folder: no empty start (absolute), no ".." component, no
// drive, and on systems where "\" is no separator no backslash either (it would be one on Windows).
bool staysInside(std::string_view entry) {
    // A colon anywhere is taken as a drive, so any entry containing ":" is rejected.
    if (entry.empty() || entry.front() == '/' || entry.find(':') != std::string_view::npos ||
        entry.find('\\') != std::string_view::npos)
        return false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = entry.find('/', from);
        const std::string_view part =
            entry.substr(from, slash == std::string_view::npos ? entry.npos : slash - from);
        // Only a whole ".." component is rejected; "..a" and "." pass.
        if (part == "..") return false;
        if (slash == std::string_view::npos) return true;
        from = slash + 1;
    }
}

} // namespace

namespace PresetFavorites {

std::vector<std::string> parse(std::string_view text, const std::string& folder) {
    std::vector<std::string> out;
    const std::string base = withSeparator(folder);
    std::size_t from = 0;
    // Using "<=" lets a last line without a trailing "\n" be read. Text ending in "\n" gives one
    // final empty line, which is skipped. Setting from to end + 1 past the size ends the loop.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(from, end - from));
        from = end + 1;
        if (line.empty() || line.front() == '#' || !staysInside(line)) continue;
        std::string path = base;
        for (const char c : line)
            path += c == '/' ? Platform::pathSeparator : c;
        out.push_back(std::move(path));
    }
    return out;
}

std::vector<std::string> read(const std::string& folder) {
    const std::string path = withSeparator(folder) + kFileName;
    std::error_code ec;
    // The error_code overload keeps a failing status check from throwing. A missing path or a
    // directory gives an empty list.
    if (!std::filesystem::is_regular_file(pathFromUtf8(path), ec)) return {};
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse(text, folder);
}

bool write(const std::string& folder, const std::vector<std::string>& relativePaths) {
    std::string contents = kHeader;
    for (const std::string& p : relativePaths)
        contents += p + '\n';
    return AtomicFile::write(withSeparator(folder) + kFileName, contents);
}

} // namespace PresetFavorites

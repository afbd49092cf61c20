/*
 * Installs factory presets from the container and removes outdated ones. extractFolder walks the
 * container with an Extractor, which picks the first top-level folder whose name matches
 * case-insensitively and creates the target directory. It then mirrors that folder's subfolders
 * and files below the target, writing each file whole. Extractor keeps a stack of directories in
 * step with the walk's folders, and records the first problem while letting the walk go on.
 * removeObsolete deletes listed files under a root only when their Adler-32 checksum still
 * matches.
 */
#include "presets/FactoryPresets.h"

#include "base/Platform.h"
#include "base/Utf8.h"
#include "presets/AtomicFile.h"
#include "presets/FactoryContainer.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Folds only ASCII letters; other bytes, including UTF-8 sequences, must match exactly.
bool equalIgnoringCase(const std::string& a, const std::string& b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool note(std::string* error, const std::string& message) {
    if (error && error->empty()) *error = message;
    return false;
}

// Writes a file whole, so that another process scanning or loading presets at the same time never sees
// half a preset.
bool writeWhole(const fs::path& path, const std::vector<uint8_t>& bytes) {
    return AtomicFile::write(utf8FromPath(path),
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes the children of the one top-level folder it was asked for into the target directory.
class Extractor : public FactoryContainer::Visitor {
public:
    Extractor(std::string name, fs::path target, bool overwrite, std::string* error)
        : name_(std::move(name)), overwrite_(overwrite), error_(error) {
        folders_.push_back(std::move(target));
    }

    bool found() const noexcept { return found_; }
    bool ok() const noexcept { return ok_; }

    bool beginFolder(const std::string& name, int depth) override {
        if (depth == 0) {
            // Only the first folder of that name is extracted.
            if (found_ || !equalIgnoringCase(name, name_)) return false;
            found_ = true;
            // The target directory takes the place of the matched folder. That is why folders_
            // already starts with it, and why endFolder pops only below depth 0.
            return makeFolder(folders_.back());
        }
        if (!inside()) return false;
        // A refused name returns false, which skips that subtree while the walk itself goes on.
        if (!FactoryPresets::safeName(name)) {
            ok_ = note(error_, "refused folder name '" + name + "'");
            return false;
        }
        folders_.push_back(folders_.back() / pathFromUtf8(name));
        if (!makeFolder(folders_.back())) {
            // On failure the path is popped here, because the walk calls no endFolder for a folder
            // it skips.
            folders_.pop_back();
            return false;
        }
        return true;
    }

    void endFolder(const std::string&, int depth) override {
        if (depth > 0) folders_.pop_back();
    }

    bool file(const std::string& name, std::vector<uint8_t>&& contents, int depth) override {
        // Returning true everywhere keeps the walk going: problems with one file are recorded in
        // ok_ and error_ instead of stopping the extraction.
        if (depth == 0 || !inside()) return true; // top-level files and other folders are not ours
        if (!FactoryPresets::safeName(name)) {
            ok_ = note(error_, "refused file name '" + name + "'");
            return true;
        }
        const fs::path path = folders_.back() / pathFromUtf8(name);
        std::error_code ec;
        // Without overwrite an existing regular file is left untouched. A failed check yields
        // false, so it counts as no file.
        if (!overwrite_ && fs::is_regular_file(path, ec)) return true; // the user's file stays
        if (!writeWhole(path, contents)) ok_ = note(error_, "cannot write " + utf8FromPath(path));
        return true;
    }

private:
    bool inside() const noexcept { return found_ && folders_.size() >= 1; }
    bool makeFolder(const fs::path& path) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (fs::is_directory(path, ec)) return true;
        ok_ = note(error_, "cannot create folder " + utf8FromPath(path));
        return false;
    }

    std::string name_;
    bool overwrite_;
    std::string* error_;
    std::vector<fs::path> folders_;
    bool found_ = false;
    bool ok_ = true;
};

std::string trimmedFolder(const std::string& folder) {
    std::string f = folder;
    // Trailing separators are dropped but at least one character stays, so "/" remains the root.
    while (f.size() > 1 && (f.back() == '/' || f.back() == Platform::pathSeparator))
        f.pop_back();
    return f;
}

} // namespace

namespace FactoryPresets {

std::span<const ObsoletePreset> obsoletePresets() noexcept {
    return {};
}

bool safeName(const std::string& name) noexcept {
    // The name must be a single plain entry: no slash, backslash, colon, control byte or DEL, and
    // not "." or "..".
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool extractFolder(std::span<const uint8_t> container, const std::string& name, const std::string& target,
                   bool overwrite, std::string* error) {
    if (target.empty()) return note(error, "no target folder");
    Extractor extractor(name, pathFromUtf8(trimmedFolder(target)), overwrite, error);
    const bool walked = FactoryContainer::walk(container, extractor, error);
    // A walk failure has already left its message. After a clean walk, a missing folder is an
    // error, and otherwise ok() tells whether any folder or file failed.
    if (!walked) return false;
    if (!extractor.found()) return note(error, "the container has no folder '" + name + "'");
    return extractor.ok();
}

int removeObsolete(const std::string& root, std::span<const ObsoletePreset> list) {
    int removed = 0;
    const fs::path base = pathFromUtf8(trimmedFolder(root));
    for (const ObsoletePreset& p : list) {
        // Entries with no path, a path starting with '/', or ".." anywhere in the path are
        // skipped.
        if (p.relativePath == nullptr) continue;
        const std::string relative = p.relativePath;
        if (relative.empty() || relative.front() == '/' || relative.find("..") != std::string::npos) continue;
        const fs::path path = base / pathFromUtf8(relative);
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened, including one that is already gone, is skipped.
        if (!in) continue;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        in.close();
        // Only a file whose bytes still hash to the listed checksum is removed and counted; a
        // remove that fails is not counted.
        if (FactoryContainer::adler32(bytes) != p.adler32) continue; // the user changed it: keep it
        std::error_code ec;
        if (fs::remove(path, ec)) ++removed;
    }
    return removed;
}

bool embeddedContainer(std::vector<uint8_t>& out) {
    // Fills out with the platform resource named kResourceName and returns whether it was found.
    return Platform::findResource(kResourceName, out);
}

} // namespace FactoryPresets

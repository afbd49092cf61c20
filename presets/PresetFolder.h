#pragma once
// The preset folder tree on disk.
//
// PresetFolder: one folder with its subfolders and the preset files of one extension. A folder name
// may start with an order prefix: "_2 Mastering" sorts with key 2 and shows as "Mastering"; folders
// without one have key 10000. Subfolders sort by key, then by name; presets by name (both ignoring
// case, a prefix before the longer text).
//
// PresetManager: the root of one file type (the product's ".mvp" tree, or a component type such as
// the reference spectra) plus extra folders that stand beside the tree (the first-version preset
// folder). Its flattened list is the order of program numbers, lookups and stepping: the root tree in
// post-order (for each folder its subfolders' lists, then its own presets), then each extra folder.
//
// Entries are rebuilt on every scan: a pointer to an entry is valid only until the next scan of its
// folder. Keep names and paths, not entries.
//
// Thread: main for everything (scans are synchronous and bounded by their time budget).

#include "presets/PresetEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PresetFolder {
public:
    // The time budget every scan of the library gets, in milliseconds.
    static constexpr int kScanBudgetMs = 2500;
    // The key of a folder without an order prefix.
    static constexpr int32_t kNoOrderKey = 10000;
    // Folders deeper than this below the scanned one are not entered (a link loop ends here).
    static constexpr int kMaxDepth = 32;

    // Milliseconds from an arbitrary start; tests replace it to run out of budget deterministically.
    using Clock = int64_t (*)();

    // An empty folder without a path, listing files of extension pattern (".mvp").
    explicit PresetFolder(std::string pattern = ".mvp");
    // Scans path at once.
    PresetFolder(const std::string& path, std::string pattern, int budgetMs = kScanBudgetMs);
    virtual ~PresetFolder();
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    // Rebuilds the folder in place from path: subfolders first (each with what is left of the budget),
    // then the files. An empty path or a budget of 0 or less leaves it empty; a folder that cannot be
    // read is listed empty; folders reached after the budget ran out are listed, but empty.
    void scan(const std::string& path, int budgetMs = kScanBudgetMs);

    // Appends every entry in flattened order (subfolders first, then own presets). Pointers stay valid
    // until the next scan.
    void flattenInto(std::vector<const PresetEntry*>& out) const;
    void flattenInto(std::vector<PresetEntry*>& out);

    const std::vector<std::unique_ptr<PresetFolder>>& subfolders() const noexcept { return subfolders_; }
    const std::vector<PresetEntry>& presets() const noexcept { return presets_; }
    // Full path with a trailing separator; empty for a folder never given one.
    const std::string& path() const noexcept { return path_; }
    const std::string& displayName() const noexcept { return displayName_; }
    void setDisplayName(std::string name) { displayName_ = std::move(name); }
    const std::string& filePattern() const noexcept { return pattern_; }
    int32_t orderKey() const noexcept { return orderKey_; }

    // Case-insensitive order: negative, 0 or positive as a sorts before, with or after b.
    static int compareIgnoringCase(const std::string& a, const std::string& b) noexcept;
    // Splits an order prefix off a folder name: "_03 Bass" gives key 3 and "Bass"; "_x" gives key 0
    // and "x"; a name without "_" gives kNoOrderKey and itself.
    static int32_t orderKeyOf(const std::string& folderName, std::string& shownName);

    // The clock scans measure their budget with (a steady millisecond clock unless replaced). Null
    // restores the default. Thread: main, while no scan runs.
    static void setClock(Clock clock) noexcept;

private:
    void scanAt(const std::string& path, int budgetMs, int64_t start, int depth);

    std::vector<std::unique_ptr<PresetFolder>> subfolders_;
    std::string displayName_;
    std::string pattern_;
    std::vector<PresetEntry> presets_;
    int32_t orderKey_ = kNoOrderKey;
    std::string path_;
};

class PresetManager : public PresetFolder {
public:
    enum class Direction { Previous, Current, Next };

    // A manager of the files with extension (".mvp") below path; an empty path gives an empty list until
    // setRoot. Scans and numbers at once.
    explicit PresetManager(const std::string& path = {}, std::string extension = ".mvp");

    const std::string& extension() const noexcept { return filePattern(); }

    // Scans the root again (budget kScanBudgetMs), then numbers the flattened list: position i gets
    // bank i / 128, program i % 128 and the label "(bank/program) name".
    void rescanRoot();
    // rescanRoot, then every extra folder again at its own path, keeping its display name.
    void rescanAll();
    // Moves the root to path (the preset folder setting) and rescans it.
    void setRoot(const std::string& path);

    // Appends a folder that stands beside the root tree (after it in the flattened list).
    void addExtraFolder(std::unique_ptr<PresetFolder> folder);
    const std::vector<std::unique_ptr<PresetFolder>>& extraFolders() const noexcept { return extras_; }

    // The root tree's entries, then every extra folder's. Pointers stay valid until the next scan.
    std::vector<const PresetEntry*> flatten() const;
    // How many entries the root tree gave the last flattened list.
    int firstGroupCount() const noexcept { return firstGroupCount_; }
    // The entry at a flattened position (bank x 128 + program); null at or beyond the end.
    const PresetEntry* entryAt(int64_t position) const;
    // The first entry whose name equals name exactly (case-sensitive), within the root tree only when
    // asked; null when none.
    const PresetEntry* findByName(const std::string& name, bool firstGroupOnly) const;
    // The first entry whose path equals path exactly; null when none.
    const PresetEntry* findByPath(const std::string& path) const;
    // The entry before, at or after the one with this path. Stepping wraps inside the root tree; from
    // an extra folder it runs on into the root tree. Null when the path is not listed.
    const PresetEntry* step(const std::string& path, Direction direction) const;

private:
    void number();

    std::vector<std::unique_ptr<PresetFolder>> extras_;
    mutable int firstGroupCount_ = 0;
};

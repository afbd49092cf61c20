/*
 * Builds an in-memory tree of preset folders from disk and gives it one flat, numbered order.
 * scanAt fills a PresetFolder recursively. It takes the folder's order key and shown name from the
 * last path component, scans the subfolders with whatever remains of a shared millisecond budget,
 * then lists the matching files and sorts both lists. flattenInto walks the tree in post-order,
 * and PresetManager numbers, searches and steps through that flat list, with extra folders after
 * the root tree. Each scan clears and refills its vectors, so pointers taken from them last only
 * until the next scan.
 */
#include "presets/PresetFolder.h"

#include "base/FileEnumerator.h"
#include "base/Platform.h"

#include <algorithm>
#include <chrono>

namespace {

int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One clock for every folder: a scan reads it at its own start and again before each subfolder to
// work out how much budget is left.
PresetFolder::Clock g_clock = &steadyMilliseconds;

// Lowers ASCII only, so bytes outside A to Z, including UTF-8 multibyte sequences, compare
// unchanged.
char lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool isSeparator(char c) noexcept {
    // Accepts '/' on every platform as well as the platform's own separator, so mixed paths still
    // split at the last component.
    return c == '/' || c == Platform::pathSeparator;
}

bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// PresetFolder

PresetFolder::PresetFolder(std::string pattern) : pattern_(std::move(pattern)) {}

PresetFolder::PresetFolder(const std::string& path, std::string pattern, int budgetMs)
    : pattern_(std::move(pattern)) {
    scan(path, budgetMs);
}

PresetFolder::~PresetFolder() = default;

void PresetFolder::setClock(Clock clock) noexcept {
    g_clock = clock ? clock : &steadyMilliseconds;
}

int PresetFolder::compareIgnoringCase(const std::string& a, const std::string& b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = lower(a[i]), y = lower(b[i]);
        // Mismatches compare as unsigned bytes after lowering, so bytes above 127 sort after all
        // ASCII.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // When one string is a prefix of the other ignoring case, the shorter sorts first: "bass"
    // before "Bass 2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int32_t PresetFolder::orderKeyOf(const std::string& folderName, std::string& shownName) {
    // Only a leading '_' marks a prefix. "_03 Bass" reads the digits 0 and 3 into key 3, skips the
    // space and shows "Bass".
    if (folderName.empty() || folderName[0] != '_') {
        shownName = folderName;
        return kNoOrderKey;
    }
    std::size_t i = 1;
    int64_t key = 0;
    for (; i < folderName.size() && folderName[i] >= '0' && folderName[i] <= '9'; ++i)
        key =
            std::min<int64_t>(key * 10 + (folderName[i] - '0'), INT32_MAX); // a long run of digits saturates
    // Whitespace after the digits is dropped, so "_5" gives key 5 and an empty shown name.
    while (i < folderName.size() && isSpace(folderName[i]))
        ++i;
    shownName = folderName.substr(i);
    return static_cast<int32_t>(key);
}

void PresetFolder::scan(const std::string& path, int budgetMs) {
    scanAt(path, budgetMs, g_clock(), 0);
}

void PresetFolder::scanAt(const std::string& path, int budgetMs, int64_t start, int depth) {
    // Clearing comes first, so a folder that returns early (empty path, spent budget, too deep)
    // ends up empty with its name set instead of keeping its old listing.
    subfolders_.clear();
    presets_.clear();
    path_ = path;
    if (!path_.empty() && !isSeparator(path_.back())) path_ += Platform::pathSeparator;

    // The last path component names the folder. "/lib/_2 Mix/" loses its trailing separators, and
    // the text after the last separator gives "_2 Mix", which is key 2 shown as "Mix". A root such
    // as "/" leaves an empty name and kNoOrderKey.
    std::string last = path_;
    while (!last.empty() && isSeparator(last.back()))
        last.pop_back();
    const std::size_t cut = last.find_last_of(std::string("/") + Platform::pathSeparator);
    if (cut != std::string::npos) last = last.substr(cut + 1);
    orderKey_ = orderKeyOf(last, displayName_);

    // Depth is 0 at the scanned folder, so folders up to 32 levels down are enumerated, and one at
    // depth 33 is listed without contents.
    if (path_.empty() || budgetMs <= 0 || depth > kMaxDepth) return;

    // A null enumerator skips the subfolder pass only; the file pass below is still tried.
    if (auto dirs = Platform::createEnumerator(path_ + "*", FileEnumerator::kDirectories)) {
        while (dirs->next()) {
            const std::string& name = dirs->name();
            if (name == "." || name == "..") continue;
            // The time left is measured from this folder's start. A 2500 ms budget started at
            // t=1000 leaves -100 at t=3600, clamped to 0. Each subfolder then starts its own clock
            // at the current time with that remainder.
            const int64_t left = int64_t(budgetMs) - (g_clock() - start);
            auto sub = std::make_unique<PresetFolder>(pattern_);
            // A folder reached after the budget ran out is listed, but empty.
            sub->scanAt(path_ + name, int(std::max<int64_t>(left, 0)), g_clock(), depth + 1);
            subfolders_.push_back(std::move(sub));
        }
    }
    // Order key comes first, so "_1 …" precedes "_2 …", which precedes unprefixed folders (10000).
    // Stable sorting keeps the enumerator's order for names that are equal ignoring case.
    std::stable_sort(subfolders_.begin(), subfolders_.end(), [](const auto& a, const auto& b) {
        if (a->orderKey_ != b->orderKey_) return a->orderKey_ < b->orderKey_;
        return compareIgnoringCase(a->displayName_, b->displayName_) < 0;
    });

    // The pattern follows "*", so ".mvp" asks the enumerator for "<path>*.mvp".
    if (auto files = Platform::createEnumerator(path_ + "*" + pattern_, FileEnumerator::kFiles)) {
        while (files->next()) {
            PresetEntry e;
            e.path = path_ + files->name();
            e.name = PresetEntry::nameFromPath(e.path);
            e.modificationTime = files->modificationTime();
            presets_.push_back(std::move(e));
        }
    }
    std::stable_sort(presets_.begin(), presets_.end(), [](const PresetEntry& a, const PresetEntry& b) {
        return compareIgnoringCase(a.name, b.name) < 0;
    });
}

// Post-order: every descendant's entries come before this folder's own presets. The non-const twin
// below lets number write bank, program and label into the entries.
void PresetFolder::flattenInto(std::vector<const PresetEntry*>& out) const {
    for (const auto& sub : subfolders_)
        sub->flattenInto(out);
    for (const PresetEntry& e : presets_)
        out.push_back(&e);
}

void PresetFolder::flattenInto(std::vector<PresetEntry*>& out) {
    for (const auto& sub : subfolders_)
        sub->flattenInto(out);
    for (PresetEntry& e : presets_)
        out.push_back(&e);
}

// ---------------------------------------------------------------------------------------------------------
// PresetManager

PresetManager::PresetManager(const std::string& path, std::string extension)
    : PresetFolder(std::move(extension)) {
    setRoot(path);
}

void PresetManager::setRoot(const std::string& path) {
    scan(path, kScanBudgetMs);
    number();
}

void PresetManager::rescanRoot() {
    setRoot(path());
}

// Scanning an extra folder resets its display name from its path, so the name it had is saved and
// put back. Numbering runs once more at the end to cover the rescanned extras.
void PresetManager::rescanAll() {
    rescanRoot();
    for (auto& extra : extras_) {
        const std::string shown = extra->displayName();
        extra->scan(extra->path(), kScanBudgetMs);
        extra->setDisplayName(shown);
    }
    number();
}

void PresetManager::addExtraFolder(std::unique_ptr<PresetFolder> folder) {
    // A null folder is ignored. Otherwise everything is renumbered, so the new folder's entries
    // follow the root tree's.
    if (!folder) return;
    extras_.push_back(std::move(folder));
    number();
}

std::vector<const PresetEntry*> PresetManager::flatten() const {
    std::vector<const PresetEntry*> out;
    flattenInto(out);
    // flatten is const but refreshes the mutable firstGroupCount_ on every call, and findByName
    // and step read it right after calling flatten.
    firstGroupCount_ = int(out.size());
    for (const auto& extra : extras_)
        extra->flattenInto(out);
    return out;
}

void PresetManager::number() {
    std::vector<PresetEntry*> all;
    PresetFolder::flattenInto(all);
    firstGroupCount_ = int(all.size());
    for (const auto& extra : extras_)
        extra->flattenInto(all);
    for (std::size_t i = 0; i < all.size(); ++i) {
        PresetEntry& e = *all[i];
        // Position 300 becomes bank 2, program 44 and the label "(2/44) name".
        e.bank = int32_t(i / 128);
        e.program = int32_t(i % 128);
        e.programLabel = "(" + std::to_string(e.bank) + "/" + std::to_string(e.program) + ") " + e.name;
    }
}

const PresetEntry* PresetManager::entryAt(int64_t position) const {
    const auto all = flatten();
    return position >= 0 && position < int64_t(all.size()) ? all[size_t(position)] : nullptr;
}

const PresetEntry* PresetManager::findByName(const std::string& name, bool firstGroupOnly) const {
    const auto all = flatten();
    // This count is the one the flatten call just above refreshed.
    const std::size_t n = firstGroupOnly ? std::size_t(firstGroupCount_) : all.size();
    for (std::size_t i = 0; i < n; ++i)
        if (all[i]->name == name) return all[i];
    return nullptr;
}

const PresetEntry* PresetManager::findByPath(const std::string& path) const {
    for (const PresetEntry* e : flatten())
        if (e->path == path) return e;
    return nullptr;
}

const PresetEntry* PresetManager::step(const std::string& path, Direction direction) const {
    const auto all = flatten();
    const int n = int(all.size());
    const int g = firstGroupCount_;
    int i = -1;
    for (int k = 0; k < n; ++k)
        if (all[size_t(k)]->path == path) {
            i = k;
            break;
        }
    // A path that is not listed gives null. Since a match was found, n is at least 1 and the
    // modulo below never divides by zero.
    if (i < 0) return nullptr;
    int r = i;
    if (direction == Direction::Previous) r = (i - 1 + n) % n;
    if (direction == Direction::Next) r = (i + 1) % n;
    // Inside the root tree stepping wraps around the tree.
    if (i < g && r >= g) r = direction == Direction::Next ? 0 : g - 1;
    return all[size_t(r)];
}

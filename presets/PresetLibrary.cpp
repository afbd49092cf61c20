/*
 * Owns the product's preset manager and any component preset managers, and derives per-user files
 * and folders from two base folders that are made to end in a separator. Factory content is
 * extracted from a container into the application-data folder and the preset root, and then every
 * manager's root is rescanned so the lists match the disk. One module-wide instance lives in
 * g_current; createCurrent replaces it and destroyCurrent releases it.
 */
#include "presets/PresetLibrary.h"

#include "base/Platform.h"
#include "base/Utf8.h"

#include <filesystem>

namespace {

std::unique_ptr<PresetLibrary> g_current;

// Empty stays empty, so callers can test for an unset folder; "/data/Vireo" and "/data/Vireo/"
// both give the latter.
std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != Platform::pathSeparator)
        folder += Platform::pathSeparator;
    return folder;
}

} // namespace

PresetLibrary::PresetLibrary(const std::string& presetRoot, const std::string& applicationData,
                             std::string extension)
    : presets_(std::make_unique<PresetManager>(presetRoot, std::move(extension))),
      applicationData_(withSeparator(applicationData)) {}

PresetLibrary::~PresetLibrary() = default;

std::string PresetLibrary::applicationDataFolderFor(const std::string& displayName) {
    std::string base = Platform::applicationDataFolder();
    if (base.empty()) base = Platform::programFilesFolder();
    const char sep = Platform::pathSeparator;
    // Both the base and the result end in a separator, so the parts join without doubling one.
    return withSeparator(base) + "Morvek" + sep + displayName + sep;
}

void PresetLibrary::setPresetRoot(const std::string& folder) {
    presets_->setRoot(folder);
}

std::string PresetLibrary::interfaceDefaultsPath() const {
    return applicationData_.empty() ? std::string() : applicationData_ + kInterfaceDefaultsFile;
}

std::string PresetLibrary::favoritesPath() const {
    // presetRoot is the manager's path, which scanning gives a trailing separator, so the file
    // name is appended directly. With no root there is no favourites path.
    return presetRoot().empty() ? std::string() : presetRoot() + "Favorites.txt";
}

void PresetLibrary::addVersion1Folder(const std::string& folder) {
    if (folder.empty()) return;
    // The folder is scanned here with the product's extension. The display name is set afterwards
    // because scanning derives one from the folder's own name.
    auto extra = std::make_unique<PresetFolder>(folder, presets_->extension(), PresetFolder::kScanBudgetMs);
    extra->setDisplayName(kVersion1FolderName);
    presets_->addExtraFolder(std::move(extra));
}

PresetManager& PresetLibrary::registerComponentType(const std::string& type, const std::string& extension) {
    // A linear search on the type text makes registering again return the existing manager, which
    // keeps its first extension whatever is passed now.
    for (auto& [name, manager] : components_)
        if (name == type) return *manager;
    const char sep = Platform::pathSeparator;
    // Without an application-data folder the manager gets an empty path and so lists nothing.
    const std::string folder = applicationData_.empty()
                                   ? std::string()
                                   : applicationData_ + kComponentPresetsFolder + sep + type + sep;
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pathFromUtf8(folder), ec); // an unwritable place lists empty
    }
    components_.emplace_back(type, std::make_unique<PresetManager>(folder, extension));
    // References handed out stay valid as components_ grows, because each manager lives behind its
    // own unique_ptr.
    return *components_.back().second;
}

PresetManager* PresetLibrary::presetManager(int number) noexcept {
    if (number == -1) return presets_.get();
    return number >= 0 && number < int(components_.size()) ? components_[size_t(number)].second.get()
                                                           : nullptr;
}

PresetManager* PresetLibrary::componentManager(const std::string& type) noexcept {
    for (auto& [name, manager] : components_)
        if (name == type) return manager.get();
    return nullptr;
}

bool PresetLibrary::installFactoryContent(std::span<const uint8_t> container, bool overwrite,
                                          std::string* error) {
    if (!applicationData_.empty())
        FactoryPresets::extractFolder(container, FactoryPresets::kApplicationDataFolder, applicationData_,
                                      overwrite);
    // Only this extraction receives error and decides the result.
    const bool ok = FactoryPresets::extractFolder(container, FactoryPresets::kPresetsFolder, presetRoot(),
                                                  overwrite, error);
    // rescanRoot renumbers the product's list but does not rescan its extra folders.
    presets_->rescanRoot();
    for (auto& component : components_)
        component.second->rescanRoot();
    return ok;
}

bool PresetLibrary::installFactoryContent(bool overwrite, std::string* error) {
    std::vector<uint8_t> container;
    if (!FactoryPresets::embeddedContainer(container)) {
        // An existing message is kept, so error holds the first reason.
        if (error && error->empty()) *error = "the library carries no factory content";
        return false;
    }
    return installFactoryContent(container, overwrite, error);
}

bool PresetLibrary::installAtStart(bool versionChanged, bool overwrite) {
    if (versionChanged) {
        FactoryPresets::removeObsolete(presetRoot(), FactoryPresets::obsoletePresets());
    } else if (!presets_->subfolders().empty() || !presets_->presets().empty()) {
        return false;
    }
    // The installation's own result is not checked; the return value only says that it ran.
    installFactoryContent(overwrite);
    return true;
}

bool PresetLibrary::restoreFactoryPresets(std::string& message) {
    message.clear();
    if (installFactoryContent(true)) return true;
    message = FactoryPresets::kRestoreFailedMessage;
    return false;
}

PresetLibrary* PresetLibrary::current() noexcept {
    return g_current.get();
}

PresetLibrary& PresetLibrary::createCurrent(const std::string& presetRoot,
                                            const std::string& applicationData) {
    // The new library is built before the assignment destroys any previous one; it uses the
    // default ".mvp" extension.
    g_current = std::make_unique<PresetLibrary>(presetRoot, applicationData);
    return *g_current;
}

void PresetLibrary::destroyCurrent() noexcept {
    g_current.reset();
}

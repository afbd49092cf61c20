/*
 * Builds a component's preset menu from its manager's flattened list and loads or saves the
 * component's parameter collection as preset files. A load snapshots the collection's plain values
 * and runs inside one model change group, putting the snapshot back on failure. A successful save
 * rescans the manager so that menus can list the new file. saveAs takes the extension and the
 * starting folder from the manager when there is one.
 */
#include "editor/ComponentPresetHandler.h"

#include "editor/GenericPluginInterface.h"
#include "gui/OpenSaveDialog.h"
#include "presets/CollectionPresetLoader.h"
#include "presets/InstancePresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetParameterCollection.h"

#include <vector>

ComponentPresetHandler::ComponentPresetHandler(GenericPluginInterface& window,
                                               PresetParameterCollection& collection, PresetManager* manager,
                                               std::string title)
    : window_(window), collection_(collection), manager_(manager), title_(std::move(title)) {}

EditorMenuItem ComponentPresetHandler::menu() {
    EditorMenuItem menu{title_};
    if (manager_)
        for (const PresetEntry* entry : manager_->flatten()) {
            const std::string path = entry->path;
            // The command captures its own copy of the path, not the entry pointer.
            menu.items.push_back(EditorMenuItem::command(entry->name, [this, path] { load(path); }));
            menu.items.back().presetPath = path;
        }
    // Only when the manager is null or lists no file does the menu get the placeholder, which has
    // no action.
    if (menu.items.empty())
        menu.items.push_back(
            EditorMenuItem::command(GenericPluginInterface::kNoPresetsText, {}, false, false));
    menu.items.push_back(EditorMenuItem::separator());
    menu.items.push_back(EditorMenuItem::command("Save As...", [this] { saveAs(); }));
    return menu;
}

bool ComponentPresetHandler::load(const std::string& path) {
    GenericPlugin& model = window_.model();
    // The plain values from before the load, so a failed load that had already set some parameters
    // can be undone as a whole.
    std::vector<float> before;
    collection_.getAllPlain(before);
    model.beginChangeGroup();
    const ErrorResult result =
        CollectionPresetLoader::loadFile(collection_, path, InstancePresets::kPresetVersion);
    // The restore comes before endChangeGroup, so a failed load and its undoing fall in the same
    // change group.
    if (!result.ok()) collection_.setAllPlain(before);
    model.endChangeGroup();
    if (!result.ok()) {
        window_.platform().messageBox(std::string(kLoadFailedText) + "\n" + result.errorMessage(),
                                      gui::PlatformDelegate::kMessageOk, {});
        return false;
    }
    // Only a successful load posts the undo request; a failure has already returned.
    window_.post(GenericPluginInterface::kRecordUndoStep);
    return true;
}

bool ComponentPresetHandler::save(const std::string& path) {
    if (!PresetFile::writeFile(path, collection_, InstancePresets::kPresetVersion)) {
        window_.platform().messageBox(std::string(kSaveFailedText) + "\n" + path,
                                      gui::PlatformDelegate::kMessageOk, {});
        return false;
    }
    // The rescan lets the menu list the file just written; a failed write skips it.
    presetListChanged();
    return true;
}

void ComponentPresetHandler::saveAs() {
    const std::string extension = manager_ ? manager_->extension() : std::string(".mvp");
    // For example, ".mvp" gives "mvp" as the dialog's default extension; an extension without a
    // leading dot is used as it is.
    const std::string bare = !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
    std::unique_ptr<gui::OpenSaveDialog> dialog = window_.platform().createOpenSaveDialog(true);
    // If the platform gives no dialog, nothing is saved and nothing is reported.
    if (!dialog) return;
    dialog->title.assign(title_);
    dialog->filter.assign(title_ + " (*" + extension + ")|*" + extension + "|All Files (*.*)|*.*");
    dialog->defaultExtension.assign(bare);
    dialog->initialFolder.assign(manager_ ? manager_->path() : std::string());
    if (!dialog->run() || dialog->filePath.value().empty()) return;
    std::string path = dialog->filePath.value();
    // The extension is appended only when the name does not already end with it: with ".mvp",
    // "bass" becomes "bass.mvp" and "bass.mvp" stays as it is.
    if (path.size() < extension.size() ||
        path.compare(path.size() - extension.size(), extension.size(), extension) != 0)
        path += extension;
    save(path);
}

void ComponentPresetHandler::presetListChanged() {
    if (manager_) manager_->rescanRoot();
}

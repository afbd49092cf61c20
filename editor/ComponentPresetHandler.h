#pragma once
// Presets of one component of the window (a group of parameters, such as one band): loads and saves the
// component's own preset files and lists those of its type in a menu. A successful load records an
// undo step once the load's own notifications are handled; a failed load or save is reported in words
// and leaves the instance as it was.
//
// PresetListener: told when the files of a preset list may have changed (after a save, a rescan, a new
// preset folder), so menus and buttons that show them can refresh. Thread: editor.

#include "editor/EditorMenu.h"

#include <string>

class GenericPluginInterface;
class PresetManager;
class PresetParameterCollection;

class PresetListener {
public:
    virtual ~PresetListener() = default;
    virtual void presetListChanged() = 0;
};

class ComponentPresetHandler : public PresetListener {
public:
    static constexpr const char* kLoadFailedText = "The preset file could not be opened.";
    static constexpr const char* kSaveFailedText =
        "An error occurred while saving the preset. Please check that the preset file is writable:";

    // collection: the component's parameters (owned by the caller); manager: the list of its files
    // (a component preset manager of the library; may be null); title: the file dialogs' title.
    ComponentPresetHandler(GenericPluginInterface& window, PresetParameterCollection& collection,
                           PresetManager* manager, std::string title);

    // The component's presets (one item per file, "(No Presets)" when there is none), a separator and
    // "Save As...".
    EditorMenuItem menu();
    bool load(const std::string& path);
    bool save(const std::string& path);
    // Asks for a file name in the list's folder and saves there.
    void saveAs();

    void presetListChanged() override;

private:
    GenericPluginInterface& window_;
    PresetParameterCollection& collection_;
    PresetManager* manager_;
    std::string title_;
};

#pragma once
// The generic plug-in window every editor of the product family is built on: binds controls to the
// model's parameters, builds the top bar and its menus, runs MIDI learn, help hints and the size rules,
// and reacts to the model's notifications. Knows nothing about equalisers and nothing about the host's
// plug-in format: requests for the host go through its InterfaceListener.

#include "gui/Geometry.h"

#include <memory>

class GenericPlugin;
namespace gui {
class UserInterface;
}

class GenericPluginInterface {
public:
    // Implemented by the embedding. Thread: editor.
    class InterfaceListener {
    public:
        virtual ~InterfaceListener() = default;
        // Asks the host to resize its window to a logical size; true when the host accepted.
        virtual bool requestResize(int width, int height) = 0;
        // Shows the host's context menu of parameter index at a logical point of the window.
        virtual bool showParameterContextMenu(int index, float x, float y) = 0;
    };

    virtual ~GenericPluginInterface() = default;
    // Told before the editor is deleted: ends open gestures, closes menus and text fields.
    virtual void close() = 0;
};

// The product's editor built into ui's root control. Thread: editor (the host's main thread).
std::unique_ptr<GenericPluginInterface>
createPluginInterface(GenericPlugin& model, gui::UserInterface& ui,
                      GenericPluginInterface::InterfaceListener* listener);

#include "editor/EditorImages.h"

#include "gui/ImageList.h"
#include "gui/UserInterface.h"

#include <exception>

namespace EditorImages {

gui::BitmapRef load(gui::UserInterface& ui, std::string_view fileName) {
    try {
        return gui::loadImage(fileName, ui.backingScale.value());
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace EditorImages

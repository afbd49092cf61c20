#include "editor/EditorImages.h"

#include "gui/ImageList.h"
#include "gui/UserInterface.h"

#include <exception>

namespace EditorImages {

gui::BitmapRef load(gui::UserInterface& ui, std::string_view fileName) {
    try {
        // The window's list keeps each image once per backing scale.
        return ui.images().image(fileName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace EditorImages

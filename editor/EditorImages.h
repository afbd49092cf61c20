#pragma once
// The editor's images by file name ("IconUndo.png"), at the window's backing scale. An image the program
// does not carry (or cannot decode) gives null: the control then draws itself plainly with the toolkit's
// shapes and colours, so the editor always opens. Thread: editor.

#include "gui/Bitmap.h"

#include <string>
#include <string_view>

namespace gui {
class UserInterface;
}

namespace EditorImages {

// The image, or null when it is missing.
gui::BitmapRef load(gui::UserInterface& ui, std::string_view fileName);

} // namespace EditorImages

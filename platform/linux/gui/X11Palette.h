#pragma once
// The graphite look of the window layer's own popups and dialogs (menus, message boxes, the drawn file
// dialogs), kept in one place so that they look alike. Colours are 8-bit sRGB.

#include "gui/Geometry.h"

namespace gui::x11::palette {

inline constexpr Color kBackground{0x24, 0x27, 0x2c};
inline constexpr Color kPanel{0x2e, 0x32, 0x38};
inline constexpr Color kBorder{0x3a, 0x3e, 0x45};
inline constexpr Color kText{0xd8, 0xdb, 0xe0};
inline constexpr Color kDim{0x8a, 0x90, 0x98};
inline constexpr Color kDisabledText{0x6e, 0x73, 0x7a};
inline constexpr Color kAccent{48, 157, 251};

} // namespace gui::x11::palette

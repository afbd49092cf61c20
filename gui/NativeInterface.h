#pragma once
// Creation of the platform's editor window: a child of the host's window holding one UserInterface.
// Implemented by the window layer of each system (platform/<system>/gui); where a system has no window
// layer yet, createNativeInterface returns null and the plug-in offers no editor there.

#include "gui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gui {

class RunLoop;
class UserInterface;

struct NativeWindowParams {
    // The host's window: an X11 window id on Linux, an HWND on Windows.
    std::uintptr_t parent = 0;
    // Logical size of the window.
    Point size{850.0f, 524.0f};
    // Backing scale: the host's (rounded to a scale step), the user's fixed one, or 0 for the
    // desktop's own.
    float scale = 0.0f;
    RunLoop* runLoop = nullptr;
};

// The platform's name for the embedding API ("x11", "win32"), or empty when none.
const char* nativeWindowApi() noexcept;
// Thread: the host's main thread. Null when the window system cannot be reached (no display) or the
// system has no window layer.
std::unique_ptr<UserInterface> createNativeInterface(const NativeWindowParams& params);

} // namespace gui

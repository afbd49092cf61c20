#pragma once
// Creation of the platform's editor window: a child of the host's window holding one UserInterface.
// Implemented by the window layer of each system (platform/<system>/gui); where a system has no window
// layer yet, nativeWindowApi() is empty, createNativeWindow returns null and the plug-in offers no editor.

#include "gui/Geometry.h"

#include <cstdint>
#include <memory>

namespace gui {

class RunLoop;
class UserInterface;

struct NativeWindowParams {
    // The host's window: an X11 window id on Linux, an HWND on Windows.
    std::uintptr_t parent = 0;
    // Logical size of the window.
    Point size{850.0f, 524.0f};
    // Backing scale: the host's (rounded to a scale step) or the user's fixed one; 0 lets the window take
    // the desktop's own.
    float scale = 0.0f;
    RunLoop* runLoop = nullptr;
};

// One editor window. Thread: the host's main thread (the editor thread), for every operation.
class NativeEditorWindow {
public:
    virtual ~NativeEditorWindow() = default;
    // The toolkit side: the product's editor builds its controls into userInterface().root().
    virtual UserInterface& userInterface() = 0;
    // Moves the window into another host window (the first parent is given at creation).
    virtual bool setParent(std::uintptr_t parent) = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
    // The backing scale in force (1, 1.25, ... 3) and a new one from the host.
    virtual float scale() const = 0;
    virtual void setScale(float scale) = 0;
    // Resizes the root control and the window to a logical size (device size = snapped size × scale).
    virtual void setLogicalSize(Point size) = 0;
    virtual Point logicalSize() const = 0;
    // The native window (X11 window id, HWND).
    virtual std::uintptr_t nativeHandle() const = 0;
};

// The platform's name for the embedding API ("x11", "win32"), or the empty text when there is none.
const char* nativeWindowApi() noexcept;
// Null when the window system cannot be reached (no display) or the system has no window layer.
std::unique_ptr<NativeEditorWindow> createNativeWindow(const NativeWindowParams& params);

} // namespace gui

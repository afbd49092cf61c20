// The Windows build has no editor window layer yet: the plug-in offers no editor there.

#include "gui/NativeInterface.h"

namespace gui {

const char* nativeWindowApi() noexcept {
    return "";
}

std::unique_ptr<NativeEditorWindow> createNativeWindow(const NativeWindowParams&) {
    return nullptr;
}

} // namespace gui

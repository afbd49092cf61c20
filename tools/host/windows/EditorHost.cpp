// Editors are shown by the Linux build only for now: here the host says so and offers nothing.

#include "tools/host/EditorHost.h"

// Holds only a menu log that is never filled, so contextMenuLog has something to return a
// reference to.
struct EditorHost::Impl {
    std::vector<std::string> menuLog;
};

// Reports that this build cannot show editors; every operation below either fails or returns an
// empty value to match.
bool EditorHost::available() noexcept {
    return false;
}

// The session is ignored, but impl_ is still created because contextMenuLog dereferences it.
EditorHost::EditorHost(ClapHostSession&) : impl_(std::make_unique<Impl>()) {}
EditorHost::~EditorHost() = default;

const void* EditorHost::hostExtension(const char*) {
    return nullptr;
}

// The one place that produces the failure text: open, capture, screenshot, the pointer and key
// operations and openInput all call it, so each reports the same message and returns false.
bool EditorHost::connect(std::string& error) {
    error = "showing editors is not available in the Windows build of vireo-host";
    return false;
}
bool EditorHost::open(const EditorHostOptions&, std::string& error) {
    return connect(error);
}
void EditorHost::close() {}
void EditorHost::closeParentFirst() {}
// -1 means no first frame was measured, since no editor is ever shown.
double EditorHost::firstFrameMs() const noexcept {
    return -1.0;
}

bool EditorHost::isOpen() const noexcept {
    return false;
}
// Reports true so that a loop waiting for the editor to close ends at once.
bool EditorHost::closeRequested() const noexcept {
    return true;
}
// Returns at once without waiting for the deadline or the duration.
void EditorHost::runUntil(std::chrono::steady_clock::time_point) {}
void EditorHost::runFor(std::chrono::milliseconds) {}
uint32_t EditorHost::width() const noexcept {
    return 0;
}
uint32_t EditorHost::height() const noexcept {
    return 0;
}
uint64_t EditorHost::windowId() const noexcept {
    return 0;
}
int EditorHost::childWindowCount() const {
    return 0;
}
bool EditorHost::capture(Screenshot&, std::string& error) {
    return connect(error);
}
bool EditorHost::screenshot(const std::string&, std::string& error) {
    return connect(error);
}
bool EditorHost::movePointer(int, int, std::string& error) {
    return connect(error);
}
bool EditorHost::pressButton(int, bool, std::string& error) {
    return connect(error);
}
bool EditorHost::pressKey(const std::string&, std::string& error) {
    return connect(error);
}
bool EditorHost::typeText(const std::string&, std::string& error) {
    return connect(error);
}
// Fails without an error text because this signature has no error parameter.
bool EditorHost::resizeWindow(uint32_t, uint32_t) {
    return false;
}
EditorHostCounts EditorHost::counts() const noexcept {
    return {};
}
const std::vector<std::string>& EditorHost::contextMenuLog() const noexcept {
    return impl_->menuLog;
}

// The boolean from connect is dropped because the null pointer already signals the failure, and
// error still gets the message.
std::unique_ptr<EditorHostInput> EditorHost::openInput(std::string& error) {
    connect(error);
    return nullptr;
}

// Never made here (openInput gives none); the operations only exist for the linker.
struct EditorHostInput::Impl {};
EditorHostInput::EditorHostInput() = default;
EditorHostInput::~EditorHostInput() = default;
// The input operations return false and leave the error string untouched.
bool EditorHostInput::movePointer(int, int, std::string&) {
    return false;
}
bool EditorHostInput::pressButton(int, bool, std::string&) {
    return false;
}
bool EditorHostInput::pressKey(const std::string&, std::string&) {
    return false;
}
bool EditorHostInput::typeText(const std::string&, std::string&) {
    return false;
}
bool EditorHostInput::capture(Screenshot&, std::string&) {
    return false;
}
bool EditorHostInput::screenshot(const std::string&, std::string&, uint32_t*, uint32_t*) {
    return false;
}

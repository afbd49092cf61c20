#pragma once
// What the toolkit asks of the window system. One implementation per platform (X11 on Linux, Win32 on
// Windows) and a scripted one in the tests. Every operation runs on the editor thread; message boxes,
// menus, dialogs and text fields do nothing when called from another thread.

#include "gui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace gui {

class Menu;
class OpenSaveDialog;
class PopupMenu;
class SelectFolderDialog;
class Text;
class TextEditor;
class Timer;
class UserInterface;

class PlatformDelegate {
public:
    // Message box flags: bits 0 and 1 together give a "Confirmation" box with OK and Cancel; bit 1 alone
    // an "Information" box with OK and Cancel; otherwise an "Information" box with OK.
    enum MessageFlags { kMessageOk = 0, kMessageOkCancel = 2, kMessageConfirmation = 3 };

    virtual ~PlatformDelegate() = default;
    virtual std::unique_ptr<OpenSaveDialog> createOpenSaveDialog(bool save) = 0;
    virtual std::unique_ptr<PopupMenu> createPopupMenu() = 0;
    virtual std::unique_ptr<SelectFolderDialog> createFolderDialog() = 0;
    virtual std::unique_ptr<Text> createText() = 0;
    virtual std::unique_ptr<TextEditor> createTextEditor(UserInterface& ui) = 0;
    // The usable screen size in logical pixels (the monitor under the
    // window less the margin kept for the host's own decorations).
    virtual Point usableScreenSize() = 0;
    // UTF-8; the empty text when the clipboard holds no text or cannot be read.
    virtual std::string readClipboardText() = 0;
    virtual void writeClipboardText(const std::string& utf8) = 0;
    // Double-click distance in logical pixels and time in milliseconds.
    virtual float doubleClickDistance() = 0;
    virtual int doubleClickTime() = 0;
    // Shows a message box; confirm runs when OK is chosen. Returns whether OK was chosen.
    virtual bool messageBox(const std::string& text, int flags, std::function<void()> confirm) = 0;
    // A message box with its own title (an error of one editing command). The default shows the text in
    // the box the flags give; platforms that can title their boxes override it.
    virtual bool titledMessageBox(const std::string& title, const std::string& text, int flags,
                                  std::function<void()> confirm) {
        (void)title;
        return messageBox(text, flags, std::move(confirm));
    }
    // A toolkit timer (backed by the host's timers on Linux, window timers on
    // Windows).
    virtual std::unique_ptr<Timer> createTimer() = 0;
    // Opens a web page in the user's browser; false when it could not be handed over or the address was
    // refused (the Linux platform hands over https addresses only). The default opens nothing.
    virtual bool openUrl(const std::string& url) { return false; }
};

} // namespace gui

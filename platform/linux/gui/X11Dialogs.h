#pragma once
// Message boxes, file and folder dialogs on X11. Message boxes are drawn by the toolkit in a modal
// top-level window. File and folder dialogs use the desktop's chooser where one is installed (zenity or
// kdialog, started with fork/execvp and an argument vector, never through a shell; the chosen path is read
// from its output) and otherwise a simple dialog drawn by the toolkit: the folder's entries, a file name
// line, the filter's patterns, the default extension and an overwrite question. VIREO_NO_DESKTOP_DIALOGS
// set to 1 always uses the drawn dialogs. Thread: the editor thread.

#include "gui/OpenSaveDialog.h"
#include "gui/SelectFolderDialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui {
class Text;
}

namespace gui::x11 {

class X11EditorWindow;

// A modal message box ("Confirmation" with OK and Cancel for flags 3, "Information" with OK and Cancel for
// flags 2, otherwise "Information" with OK), or the title given. Returns whether OK was chosen.
bool runMessageBox(X11EditorWindow& owner, const std::string& text, int flags, const std::string& title = {});

// Called when a drawn dialog is on screen (window id, title): automation and tests.
void setDialogOpenedHook(std::function<void(unsigned long window, const std::string& title)> hook);

class X11OpenSaveDialog final : public OpenSaveDialog {
public:
    X11OpenSaveDialog(X11EditorWindow& owner, bool save) : OpenSaveDialog(save), owner_(owner) {}
    bool run() override;

private:
    X11EditorWindow& owner_;
};

class X11SelectFolderDialog final : public SelectFolderDialog {
public:
    explicit X11SelectFolderDialog(X11EditorWindow& owner) : owner_(owner) {}
    bool run() override;

private:
    X11EditorWindow& owner_;
};

// Runs a program (argument vector, no shell) while the editor keeps running, and returns its standard
// output when it exits with status 0; nothing when it cannot be started, fails or is cancelled. Output
// beyond 64 KB is refused.
std::optional<std::string> runProgramForOutput(X11EditorWindow& owner, const std::vector<std::string>& argv);
// The desktop's chooser found in PATH ("zenity", "kdialog"), or empty.
std::string desktopChooser();
// Whether a file name matches one of the patterns "*.mvp;*.xml" ("*.*" and "*" match everything).
bool matchesPatterns(const std::string& name, const std::string& patterns);

} // namespace gui::x11

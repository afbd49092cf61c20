/*
 * Runs modal file, folder and message dialogs for the X11 editor. It prefers a desktop chooser
 * (zenity, then kdialog, found in absolute PATH entries), runs it as a child process and collects
 * its standard output while the display's modal loop keeps the editor alive. When no chooser is
 * found, it falls back to a browser drawn by the toolkit. DrawnDialog is a fixed-size top-level
 * window with its own bitmap; FileBrowser and runMessageBox fill in its painter and input handlers
 * and then call open() followed by run(). Setting VIREO_NO_DESKTOP_DIALOGS to any non-empty value
 * other than "0" forces the drawn dialogs.
 */
#include "platform/linux/gui/X11Dialogs.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"
#include "platform/linux/gui/X11EditorWindow.h"
#include "platform/linux/gui/X11Palette.h"
#include "platform/linux/gui/X11Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gui::x11 {

namespace {
using namespace palette;

// A function-local static shared by every dialog; it starts empty, and while empty no hook is
// called.
std::function<void(unsigned long, const std::string&)>& dialogHook() {
    static std::function<void(unsigned long, const std::string&)> hook;
    return hook;
}

// For example "1" or "yes" disables the desktop choosers, while an unset variable, "" or "0"
// leaves them enabled.
bool desktopDialogsDisabled() {
    const char* v = std::getenv("VIREO_NO_DESKTOP_DIALOGS");
    return v && *v && std::strcmp(v, "0") != 0;
}

// A modal top-level window drawn by the toolkit.
class DrawnDialog : public X11Window {
public:
    // The size is in logical pixels, and the owner's scale is copied once here, so a later scale
    // change does not affect a dialog that already exists.
    DrawnDialog(X11EditorWindow& owner, Point logicalSize, std::string title)
        : X11Window(owner.sharedDisplay()), owner_(owner), size_(logicalSize), title_(std::move(title)) {
        scale_ = owner.scale();
    }

    // Called on each paint after the background fill, with a canvas in logical coordinates.
    std::function<void(Canvas&)> painter;
    std::function<void(unsigned long, const std::string&, unsigned)> keyHandler;
    std::function<void(Point, unsigned)> pressHandler;
    std::function<void(float)> wheelHandler;
    // Set by any handler to end run(); closing the window also sets it.
    bool done = false;
    float scale() const { return scale_; }
    Point size() const { return size_; }

    // The device size is floor(logical × scale + 0.7). For example, 380 at scale 1.333 gives
    // floor(506.5 + 0.7) = 507. The window is centred on the editor's root bounds, with its
    // top-left clamped to 0. Returns false when the window cannot be created.
    bool open() {
        IntRect editor = owner_.activeRootBounds();
        int w = int(std::floor(size_.x * scale_ + 0.7f)), h = int(std::floor(size_.y * scale_ + 0.7f));
        int x = editor.left + (editor.width() - w) / 2, y = editor.top + (editor.height() - h) / 2;
        CreateParams params;
        params.bounds = IntRect::fromSize(std::max(0, x), std::max(0, y), w, h);
        if (!create(params)) return false;
        X11Display& d = display();
        {
            // The transient-for hint, window type and hints are set inside an ErrorTrap scope on
            // the display. Setting the minimum and maximum sizes equal to each other asks the
            // window manager for a fixed size.
            ErrorTrap trap(d.display());
            Window top = owner_.surfaceTopLevel();
            if (top) XSetTransientForHint(d.display(), window(), top);
            Atom type = d.atom("_NET_WM_WINDOW_TYPE_DIALOG");
            XChangeProperty(d.display(), window(), d.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
            XSizeHints hints{};
            hints.flags = PMinSize | PMaxSize | PPosition;
            hints.x = params.bounds.left;
            hints.y = params.bounds.top;
            hints.min_width = hints.max_width = w;
            hints.min_height = hints.max_height = h;
            XSetWMNormalHints(d.display(), window(), &hints);
        }
        setTitle(title_);
        // The backing holds device pixels, and setBacking receives a pointer to its pixels, so
        // backing_ is resized only here, before that pointer is handed over.
        backing_.resize(w, h);
        backing_.setOpaque(true);
        setBacking(backing_.pixels().data(), w, h);
        show();
        takeFocus();
        paint();
        return true;
    }

    // Blocks until done is set or the window is gone. The previous modal filter is saved and
    // restored afterwards, so a message box opened from inside a file browser hands input back to
    // the browser when it closes.
    void run() {
        X11Display& d = display();
        auto previous = d.modalFilter();
        XId self = window();
        // Input for the editor's other windows waits while the dialog is open.
        d.setModalFilter([self](_XEvent& e) {
            // Returning true holds back pointer and key events aimed at any other window; every
            // other event passes through.
            switch (e.type) {
            case ButtonPress:
            case ButtonRelease:
            case MotionNotify:
            case KeyPress:
            case KeyRelease:
                return e.xany.window != self;
            default:
                return false;
            }
        });
        // The hook receives the window id and title just before the modal loop starts.
        if (dialogHook()) dialogHook()(window(), title_);
        d.runModal([this] { return done || !alive(); });
        d.setModalFilter(previous);
        restoreFocus();
        hide();
    }

    // Repaints the whole dialog, which every key, click and wheel event does. touch() marks the
    // bitmap as changed before the full rectangle is presented.
    void paint() {
        if (!alive()) return;
        backing_.clear(0xff000000u);
        Canvas canvas(backing_, scale_);
        canvas.fillRect(Rect(0, 0, size_.x, size_.y), kBackground);
        if (painter) painter(canvas);
        backing_.touch();
        present(IntRect(0, 0, backing_.width(), backing_.height()));
    }

    // Builds a text at the dialog's scale. A positive maxWidth turns on multi-line wrapping at
    // that logical width, with overflow mode 2. The scale is set before the text so that the first
    // layout already uses it.
    std::unique_ptr<Text> text(const std::string& s, float size = 9.0f, Color colour = kText,
                               float maxWidth = 0, bool bold = false) {
        auto t = owner_.createText();
        TextStyle style;
        style.size = size;
        style.colour = colour;
        style.bold = bold;
        if (maxWidth > 0) {
            style.maxWidth = maxWidth;
            style.overflowMode = 2;
            style.multiLine = true;
        }
        t->setStyle(style);
        t->setBackingScale(scale_);
        t->setText(s);
        return t;
    }

protected:
    void onExpose(IntRect r) override { present(r); }
    // Every key is reported as handled, so none reaches other handlers.
    bool onKey(unsigned long keysym, const std::string& t, unsigned flags) override {
        if (keyHandler) keyHandler(keysym, t, flags);
        paint();
        return true;
    }
    void onMouseDown(int button, Point p, unsigned flags) override {
        // Only button 0 is forwarded, and its device coordinates are divided by the scale into the
        // logical units used by the layout rectangles.
        if (button == 0 && pressHandler) pressHandler({p.x / scale_, p.y / scale_}, flags);
        paint();
    }
    void onWheel(const WheelStep& s, Point, float) override {
        if (wheelHandler) wheelHandler(s.notches);
        paint();
    }
    void onDeleteRequest() override { done = true; }

private:
    X11EditorWindow& owner_;
    Point size_;
    std::string title_;
    float scale_ = 1.0f;
    Bitmap backing_;
};

// The label is centred in r. For example, an 80-wide button with a 30-wide label draws it at
// r.left + 25.
void drawButton(DrawnDialog& dialog, Canvas& canvas, const Rect& r, const std::string& label, bool primary) {
    canvas.fillRoundedRect(r, 3.0f, primary ? kAccent : kPanel);
    canvas.strokeRoundedRect(r, 3.0f, primary ? kAccent : kBorder, 1.0f);
    auto t = dialog.text(label, 9.0f, primary ? Color(255, 255, 255) : kText);
    Point m = t->measuredSize();
    t->draw(canvas, {r.left + (r.width() - m.x) / 2.0f, r.top + (r.height() - m.y) / 2.0f}, 255);
}

// HOME is used only when it is absolute; otherwise the root "/" is returned.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) : std::string("/");
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A lone "/" is kept: "///" becomes "/", and "/a/" becomes "/a".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An absolute name replaces the folder. Joining "x" to the root gives "/x" rather than "//x".
std::string joinPath(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b" gives "/a"; "/a" and a string without a slash both give "/".
std::string parentOf(const std::string& folder) {
    auto slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// An absolute, existing starting folder.
std::string startFolder(const std::string& wanted) {
    std::string f = withoutTrailingSlash(wanted);
    if (!f.empty() && f.front() == '/' && isDirectory(f)) return f;
    return homeFolder();
}

// The extension is added only when the last path component has no dot. "/x.d/song" with "wav"
// gives "/x.d/song.wav", while "/x/a.b" is left as it is.
std::string addDefaultExtension(const std::string& path, const std::string& extension) {
    if (extension.empty()) return path;
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') != std::string::npos) return path;
    return path + "." + extension;
}

// The drawn fallback: lists a folder, takes a name, returns the chosen path.
class FileBrowser {
public:
    enum Mode { kOpen, kSave, kFolder };

    FileBrowser(X11EditorWindow& owner, Mode mode, std::string title, std::string folder,
                std::string patterns, std::string extension)
        : owner_(owner), mode_(mode), patterns_(std::move(patterns)), extension_(std::move(extension)),
          dialog_(owner, {520.0f, 380.0f}, std::move(title)) {
        folder_ = startFolder(folder);
        list();
        dialog_.painter = [this](Canvas& c) { paint(c); };
        dialog_.keyHandler = [this](unsigned long k, const std::string& t, unsigned f) { key(k, t, f); };
        dialog_.pressHandler = [this](Point p, unsigned f) { press(p, f); };
        dialog_.wheelHandler = [this](float notches) { scroll(int(-notches * 3)); };
    }

    std::optional<std::string> run() {
        if (!dialog_.open()) return std::nullopt;
        dialog_.run();
        return result_;
    }

private:
    // The list spans logical y 40 to 300 in rows of 20, which gives 13 visible rows.
    static constexpr float kRow = 20.0f, kListTop = 40.0f, kListBottom = 300.0f;

    int visibleRows() const { return int((kListBottom - kListTop) / kRow); }

    // Rebuilds the listing: ".." first except at the root, then directories, then files, each
    // group sorted bytewise. Hidden names are skipped. Directories are listed in every mode, files
    // only outside folder mode and only when they match the patterns. Because stat follows links,
    // a link to a folder is listed as a folder. An unreadable folder leaves only "..". Selection
    // and scroll are reset.
    void list() {
        entries_.clear();
        if (folder_ != "/") entries_.push_back({"..", true});
        if (DIR* dir = opendir(folder_.c_str())) {
            std::vector<Entry> dirs, files;
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                if (name == "." || name == ".." || name.empty() || name.front() == '.') continue;
                bool directory = isDirectory(joinPath(folder_, name));
                if (directory)
                    dirs.push_back({name, true});
                else if (mode_ != kFolder && matchesPatterns(name, patterns_))
                    files.push_back({name, false});
                if (dirs.size() + files.size() > 5000) break; // huge folders are cut short
            }
            closedir(dir);
            auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
            std::sort(dirs.begin(), dirs.end(), byName);
            std::sort(files.begin(), files.end(), byName);
            entries_.insert(entries_.end(), dirs.begin(), dirs.end());
            entries_.insert(entries_.end(), files.begin(), files.end());
        }
        selected_ = -1;
        first_ = 0;
    }

    void enter(const std::string& folder) {
        folder_ = folder;
        list();
    }

    // Clamps the top row to the range 0 to entries minus visible rows. With 20 entries and 13
    // visible rows the top row stays between 0 and 7.
    void scroll(int rows) {
        first_ = std::clamp(first_ + rows, 0, std::max(0, int(entries_.size()) - visibleRows()));
    }

    // In folder mode the result is the selected subfolder or, when none is selected or ".." is
    // selected, the current folder. Otherwise the typed name is joined to the folder; an absolute
    // name is used as it stands. A name that resolves to a directory navigates into it. Saving
    // adds the default extension, requires the parent folder to exist and asks before replacing a
    // file. Opening requires the file to exist.
    void accept() {
        if (mode_ == kFolder) {
            std::string chosen = folder_;
            if (selected_ >= 0 && entries_[std::size_t(selected_)].directory &&
                entries_[std::size_t(selected_)].name != "..")
                chosen = joinPath(folder_, entries_[std::size_t(selected_)].name);
            result_ = chosen;
            dialog_.done = true;
            return;
        }
        if (name_.empty()) return;
        std::string path = joinPath(folder_, sanitizeUtf8(name_));
        if (isDirectory(path)) {
            enter(withoutTrailingSlash(path));
            name_.clear();
            return;
        }
        if (mode_ == kSave) {
            path = addDefaultExtension(path, extension_);
            if (!isDirectory(parentOf(path))) return;
            if (exists(path) &&
                !runMessageBox(owner_,
                               path.substr(path.find_last_of('/') + 1) + " already exists. Replace it?", 3))
                return;
        } else if (!exists(path)) {
            return;
        }
        result_ = path;
        dialog_.done = true;
    }

    // Escape cancels and Enter accepts. Every other printable input without Ctrl is appended to
    // the name, which stops growing once it reaches 4096 bytes.
    void key(unsigned long keysym, const std::string& typed, unsigned flags) {
        switch (keysym) {
        case XK_Escape:
            dialog_.done = true;
            return;
        case XK_Return:
        case XK_KP_Enter:
            accept();
            return;
        case XK_BackSpace:
            if (!name_.empty()) {
                std::size_t i = name_.size() - 1;
                // Steps back over UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" is
                // removed whole.
                while (i > 0 && (static_cast<unsigned char>(name_[i]) & 0xc0) == 0x80)
                    --i;
                name_.erase(i);
            }
            return;
        case XK_Up:
            // With nothing selected (-1), both Up and Down select the first row. In an empty list
            // select() ignores the index.
            select(std::max(0, selected_ - 1));
            return;
        case XK_Down:
            select(std::min(int(entries_.size()) - 1, selected_ + 1));
            return;
        default:
            if (!typed.empty() && !(flags & kCtrl) && name_.size() < 4096) name_ += typed;
        }
    }

    // Scrolls just enough to keep the selected row visible. Selecting a file copies its name into
    // the field; selecting a directory does not.
    void select(int index) {
        if (index < 0 || index >= int(entries_.size())) return;
        selected_ = index;
        if (selected_ < first_) first_ = selected_;
        if (selected_ >= first_ + visibleRows()) first_ = selected_ - visibleRows() + 1;
        const Entry& e = entries_[std::size_t(index)];
        if (!e.directory) name_ = e.name;
    }

    void press(Point p, unsigned flags) {
        Point size = dialog_.size();
        // These rectangles match the ones paint() gives the primary button and Cancel.
        Rect ok(size.x - 180.0f, size.y - 40.0f, size.x - 100.0f, size.y - 14.0f);
        Rect cancel(size.x - 92.0f, size.y - 40.0f, size.x - 12.0f, size.y - 14.0f);
        if (ok.contains(p)) return accept();
        if (cancel.contains(p)) {
            dialog_.done = true;
            return;
        }
        if (p.y >= kListTop && p.y < kListBottom && p.x >= 12 && p.x < size.x - 12) {
            // For example, y = 85 with first_ = 0 hits row (85 − 40) / 20 = 2.
            int index = first_ + int((p.y - kListTop) / kRow);
            if (index >= int(entries_.size())) return;
            select(index);
            const Entry& e = entries_[std::size_t(index)];
            // A double click enters a folder (".." goes to the parent) or accepts a file, using
            // the name that select() just copied into the field.
            if (flags & kDoubleClick) {
                if (e.directory)
                    enter(e.name == ".." ? parentOf(folder_) : joinPath(folder_, e.name));
                else
                    accept();
            }
        }
    }

    // Draws the wrapped folder path, then the clipped list with directories shown with a trailing
    // "/" and the selected row tinted with the accent at opacity 153, then the name field, then
    // the buttons.
    void paint(Canvas& c) {
        Point size = dialog_.size();
        dialog_.text(folder_, 9.0f, kDim, size.x - 24.0f)->draw(c, {12.0f, 12.0f}, 255);
        c.fillRect(Rect(12.0f, kListTop, size.x - 12.0f, kListBottom), kPanel);
        c.pushClip(Rect(12.0f, kListTop, size.x - 12.0f, kListBottom));
        for (int i = first_; i < int(entries_.size()) && i < first_ + visibleRows(); ++i) {
            float y = kListTop + float(i - first_) * kRow;
            if (i == selected_) c.fillRect(Rect(12.0f, y, size.x - 12.0f, y + kRow), kAccent, 153);
            const Entry& e = entries_[std::size_t(i)];
            dialog_.text(e.directory && e.name != ".." ? e.name + "/" : e.name)
                ->draw(c, {20.0f, y + 3.0f}, 255);
        }
        c.popClip();
        if (mode_ != kFolder) {
            dialog_.text(mode_ == kSave ? "Save as:" : "File name:", 9.0f, kDim)
                ->draw(c, {12.0f, kListBottom + 10.0f}, 255);
            Rect field(90.0f, kListBottom + 6.0f, size.x - 12.0f, kListBottom + 28.0f);
            c.fillRect(field, kPanel);
            c.strokeRect(field, kBorder, 1.0f);
            auto t = dialog_.text(name_);
            float w = t->measuredSize().x;
            c.pushClip(field);
            t->draw(c, {field.left + 6.0f, field.top + 4.0f}, 255);
            // The caret is a fixed line one pixel after the measured end of the name; it does not
            // blink.
            c.verticalLine(field.left + 7.0f + w, field.top + 4.0f, field.bottom - 4.0f, kText, 1.0f);
            c.popClip();
        }
        drawButton(dialog_, c, Rect(size.x - 180.0f, size.y - 40.0f, size.x - 100.0f, size.y - 14.0f),
                   mode_ == kSave   ? "Save"
                   : mode_ == kOpen ? "Open"
                                    : "Choose",
                   true);
        drawButton(dialog_, c, Rect(size.x - 92.0f, size.y - 40.0f, size.x - 12.0f, size.y - 14.0f), "Cancel",
                   false);
    }

    struct Entry {
        std::string name;
        bool directory = false;
    };
    X11EditorWindow& owner_;
    Mode mode_;
    std::string patterns_, extension_;
    DrawnDialog dialog_;
    std::string folder_;
    std::vector<Entry> entries_;
    // selected_ is -1 when no row is selected; first_ is the index of the top visible row.
    int selected_ = -1, first_ = 0;
    std::string name_;
    std::optional<std::string> result_;
};

} // namespace

// Replaces any earlier hook; passing an empty function turns the hook off.
void setDialogOpenedHook(std::function<void(unsigned long, const std::string&)> hook) {
    dialogHook() = std::move(hook);
}

bool runMessageBox(X11EditorWindow& owner, const std::string& message, int flags,
                   const std::string& heading) {
    // Flag value 2 adds a Cancel button. The title is "Confirmation" only when both bits 1 and 2
    // are set, otherwise "Information", and a non-empty heading overrides both.
    const bool twoButtons = (flags & 2) != 0;
    const std::string title = !heading.empty()   ? sanitizeUtf8(heading)
                              : (flags & 3) == 3 ? "Confirmation"
                                                 : "Information";
    // The probe window is never opened; it only measures the message wrapped at 340 logical
    // pixels.
    DrawnDialog probe(owner, {380.0f, 100.0f}, title);
    float textHeight = probe.text(sanitizeUtf8(message), 9.0f, kText, 340.0f)->measuredSize().y;
    // The height is the text height rounded up plus 78, capped at 600. A 42.3-pixel text gives a
    // dialog 121 pixels high.
    DrawnDialog dialog(owner, {380.0f, std::min(600.0f, std::ceil(textHeight) + 78.0f)}, title);
    bool ok = false;
    const std::string text = sanitizeUtf8(message);
    auto okRect = [&] {
        Point s = dialog.size();
        // With a single button, OK takes the rightmost slot that Cancel would otherwise use.
        return twoButtons ? Rect(s.x - 180.0f, s.y - 40.0f, s.x - 100.0f, s.y - 14.0f)
                          : Rect(s.x - 92.0f, s.y - 40.0f, s.x - 12.0f, s.y - 14.0f);
    };
    auto cancelRect = [&] {
        Point s = dialog.size();
        return Rect(s.x - 92.0f, s.y - 40.0f, s.x - 12.0f, s.y - 14.0f);
    };
    dialog.painter = [&](Canvas& c) {
        dialog.text(text, 9.0f, kText, 340.0f)->draw(c, {20.0f, 20.0f}, 255);
        drawButton(dialog, c, okRect(), "OK", true);
        if (twoButtons) drawButton(dialog, c, cancelRect(), "Cancel", false);
    };
    dialog.keyHandler = [&](unsigned long keysym, const std::string&, unsigned) {
        if (keysym == XK_Return || keysym == XK_KP_Enter) ok = true, dialog.done = true;
        if (keysym == XK_Escape) dialog.done = true;
    };
    dialog.pressHandler = [&](Point p, unsigned) {
        if (okRect().contains(p))
            ok = true, dialog.done = true;
        else if (twoButtons && cancelRect().contains(p))
            dialog.done = true;
    };
    // Returns true only for OK or Enter. Escape, Cancel, closing the window, or failing to open
    // the dialog all return false.
    if (!dialog.open()) return false;
    dialog.run();
    return ok;
}

// The patterns are separated by ';' and trimmed of spaces; empty items are skipped. "*" or "*.*"
// matches everything, and an empty list does too. Other items are matched with fnmatch ignoring
// case, so "*.wav; *.aif" matches "A.WAV".
bool matchesPatterns(const std::string& name, const std::string& patterns) {
    if (patterns.empty()) return true;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string p = patterns.substr(start, end - start);
        while (!p.empty() && p.front() == ' ')
            p.erase(0, 1);
        while (!p.empty() && p.back() == ' ')
            p.pop_back();
        if (p == "*.*" || p == "*") return true;
        if (!p.empty() && fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
        start = end + 1;
    }
    return false;
}

// zenity is searched for across the whole PATH before kdialog is tried, and only absolute entries
// count. The program's name is returned rather than its path.
std::string desktopChooser() {
    if (desktopDialogsDisabled()) return {};
    const char* path = std::getenv("PATH");
    if (!path) return {};
    for (const char* name : {"zenity", "kdialog"}) {
        std::string dirs = path;
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            if (!dir.empty() && dir.front() == '/' && access((dir + "/" + name).c_str(), X_OK) == 0)
                return name;
            start = end + 1;
        }
    }
    return {};
}

// Returns the program's standard output with trailing CR and LF removed. It returns nothing when
// the program cannot be started, exits non-zero, is killed by a signal, or writes more than 64
// KiB.
std::optional<std::string> runProgramForOutput(X11EditorWindow& owner, const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    int fds[2];
    // O_CLOEXEC closes both pipe ends on exec; the duplicate that dup2 makes on standard output
    // does not carry the flag, so the child keeps it.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // The child: output to the pipe, nothing else inherited; errors go nowhere.
        dup2(fds[1], STDOUT_FILENO);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    // The non-blocking read lets each pass of the modal loop take what is available and return, so
    // the editor keeps processing events while the chooser is open.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string output;
    bool tooLong = false, exited = false;
    int status = 0;
    owner.display().runModal([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            // Output past 64 KiB is still read and thrown away, so the child is never left blocked
            // on a full pipe.
            if (output.size() + std::size_t(n) > 65536)
                tooLong = true;
            else
                output.append(buffer, std::size_t(n));
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        // The loop ends only after the child has been reaped and the last read found no more data.
        return exited && n <= 0;
    });
    close(fds[0]);
    if (tooLong || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

namespace {
// The chooser's answer as one absolute path, or nothing.
std::optional<std::string> chosenPath(const std::optional<std::string>& output) {
    if (!output || output->empty() || output->front() != '/' || output->find('\n') != std::string::npos ||
        output->find('\0') != std::string::npos)
        return std::nullopt;
    return sanitizeUtf8(*output);
}
} // namespace

// Off the editor thread this returns false without calling finish. Otherwise finish is called
// exactly once, with an empty path when the dialog was cancelled.
bool X11OpenSaveDialog::run() {
    if (!owner_.onEditorThread()) return false;
    const bool save = isSave();
    std::string folder = startFolder(initialFolder.value());
    auto pairs = filterPairs();
    std::string chooser = desktopChooser();
    std::optional<std::string> path;
    bool asked = false;
    if (chooser == "zenity") {
        std::vector<std::string> argv = {"zenity", "--file-selection", "--filename=" + folder + "/"};
        if (save) argv.push_back("--save");
        if (!title.value().empty()) argv.push_back("--title=" + title.value());
        for (const auto& [description, pattern] : pairs) {
            std::string patterns = pattern;
            // The filters arrive separated by ';' and both choosers take them separated by spaces.
            // zenity gets "description | *.a *.b".
            std::replace(patterns.begin(), patterns.end(), ';', ' ');
            argv.push_back("--file-filter=" + description + " | " + patterns);
        }
        path = chosenPath(runProgramForOutput(owner_, argv));
        asked = true;
    } else if (chooser == "kdialog") {
        std::string filter;
        for (const auto& [description, pattern] : pairs) {
            std::string patterns = pattern;
            std::replace(patterns.begin(), patterns.end(), ';', ' ');
            // kdialog gets one "patterns|description" line per filter, joined with newlines.
            filter += (filter.empty() ? "" : "\n") + patterns + "|" + description;
        }
        std::vector<std::string> argv = {"kdialog"};
        if (!title.value().empty()) argv.insert(argv.end(), {"--title", title.value()});
        argv.insert(argv.end(), {save ? "--getsavefilename" : "--getopenfilename", folder + "/"});
        if (!filter.empty()) argv.push_back(filter);
        path = chosenPath(runProgramForOutput(owner_, argv));
        asked = true;
    }
    if (asked) {
        if (path && save) {
            std::string withExtension = addDefaultExtension(*path, defaultExtension.value());
            // The overwrite question is asked only when adding the default extension changed the
            // chooser's path to one that already exists. Declining it cancels the whole dialog.
            if (withExtension != *path && exists(withExtension) &&
                !runMessageBox(owner_,
                               withExtension.substr(withExtension.find_last_of('/') + 1) +
                                   " already exists. Replace it?",
                               3))
                path.reset();
            else
                path = withExtension;
        }
    } else {
        // The drawn fallback uses only the first filter's patterns.
        std::string patterns = pairs.empty() ? std::string() : pairs.front().second;
        FileBrowser browser(owner_, save ? FileBrowser::kSave : FileBrowser::kOpen,
                            title.value().empty() ? (save ? "Save" : "Open") : title.value(), folder,
                            patterns, defaultExtension.value());
        path = browser.run();
    }
    finish(path.has_value(), path.value_or(std::string()));
    return path.has_value();
}

bool X11SelectFolderDialog::run() {
    if (!owner_.onEditorThread()) return false;
    std::string start = startFolder(folder.value());
    std::string chooser = desktopChooser();
    std::optional<std::string> chosen;
    std::string heading = title.value();
    // A trailing colon is added to a non-empty title, so "Export" becomes "Export:".
    if (!heading.empty() && heading.back() != ':') heading += ":";
    if (chooser == "zenity") {
        std::vector<std::string> argv = {"zenity", "--file-selection", "--directory",
                                         "--filename=" + start + "/"};
        if (!heading.empty()) argv.push_back("--title=" + heading);
        chosen = chosenPath(runProgramForOutput(owner_, argv));
    } else if (chooser == "kdialog") {
        std::vector<std::string> argv = {"kdialog"};
        if (!heading.empty()) argv.insert(argv.end(), {"--title", heading});
        argv.insert(argv.end(), {"--getexistingdirectory", start});
        chosen = chosenPath(runProgramForOutput(owner_, argv));
    } else {
        FileBrowser browser(owner_, FileBrowser::kFolder, heading.empty() ? "Choose a folder:" : heading,
                            start, "", "");
        chosen = browser.run();
    }
    // On cancel the folder value is left unchanged.
    if (!chosen) return false;
    std::string result = withoutTrailingSlash(*chosen);
    // The result always ends in one "/": "/a/b/" is stored as "/a/b/", and the root stays "/".
    folder.assign(result == "/" ? result : result + "/");
    return true;
}

} // namespace gui::x11

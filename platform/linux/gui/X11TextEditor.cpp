/*
 * Runs the in-place text field: openField creates a FieldWindow child of the editor window over
 * the control's rectangle and gives it the keyboard focus, and the window sends its keys, clicks,
 * drags, exposes and focus loss back to the editor's field* methods. The text lives in edit_ as
 * UTF-8, with caret_ and anchor_ as byte offsets that always sit on code point boundaries; every
 * selection range is between the smaller and larger of the two. Every change goes through
 * replaceSelection or moveCaret and is followed by paintField, which redraws the whole backing
 * bitmap and scrolls to keep the caret visible. closeField hides the window but keeps it in
 * retired_ until the next open or the destructor.
 */
#include "platform/linux/gui/X11TextEditor.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"
#include "platform/linux/gui/X11EditorWindow.h"
#include "platform/linux/gui/X11Window.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace gui::x11 {

// Hands all of its input to the owning editor; onKey returns true, so no key reaches the host
// while the field has the focus. Button 0 is the primary button here, and drags count only while
// kLeft is held.
class FieldWindow : public X11Window {
public:
    FieldWindow(std::shared_ptr<X11Display> display, X11TextEditor& editor)
        : X11Window(std::move(display)), editor_(editor) {}
    // Pixels the editor paints into; openField sizes it to the device rectangle and registers its
    // storage with setBacking.
    Bitmap backing;

protected:
    void onExpose(IntRect) override { editor_.fieldExposed(); }
    bool onKey(unsigned long keysym, const std::string& text, unsigned flags) override {
        editor_.fieldKey(keysym, text, flags);
        return true;
    }
    void onMouseDown(int button, Point p, unsigned flags) override {
        if (button == 0) editor_.fieldPress(p.x, p.y, flags);
    }
    void onMouseMove(Point p, unsigned flags) override {
        if (flags & kLeft) editor_.fieldDrag(p.x, p.y);
    }
    void onFocusOut() override { editor_.fieldFocusLost(); }

private:
    X11TextEditor& editor_;
};

namespace {
constexpr Color kSelection{48, 157, 251};

// Byte offset of the previous / next code point boundary.
std::size_t previousBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80)
        --i;
    return i;
}
std::size_t nextBoundary(const std::string& s, std::size_t i) {
    // At or past the end this returns the size, so a caller's loop can stop when the index no
    // longer grows.
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80)
        ++i;
    return i;
}
} // namespace

X11TextEditor::X11TextEditor(UserInterface& ui, X11EditorWindow& owner) : TextEditor(ui), owner_(owner) {}

X11TextEditor::~X11TextEditor() {
    // Closing comes before detaching from the owner and before the windows are destroyed, so
    // closeField still finds a live field_ to hide and to take the focus back from.
    if (isOpen()) close();
    if (owner_.openField() == this) owner_.setOpenField(nullptr);
    field_.reset();
    retired_.reset();
}

unsigned long X11TextEditor::fieldWindow() const {
    return field_ ? field_->window() : 0;
}

float X11TextEditor::measure(const std::string& utf8) {
    // An empty string is 0 without touching measurer_. Only call this while the field is open,
    // because closeField resets measurer_.
    if (utf8.empty()) return 0.0f;
    measurer_->setText(utf8);
    return measurer_->measuredSize().x;
}

float X11TextEditor::lineHeight() {
    // "Ag" has both a tall letter and a descender, so the height covers a full line. The minimum
    // of 1 keeps the division in indexAt away from zero.
    measurer_->setText("Ag");
    return std::max(1.0f, measurer_->measuredSize().y);
}

std::size_t X11TextEditor::lineStart(std::size_t i) const {
    while (i > 0 && edit_[i - 1] != '\n')
        --i;
    return i;
}

std::size_t X11TextEditor::lineEnd(std::size_t i) const {
    while (i < edit_.size() && edit_[i] != '\n')
        ++i;
    return i;
}

void X11TextEditor::openField() {
    // One field at a time: another open one commits first (it gives the focus back before we take it).
    if (owner_.openField() && owner_.openField() != this) owner_.openField()->commitAndClose();
    // The window kept by the last closeField can go now, because no handler of it is still
    // running.
    retired_.reset();
    scale_ = owner_.scale();
    edit_ = sanitizeUtf8(text.value());
    anchor_ = 0;
    // Opening selects the whole text: anchor at 0, caret at the end.
    caret_ = edit_.size(); // all selected
    scrollX_ = scrollY_ = 0;
    measurer_ = owner_.createText();
    TextStyle measuring = style.value();
    // The measurer is forced to a single unwrapped, left-aligned line, so measuredSize().x is the
    // natural width of one run of text.
    measuring.maxWidth = 0;
    measuring.multiLine = false;
    measuring.alignment = Alignment::Left;
    measurer_->setStyle(measuring);
    measurer_->setBackingScale(scale_);
    Rect r = rectInRoot();
    // Each edge is scaled and rounded up once its fraction reaches 0.3, so a value with a small
    // fractional part does not lose a pixel. Example at scale 1.25: left 10 gives 12.5 + 0.7 =
    // 13.2, which floors to 13.
    IntRect device(int(std::floor(r.left * scale_ + 0.7f)), int(std::floor(r.top * scale_ + 0.7f)),
                   int(std::floor(r.right * scale_ + 0.7f)), int(std::floor(r.bottom * scale_ + 0.7f)));
    if (nativeColours.value()) {
        background_ = Color(255, 255, 255);
        ink_ = Color(0, 0, 0);
    } else {
        ink_ = style.value().colour;
        const Bitmap& b = owner_.backing();
        int cx = (device.left + device.right) / 2, cy = (device.top + device.bottom) / 2;
        // The background is copied from the editor's own rendering at the centre of the field,
        // with alpha forced to opaque. A centre outside the backing falls back to white.
        background_ = cx >= 0 && cy >= 0 && cx < b.width() && cy < b.height()
                          ? b.colorAt(cx, cy).withAlpha(255)
                          : Color(255, 255, 255);
    }
    field_ = std::make_unique<FieldWindow>(owner_.sharedDisplay(), *this);
    X11Window::CreateParams params;
    params.parent = owner_.activeSurfaceWindow();
    // An empty rectangle still creates a 1x1 window at its top left corner.
    params.bounds = device.isEmpty() ? IntRect::fromSize(device.left, device.top, 1, 1) : device;
    // If creation fails, field_ stays null and the owner never records this field. paintField and
    // closeField then do nothing.
    if (!field_->create(params)) {
        field_.reset();
        return;
    }
    field_->backing.resize(std::max(1, device.width()), std::max(1, device.height()));
    field_->backing.setOpaque(true);
    field_->setBacking(field_->backing.pixels().data(), field_->backing.width(), field_->backing.height());
    field_->setCursor("text");
    field_->show();
    field_->takeFocus();
    owner_.setOpenField(this);
    paintField();
}

void X11TextEditor::closeField() {
    if (!field_) return;
    if (owner_.openField() == this) owner_.setOpenField(nullptr);
    field_->restoreFocus();
    field_->hide();
    // We may be inside the field's own event handler: the window is deleted later.
    retired_ = std::move(field_);
    measurer_.reset();
}

void X11TextEditor::fieldExposed() {
    paintField();
}

void X11TextEditor::paintField() {
    // Clears to the opaque background colour packed as 0xAARRGGBB.
    if (!field_ || !field_->alive()) return;
    Bitmap& b = field_->backing;
    b.clear(0xff000000u | (std::uint32_t(background_.r) << 16) | (std::uint32_t(background_.g) << 8) |
            background_.b);
    Canvas canvas(b, scale_);
    float width = float(b.width()) / scale_, height = float(b.height()) / scale_;
    float lh = lineHeight();
    const bool multi = multiLine();
    std::size_t selStart = std::min(caret_, anchor_), selEnd = std::max(caret_, anchor_);
    // Caret position (logical, unscrolled).
    std::size_t cl = lineStart(caret_);
    float caretX = measure(edit_.substr(cl, caret_ - cl));
    // The caret's line number is the count of newlines before it, and its x is the width of the
    // text from the start of that line.
    int caretLine = int(std::count(edit_.begin(), edit_.begin() + std::ptrdiff_t(caret_), '\n'));
    float caretY = float(caretLine) * lh;
    // Scrolled so that the caret stays visible.
    if (caretX - scrollX_ > width - 2.0f) scrollX_ = caretX - width + 2.0f;
    if (caretX - scrollX_ < 0.0f) scrollX_ = caretX;
    if (multi) {
        if (caretY + lh - scrollY_ > height) scrollY_ = caretY + lh - height;
        if (caretY - scrollY_ < 0.0f) scrollY_ = caretY;
    }
    TextStyle drawing = style.value();
    drawing.colour = ink_;
    drawing.maxWidth = 0;
    drawing.multiLine = false;
    drawing.alignment = Alignment::Left;
    auto lineText = owner_.createText();
    lineText->setStyle(drawing);
    lineText->setBackingScale(scale_);
    // A multi-line field draws from the top, shifted by the vertical scroll. A single line is
    // centred vertically. fieldPress and fieldDrag use the same offset when they map the mouse.
    float top = multi ? -scrollY_ : (height - lh) / 2.0f;
    // Alignment of a single line that fits.
    float alignOffset = 0.0f;
    if (!multi) {
        float w = measure(edit_);
        if (w < width) {
            if (style.value().alignment == Alignment::Center) alignOffset = (width - w) / 2.0f;
            // Centre and right alignment apply only when the whole line fits. A wider line stays
            // left-aligned so that horizontal scrolling works from the start.
            if (style.value().alignment == Alignment::Right) alignOffset = width - w - 1.0f;
        }
    }
    std::size_t start = 0;
    int line = 0;
    // The loop visits every line, including an empty last one after a trailing newline, and draws
    // only those that overlap the visible height.
    while (start <= edit_.size()) {
        std::size_t end = lineEnd(start);
        float y = top + float(line) * lh;
        if (y + lh >= 0 && y <= height) {
            float x0 = alignOffset - scrollX_;
            // The selection is clipped to this line. Its x extent comes from the widths of the
            // prefixes up to its start and end.
            if (selStart < selEnd && selStart <= end && selEnd >= start) {
                std::size_t a = std::max(selStart, start), z = std::min(selEnd, end);
                float sx = x0 + measure(edit_.substr(start, a - start));
                // A selection that runs on past the line end shows a short tail.
                float ex = x0 + measure(edit_.substr(start, z - start)) + (selEnd > end ? 4.0f : 0.0f);
                if (ex > sx) canvas.fillRect(Rect(sx, y, ex, y + lh), kSelection, 110);
            }
            std::string content = edit_.substr(start, end - start);
            if (!content.empty()) {
                lineText->setText(content);
                lineText->draw(canvas, {x0, y}, 255);
            }
        }
        if (end >= edit_.size()) break;
        start = end + 1;
        ++line;
    }
    if (selStart == selEnd) {
        // Snaps the caret to the centre of a device pixel so the 1-unit line stays sharp. At scale
        // 2, x = 10.3 gives floor(20.6) / 2 + 0.25 = 10.25.
        float x = std::floor((alignOffset + caretX - scrollX_) * scale_) / scale_ + 0.5f / scale_;
        canvas.verticalLine(x, top + caretY, top + caretY + lh, ink_, 1.0f);
    }
    b.touch();
    field_->present(IntRect(0, 0, b.width(), b.height()));
}

void X11TextEditor::replaceSelection(const std::string& with) {
    // Before insertion, carriage returns are dropped, tabs become spaces, and newlines become
    // spaces unless the field is multi-line. Any other control character below 0x20 is dropped.
    std::size_t a = std::min(caret_, anchor_), z = std::max(caret_, anchor_);
    std::string clean;
    for (std::size_t pos = 0; pos < with.size();) {
        char32_t cp = decodeUtf8(with, pos);
        if (cp == '\r') continue;
        if (cp == '\n' || cp == '\t') cp = multiLine() && cp == '\n' ? U'\n' : U' ';
        if (cp < 0x20 && cp != '\n') continue;
        appendUtf8(clean, cp);
    }
    edit_.replace(a, z - a, clean);
    // The caret ends up collapsed just after the inserted text, and every call reports an edit.
    caret_ = anchor_ = a + clean.size();
    reportEdited();
}

void X11TextEditor::moveCaret(std::size_t to, bool extend) {
    // The caret is clamped to the text length; the anchor follows it unless the selection is being
    // extended.
    caret_ = std::min(to, edit_.size());
    if (!extend) anchor_ = caret_;
}

std::size_t X11TextEditor::indexAt(float x, float y) {
    std::size_t start = 0;
    if (multiLine()) {
        // The line is chosen from y plus the scroll. A y below the last line ends on the last
        // line, because the loop stops at the end of the text.
        int line = std::max(0, int(std::floor((y + scrollY_) / lineHeight())));
        for (int i = 0; i < line; ++i) {
            std::size_t end = lineEnd(start);
            if (end >= edit_.size()) break;
            start = end + 1;
        }
    }
    std::size_t end = lineEnd(start);
    x += scrollX_;
    std::size_t best = start;
    // Finds the nearest code point boundary on that line by measuring each prefix and keeping the
    // one whose width is closest to x. The line's start competes with distance |x|.
    float bestDistance = std::fabs(x);
    for (std::size_t i = nextBoundary(edit_, start); i <= end && i > start; i = nextBoundary(edit_, i)) {
        float d = std::fabs(measure(edit_.substr(start, i - start)) - x);
        if (d < bestDistance) bestDistance = d, best = i;
        if (i >= end) break;
    }
    return best;
}

void X11TextEditor::fieldPress(float dx, float dy, unsigned flags) {
    float height = field_ ? float(field_->bounds().height()) / scale_ : 0.0f;
    float top = multiLine() ? 0.0f : (height - lineHeight()) / 2.0f;
    std::size_t i = indexAt(dx / scale_, dy / scale_ - top);
    // A double click selects everything instead of placing the caret.
    if (flags & kDoubleClick) {
        anchor_ = 0;
        caret_ = edit_.size();
    } else {
        moveCaret(i, (flags & kShift) != 0);
    }
    paintField();
}

void X11TextEditor::fieldDrag(float dx, float dy) {
    float height = field_ ? float(field_->bounds().height()) / scale_ : 0.0f;
    float top = multiLine() ? 0.0f : (height - lineHeight()) / 2.0f;
    moveCaret(indexAt(dx / scale_, dy / scale_ - top), true);
    paintField();
}

void X11TextEditor::fieldFocusLost() {
    if (isOpen()) commitAndClose();
}

void X11TextEditor::fieldKey(unsigned long keysym, const std::string& typed, unsigned flags) {
    const bool shift = flags & kShift, ctrl = flags & kCtrl;
    int code = keyCodeOfKeysym(keysym);
    // Reported keys go to the listeners first, which may consume them.
    if (arrowKeyReporting.value() && (code == 9 || (code >= 2 && code <= 5)) && reportKey(code)) return;
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
        if (multiLine()) {
            replaceSelection("\n");
            break;
        }
        commitAndClose();
        return;
    case XK_Escape:
        close();
        return;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        // Shift+Tab may arrive as ISO_Left_Tab, so either form reports direction -1.
        reportTab(shift || keysym == XK_ISO_Left_Tab ? -1 : 1);
        return;
    case XK_Left:
    case XK_KP_Left:
        // Without Shift, Left and Right collapse an existing selection to its near edge instead of
        // moving past it.
        if (!shift && caret_ != anchor_)
            moveCaret(std::min(caret_, anchor_), false);
        else
            moveCaret(previousBoundary(edit_, caret_), shift);
        break;
    case XK_Right:
    case XK_KP_Right:
        if (!shift && caret_ != anchor_)
            moveCaret(std::max(caret_, anchor_), false);
        else
            moveCaret(nextBoundary(edit_, caret_), shift);
        break;
    case XK_Home:
    case XK_KP_Home:
        moveCaret(ctrl ? 0 : lineStart(caret_), shift);
        break;
    case XK_End:
    case XK_KP_End:
        moveCaret(ctrl ? edit_.size() : lineEnd(caret_), shift);
        break;
    case XK_Up:
    case XK_KP_Up:
    case XK_Down:
    case XK_KP_Down: {
        bool up = keysym == XK_Up || keysym == XK_KP_Up;
        // A single line has no line above or below, so Up and Down jump to the start or the end of
        // the text.
        if (!multiLine()) {
            moveCaret(up ? 0 : edit_.size(), shift);
            break;
        }
        std::size_t start = lineStart(caret_);
        // Keeps the caret's horizontal position: the target line's boundary whose prefix width is
        // closest to this x becomes the new caret. On the first or last line the caret goes to the
        // start or end of the text instead.
        float x = measure(edit_.substr(start, caret_ - start));
        std::size_t target;
        if (up) {
            if (start == 0) {
                moveCaret(0, shift);
                break;
            }
            target = lineStart(start - 1);
        } else {
            std::size_t end = lineEnd(caret_);
            if (end >= edit_.size()) {
                moveCaret(edit_.size(), shift);
                break;
            }
            target = end + 1;
        }
        std::size_t targetEnd = lineEnd(target), best = target;
        float bestDistance = std::fabs(x);
        for (std::size_t i = nextBoundary(edit_, target); i <= targetEnd && i > target;
             i = nextBoundary(edit_, i)) {
            float d = std::fabs(measure(edit_.substr(target, i - target)) - x);
            if (d < bestDistance) bestDistance = d, best = i;
            if (i >= targetEnd) break;
        }
        moveCaret(best, shift);
        break;
    }
    case XK_BackSpace:
        // With no selection, Backspace and Delete first widen the selection by one code point,
        // then delete it with replaceSelection. At either end of the text this selects nothing.
        if (caret_ == anchor_) anchor_ = previousBoundary(edit_, caret_);
        replaceSelection("");
        break;
    case XK_Delete:
    case XK_KP_Delete:
        if (caret_ == anchor_) anchor_ = nextBoundary(edit_, caret_);
        replaceSelection("");
        break;
    default:
        if (ctrl && (keysym == XK_a || keysym == XK_A)) {
            anchor_ = 0;
            caret_ = edit_.size();
        } else if (ctrl && (keysym == XK_c || keysym == XK_C || keysym == XK_x || keysym == XK_X)) {
            std::size_t a = std::min(caret_, anchor_), z = std::max(caret_, anchor_);
            if (a < z) {
                owner_.writeClipboardText(edit_.substr(a, z - a));
                if (keysym == XK_x || keysym == XK_X) replaceSelection("");
            }
        } else if (ctrl && (keysym == XK_v || keysym == XK_V)) {
            std::string pasted = owner_.readClipboardText();
            if (!pasted.empty()) replaceSelection(pasted);
        } else if (!typed.empty() && !ctrl) {
            replaceSelection(typed);
        } else {
            return;
        }
        break;
    }
    paintField();
}

} // namespace gui::x11

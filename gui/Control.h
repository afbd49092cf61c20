#pragma once
// Every visible element of the editor: a node of the control tree with bounds in its parent's
// coordinates, anchors for resizing, opacity and visibility, hit testing, mouse, wheel and key handling and
// dirty tracking. Controls are created on the heap and owned by their parent once their parent property is
// set (a parent deletes its remaining children when destroyed; deleting a child removes it from the tree).
// Every control is destroyed before its user interface (the root's tree goes with the user interface).
// Coordinates are logical pixels (floats). Thread: the editor thread, for everything.

#include "base/NotifyEvent.h"
#include "base/Property.h"
#include "base/UpdatedObject.h"
#include "gui/Component.h"
#include "gui/Geometry.h"

#include <string>
#include <vector>

namespace gui {

class Canvas;
class RootControl;

// A touch or pen event (press, move or release) in root coordinates, for press-and-hold.
struct GestureRecord {
    enum Kind { kPress = 0, kMove = 1, kRelease = 2 };
    int kind = kPress;
    Point point;
    int flags = 0;
};

class Control : public Component, public UpdatedObject {
public:
    // Anchors: the edges that keep their distance to the parent's edges when the parent resizes.
    enum Anchor { kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8 };
    // Input flags passed with every mouse and wheel event.
    enum InputFlag {
        kShift = 1,
        kAlt = 2,
        kCtrl = 4,
        kLeftButtonDown = 8,
        kRightButtonDown = 16,
        kMiddleButtonDown = 32,
        kDoubleClick = 64,
        kSecondaryControl = 128, // with the left button alone: a right press
        kSystemKey = 256,
        kPreEventMove = 512, // the move the root sends just before a press or release
    };
    static constexpr int kModifierMask = kShift | kAlt | kCtrl | kSecondaryControl | kSystemKey;
    enum Button { kLeftButton = 0, kRightButton = 1 };
    // First argument of keyPressed.
    enum KeyCode {
        kKeyCharacter = 1,
        kKeyUp = 2,
        kKeyDown = 3,
        kKeyLeft = 4,
        kKeyRight = 5,
        kKeyDelete = 6,
        kKeyHome = 7,
        kKeyEnd = 8,
        kKeyEscape = 9,
    };
    // Codes of childNotification.
    enum Notification {
        kChildAdded = 0,
        kChildRemoved = 1,
        kParentChanged = 2,
        kVisibilityChanged = 3,
        kBoundsChanged = 4,
        kOpacityChanged = 5,
        kOpaqueRectChanged = 6,
    };
    // Bits of layoutFlags.
    enum LayoutFlag { kNearHits = 1, kDragToAncestor = 2, kPressAndHoldRightClick = 8 };
    enum WheelPhase { kWheelBegin = 0, kWheelMove = 1, kWheelEnd = 2 };
    // Wheel axes: bit 0 horizontal (x), bit 1 vertical (y).
    enum WheelAxis { kAxisX = 1, kAxisY = 2 };

    explicit Control(UserInterface& ui);
    ~Control() override;

    // Resize behaviour bits (kAnchor...), 3 = keep left and top.
    Property<int> anchors{nullptr, kAnchorLeft | kAnchorTop};
    // A left-button drag moves the control inside its parent.
    Property<bool> draggable{nullptr, false};
    // Filled by the default paint when its alpha is not 0.
    Property<Color> backgroundColour{this, Color(0, 0, 0, 0)};
    // Left, top, right, bottom in the parent's coordinates.
    Property<Rect> bounds{this, Rect()};
    // Takes part in hit testing.
    Property<bool> enabled{nullptr, true};
    // A press flagged as double click calls doubleClicked.
    Property<bool> doubleClickEnabled{nullptr, true};
    // A click also reports singleClicked once the double-click interval passed without a second press.
    Property<bool> delayedSingleClick{nullptr, false};
    // Help hint shown while the pointer rests on the control.
    Property<std::string> hintText{this, std::string()};
    // The control paints every pixel of its bounds.
    Property<bool> opaque{this, false};
    // 0..255; multiplies the drawing alpha of the control and its subtree.
    Property<int> opacity{this, 255};
    // Minimum opacity-weighted hit alpha for receiving the mouse (hit when threshold x 255 < alpha x
    // opacity).
    Property<int> hitThreshold{nullptr, 240};
    // Assigning moves the control in the tree (null removes it).
    Property<Control*> parent{this, nullptr};
    // kNearHits, kDragToAncestor, kPressAndHoldRightClick.
    Property<int> layoutFlags{nullptr, 0};
    Property<bool> visible{this, true};

    // Fired with this control as sender by the default operations.
    NotifyEvent Clicked, DoubleClicked, Activated, Pressed, Entered, Exited, Moved, Released, SingleClicked,
        Resized, RightClicked;

    // --- Tree ---
    // The parent in effect (the tree link), null when not in a tree.
    Control* currentParent() const noexcept { return currentParent_; }
    const std::vector<Control*>& children() const noexcept { return children_; }
    // Where the next child is inserted (-1 appends).
    void setInsertionIndex(int index) noexcept { insertionIndex_ = index; }
    // Creates a child owned by this control: new T(ui, args...) with its parent set to this.
    template <class T, class... Args> T* create(Args&&... args);
    // The root of the tree this control is in, or null.
    RootControl* rootControl() const;
    virtual bool isRoot() const noexcept { return false; }
    // Visible here and in every ancestor up to the root, with nonzero opacity.
    bool isShown() const;

    // --- Geometry ---
    float left() const noexcept { return position_.left; }
    float top() const noexcept { return position_.top; }
    float width() const noexcept { return local_.right; }
    float height() const noexcept { return local_.bottom; }
    void setBounds(const Rect& rect) { bounds.assign(rect); }
    void setBounds(float l, float t, float w, float h) { bounds.assign(Rect::fromSize(l, t, w, h)); }
    void moveBy(float dx, float dy);
    void setLeftTop(float l, float t);
    void setTop(float t);
    void setSize(float w, float h);
    // The point given in root coordinates in this control's coordinates.
    Point fromRoot(Point p) const;
    Point toRoot(Point p) const;
    // This control's rectangle in root coordinates.
    Rect rectInRoot() const;

    // --- Dirty tracking ---
    // Adds rect (local coordinates) to the dirty rectangle and requests an update.
    void addDirty(const Rect& rect);
    void repaint() { addDirty(local_); }
    const Rect& dirtyRect() const noexcept { return dirty_; }
    const Rect& opaqueRect() const noexcept { return opaqueRect_; }
    const Rect& coveredRect() const noexcept { return coveredRect_; }
    // Recomputes the opaque rectangle; tells parent and dependents (code 6) when it changed.
    void updateOpaqueRect();

    // --- Input state ---
    // 0 none, 1 pressed, 2 wheel capture.
    int captureState() const noexcept { return captureState_; }
    int dragState() const noexcept { return dragState_; }
    int clickState() const noexcept { return clickState_; }
    Point lastPoint() const noexcept { return lastPoint_; }
    int lastFlags() const noexcept { return lastFlags_; }
    int lastButton() const noexcept { return lastButton_; }
    Control* hoverChild() const noexcept { return hoverChild_; }
    Control* focusChild() const noexcept { return focusChild_; }
    bool isHovered() const noexcept { return hovered_; }
    // The child under point (this control's coordinates), last added first; null when none.
    Control* hitChild(Point p) const;
    // Whether point (own coordinates) hits this control itself: inside, enabled, visible and above the
    // hit threshold.
    bool hitsSelf(Point p);
    // Makes this control the focus path's end (each ancestor's focus child leads here).
    void takeFocus();

    // --- Dispatch (used by the root; recursive over the tree) ---
    void dispatchPress(int button, Point p, int flags);
    void dispatchMove(Point p, int flags);
    void dispatchRelease(int button, Point p, int flags);
    // Offers a wheel event along the hit path (deepest first); returns the control that accepted it.
    Control* dispatchWheel(int phase, int axes, Point p, int flags, Point speed, Point distance);
    // Sets this control's hover child (null clears), calling mouseEntered/mouseExited.
    void setHoverChild(Control* child);
    // Clears hover in this subtree (mouseExited on every hovered control).
    void clearHover();
    // Makes this control the hover target of itself (no child hovered).
    void setHoverSelf();

    // --- Virtual operations ---
    void propertyChanged(AbstractProperty* which) override;
    void dependentRemoved(Component& dependent) override;
    // The press was cancelled by the system (the control gets no release).
    virtual void cancelMouse();
    virtual void clicked();
    virtual void activate(int kind);
    // (0, 0, width, height).
    virtual Rect localBounds() const { return local_; }
    virtual void singleClicked();
    // Told when the root takes the capture away from this control.
    virtual void releaseCapture();
    // Paints this control and its subtree (canvas origin at this control's top-left).
    virtual void paintAll(Canvas& canvas);
    virtual void rightClicked();
    virtual void doubleClicked();
    // The alpha (0..255) of the control at a local point; 255 by default.
    virtual int hitAlpha(Point p);
    // Returns true when the key was consumed.
    virtual bool keyPressed(int code, int character, int flags);
    virtual void mouseDown(int button, Point p, int flags);
    virtual void mouseEntered();
    // One wheel event for this control (phase, axes seen, point, flags, speed, distance); true when
    // accepted. The default passes the move phase to wheelMoved.
    virtual bool wheel(int phase, int axes, Point p, int flags, Point speed, Point distance);
    virtual void mouseExited();
    virtual void wheelEnded() {}
    virtual void mouseMoved(Point p, int flags);
    virtual void mouseUp(int button, Point p, int flags);
    // Default: in the move phase, the speed hook per nonzero speed component (x first), then the distance
    // hook per nonzero distance component; true as soon as one returns true.
    virtual bool wheelMoved(int phase, Point p, int flags, Point speed, Point distance);
    // Wheel hooks per axis (kAxisX, kAxisY); amount is the speed in notches per ms (clamped to -1..1) or
    // the distance in wheel units. Return true to consume. Default false.
    virtual bool wheelSpeed(Point p, int flags, float amount, int axis);
    virtual bool wheelDistance(Point p, int flags, float amount, int axis);
    // The backing scale (device pixels per logical pixel) changed; passed to the children.
    virtual void backingScaleChanged(float scale);
    void childNotification(Control& control, int code) override;
    // Default: fills the local rectangle with the background colour when its alpha is not 0.
    virtual void paint(Canvas& canvas);
    virtual void resized();
    virtual void setFocusChild(Control* child);
    virtual void gestureEvent(const GestureRecord& record, Point p);
    virtual void longPress(Point p);
    // Passes a dirty rectangle (local coordinates) to the parent.
    virtual void invalidate(const Rect& rect);

protected:
    void update() override;
    // Lays out the children after a resize from (w0, h0) to (w1, h1) by their anchors.
    virtual void layoutChildren(float w0, float h0, float w1, float h1);
    // The control's own opaque area when opaque is not set (empty by default); children still count.
    Rect computeOpaqueRect() const;

private:
    friend class Component;
    friend class RootControl;
    friend class UserInterface;
    void boundsChanged();
    void parentChanged();
    // Moves this (dragging) control so that it follows the pointer at r (root coordinates).
    void followDrag(Point r);
    // The ancestor a drag starting here moves (layout flag kDragToAncestor), if still an ancestor.
    Control* dragDelegate() const;
    void removeChild(Control* child);
    void insertChild(Control* child);
    bool painted() const;

    Control* currentParent_ = nullptr;
    std::vector<Control*> children_;
    int insertionIndex_ = -1;
    Rect position_;
    Rect local_;
    Control* focusChild_ = nullptr;
    Control* hoverChild_ = nullptr;
    bool hovered_ = false;
    int captureState_ = 0;
    int lastButton_ = 0;
    Point lastPoint_;
    int lastFlags_ = 0;
    int dragState_ = 0;
    Point pressPoint_; // root coordinates
    Point dragOrigin_; // the control's left/top at the press
    int clickState_ = 0;
    Control* dragDelegate_ = nullptr;
    std::vector<Component*> dependents_;
    Rect dirty_;
    Rect coveredRect_;
    Rect opaqueRect_;
    bool layoutInProgress_ = false;
    bool destroying_ = false;
};

template <class T, class... Args> T* Control::create(Args&&... args) {
    T* child = new T(userInterface(), std::forward<Args>(args)...);
    child->parent.assign(this);
    return child;
}

} // namespace gui

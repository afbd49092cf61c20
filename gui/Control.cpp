/*
 * Implements the control tree: parent links, children lists and the bounds, visibility and opacity
 * properties. Their changes arrive in propertyChanged and spread as dirty rectangles,
 * opaque-rectangle updates and childNotification codes to the parent, the dependents and the
 * control itself. Mouse events enter through the dispatch methods, which pass each one to the
 * topmost hit child until a control is captured or no child is hit. The control reached then runs
 * the default handlers, which track click, drag and hover state. Painting walks the tree in child
 * order, scaling alpha by opacity and skipping the part of a control's own area that its children
 * cover opaquely.
 */
#include "gui/Control.h"

#include "gui/Animator.h"
#include "gui/Canvas.h"
#include "gui/RootControl.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// A move of more than this many pixels on either axis from the press point, in root coordinates,
// ends the click and starts a drag.
constexpr float kClickSlop = 4.0f; // px a press may wobble and still click

// Empty rectangles count as zero, so they never beat a real one.
float area(const Rect& r) {
    return r.isEmpty() ? 0.0f : r.width() * r.height();
}

// The larger opaque rectangle that two opaque rectangles guarantee together.
Rect combineOpaque(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    // Without overlap the larger of the two wins. Example: a = (0,0,10,10) with area 100 and b =
    // (5,2,20,8) with area 90 overlap; the row band (0,2,20,8) has area 120 and the column band
    // (5,0,10,10) has area 50, so the row band is returned.
    Rect best = area(b) > area(a) ? b : a;
    if (a.intersects(b)) {
        // Overlapping rectangles cover the band of their common rows over the union's width, and the
        // band of their common columns over the union's height.
        Rect rows{std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
        Rect cols{std::max(a.left, b.left), std::min(a.top, b.top), std::min(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
        if (area(rows) > area(best)) best = rows;
        if (area(cols) > area(best)) best = cols;
    }
    return best;
}

} // namespace

Control::Control(UserInterface& ui) : Component(ui) {}

Control::~Control() {
    // Set first so that the tree removal below skips forget, the parent-changed notification and
    // mouseExited.
    destroying_ = true;
    UserInterface& ui = userInterface();
    // Watchers of this control forget it.
    auto dependents = std::move(dependents_);
    // Iterating a moved-out copy keeps the loop valid whatever the callbacks do to dependents_.
    for (Component* d : dependents) {
        std::erase(d->watched_, this);
        d->watchedControlDestroyed(*this);
    }
    ui.animator().cancelOwner(this);
    if (RootControl* root = ui.rootPointer(); root && root != this) root->forget(this);
    // Children first (last added first), then out of the tree.
    while (!children_.empty()) {
        Control* child = children_.back();
        delete child; // removes itself from children_
    }
    // Last, this control leaves its own parent, which dirties and notifies that parent through
    // parentChanged.
    if (currentParent_) parent.assign(nullptr);
}

// --- Tree ---

RootControl* Control::rootControl() const {
    // Climbs to the topmost ancestor; a tree whose top is not a root control gives null.
    const Control* c = this;
    while (c->currentParent_)
        c = c->currentParent_;
    return c->isRoot() ? static_cast<RootControl*>(const_cast<Control*>(c)) : nullptr;
}

bool Control::isShown() const {
    // Returns true at the first root; a chain that ends without reaching a root is not shown, even
    // when every control on it is visible.
    for (const Control* c = this; c; c = c->currentParent_) {
        if (!c->visible.value() || c->opacity.value() <= 0) return false;
        if (c->isRoot()) return true;
    }
    return false;
}

bool Control::painted() const {
    // Looks only at this control's own state, unlike isShown, which also checks the ancestors.
    return visible.value() && opacity.value() > 0;
}

void Control::removeChild(Control* child) {
    std::erase(children_, child);
}

void Control::insertChild(Control* child) {
    // An index outside 0..size-1 appends: with three children, an index of 5 or -1 puts the child
    // last.
    if (insertionIndex_ >= 0 && insertionIndex_ < static_cast<int>(children_.size()))
        children_.insert(children_.begin() + insertionIndex_, child);
    else
        children_.push_back(child);
}

void Control::parentChanged() {
    Control* next = parent.value();
    // Also ends the re-entry caused by reverting the property below, which assigns the current
    // parent again.
    if (next == currentParent_) return;
    // A control cannot move below itself.
    for (Control* c = next; c; c = c->currentParent_) {
        if (c == this) {
            // Reverting the property keeps it in step with the tree link, which stays unchanged.
            parent.assign(currentParent_);
            return;
        }
    }
    if (Control* old = currentParent_) {
        // Taken before unlinking, because the root is found by climbing through the old parent.
        RootControl* oldRoot = rootControl();
        old->removeChild(this);
        // The old parent's hover and focus pointers must not keep pointing at a control that has
        // left it.
        if (old->hoverChild_ == this) {
            clearHover();
            old->hoverChild_ = nullptr;
        }
        if (old->focusChild_ == this) old->focusChild_ = nullptr;
        currentParent_ = nullptr;
        if (oldRoot && !destroying_) oldRoot->forget(this);
        // position_ is in the parent's coordinates, so it names the area this control occupied
        // there.
        if (old->painted() && visible.value()) old->addDirty(position_);
        old->childNotification(*this, kChildRemoved);
        old->updateOpaqueRect();
    }
    currentParent_ = next;
    if (next) {
        next->insertChild(this);
        if (next->painted() && visible.value()) next->addDirty(position_);
        next->childNotification(*this, kChildAdded);
        next->updateOpaqueRect();
    }
    if (!destroying_) childNotification(*this, kParentChanged);
}

// --- Geometry ---

void Control::moveBy(float dx, float dy) {
    Rect b = bounds.value();
    bounds.assign(b.translated(dx, dy));
}

void Control::setLeftTop(float l, float t) {
    Rect b = bounds.value();
    // Keeps width and height; only the top edge moves.
    bounds.assign(Rect::fromSize(l, t, b.width(), b.height()));
}

void Control::setTop(float t) {
    Rect b = bounds.value();
    bounds.assign(Rect::fromSize(b.left, t, b.width(), b.height()));
}

void Control::setSize(float w, float h) {
    Rect b = bounds.value();
    bounds.assign(Rect::fromSize(b.left, b.top, w, h));
}

Point Control::fromRoot(Point p) const {
    // The root's own offset is never applied, so root coordinates are the root's local
    // coordinates.
    for (const Control* c = this; c && !c->isRoot(); c = c->currentParent_)
        p = {p.x - c->position_.left, p.y - c->position_.top};
    return p;
}

Point Control::toRoot(Point p) const {
    for (const Control* c = this; c && !c->isRoot(); c = c->currentParent_)
        p = {p.x + c->position_.left, p.y + c->position_.top};
    return p;
}

Rect Control::rectInRoot() const {
    Point o = toRoot({0, 0});
    return local_.translated(o.x, o.y);
}

void Control::boundsChanged() {
    UpdateBatch batch(*this);
    const Rect b = bounds.value();
    const bool shown = painted();
    // The old area is dirtied before the local rectangle changes and the new area after, so both
    // get repainted.
    if (shown) addDirty(local_);
    const float w0 = local_.right, h0 = local_.bottom;
    const float dx = position_.left - b.left, dy = position_.top - b.top;
    local_ = Rect(0, 0, b.width(), b.height());
    if (!dirty_.isEmpty()) dirty_ = dirty_.translated(dx, dy);
    position_ = b;
    if (shown) addDirty(local_);
    const float w1 = local_.right, h1 = local_.bottom;
    // A size change counts when either dimension moves by more than 0.01 or crosses an integer:
    // 9.995 to 10.0 differs by only 0.005, but its integer part goes from 9 to 10, so the children
    // are laid out again.
    if (std::fabs(w1 - w0) > 0.01f || std::fabs(h1 - h0) > 0.01f || int(w1) != int(w0) ||
        int(h1) != int(h0)) {
        layoutChildren(w0, h0, w1, h1);
        resized();
        updateOpaqueRect();
    }
    if (currentParent_) {
        // The parent's opaque rectangle includes this control's, which may have moved.
        currentParent_->updateOpaqueRect();
        currentParent_->childNotification(*this, kBoundsChanged);
    }
    // Copies let a watcher unwatch from inside its callback without breaking the loop; the control
    // itself hears the same code last.
    for (Component* d : std::vector<Component*>(dependents_))
        d->childNotification(*this, kBoundsChanged);
    childNotification(*this, kBoundsChanged);
}

void Control::layoutChildren(float w0, float h0, float w1, float h1) {
    // Moving a child can reach back into this control; a nested layout then returns at once
    // instead of moving the children twice.
    if (layoutInProgress_) return;
    layoutInProgress_ = true;
    const float dw = w1 - w0, dh = h1 - h0;
    for (Control* child : std::vector<Control*>(children_)) {
        const int a = child->anchors.value();
        // A child anchored only to the left and top stays in place.
        if (a == (kAnchorLeft | kAnchorTop)) continue;
        Rect r = child->bounds.value();
        // Example with dw = 20: a child anchored right only shifts both edges by 20, left and
        // right together stretch the right edge by 20, and neither left nor right centres the
        // child by moving both edges by 10. The vertical axis works the same way with dh.
        if (a & kAnchorRight) {
            r.right += dw;
            if (!(a & kAnchorLeft)) r.left += dw;
        } else if (!(a & kAnchorLeft)) {
            r.left += dw / 2;
            r.right += dw / 2;
        }
        if (a & kAnchorBottom) {
            r.bottom += dh;
            if (!(a & kAnchorTop)) r.top += dh;
        } else if (!(a & kAnchorTop)) {
            r.top += dh / 2;
            r.bottom += dh / 2;
        }
        // Children whose bounds would not change get no assignment, so they skip their own bounds
        // processing.
        if (!nearlyEqual(r, child->bounds.value())) child->bounds.assign(r);
    }
    layoutInProgress_ = false;
}

// --- Dirty tracking and opaque areas ---

void Control::addDirty(const Rect& rect) {
    if (rect.isEmpty()) return;
    // The dirty area is one bounding rectangle: two small separate areas grow into the rectangle
    // that spans both.
    dirty_ = dirty_.united(rect);
    requestUpdate();
}

void Control::update() {
    flushDeferred();
    if (!dirty_.isEmpty()) {
        // Cleared before passing on, so dirt added while invalidating starts a fresh rectangle.
        Rect d = dirty_;
        dirty_ = Rect();
        invalidate(d);
    }
}

void Control::invalidate(const Rect& rect) {
    Control* p = currentParent_;
    // Nothing goes up through a parent that is hidden or has opacity 0 (opacity is an integer, so
    // below 1 means 0).
    if (!p || !p->visible.value() || p->opacity.value() < 1) return;
    // Shifted into the parent's coordinates and clipped to the parent's area.
    Rect r = rect.translated(position_.left, position_.top).intersected(p->local_);
    if (!r.isEmpty()) p->addDirty(r);
}

Rect Control::computeOpaqueRect() const {
    std::vector<const Control*> sorted;
    for (const Control* c : children_)
        if (!c->opaqueRect_.isEmpty()) sorted.push_back(c);
    // Children are merged in order of top, then left, with ties keeping child order. Because
    // combineOpaque keeps only one rectangle at a time, this order decides the result.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Control* a, const Control* b) {
        return a->position_.top < b->position_.top ||
               (a->position_.top == b->position_.top && a->position_.left < b->position_.left);
    });
    Rect best;
    for (const Control* c : sorted) {
        // Each child's opaque rectangle is moved into this control's coordinates and clipped to
        // its area.
        Rect r = c->opaqueRect_.translated(c->position_.left, c->position_.top).intersected(local_);
        best = combineOpaque(best, r);
    }
    return best;
}

void Control::updateOpaqueRect() {
    coveredRect_ = computeOpaqueRect();
    Rect r;
    // Only a visible control at opacity 255 hides what is behind it. With opaque set it claims its
    // whole area; otherwise the rectangle its children cover counts.
    if (visible.value() && opacity.value() == 255) r = opaque.value() ? local_ : coveredRect_;
    // Stopping when nothing changed ends the climb up through the ancestors.
    if (nearlyEqual(r, opaqueRect_)) return;
    opaqueRect_ = r;
    if (currentParent_) {
        currentParent_->updateOpaqueRect();
        currentParent_->childNotification(*this, kOpaqueRectChanged);
    }
    for (Component* d : std::vector<Component*>(dependents_))
        d->childNotification(*this, kOpaqueRectChanged);
}

// --- Properties ---

void Control::propertyChanged(AbstractProperty* which) {
    if (which == &bounds) {
        boundsChanged();
    } else if (which == &parent) {
        parentChanged();
    } else if (which == &opacity) {
        // A change of opacity only shows when the control is visible.
        if (visible.value()) addDirty(local_);
        updateOpaqueRect();
        if (currentParent_) currentParent_->childNotification(*this, kOpacityChanged);
        childNotification(*this, kOpacityChanged);
    } else if (which == &visible) {
        // Painted before or after: its area changes either way (invalidate looks at the parent only).
        if (opacity.value() > 0) addDirty(local_);
        // A control that becomes hidden loses hover, including its hovered subtree, through
        // clearHover.
        if (!visible.value() && hovered_ && currentParent_ && currentParent_->hoverChild_ == this) {
            clearHover();
            currentParent_->hoverChild_ = nullptr;
        }
        updateOpaqueRect();
        if (currentParent_) currentParent_->childNotification(*this, kVisibilityChanged);
        for (Component* d : std::vector<Component*>(dependents_))
            d->childNotification(*this, kVisibilityChanged);
        childNotification(*this, kVisibilityChanged);
    } else if (which == &opaque) {
        updateOpaqueRect();
    } else if (which == &backgroundColour) {
        if (painted()) addDirty(local_);
    } else if (which == &hintText) {
        // The hint is set directly only while this control is the end of the hover path, not while
        // one of its children is hovered.
        if (hovered_ && (!hoverChild_)) userInterface().setHintText(hintText.value());
    } else {
        Component::propertyChanged(which);
    }
}

void Control::dependentRemoved(Component&) {}

void Control::childNotification(Control&, int) {}

// --- Hit testing ---

Control* Control::hitChild(Point p) const {
    // Reverse order: the last added child paints on top, so it wins the hit.
    for (std::size_t i = children_.size(); i-- > 0;) {
        Control* c = children_[i];
        if (!c->enabled.value() || !c->visible.value()) continue;
        Point q{p.x - c->position_.left, p.y - c->position_.top};
        Rect area = c->local_;
        // kNearHits widens the accepted area by 16 px on each side.
        if (c->layoutFlags.value() & kNearHits)
            area = {area.left - 16, area.top - 16, area.right + 16, area.bottom + 16};
        if (!area.contains(q)) continue;
        // Example with threshold 240 (240 x 255 = 61200): alpha 255 at opacity 255 gives 65025 and
        // hits; at opacity 200 it gives 51000, so the child is passed over.
        if (c->hitThreshold.value() * 255 < c->hitAlpha(q) * c->opacity.value()) return c;
    }
    return nullptr;
}

bool Control::hitsSelf(Point p) {
    return enabled.value() && visible.value() && local_.contains(p) &&
           hitThreshold.value() * 255 < hitAlpha(p) * opacity.value();
}

int Control::hitAlpha(Point) {
    return 255;
}

// --- Focus and hover ---

void Control::setFocusChild(Control* child) {
    // The old focus child's own chain is cleared first, so a focus path never keeps a stale
    // branch.
    if (focusChild_ && focusChild_ != child) focusChild_->setFocusChild(nullptr);
    focusChild_ = child;
}

void Control::takeFocus() {
    // Each ancestor's focus child becomes the next control down the path, ending at this control.
    for (Control* c = this; c->currentParent_; c = c->currentParent_)
        c->currentParent_->setFocusChild(c);
}

void Control::setHoverChild(Control* child) {
    if (hoverChild_ == child) return;
    // Leaving the old child clears hover throughout its subtree.
    if (hoverChild_) hoverChild_->clearHover();
    hoverChild_ = child;
    // Entry callbacks and the hint run only on actually entering, so a child that is already
    // hovered is left as it is.
    if (child && !child->hovered_) {
        child->hovered_ = true;
        child->mouseEntered();
        userInterface().setHintText(child->hintText.value());
    }
}

void Control::setHoverSelf() {
    if (hoverChild_) {
        Control* c = hoverChild_;
        hoverChild_ = nullptr;
        c->clearHover();
        // Coming back from a child shows this control's hint again, if it has one.
        if (!hintText.value().empty()) userInterface().setHintText(hintText.value());
    }
    if (!hovered_) {
        hovered_ = true;
        mouseEntered();
        userInterface().setHintText(hintText.value());
    }
}

void Control::clearHover() {
    // Children are cleared before this control, so exits run from the deepest control upward.
    if (hoverChild_) {
        Control* c = hoverChild_;
        hoverChild_ = nullptr;
        c->clearHover();
    }
    if (hovered_) {
        hovered_ = false;
        // A control being destroyed is no longer whole: it gets no more calls.
        if (!destroying_) mouseExited();
        if (!hintText.value().empty()) userInterface().setHintText(std::string());
    }
}

// --- Dispatch ---

void Control::dispatchPress(int button, Point p, int flags) {
    // While captured (state 1 or 2), this control takes the event itself instead of passing it to
    // a child.
    if (captureState_ == 0) {
        if (Control* c = hitChild(p)) {
            setHoverChild(c);
            c->dispatchPress(button, {p.x - c->position_.left, p.y - c->position_.top}, flags);
            return;
        }
    }
    RootControl* root = rootControl();
    if (button == kLeftButton) {
        if (root) {
            // A left press clears the whole focus path and asks the root for capture in state 1,
            // unless that state is already set.
            root->setFocusChild(nullptr);
            if (captureState_ != 1) root->setCapture(this, 1);
        }
    }
    // Any press that reaches a control's own handler clears the hint.
    userInterface().setHintText(std::string());
    mouseDown(button, p, flags);
}

void Control::dispatchMove(Point p, int flags) {
    if (captureState_ >= 2) {
        // In wheel capture, every move is first shown to the root, in root coordinates.
        if (RootControl* root = rootControl()) root->checkWheelCapture(toRoot(p));
    }
    if (captureState_ == 0) {
        if (Control* c = hitChild(p)) {
            setHoverChild(c);
            c->dispatchMove({p.x - c->position_.left, p.y - c->position_.top}, flags);
            return;
        }
    }
    // Hover moves to this control only when it is uncaptured, so a captured control keeps the
    // hover path it had.
    if (captureState_ == 0) setHoverSelf();
    mouseMoved(p, flags);
}

void Control::dispatchRelease(int button, Point p, int flags) {
    if (captureState_ == 0) {
        if (Control* c = hitChild(p)) {
            c->dispatchRelease(button, {p.x - c->position_.left, p.y - c->position_.top}, flags);
            return;
        }
    }
    // Releasing the left button ends any capture, whether it came from a press or from the wheel.
    if (button == kLeftButton && captureState_ != 0) {
        if (RootControl* root = rootControl()) root->setCapture(nullptr);
        captureState_ = 0;
    }
    mouseUp(button, p, flags);
}

Control* Control::dispatchWheel(int phase, int axes, Point p, int flags, Point speed, Point distance) {
    if (captureState_ == 0) {
        if (Control* c = hitChild(p)) {
            Point q{p.x - c->position_.left, p.y - c->position_.top};
            // When the child subtree declines, the event falls to this control's own wheel
            // handler.
            if (Control* taker = c->dispatchWheel(phase, axes, q, flags, speed, distance)) return taker;
        }
    }
    return wheel(phase, axes, p, flags, speed, distance) ? this : nullptr;
}

// --- Default operations ---

void Control::cancelMouse() {
    // Drops the drag and any pending click, so no click can come from a press that gets no
    // release.
    dragState_ = 0;
    clickState_ = 0;
}

void Control::clicked() {
    Clicked.fire(this);
}

void Control::activate(int) {
    Activated.fire(this);
}

void Control::singleClicked() {
    SingleClicked.fire(this);
}

void Control::releaseCapture() {
    captureState_ = 0;
}

void Control::rightClicked() {
    RightClicked.fire(this);
}

void Control::doubleClicked() {
    DoubleClicked.fire(this);
}

bool Control::keyPressed(int, int, int) {
    return false;
}

void Control::mouseDown(int button, Point p, int flags) {
    lastButton_ = button;
    lastPoint_ = p;
    lastFlags_ = flags;
    pressPoint_ = toRoot(p);
    // The position at the press is the base to which followDrag adds the pointer offset.
    dragOrigin_ = {position_.left, position_.top};
    dragDelegate_ = nullptr;
    if (button == kLeftButton) {
        if (draggable.value()) dragState_ = 1;
        if (layoutFlags.value() & kDragToAncestor) {
            // The drag moves the nearest ancestor that does not hand drags on.
            Control* a = currentParent_;
            // Ancestors that pass drags on are skipped; the root and ancestors that are not
            // draggable take no drag.
            while (a && (a->layoutFlags.value() & kDragToAncestor))
                a = a->currentParent_;
            if (a && a->draggable.value() && !a->isRoot()) {
                dragDelegate_ = a;
                a->dragState_ = 1;
                a->pressPoint_ = pressPoint_;
                a->dragOrigin_ = {a->position_.left, a->position_.top};
            }
        }
        // A flagged double click is reported at once and arms no click, so the release of that
        // press does not also click.
        if ((flags & kDoubleClick) && doubleClickEnabled.value())
            doubleClicked();
        else
            clickState_ = 1;
    } else if (button == kRightButton) {
        // A right press arms a right click for the release.
        clickState_ = 2;
    }
    Pressed.fire(this);
}

void Control::mouseEntered() {
    Entered.fire(this);
}

void Control::mouseExited() {
    Exited.fire(this);
}

bool Control::wheel(int phase, int, Point p, int flags, Point speed, Point distance) {
    return wheelMoved(phase, p, flags, speed, distance);
}

void Control::mouseMoved(Point p, int flags) {
    if (dragState_ != 0 || clickState_ != 0) {
        Point r = toRoot(p);
        const bool beyond =
            std::fabs(r.x - pressPoint_.x) > kClickSlop || std::fabs(r.y - pressPoint_.y) > kClickSlop;
        if (beyond) {
            // A press that wandered off is no click, and a draggable control starts following.
            clickState_ = 0;
            if (dragState_ == 1) dragState_ = 2;
        }
        if (dragState_ == 2) {
            followDrag(r);
            p = fromRoot(r); // keep p meaningful in the moved control's coordinates
        }
    }
    // The delegate ancestor gets the same slop test against its own press point and follows the
    // pointer in this control's place.
    if (Control* a = dragDelegate()) {
        const Point r = toRoot(p);
        if (a->dragState_ == 1 && (std::fabs(r.x - a->pressPoint_.x) > kClickSlop ||
                                   std::fabs(r.y - a->pressPoint_.y) > kClickSlop))
            a->dragState_ = 2;
        if (a->dragState_ == 2) {
            a->followDrag(r);
            p = fromRoot(r);
        }
    }
    lastPoint_ = p;
    lastFlags_ = flags;
    Moved.fire(this);
}

Control* Control::dragDelegate() const {
    for (Control* a = currentParent_; a; a = a->currentParent_)
        if (a == dragDelegate_) return a;
    return nullptr;
}

void Control::followDrag(Point r) {
    if (!currentParent_) return;
    // Example: origin (10, 10), press (50, 50) and pointer (80, 45) give l = 40 and t = 5; a
    // control 70 wide in a parent 100 wide is then clamped to l = 30.
    float l = dragOrigin_.x + (r.x - pressPoint_.x);
    float t = dragOrigin_.y + (r.y - pressPoint_.y);
    const Rect& pl = currentParent_->local_;
    // The control stays inside the parent: left and top are kept between 0 and the parent's size
    // less the control's own size.
    l = std::max(0.0f, std::min(l, pl.right - local_.right));
    t = std::max(0.0f, std::min(t, pl.bottom - local_.bottom));
    // Moves of a thousandth of a pixel or less are dropped, so bounds are not assigned for changes
    // that barely show.
    if (std::fabs(l - position_.left) > 0.001f || std::fabs(t - position_.top) > 0.001f) setLeftTop(l, t);
}

void Control::mouseUp(int button, Point p, int flags) {
    lastButton_ = button;
    lastPoint_ = p;
    lastFlags_ = flags;
    dragState_ = 0;
    // The drag also ends for the delegate, if it is still an ancestor.
    if (Control* a = dragDelegate()) a->dragState_ = 0;
    dragDelegate_ = nullptr;
    Released.fire(this);
    // A click needs the release to land on the control itself; a release elsewhere only clears the
    // pending click.
    if (hitsSelf(p)) {
        if (clickState_ == 1) {
            clickState_ = 0;
            clicked();
            if (delayedSingleClick.value()) {
                // With delayedSingleClick, the root is asked to report singleClicked later.
                if (RootControl* root = rootControl()) root->startSingleClick(this);
            }
        } else if (clickState_ == 2) {
            clickState_ = 0;
            rightClicked();
        }
    }
    clickState_ = 0;
}

bool Control::wheelMoved(int phase, Point p, int flags, Point speed, Point distance) {
    // The default never accepts the begin or end phase.
    if (phase != kWheelMove) return false;
    if (speed.x != 0 && wheelSpeed(p, flags, speed.x, kAxisX)) return true;
    if (speed.y != 0 && wheelSpeed(p, flags, speed.y, kAxisY)) return true;
    if (distance.x != 0 && wheelDistance(p, flags, distance.x, kAxisX)) return true;
    if (distance.y != 0 && wheelDistance(p, flags, distance.y, kAxisY)) return true;
    return false;
}

bool Control::wheelSpeed(Point, int, float, int) {
    return false;
}

bool Control::wheelDistance(Point, int, float, int) {
    return false;
}

// A copy, so children can change the list while handling the scale.
void Control::backingScaleChanged(float scale) {
    for (Control* c : std::vector<Control*>(children_))
        c->backingScaleChanged(scale);
}

void Control::resized() {
    Resized.fire(this);
}

void Control::gestureEvent(const GestureRecord&, Point) {}

void Control::longPress(Point p) {
    // With kPressAndHoldRightClick, a long press becomes a right click and the pending left click
    // is dropped.
    if (layoutFlags.value() & kPressAndHoldRightClick) {
        clickState_ = 0;
        rightClicked();
        return;
    }
    RootControl* root = rootControl();
    if (!root) return;
    Point r = toRoot(p);
    // Otherwise the root sees a release and then a press flagged as a double click at the same
    // root point, so the long press acts as a double click.
    root->mouseRelease(kLeftButton, r, 0);
    root->mousePress(kLeftButton, r, kLeftButtonDown | kDoubleClick);
}

// --- Painting ---

void Control::paint(Canvas& canvas) {
    const Color c = backgroundColour.value();
    if (c.a != 0) canvas.fillRect(local_, c);
}

void Control::paintAll(Canvas& canvas) {
    Rect clip = local_.intersected(canvas.clip());
    if (clip.isEmpty()) return;
    const int savedAlpha = canvas.alpha();
    // Example: opacity 128 under a canvas alpha of 255 paints at 128; under an alpha of 128 it
    // paints at 64, because of integer division.
    const int alpha = opacity.value() * savedAlpha / 255;
    canvas.setAlpha(alpha);
    canvas.pushClip(clip);
    Rect own = clip;
    // The covered rectangle can be skipped only at full alpha. A covered band spanning the full
    // width trims the top or bottom, then one spanning the full height trims the left or right.
    // Example: clip (0,0,100,50) and covered (0,0,100,30) leave (0,30,100,50).
    if (alpha == 255 && !coveredRect_.isEmpty()) {
        const Rect& k = coveredRect_;
        if (k.left <= own.left && k.right >= own.right) {
            if (k.top <= own.top && k.bottom > own.top) own.top = std::min(own.bottom, k.bottom);
            if (k.bottom >= own.bottom && k.top < own.bottom) own.bottom = std::max(own.top, k.top);
        }
        if (!own.isEmpty() && k.top <= own.top && k.bottom >= own.bottom) {
            if (k.left <= own.left && k.right > own.left) own.left = std::min(own.right, k.right);
            if (k.right >= own.right && k.left < own.right) own.right = std::max(own.left, k.left);
        }
    }
    if (!own.isEmpty()) {
        canvas.pushClip(own);
        paint(canvas);
        canvas.popClip();
    }
    // Children paint in list order, so later ones paint over earlier ones; the origin is restored
    // after each child.
    for (Control* child : children_) {
        if (!child->visible.value() || child->opacity.value() <= 0) continue;
        const Point origin = canvas.origin();
        canvas.translate(child->position_.left, child->position_.top);
        child->paintAll(canvas);
        canvas.setOrigin(origin);
    }
    // Pops the first clip and restores the alpha, leaving the caller's canvas state as it was.
    canvas.popClip();
    canvas.setAlpha(savedAlpha);
}

} // namespace gui

/*
 * Keeps one record per model parameter, and the records also form doubly linked chains through
 * next and previous indices. A control movement enters through controlChanged, which converts the
 * 0..1 position to a plain value and marks the control as moving. changeParameter then applies the
 * value to the index and every chain member, opening and closing model gestures around it. Bound
 * controls, except the moving one, are set to the new value, and the virtual hooks run. While a
 * batch is open, gestures stay open until the outermost endBatch closes all of them.
 */
#include "editor/ControlChangeManager.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPlugin.h"

#include <algorithm>

ControlChangeManager::ControlChangeManager(GenericPlugin& model)
    : model_(model), records_(size_t(std::max(model.parameterCount(), 0))) {}

ControlChangeManager::~ControlChangeManager() {
    batch_ = 0;
    // Inside the destructor, the gestureClosed calls reach only this class's empty hook, because a
    // derived part is already destroyed.
    endOpenGestures();
}

AbstractPluginParameter* ControlChangeManager::parameter(int index) const noexcept {
    return valid(index) ? model_.parameterAt(index) : nullptr;
}

void ControlChangeManager::bind(BoundControl* control, int index) {
    if (control == nullptr || !valid(index)) return;
    // Unbinding first keeps a control in at most one record; any control already at index is
    // simply overwritten.
    unbind(control);
    records_[size_t(index)].control = control;
    recomputeBounds();
    // The new control shows the parameter's current value straight away.
    showValue(index);
}

void ControlChangeManager::unbind(BoundControl* control) {
    if (control == nullptr) return;
    bool any = false;
    for (Record& r : records_)
        if (r.control == control) {
            r.control = nullptr;
            any = true;
        }
    // Clearing moving_ means no pointer to an unbound control stays as the moving one.
    if (moving_ == control) moving_ = nullptr;
    if (any) recomputeBounds();
}

int ControlChangeManager::indexOf(const BoundControl* control) const noexcept {
    if (control == nullptr) return -1;
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].control == control) return int(i);
    return -1;
}

ControlChangeManager::BoundControl* ControlChangeManager::controlAt(int index) const noexcept {
    return valid(index) ? records_[size_t(index)].control : nullptr;
}

void ControlChangeManager::recomputeBounds() {
    // For example, controls bound at 3, 7 and 12 give bounds of 3 and 12; parameterChanged(-1)
    // scans only that range.
    lowest_ = highest_ = -1;
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].control) {
            if (lowest_ < 0) lowest_ = int(i);
            highest_ = int(i);
        }
}

// --- links -------------------------------------------------------------------------------------------

int ControlChangeManager::chainHead(int index) const noexcept {
    int head = index;
    // A chain never holds more entries than there are records; the bound guards against a broken list.
    for (size_t guard = 0; guard <= records_.size() && records_[size_t(head)].previous >= 0; ++guard)
        head = records_[size_t(head)].previous;
    return head;
}

bool ControlChangeManager::link(int target, BoundControl* source, LinkMode mode) {
    return linkIndex(target, indexOf(source), mode);
}

bool ControlChangeManager::linkIndex(int target, int source, LinkMode mode) {
    if (!valid(target) || !valid(source) || target == source) return false;
    if (mode != kAbsolute && mode != kRelative) return false;
    // Unlinking first keeps target in a single chain; outside a batch, this also ends a gesture it
    // had open.
    unlink(target);
    int tail = source;
    // The target goes after the chain's last member. For example, with chain 2→5 and source 2,
    // linking 9 gives 2→5→9.
    for (size_t guard = 0; guard <= records_.size() && records_[size_t(tail)].next >= 0; ++guard)
        tail = records_[size_t(tail)].next;
    Record& t = records_[size_t(target)];
    records_[size_t(tail)].next = target;
    t.previous = tail;
    t.next = -1;
    t.mode = mode;
    // A parameter that joins an edit in progress follows from where it stands now.
    const Record& s = records_[size_t(source)];
    if (s.gestureOpen) {
        // This is set here as well, because openGesture returns early when the target's gesture is
        // still open from a batch, and a relative follower must start from its present value.
        if (AbstractPluginParameter* p = parameter(target)) t.gestureStart = p->currentPlain();
        openGesture(target);
    }
    return true;
}

void ControlChangeManager::unlink(int index) {
    if (!valid(index)) return;
    Record& r = records_[size_t(index)];
    // Splices the neighbours together so the chain stays intact without this entry.
    if (r.previous >= 0) records_[size_t(r.previous)].next = r.next;
    if (r.next >= 0) records_[size_t(r.next)].previous = r.previous;
    r.previous = r.next = -1;
    r.mode = kNoLink;
    // A follower that leaves during an edit ends its own gesture.
    if (r.gestureOpen && !batching()) closeGesture(index);
}

void ControlChangeManager::unlinkChain(int index) {
    if (!valid(index)) return;
    // The list is copied first, because each unlink changes the chain that linkedWith walks.
    const std::vector<int> others = linkedWith(index);
    for (int j : others)
        unlink(j);
    unlink(index);
}

std::vector<int> ControlChangeManager::linkedWith(int index) const {
    std::vector<int> out;
    if (!valid(index)) return out;
    // Starting at the head includes the members before index, in chain order.
    int j = chainHead(index);
    for (size_t guard = 0; guard <= records_.size() && j >= 0; ++guard) {
        if (j != index) out.push_back(j);
        j = records_[size_t(j)].next;
    }
    return out;
}

ControlChangeManager::LinkMode ControlChangeManager::linkMode(int index) const noexcept {
    return valid(index) ? records_[size_t(index)].mode : kNoLink;
}

// --- gestures ----------------------------------------------------------------------------------------

bool ControlChangeManager::gestureOpen(int index) const noexcept {
    return valid(index) && records_[size_t(index)].gestureOpen;
}

void ControlChangeManager::openGesture(int index) {
    Record& r = records_[size_t(index)];
    if (r.gestureOpen) return;
    // The start value is taken before the model's gestureBegin; relative followers measure their
    // offset from it.
    if (AbstractPluginParameter* p = parameter(index)) r.gestureStart = p->currentPlain();
    r.gestureOpen = true;
    model_.gestureBegin(index);
}

void ControlChangeManager::closeGesture(int index) {
    Record& r = records_[size_t(index)];
    if (!r.gestureOpen) return;
    // The flag is cleared before gestureEnd, so a nested call for the same index returns early.
    r.gestureOpen = false;
    // The model records an undo step when the edit changed something.
    model_.gestureEnd(index);
    gestureClosed(index);
}

void ControlChangeManager::controlChanged(BoundControl* control, int kind, float normalized) {
    const int index = indexOf(control);
    AbstractPluginParameter* p = parameter(index);
    if (p == nullptr) return;
    // The previous moving control is saved and restored, so nested movements do not lose the outer
    // one.
    BoundControl* outer = moving_;
    moving_ = control;
    // Out-of-range positions are clamped first: 1.2 is treated as 1.0.
    changeParameter(index, kind, p->plainFromNormalized(std::clamp(normalized, 0.0f, 1.0f)));
    moving_ = outer;
}

void ControlChangeManager::changeParameter(int index, int kind, float plain) {
    AbstractPluginParameter* p = parameter(index);
    if (p == nullptr) return;
    const std::vector<int> chain = linkedWith(index);
    switch (kind) {
    case kBegin:
        openGesture(index);
        for (int j : chain)
            openGesture(j);
        break;
    case kChange: {
        // A change with no open gesture (a click, a typed value) gets a gesture of its own, which
        // is closed again below.
        const bool wasOpen = records_[size_t(index)].gestureOpen;
        openGesture(index);
        for (int j : chain)
            openGesture(j);
        // When the gesture has only just opened, start is the value from before this change.
        const float start = records_[size_t(index)].gestureStart;
        p->setPlain(plain, 0);
        // The value read back is what the parameter holds after setPlain, and followers take that
        // value.
        const float now = p->currentPlain();
        for (int j : chain) {
            AbstractPluginParameter* q = parameter(j);
            if (q == nullptr) continue;
            const Record& r = records_[size_t(j)];
            // For example, if the edited gain moved from -3 to 1 (+4), a relative follower that
            // started at 2 goes to 6, while an absolute one goes to 1.
            q->setPlain(r.mode == kRelative ? r.gestureStart + (now - start) : now, 0);
        }
        if (!wasOpen && !batching()) {
            closeGesture(index);
            for (int j : chain)
                closeGesture(j);
        }
        // showValue skips the moving control, so a control being dragged is not set back to its
        // own value.
        showValue(index);
        for (int j : chain)
            showValue(j);
        parameterValueShown(index);
        break;
    }
    case kEnd:
        // Inside a batch, kEnd leaves the gestures open for endBatch.
        if (!batching()) {
            closeGesture(index);
            for (int j : chain)
                closeGesture(j);
        }
        break;
    default:
        break;
    }
}

void ControlChangeManager::endBatch() {
    if (batch_ <= 0) return;
    // Batches nest, so only the outermost end closes gestures; an unmatched endBatch is ignored.
    if (--batch_ == 0) endOpenGestures();
}

void ControlChangeManager::endOpenGestures() {
    // Records with no open gesture return early from closeGesture.
    for (size_t i = 0; i < records_.size(); ++i)
        closeGesture(int(i));
}

// --- showing values ----------------------------------------------------------------------------------

void ControlChangeManager::showValue(int index) {
    const Record& r = records_[size_t(index)];
    if (r.control == nullptr || r.control == moving_) return;
    if (AbstractPluginParameter* p = parameter(index))
        r.control->showNormalized(p->normalizedFromPlain(p->currentPlain()));
}

void ControlChangeManager::parameterChanged(int index) {
    if (index < 0) {
        // With nothing bound, both bounds are -1, so the loop runs from 0 to -1 and shows nothing.
        for (int i = std::max(lowest_, 0); i <= highest_; ++i)
            showValue(i);
    } else if (valid(index)) {
        showValue(index);
    }
    // The hook runs for every call, including -1 for all parameters.
    parameterValueShown(index);
}

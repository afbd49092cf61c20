/*
 * Draws a piano keyboard strip under a FrequencyDisplay and keeps its insets and octave range in
 * step through rangeChanged. For each band in use it draws a rounded marker on the key of the
 * band's nearest note. Pressing a marker makes its band active. A drag past the threshold then
 * moves that band and every selected band, snapped to notes, inside one frequency drag that
 * endDrag closes. A double click on a key creates a band. A drag that starts on an empty spot is
 * handed to the display's selection drag. Once the linked display is destroyed, linked_ is null
 * and the markers and drags stop.
 */
#include "editor/EQPianoDisplay.h"

#include "gui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace {
// Each marker is 10 x 10 px with 3 px corners and sits 2 px above the bottom of its key.
constexpr float kMarkerWidth = 10.0f;
constexpr float kMarkerHeight = 10.0f;
constexpr float kMarkerRadius = 3.0f;
constexpr float kMarkerMargin = 2.0f;
} // namespace

EQPianoDisplay::EQPianoDisplay(gui::UserInterface& ui, FrequencyDisplay& linked, Target& target)
    : PianoDisplay(ui), linked_(&linked), target_(target) {
    linked.rangeChanged.add(this, &EQPianoDisplay::linkedChanged);
    // Watching lets watchedControlDestroyed clear linked_ if the display goes first.
    watch(linked);
    followLinked();
}

EQPianoDisplay::~EQPianoDisplay() {
    // The display is unhooked only while it still exists.
    if (linked_) {
        linked_->rangeChanged.remove(this, &EQPianoDisplay::linkedChanged);
        unwatch(*linked_);
    }
}

void EQPianoDisplay::watchedControlDestroyed(gui::Control& control) {
    PianoDisplay::watchedControlDestroyed(control);
    // The display (and the band side with it) went first: nothing more to follow or to tell.
    if (&control == linked_) {
        linked_ = nullptr;
        drag_ = kNoDrag;
    }
}

void EQPianoDisplay::linkedChanged() {
    followLinked();
}

void EQPianoDisplay::followLinked() {
    if (!linked_) return;
    leftInset.assign(linked_->leftInset.value());
    rightInset.assign(linked_->rightInset.value());
    setOctaveRange(linked_->lowestOctave.value(), linked_->highestOctave.value());
    repaint();
}

gui::Rect EQPianoDisplay::markerRect(int band) const {
    // An empty rect means there is no marker: no display, a band out of range or unused, or a note
    // outside the keyboard. Both paint and markerAt skip empty rects.
    if (!linked_ || band < 0 || band >= target_.bandCount() || !target_.bandInUse(band)) return {};
    const int note = noteForFrequency(std::exp2(target_.bandFrequencyOctave(band)));
    if (note < lowestNote.value() || note > highestNote.value()) return {};
    const float cx = xForOctave(octaveForNote(note));
    // For example, a 7 px key gives a 7 px marker, and a key that is 12 px or wider gives 10 px.
    const float keyWidth = std::max(4.0f, keyRight(note) - keyLeft(note));
    const float w = std::min(kMarkerWidth, keyWidth);
    const float bottom =
        isBlackKey(note) ? std::round(height() * std::clamp(blackKeyLength.value(), 0.0f, 1.0f)) : height();
    const float top = bottom - kMarkerMargin - kMarkerHeight;
    return gui::Rect(cx - w * 0.5f, top, cx + w * 0.5f, top + kMarkerHeight);
}

int EQPianoDisplay::markerAt(gui::Point p) const {
    if (!linked_) return -1;
    // The loop goes from the last band down because higher bands are painted last. The marker on
    // top therefore wins the hit.
    for (int band = target_.bandCount() - 1; band >= 0; --band) {
        const gui::Rect r = markerRect(band);
        if (r.isEmpty() || !r.contains(p)) continue;
        // The rounded corners are transparent.
        const float rad = std::min(kMarkerRadius, r.width() * 0.5f);
        // dx and dy measure how far the point lies past the inner, uncut rect. A point 2.5 px
        // beyond both edges gives 12.5 > 9 and misses.
        const float dx = std::max({r.left + rad - p.x, p.x - (r.right - rad), 0.0f});
        const float dy = std::max({r.top + rad - p.y, p.y - (r.bottom - rad), 0.0f});
        if (dx * dx + dy * dy <= rad * rad) return band;
    }
    return -1;
}

void EQPianoDisplay::fillWhiteKeys(gui::Canvas& canvas, const gui::Rect& area) {
    // The gradient is used only when it has stops. Otherwise the base colour fills the keys.
    if (keyGradient.value().stopCount() > 0)
        canvas.fillGradient(area, keyGradient.value(), gui::Orientation::Vertical);
    else
        PianoDisplay::fillWhiteKeys(canvas, area);
}

void EQPianoDisplay::paint(gui::Canvas& canvas) {
    gui::Control::paint(canvas);
    drawKeys(canvas);
    if (!linked_) return;
    for (int band = 0; band < target_.bandCount(); ++band) {
        const gui::Rect r = markerRect(band);
        if (r.isEmpty()) continue;
        const gui::Color c = target_.bandColor(band);
        const bool emphasised = band == hoveredMarker_ || target_.bandSelected(band);
        // Hovered or selected markers are drawn opaque with a white outline. The others use alpha
        // 210 and a dark, translucent outline.
        canvas.fillRoundedRect(r, kMarkerRadius, c.withAlpha(255), emphasised ? 255 : 210);
        canvas.strokeRoundedRect(
            r, kMarkerRadius, emphasised ? gui::Color(255, 255, 255, 255) : gui::Color(0, 0, 0, 140), 1.0f);
    }
}

void EQPianoDisplay::startBandDrag(int band, gui::Point p) {
    // Only the press is recorded here. Moving the bands waits until the pointer passes the
    // threshold.
    pressedBand_ = band;
    press_ = p;
    drag_ = kPressedMarker;
}

void EQPianoDisplay::mouseDown(int button, gui::Point p, int flags) {
    PianoDisplay::mouseDown(button, p, flags);
    if (button != kLeftButton || !linked_) return;
    const int band = markerAt(p);
    if (band >= 0) {
        target_.setActiveBand(band);
        startBandDrag(band, p);
        return;
    }
    if ((flags & kDoubleClick) && keyAt(p) >= 0) {
        // The new band's x is taken in the display's coordinates, and the band is snapped to a
        // semitone.
        const gui::Point inDisplay = linked_->fromRoot(toRoot(p));
        const int created = target_.createBandAt(inDisplay.x, kSnapToSemitone);
        if (created >= 0) {
            target_.setActiveBand(created);
            startBandDrag(created, p);
        }
        return;
    }
    // An empty press is kept so that a later drag can be handed to the display.
    drag_ = kPressedEmpty;
    press_ = p;
}

void EQPianoDisplay::mouseMoved(gui::Point p, int flags) {
    PianoDisplay::mouseMoved(p, flags);
    if (!linked_) return;
    const float dx = p.x - press_.x, dy = p.y - press_.y;
    const bool far = dx * dx + dy * dy > kDragThreshold * kDragThreshold;
    // On crossing the threshold, every band's octave is copied. Each band then moves from where it
    // started rather than adding up moves.
    if (drag_ == kPressedMarker && far) {
        drag_ = kDraggingBands;
        target_.beginFrequencyDrag();
        dragStart_.assign(std::size_t(std::max(target_.bandCount(), 0)), 0.0f);
        for (int b = 0; b < target_.bandCount(); ++b)
            dragStart_[std::size_t(b)] = target_.bandFrequencyOctave(b);
    }
    if (drag_ == kDraggingBands) {
        if (flags & kPreEventMove) return; // the pointer did not move
        // For example, 60 px at 120 px per octave is 0.5 octave.
        const float moved = (p.x - press_.x) / pixelsPerOctave();
        for (int b = 0; b < target_.bandCount() && b < int(dragStart_.size()); ++b) {
            if (!target_.bandInUse(b) || !(b == pressedBand_ || target_.bandSelected(b))) continue;
            // Snapping goes through the nearest note, so bands only take note frequencies.
            const int note = noteForFrequency(std::exp2(dragStart_[std::size_t(b)] + moved));
            target_.setBandFrequencyOctave(b, octaveForNote(note));
        }
        repaint();
        return;
    }
    if (drag_ == kPressedEmpty) {
        // The press point, in display coordinates, goes to the display's selection. After that the
        // strip goes back to hovering.
        if (far) {
            drag_ = kNoDrag;
            target_.handOverSelectionDrag(linked_->fromRoot(toRoot(press_)));
        }
        return;
    }
    // This is reached with no press, or when a marker press has not yet passed the threshold.
    const int marker = markerAt(p);
    if (marker != hoveredMarker_) {
        hoveredMarker_ = marker;
        repaint();
    }
}

void EQPianoDisplay::endDrag() {
    // The frequency drag is closed only if it was begun and the display still exists.
    if (drag_ == kDraggingBands && linked_) target_.endFrequencyDrag();
    drag_ = kNoDrag;
    pressedBand_ = -1;
}

void EQPianoDisplay::mouseUp(int button, gui::Point p, int flags) {
    PianoDisplay::mouseUp(button, p, flags);
    if (button == kLeftButton) endDrag();
}

void EQPianoDisplay::cancelMouse() {
    PianoDisplay::cancelMouse();
    // A cancelled mouse gets the same cleanup as a release.
    endDrag();
}

void EQPianoDisplay::mouseExited() {
    PianoDisplay::mouseExited();
    if (hoveredMarker_ != -1) {
        hoveredMarker_ = -1;
        repaint();
    }
}

void EQPianoDisplay::propertyChanged(AbstractProperty* which) {
    // keyGradient is drawn only here, so a repaint is enough. Other properties go to the base
    // class.
    if (which == &keyGradient)
        repaint();
    else
        PianoDisplay::propertyChanged(which);
}

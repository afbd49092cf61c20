/*
 * Draws a piano keyboard on a frequency display, with one key per note number on a logarithmic
 * frequency axis. Note 0 is 8.1758 Hz, notes are a semitone apart and note 69 falls at 440 Hz.
 * Each key covers half a semitone either side of its note's octave position, which keyLeft() and
 * keyRight() turn into x through the base display's xForOctave(). drawKeys() fills the white keys,
 * then draws the separator lines and black keys from lowestNote to highestNote. Mouse movement
 * tracks the hovered key, and setHoveredNote() repaints only when that key changes.
 */
#include "editor/PianoDisplay.h"

#include "gui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kNoteZeroHz = 8.175799f;  // note 0 (C-1)
constexpr float kNoteStep = 0.057762265f; // ln 2 / 12
constexpr float kLogScale = 17.31234f;    // 12 / ln 2
constexpr float kInverseNoteZero = 0.122312196f;
constexpr float kOctaveA4 = 8.78136f; // log2 440
} // namespace

PianoDisplay::PianoDisplay(gui::UserInterface& ui) : FrequencyDisplay(ui) {}

PianoDisplay::~PianoDisplay() = default;

int PianoDisplay::noteForFrequency(float hz) noexcept {
    // Zero, negative, NaN and infinite inputs all give note 0.
    if (!(hz > 0) || !std::isfinite(hz)) return 0;
    // For 440 Hz: 440 * 0.122312196 ≈ 53.82, whose natural log ≈ 3.9856, which times 17.31234 ≈
    // 69.0, so the note is 69.
    const float n = std::log(hz * kInverseNoteZero) * kLogScale;
    // The clamp keeps the rounded value inside int range.
    return int(std::lround(std::clamp(n, -1000.0f, 1000.0f)));
}

float PianoDisplay::frequencyForNote(int note) noexcept {
    // Note 69 gives 8.1758 * exp(69 * 0.057762) ≈ 440 Hz.
    return kNoteZeroHz * std::exp(float(note) * kNoteStep);
}

float PianoDisplay::octaveForNote(int note) noexcept {
    return std::log2(frequencyForNote(note));
}

bool PianoDisplay::isBlackKey(int note) noexcept {
    // Adding 12 makes negative notes wrap correctly: note -1 gives -1 % 12 = -1, then 11, which is
    // a white key.
    const int m = ((note % 12) + 12) % 12;
    return m == 1 || m == 3 || m == 6 || m == 8 || m == 10;
}

int PianoDisplay::noteAtX(float x) const noexcept {
    const float keyOffset = pixelsPerOctave() / 24.0f;
    // Moving x by half a semitone (pixelsPerOctave / 24) before flooring centres each note's cell
    // on its octave position. The note then counts up from 69, the note at log2 440.
    return int(std::floor((octaveForX(x + keyOffset) - kOctaveA4) * 12.0f + 69.0f));
}

float PianoDisplay::keyLeft(int note) const noexcept {
    // Each key spans 1/24 octave, half a semitone, on either side of its note. The edges of
    // neighbouring keys meet.
    return xForOctave(octaveForNote(note) - 1.0f / 24.0f);
}

float PianoDisplay::keyRight(int note) const noexcept {
    return xForOctave(octaveForNote(note) + 1.0f / 24.0f);
}

int PianoDisplay::keyAt(gui::Point p) const noexcept {
    if (p.x < 0 || p.y < 0 || p.x >= width() || p.y >= height()) return -1;
    const int n = noteAtX(p.x);
    // Points outside the control, or on notes outside lowestNote..highestNote, give -1, which
    // means no key is hovered.
    return n >= lowestNote.value() && n <= highestNote.value() ? n : -1;
}

void PianoDisplay::setHoveredNote(int note) {
    // Repainting only when the note changes means plain mouse movement within one key does not
    // repaint.
    if (note == hoveredNote_) return;
    hoveredNote_ = note;
    repaint();
}

void PianoDisplay::drawKeys(gui::Canvas& canvas) {
    const int lo = lowestNote.value(), hi = highestNote.value();
    if (hi < lo) return;
    const float h = height();
    // blackKeyLength is read as a fraction of the height and clamped to 0..1: at a height of 80
    // and a length of 0.6, black keys end at y 48.
    const float blackBottom = std::round(h * std::clamp(blackKeyLength.value(), 0.0f, 1.0f));
    const float left = std::max(0.0f, keyLeft(lo)), right = std::min(width(), keyRight(hi));
    // A range that falls wholly outside the control draws nothing.
    if (!(right > left)) return;
    fillWhiteKeys(canvas, gui::Rect(left, 0, right, h));
    const int hovered = hoveredNote_;
    // The hovered white key: its cell, and under its black neighbours.
    if (hovered >= lo && hovered <= hi && !isBlackKey(hovered))
        canvas.fillRect(gui::Rect(keyLeft(hovered), 0, keyRight(hovered), h), highlightColor.value(), 110);
    const float px = 1.0f;
    for (int n = lo; n <= hi; ++n) {
        const float l = keyLeft(n), r = keyRight(n);
        // Keys wholly outside the control are skipped.
        if (r < 0 || l > width()) continue;
        if (isBlackKey(n)) {
            // The line between the two white keys runs under the black key's middle.
            canvas.verticalLine(std::floor((l + r) * 0.5f), blackBottom, h, whiteKeyLineColor.value(), px);
            const gui::Color c = n == hovered ? highlightColor.value() : blackKeyColor.value();
            canvas.fillRect(gui::Rect(std::round(l), 0, std::round(r), blackBottom), c);
        } else if (n > lo && !isBlackKey(n - 1)) {
            // Two white keys side by side (E F, B C): a full-height line.
            canvas.verticalLine(std::floor(l), 0, h, whiteKeyLineColor.value(), px);
        }
    }
    // A faint line in the outline colour marks the keyboard's bottom edge.
    canvas.horizontalLine(left, right, h - 1.0f, outlineColor.value(), 1.0f, 60);
}

void PianoDisplay::fillWhiteKeys(gui::Canvas& canvas, const gui::Rect& area) {
    canvas.fillRect(area, whiteKeyColor.value());
}

void PianoDisplay::paint(gui::Canvas& canvas) {
    gui::Control::paint(canvas);
    drawKeys(canvas);
}

void PianoDisplay::mouseMoved(gui::Point p, int flags) {
    FrequencyDisplay::mouseMoved(p, flags);
    setHoveredNote(keyAt(p));
}

void PianoDisplay::mouseExited() {
    FrequencyDisplay::mouseExited();
    setHoveredNote(-1);
}

void PianoDisplay::propertyChanged(AbstractProperty* which) {
    // The listed properties only need a repaint. Any other property goes on to FrequencyDisplay.
    if (which == &whiteKeyColor || which == &blackKeyColor || which == &whiteKeyLineColor ||
        which == &blackKeyLineColor || which == &blackKeyLength || which == &highlightColor ||
        which == &keyFlags || which == &outlineColor || which == &shadeColor || which == &lowestNote ||
        which == &highestNote || which == &orientation || which == &backgroundKeyColor)
        repaint();
    else
        FrequencyDisplay::propertyChanged(which);
}

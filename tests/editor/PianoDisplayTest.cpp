/*
 * Tests the piano-key strip: first the static note math (note 69 at 440 Hz, semitone rounding,
 * black keys), then an EQPianoDisplay that takes its inset and octave range from a
 * FrequencySpectrumDisplay above it. Mouse gestures on the strip reach a FakeTarget, which logs
 * each call as a string, so each test compares the exact sequence: a marker press and drag, a
 * double-click creating a band, and an empty-key drag handed back to the display. The last test
 * deletes the display first and expects the strip to stay inert.
 */
#include "FakePlatform.h"

#include "editor/EQPianoDisplay.h"
#include "editor/FrequencySpectrumDisplay.h"
#include "gui/RootControl.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using editor_test::FakePlatform;

namespace {

// 452 Hz gives 69 and 454 Hz gives 70, so frequencies round to the nearest semitone, with the
// boundary just under 453 Hz. 8.175799 Hz lands on note 0.
TEST(PianoDisplay, NoteMath) {
    struct Case {
        float hz;
        int note;
    } cases[] = {{440.0f, 69}, {261.6256f, 60}, {27.5f, 21},   {4186.009f, 108},
                 {452.0f, 69}, {454.0f, 70},    {8.175799f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PianoDisplay::noteForFrequency(c.hz), c.note) << c.hz;
    EXPECT_NEAR(PianoDisplay::frequencyForNote(69), 440.0f, 0.01f);
    EXPECT_NEAR(PianoDisplay::frequencyForNote(21), 27.5f, 0.001f);
    // octaveForNote is log2 of the note's frequency, about 8.78 for A4.
    EXPECT_NEAR(PianoDisplay::octaveForNote(69), std::log2(440.0f), 1e-4);
    // The pattern starts at C. Notes 60 and -12 are both Cs, so negative notes must wrap to the
    // same twelve-key pattern.
    const std::vector<bool> black{false, true,  false, true,  false, false,
                                  true,  false, true,  false, true,  false};
    for (int n = 0; n < 12; ++n) {
        EXPECT_EQ(PianoDisplay::isBlackKey(60 + n), black[std::size_t(n)]) << n;
        EXPECT_EQ(PianoDisplay::isBlackKey(-12 + n), black[std::size_t(n)]) << n;
    }
}

// A piano roll under an EQ-like display, with a band side that records what it is told.
struct FakeTarget : EQPianoDisplay::Target {
    // 24 bands, all unused, unselected and at octave 0 until a test sets them.
    std::vector<float> octaves = std::vector<float>(24, 0.0f);
    std::vector<bool> inUse = std::vector<bool>(24, false), selected = std::vector<bool>(24, false);
    std::vector<std::string> calls;
    int bandCount() const override { return 24; }
    bool bandInUse(int b) const override { return inUse[std::size_t(b)]; }
    bool bandSelected(int b) const override { return selected[std::size_t(b)]; }
    float bandFrequencyOctave(int b) const override { return octaves[std::size_t(b)]; }
    gui::Color bandColor(int) const override { return {200, 100, 50}; }
    void setActiveBand(int b) override { calls.push_back("active " + std::to_string(b)); }
    // Logs the rounded x and the flags, then always places band 5 on note 60 and returns 5, so
    // later calls can name band 5.
    int createBandAt(float x, int flags) override {
        calls.push_back("create " + std::to_string(int(std::lround(x))) + " " + std::to_string(flags));
        inUse[5] = true;
        octaves[5] = PianoDisplay::octaveForNote(60);
        return 5;
    }
    void beginFrequencyDrag() override { calls.push_back("begin"); }
    // Logs the nearest note rather than the raw octave, so a test can see that bands moved by
    // whole semitones.
    void setBandFrequencyOctave(int b, float o) override {
        octaves[std::size_t(b)] = o;
        calls.push_back("set " + std::to_string(b) + " " +
                        std::to_string(PianoDisplay::noteForFrequency(std::exp2(o))));
    }
    void endFrequencyDrag() override { calls.push_back("end"); }
    void handOverSelectionDrag(gui::Point p) override {
        calls.push_back("handover " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
    }
};

struct PianoWindow {
    FakePlatform platform;
    gui::UserInterface ui{platform, platform.clock()};
    FakeTarget target;
    FrequencySpectrumDisplay* display;
    EQPianoDisplay* piano;
    PianoWindow() {
        ui.root().setBounds(0, 0, 1000, 600);
        display = ui.root().create<FrequencySpectrumDisplay>();
        display->setBounds(0, 0, 900, 400);
        // A 16-pixel inset that the first test expects the piano to copy.
        display->leftInset.assign(16.0f);
        piano = ui.root().create<EQPianoDisplay>(*display, target);
        piano->setBounds(0, 400, 900, 40);
    }
    // Root coordinates of the piano's point at the key of a note (lower part, on white keys).
    gui::Point at(int note, float y = 35) const {
        return {piano->xForOctave(PianoDisplay::octaveForNote(note)), 400 + y};
    }
    void press(gui::Point p, int flags = 0) {
        ui.root().mousePress(gui::Control::kLeftButton, p, gui::Control::kLeftButtonDown | flags);
    }
    void move(gui::Point p) { ui.root().mouseMove(p, gui::Control::kLeftButtonDown); }
    void release(gui::Point p) { ui.root().mouseRelease(gui::Control::kLeftButton, p, 0); }
};

TEST(EQPianoDisplay, FollowsTheDisplayAndFindsKeys) {
    PianoWindow w;
    EXPECT_FLOAT_EQ(w.piano->leftInset.value(), 16.0f);
    w.display->setFrequencyRange(8, 0.5f, 6);
    // After setFrequencyRange the piano's lowest and highest octaves follow the display without
    // being set on the piano.
    EXPECT_FLOAT_EQ(w.piano->lowestOctave.value(), 5.0f);
    EXPECT_FLOAT_EQ(w.piano->highestOctave.value(), 11.0f);
    // Every key's middle and both sides just inside its edges read as that key.
    for (int n = 40; n <= 100; ++n) {
        const float l = w.piano->keyLeft(n), r = w.piano->keyRight(n);
        for (float x : {l + 0.01f, (l + r) * 0.5f, r - 0.01f})
            EXPECT_EQ(w.piano->noteAtX(x), n) << n << " " << x;
    }
    w.ui.root().mouseMove(w.at(69), 0);
    EXPECT_EQ(w.piano->hoveredNote(), 69);
    // One semitone's width left of A4's centre must land on the key below, 68.
    w.ui.root().mouseMove(
        {w.piano->xForOctave(PianoDisplay::octaveForNote(69)) - w.piano->pixelsPerOctave() / 12, 435}, 0);
    EXPECT_EQ(w.piano->hoveredNote(), 68);
}

TEST(EQPianoDisplay, DragsMarkersFromNoteToNote) {
    PianoWindow w;
    w.target.inUse[3] = w.target.inUse[7] = true;
    // 445 Hz is closer to note 69 than to 70, so the marker sits on A4 even though the frequency
    // is off-note.
    w.target.octaves[3] = std::log2(445.0f); // shown on A4
    w.target.octaves[7] = PianoDisplay::octaveForNote(48);
    w.target.selected[7] = true;
    const gui::Rect r = w.piano->markerRect(3);
    ASSERT_FALSE(r.isEmpty());
    const gui::Point p{(r.left + r.right) * 0.5f, 400 + (r.top + r.bottom) * 0.5f};
    EXPECT_EQ(w.piano->markerAt({p.x, p.y - 400}), 3);
    w.press(p);
    EXPECT_EQ(w.piano->dragState(), EQPianoDisplay::kPressedMarker);
    // A 3-pixel move is not yet a drag, so only the press's setActiveBand appears.
    w.move({p.x + 3, p.y}); // not yet a drag
    EXPECT_EQ(w.target.calls, (std::vector<std::string>{"active 3"}));
    // Two semitones up: the pressed band and the selected one move by whole notes.
    const float semitone = w.piano->pixelsPerOctave() / 12;
    w.move({p.x + 2 * semitone, p.y});
    w.release({p.x + 2 * semitone, p.y});
    // Band 3 moves from 69 to 71, and selected band 7 moves from 48 to 50 by the same two
    // semitones. Both sets fall between begin and end.
    EXPECT_EQ(w.target.calls, (std::vector<std::string>{"active 3", "begin", "set 3 71", "set 7 50", "end"}));
}

TEST(EQPianoDisplay, DoubleClickCreatesAndEmptyDragHandsOver) {
    PianoWindow w;
    // A double click on an empty key: a band on the 0 dB line, snapped to the semitone, then dragged.
    const gui::Point p = w.at(60);
    // A double-click on the empty C4 key, where no marker lies.
    w.press(p, gui::Control::kDoubleClick);
    w.move({p.x + 20, p.y});
    w.release({p.x + 20, p.y});
    ASSERT_GE(w.target.calls.size(), 3u);
    // The log must read create (with the press x rounded and flags 2), then the new band 5 made
    // active, then a drag begun on it, and finally end.
    EXPECT_EQ(w.target.calls[0], "create " + std::to_string(int(std::lround(p.x))) + " 2");
    EXPECT_EQ(w.target.calls[1], "active 5");
    EXPECT_EQ(w.target.calls[2], "begin");
    EXPECT_EQ(w.target.calls.back(), "end");
    // A press on an empty key, then more than 4 px: the display takes over with a selection rectangle.
    w.target.calls.clear();
    // Moves the fake clock on, so this press stands apart from the earlier double-click.
    w.platform.advance(1000);
    const gui::Point q = w.at(80);
    w.press(q);
    w.move({q.x + 2, q.y});
    // Two pixels stay under the threshold, so nothing reaches the target.
    EXPECT_TRUE(w.target.calls.empty());
    w.move({q.x + 6, q.y});
    w.release({q.x + 6, q.y});
    // The handover receives the original press point, truncated to integers, not the point where
    // the drag crossed the threshold.
    EXPECT_EQ(w.target.calls, (std::vector<std::string>{"handover " + std::to_string(int(q.x)) + " " +
                                                        std::to_string(int(q.y))}));
}

} // namespace

namespace {

TEST(EQPianoDisplay, OutlivesItsDisplay) {
    PianoWindow w;
    w.target.inUse[3] = true;
    w.target.octaves[3] = std::log2(440.0f);
    // Only the display is deleted; the piano stays on the root. Its press, move and release must
    // then reach no target call, and its marker for band 3 must have no rectangle.
    delete w.display;
    w.press(w.at(69));
    w.move({w.at(69).x + 30, 435});
    w.release({w.at(69).x + 30, 435});
    EXPECT_TRUE(w.target.calls.empty());
    EXPECT_TRUE(w.piano->markerRect(3).isEmpty());
}

} // namespace

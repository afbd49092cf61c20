// The host indication outline of value controls: a ring on knobs, a rounded outline on other value
// controls, drawn over the control and only while its colour is not transparent.

#include "FakePlatform.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Knob.h"
#include "gui/RootControl.h"
#include "gui/Switch.h"

#include <gtest/gtest.h>

using namespace gui;
using guitest::FakeWindow;

namespace {

Bitmap paintWindow(FakeWindow& w) {
    Bitmap target(400, 300);
    Canvas canvas(target, 1.0f);
    w.root().paintAll(canvas);
    return target;
}

} // namespace

TEST(Indication, KnobShowsARingInTheIndicationColour) {
    FakeWindow w;
    Knob* knob = w.root().create<Knob>();
    knob->setBounds(100, 100, 40, 40);
    const Color ring(230, 70, 60);
    // The ring's top, left and bottom edges; the centre is not part of it.
    const Point onRing[] = {{120, 100}, {100, 120}, {120, 139}};
    Bitmap before = paintWindow(w);
    for (Point p : onRing)
        EXPECT_NE(before.colorAt(int(p.x), int(p.y)), ring);

    w.root().takeWindowDirtyRect();
    knob->indicationColor.assign(ring);
    EXPECT_FALSE(w.root().windowDirtyRect().isEmpty()) << "a new colour repaints";
    Bitmap after = paintWindow(w);
    for (Point p : onRing) {
        // Anti-aliased: the curve covers nearly all of these pixels.
        const Color c = after.colorAt(int(p.x), int(p.y));
        EXPECT_EQ(c.withAlpha(255), ring) << p.x << ", " << p.y;
        EXPECT_GT(c.a, 230) << p.x << ", " << p.y;
    }
    EXPECT_EQ(after.colorAt(120, 120), before.colorAt(120, 120));
    // Outside the knob nothing changed.
    EXPECT_EQ(after.colorAt(99, 120), before.colorAt(99, 120));

    knob->indicationColor.assign(Color(0, 0, 0, 0));
    Bitmap cleared = paintWindow(w);
    EXPECT_EQ(cleared.colorAt(120, 100), before.colorAt(120, 100));
}

TEST(Indication, OtherValueControlsShowAnOutlineAndFollowOpacity) {
    FakeWindow w;
    Switch* s = w.root().create<Switch>();
    s->setBounds(10, 10, 30, 16);
    const Color blue(48, 157, 251);
    s->indicationColor.assign(blue);
    Bitmap b = paintWindow(w);
    EXPECT_EQ(b.colorAt(25, 10), blue); // top edge
    EXPECT_EQ(b.colorAt(10, 18), blue); // left edge
    EXPECT_NE(b.colorAt(25, 18), blue); // inside
    s->visible.assign(false);
    Bitmap hidden = paintWindow(w);
    EXPECT_NE(hidden.colorAt(25, 10), blue);
}

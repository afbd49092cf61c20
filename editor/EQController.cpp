#include "editor/EQController.h"

#include "editor/GenericPluginInterface.h"
#include "editor/SpectrumPlotter.h"
#include "editor/SpectrumPresenter.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "gui/Animation.h"
#include "gui/Canvas.h"
#include "gui/ImageOps.h"
#include "gui/PlatformDelegate.h"
#include "gui/PopupMenu.h"
#include "gui/RootControl.h"
#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "presets/ByteStream.h"
#include "presets/CollectionPresetLoader.h"
#include "presets/PresetFile.h"
#include "presets/PresetParameterCollection.h"
#include "presets/SectionTextReader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// The seven curve slots, in the same order as the BandParameters fields the constructor lists
// (frequency, gain, q, shape, slope, placement, state). The constructor pairs kSlots[k] with
// indices[k], so the two orders must stay in step. Every loop that resyncs, copies or snapshots a
// whole band walks this array.
constexpr int kSlots[7] = {EQBandCurve::kFrequency, EQBandCurve::kGain,  EQBandCurve::kQ,
                           EQBandCurve::kShape,     EQBandCurve::kSlope, EQBandCurve::kPlacement,
                           EQBandCurve::kState};
// Bounds for a band's frequency, in octaves, since moveBand adds dx divided by pixels per octave
// to it. moveBand and setBandFrequencyOctave clamp to them. The paste offset search gives up on a
// direction once a shifted copy would leave this range.
constexpr float kLowestFrequency = 3.321928f, kHighestFrequency = 14.872674f;
// Alt-click cycles shape and slope modulo these counts, so a slope of 8 steps on to 0. The wheel
// clamps slope to 0..kSlopeCount-1, and the context menu submenus list this many entries.
constexpr int kShapeCount = 8, kSlopeCount = 9;
// Until a drag starts, mouseMoved ignores pointer motion whose larger axis offset from the press
// is at most this many pixels. A move of (3, 4) therefore stays a click, while (5, 0) starts a
// drag.
constexpr float kDragThreshold = 4.0f;
// Indexed by menu item id: buildMenu uses the array index as the item's id, so the order must
// match the kSelectAll… enumeration. The "-" entries sit at the separator positions, and
// prepareContextMenu shows or hides them.
constexpr const char* kMenuTexts[EQController::kMenuItemCount] = {"Select All",
                                                                  "Select Disabled",
                                                                  "-",
                                                                  "Disable",
                                                                  "Invert Gain",
                                                                  "Disable Dynamics",
                                                                  "Make Dynamic",
                                                                  "Make Spectral",
                                                                  "-",
                                                                  "Shape",
                                                                  "Slope",
                                                                  "Stereo Placement",
                                                                  "Speakers",
                                                                  "Reset Placement/Speakers",
                                                                  "Gain-Q Interaction",
                                                                  "-",
                                                                  "Cut",
                                                                  "Copy",
                                                                  "Paste",
                                                                  "-",
                                                                  "Split",
                                                                  "Delete",
                                                                  "Delete Disabled"};

// a × b / 255 with the display's rounding.
int mul(int a, int b) {
    // Adding 128 and then t/256 before the final division rounds to nearest. mul(255, 255): t =
    // 65153, t/256 = 254, and 65407/256 gives 255. mul(128, 255) gives 128. mul(x, 0) gives 0,
    // because t = 128 and 128/256 is 0.
    const int t = a * b + 128;
    return (t + t / 256) / 256;
}

// Keeps computed alphas within a byte before they are stored or passed on to mul.
int clamp255(int v) {
    return std::clamp(v, 0, 255);
}

// Replaces only the alpha. Clamping first makes an overflowing value such as 300 become 255
// instead of wrapping when it is narrowed to uint8_t.
gui::Color withAlpha(gui::Color c, int a) {
    c.a = std::uint8_t(clamp255(a));
    return c;
}

// One bit per band in the masks built by selectionBits and stored in snapshot_. The shift is
// defined only for band numbers below 32.
uint32_t bit(int band) {
    return uint32_t(1) << band;
}

} // namespace

EQController::EQController(gui::UserInterface& ui, GenericPluginInterface& window,
                           std::array<BandParameters, 24> bands, GlobalParameters globals)
    : FrequencyGainDisplay(ui), window_(window), globals_(globals) {
    // Insets are in pixels; geometry() copies them into every EQDisplayGeometry snapshot.
    leftInset.assign(16.0f);
    rightInset.assign(0.0f);
    topInset.assign(34.0f);
    bottomInset.assign(25.0f);
    lowestOctave.assign(kDefaultLowestOctave);
    highestOctave.assign(kDefaultHighestOctave);
    // Three empty plotter slots. eqMatchDifference reads plotter 1 as the input spectrum and
    // plotter 2 as the reference, and it returns zeros when fewer than three exist.
    for (int i = 0; i < 3; ++i)
        addPlotter(nullptr);
    for (int b = 0; b < kBandCount; ++b) {
        const BandParameters& p = bands[size_t(b)];
        // Same field order as kSlots, so indices[k] belongs to slot kSlots[k].
        const int indices[7] = {p.frequency, p.gain, p.q, p.shape, p.slope, p.placement, p.state};
        for (int k = 0; k < 7; ++k) {
            // Negative indices are bound too, so the slot records that it has no parameter.
            // parameterIndex() then returns a negative value, and write and refresh skip that
            // slot.
            set_.band(b).bind(kSlots[k], indices[k]);
            if (indices[k] < 0) continue;
            // indexMap_ grows to the highest bound index. parameterChanged routes only entries
            // whose band is non-negative; every other index is treated as a possible global. If
            // two bands share an index, the later binding wins.
            if (size_t(indices[k]) >= indexMap_.size()) indexMap_.resize(size_t(indices[k]) + 1);
            indexMap_[size_t(indices[k])] = {b, kSlots[k]};
        }
    }
    // One-shot timers: each stops itself before its action runs.
    auto timer = [&ui](std::unique_ptr<gui::Timer>& t, std::function<void()> fired) {
        // The handler captures the raw Timer pointer, not the unique_ptr. The timer is owned by
        // the member that `t` refers to, so it lives as long as the controller. Because stop()
        // runs before the action, an action may restart its own timer.
        t = ui.createTimer();
        gui::Timer* raw = t.get();
        t->Expired.addFunction([raw, fired](void*) {
            raw->stop();
            fired();
        });
    };
    // Started by mouseExited with half the fade time. The highlight therefore stays visible for a
    // while after the pointer leaves, and then fades over another half of the fade time.
    timer(fadeOutTimer_, [this] {
        // The pointer left a while ago: the selection highlight fades out.
        highlightShown_ = false;
        for (int b = 0; b < kBandCount; ++b)
            gui::animateInteger(&animator(), curve(b).selectionHighlight, 0, this,
                                handleFadeOutTime.value() / 2);
    });
    // Started when grabbing becomes armed. After 1000 ms it promotes to active only if hover has
    // not turned grabbing off or changed its mode in the meantime.
    timer(grabTimer_, [this] {
        if (grabMode_ == kGrabArmed) setSpectrumGrabMode(kGrabActive);
    });
    // Restarted on every idle move. Once it fires, hoverRadius() widens to 100 px, and hover is
    // re-run at the last pointer position so that the wider radius takes effect without another
    // move.
    timer(settleTimer_, [this] {
        settled_ = true;
        if (pointerInside_ && dragMode_ == kNoDrag) hover(pointer_, 0);
    });
    // Delays the commit after a click on empty space deselects, until no double click can follow.
    timer(clickWaitTimer_, [this] { commitChange(); });
    buildMenu();
    readout_ = create<EQParameterValueDisplay>(window_, *this);
    // Pulls every band slot and global from the model once. rangeShown_ is still false at this
    // point, so the display range is applied without a zoom.
    parameterChanged(-1);
}

EQController::~EQController() = default;

// --- model access ----------------------------------------------------------------------------------------

float EQController::modelPlain(int index) const {
    // An index with no parameter in the model reads as 0.
    AbstractPluginParameter* p = window_.model().parameterAt(index);
    return p ? p->currentPlain() : 0.0f;
}

// Re-reads one slot from the model. Returning early when the slot is unbound or its value is
// unchanged keeps host echoes of the controller's own writes from repeating side effects such as
// the emphasis animation and visibility updates.
void EQController::refresh(int band, int slot) {
    Curve& b = curve(band);
    const int index = b.parameterIndex(slot);
    if (index < 0) return;
    const float before = b.value(slot);
    b.setValue(slot, modelPlain(index));
    // Exact comparison on purpose: only a real change marks the band and triggers the follow-up
    // work.
    if (b.value(slot) == before) return;
    set_.bandChanged(band);
    if (slot == Curve::kState || slot == Curve::kPlacement) bandStateChanged();
    // In eqMatchMode 2, enabling or disabling a band fades its emphasis to full or to zero over
    // 200 ms.
    if (slot == Curve::kState && eqMatchMode.value() == 2)
        gui::animateInteger(&animator(), b.emphasis, b.enabled() ? 255 : 0, this, 200);
    if (slot == Curve::kState && !b.inUse()) {
        // A band that left (deleted here or by the host) is neither selected, active nor hovered.
        if (b.selected) setBandSelected(band, false);
        if (activeBand.value() == band) activeBand.assign(-1);
        if (hovered_ == band) setHovered(-1);
    }
    // The readout is refreshed only while it shows this band and that band is hovered.
    if (readout_ && readout_->band() == band && hovered_ == band) readout_->refresh();
    repaint();
}

// Called with -1 for a full resync. Otherwise a band parameter is found through indexMap_ and
// refreshed alone, and any other index is compared against each global's index.
void EQController::parameterChanged(int index) {
    if (index < 0) {
        for (int b = 0; b < kBandCount; ++b)
            for (int s : kSlots)
                refresh(b, s);
        // Each global is re-dispatched through the single-index path, so that its specific
        // handling below runs.
        for (int g : {globals_.bypass, globals_.gainScale, globals_.channelMode, globals_.spectrumGrab,
                      globals_.displayRange, globals_.soloBand})
            parameterChanged(g);
        return;
    }
    if (size_t(index) < indexMap_.size() && indexMap_[size_t(index)].band >= 0) {
        refresh(indexMap_[size_t(index)].band, indexMap_[size_t(index)].slot);
        return;
    }
    // Globals are read as plain values; the boolean ones switch at 0.5 and the integer ones are
    // rounded with lround.
    const float v = modelPlain(index);
    if (index == globals_.bypass) {
        set_.setBypass(v >= 0.5f);
        repaint();
    } else if (index == globals_.gainScale) {
        gainScale.assign(v);
    } else if (index == globals_.channelMode) {
        channelMode.assign(int(std::lround(v)));
    } else if (index == globals_.spectrumGrab) {
        spectrumGrabAllowed.assign(v >= 0.5f);
    } else if (index == globals_.displayRange) {
        // The display opens at its range; later changes zoom.
        setDisplayRangeIndex(int(std::lround(v)), rangeShown_);
        // After the first call, later range changes go to setDisplayRangeIndex with true, which
        // the comment above describes as zooming.
        rangeShown_ = true;
    } else if (index == globals_.soloBand) {
        const int band = int(std::lround(v));
        // When the host reports no soloed band while a local solo is set and no drag is in
        // progress, the solo shading fades out over 100 ms.
        if (band < 0 && soloBand_ >= 0 && dragMode_ == kNoDrag) {
            gui::animateInteger(&animator(), solo_, 0, this, 100);
        }
    }
}

// Sends a single kChange and then reads the model back through refresh. The curve therefore shows
// whatever value the model holds after the write, not necessarily the value passed in. An unbound
// slot makes this a no-op.
void EQController::write(int band, int slot, float plain) {
    const int index = curve(band).parameterIndex(slot);
    if (index < 0) return;
    window_.changeParameter(index, ControlChangeManager::kChange, plain);
    refresh(band, slot);
}

// Calls parameterChanged right away, so effects such as a display-range zoom happen before the
// host echoes the change.
void EQController::writeGlobal(int index, float plain) {
    if (index < 0) return;
    window_.changeParameter(index, ControlChangeManager::kChange, plain);
    parameterChanged(index);
}

int EQController::displayRangeIndex() const {
    return int(std::lround(modelPlain(globals_.displayRange)));
}

// Notifies listeners once per finished edit. Drags and wheel steps fire bandsEdited directly on
// each move and call this only when they end.
void EQController::commitChange() {
    bandsEdited.fire(this);
    repaint();
}

// --- geometry and curves ------------------------------------------------------------------------------

EQDisplayGeometry EQController::geometry() const {
    EQDisplayGeometry g;
    g.width = width();
    g.height = height();
    g.leftInset = leftInset.value();
    g.rightInset = rightInset.value();
    g.topInset = topInset.value();
    g.bottomInset = bottomInset.value();
    g.bandControlReserve = bandControlReserve.value();
    g.lowestOctave = lowestOctave.value();
    g.highestOctave = highestOctave.value();
    g.displayRange = displayRange();
    g.backingScale = backingScale();
    return g;
}

// Needed before any hit test, handle read or draw, because handle positions and rows depend on
// size, insets and display range. While the range is animating, set_.update is told so.
void EQController::updateCurves() {
    set_.setGeometry(geometry());
    set_.update(displayRangeAnimating());
}

void EQController::bandStateChanged() {
    updateVisibilityTargets();
}

// Only result curves whose target changed get a new 400 ms animation and are marked invalid.
// Targets that are already animating towards the right value are not restarted.
void EQController::updateVisibilityTargets() {
    for (int k = 0; k < set_.resultCount(); ++k) {
        ResultCurve& r = set_.result(k);
        const int t = set_.visibilityTarget(k);
        if (t == r.visibilityTarget) continue;
        r.visibilityTarget = t;
        r.valid = false;
        gui::animateInteger(&animator(), r.visibility, t, this, 400);
    }
}

void EQController::updateLineWidths() {
    // Result lines thin to 1 px while a spectrum grab is active or eqMatchMode is 1, so the
    // spectra stand out; otherwise they are 2 px.
    const float t = (grabMode_ == kGrabActive || eqMatchMode.value() == 1) ? 1.0f : 2.0f;
    for (int k = 0; k < set_.resultCount(); ++k) {
        ResultCurve& r = set_.result(k);
        if (r.lineWidthTarget == t) continue;
        r.lineWidthTarget = t;
        gui::animateFloat(&animator(), r.lineWidth, t, this, 200);
    }
}

// The filled area under the result curves fades out over 400 ms while the pointer is inside and
// some band is selected or hovered. Otherwise it returns to full over three quarters of the fade
// time.
void EQController::updateResultFill() {
    bool focus = false;
    for (int b = 0; b < kBandCount; ++b)
        focus = focus || curve(b).selected || curve(b).hovered;
    if (pointerInside_ && focus)
        gui::animateInteger(&animator(), resultFill_, 0, this, 400);
    else
        gui::animateInteger(&animator(), resultFill_, 255, this, handleFadeOutTime.value() * 3 / 4);
}

void EQController::setChannelCount(int channels) {
    set_.setChannelCount(channels);
    updateVisibilityTargets();
    repaint();
}

float EQController::handleX(int band) const {
    // Updates the curves first, so the x position matches the current geometry even when called
    // from const code.
    const_cast<EQController*>(this)->updateCurves();
    return curve(band).handle().x;
}

gui::Point EQController::handlePoint(int band) {
    updateCurves();
    return curve(band).handle();
}

// Out-of-range band numbers yield a default-constructed colour instead of touching curve().
gui::Color EQController::bandColor(int band) const {
    return band >= 0 && band < kBandCount ? curve(band).colour.value() : gui::Color();
}

void EQController::setBandColor(int band, gui::Color colour) {
    if (band < 0 || band >= kBandCount) return;
    curve(band).colour.assign(colour);
    repaint();
}

bool EQController::bandInUse(int band) const {
    return band >= 0 && band < kBandCount && curve(band).inUse();
}

float EQController::bandFrequencyOctave(int band) const {
    return band >= 0 && band < kBandCount ? curve(band).frequency() : 0.0f;
}

// Drag and wheel gain steps are divided by the gain scale, so one pixel moves more gain when the
// scale shrinks. A scale of 0.5 gives a factor of 2. A scale of 1, or one at or below 0.05, leaves
// the factor at 1, which avoids huge factors near zero.
float EQController::gainFactor() const {
    const float s = gainScale.value();
    return s != 1.0f && s > 0.05f ? 1.0f / s : 1.0f;
}

// --- images ---------------------------------------------------------------------------------------------

void EQController::setImages(const Images& images) {
    sourceImages_ = images;
    rebuildImages();
}

EQController::Images
EQController::loadImages(const std::function<gui::BitmapRef(const std::string&)>& lookup) {
    Images i;
    i.handle = lookup("CurvePeak.png");
    i.select = lookup("CurveSelect.png");
    i.tagLeft = lookup("CurvePeakLabelL.png");
    i.tagRight = lookup("CurvePeakLabelR.png");
    i.tagMid = lookup("CurvePeakLabelM.png");
    i.tagSide = lookup("CurvePeakLabelS.png");
    i.soloBorder = lookup("SoloBorder.png");
    return i;
}

// Clears every slot, copies in the provided images and derives a grey handle, a white grab point
// and a mirrored solo border. It then invalidates each band's tinted copies and each result
// curve's ghost image, so they are re-tinted lazily from the new artwork.
void EQController::rebuildImages() {
    for (gui::Bitmap& b : images_)
        b = gui::Bitmap();
    const Images& s = sourceImages_;
    auto put = [this](int slot, const gui::BitmapRef& ref) {
        if (ref) images_[size_t(slot)] = *ref;
    };
    put(kHandleImage, s.handle);
    put(kSelectImage, s.select);
    put(kTagLeftImage, s.tagLeft);
    // The four tag images sit in consecutive slots after kTagLeftImage in the order left, right,
    // mid, side. drawHandle indexes them as kTagLeftImage + (left ? 0 : 1) + (midSide ? 2 : 0).
    put(kTagLeftImage + 1, s.tagRight);
    put(kTagLeftImage + 2, s.tagMid);
    put(kTagLeftImage + 3, s.tagSide);
    put(kSoloBorderImage, s.soloBorder);
    if (s.handle) {
        gui::tint(images_[kGreyHandleImage], *s.handle, gui::Color(120, 120, 120, 255),
                  gui::ColorizeMode::Colorize);
        gui::tint(images_[kGrabPointImage], *s.handle, gui::Color(255, 255, 255, 255),
                  gui::ColorizeMode::Colorize);
    }
    if (s.soloBorder) gui::mirror(images_[kSoloBorderMirroredImage], *s.soloBorder, gui::MirrorHorizontal);
    for (int b = 0; b < kBandCount; ++b)
        curve(b).tintedValid = false;
    for (int k = 0; k < set_.resultCount(); ++k)
        set_.result(k).ghostImageValid = false;
    repaint();
}

// Tints the first two image slots in the band's colour into tinted[0] and tinted[1]; drawHandle
// draws tinted[0] as the handle and tinted[1] as the selection mark. A missing source leaves an
// empty bitmap, which makes drawHandle fall back to a plain disc. The result is cached until
// tintedValid is cleared.
void EQController::ensureTinted(Curve& b) {
    if (b.tintedValid) return;
    for (int i = 0; i < 2; ++i) {
        const gui::Bitmap& src = images_[size_t(i)];
        if (src.width() > 0)
            gui::tint(b.tinted[size_t(i)], src, b.colour.value(), gui::ColorizeMode::Colorize);
        else
            b.tinted[size_t(i)] = gui::Bitmap();
    }
    b.tintedValid = true;
}

void EQController::backingScaleChanged(float scale) {
    FrequencyGainDisplay::backingScaleChanged(scale);
    // The backing scale changes pixel sizes, so all cached curve data is invalidated.
    set_.invalidateAll();
}

// --- selection ------------------------------------------------------------------------------------------

bool EQController::bandSelected(int band) const {
    return band >= 0 && band < kBandCount && curve(band).selected;
}

void EQController::animateSelection(int band) {
    Curve& b = curve(band);
    // The highlight shows only on selected bands, and only while the pointer is inside or before
    // the fade-out timer has fired. The 50 ms timing during a rectangle selection lets the
    // highlight keep up with the rectangle; otherwise it takes 250 ms.
    const int target = b.selected && (pointerInside_ || highlightShown_) ? 255 : 0;
    const int ms = dragMode_ == kSelectionRectangle ? 50 : 250;
    gui::animateInteger(&animator(), b.selectionHighlight, target, this, ms);
}

void EQController::setBandSelected(int band, bool selected) {
    // Returns without effect when nothing changes, so selectionChanged fires only on real changes,
    // even though selectOnly calls this for every band.
    if (band < 0 || band >= kBandCount || curve(band).selected == selected) return;
    curve(band).selected = selected;
    animateSelection(band);
    selectionChanged.fire(this);
    updateResultFill();
    repaint();
}

void EQController::selectOnly(int band) {
    // selectOnly(-1) clears the whole selection, because no band matches -1.
    for (int b = 0; b < kBandCount; ++b)
        setBandSelected(b, b == band);
}

uint32_t EQController::selectionBits() const {
    uint32_t bits = 0;
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).selected) bits |= bit(b);
    return bits;
}

// Among selected bands in use that have gain or are cuts, picks the one with the largest absolute
// height. Because the comparison is strict, a tie keeps the lower band number. With heights of -6
// and 4 dB the first band wins. If no band qualifies, activeBand is left unchanged.
void EQController::chooseActiveBand() {
    int best = -1;
    float height = -1.0f;
    for (int b = 0; b < kBandCount; ++b) {
        const Curve& c = curve(b);
        if (!c.selected || !c.inUse() || !(c.hasGain() || c.isCut())) continue;
        const float h = std::fabs(c.height());
        if (h > height) best = b, height = h;
    }
    if (best >= 0) activeBand.assign(best);
}

void EQController::rangeSelect(int band) {
    // Selects every band in use whose handle x lies between the active band's handle and the
    // clicked band's handle, inclusive, and deselects all others. The clicked band is made active,
    // but chooseActiveBand may then move activeness to the tallest band in the range.
    const int a = activeBand.value();
    updateCurves();
    if (a < 0 || !curve(a).inUse()) {
        setBandSelected(band, true);
        activeBand.assign(band);
        return;
    }
    const float x0 = std::min(curve(a).handle().x, curve(band).handle().x);
    const float x1 = std::max(curve(a).handle().x, curve(band).handle().x);
    for (int b = 0; b < kBandCount; ++b) {
        const Curve& c = curve(b);
        setBandSelected(b, b == band || (c.inUse() && c.handle().x >= x0 && c.handle().x <= x1));
    }
    activeBand.assign(band);
    chooseActiveBand();
}

void EQController::selectAll() {
    for (int b = 0; b < kBandCount; ++b)
        setBandSelected(b, curve(b).inUse());
    chooseActiveBand();
}

void EQController::selectDisabled() {
    for (int b = 0; b < kBandCount; ++b)
        setBandSelected(b, curve(b).state() == Curve::kDisabled);
}

// With no active band, every band in use is a target; otherwise only the selected bands in use
// are.
std::vector<int> EQController::targetBands() const {
    std::vector<int> out;
    const bool all = activeBand.value() < 0;
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).inUse() && (all || curve(b).selected)) out.push_back(b);
    return out;
}

void EQController::selectPrevious() {
    stepActiveBand(-1);
}

void EQController::selectNext() {
    stepActiveBand(1);
}

// Orders the bands in use by frequency and moves one step with wrap-round. For example, with the
// order [5, 2, 9], band 9 active and direction +1: at = 2, so next is order[0] = 5. The new band
// becomes the sole selection and the change is committed.
void EQController::stepActiveBand(int direction) {
    std::vector<int> order;
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).inUse()) order.push_back(b);
    if (order.empty()) return;
    // stable_sort keeps the band-number order for bands with equal frequencies, so stepping stays
    // repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return curve(a).frequency() < curve(b).frequency(); });
    // Wrapping round; without an active band (or one not in use) the step starts from the far end.
    const auto it = std::find(order.begin(), order.end(), activeBand.value());
    const int n = int(order.size());
    const int at = it == order.end() ? (direction > 0 ? n - 1 : 0) : int(it - order.begin());
    // The double modulo keeps the index non-negative when stepping back from the start: (0 - 1) %
    // 3 is -1, and (-1 + 3) % 3 is 2.
    const int next = order[size_t(((at + direction) % n + n) % n)];
    activeBand.assign(next);
    selectOnly(next);
    commitChange();
}

// --- creating bands -------------------------------------------------------------------------------------

AnalogFilterPrototype::Shape EQController::shapeForPosition(gui::Point p, int flags) const {
    // The grab mode is passed on, so a band created during an active spectrum grab can get a
    // different shape.
    return set_.shapeForPosition(p, flags, grabMode_ == kGrabActive);
}

EQCurveSet::BandValues EQController::defaultBandValues(gui::Point p, int flags, int band) const {
    return set_.defaultBandValues(p, flags, band, grabMode_ == kGrabActive, pressCurve_);
}

// Returns -1 when every band is in use. A result curve that is not given is found by hit-testing
// the point against the highlighted curve.
int EQController::createBand(gui::Point p, int flags, int resultCurve) {
    updateCurves();
    if (resultCurve < 0) resultCurve = set_.hitResultCurve(p, highlighted_);
    const int band = set_.freeBand();
    if (band < 0) return -1;
    // Placement: from the clicked curve (Stereo where its opposite lies within 1.5 px), else inherited.
    int placement = Curve::kStereo;
    if (resultCurve >= 0) {
        const ResultCurve& r = set_.result(resultCurve);
        placement = r.placement;
        if (placement != Curve::kStereo) {
            for (int k = 0; k < set_.resultCount(); ++k) {
                const ResultCurve& o = set_.result(k);
                // Skips stereo curves, curves with the same placement and invisible curves. Only
                // an opposite-side curve lying within 1.5 px of the clicked one turns the new band
                // stereo.
                if (o.placement == Curve::kStereo || o.placement == placement || o.visibility == 0) continue;
                if (std::fabs(o.rowAt(p.x) - r.rowAt(p.x)) <= 1.5f) placement = Curve::kStereo;
            }
        }
    } else if (channelCount() >= 2) {
        // Without a clicked curve, a multi-channel display inherits the placement of the active
        // band, or of the band that was active before the last deselect.
        const int previous = activeBand.value() >= 0 ? activeBand.value() : lastActive_;
        if (previous >= 0 && curve(previous).inUse()) placement = curve(previous).placement();
    }
    // defaultBandValues reads pressCurve_, so it is swapped in for this call and then restored, so
    // the press in progress keeps its own curve.
    const int savedCurve = pressCurve_;
    pressCurve_ = resultCurve;
    const EQCurveSet::BandValues v = defaultBandValues(p, flags, band);
    pressCurve_ = savedCurve;
    GenericPlugin& model = window_.model();
    // A change group plus a batch makes the seven writes a single edit.
    model.beginChangeGroup();
    window_.beginBatch();
    // Clears any leftover selection flag on the reused slot before its values arrive.
    setBandSelected(band, false);
    write(band, Curve::kFrequency, v.frequency);
    write(band, Curve::kGain, v.gain);
    write(band, Curve::kQ, v.qPlain);
    write(band, Curve::kShape, float(v.shapeIndex));
    write(band, Curve::kSlope, float(v.slope));
    write(band, Curve::kPlacement, float(placement));
    // State is written last, so the band counts as in use only once its other values are set;
    // refreshing the state also updates visibility targets.
    write(band, Curve::kState, float(Curve::kEnabled));
    // A drag-created band keeps its gestures open for the drag that follows.
    if (!(flags & EQCurveSet::kDragCreated)) window_.endBatch();
    model.endChangeGroup();
    // batchOpen_ tells endDrag to close the batch left open above, and the commit is deferred to
    // the drag's end.
    if (flags & EQCurveSet::kDragCreated)
        batchOpen_ = true;
    else
        commitChange();
    updateCurves();
    setHovered(band);
    return band;
}

int EQController::createBandAt(float x, int flags) {
    // Creates the band at 0 dB on the last result curve, then makes it active and the only
    // selection.
    const int band = createBand({x, geometry().yForGain(0.0f)}, flags, set_.resultCount() - 1);
    if (band >= 0) {
        activeBand.assign(band);
        selectOnly(band);
    }
    return band;
}

// --- hover ----------------------------------------------------------------------------------------------

float EQController::hoverRadius() const {
    // Before the pointer settles, the radius grows linearly with the view height, clamped to
    // 200..500: 20 px at 200 or less and 100 px at 500 or more. A height of 350 gives 20 + 150 ×
    // 80 / 300 = 60 px. After the settle timer fires it is 100 px.
    if (settled_) return 100.0f;
    const float h = std::clamp(height(), 200.0f, 500.0f);
    return 20.0f + (h - 200.0f) * 80.0f / 300.0f;
}

void EQController::setHovered(int band) {
    if (band == hovered_) return;
    if (hovered_ >= 0) {
        curve(hovered_).hovered = false;
        // The band left behind fades to 128, not 0. 128 is the resting level at which drawBand's
        // hover term adds no fill.
        gui::animateInteger(&animator(), curve(hovered_).hoverAmount, 128, this, 400);
    }
    hovered_ = band;
    if (band >= 0) {
        curve(band).hovered = true;
        gui::animateInteger(&animator(), curve(band).hoverAmount, 255, this, 400);
    }
    // The readout follows the hovered band; -1 clears it.
    if (readout_) readout_->showBand(band);
    updateResultFill();
    repaint();
}

bool EQController::overSpectrum(gui::Point p, float margin) const {
    // A negative margin shrinks the area. hover passes -16, so arming a grab needs the pointer 16
    // px inside the spectrum area.
    return p.x >= -margin && p.x <= width() + margin && p.y >= topInset.value() - margin &&
           p.y <= height() - bottomInset.value() + margin;
}

const SpectrumPlotter* EQController::grabbedPlotter() const {
    if (grabPlotter_ >= 0 && grabPlotter_ < plotterCount()) return &plotter(grabPlotter_);
    return nullptr;
}

float EQController::grabRow(float x) const {
    const SpectrumPlotter* p = grabbedPlotter();
    if (!p || p->rowCount() == 0) return std::numeric_limits<float>::infinity();
    // Row i of a plotter belongs to x = i - 2, as in polyline, so x = 10 reads row 12, clamped to
    // the row count. With no grabbed spectrum the result is infinity, so every distance test
    // against it fails.
    const long i = std::clamp<long>(std::lround(x) + 2, 0, p->rowCount() - 1);
    return p->rows()[i];
}

void EQController::hover(gui::Point p, int) {
    // The point is stored so the settle timer can re-run hover at the last position.
    pointer_ = p;
    if (inZoomStrip(p)) {
        setHovered(-1);
        return;
    }
    updateCurves();
    const int active = activeBand.value();
    // No band can be hovered while a grab is active, so the pointer only tracks the spectrum.
    int band = grabMode_ == kGrabActive ? -1 : set_.hitBand(p, hoverRadius(), active);
    // A band found only through the wide hover radius, and not within click radius, is dropped
    // when the highlighted result curve does not contain it. This keeps hover on the curve under
    // the pointer.
    if (band >= 0 && set_.handleDistance(curve(band), p) > EQCurveSet::kClickRadius && highlighted_ >= 0 &&
        !set_.result(highlighted_).hasMember(curve(band), channelCount()))
        band = -1;
    // Only when no band is hovered is the pointer tested against the result curves.
    const int onCurve = band < 0 && grabMode_ != kGrabActive ? set_.hitResultCurve(p, highlighted_) : -1;
    setHovered(band);
    int highlight = onCurve;
    if (band >= 0) {
        highlight = -1;
        // With a hovered band, the highlighted curve becomes the highest-numbered visible result
        // curve containing that band.
        for (int k = set_.resultCount() - 1; k >= 0; --k)
            if (set_.result(k).visibility > 0 && set_.result(k).hasMember(curve(band), channelCount())) {
                highlight = k;
                break;
            }
    }
    if (highlight != highlighted_) {
        highlighted_ = highlight;
        repaint();
    }
    // The ghost handle shows where a click on the curve would create a band.
    const int ghost = band < 0 && onCurve >= 0 && set_.freeBand() >= 0 ? onCurve : -1;
    // The ghost is redrawn whenever the curve, its visibility or the pointer x changes, so it
    // slides along the curve.
    const int ghostAmount = ghost >= 0 ? 255 : 0;
    if (ghost != ghostCurve_ || ghostAmount != ghostAmount_ || (ghost >= 0 && ghostX_ != p.x)) {
        ghostCurve_ = ghost;
        ghostAmount_ = ghostAmount;
        ghostX_ = p.x;
        repaint();
    }
    // Spectrum grab: armed over the spectrum away from bands and curves; off when the pointer wanders.
    if (band >= 0 || onCurve >= 0) {
        // Pointing at a band or a curve turns grabbing off.
        setSpectrumGrabMode(kGrabOff);
    } else if (grabMode_ == kGrabOff) {
        // Arms only when the pointer is 16 px inside the spectrum and the grab is off; the arm
        // point is remembered for the wander test below.
        if (overSpectrum(p, -16.0f)) {
            grabArm_ = p;
            // The spectrum nearest to the pointer is the one a grab takes.
            float best = std::numeric_limits<float>::infinity();
            // The distance is measured vertically at the pointer's column, using the same
            // two-column row offset as grabRow; hidden plotters and plotters without rows are
            // skipped.
            for (int i = 0; i < plotterCount(); ++i) {
                const SpectrumPlotter& sp = plotter(i);
                if (!sp.visible.value() || sp.rowCount() == 0) continue;
                const long c = std::clamp<long>(std::lround(p.x) + 2, 0, sp.rowCount() - 1);
                const float d = std::fabs(sp.rows()[c] - p.y);
                if (d < best) best = d, grabPlotter_ = i;
            }
            setSpectrumGrabMode(kGrabArmed);
        }
    } else {
        // Wander is measured as the larger of the two axis offsets from the arm point. Beyond 50
        // px, or once an active grab leaves the area by more than 50 px, grabbing turns off.
        const float moved = std::max(std::fabs(p.x - grabArm_.x), std::fabs(p.y - grabArm_.y));
        if (moved > 50.0f || (grabMode_ == kGrabActive && !overSpectrum(p, 50.0f))) {
            setSpectrumGrabMode(kGrabOff);
        } else if (grabMode_ == kGrabActive) {
            // The grab point is shown while the pointer is within 7 px of the grabbed spectrum; a
            // repaint is needed whenever it appears, disappears or moves.
            const bool near = std::fabs(grabRow(p.x) - p.y) <= 7.0f;
            if (near != grabPointShown_ || (near && grabX_ != p.x)) repaint();
            grabPointShown_ = near;
            grabX_ = p.x;
        }
    }
}

void EQController::setSpectrumGrabMode(int mode) {
    // Any mode other than off collapses to off while grabbing is not allowed, so a disallowed grab
    // never arms.
    if (mode != kGrabOff && !spectrumGrabAllowed.value()) mode = kGrabOff;
    if (mode == grabMode_) return;
    const int before = grabMode_;
    grabMode_ = mode;
    if (mode == kGrabArmed)
        grabTimer_->start(1000);
    else
        grabTimer_->stop();
    if (mode == kGrabActive) {
        setHovered(-1);
        grabPointShown_ = false;
        gui::animateInteger(&animator(), grabOverlay_, 255, this, 250);
        // The grabbed spectrum stands out: its line grows to 1.5 times its width.
        if (grabPlotter_ >= 0 && grabPlotter_ < plotterCount()) {
            // The plotter's current width is saved so leaving active mode can animate back to it.
            grabbedWidth_ = plotter(grabPlotter_).lineWidth.value();
            gui::animateProperty(&animator(), plotter(grabPlotter_).lineWidth, grabbedWidth_ * 1.5f, this,
                                 250);
        }
    } else if (before == kGrabActive) {
        gui::animateInteger(&animator(), grabOverlay_, 0, this, 250);
        if (grabPlotter_ >= 0 && grabPlotter_ < plotterCount() && grabbedWidth_ > 0.0f)
            gui::animateProperty(&animator(), plotter(grabPlotter_).lineWidth, grabbedWidth_, this, 250);
    }
    // Line widths and listeners change only on entering or leaving active mode; arming alone
    // changes neither.
    if (mode == kGrabActive || before == kGrabActive) {
        updateLineWidths();
        spectrumGrabModeChanged.fire(this);
    }
    repaint();
}

void EQController::mouseEntered() {
    FrequencyGainDisplay::mouseEntered();
    pointerInside_ = true;
    // Stops a pending fade, and brings back the highlight on selected bands if the fade had
    // already hidden it.
    fadeOutTimer_->stop();
    if (!highlightShown_) {
        highlightShown_ = true;
        for (int b = 0; b < kBandCount; ++b)
            if (curve(b).selected)
                gui::animateInteger(&animator(), curve(b).selectionHighlight, 255, this, 250);
    }
    updateResultFill();
}

void EQController::mouseExited() {
    FrequencyGainDisplay::mouseExited();
    pointerInside_ = false;
    // Leaving resets settling, hover (unless a drag is running), the ghost, the curve highlight
    // and any grab, then starts the fade with half the fade time and at least 1 ms.
    settled_ = false;
    settleTimer_->stop();
    if (dragMode_ == kNoDrag) setHovered(-1);
    ghostAmount_ = 0;
    ghostCurve_ = -1;
    highlighted_ = -1;
    setSpectrumGrabMode(kGrabOff);
    fadeOutTimer_->start(std::max(handleFadeOutTime.value() / 2, 1));
    updateResultFill();
    repaint();
}

// --- mouse editing --------------------------------------------------------------------------------------

bool EQController::insideFill(int band, gui::Point p) const {
    // For cuts and band-pass the fill runs from the curve down to the bottom edge; for other
    // shapes it runs between the curve and the 0 dB line. A band not in use, or one without rows,
    // has no fill.
    const Curve& b = curve(band);
    if (!b.inUse() || b.rows().empty()) return false;
    const float row = b.rowAt(p.x), zero = geometry().yForGain(0.0f);
    const Shape s = b.shape();
    if (s == Shape::BandPass || b.isCut()) return p.y >= row && p.y <= height();
    return p.y >= std::min(row, zero) && p.y <= std::max(row, zero);
}

int EQController::nearestBand(gui::Point p) const {
    // Picks the band in use whose handle is closest by set_.handleDistance; -1 when no band is in
    // use.
    int best = -1;
    float d = std::numeric_limits<float>::infinity();
    for (int b = 0; b < kBandCount; ++b) {
        if (!curve(b).inUse()) continue;
        const float e = set_.handleDistance(curve(b), p);
        if (e < d) best = b, d = e;
    }
    return best;
}

void EQController::mouseDown(int button, gui::Point p, int flags) {
    FrequencyGainDisplay::mouseDown(button, p, flags);
    updateCurves();
    // The right button only opens the menu, and buttons other than left do nothing further.
    if (button == kRightButton) {
        openContextMenu(p);
        return;
    }
    if (button != kLeftButton) return;
    const int active = activeBand.value();
    // During MIDI learn, or with the secondary-control or system modifiers, a press only makes the
    // hit band active; nothing is selected or dragged.
    if (window_.midiLearnActive() || (flags & (kSecondaryControl | kSystemKey))) {
        const int b = set_.hitBand(p, EQCurveSet::kClickRadius, active);
        if (b >= 0) activeBand.assign(b);
        return;
    }
    if (inZoomStrip(p)) return;
    // Press state is reset here, and mouseMoved and mouseUp read it back; altAtPress_ feeds a
    // Ctrl-click band creation on release.
    press_ = p;
    ctrlAtPress_ = (flags & kCtrl) != 0;
    altAtPress_ = (flags & kAlt) ? ((flags & kShift) ? EQCurveSet::kAltShift : EQCurveSet::kAlt) : 0;
    pressTime_ = userInterface().now();
    maxDx_ = maxDy_ = 0.0f;
    createdOnPress_ = createdWithAlt_ = frequencyHeld_ = false;
    pressedBand_ = -1;
    pressCurve_ = -1;
    altSlot_ = -1;
    // A press while EQ match mode is on only leaves that mode.
    if (eqMatchMode.value() != 0) {
        eqMatchMode.assign(0);
        return;
    }
    // During an active grab, a press more than 7 px from the grabbed spectrum is marked so that
    // dragging from it will not create a band.
    grabPressCancelled_ = grabMode_ == kGrabActive && std::fabs(grabRow(p.x) - p.y) > 7.0f;
    int band = grabMode_ == kGrabActive ? -1 : set_.hitBand(p, EQCurveSet::kClickRadius, active);
    if (band < 0) {
        pressCurve_ = grabMode_ == kGrabActive ? -1 : set_.hitResultCurve(p, highlighted_);
        // Double click without Ctrl creates a band at the press, ending any grab first.
        if ((flags & kDoubleClick) && !(flags & kCtrl)) {
            setSpectrumGrabMode(kGrabOff);
            gui::Point at = p;
            const float zero = geometry().yForGain(0.0f);
            // If the clicked curve passes within 2 px of the 0 dB line, the new band snaps to
            // exactly 0 dB.
            if (pressCurve_ >= 0 && std::fabs(set_.result(pressCurve_).rowAt(p.x) - zero) <= 2.0f)
                at.y = zero;
            const int altFlags =
                (flags & kAlt) ? ((flags & kShift) ? EQCurveSet::kAltShift : EQCurveSet::kAlt) : 0;
            band = createBand(at, altFlags, pressCurve_);
            createdOnPress_ = band >= 0;
        }
        // Nothing was hit or created: the press becomes kPressedEmpty. With Shift or Ctrl,
        // snapshot_ keeps the selection so that a rectangle toggles against it; otherwise the
        // rectangle replaces it.
        if (band < 0) {
            dragMode_ = kPressedEmpty;
            snapshot_ = (flags & (kShift | kCtrl)) ? selectionBits() : 0;
            selectionRect_ = gui::Rect();
            // A plain press inside the hovered band's fill selects that band and makes it active,
            // as if its handle had been hit.
            if (!(flags & kCtrl) && grabMode_ != kGrabActive && pressCurve_ < 0 && hovered_ >= 0 &&
                insideFill(hovered_, p)) {
                pressedBand_ = hovered_;
                activeBand.assign(hovered_);
                selectOnly(hovered_);
            }
            return;
        }
    }
    dragMode_ = kPressedBand;
    pressedBand_ = band;
    // Alt on an existing band picks the slot a click will change: Ctrl for shape, Shift for slope,
    // state otherwise. A press nearer the band's second point than its handle picks none. A kBegin
    // opens the host gesture, which kEnd closes on release or when the press turns into a drag.
    if ((flags & kAlt) && !createdOnPress_) {
        dragMode_ = kAltPressed;
        const Curve& c = curve(band);
        const bool onSecond =
            c.hasSecondPoint() && std::hypot(p.x - c.secondPoint().x, p.y - c.secondPoint().y) <
                                      std::hypot(p.x - c.handle().x, p.y - c.handle().y);
        altSlot_ = (flags & kCtrl)    ? Curve::kShape
                   : (flags & kShift) ? Curve::kSlope
                   : onSecond         ? -1
                                      : Curve::kState;
        if (altSlot_ >= 0 && c.bound(altSlot_))
            window_.changeParameter(c.parameterIndex(altSlot_), ControlChangeManager::kBegin,
                                    c.value(altSlot_));
        return;
    }
    // With Shift, a press on a selected band waits for the release to range-select; on an
    // unselected band it range-selects at once.
    if (flags & kShift) {
        if (curve(band).selected) {
            dragMode_ = kShiftOnSelected;
        } else {
            rangeSelect(band);
            dragMode_ = kShiftAdded;
        }
        return;
    }
    // A plain press makes the band active. The selection is settled on release, so a drag can move
    // an existing multi-selection.
    if (!(flags & kCtrl)) {
        activeBand.assign(band);
        if ((flags & kDoubleClick) && !createdOnPress_) {
            // The frequency line of the band's readout opens for typing.
            dragMode_ = kNoDrag;
            setHovered(band);
            if (readout_ && !(readout_->textField() && readout_->textField()->isOpen())) {
                readout_->showBand(band);
                readout_->editLine(0);
            }
        }
        return;
    }
    // With Ctrl, a press on a selected band waits for the release to deselect it; an unselected
    // band is added at once.
    if (curve(band).selected) {
        dragMode_ = kCtrlOnSelected;
    } else {
        setBandSelected(band, true);
        chooseActiveBand();
        dragMode_ = kCtrlAdded;
    }
}

void EQController::startDrag() {
    // Drag-created bands already opened a batch; otherwise one is opened here. Storing each
    // selected band's start values makes every move an absolute offset from the press, so rounding
    // does not accumulate.
    dragMode_ = kDragging;
    if (!batchOpen_) {
        window_.beginBatch();
        batchOpen_ = true;
    }
    for (int b = 0; b < kBandCount; ++b) {
        Curve& c = curve(b);
        if (!c.selected) continue;
        c.dragFrequency = c.frequency();
        c.dragGain = c.gain();
        c.dragQ = c.qPlain();
        c.dragHeight = c.height();
    }
}

void EQController::mouseMoved(gui::Point p, int flags) {
    FrequencyGainDisplay::mouseMoved(p, flags);
    // Moves without the left button, or with no press pending, only track hover; each idle move
    // restarts the settle timer.
    if (!(flags & kLeftButtonDown) || dragMode_ == kNoDrag) {
        pointerInside_ = true;
        if (dragMode_ == kNoDrag) {
            settled_ = false;
            settleTimer_->start(std::max(hoverSettleTime.value(), 1));
            hover(p, flags);
        }
        return;
    }
    const float dx = p.x - press_.x, dy = p.y - press_.y;
    maxDx_ = std::max(maxDx_, std::fabs(dx));
    maxDy_ = std::max(maxDy_, std::fabs(dy));
    // Until the threshold is passed, small moves leave the press as a click.
    if (dragMode_ != kDragging && dragMode_ != kSelectionRectangle &&
        std::max(std::fabs(dx), std::fabs(dy)) <= kDragThreshold)
        return;
    // An empty press turns into a selection rectangle. If it began on a curve, or during an active
    // grab that was not cancelled, a band is created on the curve (or at 0 dB while grabbing) at
    // the press x and dragged instead.
    if (dragMode_ == kPressedEmpty) {
        const bool grab = grabMode_ == kGrabActive;
        dragMode_ = kSelectionRectangle;
        if (!(grab && grabPressCancelled_) && (pressCurve_ >= 0 || grab)) {
            const float y = grab ? geometry().yForGain(0.0f) : set_.result(pressCurve_).rowAt(press_.x);
            int createFlags = EQCurveSet::kDragCreated;
            if (flags & kAlt) createFlags |= (flags & kShift) ? 20 : 4;
            const int band = createBand({press_.x, y}, createFlags, pressCurve_);
            if (band >= 0) {
                activeBand.assign(band);
                selectOnly(band);
                pressedBand_ = band;
                createdWithAlt_ = (flags & kAlt) != 0;
                // A band created from a grab keeps the frequency it was created at, because
                // moveBand ignores horizontal movement while frequencyHeld_ is set.
                frequencyHeld_ = grab;
                startDrag();
            }
        }
    } else if (dragMode_ != kSelectionRectangle && dragMode_ != kDragging) {
        // Ends the Alt gesture opened at the press, since the press has become a drag and will not
        // toggle on release.
        if (dragMode_ == kAltPressed && altSlot_ >= 0) {
            const int index = curve(pressedBand_).parameterIndex(altSlot_);
            if (index >= 0)
                window_.changeParameter(index, ControlChangeManager::kEnd,
                                        curve(pressedBand_).value(altSlot_));
        }
        // A Ctrl-press adds its band before dragging; an unselected pressed band becomes the only
        // selection, so the drag moves it.
        if (ctrlAtPress_ && pressedBand_ >= 0) setBandSelected(pressedBand_, true);
        if (pressedBand_ >= 0 && !curve(pressedBand_).selected) selectOnly(pressedBand_);
        startDrag();
    }
    if (dragMode_ == kSelectionRectangle) selectionRectangleTo(p);
    if (dragMode_ == kDragging) dragTo(p, flags);
}

void EQController::selectionRectangleTo(gui::Point p) {
    // The +1 on the far edges with a half-open test puts a handle exactly under the pointer inside
    // the rectangle.
    updateCurves();
    selectionRect_ = gui::Rect(std::min(p.x, press_.x), std::min(p.y, press_.y),
                               std::max(p.x, press_.x) + 1.0f, std::max(p.y, press_.y) + 1.0f);
    for (int b = 0; b < kBandCount; ++b) {
        const Curve& c = curve(b);
        if (!c.inUse()) continue;
        const gui::Point h = c.handle();
        const bool inside = h.x >= selectionRect_.left && h.x < selectionRect_.right &&
                            h.y >= selectionRect_.top && h.y < selectionRect_.bottom;
        // Selection is the rectangle XOR the snapshot, plus the pressed band. A band selected
        // before a Shift-drag that now falls inside the rectangle is deselected. Bands not in use
        // are left alone.
        setBandSelected(b, inside != ((snapshot_ & bit(b)) != 0) || b == pressedBand_);
    }
    chooseActiveBand();
    repaint();
}

void EQController::dragTo(gui::Point p, int flags) {
    // Offsets are totals from the press. With Alt, unless the band was created with Alt, movement
    // is locked to the axis with the larger extent so far, not the current one, so a brief wobble
    // does not switch axes. Shift scales both axes by 0.1 for fine moves.
    float dx = p.x - press_.x, dy = p.y - press_.y;
    if ((flags & kAlt) && !createdWithAlt_) {
        if (maxDx_ >= maxDy_)
            dy = 0.0f;
        else
            dx = 0.0f;
    }
    if (flags & kShift) dx *= 0.1f, dy *= 0.1f;
    if (soloBand_ >= 0) {
        // While soloing, vertical movement sets the solo gain instead of the band's gain.
        writeGlobal(globals_.soloGain, std::clamp(soloStartGain_ - dy * 0.1f, -20.0f, 20.0f));
        // The vertical move goes into the solo gain: start gain minus dy × 0.1, clamped to ±20.
        // Dragging 50 px up gives +5, and the band's own gain then stays put.
        dy = 0.0f;
    }
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).selected && curve(b).inUse()) moveBand(curve(b), dx, dy);
    // The range may zoom out while bands grow past it, or back in once they shrink.
    autoAdjustRange();
    bandsEdited.fire(this);
}

void EQController::moveBand(Curve& b, float dx, float dy) {
    const EQDisplayGeometry g = geometry();
    // The frequency moves by dx / pixelsPerOctave from its drag-start value, within the octave
    // bounds. With 100 px per octave, dx = 50 adds half an octave. A zero pixels-per-octave skips
    // the frequency change.
    if (!frequencyHeld_ && dx != 0.0f) {
        const float ppo = g.pixelsPerOctave();
        if (ppo > 0.0f)
            write(b.band(), Curve::kFrequency,
                  std::clamp(b.dragFrequency + dx / ppo, kLowestFrequency, kHighestFrequency));
    }
    if (dy == 0.0f) return;
    // Gain goes through screen space: the start gain is converted to y, the scaled dy added and
    // the result converted back, then clamped to ±30. Cuts that have a Q instead move the
    // resonance height, converted into a cut Q.
    if (b.hasGain()) {
        const float gain = std::clamp(g.gainForY(g.yForGain(b.dragGain) + dy * gainFactor()), -30.0f, 30.0f);
        write(b.band(), Curve::kGain, gain);
        applyGainQ(b, true);
    } else if (b.isCut() && b.hasQ()) {
        const float target = g.gainForY(g.yForGain(b.dragHeight) + dy);
        write(b.band(), Curve::kQ, Curve::plainQ(Curve::cutQForResonance(b.shape(), b.slope(), target)));
    }
}

void EQController::applyGainQ(Curve& b, bool gainChanged) {
    // Applies only to bell shapes while the interaction is on. With gainChanged, Q follows gain;
    // otherwise gain follows Q. Either way the change is measured from the drag-start snapshot.
    if (!gainQInteraction.value() || b.shape() != Shape::Bell) return;
    if (gainChanged) {
        // Q rises by 0.125 times the difference of (|gain|/30)^1.3 between now and the drag start.
        // From 0 dB at Q 0.5 to 30 dB gives 0.5 + 0.125 × (1 - 0) = 0.625, clamped to 0..1.
        const float q = b.dragQ + 0.125f * (std::pow(std::fabs(b.gain()) / 30.0f, 1.3f) -
                                            std::pow(std::fabs(b.dragGain) / 30.0f, 1.3f));
        write(b.band(), Curve::kQ, std::clamp(q, 0.0f, 1.0f));
    } else {
        // f is 0 up to a plain Q of 0.34, grows as t² times k up to 0.486, and equals k beyond
        // that. Gain is scaled by 1 + f(now) - f(start), so equal Qs leave the gain unchanged.
        auto k = [](float c) { return 0.317f - 0.317f / std::exp(9.1f * std::max(c - 0.47f, 0.016f)); };
        auto f = [&k](float c) {
            if (c > 0.486f) return k(c);
            const float t = std::clamp(c, 0.34f, 0.486f) - 0.34f;
            return 46.913116f * t * t * k(c);
        };
        write(b.band(), Curve::kGain,
              std::clamp(b.dragGain * (1.0f + f(b.qPlain()) - f(b.dragQ)), -30.0f, 30.0f));
    }
}

void EQController::autoAdjustRange() {
    // Nothing happens while a zoom animation runs, so one overshoot cannot step the range several
    // times.
    if (!autoAdjustDisplayRange.value()) return;
    if (displayRangeAnimating()) return;
    float m = 0.0f;
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).selected && curve(b).inUse()) m = std::max(m, std::fabs(curve(b).height()));
    const float R = displayRange();
    const int index = displayRangeIndex();
    // px30 is the number of dB covered by 30 px. With R = 12 dB at 10 px/dB, px30 = 3, and
    // zoom-out triggers once the tallest selected band reaches min(15, 13.2) = 13.2 dB.
    const float px30 = pixelsPerDb() > 0.0f ? 30.0f / pixelsPerDb() : 0.0f;
    if (index < int(kDisplayRanges.size()) - 1 && m >= std::min(R + px30, 1.1f * R)) {
        // The range being left is remembered, and the display zooms back in only once the tallest
        // selected band falls below that range.
        rangeHistory_.push_back(R);
        writeGlobal(globals_.displayRange, float(index + 1));
    } else if (!rangeHistory_.empty() && m < rangeHistory_.back() && index > 0) {
        rangeHistory_.pop_back();
        writeGlobal(globals_.displayRange, float(index - 1));
    }
}

void EQController::endDrag() {
    // Closes the batch that startDrag, createBand or beginFrequencyDrag opened, then picks the
    // active band by height and commits.
    if (batchOpen_) {
        batchOpen_ = false;
        window_.endBatch();
    }
    chooseActiveBand();
    setSpectrumGrabMode(kGrabOff);
    commitChange();
}

void EQController::mouseUp(int button, gui::Point p, int flags) {
    FrequencyGainDisplay::mouseUp(button, p, flags);
    if (button != kLeftButton) return;
    switch (dragMode_) {
    case kPressedEmpty:
        setSpectrumGrabMode(kGrabOff);
        // A Ctrl-click on empty space creates a band at the press on release, using the Alt flags
        // recorded at the press.
        if (ctrlAtPress_) {
            const int band = createBand(press_, altAtPress_, pressCurve_);
            if (band >= 0) {
                activeBand.assign(band);
                setHovered(band);
            }
        } else if (pressedBand_ < 0) {
            if (clickOnEmptyDeselects.value()) {
                // The last active band is remembered so a band created later inherits its
                // placement.
                lastActive_ = activeBand.value();
                activeBand.assign(-1);
                selectOnly(-1);
                // The band controls follow once a double click can no longer come.
                const int wait =
                    int(window_.platform().doubleClickTime()) - int(userInterface().now() - pressTime_);
                // The wait is the platform double-click time minus the time since the press: 500
                // ms and 120 ms elapsed leave 380 ms. A double click arriving first creates a band
                // before this commit.
                if (wait > 0)
                    clickWaitTimer_->start(wait);
                else
                    commitChange();
            } else {
                // With deselecting turned off, a click on empty space selects the nearest band
                // instead.
                const int b = nearestBand(press_);
                if (b >= 0) {
                    activeBand.assign(b);
                    selectOnly(b);
                }
            }
        }
        break;
    case kSelectionRectangle:
        // A rectangle that ended with nothing selected falls back to the nearest band in the same
        // mode.
        if (!clickOnEmptyDeselects.value() && selectionBits() == 0) {
            const int b = nearestBand(press_);
            if (b >= 0) {
                activeBand.assign(b);
                selectOnly(b);
            }
        }
        selectionRect_ = gui::Rect();
        if (batchOpen_) endDrag();
        repaint();
        break;
    case kShiftOnSelected:
        // A Shift-press on an already selected band range-selects only on release, so a Shift-drag
        // moves the existing selection unchanged.
        rangeSelect(pressedBand_);
        break;
    case kDragging:
        endDrag();
        if (soloBand_ >= 0) endSolo();
        break;
    case kAltPressed: {
        Curve& c = curve(pressedBand_);
        // An Alt click toggles the band between enabled and disabled, or steps shape or slope with
        // wrap-round, and then closes the gesture opened at the press.
        if (altSlot_ == Curve::kState)
            write(c.band(), Curve::kState, c.enabled() ? float(Curve::kDisabled) : float(Curve::kEnabled));
        else if (altSlot_ == Curve::kShape)
            write(c.band(), Curve::kShape, float((c.shapeIndex() + 1) % kShapeCount));
        else if (altSlot_ == Curve::kSlope)
            write(c.band(), Curve::kSlope, float((c.slope() + 1) % kSlopeCount));
        if (altSlot_ >= 0 && c.bound(altSlot_))
            window_.changeParameter(c.parameterIndex(altSlot_), ControlChangeManager::kEnd,
                                    c.value(altSlot_));
        commitChange();
        break;
    }
    case kCtrlOnSelected:
        // Deselecting the active band first picks the tallest of the other selected bands, with
        // the pressed band briefly unselected. If none qualifies, the first other selected band is
        // used, or -1 when there is none.
        if (pressedBand_ == activeBand.value()) {
            curve(pressedBand_).selected = false; // choose among the others
            chooseActiveBand();
            curve(pressedBand_).selected = true;
            if (activeBand.value() == pressedBand_) {
                int other = -1;
                for (int b = 0; b < kBandCount && other < 0; ++b)
                    if (b != pressedBand_ && curve(b).selected) other = b;
                activeBand.assign(other);
            }
        }
        setBandSelected(pressedBand_, false);
        break;
    case kPressedBand:
        // A press on a band that never became a drag makes the active band the only selection.
        selectOnly(activeBand.value());
        if (soloBand_ >= 0) endSolo();
        break;
    default:
        break;
    }
    dragMode_ = kNoDrag;
    pressedBand_ = -1;
}

void EQController::cancelMouse() {
    FrequencyGainDisplay::cancelMouse();
    // Closes any open batch through endDrag, which also commits, so a cancelled drag keeps the
    // values it reached.
    if (batchOpen_) endDrag();
    selectionRect_ = gui::Rect();
    dragMode_ = kNoDrag;
    pressedBand_ = -1;
}

void EQController::longPress(gui::Point p) {
    FrequencyGainDisplay::longPress(p);
    // A long press on a band, or on empty space while no grab is pending, opens the context menu,
    // the touch counterpart of a right click.
    if (dragMode_ == kPressedBand || (dragMode_ == kPressedEmpty && grabMode_ == kGrabOff)) {
        dragMode_ = kNoDrag;
        openContextMenu(p);
    }
}

// --- wheel ----------------------------------------------------------------------------------------------

bool EQController::wheelBand(int band, float v, int flags) {
    Curve& c = curve(band);
    const bool dragging = dragMode_ == kDragging;
    // Without Ctrl, the wheel over a cut steps its slope by the sign of v, within
    // 0..kSlopeCount-1.
    if (c.isCut() && !(flags & kCtrl)) {
        const int step = v > 0.0f ? 1 : v < 0.0f ? -1 : 0;
        write(band, Curve::kSlope, float(std::clamp(c.slope() + step, 0, kSlopeCount - 1)));
        return true;
    }
    if (flags & kShift) v *= 0.1f;
    // Ctrl turns the wheel to gain on a non-cut band with gain, though not during a drag;
    // otherwise the wheel changes Q. On a bell with gain at or above zero (above zero while
    // dragging) the direction is inverted.
    const bool gain = !c.isCut() && (flags & kCtrl) && !dragging && c.hasGain();
    const bool invert = c.shape() == Shape::Bell && (dragging ? c.gain() > 0.0f : c.gain() >= 0.0f);
    if (invert) v = -v;
    // The snapshot makes applyGainQ measure from the value before this step, so each notch adjusts
    // the coupled value once.
    c.dragQ = c.qPlain();
    c.dragGain = c.gain();
    if (gain) {
        // One step moves gain by the display range times v times gainFactor: range 12 and v = 0.1
        // give 1.2 dB. Q moves by 2v within 0..1.
        write(band, Curve::kGain, std::clamp(c.gain() + displayRange() * v * gainFactor(), -30.0f, 30.0f));
        applyGainQ(c, true);
    } else {
        write(band, Curve::kQ, std::clamp(c.qPlain() + 2.0f * v, 0.0f, 1.0f));
        applyGainQ(c, false);
    }
    return true;
}

bool EQController::wheel(int phase, int axes, gui::Point p, int flags, gui::Point speed,
                         gui::Point distance) {
    if (window_.midiLearnActive()) return true;
    if (inZoomStrip(p)) return FrequencyGainDisplay::wheel(phase, axes, p, flags, speed, distance);
    updateCurves();
    // The target is chosen at the begin phase, or at the first move of a gesture that had no
    // begin. During a drag it falls back to the pressed or active band. A batch is opened unless a
    // drag already holds one.
    if (phase == kWheelBegin || (phase == kWheelMove && !wheelOpen_)) {
        wheelTarget_ = set_.hitBand(p, hoverRadius(), activeBand.value());
        if (dragMode_ == kDragging && wheelTarget_ < 0)
            wheelTarget_ = pressedBand_ >= 0 ? pressedBand_ : activeBand.value();
        if (wheelTarget_ < 0) return false;
        if (!wheelOpen_) {
            wheelOpen_ = true;
            if (!batchOpen_) window_.beginBatch();
        }
        if (phase == kWheelBegin) return true;
    }
    // The end phase closes the batch it opened, clears the target and commits; an end without an
    // open gesture is left to other handlers.
    if (phase == kWheelEnd) {
        if (!wheelOpen_) return false;
        wheelOpen_ = false;
        if (!batchOpen_) window_.endBatch();
        wheelTarget_ = -1;
        commitChange();
        return true;
    }
    if (wheelTarget_ < 0) return false;
    // Vertical speed is preferred, clamped to ±1.
    const float v = std::clamp(speed.y != 0.0f ? speed.y : speed.x, -1.0f, 1.0f);
    if (v == 0.0f) return true;
    std::vector<int> bands;
    // A selected target spreads the step over every selected band in use; an unselected target
    // gets it alone.
    if (curve(wheelTarget_).selected) {
        for (int b = 0; b < kBandCount; ++b)
            if (curve(b).selected && curve(b).inUse()) bands.push_back(b);
        // A cut's slope changes only when every selected band is a cut.
        const bool allCuts =
            std::all_of(bands.begin(), bands.end(), [this](int b) { return curve(b).isCut(); });
        // A cut target without Ctrl would change slopes. In a mixed selection that would treat
        // cuts and other shapes differently, so nothing is changed.
        if (curve(wheelTarget_).isCut() && !(flags & kCtrl) && !allCuts) bands.clear();
    } else {
        bands.push_back(wheelTarget_);
    }
    for (int b : bands)
        wheelBand(b, v, flags);
    bandsEdited.fire(this);
    return true;
}

// --- context menu ---------------------------------------------------------------------------------------

void EQController::buildMenu() {
    for (int i = 0; i < kMenuItemCount; ++i) {
        // Each item's id is its index, so menuChosen can switch on the enumeration directly.
        gui::MenuItem& item = menu_.addItem(kMenuTexts[i], i);
        if (i == kInvertGain || i == kDisableDynamics || i == kMakeDynamic || i == kMakeSpectral ||
            i == kSpeakers || i == kResetPlacement)
            item.visible.assign(false);
        item.Selected.addFunction([this, i](void*) { menuChosen(i); });
    }
}

int EQController::contextBand() const {
    // Falls back to the first enabled band, then to the first band in use, then to band 0, so
    // curve() always gets a valid index.
    if (activeBand.value() >= 0) return activeBand.value();
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).enabled()) return b;
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).inUse()) return b;
    return 0;
}

void EQController::prepareContextMenu() {
    // With no active band, the menu acts on all bands, which is why "All" is added to the Disable
    // and Delete texts.
    const bool active = activeBand.value() >= 0;
    const Curve& ctx = curve(contextBand());
    bool anyInUse = false, anyDisabled = false;
    for (int b = 0; b < kBandCount; ++b) {
        anyInUse = anyInUse || curve(b).inUse();
        anyDisabled = anyDisabled || curve(b).state() == Curve::kDisabled;
    }
    auto item = [this](int i) -> gui::MenuItem& { return menu_.item(i); };
    item(kSelectAll).visible.assign(!active);
    item(kSelectDisabled).visible.assign(!active && anyDisabled);
    item(kDisable).visible.assign(ctx.inUse());
    // For example, "Disable All" when no band is active and the context band is enabled.
    item(kDisable).text.assign(std::string(ctx.enabled() ? "Disable" : "Enable") + (active ? "" : " All"));

    // Submenus: only values every selected band accepts (every band takes every shape and slope here).
    std::vector<int> selected;
    // Bands that are selected and in use, gathered next to the submenu lists.
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).selected && curve(b).inUse()) selected.push_back(b);
    AbstractPluginParameter* shapeParameter = window_.model().parameterAt(ctx.parameterIndex(Curve::kShape));
    AbstractPluginParameter* slopeParameter = window_.model().parameterAt(ctx.parameterIndex(Curve::kSlope));
    // The submenus are rebuilt on every opening. A text comes from the given names, then from the
    // parameter's own formatting, then from the bare number. The entry matching the context band's
    // rounded value is checked.
    auto fill = [&](gui::MenuItem& menu, int slot, int count, AbstractPluginParameter* parameter,
                    std::vector<std::string> names) {
        menu.clear();
        for (int v = 0; v < count; ++v) {
            std::string text = v < int(names.size()) ? names[size_t(v)]
                               : parameter           ? parameter->formatText(float(v))
                                                     : std::to_string(v);
            gui::MenuItem& sub = menu.addItem(text, v);
            sub.checked.assign(int(std::lround(ctx.value(slot))) == v);
            sub.Selected.addFunction([this, slot, v](void*) { setSelectedAttribute(slot, float(v)); });
        }
    };
    fill(item(kShapeMenu), Curve::kShape, kShapeCount, shapeParameter, {});
    fill(item(kSlopeMenu), Curve::kSlope, kSlopeCount, slopeParameter, {});
    const bool midSide = channelMode.value() == 1;
    // Placement names follow the channel mode: Mid and Side in mode 1, otherwise Left and Right.
    fill(item(kPlacementMenu), Curve::kPlacement, 3, nullptr,
         {midSide ? "Mid" : "Left", midSide ? "Side" : "Right", "Stereo"});
    item(kShapeMenu).visible.assign(active && item(kShapeMenu).itemCount() >= 2);
    item(kSlopeMenu).visible.assign(active && item(kSlopeMenu).itemCount() >= 2);
    item(kPlacementMenu).visible.assign(active && channelCount() >= 2);
    item(kGainQ).visible.assign(active && !gainQInteractionToggled.empty());
    item(kGainQ).checked.assign(gainQInteraction.value());
    item(kCut).enabled.assign(anyInUse);
    item(kCopy).enabled.assign(anyInUse);
    item(kPaste).enabled.assign(clipboardHoldsBands());
    item(kSplit).visible.assign(active && splitAvailable.value() && channelCount() >= 2);
    item(kDelete).text.assign(active ? "Delete" : "Delete All");
    item(kDeleteDisabled).visible.assign(!active && anyDisabled);
    // Separators only between visible groups.
    const int groups[5][2] = {{kSelectAll, kSeparator1},
                              {kSeparator1 + 1, kSeparator2},
                              {kSeparator2 + 1, kSeparator3},
                              {kSeparator3 + 1, kSeparator4},
                              {kSeparator4 + 1, kMenuItemCount}};
    // A separator is shown only when its following group has a visible item and some earlier group
    // did, so no separator leads the menu or stands next to another.
    bool before = false;
    for (int gi = 0; gi < 5; ++gi) {
        bool any = false;
        for (int i = groups[gi][0]; i < groups[gi][1]; ++i)
            any = any || item(i).visible.value();
        if (gi > 0) item(groups[gi][0] - 1).visible.assign(any && before);
        before = before || any;
    }
}

void EQController::openContextMenu(gui::Point p) {
    updateCurves();
    const int band = set_.hitBand(p, EQCurveSet::kClickRadius, activeBand.value());
    // A hit band becomes active; an already selected band keeps the multi-selection. A miss clears
    // the active band, so the menu acts on all bands, and keeps the previous active band as
    // lastActive_.
    if (band >= 0) {
        activeBand.assign(band);
        if (!curve(band).selected) selectOnly(band);
    } else {
        lastActive_ = activeBand.value() >= 0 ? activeBand.value() : lastActive_;
        activeBand.assign(-1);
    }
    prepareContextMenu();
    std::unique_ptr<gui::PopupMenu> popup = window_.platform().createPopupMenu();
    // Without a platform popup, the menu is prepared but not shown.
    if (!popup) return;
    const gui::Point r = toRoot(p);
    // A zero-size rectangle at the pointer, in root coordinates, anchors the popup.
    popup->show(menu_, gui::Rect(r.x, r.y, r.x, r.y));
}

void EQController::menuChosen(int index) {
    // Cases that return commit on their own, or change only the selection; Disable and the Gain-Q
    // toggle break out to the shared commit.
    switch (index) {
    case kSelectAll:
        selectAll();
        return;
    case kSelectDisabled:
        selectDisabled();
        return;
    case kDisable:
        setSelectedState(!curve(contextBand()).enabled());
        break;
    case kGainQ:
        gainQInteraction.assign(!gainQInteraction.value());
        gainQInteractionToggled.fire(this);
        break;
    case kCut:
        cutBands();
        return;
    case kCopy:
        copyBands();
        return;
    case kPaste:
        pasteBands();
        return;
    case kSplit:
        splitBands();
        return;
    case kDelete:
        deleteBands(true);
        return;
    case kDeleteDisabled:
        deleteDisabledBands();
        return;
    default:
        return;
    }
    commitChange();
}

void EQController::setSelectedAttribute(int slot, float plain) {
    // One batch covers the write to every target band.
    window_.beginBatch();
    for (int b : targetBands())
        write(b, slot, plain);
    window_.endBatch();
    commitChange();
}

void EQController::setSelectedState(bool enabled) {
    setSelectedAttribute(Curve::kState, enabled ? float(Curve::kEnabled) : float(Curve::kDisabled));
}

// --- copy, paste, delete, split -------------------------------------------------------------------------

namespace {

std::unique_ptr<PresetParameterCollection> bandCollection(GenericPlugin& model, const EQBandCurve& band) {
    // The record is named kBandRecordName and holds only the band's bound parameters.
    auto c =
        std::make_unique<PresetParameterCollection>(&model, EQController::kBandRecordName, model.signature);
    // In the parameters' own order, so records read back by name in any band.
    std::vector<int> indices;
    for (int s : kSlots)
        if (band.parameterIndex(s) >= 0) indices.push_back(band.parameterIndex(s));
    std::sort(indices.begin(), indices.end());
    for (int i : indices)
        c->add(model.parameterAt(i));
    return c;
}

} // namespace

void EQController::copyBands() {
    // One text record per target band is appended to a single buffer, and the buffer goes to the
    // clipboard as text.
    MemoryOutputStream out;
    for (int b : targetBands())
        PresetFile::writeText(out, *bandCollection(window_.model(), curve(b)), 2, false);
    const std::vector<std::uint8_t>& bytes = out.bytes();
    window_.platform().writeClipboardText(std::string(bytes.begin(), bytes.end()));
    repaint();
}

void EQController::cutBands() {
    copyBands();
    deleteBands(true);
}

bool EQController::clipboardHoldsBands() const {
    const std::string text = window_.platform().readClipboardText();
    // Band data is recognised when the first item read is a section named kBandRecordName; empty
    // text is rejected straight away.
    if (text.empty()) return false;
    MemoryInputStream in(text.data(), text.size());
    SectionTextReader reader(in);
    return reader.next() == SectionTextReader::Item::Section && reader.section() == kBandRecordName;
}

void EQController::pasteBands() {
    GenericPlugin& model = window_.model();
    // Pasted records fill free bands, after the selected bands have been deleted, so a paste
    // replaces the selection.
    const std::string text = window_.platform().readClipboardText();
    // Text that is no band data changes nothing (the selected bands stay).
    if (!clipboardHoldsBands()) return;
    // The band values before, so that a paste that fails before its first band leaves them as they were.
    std::vector<std::pair<int, float>> before;
    // Every bound band value is recorded before anything changes.
    for (int b = 0; b < kBandCount; ++b)
        for (int slot : kSlots)
            if (curve(b).parameterIndex(slot) >= 0)
                before.emplace_back(curve(b).parameterIndex(slot), modelPlain(curve(b).parameterIndex(slot)));
    model.beginChangeGroup();
    // Only selected bands are removed here; with nothing selected, nothing is deleted.
    deleteBands(false);
    std::vector<int> pasted;
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    OwningMemoryInputStream in(std::move(bytes));
    // Looks ahead for anything but whitespace and then seeks back, so trailing blank lines end the
    // loop instead of counting as a failed record.
    auto onlyBlanks = [&in]() {
        char c = 0;
        const std::uint64_t at = in.position();
        while (in.read(&c, 1) == 1)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                in.seek(at);
                return false;
            }
        in.seek(at);
        return true;
    };
    std::string error;
    // Records load into the next free band until the text runs out or every band is in use.
    while (!onlyBlanks()) {
        const int band = set_.freeBand();
        if (band < 0) break;
        std::unique_ptr<PresetParameterCollection> c = bandCollection(model, curve(band));
        const std::uint64_t before = in.position();
        // The band is refreshed after loading whether or not the load succeeded, so the curve
        // shows what the parameters now hold.
        const ErrorResult result = CollectionPresetLoader::loadText(*c, in);
        for (int s : kSlots)
            refresh(band, s);
        if (!result.ok()) {
            error = result.errorMessage();
            // A failed record leaves its slot free.
            if (AbstractPluginParameter* p = model.parameterAt(curve(band).parameterIndex(Curve::kState)))
                p->setPlain(float(Curve::kUnused), 0);
            refresh(band, Curve::kState);
            break;
        }
        // A record whose state loaded as unused is switched to enabled, so the pasted band
        // appears.
        if (!curve(band).inUse()) {
            AbstractPluginParameter* p = model.parameterAt(curve(band).parameterIndex(Curve::kState));
            if (p) p->setPlain(float(Curve::kEnabled), 0);
            refresh(band, Curve::kState);
        }
        pasted.push_back(band);
        if (in.position() == before) break; // nothing consumed: never loop
    }
    // Copies of bands that are still there move up (then down) in steps of a quarter octave until their
    // handles are clear of the others.
    updateCurves();
    // Bands count as the same when frequency, gain and plain Q each differ by at most 0.01 and
    // shape and slope are equal. Only the first pasted band is compared against the others.
    auto same = [this](const Curve& a, const Curve& b) {
        return std::fabs(a.frequency() - b.frequency()) <= 0.01f && std::fabs(a.gain() - b.gain()) <= 0.01f &&
               std::fabs(a.qPlain() - b.qPlain()) <= 0.01f && a.shapeIndex() == b.shapeIndex() &&
               a.slope() == b.slope();
    };
    bool duplicate = false;
    if (!pasted.empty())
        for (int b = 0; b < kBandCount; ++b)
            if (curve(b).inUse() && std::find(pasted.begin(), pasted.end(), b) == pasted.end() &&
                same(curve(b), curve(pasted.front())))
                duplicate = true;
    if (duplicate) {
        const EQDisplayGeometry g = geometry();
        std::vector<float> start;
        for (int b : pasted)
            start.push_back(curve(b).frequency());
        // Returns -1 when an offset puts some copy outside the octave bounds, 0 when some shifted
        // handle lies within 16 px on both axes of another band's handle, and 1 when all copies
        // are clear.
        auto clear = [&](float offset) {
            for (size_t i = 0; i < pasted.size(); ++i) {
                const float o = start[i] + offset;
                if (o < kLowestFrequency || o > kHighestFrequency) return -1; // out of range
                const float x = g.xForOctave(o), y = curve(pasted[i]).handle().y;
                for (int b = 0; b < kBandCount; ++b) {
                    if (!curve(b).inUse() || std::find(pasted.begin(), pasted.end(), b) != pasted.end())
                        continue;
                    const gui::Point h = curve(b).handle();
                    if (std::max(std::fabs(h.x - x), std::fabs(h.y - y)) <= 16.0f) return 0;
                }
            }
            return 1;
        };
        float found = 0.0f;
        // Tries +0.25, +0.5, … octaves until a clear offset is found or the range ends, then the
        // same steps downwards. When neither works, the copies stay where they are.
        for (float dir : {1.0f, -1.0f}) {
            for (int k = 1; found == 0.0f; ++k) {
                const int r = clear(dir * 0.25f * float(k));
                if (r < 0) break;
                if (r > 0) found = dir * 0.25f * float(k);
            }
            if (found != 0.0f) break;
        }
        if (found != 0.0f)
            for (size_t i = 0; i < pasted.size(); ++i) {
                if (AbstractPluginParameter* p =
                        model.parameterAt(curve(pasted[i]).parameterIndex(Curve::kFrequency)))
                    p->setPlain(start[i] + found, 0);
                refresh(pasted[i], Curve::kFrequency);
            }
    }
    // A failure before any band was pasted restores every recorded value, resyncs all slots and
    // shows the error. No undo step is recorded.
    if (pasted.empty() && !error.empty()) {
        for (const auto& [index, value] : before)
            if (AbstractPluginParameter* p = model.parameterAt(index)) p->setPlain(value, 0);
        parameterChanged(-1);
        model.endChangeGroup();
        window_.platform().titledMessageBox(kPasteErrorTitle, error, gui::PlatformDelegate::kMessageOk, {});
        return;
    }
    for (int b = 0; b < kBandCount; ++b)
        setBandSelected(b, std::find(pasted.begin(), pasted.end(), b) != pasted.end());
    if (!pasted.empty()) activeBand.assign(pasted.front());
    model.endChangeGroup();
    // A paste that placed at least one band, or one that found no bands without an error, is
    // recorded as a single undo step.
    window_.post(GenericPluginInterface::kRecordUndoStep);
    if (!error.empty())
        window_.platform().titledMessageBox(kPasteErrorTitle, error, gui::PlatformDelegate::kMessageOk, {});
    commitChange();
}

void EQController::deleteBands(bool allWhenNoneActive) {
    std::vector<int> bands;
    // With allWhenNoneActive and no active band, every band in use is deleted; otherwise only the
    // selected ones.
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).inUse() && (curve(b).selected || (allWhenNoneActive && activeBand.value() < 0)))
            bands.push_back(b);
    if (bands.empty()) return;
    window_.beginBatch();
    for (int b : bands) {
        setBandSelected(b, false);
        write(b, Curve::kState, float(Curve::kUnused));
    }
    window_.endBatch();
    // Active and hovered references to deleted bands are cleared, so no later step points at a
    // free slot.
    if (std::find(bands.begin(), bands.end(), activeBand.value()) != bands.end()) activeBand.assign(-1);
    if (std::find(bands.begin(), bands.end(), hovered_) != bands.end()) setHovered(-1);
    commitChange();
}

void EQController::deleteDisabledBands() {
    // Every disabled band is freed in one batch, whether or not it is selected.
    window_.beginBatch();
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).state() == Curve::kDisabled) {
            setBandSelected(b, false);
            write(b, Curve::kState, float(Curve::kUnused));
        }
    window_.endBatch();
    commitChange();
}

void EQController::splitBands() {
    std::vector<int> bands;
    for (int b = 0; b < kBandCount; ++b)
        if (curve(b).selected && curve(b).inUse()) bands.push_back(b);
    int free = 0;
    for (int b = 0; b < kBandCount; ++b)
        free += curve(b).inUse() ? 0 : 1;
    // Needs one free band per selected band; otherwise nothing changes.
    if (bands.empty() || free < int(bands.size())) return;
    std::stable_sort(bands.begin(), bands.end(),
                     [this](int a, int b) { return curve(a).frequency() < curve(b).frequency(); });
    window_.model().beginChangeGroup();
    window_.beginBatch();
    // Sorting by frequency makes the copies take free slots in frequency order. A stereo band
    // first becomes left, then its copy takes the other side with the same values and state: a
    // left band gets a right copy, and a right band gets a left one.
    for (int b : bands) {
        if (curve(b).placement() == Curve::kStereo) write(b, Curve::kPlacement, float(Curve::kLeft));
        const int copy = set_.freeBand();
        for (int s : kSlots)
            if (s != Curve::kPlacement && s != Curve::kState) write(copy, s, curve(b).value(s));
        write(copy, Curve::kPlacement,
              float(curve(b).placement() == Curve::kLeft ? Curve::kRight : Curve::kLeft));
        write(copy, Curve::kState, curve(b).value(Curve::kState));
    }
    window_.endBatch();
    window_.model().endChangeGroup();
    commitChange();
}

// --- piano display --------------------------------------------------------------------------------------

void EQController::beginFrequencyDrag() {
    // Shares batchOpen_ with pointer drags, so an endDrag or endFrequencyDrag closes whichever
    // batch is open.
    if (!batchOpen_) {
        window_.beginBatch();
        batchOpen_ = true;
    }
}

void EQController::setBandFrequencyOctave(int band, float octave) {
    if (band < 0 || band >= kBandCount) return;
    write(band, Curve::kFrequency, std::clamp(octave, kLowestFrequency, kHighestFrequency));
}

void EQController::endFrequencyDrag() {
    if (batchOpen_) {
        batchOpen_ = false;
        window_.endBatch();
    }
    commitChange();
}

void EQController::handOverSelectionDrag(gui::Point pressInDisplay) {
    // Another control hands over a press. The empty snapshot makes the rectangle replace the
    // selection, and capture routes the rest of the drag here.
    press_ = pressInDisplay;
    pressedBand_ = -1;
    snapshot_ = 0;
    dragMode_ = kSelectionRectangle;
    // The rest of the drag comes here.
    if (gui::RootControl* root = rootControl()) root->setCapture(this);
}

// --- solo, EQ match -------------------------------------------------------------------------------------

void EQController::soloBand(int band, gui::Point press) {
    // Sets up a pressed-band state at the given press, so soloMoved drags the band with vertical
    // movement going to the solo gain, which starts at 0. A different solo already running ends
    // first.
    if (band < 0 || band >= kBandCount) return;
    if (soloBand_ >= 0 && soloBand_ != band) endSolo();
    soloBand_ = band;
    soloStartGain_ = 0.0f;
    writeGlobal(globals_.soloBand, float(band));
    writeGlobal(globals_.soloGain, 0.0f);
    gui::animateInteger(&animator(), solo_, 255, this, 100);
    dragMode_ = kPressedBand;
    pressedBand_ = band;
    press_ = press;
    maxDx_ = maxDy_ = 0.0f;
    ctrlAtPress_ = createdOnPress_ = createdWithAlt_ = frequencyHeld_ = false;
    activeBand.assign(band);
}

void EQController::takeSoloCapture() {
    if (gui::RootControl* root = rootControl()) root->setCapture(this);
}

void EQController::soloMoved(gui::Point p, int flags) {
    // The left-button flag is added so mouseMoved treats the motion as a drag.
    EQController::mouseMoved(p, flags | kLeftButtonDown);
}

void EQController::soloReleased(gui::Point p) {
    // Releases as a left-button up, so the drag's batch closes, and then ends the solo.
    EQController::mouseUp(kLeftButton, p, 0);
    endSolo();
}

void EQController::keepHovered() {
    settled_ = true;
}

void EQController::endSolo() {
    // Clears the host's solo band and fades the shading out over 100 ms.
    if (soloBand_ < 0) return;
    writeGlobal(globals_.soloBand, -1.0f);
    gui::animateInteger(&animator(), solo_, 0, this, 100);
    soloBand_ = -1;
}

// Per column, the level of the reference spectrum minus the level of the input spectrum. The
// buffer has W + 4 entries, with column x at index x + 2 as in polyline, and the two entries
// beyond each edge copy the nearest real column. The result stays all zero when plotters are
// missing, either spectrum has fewer than 9 measurements, or the rows are too short.
std::vector<float> EQController::eqMatchDifference() const {
    const int W = std::max(int(width()), 0);
    std::vector<float> out(size_t(W) + 4, 0.0f);
    if (plotterCount() < 3) return out;
    const SpectrumPlotter& input = plotter(1);
    const SpectrumPlotter& reference = plotter(2);
    if (input.presenter().measurementCount() < 9 || reference.presenter().measurementCount() < 9) return out;
    if (input.rowCount() < W + 4 || reference.rowCount() < W + 4) return out;
    for (int i = 2; i < W + 2; ++i)
        out[size_t(i)] = spectrumLevelForRow(reference.rows()[i]) - spectrumLevelForRow(input.rows()[i]);
    if (W > 0) {
        out[0] = out[1] = out[2];
        out[size_t(W + 2)] = out[size_t(W + 3)] = out[size_t(W + 1)];
    }
    return out;
}

void EQController::setEqMatchBand(int band, bool matched) {
    if (band < 0 || band >= kBandCount) return;
    curve(band).createdByMatch = matched;
}

// --- properties and ticks -------------------------------------------------------------------------------

void EQController::propertyChanged(AbstractProperty* which) {
    if (which == &activeBand) {
        activeBandChanged.fire(this);
        repaint();
    } else if (which == &gainScale) {
        set_.setGainScale(gainScale.value());
        repaint();
    } else if (which == &eqMatchMode) {
        // Entering a match mode clears every band's emphasis at once, not animated.
        if (eqMatchMode.value() != 0)
            for (int b = 0; b < kBandCount; ++b)
                curve(b).emphasis = 0;
        gui::animateInteger(&animator(), matchOverlay_, eqMatchMode.value() != 0 ? 255 : 0, this, 250);
        updateLineWidths();
    } else if (which == &spectrumGrabAllowed) {
        if (!spectrumGrabAllowed.value()) setSpectrumGrabMode(kGrabOff);
    } else if (which == &channelMode || which == &pianoRollShown) {
        repaint();
    } else if (which == &selectionColour) {
        repaint();
    } else {
        FrequencyGainDisplay::propertyChanged(which);
    }
}

void EQController::animationTick(gui::Animator& animator) {
    FrequencyGainDisplay::animationTick(animator);
    // Keeps repainting while the display range animates, since the curves are recomputed against
    // the moving range.
    if (displayRangeAnimating()) repaint();
}

// --- drawing --------------------------------------------------------------------------------------------

void EQController::polyline(const std::vector<float>& rows) {
    // Point i sits at x = i - 2, so the rows cover two columns beyond each side of the view.
    points_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        points_[i] = {float(i) - 2.0f, rows[i]};
}

void EQController::drawBandPart(gui::Canvas& canvas, Curve& b, float x0, float x1, int lineAlpha,
                                int fillAlpha, int) {
    // Clipping happens only when the range is narrower than the full width plus the two-column
    // margins.
    const bool clip = x0 > -2.0f || x1 < width() + 2.0f;
    if (clip) canvas.pushClip(gui::Rect(x0, 0.0f, x1, height()));
    const gui::Color c = b.colour.value();
    const Shape s = b.shape();
    if (fillAlpha > 0) {
        // Cuts and band-pass pass a NaN baseline instead of the 0 dB line. The fill alpha is
        // scaled to 150/255 of the computed value.
        const float baseline = (s == Shape::LowCut || s == Shape::HighCut || s == Shape::BandPass)
                                   ? std::numeric_limits<float>::quiet_NaN()
                                   : geometry().yForGain(0.0f);
        canvas.fillRegion(points_, baseline, withAlpha(c, mul(fillAlpha, 150)));
    }
    if (lineAlpha > 0) canvas.strokePolyline(points_, withAlpha(c, lineAlpha), 1.0f);
    if (clip) canvas.popClip();
}

void EQController::drawBand(gui::Canvas& canvas, Curve& b, int M, int S) {
    if (b.rows().empty()) return;
    const int colourAlpha = b.colour.value().a;
    const int v = b.hoverAmount, h = b.selectionHighlight;
    // Hover is blended towards full by the selection highlight: a resting band (v = 128, h = 0)
    // gives 128, and full highlight gives 255.
    const int E = v + (255 - v) * h / 255;
    int line = mul(colourAlpha, E);
    int fill = 0;
    const bool contributes = set_.contributes(b);
    // Bands that do not contribute draw at half line strength with no fill. Otherwise fill comes
    // from highlight and hover: 90 for hovered and unselected, 60 for selected at rest, 150 for
    // both, before the colour alpha.
    if (!contributes)
        line /= 2;
    else
        fill = mul(colourAlpha, clamp255(h * 60 / 255 + (v - 128) * 90 / 127));
    // Overlay M fades the fill out and brings the line down to about half, so bands recede behind
    // the spectra.
    line = mul(line, (255 - M) / 2 + 128);
    fill = mul(fill, 255 - M);
    // The match overlay blends the line towards half the band's emphasis, so the bands it made
    // stand out.
    if (matchOverlay_ > 0) {
        const int towards = mul(colourAlpha, b.emphasis / 2);
        line = line + (towards - line) * matchOverlay_ / 255;
    }
    // While soloing, other bands drop to 64/255 of their line strength at full solo, and their
    // fill goes away.
    const bool dimmed = S > 0 && b.band() != soloBand_;
    if (dimmed) {
        line = mul(line, 255 - S * 191 / 255);
        fill = mul(fill, 255 - S);
    }
    polyline(b.rows());
    const Shape s = b.shape();
    if (S > 0 && b.band() == soloBand_ && s != Shape::TiltShelf) {
        // The soloed band: dimmed outside its audible range, bordered by the solo shading.
        const AnalogFilterPrototype& d = b.design();
        const bool bandShape = s == Shape::Bell || s == Shape::BandPass || s == Shape::Notch;
        const float qPrime =
            bandShape ? AnalogFilterPrototype::designQ(s, b.q()) : AnalogFilterPrototype::designQ(s, 1.0f);
        const float n =
            std::max(AnalogFilterPrototype::orderForSlope(s, bandShape ? float(b.slope()) : 0.0f), 1.0f);
        (void)d;
        // The half-width dd comes from the design Q and is widened for bells and shelves. Because
        // (e - dd)(e + dd) = 1, the edges lie symmetrically in octaves. A design Q of 0.5 with no
        // widening gives dd = 1 and e = √2, so each edge is log2(1 + √2) ≈ 1.27 octaves from the
        // centre.
        float dd = 0.5f / std::max(qPrime, 0.001f);
        if (s == Shape::Bell) dd *= 2.0f / n + 1.0f;
        if (s == Shape::LowShelf || s == Shape::HighShelf) dd *= 2.0f / n;
        const float e = std::sqrt(dd * dd + 1.0f);
        const float f = b.frequency();
        const float xlo = xForOctave(f + std::log2(std::max(e - dd, 1e-6f)));
        const float xhi = xForOctave(f + std::log2(e + dd));
        const int dimLine = mul(line, 255 - S * 191 / 255);
        // Shelves and cuts are open towards one side, which keeps full strength and no border
        // there.
        const bool lowOpen = s == Shape::LowShelf || s == Shape::LowCut;
        const bool highOpen = s == Shape::HighShelf || s == Shape::HighCut;
        drawBandPart(canvas, b, -2.0f, xlo, lowOpen ? line : dimLine, fill, M);
        drawBandPart(canvas, b, xlo, xhi, line, fill, M);
        drawBandPart(canvas, b, xhi, width() + 2.0f, highOpen ? line : dimLine, fill, M);
        const gui::Bitmap& border = images_[kSoloBorderImage];
        const gui::Bitmap& mirrored = images_[kSoloBorderMirroredImage];
        // The mirrored border ends one pixel past the low edge and the plain border starts at the
        // high edge, both at solo strength S.
        if (!lowOpen && mirrored.width() > 0)
            canvas.drawImage(mirrored,
                             gui::Rect(xlo + 1.0f - mirrored.logicalWidth(), 0.0f, xlo + 1.0f, height()), S);
        if (!highOpen && border.width() > 0)
            canvas.drawImage(border, gui::Rect(xhi, 0.0f, xhi + border.logicalWidth(), height()), S);
    } else {
        drawBandPart(canvas, b, -2.0f, width() + 2.0f, line, fill, M);
    }
    // Stem: joins a handle that sits off its curve to the curve.
    if (s == Shape::LowCut || s == Shape::HighCut || s == Shape::BandPass || s == Shape::Notch ||
        s == Shape::TiltShelf) {
        // Cut, band-pass, notch and tilt shapes can place their handle off the curve, so a stem
        // joins them. r is the handle's visible radius: rows in the handle's middle column are
        // skipped from the top while their alpha is below 145, and the rest is converted to
        // logical pixels.
        const gui::Bitmap& handle = images_[kHandleImage];
        float r = 7.0f;
        if (handle.width() > 0) {
            int margin = 0;
            while (margin < handle.height() && handle.colorAt(handle.width() / 2, margin).a < 145)
                ++margin;
            r = (float(handle.height()) * 0.5f - float(margin)) / float(std::max(handle.resolution(), 1));
        }
        const gui::Point hp = b.handle();
        const float row = b.rowAt(hp.x);
        // A stem is drawn only when the curve lies beyond the handle's radius, from the handle's
        // rim to the curve.
        if (std::fabs(row - hp.y) > r) {
            const float from = row > hp.y ? hp.y + r : hp.y - r;
            const int alpha = mul(colourAlpha / 2, 255 - M);
            canvas.verticalLine(hp.x - 0.5f, std::min(from, row), std::max(from, row),
                                withAlpha(b.colour.value(), alpha), 1.0f);
        }
    }
}

void EQController::drawResultCurve(gui::Canvas& canvas, ResultCurve& r, int S) {
    if (r.visibility <= 0 || !r.shown.value() || r.rows().empty()) return;
    // Alpha chain: colour times visibility, dimmed during a solo, and the fill additionally
    // follows band focus when the curve asks for that.
    int line = mul(r.lineColour.value().a, r.visibility);
    line = mul(line, 255 - S * 191 / 255);
    int fill = mul(r.fillColour.value().a, r.visibility);
    if (r.fillFollowsBandFocus.value()) fill = mul(fill, resultFill_);
    fill = mul(fill, 255 - S);
    const int A = 255 - (eqMatchMode.value() == 1 ? matchOverlay_ : grabOverlay_);
    // The active overlay scales line and fill by k, which runs from 255 with no overlay down to 64
    // at full overlay.
    const int k = A * 3 / 4 + 64;
    line = mul(line, k);
    fill = mul(fill, k);
    polyline(r.rows());
    if (fill > 0)
        canvas.fillRegion(points_, geometry().yForGain(0.0f),
                          withAlpha(r.fillColour.value(), mul(fill, 150)));
    if (line > 0) canvas.strokePolyline(points_, withAlpha(r.lineColour.value(), line), r.lineWidth);
}

void EQController::drawHandle(gui::Canvas& canvas, Curve& b, int M, int S) {
    // In match mode, handles of unused bands with emphasis are still drawn.
    if (!b.inUse() && !(matchOverlay_ > 0 && b.emphasis > 0)) return;
    ensureTinted(b);
    // Non-contributing bands draw at half strength; overlays then blend towards emphasis and solo
    // dims other bands, in the same way as drawBand.
    int a = mul(255 - M, set_.contributes(b) ? 255 : 128);
    if (matchOverlay_ > 0) a = a + (b.emphasis - a) * matchOverlay_ / 255;
    if (S > 0 && b.band() != soloBand_) a = mul(a, 255 - S * 191 / 255);
    const gui::Point p = b.handle();
    if (channelCount() >= 2 && b.placement() != Curve::kStereo) {
        const bool midSide = channelMode.value() == 1;
        const bool left = b.placement() == Curve::kLeft;
        // Tags are drawn only on multi-channel displays for one-sided bands; the left tag sits
        // left of the handle and the right one to its right.
        const gui::Bitmap& tag = images_[size_t(kTagLeftImage + (left ? 0 : 1) + (midSide ? 2 : 0))];
        if (tag.width() > 0) {
            const float w = tag.logicalWidth(), h = tag.logicalHeight();
            const float x0 = left ? p.x - w : p.x;
            canvas.drawImage(tag, gui::Rect(x0, p.y - h * 0.5f, x0 + w, p.y + h * 0.5f), a);
        }
    }
    auto centred = [&canvas, p](const gui::Bitmap& image, int alpha) {
        if (image.width() == 0 || alpha <= 0) return;
        const float w = image.logicalWidth(), h = image.logicalHeight();
        canvas.drawImage(image, gui::Rect(p.x - w * 0.5f, p.y - h * 0.5f, p.x + w * 0.5f, p.y + h * 0.5f),
                         alpha);
    };
    centred(b.tinted[1], mul(a, b.selectionHighlight));
    // The host's mark on the band's frequency, gain or Q (automation or a controller mapping): a thin ring
    // in its colour around the handle.
    for (int slot : {Curve::kFrequency, Curve::kGain, Curve::kQ}) {
        const int index = b.parameterIndex(slot);
        const gui::Color mark = index >= 0 ? window_.indicationColor(index) : gui::Color(0, 0, 0, 0);
        if (mark.a == 0) continue;
        // The ring sits 2.5 px outside the handle artwork, or outside 6 px when there is none.
        const float r = std::max(b.tinted[0].logicalWidth() * 0.5f, 6.0f) + 2.5f;
        canvas.strokeEllipse(gui::Rect(p.x - r, p.y - r, p.x + r, p.y + r), mark, 1.25f, mul(a, mark.a));
        // Only the first slot with a mark draws a ring.
        break;
    }
    if (b.tinted[0].width() > 0) {
        centred(b.tinted[0], a);
    } else if (a > 0) {
        // Without artwork: a plain disc in the band colour.
        canvas.fillEllipse(gui::Rect(p.x - 6.0f, p.y - 6.0f, p.x + 6.0f, p.y + 6.0f), b.colour.value(), a);
        // Without artwork, selection shows as a 9 px ring around the 6 px disc.
        if (b.selectionHighlight > 0)
            canvas.strokeEllipse(gui::Rect(p.x - 9.0f, p.y - 9.0f, p.x + 9.0f, p.y + 9.0f), b.colour.value(),
                                 1.5f, mul(a, b.selectionHighlight));
    }
}

void EQController::drawEqMatchCurve(gui::Canvas& canvas) {
    std::vector<float> db = eqMatchDifference();
    for (int b = 0; b < kBandCount; ++b) {
        const Curve& c = curve(b);
        // Adds the responses of contributing bands on the last result curve, leaving out bands the
        // match emphasises, so the curve shows what remains to be matched.
        if (!set_.contributes(c) || c.emphasis > 0) continue;
        if (!set_.result(set_.resultCount() - 1).hasMember(c, channelCount())) continue;
        for (size_t i = 0; i < db.size() && i < c.response().size(); ++i)
            db[i] += c.response()[i];
    }
    const EQDisplayGeometry g = geometry();
    std::vector<float> rows(db.size());
    for (size_t i = 0; i < db.size(); ++i)
        rows[i] = g.yForGain(db[i]);
    polyline(rows);
    // Fill is 80/255 at full overlay, halved in mode 2.
    int fill = mul(80, matchOverlay_);
    if (eqMatchMode.value() == 2) fill /= 2;
    canvas.fillRegion(points_, g.yForGain(0.0f), gui::Color(255, 255, 255, std::uint8_t(fill)));
    canvas.strokePolyline(points_, gui::Color(255, 255, 255, std::uint8_t(matchOverlay_)), 2.0f);
}

void EQController::paint(gui::Canvas& canvas) {
    updateCurves();
    gui::Control::paint(canvas);
    canvas.pushClip(localBounds());
    // M is the stronger of the two overlays; S follows solo_ while a solo runs or fades out.
    const int M = std::max(matchOverlay_, grabOverlay_);
    const int S = soloBand_ >= 0 || solo_ > 0 ? solo_ : 0;
    drawFrequencyGrid(canvas);
    drawGainGrid(canvas);
    drawSpectra(canvas, 255);
    for (int b = 0; b < kBandCount; ++b) {
        Curve& c = curve(b);
        if (c.inUse() || (matchOverlay_ > 0 && c.emphasis > 0)) drawBand(canvas, c, M, S);
    }
    for (int k = 0; k < set_.resultCount(); ++k)
        drawResultCurve(canvas, set_.result(k), S);
    // With an overlay, the spectra and labels are drawn again after the bands so they sit on top.
    const bool overlay = grabOverlay_ > 0 || eqMatchMode.value() == 1;
    if (!overlay) drawFrequencyLabels(canvas);
    // The ghost handle's tinted image is built on first use after invalidation; without artwork, a
    // 6 px ring marks the point instead.
    if (ghostAmount_ > 50 && ghostCurve_ >= 0 && ghostCurve_ < set_.resultCount()) {
        ResultCurve& r = set_.result(ghostCurve_);
        if (!r.ghostImageValid && images_[kHandleImage].width() > 0) {
            gui::tint(r.ghostImage, images_[kHandleImage], r.lineColour.value(), gui::ColorizeMode::Colorize);
            r.ghostImageValid = true;
        }
        const gui::Point p{ghostX_, r.rowAt(ghostX_)};
        if (r.ghostImage.width() > 0) {
            const float w = r.ghostImage.logicalWidth(), h = r.ghostImage.logicalHeight();
            canvas.drawImage(r.ghostImage,
                             gui::Rect(p.x - w * 0.5f, p.y - h * 0.5f, p.x + w * 0.5f, p.y + h * 0.5f),
                             ghostAmount_);
        } else {
            canvas.strokeEllipse(gui::Rect(p.x - 6.0f, p.y - 6.0f, p.x + 6.0f, p.y + 6.0f),
                                 r.lineColour.value(), 1.0f, ghostAmount_);
        }
    }
    // The active band's handle is drawn last so it lies on top of the others.
    const int active = activeBand.value();
    for (int b = 0; b < kBandCount; ++b)
        if (b != active) drawHandle(canvas, curve(b), M, S);
    if (active >= 0 && active < kBandCount) drawHandle(canvas, curve(active), M, S);
    if (overlay) {
        drawSpectra(canvas, M);
        drawFrequencyLabels(canvas);
    }
    drawZoomEdges(canvas);
    drawScaleLabels(canvas);
    // The rectangle is drawn only while it has width, filled with half the selection colour's
    // alpha and outlined.
    if (dragMode_ == kSelectionRectangle && selectionRect_.right > selectionRect_.left) {
        const gui::Color c = selectionColour.value();
        canvas.fillRect(selectionRect_, withAlpha(c, c.a / 2));
        canvas.strokeRect(selectionRect_, c, 1.0f);
    }
    if (matchOverlay_ > 0) drawEqMatchCurve(canvas);
    // The grab point sits on the grabbed spectrum at the last pointer x.
    if (grabMode_ == kGrabActive && grabPointShown_) {
        const gui::Bitmap& image = images_[kGrabPointImage];
        const gui::Point p{grabX_, grabRow(grabX_)};
        if (image.width() > 0) {
            const float w = image.logicalWidth(), h = image.logicalHeight();
            canvas.drawImage(image,
                             gui::Rect(p.x - w * 0.5f, p.y - h * 0.5f, p.x + w * 0.5f, p.y + h * 0.5f));
        } else {
            canvas.fillEllipse(gui::Rect(p.x - 5.0f, p.y - 5.0f, p.x + 5.0f, p.y + 5.0f),
                               gui::Color(255, 255, 255, 255));
        }
    }
    canvas.popClip();
}

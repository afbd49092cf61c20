#pragma once
// The curves of the EQ display, without the display: each band's attribute table and response on the
// display's column grid, the summed ("result") curves per channel placement, handle positions, hit tests
// and the default values of a band created by a click. EQController draws and edits them; keeping them
// apart lets the rules be checked without a window.
//
// Units: frequencies as octaves (o = log2 Hz), gains in dB, positions in the display's local logical
// pixels. Thread: editor, for everything.

#include "base/Property.h"
#include "dsp/AnalogFilterPrototype.h"
#include "gui/Bitmap.h"
#include "gui/Geometry.h"

#include <array>
#include <memory>
#include <vector>

// The display's mappings at one moment (what the frequency and gain axes give).
struct EQDisplayGeometry {
    float width = 0.0f, height = 0.0f;
    float leftInset = 16.0f, rightInset = 0.0f, topInset = 34.0f, bottomInset = 25.0f;
    float bandControlReserve = 0.0f;                            // A: the band controls' area at the bottom
    float lowestOctave = 3.321928f, highestOctave = 14.872674f; // o_min, o_max
    float displayRange = 12.0f;                                 // R in dB (the current, animated value)
    float backingScale = 1.0f;                                  // device pixels per logical pixel

    float xForOctave(float o) const noexcept;
    float octaveForX(float x) const noexcept;
    float pixelsPerOctave() const noexcept;
    float usableHeight() const noexcept; // H = height - 2L - A - T - B
    float pixelsPerDb() const noexcept;  // floor((H - 1) / 2) / R
    float yForGain(float dB) const noexcept;
    float gainForY(float y) const noexcept;
    // Rounded to the device pixel grid.
    float snap(float v) const noexcept;
    // Columns x = -2 .. W + 1.
    int columnCount() const noexcept { return static_cast<int>(width) + 4; }
    bool operator==(const EQDisplayGeometry&) const = default;
};

// One band: its attribute table bound to the band's parameters, its cached response and handle, and the
// amounts its drawing animates.
class EQBandCurve : public PropertyOwner {
public:
    using Shape = AnalogFilterPrototype::Shape;
    // The attribute slots this product binds; the others stay unbound.
    enum Slot : int {
        kFrequency = 0, // log2 Hz
        kGain = 1,      // dB (plain, before gain scale)
        kQ = 6,         // plain 0..1; working Q = 40^(2·plain - 1)
        kShape = 7,     // the shape list index 0..7
        kSlope = 8,     // slope index 0..8
        kPlacement = 9, // 0 Left (Mid), 1 Right (Side), 2 Stereo
        kState = 11,    // 0 Disabled, 1 Enabled, 2 Unused
    };
    static constexpr int kSlotCount = 20;
    enum State : int { kDisabled = 0, kEnabled = 1, kUnused = 2 };
    enum Placement : int { kLeft = 0, kRight = 1, kStereo = 2 };
    static constexpr float kFloorDb = -90.0f;

    explicit EQBandCurve(int band);

    int band() const noexcept { return band_; }
    void bind(int slot, int parameterIndex);
    int parameterIndex(int slot) const noexcept;
    bool bound(int slot) const noexcept { return parameterIndex(slot) >= 0; }
    float value(int slot) const noexcept;
    // Stores a cached plain value; a change invalidates the response and the handle.
    void setValue(int slot, float plain);

    // --- attributes
    Shape shape() const noexcept { return AnalogFilterPrototype::shapeFromListIndex(shapeIndex()); }
    int shapeIndex() const noexcept { return static_cast<int>(value(kShape) + 0.5f); }
    float frequency() const noexcept { return value(kFrequency); }
    float gain() const noexcept { return value(kGain); }
    float qPlain() const noexcept { return value(kQ); }
    float q() const noexcept { return workingQ(qPlain()); }
    int slope() const noexcept { return static_cast<int>(value(kSlope) + 0.5f); }
    int placement() const noexcept { return static_cast<int>(value(kPlacement) + 0.5f); }
    int state() const noexcept { return static_cast<int>(value(kState) + 0.5f); }
    bool inUse() const noexcept { return state() != kUnused; }
    bool enabled() const noexcept { return state() == kEnabled; }

    static bool shapeHasGain(Shape s) noexcept;
    static bool shapeIsCut(Shape s) noexcept;
    static bool shapeHasQ(Shape s, int slope) noexcept;
    bool hasGain() const noexcept { return shapeHasGain(shape()); }
    bool isCut() const noexcept { return shapeIsCut(shape()); }
    bool hasQ() const noexcept { return shapeHasQ(shape(), slope()); }
    // Band Pass and Notch.
    bool neitherGainNorCut() const noexcept { return !hasGain() && !isCut(); }
    // The band's height for selection and range rules: the gain, or a cut's resonance peak (0 without Q).
    float height() const noexcept;

    static float workingQ(float plain) noexcept;
    static float plainQ(float working) noexcept;
    // The list index of a shape value (-1 when the list has none).
    static int listIndexOf(Shape s) noexcept;
    // Peak of a cut's response above 0 dB for a slope and working Q (0 when it has none).
    static float cutResonanceDb(Shape s, int slope, float q) noexcept;
    // The working Q whose cut resonance peak is closest to target dB (clamped to what Q can reach).
    static float cutQForResonance(Shape s, int slope, float targetDb) noexcept;

    // --- cached geometry (recomputed lazily)
    // Design and response on the grid (omegas: the grid's angular frequencies). gainScale scales the gain
    // drawn (clamped to ±30 dB after scaling).
    void computeResponse(const EQDisplayGeometry& g, const std::vector<float>& omegas, float gainScale);
    // Rows of the response for the geometry's range (cheap: no design).
    void computeRows(const EQDisplayGeometry& g);
    void computeHandle(const EQDisplayGeometry& g);
    void invalidate() noexcept { responseValid = handleValid = false; }

    const std::vector<float>& response() const noexcept { return response_; }
    const std::vector<float>& rows() const noexcept { return rows_; }
    gui::Point handle() const noexcept { return handle_; }
    gui::Point secondPoint() const noexcept { return second_; }
    bool hasSecondPoint() const noexcept { return second_.y != handle_.y || second_.x != handle_.x; }
    float handleRow() const noexcept { return handleRow_; } // y(gain), snapped
    // The response row at a local x (nearest column), or y(0) when nothing was computed.
    float rowAt(float x) const noexcept;
    // The analog design the response was drawn from.
    const AnalogFilterPrototype& design() const noexcept { return design_; }

    bool responseValid = false;
    bool handleValid = false;
    float rowsRange = 0.0f; // the display range the rows belong to

    // --- display state
    Property<gui::Color> colour{this, gui::Color(192, 192, 192, 255)};
    bool selected = false;
    bool hovered = false;
    int hoverAmount = 128;       // 128 idle .. 255 hovered
    int selectionHighlight = 0;  // 0..255
    int emphasis = 0;            // EQ match emphasis 0..255
    bool createdByMatch = false; // written by EQ match (emphasis counts)
    // Handle images tinted with the band colour: 0 handle, 1 selection ring (rebuilt on a colour change).
    std::array<gui::Bitmap, 2> tinted;
    bool tintedValid = false;
    // Parameter gestures this band has open (one bit per slot).
    unsigned openGestures = 0;
    // Values at the start of the current drag.
    float dragFrequency = 0, dragGain = 0, dragQ = 0, dragHeight = 0;

    void propertyChanged(AbstractProperty* which) override;

private:
    int band_;
    std::array<int, kSlotCount> indices_{};
    std::array<float, kSlotCount> values_{};
    std::vector<float> response_; // dB per column
    std::vector<float> rows_;
    gui::Point handle_, second_;
    float handleRow_ = 0.0f;
    AnalogFilterPrototype design_;
};

// A summed response of the bands of one placement.
class EQResultCurve : public PropertyOwner {
public:
    EQResultCurve(int index, int placement, gui::Color line, gui::Color fill);

    const int index;
    const int placement; // EQBandCurve::Placement
    const int group = 0;
    Property<gui::Color> lineColour;
    Property<gui::Color> fillColour;
    Property<bool> fillFollowsBandFocus{this, true};
    Property<bool> shown{this, true};

    // Whether band belongs to this curve (group 0, and mono, Stereo or the same placement).
    bool hasMember(const EQBandCurve& band, int channels) const noexcept;
    const std::vector<float>& response() const noexcept { return response_; }
    const std::vector<float>& rows() const noexcept { return rows_; }
    float rowAt(float x) const noexcept;
    // Sums the contributing members (enabled, bypass off) in dB; flat 0 dB without any.
    void computeSum(const EQDisplayGeometry& g, const std::vector<EQBandCurve*>& bands, int channels,
                    bool bypass);

    bool valid = false;
    bool rangeSettled = false;
    int visibility = 255;
    int visibilityTarget = 255;
    float lineWidth = 2.0f;
    float lineWidthTarget = 2.0f;
    gui::Bitmap ghostImage;
    bool ghostImageValid = false;

private:
    std::vector<float> response_;
    std::vector<float> rows_;
};

// The band curves and result curves of one display with the rules that need them all.
class EQCurveSet {
public:
    static constexpr int kBandCount = 24;
    static constexpr float kClickRadius = 10.0f;

    EQCurveSet();

    EQBandCurve& band(int i) noexcept { return *bands_[size_t(i)]; }
    const EQBandCurve& band(int i) const noexcept { return *bands_[size_t(i)]; }
    EQResultCurve& result(int i) noexcept { return *results_[size_t(i)]; }
    const EQResultCurve& result(int i) const noexcept { return *results_[size_t(i)]; }
    int resultCount() const noexcept { return int(results_.size()); }
    const std::vector<EQBandCurve*>& bandList() const noexcept { return list_; }

    // Geometry: a change of the grid (width, insets, octaves) rebuilds the grid and invalidates every
    // response; a change of the range alone only the rows.
    void setGeometry(const EQDisplayGeometry& g);
    const EQDisplayGeometry& geometry() const noexcept { return geometry_; }
    const std::vector<float>& omegas() const noexcept { return omegas_; }
    void setGainScale(float scale);
    float gainScale() const noexcept { return gainScale_; }
    void setChannelCount(int channels);
    int channelCount() const noexcept { return channels_; }
    void setBypass(bool on);
    bool bypass() const noexcept { return bypass_; }

    // A band attribute changed (slot, or -1 for all): invalidates the band and its result curves.
    void bandChanged(int band);
    void invalidateAll();

    // Recomputes what is invalid (rangeAnimating: rows of everything, every time).
    void update(bool rangeAnimating);
    // The target visibility of each result curve (255 or 0) by the all-stereo rule.
    int visibilityTarget(int resultCurve) const noexcept;
    // Whether band contributes to the sums.
    bool contributes(const EQBandCurve& b) const noexcept { return b.enabled() && !bypass_; }

    // Hit tests: the band handle within radius (active band preference), the result curve near y at x.
    int hitBand(gui::Point p, float radius, int activeBand) const;
    // Distance from p to the band's handle (the nearer of its two points).
    float handleDistance(const EQBandCurve& b, gui::Point p) const;
    int hitResultCurve(gui::Point p, int highlighted) const;
    // The first Unused band slot (-1 when none).
    int freeBand() const noexcept;

    // Creation rules.
    struct BandValues {
        int shapeIndex = 0;
        float frequency = 9.965784f, gain = 0.0f, qPlain = 0.5f;
        int slope = 1;
    };
    enum CreateFlags { kDragCreated = 1, kSnapSemitone = 2, kAlt = 4, kAltShift = 16 };
    EQBandCurve::Shape shapeForPosition(gui::Point p, int flags, bool spectrumGrab) const;
    BandValues defaultBandValues(gui::Point p, int flags, int band, bool spectrumGrab, int resultCurve) const;

private:
    void rebuildGrid();

    std::vector<std::unique_ptr<EQBandCurve>> bands_;
    std::vector<EQBandCurve*> list_;
    std::vector<std::unique_ptr<EQResultCurve>> results_;
    EQDisplayGeometry geometry_;
    std::vector<float> omegas_;
    float gainScale_ = 1.0f;
    int channels_ = 2;
    bool bypass_ = false;
};

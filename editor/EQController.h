#pragma once
// The EQ display: the band curves with their fills and handles over the measured spectra, the summed
// result curves on top, and every band edit made with the mouse (creating bands, dragging handles, the
// wheel, selection, the band context menu with copy and paste, solo and spectrum grab).
//
// The display owns no band state: each band's values live in its parameters; the display caches them
// (parameterChanged) and writes through the window's parameter path (ControlChangeManager) as gestures,
// so the host and the undo history see one gesture per parameter per drag or wheel movement.
//
// Positions are the display's local logical px, frequencies octaves (log2 Hz), gains dB.
// Thread: editor, for everything.

#include "editor/EQCurve.h"
#include "editor/EQParameterValueDisplay.h"
#include "editor/EQPianoDisplay.h"
#include "editor/FrequencyGainDisplay.h"
#include "gui/Bitmap.h"
#include "gui/Menu.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GenericPluginInterface;
namespace gui {
class Timer;
}

// The global parameters the EQ display follows and writes (model indices; -1: none).
struct EQGlobalParameters {
    int bypass = 174, gainScale = 171, channelMode = 170, spectrumGrab = 185, displayRange = 186,
        soloBand = 188, soloGain = 189;
};

class EQController : public FrequencyGainDisplay, public EQPianoDisplay::Target {
public:
    using EQParameterValueDisplay = ::EQParameterValueDisplay;
    using Curve = EQBandCurve;
    using ResultCurve = EQResultCurve;
    using Shape = AnalogFilterPrototype::Shape;

    static constexpr int kBandCount = EQCurveSet::kBandCount;
    struct BandParameters {
        int frequency, gain, q, shape, slope, placement, state;
    };
    using GlobalParameters = EQGlobalParameters;

    enum DragMode : int {
        kNoDrag = 0,
        kPressedBand = 1,
        kPressedEmpty = 2,
        kSelectionRectangle = 3,
        kShiftAdded = 4,
        kCtrlAdded = 5,
        kCtrlOnSelected = 6,
        kShiftOnSelected = 7,
        kDragging = 8,
        kAltPressed = 9,
    };
    enum GrabMode : int { kGrabOff = 0, kGrabArmed = 1, kGrabActive = 2 };
    // Handle image slots (the window loads the named ones; the display derives the others).
    enum ImageSlot : int {
        kHandleImage = 0,      // "CurvePeak.png"
        kSelectImage = 1,      // "CurveSelect.png"
        kGreyHandleImage = 4,  // slot 0 tinted grey
        kTagLeftImage = 5,     // "CurvePeakLabelL.png", R, M, S follow
        kSoloBorderImage = 10, // "SoloBorder.png"
        kSoloBorderMirroredImage = 16,
        kGrabPointImage = 17, // slot 0 tinted white
        kImageSlots = 18,
    };
    struct Images {
        gui::BitmapRef handle, select, tagLeft, tagRight, tagMid, tagSide, soloBorder;
    };
    // The context menu's items, in order.
    enum MenuItemIndex : int {
        kSelectAll = 0,
        kSelectDisabled,
        kSeparator1,
        kDisable,
        kInvertGain,
        kDisableDynamics,
        kMakeDynamic,
        kMakeSpectral,
        kSeparator2,
        kShapeMenu,
        kSlopeMenu,
        kPlacementMenu,
        kSpeakers,
        kResetPlacement,
        kGainQ,
        kSeparator3,
        kCut,
        kCopy,
        kPaste,
        kSeparator4,
        kSplit,
        kDelete,
        kDeleteDisabled,
        kMenuItemCount,
    };
    static constexpr const char* kPasteErrorTitle = "Could not paste EQ band";
    // The header section of a band record on the clipboard.
    static constexpr const char* kBandRecordName = "EQ Band";

    EQController(gui::UserInterface& ui, GenericPluginInterface& window, std::array<BandParameters, 24> bands,
                 GlobalParameters globals = GlobalParameters());
    ~EQController() override;

    // --- properties (defaults as the product's)
    Property<int> activeBand{this, -1};
    Property<int> eqMatchMode{this, 0};
    Property<bool> gainQInteraction{this, false};
    Property<bool> spectrumGrabAllowed{this, true};
    Property<bool> pianoRollShown{this, false};
    Property<bool> clickOnEmptyDeselects{this, true};
    // The "AutoAdjustDisplayRange" setting (the window sets it).
    Property<bool> autoAdjustDisplayRange{this, false};
    Property<int> channelMode{this, 0}; // 0 Left/Right, 1 Mid/Side
    LimitedProperty<float> gainScale{this, 1.0f, 0.0f, 2.0f};
    Property<gui::Color> selectionColour{this, gui::Color(255, 255, 255, 128)};
    Property<int> handleFadeOutTime{this, 4000}; // ms
    Property<int> hoverSettleTime{this, 500};    // ms
    // Whether the window offers splitting (the Split item shows only then).
    Property<bool> splitAvailable{this, true};

    NotifyEvent activeBandChanged, spectrumGrabModeChanged, gainQInteractionToggled, selectionChanged,
        bandsEdited;

    // --- bands
    Curve& curve(int band) noexcept { return set_.band(band); }
    const Curve& curve(int band) const noexcept { return set_.band(band); }
    ResultCurve& resultCurve(int i) noexcept { return set_.result(i); }
    EQCurveSet& curves() noexcept { return set_; }
    // The display's mappings now.
    EQDisplayGeometry geometry() const;
    // Recomputes what the next paint needs (paint calls it; tests too).
    void updateCurves();

    int createBand(gui::Point p, int flags, int resultCurve);
    EQCurveSet::BandValues defaultBandValues(gui::Point p, int flags, int band) const;
    Shape shapeForPosition(gui::Point p, int flags) const;
    bool bandSelected(int band) const override;
    void setBandSelected(int band, bool selected);
    void selectOnly(int band);
    float handleX(int band) const;
    gui::Point handlePoint(int band);
    gui::Color bandColor(int band) const override;
    void setBandColor(int band, gui::Color colour);
    void setChannelCount(int channels);
    int channelCount() const noexcept { return set_.channelCount(); }
    void setImages(const Images& images);
    // The images by their file names through the window's image lookup ("CurvePeak.png" and the others).
    static Images loadImages(const std::function<gui::BitmapRef(const std::string&)>& lookup);
    // The window forwards every model parameter change (-1: all).
    void parameterChanged(int index);
    // Marks the band controls for refresh: fires bandsEdited and repaints.
    void commitChange();

    // --- commands
    void copyBands();
    void pasteBands();
    void cutBands();
    void deleteBands(bool allWhenNoneActive);
    void deleteDisabledBands();
    void splitBands();
    void selectAll();
    void selectDisabled();
    void setSelectedState(bool enabled);
    void setSelectedAttribute(int slot, float plain);
    void selectPrevious();
    void selectNext();
    // Whether the clipboard text starts like band data (the Paste item's state).
    bool clipboardHoldsBands() const;

    // --- context menu
    gui::Menu& contextMenu() noexcept { return menu_; }
    gui::MenuItem& menuItem(int index) { return menu_.item(index); }
    // Prepares the items for the context band (the active band, or all bands when none is active).
    void prepareContextMenu();
    // Right press: makes the band under p active and selected (none on empty space) and shows the menu.
    void openContextMenu(gui::Point p);

    // --- spectrum grab, solo, EQ match
    void setSpectrumGrabMode(int mode);
    int spectrumGrabMode() const noexcept { return grabMode_; }
    // Solos band (the readout's solo button pressed at press, display px): "Solo Band" and "Solo Gain"
    // are set and the press drags like a band press; soloMoved / soloReleased continue it.
    void soloBand(int band, gui::Point press = gui::Point());
    void soloMoved(gui::Point p, int flags);
    void soloReleased(gui::Point p);
    // The display takes the pointer from the solo button for the rest of the press.
    void takeSoloCapture();
    void endSolo();
    int soloedBand() const noexcept { return soloBand_; }
    // Reference minus input per visible column (0 where either spectrum has fewer than 9 measurements).
    std::vector<float> eqMatchDifference() const;
    // Marks a band as written by EQ match (its line fades with its emphasis).
    void setEqMatchBand(int band, bool matched);

    // The hovered band's readout (a child of the display).
    EQParameterValueDisplay& readout() const noexcept { return *readout_; }
    // The pointer is over the readout: its band stays hovered.
    void keepHovered();
    GenericPluginInterface& window() const noexcept { return window_; }

    // --- state for the window and tests
    int dragMode() const noexcept { return dragMode_; }
    int hoveredBand() const noexcept { return hovered_; }
    int highlightedResultCurve() const noexcept { return highlighted_; }
    gui::Rect selectionRectangle() const noexcept { return selectionRect_; }
    float hoverRadius() const;
    int resultFillAmount() const noexcept { return resultFill_; }

    // --- EQPianoDisplay::Target
    int bandCount() const override { return kBandCount; }
    bool bandInUse(int band) const override;
    float bandFrequencyOctave(int band) const override;
    void setActiveBand(int band) override { activeBand.assign(band); }
    int createBandAt(float x, int flags) override;
    void beginFrequencyDrag() override;
    void setBandFrequencyOctave(int band, float octave) override;
    void endFrequencyDrag() override;
    void handOverSelectionDrag(gui::Point pressInDisplay) override;

    // --- control
    void paint(gui::Canvas& canvas) override;
    void mouseDown(int button, gui::Point p, int flags) override;
    void mouseMoved(gui::Point p, int flags) override;
    void mouseUp(int button, gui::Point p, int flags) override;
    void mouseEntered() override;
    void mouseExited() override;
    void cancelMouse() override;
    void longPress(gui::Point p) override;
    bool wheel(int phase, int axes, gui::Point p, int flags, gui::Point speed, gui::Point distance) override;
    void animationTick(gui::Animator& animator) override;
    void propertyChanged(AbstractProperty* which) override;
    void backingScaleChanged(float scale) override;

private:
    // Makes the next band in use (in frequency order, wrapping) towards direction (+1, -1) the only selected
    // and active one.
    void stepActiveBand(int direction);
    struct Index {
        int band = -1, slot = -1;
    };
    // Writes a band attribute through the window (a gesture left open while a batch runs).
    void write(int band, int slot, float plain);
    void writeGlobal(int index, float plain);
    void refresh(int band, int slot);
    float modelPlain(int index) const;
    void bandStateChanged();
    void updateVisibilityTargets();
    void animateSelection(int band);
    void setHovered(int band);
    void hover(gui::Point p, int flags);
    void chooseActiveBand();
    void rangeSelect(int band);
    void startDrag();
    void dragTo(gui::Point p, int flags);
    void endDrag();
    void moveBand(Curve& b, float dx, float dy);
    void applyGainQ(Curve& b, bool gainChanged);
    void autoAdjustRange();
    void selectionRectangleTo(gui::Point p);
    bool insideFill(int band, gui::Point p) const;
    int nearestBand(gui::Point p) const;
    std::vector<int> targetBands() const; // selected, or all in use when no active band
    int contextBand() const;
    void buildMenu();
    void menuChosen(int index);
    int displayRangeIndex() const;
    void updateResultFill();
    void updateLineWidths();
    void rebuildImages();
    void ensureTinted(Curve& b);
    uint32_t selectionBits() const;
    bool wheelBand(int band, float v, int flags);
    float gainFactor() const;
    const SpectrumPlotter* grabbedPlotter() const;
    float grabRow(float x) const;
    bool overSpectrum(gui::Point p, float margin) const;

    // Drawing.
    void drawBand(gui::Canvas& canvas, Curve& b, int M, int S);
    void drawBandPart(gui::Canvas& canvas, Curve& b, float x0, float x1, int lineAlpha, int fillAlpha, int M);
    void drawResultCurve(gui::Canvas& canvas, ResultCurve& r, int S);
    void drawHandle(gui::Canvas& canvas, Curve& b, int M, int S);
    void drawEqMatchCurve(gui::Canvas& canvas);
    void polyline(const std::vector<float>& rows);

    GenericPluginInterface& window_;
    GlobalParameters globals_;
    EQCurveSet set_;
    std::vector<Index> indexMap_;
    gui::Menu menu_;
    EQParameterValueDisplay* readout_ = nullptr;
    std::array<gui::Bitmap, kImageSlots> images_;
    Images sourceImages_;
    std::vector<gui::Point> points_;
    std::unique_ptr<gui::Timer> fadeOutTimer_, grabTimer_, settleTimer_, clickWaitTimer_;

    int hovered_ = -1;
    int highlighted_ = -1;
    int dragMode_ = kNoDrag;
    int pressedBand_ = -1;
    int pressCurve_ = -1;
    gui::Point press_;
    bool ctrlAtPress_ = false;
    int altAtPress_ = 0; // createBand's Alt flags of the press
    bool createdOnPress_ = false;
    bool createdWithAlt_ = false;
    bool frequencyHeld_ = false;
    bool grabPressCancelled_ = false;
    bool batchOpen_ = false;
    float maxDx_ = 0, maxDy_ = 0;
    gui::Rect selectionRect_;
    uint32_t snapshot_ = 0;
    uint32_t pressTime_ = 0;
    int altSlot_ = -1;
    int lastActive_ = -1;
    std::vector<float> rangeHistory_;
    int wheelTarget_ = -1;
    bool wheelOpen_ = false;
    bool pointerInside_ = false;
    bool settled_ = false;
    bool highlightShown_ = false;
    gui::Point pointer_;

    int grabMode_ = kGrabOff;
    int grabPlotter_ = 1;
    gui::Point grabArm_;
    float grabX_ = 0;
    bool grabPointShown_ = false;
    float grabbedWidth_ = 0.0f;

    int matchOverlay_ = 0, grabOverlay_ = 0, solo_ = 0, resultFill_ = 255, ghostAmount_ = 0;
    int soloBand_ = -1;
    bool rangeShown_ = false; // the first range is shown at once
    float soloStartGain_ = 0;
    int ghostCurve_ = -1;
    float ghostX_ = 0;
    bool rangeStepPending_ = false;
};

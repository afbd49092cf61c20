/*
 * Builds and drives the plug-in's editor window around one EQController, which serves as EQ
 * display, frequency-gain display and band editor. The constructor builds the display and its
 * first three spectrum plotters, fed by an EditorAnalysis of the pre, post and side-chain signals.
 * It then adds the band controls, the bottom and top bars, the piano roll and its button, the
 * analyzer and output pop-up panels and the EQ match panel. Finally it restores the band selection
 * and applies every parameter. After that, parameter changes arrive through
 * productParameterChanged and selection changes go through selectionChanged, which binds the band
 * controls and stores the selection in the plugin's editor list. tick keeps the display's sample
 * rate and match mode in step, and close detaches everything once.
 */
#include "editor/VireoInterface.h"

#include "editor/BandControlsContainer.h"
#include "editor/EQController.h"
#include "editor/EQMatchPanel.h"
#include "editor/EQPianoDisplay.h"
#include "editor/EditorAnalysis.h"
#include "editor/FrequencyGainDisplay.h"
#include "editor/LevelMeterDisplay.h"
#include "editor/LevelMeterLabel.h"
#include "editor/SpectrumPlotter.h"
#include "framework/AbstractPluginParameter.h"
#include "gui/Animator.h"
#include "gui/Button.h"
#include "gui/Image.h"
#include "gui/Knob.h"
#include "gui/Label.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/Timer.h"
#include "gui/ToggleButton.h"
#include "gui/UserInterface.h"
#include "gui/ValueControl.h"
#include "product/VireoPlugin.h"
#include "product/VireoSettings.h"
#include "product/VireoTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

using L = VireoParameterLayout;

// Adapts a callable that takes no arguments to the event's handler type; the handler receives a
// void* that is ignored, and the handler is moved into the event together with the callable.
template <class F> void onEvent(NotifyEvent& event, F f) {
    auto call = [f = std::move(f)](void*) { f(); };
    event.add(std::make_unique<NotifyEvent::HandlerImplFunc<decltype(call)>>(std::move(call)));
}

constexpr gui::Color kBarText(200, 198, 206);
constexpr gui::Color kPanelBackground(36, 37, 43, 245);
constexpr gui::Color kDisplayBackground(24, 25, 29);

// The bottom bar at Medium: the cells' lefts and widths (the right-hand cells keep their distance to the
// right edge).
constexpr float kCellTop = 3.0f, kCellHeight = 20.0f;

// A label in the bar's text colour at 8.5 pt, created under parent and left disabled; the caller
// sets its bounds.
gui::Label* barLabel(gui::Control& parent, const std::string& text, gui::Alignment align) {
    gui::Label* label = parent.create<gui::Label>();
    label->text.assign(text);
    label->textColour.assign(kBarText);
    label->fontSize.assign(8.5f);
    label->alignment.assign(align);
    label->enabled.assign(false);
    return label;
}

} // namespace

// --- help texts ------------------------------------------------------------------------------------------

const char* const VireoInterface::kDeleteHint =
    "The delete button removes the selected EQ bands. The bands become unused and disappear from the "
    "display; Undo brings them back.";
const char* const VireoInterface::kSplitHint =
    "The Split button duplicates the selected EQ band, making two identical copies, one operating only on "
    "the "
    "left (or mid) channel and one operating on the right (or side) channel. You can then adjust each side "
    "on its own.";
const char* const VireoInterface::kStepHint =
    "The Previous and Next Band buttons let you step through the current available bands in the display, in "
    "the order in which they currently appear in the display. The band number between them shows the band "
    "that is active.";
const char* const VireoInterface::kGainQHint =
    "When Gain-Q Interaction is enabled, Q and gain will influence each other in a pleasant way, as often "
    "found in classic analog mixing consoles. Higher gains make a bell narrower, so boosts stay focused and "
    "cuts stay gentle.";
const char* const VireoInterface::kEQMatchHint =
    "Clicking the EQ Match button will invoke EQ Match mode. It compares the spectrum of the input with a "
    "reference spectrum and adds bands that make the input sound like the reference.";
const char* const VireoInterface::kAnalyzerHint =
    "Hovering above the Analyzer button opens the analyzer settings panel, where you can choose which "
    "spectra are shown, their range, resolution, speed and tilt, and freeze the analyzer. The button turns "
    "blue while the analyzer is frozen and purple while Spectrum Grab is active.";
const char* const VireoInterface::kOutputHint =
    "Hovering above the Output button opens the output options panel, with the output level and pan, "
    "bypass, phase invert, auto gain and the output level meter switch. The button shows the current output "
    "level and pan.";
const char* const VireoInterface::kMeterHint =
    "Using the Output Level Meter button, you can choose to show or hide the level meter at the right of the "
    "interface, which shows the current output level of the plug-in. Hiding it gives the display a little "
    "more room.";
const char* const VireoInterface::kPianoHint =
    "The Piano Roll button switches between the normal frequency scale and a piano roll display, which shows "
    "the keys of a piano along the frequency axis. Band readouts then name the nearest note.";

// --- pop-up panels ---------------------------------------------------------------------------------------

VireoInterface::PopupPanel::PopupPanel(gui::UserInterface& ui, gui::Control& trigger, gui::Control& panel)
    : trigger_(trigger), panel_(panel), timer_(ui.createTimer()) {
    // The panel starts hidden and opens when the pointer enters the trigger, and the timer then
    // polls the hover state. Without a timer the panel still opens, but only close hides it again.
    panel_.visible.assign(false);
    onEvent(trigger_.Entered, [this] { open(); });
    if (timer_) timer_->Expired.addFunction([this](void*) { check(); });
}

// The timer's Expired handler captures this, so the timer is stopped before the panel goes away.
VireoInterface::PopupPanel::~PopupPanel() {
    if (timer_) timer_->stop();
}

// Each opening restarts the miss count and the polling.
void VireoInterface::PopupPanel::open() {
    misses_ = 0;
    panel_.visible.assign(true);
    if (timer_) timer_->start(kCheckMs);
}

void VireoInterface::PopupPanel::close() {
    panel_.visible.assign(false);
    if (timer_) timer_->stop();
}

bool VireoInterface::PopupPanel::isOpen() const {
    return panel_.visible.value();
}

// The panel closes only after kChecksBeforeClosing checks in a row find neither the trigger nor
// the panel hovered, so crossing the gap between them does not close it; any hover resets the
// count.
void VireoInterface::PopupPanel::check() {
    if (trigger_.isHovered() || panel_.isHovered()) {
        misses_ = 0;
        return;
    }
    if (++misses_ >= kChecksBeforeClosing) close();
}

// --- EQ match host ---------------------------------------------------------------------------------------

// What the EQ match panel reads and drives: the display's match mode and difference curve, the input and
// reference spectra.
class VireoInterface::MatchHost : public EQMatchPanel::Host {
public:
    // The window owns this host through matchHost_.
    explicit MatchHost(VireoInterface& window) : window_(window) {}
    int eqMatchMode() const override { return window_.eqMatchMode(); }
    void setEqMatchMode(int mode) override { window_.setEqMatchMode(mode); }
    // The count is the presenter's accumulated frames; 0 when the plotter is missing.
    int measurementCount(EQMatchPanel::Source source) const override {
        const SpectrumPlotter* p = plotter(source);
        return p ? p->presenter().measurementCount() : 0;
    }
    // Recording means the presenter is live.
    bool recording(EQMatchPanel::Source source) const override {
        const SpectrumPlotter* p = plotter(source);
        return p && p->presenter().live.value();
    }
    void setRecording(EQMatchPanel::Source source, bool on) override {
        if (SpectrumPlotter* p = plotter(source)) p->presenter().live.assign(on);
    }
    void resetMeasurement(EQMatchPanel::Source source) override {
        // Switching accumulation restarts the count.
        if (SpectrumPlotter* p = plotter(source)) {
            SpectrumPresenter& presenter = p->presenter();
            const bool accumulating = presenter.accumulate.value();
            // Assigning the opposite value and then the original makes accumulate change twice,
            // and each change reaches SpectrumPresenter::propertyChanged, which zeroes the frame
            // count and restarts the records. The mode ends as it was, with a fresh measurement.
            presenter.accumulate.assign(!accumulating);
            presenter.accumulate.assign(accumulating);
        }
    }
    void referenceTypeChanged(EQMatchPanel::ReferenceType type) override {
        SpectrumPlotter* p = plotter(EQMatchPanel::kReference);
        EditorAnalysis* analysis = window_.analysis();
        if (!p || !analysis) return;
        // The input as reference records the post signal at another moment; the side chain its own.
        if (type == EQMatchPanel::kInputReference) p->setSource(&analysis->spectrum(1));
        if (type == EQMatchPanel::kSideChainReference) p->setSource(&analysis->spectrum(2));
        // A saved reference keeps its loaded values and its source. The other types start a fresh
        // measurement that records at once only for the side chain; the input as reference stays
        // idle until recording is switched on.
        if (type != EQMatchPanel::kSavedReference) {
            resetMeasurement(EQMatchPanel::kReference);
            p->presenter().live.assign(type == EQMatchPanel::kSideChainReference);
        }
        // The reference plotter is shown for every type.
        p->visible.assign(true);
    }
    // False without a plotter or when the input presenter has no mapping yet.
    bool saveInputSpectrum(const std::string& path) override {
        SpectrumPlotter* p = plotter(EQMatchPanel::kInput);
        return p && p->presenter().save(path);
    }
    bool loadReferenceSpectrum(const std::string& path) override {
        SpectrumPlotter* p = plotter(EQMatchPanel::kReference);
        if (!p) return false;
        p->synchronize(); // the presenter maps the file onto the display's columns
        if (!p->presenter().load(path)) return false;
        // The rows are recomputed at once, so the loaded curve shows before the next update.
        p->computeRows();
        return true;
    }
    std::vector<float> matchDifference() const override {
        // One value per column from x = -2 to W + 1 (the display's columns and their margins).
        return window_.eq_ ? window_.eq_->eqMatchDifference() : std::vector<float>();
    }
    // The octaves of x = -2 and W + 1 match the margins that matchDifference covers; fixed
    // fallbacks apply when there is no display.
    void matchGrid(float& bottom, float& top) const override {
        const FrequencyGainDisplay* d = window_.eqDisplay();
        bottom = d ? d->octaveForX(-2.0f) : std::log2(10.0f);
        top = d ? d->octaveForX(d->width() + 1.0f) : std::log2(30000.0f);
    }
    void setMatchedBand(int band, bool matched) override {
        if (window_.eq_) window_.eq_->setEqMatchBand(band, matched);
    }
    // A rate of zero or below means no rate is known yet, and 44100 is used.
    float matchSampleRate() const override {
        const float rate = window_.plugin().sampleRate();
        return rate > 0.0f ? rate : 44100.0f;
    }

private:
    // Input reads plotter 1 (post) and the reference reads plotter 2; the result is null when the
    // display is missing or has too few plotters.
    SpectrumPlotter* plotter(EQMatchPanel::Source source) const {
        FrequencyGainDisplay* d = window_.eqDisplay();
        const int i = source == EQMatchPanel::kInput ? 1 : 2;
        return d && d->plotterCount() > i ? &d->plotter(i) : nullptr;
    }
    VireoInterface& window_;
};

// --- window ----------------------------------------------------------------------------------------------

VireoInterface::VireoInterface(VireoPlugin& model, gui::UserInterface& ui, InterfaceListener* listener)
    : MorvekPluginInterface(model, ui, listener), plugin_(model) {
    // The layout is computed at the design size so the builders have positions; relayout
    // recomputes it for the real size once the body is fitted.
    layout_ =
        VireoLayout::compute(kDesignWidth, kDesignHeight,
                             int(model.parameterAt(L::kAnalyzerRange)->currentPlain()), pianoRollShown());
    // The display comes first, since the meter and piano built inside it need eq_ and analysis_.
    // The bottom bar has to precede the analyzer and output panels, whose pop-ups attach to the
    // buttons it creates.
    buildDisplay();
    buildBandControls();
    buildBottomBar(body());
    buildTopBar(body());
    buildPianoButton();
    buildAnalyzerPanel();
    buildOutputPanel();
    buildEQMatchPanel();
    fitBody();
    buildOverlays();
    onEvent(body().Resized, [this] { relayout(); });
    // The Tick handler is removed again in close.
    ui.Tick.add(this, &VireoInterface::tick);
    // Fades, moves and the spectra run on the window's animator, 25 frames a second.
    ui.animator().frameRate.assign(25);
    ui.animator().running.assign(true);
    relayout();
    // The stored selection is restored first; the call with index -1 then applies every parameter
    // and also rebinds the band controls.
    restoreEditorState(model.editorList());
    productParameterChanged(-1);
    finishConstruction();
}

// close is guarded, so this call does nothing after an earlier close.
VireoInterface::~VireoInterface() {
    close();
}

void VireoInterface::close() {
    // Once only: the window's controls go with the first close (the destructor closes again).
    if (closing_) return;
    // closing_ also makes tick and channel layout notifications return early.
    closing_ = true;
    // The handlers added in buildDisplay are removed, so the display no longer calls into the
    // window.
    if (eq_) {
        eq_->activeBandChanged.remove(this, &VireoInterface::displaySelectionChanged);
        eq_->selectionChanged.remove(this, &VireoInterface::displaySelectionChanged);
        eq_->bandsEdited.remove(this, &VireoInterface::displaySelectionChanged);
        eq_->spectrumGrabModeChanged.remove(this, &VireoInterface::refreshAnalyzerButton);
        eq_->gainQInteractionToggled.remove(this, &VireoInterface::displayGainQToggled);
    }
    // Destroying the pop-ups stops their timers.
    analyzerPopup_.reset();
    outputPopup_.reset();
    // The controls are detached from every band before the pointer is dropped.
    if (bandControls_) bandControls_->bindBand(-1, {});
    bandControls_ = nullptr;
    eqMatchPanel_ = nullptr;
    ui().Tick.remove(this, &VireoInterface::tick);
    // Stopping the animator ends the fades and spectrum updates it drives.
    ui().animator().running.assign(false);
    MorvekPluginInterface::close();
}

// --- building --------------------------------------------------------------------------------------------

void VireoInterface::buildDisplay() {
    // For each band, the indices of its seven parameters in the field order of BandParameters.
    std::array<EQController::BandParameters, kBandCount> bands{};
    for (int b = 0; b < kBandCount; ++b)
        bands[size_t(b)] = {
            L::bandParameterIndex(b, L::kBandFrequency), L::bandParameterIndex(b, L::kBandGain),
            L::bandParameterIndex(b, L::kBandQ),         L::bandParameterIndex(b, L::kBandShape),
            L::bandParameterIndex(b, L::kBandSlope),     L::bandParameterIndex(b, L::kBandStereoPlacement),
            L::bandParameterIndex(b, L::kBandState)};
    // The single EQController is kept as eq_, eqDisplay_ and display_, so code can address it as
    // controller, frequency-gain display or plain control.
    auto* d = body().create<EQController>(*this, bands);
    eq_ = d;
    eqDisplay_ = d;
    display_ = d;
    for (int b = 0; b < kBandCount; ++b)
        d->setBandColor(b, VireoLayout::bandColour(b));
    // Channel layout 0 is mono and gets one channel; any other layout gets two.
    d->setChannelCount(plugin_.channelLayout() == 0 ? 1 : 2);
    // The setup that needs images runs through withImages and checks eq_ before use.
    withImages([this] {
        if (!eq_) return;
        eq_->setImages(EQController::loadImages([this](const std::string& name) { return image(name); }));
        eq_->readout().setBackgroundImage(image("ParameterValueDisplayBackground.png"));
    });
    d->readout().textColour.assign(gui::Color(220, 222, 228));
    d->gainQInteraction.assign(gainQInteraction());
    d->pianoRollShown.assign(pianoRollShown());
    // Without shared settings the display keeps its own defaults for these two options.
    if (auto* shared = dynamic_cast<VireoPlugin::VireoSharedSettings*>(plugin_.sharedSettings())) {
        d->autoAdjustDisplayRange.assign(shared->autoAdjustDisplayRange.value());
        d->showFrequencyOnHover.assign(shared->showMouseFrequency.value());
    }
    // All five handlers are removed again in close.
    d->activeBandChanged.add(this, &VireoInterface::displaySelectionChanged);
    d->selectionChanged.add(this, &VireoInterface::displaySelectionChanged);
    d->bandsEdited.add(this, &VireoInterface::displaySelectionChanged);
    d->spectrumGrabModeChanged.add(this, &VireoInterface::refreshAnalyzerButton);
    d->gainQInteractionToggled.add(this, &VireoInterface::displayGainQToggled);
    // The EQ display's look.
    d->leftInset.assign(16.0f);
    d->topInset.assign(34.0f);
    d->bottomInset.assign(25.0f);
    d->gridColor.assign(gui::Color(255, 255, 255, 76));
    d->zoomStripEnabled.assign(true);
    d->edgeFadeLength.assign(60.0f);
    d->gridLineStrength.assign(90);
    d->labelStripExtraHeight.assign(28.0f);
    d->labelColor.assign(gui::Color(255, 255, 255, 180));
    d->labelStripValue.assign(100.0f);
    d->labelStripLevel.assign(142);
    d->gainLabelColor.assign(gui::Color(255, 196, 53, 255));
    d->spectrumLabelMode.assign(2);
    d->showScale.assign(true);
    d->backgroundColour.assign(kDisplayBackground);
    d->opaque.assign(true);

    // The editor's analyser reads the instance's three audio sources: pre, post and side chain.
    analysis_ = std::make_unique<EditorAnalysis>(plugin_);
    struct Look {
        gui::Color line, fill;
    };
    // Line and fill colours for plotters 0, 1 and 2: pre, post and side chain.
    static constexpr Look kLooks[3] = {{{255, 255, 255, 30}, {243, 232, 246, 40}},
                                       {{255, 255, 255, 90}, {240, 226, 243, 50}},
                                       {{219, 105, 105, 178}, {223, 136, 136, 38}}};
    // Plotters are added only up to three, starting from however many the display already has;
    // only the added ones get these colours.
    for (int i = d->plotterCount(); i < 3; ++i) {
        SpectrumPlotter& plotter = d->addPlotter(&analysis_->spectrum(i));
        plotter.lineColor.assign(kLooks[i].line);
        plotter.fillColor.assign(kLooks[i].fill);
    }
    // Each of the first three plotters is then pointed at its analysis spectrum, including any
    // that the display made itself.
    for (int i = 0; i < 3 && i < d->plotterCount(); ++i)
        d->plotter(i).setSource(&analysis_->spectrum(i));
    // Silence wakes no spectrum: an editor left open with nothing playing costs next to nothing.
    d->setSoundProbe([this] { return analysis_->soundArrived(); });
    // Both need analysis_ and eq_, so they come last.
    buildMeter();
    buildPiano();
}

void VireoInterface::buildPiano() {
    pianoDisplay_ = body().create<EQPianoDisplay>(*eqDisplay_, *eq_);
    piano_ = pianoDisplay_;
}

void VireoInterface::applyAnalyzerSettings(int index) {
    if (!eqDisplay_ || !analysis_) return;
    // A negative index applies every setting; otherwise only the setting of that index is applied.
    const bool all = index < 0;
    // Parameter values are read as rounded plain integers.
    auto value = [this](int i) { return int(std::lround(plugin_.parameterAt(i)->currentPlain())); };
    FrequencyGainDisplay& d = *eqDisplay_;
    const int plotters = std::min(d.plotterCount(), 3);
    if (all || index == L::kAnalyzerResolution)
        analysis_->setResolution(1024 << std::clamp(value(L::kAnalyzerResolution), 0, 3));
    if (all || index == L::kAnalyzerSpeed) {
        // Release seconds per speed step, slowest first: step 0 releases over 8 s, step 4 over 0.5
        // s.
        static constexpr float kRelease[5] = {8.0f, 4.0f, 2.0f, 1.0f, 0.5f};
        for (int i = 0; i < plotters; ++i)
            d.plotter(i).presenter().releaseTime.assign(kRelease[std::clamp(value(L::kAnalyzerSpeed), 0, 4)]);
    }
    // Steps 0..4 give 0, 1.5, 3, 4.5 and 6 dB per octave.
    if (all || index == L::kAnalyzerTilt)
        for (int i = 0; i < plotters; ++i)
            d.plotter(i).presenter().tilt.assign(1.5f * float(std::clamp(value(L::kAnalyzerTilt), 0, 4)));
    // Freeze sets each presenter's hold, which stops falling values but not rising ones.
    if (all || index == L::kAnalyzerFreeze)
        for (int i = 0; i < plotters; ++i)
            d.plotter(i).presenter().hold.assign(value(L::kAnalyzerFreeze) != 0);
    const int shows[3] = {L::kAnalyzerShowPreProcessing, L::kAnalyzerShowPostProcessing,
                          L::kAnalyzerShowSideChain};
    // While an EQ match mode is on, plotters 1 and 2 stay visible whatever their show switches
    // say.
    for (int i = 0; i < plotters; ++i)
        if (all || index == shows[i])
            d.plotter(i).visible.assign(value(shows[i]) != 0 || (i > 0 && eqMatchMode_ != 0));
    if (all || index == L::kDisplayRange) {
        // The window opens at its range; later changes zoom.
        d.setDisplayRangeIndex(value(L::kDisplayRange), displayRangeShown_);
        displayRangeShown_ = true;
    }
    // Applied on every call, with 44100 used while the plugin reports no rate.
    d.sampleRate.assign(plugin_.sampleRate() > 0.0f ? plugin_.sampleRate() : 44100.0f);
}

void VireoInterface::buildMeter() {
    meterDisplay_ = body().create<LevelMeterDisplay>();
    meter_ = meterDisplay_;
    peakLabel_ = body().create<LevelPeakLabel>();
    LevelMeterDisplay::setUpProduct(*meterDisplay_, peakLabel_);
    withImages([this] {
        if (meterDisplay_) meterDisplay_->setStyle(LevelMeterDisplay::productStyle(ui()));
    });
    // One bar per output channel; the label shows the highest of them.
    const int channels = plugin_.channelLayout() == 0 ? 1 : 2;
    meterDisplay_->setChannelCount(channels);
    // Each bar reads the plugin's level source for its channel.
    for (int c = 0; c < channels; ++c)
        meterDisplay_->setSource(c, plugin_.levelSource(c, 0));
    // The peak label reads the analysis' output level, not the bar sources.
    peakLabel_->setSource(&analysis_->outputLevel());
}

void VireoInterface::buildEQMatchPanel() {
    // The host has to exist before the panel, which receives a reference to it.
    matchHost_ = std::make_unique<MatchHost>(*this);
    eqMatchPanel_ = body().create<EQMatchPanel>(*this, *matchHost_);
}

void VireoInterface::parameterIndicationChanged(int index) {
    // The display repaints so that it shows the changed indication.
    MorvekPluginInterface::parameterIndicationChanged(index);
    if (eq_) eq_->repaint();
}

void VireoInterface::tick() {
    // Nothing runs once close has started.
    if (closing_) return;
    // The host may activate (or change the rate) while the editor is open: the spectra place their bins
    // at the instance's rate.
    if (eqDisplay_ && plugin_.sampleRate() > 0.0f && eqDisplay_->sampleRate.value() != plugin_.sampleRate())
        eqDisplay_->sampleRate.assign(plugin_.sampleRate());
    // The display leaves EQ match mode on a press of its own.
    if (eq_ && eq_->eqMatchMode.value() != eqMatchMode_) setEqMatchMode(eq_->eqMatchMode.value());
    // The match panel is refreshed on each tick only while a match mode is on.
    if (eqMatchPanel_ && eqMatchMode_ != 0) eqMatchPanel_->refresh();
}

void VireoInterface::buildBandControls() {
    bandControls_ = body().create<BandControlsContainer>(*this);
    withImages([this] {
        if (bandControls_) bandControls_->loadImages();
    });
    // Mid/side starts off here; productParameterChanged(-1) in the constructor sets the real
    // channel mode.
    bandControls_->setChannels(plugin_.channelLayout() == 0, false);
    bandControls_->gainQButton()->value.assign(gainQInteraction() ? 1 : 0);
    // Grabbing the gain or Q knob starts a gain-Q turn for that slot, and releasing it ends the
    // turn; the values in between reach applyGainQTurn through productParameterChanged.
    for (int slot : {BandControlsContainer::kGain, BandControlsContainer::kQ}) {
        gui::ValueControl* knob = bandControls_->control(BandControlsContainer::Slot(slot));
        onEvent(knob->Begin, [this, slot] { beginGainQTurn(slot); });
        onEvent(knob->End, [this] { endGainQTurn(); });
    }
}

gui::SelectButton* VireoInterface::createSelector(gui::Control& parent, int index,
                                                  std::vector<std::string> texts) {
    auto* selector = parent.create<gui::SelectButton>();
    // Without given texts, the items are the parameter's formatted text for each integer plain
    // value from its minimum to its maximum.
    if (texts.empty()) {
        const AbstractPluginParameter* p = plugin_.parameterAt(index);
        for (int v = int(p->minPlain()); v <= int(p->maxPlain()); ++v)
            texts.push_back(p->formatText(float(v)));
    }
    selector->setItems(std::move(texts));
    withImages([this, selector] {
        // A selector shows its value's text, never an on look.
        gui::Button::Style style = barButtonStyle("");
        style.backgroundOn = style.background;
        selector->setStyle(style);
    });
    // Binding ties the selector to the parameter at index.
    bindControl(*selector, index);
    return selector;
}

gui::ToggleButton* VireoInterface::createSwitch(gui::Control& parent, const std::string& background,
                                                const std::string& on, const std::string& icon,
                                                const std::string& text) {
    auto* button = parent.create<gui::ToggleButton>();
    button->text.assign(text);
    withImages([this, button, background, on, icon, text] {
        gui::Button::Style style = barButtonStyle(background);
        // The on image is replaced only when one is named.
        if (!on.empty()) style.images[gui::Button::Style::kOn] = image(on);
        if (!icon.empty()) {
            gui::BitmapRef bitmap = image(icon);
            button->setIcon(bitmap);
            // With no bitmap and no text, the button shows two characters of the icon's file name
            // from position 4: IconFreeze.png gives Fr.
            if (!bitmap && text.empty()) button->text.assign(icon.substr(4, 2));
        }
        button->setStyle(style);
    });
    return button;
}

void VireoInterface::buildBottomBar(gui::Control& parent) {
    // The base class builds the bar that bottomBar_ points to; the cells below are added to it and
    // placed in relayout.
    MorvekPluginInterface::buildBottomBar(parent);
    gui::Control& bar = *bottomBar_;
    processingMode_ = createSelector(bar, L::kProcessingMode, {});
    dashLabel_ = barLabel(bar, "-", gui::Alignment::Center);
    processingResolution_ =
        createSelector(bar, L::kProcessingResolution, {"Low", "Med", "High", "V.High", "Max"});
    channelLabel_ = barLabel(bar, "Channel Mode:", gui::Alignment::Right);
    channelMode_ = createSelector(bar, L::kChannelMode, {"Left/Right", "Mid/Side"});
    analyzerLabel_ = barLabel(bar, "Analyzer:", gui::Alignment::Right);
    analyzerButton_ = createBarButton(bar, "", "Analyzer", kAnalyzerHint);
    // The output button's text is filled in by productParameterChanged from the output level and
    // pan.
    outputButton_ = createBarButton(bar, "", "", kOutputHint);
}

void VireoInterface::buildPianoButton() {
    pianoButton_ = createSwitch(body(), "", "", "IconPiano.png", "");
    pianoButton_->hintText.assign(kPianoHint);
    withImages([this] {
        if (!pianoButton_) return;
        // Both backgrounds are transparent, so only the icon shows, and the icon follows the piano
        // roll setting.
        gui::Button::Style style = pianoButton_->style();
        style.background = gui::Color(0, 0, 0, 0);
        style.backgroundOn = gui::Color(0, 0, 0, 0);
        pianoButton_->setStyle(style);
        pianoButton_->setIcon(image(pianoRollShown() ? "IconPianoOn.png" : "IconPiano.png"));
    });
    // The button starts in the stored piano roll state.
    pianoButton_->value.assign(pianoRollShown() ? 1 : 0);
    // The button's state at the click becomes the piano roll setting.
    onEvent(pianoButton_->Clicked, [this] { setPianoRoll(pianoButton_->isOn()); });
}

void VireoInterface::buildAnalyzerPanel() {
    auto* panel = body().create<gui::Image>();
    analyzerPanel_ = panel;
    panel->setSize(190.0f, 184.0f);
    panel->hitThreshold.assign(128);
    panel->hitByAlpha.assign(true);
    withImages([this, panel] {
        panel->setImage(image("AnalyzerBackground.png"));
        // A solid panel colour is used when the background image is missing.
        panel->backgroundColour.assign(panel->image() ? gui::Color(0, 0, 0, 0) : kPanelBackground);
    });
    // Positions of the design (panel at 497, 338).
    auto place = [](gui::Control* c, float l, float t, float w, float h) {
        // Design coordinates become panel-relative by subtracting the panel's design origin: a
        // switch at 514, 361 lands at 17, 23.
        c->setBounds(l - 497.0f, t - 338.0f, w, h);
    };

    const float switchLefts[3] = {514.0f, 562.0f, 611.0f}, switchWidths[3] = {48.0f, 49.0f, 48.0f};
    const char* switchTexts[3] = {"Pre", "Post", "Side"};
    const int switchParameters[3] = {L::kAnalyzerShowPreProcessing, L::kAnalyzerShowPostProcessing,
                                     L::kAnalyzerShowSideChain};
    // The Pre, Post and Side switches drive the three show parameters.
    for (int i = 0; i < 3; ++i) {
        gui::ToggleButton* s = createSwitch(*panel, "", "", "", switchTexts[i]);
        place(s, switchLefts[i], 361.0f, switchWidths[i], 20.0f);
        bindControl(*s, switchParameters[i]);
    }
    const char* names[4] = {"Range", "Resolution", "Speed", "Tilt"};
    const int selectors[4] = {L::kAnalyzerRange, L::kAnalyzerResolution, L::kAnalyzerSpeed, L::kAnalyzerTilt};
    const float tops[4] = {391.0f, 414.0f, 437.0f, 460.0f};
    // Rows 23 px apart, each holding a label and a selector for one analyzer parameter.
    for (int i = 0; i < 4; ++i) {
        gui::Label* label = barLabel(*panel, names[i], gui::Alignment::Left);
        place(label, 514.0f, tops[i], 64.0f, 20.0f);
        gui::SelectButton* s = createSelector(*panel, selectors[i], {});
        place(s, 580.0f, tops[i], 90.0f, 20.0f);
    }
    gui::ToggleButton* freeze =
        createSwitch(*panel, "ButtonDarkOff.png", "ButtonDarkBlue.png", "IconFreeze.png", "");
    place(freeze, 514.0f, 493.0f, 34.0f, 20.0f);
    bindControl(*freeze, L::kAnalyzerFreeze);
    gui::ToggleButton* grab =
        createSwitch(*panel, "ButtonDarkOff.png", "ButtonDarkPurple.png", "IconSpectrumGrab.png", "");
    place(grab, 554.0f, 493.0f, 34.0f, 20.0f);
    bindControl(*grab, L::kSpectrumGrab);

    eqMatchButton_ = createBarButton(*panel, "", "EQ Match", kEQMatchHint);
    place(eqMatchButton_, 594.0f, 493.0f, 76.0f, 20.0f);
    auto* icon = eqMatchButton_->create<gui::Image>();
    icon->enabled.assign(false);
    icon->setBounds(4.0f, 2.0f, 16.0f, 16.0f);
    withImages([this, icon] {
        gui::BitmapRef bitmap = image("IconEQMatch.png");
        icon->setImage(bitmap);
        // The icon is centred vertically in the 20 px button: a 16 px bitmap sits at 2.
        if (bitmap)
            icon->setBounds(4.0f, (20.0f - bitmap->logicalHeight()) / 2.0f, bitmap->logicalWidth(),
                            bitmap->logicalHeight());
        gui::Button::Style style = eqMatchButton_->style();
        // The text moves 14 px to the right when the icon is present.
        style.textInsets = gui::Rect(bitmap ? 14.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        eqMatchButton_->setStyle(style);
    });
    // The button only toggles between off and mode 1.
    onEvent(eqMatchButton_->Clicked, [this] { setEqMatchMode(eqMatchMode_ == 0 ? 1 : 0); });

    // The panel opens when the pointer enters the analyzer button.
    analyzerPopup_ = std::make_unique<PopupPanel>(ui(), *analyzerButton_, *panel);
}

void VireoInterface::buildOutputPanel() {
    auto* panel = body().create<gui::Control>();
    outputPanel_ = panel;
    // From 4 px below the bottom bar's top up to the layout's output options top.
    panel->setSize(114.0f, 119.0f);
    panel->backgroundColour.assign(kPanelBackground);
    // Positions of the design (panel at 729, 382).
    auto place = [](gui::Control* c, float l, float t, float w, float h) {
        c->setBounds(l - 729.0f, t - 382.0f, w, h);
    };

    auto* level = panel->create<gui::Knob>();
    place(level, 741.0f, 392.0f, 44.0f, 44.0f);
    bindControl(*level, L::kOutputLevel);
    auto* pan = panel->create<gui::Knob>();
    place(pan, 789.0f, 392.0f, 44.0f, 44.0f);
    bindControl(*pan, L::kOutputPan);
    gui::Label* levelLabel = barLabel(*panel, "Level", gui::Alignment::Center);
    place(levelLabel, 741.0f, 440.0f, 44.0f, 14.0f);
    gui::Label* panLabel = barLabel(*panel, "Pan", gui::Alignment::Center);
    place(panLabel, 789.0f, 440.0f, 44.0f, 14.0f);

    struct Switch {
        float left;
        const char* background;
        const char* icon;
        int parameter;
    };
    // The last switch has no parameter (-1); it becomes the meter button and drives the output
    // meter setting instead.
    const Switch switches[4] = {{738.0f, "ButtonBarBypass.png", "IconBypass.png", L::kBypass},
                                {759.0f, "ButtonBarPhase.png", "IconPhase.png", L::kOutputInvertPhase},
                                {780.0f, "ButtonBarAutoGain.png", "IconAutoGain.png", L::kAutoGain},
                                {801.0f, "ButtonBarMetering.png", "IconMetering.png", -1}};
    for (const Switch& s : switches) {
        gui::ToggleButton* b = createSwitch(*panel, s.background, "", s.icon, "");
        place(b, s.left, 479.0f, 22.0f, 16.0f);
        if (s.parameter == L::kAutoGain) b->onValue.assign(2); // the current "On" segment
        if (s.parameter >= 0) {
            bindControl(*b, s.parameter);
        } else {
            meterButton_ = b;
            b->hintText.assign(kMeterHint);
            // The meter button starts from the stored setting, and its clicks change that setting.
            b->value.assign(outputMeterShown() ? 1 : 0);
            onEvent(b->Clicked, [this] { setOutputMeterShown(meterButton_->isOn()); });
        }
    }
    // The panel opens when the pointer enters the output button.
    outputPopup_ = std::make_unique<PopupPanel>(ui(), *outputButton_, *panel);
}

// --- layout ----------------------------------------------------------------------------------------------

void VireoInterface::relayout() {
    // The layout is recomputed from the root's current size, the analyzer range and the piano
    // setting.
    const float w = root().width(), h = root().height();
    layout_ = VireoLayout::compute(w, h, int(plugin_.parameterAt(L::kAnalyzerRange)->currentPlain()),
                                   pianoRollShown());
    const bool meterShown = outputMeterShown();
    // With the meter hidden, the display takes the whole width.
    const float displayWidth = meterShown ? layout_.displayWidth : w;
    // The display ends where the piano roll or the bottom bar begins, so its frequency labels and zoom
    // strip stay in view.
    const float displayBottom = pianoRollShown() ? layout_.pianoTop : layout_.bottomBarTop;
    if (display_) display_->setBounds(0.0f, 0.0f, displayWidth, displayBottom);
    if (eqDisplay_) {
        FrequencyGainDisplay& d = *eqDisplay_;
        d.bandControlReserve.assign(layout_.bandControlReserve);
        d.spectrumBottomLevel.assign(layout_.spectrumBottom);
        d.spectrumLabelStep.assign(layout_.labelStep);
    }
    if (meter_) {
        meter_->visible.assign(meterShown);
        // The meter sits right of the display, 28 px wide, from y = 34 down to 27 px above the
        // bottom.
        meter_->setBounds(layout_.displayWidth, 34.0f, 28.0f, std::max(h - 34.0f - 27.0f, 0.0f));
        if (meterDisplay_ && eqDisplay_) {
            // Equal dB steps have equal heights in the meter and in the analyser.
            const FrequencyGainDisplay& d = *eqDisplay_;
            const float span = d.spectrumTopLevel.value() - d.spectrumBottomLevel.value();
            // The spectrum's drawable height in px after the insets; divided by the dB span it
            // gives px per dB, so 300 px over 60 dB gives 5 px per dB.
            const float rows = d.height() - 2.0f * d.leftInset.value() - d.spectrumTopInset.value() -
                               d.bottomInset.value() - d.topInset.value() - 1.0f;
            // A span or height of zero or below leaves the meter's scale as it was.
            if (span > 0.0f && rows > 0.0f) meterDisplay_->scale.assign(rows / span);
        }
    }
    if (peakLabel_) {
        peakLabel_->visible.assign(meterShown);
        peakLabel_->setBounds(layout_.displayWidth, 33.0f, 28.0f, 18.0f);
    }
    if (piano_) {
        piano_->visible.assign(pianoRollShown());
        // The piano roll spans the display's width, below it.
        piano_->setBounds(0.0f, layout_.pianoTop, displayWidth, layout_.pianoHeight);
    }
    if (pianoDisplay_) pianoDisplay_->followLinked();
    // The piano button sits at the bottom left, 43 px above the bottom edge.
    if (pianoButton_) pianoButton_->setBounds(2.0f, h - 43.0f, 20.0f, 16.0f);

    // The bottom bar: left cells from the MIDI learn buttons on, right cells from the size button back;
    // the channel mode cells sit between, as far right as they fit.
    if (bottomBar_) {
        bottomBar_->setBounds(0.0f, layout_.bottomBarTop, w, 26.0f);
        processingMode_->setBounds(108.0f, kCellTop, 100.0f, kCellHeight);
        dashLabel_->setBounds(208.0f, kCellTop, 10.0f, kCellHeight);
        processingResolution_->setBounds(218.0f, kCellTop, 55.0f, kCellHeight);
        // The right-hand cells are placed from the right edge, so they keep their distance to it
        // as the window widens.
        if (sizeButton_) sizeButton_->setBounds(w - 28.0f, kCellTop, 20.0f, kCellHeight);
        outputButton_->setBounds(w - 121.0f, kCellTop, 87.0f, kCellHeight);
        analyzerButton_->setBounds(w - 250.0f, kCellTop, 86.0f, kCellHeight);
        analyzerLabel_->setBounds(w - 302.0f, kCellTop, 50.0f, kCellHeight);
        // The channel mode selector narrows when the bar is short (its label keeps 80 px).
        const float channelRight = std::min(510.0f, w - 306.0f);
        // channelRight is min(510, w - 306). The selector gets the room between channelRight and
        // the resolution cell (which ends at 273 px, plus a 4 px gap), after the label's 80 px and
        // another 4 px gap, clamped to 56..70. At w = 900 channelRight is 510, so the selector is
        // 70 px wide at 440 and its label sits at 356.
        const float selectorWidth = std::clamp(channelRight - 4.0f - 80.0f - 277.0f, 56.0f, 70.0f);
        channelMode_->setBounds(channelRight - selectorWidth, kCellTop, selectorWidth, kCellHeight);
        channelLabel_->setBounds(channelRight - selectorWidth - 84.0f, kCellTop, 80.0f, kCellHeight);
    }
    if (analyzerPanel_) {
        // Centres the 190 px panel on the 86 px analyzer button (its middle at left + 43, minus
        // half the panel) and keeps it at least 4 px inside the window's right edge.
        const float left = analyzerButton_ ? analyzerButton_->left() + 43.0f - 95.0f : w - 353.0f;
        analyzerPanel_->setLeftTop(std::min(left, w - 194.0f), layout_.analyzerPanelTop);
    }
    // The output panel lines up with the output button's left edge.
    if (outputPanel_) outputPanel_->setLeftTop(w - 121.0f, layout_.outputOptionsTop);
    // A relayout moves the band controls without animation.
    placeBandControls(false);
    // The match panel is centred over the display and rounded down to a whole pixel.
    if (eqMatchPanel_)
        eqMatchPanel_->setLeftTop(std::floor((displayWidth - eqMatchPanel_->width()) / 2.0f), panelTop());
}

float VireoInterface::panelTop() const {
    // Above the piano roll when it is shown (the panel's bottom shadow may overlap it a little).
    return pianoRollShown() ? std::min(layout_.bandControlsTop, layout_.pianoTop - 148.0f)
                            : layout_.bandControlsTop;
}

// --- band selection --------------------------------------------------------------------------------------

int VireoInterface::activeBand() const noexcept {
    // -1 when there is no display.
    return eq_ ? eq_->activeBand.value() : -1;
}

bool VireoInterface::bandSelected(int band) const noexcept {
    // Bands out of range read as not selected.
    return eq_ && band >= 0 && band < kBandCount && eq_->bandSelected(band);
}

void VireoInterface::setBandSelected(int band, bool on) {
    if (eq_ && band >= 0 && band < kBandCount) eq_->setBandSelected(band, on);
}

void VireoInterface::setActiveBand(int band) {
    // A band out of range leaves no band active.
    if (eq_) eq_->activeBand.assign(band >= 0 && band < kBandCount ? band : -1);
}

// The bands that are both selected and in use, in ascending order; selected bands that are unused
// are left out.
std::vector<int> VireoInterface::selectedBands() const {
    std::vector<int> out;
    for (int b = 0; b < kBandCount; ++b)
        if (bandSelected(b) && bandInUse(b)) out.push_back(b);
    return out;
}

// A band is in use unless its state parameter reads Unused; a missing parameter counts as unused.
bool VireoInterface::bandInUse(int band) const {
    const AbstractPluginParameter* p = plugin_.parameterAt(L::bandParameterIndex(band, L::kBandState));
    return p && int(std::lround(p->currentPlain())) != int(ItemEnableState::Unused);
}

float VireoInterface::handleX(int band) const {
    // The display sits at the window's left edge: its x is the window's.
    return eq_ ? eq_->handleX(band) : 0.0f;
}

void VireoInterface::stepBand(int direction) {
    if (!eq_) return;
    // A negative direction steps back; zero or a positive direction steps forward.
    if (direction < 0)
        eq_->selectPrevious();
    else
        eq_->selectNext();
}

void VireoInterface::deleteSelectedBands() {
    if (eq_) eq_->deleteBands(false);
}

void VireoInterface::splitSelectedBands() {
    if (eq_) eq_->splitBands();
}

// Q moves by 0.125 times the change in (|gain| / 30)^1.3 since the turn began, clamped to 0..1.
// From gain 0 and Q 0.5, gain 30 gives 0.625 and gain 15 about 0.551; at the start gain, Q returns
// to its start value.
float VireoInterface::gainQInteractionQ(float gain, float gainStart, float qStart) noexcept {
    const float q = qStart + 0.125f * (std::pow(std::fabs(gain) / 30.0f, 1.3f) -
                                       std::pow(std::fabs(gainStart) / 30.0f, 1.3f));
    return std::clamp(q, 0.0f, 1.0f);
}

float VireoInterface::gainQInteractionGain(float q, float qStart, float gainStart) noexcept {
    // For Q up to 0.486, k stays at about 0.043, and above that it rises toward 0.317. Below
    // 0.486, f is 46.913 d^2 k with d running from 0 at 0.34 to 0.146, and 46.913 * 0.146^2 is
    // about 1, so both branches meet there; f is 0 below 0.34.
    auto k = [](float c) { return 0.317f - 0.317f / std::exp(9.1f * std::max(c - 0.47f, 0.016f)); };
    auto f = [&k](float c) {
        if (c > 0.486f) return k(c);
        const float d = std::clamp(c, 0.34f, 0.486f) - 0.34f;
        return 46.913116f * d * d * k(c);
    };
    // The gain scales by 1 + f(q) - f(qStart), clamped to ±30: from Q 0.486 and gain 10, turning Q
    // to 1 gives about 1 + 0.314 - 0.043, so a gain of 12.7.
    return std::clamp(gainStart * (1.0f + f(q) - f(qStart)), -30.0f, 30.0f);
}

// Records the start gain and Q of each selected band with the first shape (Bell); the turn is
// armed, with gainQSlot_ set, only when the setting is on and at least one such band exists.
void VireoInterface::beginGainQTurn(int slot) {
    gainQStarts_.clear();
    gainQSlot_ = -1;
    if (!gainQInteraction()) return;
    const int bell = 0; // the Shape list's first entry
    for (int b : selectedBands()) {
        if (int(std::lround(plugin_.parameterAt(L::bandParameterIndex(b, L::kBandShape))->currentPlain())) !=
            bell)
            continue;
        gainQStarts_.push_back({b,
                                plugin_.parameterAt(L::bandParameterIndex(b, L::kBandGain))->currentPlain(),
                                plugin_.parameterAt(L::bandParameterIndex(b, L::kBandQ))->currentPlain()});
    }
    if (gainQStarts_.empty()) return;
    gainQSlot_ = slot;
    // The other parameter of each Bell moves in a gesture of its own for the whole turn, each band by its
    // own start: the links of that parameter rest until the turn ends.
    const auto other = slot == BandControlsContainer::kGain ? L::kBandQ : L::kBandGain;
    if (bandControls_->boundBand() >= 0)
        unlinkChain(L::bandParameterIndex(bandControls_->boundBand(), other));
    // Each band's other parameter begins its gesture here, so the changes that follow and the
    // final end form one gesture per parameter.
    for (const GainQStart& s : gainQStarts_)
        changeParameter(L::bandParameterIndex(s.band, other), kBegin, 0.0f);
}

// Each band follows its own start values and its own current turned value, so bands that start at
// different gains stay apart.
void VireoInterface::applyGainQTurn() {
    for (const GainQStart& s : gainQStarts_) {
        if (gainQSlot_ == BandControlsContainer::kGain) {
            const float gain =
                plugin_.parameterAt(L::bandParameterIndex(s.band, L::kBandGain))->currentPlain();
            changeParameter(L::bandParameterIndex(s.band, L::kBandQ), kChange,
                            gainQInteractionQ(gain, s.gain, s.q));
        } else {
            const float q = plugin_.parameterAt(L::bandParameterIndex(s.band, L::kBandQ))->currentPlain();
            changeParameter(L::bandParameterIndex(s.band, L::kBandGain), kChange,
                            gainQInteractionGain(q, s.q, s.gain));
        }
    }
}

void VireoInterface::endGainQTurn() {
    if (gainQSlot_ < 0) return;
    const auto other = gainQSlot_ == BandControlsContainer::kGain ? L::kBandQ : L::kBandGain;
    // Clearing the slot before the gestures end stops productParameterChanged from calling
    // applyGainQTurn again.
    gainQSlot_ = -1;
    for (const GainQStart& s : gainQStarts_)
        changeParameter(L::bandParameterIndex(s.band, other), kEnd, 0.0f);
    gainQStarts_.clear();
}

// Display events and selection changes all end in selectionChanged.
void VireoInterface::displaySelectionChanged() {
    selectionChanged();
}

void VireoInterface::activeBandChanged() {
    selectionChanged();
}

void VireoInterface::selectionChanged() {
    if (!bandControls_) return;
    const std::vector<int> selected = selectedBands();
    const int active = activeBand();
    // The active band binds the controls when it is in use, otherwise the first selected band
    // does; with neither, the controls are unbound (-1).
    int bound = active >= 0 && bandInUse(active) ? active : -1;
    if (bound < 0 && !selected.empty()) bound = selected.front();
    bandControls_->bindBand(bound, selected);

    // Several selected bands tint the controls neutrally; a single band tints them in its own
    // colour.
    if (bound >= 0)
        bandControls_->setTintColour(selected.size() > 1 ? VireoLayout::kNeutralTint
                                                         : VireoLayout::bandColour(bound));
    placeBandControls(true);
    // The controls stay hidden while an EQ match mode is on.
    bandControls_->show(bound >= 0 && eqMatchMode_ == 0);
    // restoreEditorState sets restoring_ so that replaying the stored record does not store it
    // again.
    if (!restoring_) storeEditorState();
}

void VireoInterface::placeBandControls(bool animate) {
    if (!bandControls_) return;
    const std::vector<int> selected = selectedBands();
    float left = bandControls_->left();
    // The controls centre on the mean handle x of the selected bands, within the width left beside
    // the meter; with nothing selected they keep their left and only their top is updated.
    if (!selected.empty()) {
        float sum = 0.0f;
        for (int b : selected)
            sum += handleX(b);
        const float usable = root().width() - (outputMeterShown() ? 28.0f : 0.0f);
        left = BandControlsContainer::wantedLeft(sum / float(selected.size()), usable);
    }
    // Rounded so that the controls sit on whole pixels.
    bandControls_->place(std::round(left), panelTop(), animate);
}

// --- editor state ----------------------------------------------------------------------------------------

std::vector<uint8_t> VireoInterface::editorState() const {
    // Bytes 0..3 hold the active band as an int32 in the machine's byte order, then one byte per
    // band (1 for selected) from byte 4; the rest stays 0.
    std::vector<uint8_t> state(kEditorStateSize, 0);
    const int32_t active = activeBand();
    std::memcpy(state.data(), &active, sizeof(active));
    for (int b = 0; b < kBandCount; ++b)
        state[size_t(4 + b)] = bandSelected(b) ? 1 : 0;
    return state;
}

void VireoInterface::restoreEditorState(const std::vector<uint8_t>& state) {
    // Anything but a whole record leaves the selection empty.
    if (state.size() != kEditorStateSize) return;
    int32_t active = -1;
    std::memcpy(&active, state.data(), sizeof(active));
    restoring_ = true;
    for (int b = 0; b < kBandCount; ++b)
        setBandSelected(b, state[size_t(4 + b)] != 0);
    // An active band out of range becomes -1.
    setActiveBand(active >= 0 && active < kBandCount ? active : -1);
    // One rebinding after all flags are set, rather than one per band.
    activeBandChanged();
    restoring_ = false;
}

void VireoInterface::storeEditorState() {
    // The selection is kept in the plugin's editor list, which the constructor reads back.
    plugin_.editorList() = editorState();
}

void VireoInterface::pluginNotification(int32_t code, int32_t argument) {
    MorvekPluginInterface::pluginNotification(code, argument);
    // Only channel layout changes are handled here, and none after close has begun.
    if (code == GenericPlugin::kChannelLayoutChanged && !closing_) channelLayoutChanged();
}

void VireoInterface::channelLayoutChanged() {
    const bool mono = plugin_.channelLayout() == 0;
    if (analysis_) analysis_->refreshLevelSources();
    if (eq_) eq_->setChannelCount(mono ? 1 : 2);
    if (meterDisplay_) {
        meterDisplay_->setChannelCount(mono ? 1 : 2);
        // In mono the second bar loses its source.
        for (int c = 0; c < 2; ++c)
            meterDisplay_->setSource(c, c < (mono ? 1 : 2) ? plugin_.levelSource(c, 0) : nullptr);
    }
    // Mid/side follows the channel mode parameter, on at 0.5 and above.
    if (bandControls_)
        bandControls_->setChannels(mono, plugin_.parameterAt(L::kChannelMode)->currentPlain() >= 0.5f);
}

void VireoInterface::editorStateRestored() {
    restoreEditorState(plugin_.editorList());
}

// --- parameters and settings -----------------------------------------------------------------------------

std::string VireoInterface::outputButtonText() const {
    const AbstractPluginParameter* level = plugin_.parameterAt(L::kOutputLevel);
    const AbstractPluginParameter* pan = plugin_.parameterAt(L::kOutputPan);
    // Pan shows as a rounded percentage of its plain value: -0.25 gives -25.
    const int percent = int(std::lround(pan->currentPlain() * 100.0f));
    return level->formatShortText(level->currentPlain(), 8) + " " + std::to_string(percent) + " dB";
}

void VireoInterface::refreshAnalyzerButton() {
    if (!analyzerButton_) return;
    gui::Button::Style style = analyzerButton_->style();
    // Spectrum Grab takes precedence over freeze; with neither on, the bar's normal background
    // returns.
    const bool grab = eq_ && eq_->spectrumGrabMode() == EQController::kGrabActive;
    const bool frozen = plugin_.parameterAt(L::kAnalyzerFreeze)->currentPlain() >= 0.5f;
    style.background = grab ? kGrabHighlight : frozen ? kFreezeHighlight : barButtonStyle("").background;
    analyzerButton_->setStyle(style);
}

void VireoInterface::productParameterChanged(int index) {
    // A negative index means that every parameter changed.
    const bool all = index < 0;
    // The turned knob's own parameter moved: the other one of every selected Bell follows.
    if (gainQSlot_ >= 0 && bandControls_ && bandControls_->boundBand() >= 0 &&
        index == L::bandParameterIndex(bandControls_->boundBand(),
                                       gainQSlot_ == BandControlsContainer::kGain ? L::kBandGain : L::kBandQ))
        applyGainQTurn();
    if (eq_) {
        // The display gets every change first, and the display properties derived from parameters
        // follow.
        eq_->parameterChanged(index);
        if (all || index == L::kSpectrumGrab)
            eq_->spectrumGrabAllowed.assign(plugin_.parameterAt(L::kSpectrumGrab)->currentPlain() >= 0.5f);
        if (all || index == L::kChannelMode)
            eq_->channelMode.assign(plugin_.parameterAt(L::kChannelMode)->currentPlain() >= 0.5f ? 1 : 0);
        if (all || index == L::kGainScale)
            eq_->gainScale.assign(plugin_.parameterAt(L::kGainScale)->currentPlain());
    }
    if (all || index == L::kOutputLevel || index == L::kOutputPan) {
        if (outputButton_) outputButton_->text.assign(outputButtonText());
    }
    if (all || index == L::kSpectrumGrab || index == L::kAnalyzerFreeze) refreshAnalyzerButton();
    if (all || index == L::kChannelMode) {
        const bool midSide = plugin_.parameterAt(L::kChannelMode)->currentPlain() >= 0.5f;
        if (bandControls_) bandControls_->setChannels(plugin_.channelLayout() == 0, midSide);
    }
    // The analyzer range changes the layout.
    if (all || index == L::kAnalyzerRange) relayout();
    // Analyzer settings are applied for every index from the pre show switch through the display
    // range, so the parameters handled there have to lie in that index range.
    if (all || (index >= L::kAnalyzerShowPreProcessing && index <= L::kDisplayRange))
        applyAnalyzerSettings(index);
    // Band parameters take the lowest indices, kParametersPerBand per band, so index /
    // kParametersPerBand is the band number; the piano repaints for any of them.
    if (pianoDisplay_ && (all || index < L::kBandCount * L::kParametersPerBand)) pianoDisplay_->repaint();
    // The controls are rebound only for a selected band's parameters, for example when that band
    // becomes unused.
    if (all || index < L::kBandCount * L::kParametersPerBand) {
        // The controls follow moved bands, and leave bands that became unused.
        if (all || bandSelected(index / L::kParametersPerBand)) selectionChanged();
    }
}

bool VireoInterface::pianoRollShown() const {
    // Without product settings the piano roll counts as hidden, the meter as shown and gain-Q
    // interaction as off.
    auto* s = dynamic_cast<VireoPlugin::VireoSettings*>(plugin_.settings());
    return s && s->pianoRoll.value();
}

bool VireoInterface::outputMeterShown() const {
    auto* s = dynamic_cast<VireoPlugin::VireoSettings*>(plugin_.settings());
    return !s || s->showOutputLevelMeter.value();
}

bool VireoInterface::gainQInteraction() const {
    auto* s = dynamic_cast<VireoPlugin::VireoSettings*>(plugin_.settings());
    return s && s->gainQInteraction.value();
}

// The setting, the display, the button and the layout change together; relayout shows or hides the
// piano and moves the display's bottom edge.
void VireoInterface::setPianoRoll(bool on) {
    if (auto* s = dynamic_cast<VireoPlugin::VireoSettings*>(plugin_.settings())) s->pianoRoll.assign(on);
    if (eq_) eq_->pianoRollShown.assign(on);
    if (pianoButton_) {
        pianoButton_->value.assign(on ? 1 : 0);
        pianoButton_->setIcon(image(on ? "IconPianoOn.png" : "IconPiano.png"));
    }
    relayout();
}

void VireoInterface::setOutputMeterShown(bool on) {
    if (auto* s = dynamic_cast<VireoPlugin::VireoSettings*>(plugin_.settings()))
        s->showOutputLevelMeter.assign(on);
    if (meterButton_) meterButton_->value.assign(on ? 1 : 0);
    relayout();
}

void VireoInterface::setGainQInteraction(bool on) {
    // Keeps the setting, the band controls' button and the display in step; displayGainQToggled
    // carries a change made in the display back here.
    if (auto* s = dynamic_cast<VireoPlugin::VireoSettings*>(plugin_.settings()))
        s->gainQInteraction.assign(on);
    if (bandControls_ && bandControls_->gainQButton()) bandControls_->gainQButton()->value.assign(on ? 1 : 0);
    if (eq_) eq_->gainQInteraction.assign(on);
}

void VireoInterface::displayGainQToggled() {
    if (eq_) setGainQInteraction(eq_->gainQInteraction.value());
}

void VireoInterface::setEqMatchMode(int mode) {
    // Modes outside 0..2 are clamped. Plotters 1 and 2 (input and reference) accumulate while any
    // mode is on; mode 2 stops their recording, and mode 0 returns them to live.
    eqMatchMode_ = std::clamp(mode, 0, 2);
    if (eq_) eq_->eqMatchMode.assign(eqMatchMode_);
    // While matching, the input and reference spectra accumulate; once matched they stay fixed.
    if (eqDisplay_)
        for (int i = 1; i < std::min(eqDisplay_->plotterCount(), 3); ++i) {
            SpectrumPresenter& presenter = eqDisplay_->plotter(i).presenter();
            presenter.accumulate.assign(eqMatchMode_ != 0);
            if (eqMatchMode_ == 2) presenter.live.assign(false);
            if (eqMatchMode_ == 0) presenter.live.assign(true);
        }
    // Plotter visibility depends on the match mode, so every analyzer setting is applied again.
    applyAnalyzerSettings(-1);
    if (eqMatchButton_) eqMatchButton_->value.assign(eqMatchMode_ != 0 ? 1 : 0);
    if (eqMatchPanel_) eqMatchPanel_->refresh();
    // Rebinds the band controls and shows or hides them for the new mode.
    selectionChanged();
}

// --- options ---------------------------------------------------------------------------------------------

void VireoInterface::addProductHelpItems(EditorMenuItem& menu) {
    auto* shared = dynamic_cast<VireoPlugin::VireoSharedSettings*>(plugin_.sharedSettings());
    // Nothing is added without shared settings.
    if (shared == nullptr) return;
    // Each command flips its shared setting and mirrors it into the display; the third argument
    // passes the setting's state at the time the menu is built.
    menu.items.push_back(EditorMenuItem::command(
        "Show Frequency On Hover",
        [this, shared] {
            shared->showMouseFrequency.assign(!shared->showMouseFrequency.value());
            if (eq_) eq_->showFrequencyOnHover.assign(shared->showMouseFrequency.value());
        },
        shared->showMouseFrequency.value()));
    menu.items.push_back(EditorMenuItem::command(
        "Auto-Adjust Display Range",
        [this, shared] {
            shared->autoAdjustDisplayRange.assign(!shared->autoAdjustDisplayRange.value());
            if (eq_) eq_->autoAdjustDisplayRange.assign(shared->autoAdjustDisplayRange.value());
        },
        shared->autoAdjustDisplayRange.value()));
}

std::unique_ptr<GenericPluginInterface>
createPluginInterface(GenericPlugin& model, gui::UserInterface& ui,
                      GenericPluginInterface::InterfaceListener* listener) {
    // Returns null for a model that is not a VireoPlugin.
    auto* plugin = dynamic_cast<VireoPlugin*>(&model);
    if (plugin == nullptr) return nullptr;
    return std::make_unique<VireoInterface>(*plugin, ui, listener);
}

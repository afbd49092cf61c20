/*
 * The EQ Match panel: pure rules that turn the analysis state into a status message and write
 * engine results into band parameters, plus the widget that shows them and drives the host. The
 * panel is visible only while the host's EQ match mode is 1 (analysing) or 2 (matched); Match
 * moves it to 2, Analyze back to 1, and Finish or Cancel to 0. Button handlers change host state
 * or the panel's reference fields, and then call refresh, which recomputes the status, labels,
 * icons and button states. In mode 2, each change of the band count calls apply, which passes the
 * engine results and the matched band list to applyResults inside one parameter change group.
 */
#include "editor/EQMatchPanel.h"

#include "dsp/VireoParameterLayout.h"
#include "framework/AbstractPluginParameter.h"
#include "framework/GenericPlugin.h"
#include "product/VireoTypes.h"

#include <algorithm>
#include <cmath>

namespace {

// The shared tail of every "is analyzing" message, which tells the user that recording can
// continue before Match.
constexpr const char* kKeepAnalysing =
    "You can freely stop and restart the analysis. Click Match when ready.";

// The search resumes after the inserted text, so text that the replacement itself brings in is
// never scanned again.
void replaceAll(std::string& s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// Shorthand for the parameter index of one attribute of one band.
int bandIndex(int band, VireoParameterLayout::BandParameter which) {
    return VireoParameterLayout::bandParameterIndex(band, which);
}

} // namespace

// --- rules ---------------------------------------------------------------------------------------------

VireoInterface::EQMatchPanel::Status VireoInterface::EQMatchPanel::statusFor(const StatusInputs& in) {
    // Mode 2 (after Match) overrides the reference type: only the band slider and Finish matter
    // then.
    if (in.mode == 2)
        return {"Drag the slider to adjust the number of bands used to approximate the measured difference "
                "curve. Click Finish when ready.",
                false};
    // The second member of each returned status is the warning flag, which refresh shows as "!" in
    // orange instead of "i".
    switch (in.reference) {
    // A saved reference already has its spectrum from the file, so only the input data decides the
    // message.
    case kSavedReference:
        if (in.inputData)
            return {std::string("EQ Match is analyzing the input signal. ") + kKeepAnalysing, false};
        return {"Run audio through the plug-in to use as the input signal, so EQ Match can compare it to the "
                "loaded reference spectrum.",
                false};
    // Input as reference: both spectra come from the main input at different moments, and the text
    // is built with $this and $other placeholders.
    case kInputReference: {
        std::string text;
        // While the reference is recording, the roles swap. Example: reference recording with data
        // and no input data gives "EQ Match is analyzing the reference signal. When ready, click
        // the input record button…".
        const bool swap = in.referenceRecording;
        const bool thisData = swap ? in.referenceData : in.inputData;
        const bool otherData = swap ? in.inputData : in.referenceData;
        std::string self = swap ? "reference" : "input", other = swap ? "input" : "reference";
        if (in.inputRecording || in.referenceRecording) {
            if (thisData)
                text =
                    std::string("EQ Match is analyzing the $this signal. ") +
                    (otherData ? kKeepAnalysing
                               : "When ready, click the $other record button to start analyzing the $other "
                                 "signal.");
            else
                text = "Run audio through the plug-in to use as the $this signal.";
        } else if (in.inputData != in.referenceData) {
            // When nothing is recording and exactly one side has data, $this names the side still
            // missing: with input data only, it names the reference.
            self = in.inputData ? "reference" : "input";
            other = in.inputData ? "input" : "reference";
            text = "Click the $this record button to start analyzing the $this signal.";
        } else {
            // Reached when neither side has data or both have it; only the second case offers
            // Match.
            text = "Click the input or reference record button to start analysis.";
            if (in.inputData && in.referenceData) text += " Or click Match when ready.";
        }
        // Substitution runs once here, so every branch above can use the placeholders.
        replaceAll(text, "$this", self);
        replaceAll(text, "$other", other);
        return {text, false};
    }
    case kSideChainReference:
        // Without input, the message is a warning because the plug-in or the side chain may not be
        // connected.
        if (!in.inputData)
            return {
                "Run audio through the plug-in to start EQ Match, and make sure that the plug-in and side "
                "chain inputs are connected and receiving audio.",
                true};
        if (in.referenceData)
            return {std::string("EQ Match is analyzing the input and side chain signal. ") + kKeepAnalysing,
                    false};
        return {"EQ Match is analyzing the input signal. Make sure the side chain is connected and receiving "
                "audio to use it as the reference signal.",
                false};
    // No reference falls through to the mode checks below the switch.
    case kNoReference:
        break;
    }
    // Mode 1 with no reference: input analysis runs, but Match still needs a reference.
    if (in.mode == 1)
        return {"EQ Match is analyzing the input signal. Click the Reference button to choose the reference "
                "spectrum to use.",
                false};
    // This is a warning: there is no reference and not enough input data yet.
    if (!in.inputData)
        return {
            "To start EQ Match, first run audio through the plug-in to use as the input signal, or to save "
            "as a future reference spectrum.",
            true};
    return {"Click the Reference button to choose a reference spectrum, or save the input signal as a future "
            "reference spectrum.",
            false};
}

// Match needs the analysing mode, a chosen reference and enough measurements on both sides (see
// statusInputs).
bool VireoInterface::EQMatchPanel::matchPossible(const StatusInputs& in) {
    return in.mode == 1 && in.reference != kNoReference && in.inputData && in.referenceData;
}

// Writes the first k results into the bands listed in matchedBands, in order, and extends the list
// with free bands when needed. Example: 5 results and wanted 8 give k = 5 and the limited colour;
// a list of 3 bands gains 2 more. Bands listed beyond the written count return to Unused.
VireoInterface::EQMatchPanel::Applied
VireoInterface::EQMatchPanel::applyResults(const std::vector<EQMatchEngine::Prototype>& results, int wanted,
                                           std::vector<int>& matchedBands, const BandAccess& access) {
    using L = VireoParameterLayout;
    Applied out;
    // A negative wanted count is treated as 0, which clears every matched band.
    int k = std::max(wanted, 0);
    out.labelColour = kLabelNormal;
    if (k > int(results.size())) {
        k = int(results.size());
        out.labelColour = kLabelLimited;
    }
    out.count = k;
    const float unused = float(ItemEnableState::Unused);
    int written = 0;
    for (int i = 0; i < k; ++i) {
        // Bands from earlier calls are reused in the same order, so moving the slider keeps the
        // same band for each result.
        if (int(matchedBands.size()) <= i) {
            int free = -1;
            // Takes the lowest-numbered band whose state parameter reads Unused.
            for (int band = 0; band < L::kBandCount && free < 0; ++band)
                if (access.get(bandIndex(band, L::kBandState)) == unused) free = band;
            if (free < 0) {
                // Without a free band the loop stops early; the label colour signals this, and
                // later results are not written.
                out.labelColour = kLabelNoBands;
                break;
            }
            matchedBands.push_back(free);
        }
        const int band = matchedBands[size_t(i)];
        const EQMatchEngine::BandSettings s = EQMatchEngine::toBandSettings(results[size_t(i)]);
        access.set(bandIndex(band, L::kBandState), float(ItemEnableState::Enabled));
        access.set(bandIndex(band, L::kBandShape), float(s.shapeIndex));
        access.set(bandIndex(band, L::kBandSlope), float(s.slopeIndex));
        access.set(bandIndex(band, L::kBandFrequency), s.frequencyPlain());
        access.set(bandIndex(band, L::kBandGain), s.gainDb);
        access.set(bandIndex(band, L::kBandQ), s.qPlain());
        // Every band written by the match is given Stereo placement.
        access.set(bandIndex(band, L::kBandStereoPlacement), float(StereoPlacement::Stereo));
        ++written;
    }
    // Bands beyond the wanted count go back to unused.
    while (int(matchedBands.size()) > written) {
        // Releases from the back, so the bands that remain keep their positions as results
        // 0..written-1.
        access.set(bandIndex(matchedBands.back(), L::kBandState), unused);
        matchedBands.pop_back();
    }
    return out;
}

// --- panel ---------------------------------------------------------------------------------------------

#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/Switch.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLibrary.h"

namespace {

// Adapts a callable with no arguments to a NotifyEvent handler; the event's void* argument is
// ignored.
template <class F> void onEvent(NotifyEvent& event, F f) {
    auto call = [f = std::move(f)](void*) { f(); };
    event.add(std::make_unique<NotifyEvent::HandlerImplFunc<decltype(call)>>(std::move(call)));
}

constexpr const char* kSpectrumType = "Spectrum";
constexpr const char* kNoSavedText = "(No Saved Reference Spectrums)";
constexpr gui::Color kStatusText(200, 198, 206);
constexpr gui::Color kWarningText(243, 175, 68);

// Null when no preset library is current; every caller checks for this.
PresetManager* spectrumManager() {
    PresetLibrary* library = PresetLibrary::current();
    return library ? library->componentManager(kSpectrumType) : nullptr;
}

std::string spectrumExtension() {
    PresetManager* m = spectrumManager();
    // Falls back to the ".spectrum" extension when no manager exists.
    return m ? m->extension() : std::string(".spectrum");
}

// Strips the directory (either slash kind) and the last extension. Example:
// "/a/Drums.mix.spectrum" gives "Drums.mix"; a name that starts with its only dot, such as
// ".spectrum", is kept whole.
std::string fileStem(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

const char* const VireoInterface::EQMatchPanel::kInputRecordHint =
    "Use the Input Record button to control whether the plug-in listens to the main input signal or ignores "
    "it at the moment. Stop it to keep the input spectrum recorded so far.";
const char* const VireoInterface::EQMatchPanel::kReferenceRecordHint =
    "Use the Reference Record button to control whether the plug-in listens to the reference signal or "
    "ignores it at the moment.";
const char* const VireoInterface::EQMatchPanel::kReferenceHint =
    "Click the Reference button to choose the type of reference signal used by EQ Match: the input recorded "
    "at another moment, the side chain, or a saved reference spectrum.";
const char* const VireoInterface::EQMatchPanel::kMatchHint =
    "After you have analyzed the input signal and have chosen a reference, click the Match button to compute "
    "the bands that make the input sound like the reference.";
const char* const VireoInterface::EQMatchPanel::kAnalyzeHint =
    "Click the Analyze button to return to the previous analyze phase, and re-analyze the input and "
    "side-chain signals.";
const char* const VireoInterface::EQMatchPanel::kFinishHint =
    "Click the Finish button to approve the curves added by the EQ Match engine and close the EQ Match "
    "panel. The bands stay and can be edited like any other.";
const char* const VireoInterface::EQMatchPanel::kSliderHint =
    "Drag the Match slider to adjust the number of bands that will be used to match the measured spectrum "
    "difference. Fewer bands give a broader match, more bands a closer one.";
const char* const VireoInterface::EQMatchPanel::kCancelHint =
    "Click the Cancel button to exit EQ Match mode right away without making changes. Bands added by the "
    "match are removed again.";

// build must run before loadImages, because loadImages sets icons on the buttons that build
// creates; the panel starts hidden until refresh sees mode 1 or 2.
VireoInterface::EQMatchPanel::EQMatchPanel(gui::UserInterface& ui, VireoInterface& window, Host& host)
    : gui::Image(ui), window_(window), host_(host) {
    setSize(kWidth, kHeight);
    hitThreshold.assign(128);
    build();
    loadImages();
    visible.assign(false);
}

VireoInterface::EQMatchPanel::~EQMatchPanel() = default;

void VireoInterface::EQMatchPanel::build() {
    labels_ = create<gui::Image>();
    labels_->setBounds(0.0f, 0.0f, kWidth, kHeight);
    labels_->enabled.assign(false);

    // Creates a bar button 20 pixels high; buttons given empty text get an icon or fallback text
    // from loadImages.
    auto button = [this](const std::string& text, const char* hint, float l, float t, float w) {
        gui::Button* b = window_.createBarButton(*this, "", text, hint);
        b->setBounds(l, t, w, 20.0f);
        return b;
    };
    inputRecord_ = button("", kInputRecordHint, 16.0f, 18.0f, 24.0f);
    auto* inputLabel = create<gui::Label>();
    inputLabel->text.assign("Input");
    inputLabel->textColour.assign(kStatusText);
    inputLabel->setBounds(46.0f, 18.0f, 100.0f, 20.0f);
    inputLabel->enabled.assign(false);
    referenceRecord_ = button("", kReferenceRecordHint, 16.0f, 50.0f, 24.0f);
    referenceButton_ = button("(Reference)", kReferenceHint, 46.0f, 50.0f, 106.0f);

    matchButton_ = button("Match >", kMatchHint, 172.0f, 18.0f, 72.0f);
    analyzeButton_ = button("< Analyze", kAnalyzeHint, 250.0f, 18.0f, 72.0f);
    slider_ = create<gui::Switch>();
    slider_->setBounds(172.0f, 52.0f, 114.0f, 16.0f);
    // The 0..24 range matches the clamp in setBandCount.
    slider_->minimum.assign(0);
    slider_->maximum.assign(24);
    slider_->hintText.assign(kSliderHint);
    countLabel_ = create<gui::Label>();
    countLabel_->setBounds(290.0f, 50.0f, 32.0f, 20.0f);
    countLabel_->alignment.assign(gui::Alignment::Center);
    countLabel_->textColour.assign(kLabelNormal);
    countLabel_->enabled.assign(false);

    finishButton_ = button("Finish", kFinishHint, 342.0f, 18.0f, 72.0f);
    cancelButton_ = button("", kCancelHint, 420.0f, 18.0f, 24.0f);

    statusIcon_ = create<gui::Label>();
    statusIcon_->setBounds(16.0f, 89.0f, 16.0f, 20.0f);
    statusIcon_->alignment.assign(gui::Alignment::Center);
    statusIcon_->bold.assign(true);
    statusIcon_->enabled.assign(false);
    // A two-line label whose lines refresh fills after splitting the status text.
    statusLabel_ = create<gui::MultiLabel>(2);
    statusLabel_->setBounds(34.0f, 88.0f, 412.0f, 22.0f);
    statusLabel_->textColour.assign(kStatusText);
    statusLabel_->fontSize.assign(7.0f);
    statusLabel_->enabled.assign(false);

    onEvent(inputRecord_->Clicked, [this] { toggleRecording(kInput); });
    onEvent(referenceRecord_->Clicked, [this] { toggleRecording(kReference); });
    onEvent(referenceButton_->Clicked,
            [this] { window_.showMenu(referenceMenu(), referenceButton_->rectInRoot()); });
    onEvent(matchButton_->Clicked, [this] { match(); });
    onEvent(analyzeButton_->Clicked, [this] { analyze(); });
    onEvent(finishButton_->Clicked, [this] { finish(); });
    onEvent(cancelButton_->Clicked, [this] { cancel(); });
    // Reacts only when the value differs from bandCount_, so the slider value that setBandCount
    // assigns itself does not trigger a second apply.
    onEvent(slider_->Changed, [this] {
        if (slider_->value.value() != bandCount_) setBandCount(slider_->value.value());
    });
}

// Every image has a fallback: the background becomes a translucent solid colour, and each icon
// becomes text. The record icons follow the host's current recording state, so refresh calls this
// again each time.
void VireoInterface::EQMatchPanel::loadImages() {
    gui::BitmapRef background = window_.image("EQMatchBackground.png");
    setImage(background);
    backgroundColour.assign(background ? gui::Color(0, 0, 0, 0) : gui::Color(36, 37, 43, 245));
    labels_->setImage(window_.image("EQMatchLabels.png"));
    auto icon = [this](gui::Button* b, const char* name, const char* fallback) {
        gui::BitmapRef bitmap = window_.image(name);
        b->setIcon(bitmap);
        b->text.assign(bitmap ? std::string() : fallback);
    };
    // The record buttons show a pause icon (or "||") while recording, and a record icon (or "o")
    // otherwise.
    icon(inputRecord_, host_.recording(kInput) ? "IconPause.png" : "IconRecord.png",
         host_.recording(kInput) ? "||" : "o");
    icon(referenceRecord_, host_.recording(kReference) ? "IconPause.png" : "IconRecord.png",
         host_.recording(kReference) ? "||" : "o");
    icon(cancelButton_, "IconDelete.png", "X");
}

// Data counts as present only from kMinimumMeasurements on. Reference data is always false with no
// reference, and reference recording counts only when the input is the reference.
VireoInterface::EQMatchPanel::StatusInputs VireoInterface::EQMatchPanel::statusInputs() const {
    StatusInputs in;
    in.mode = host_.eqMatchMode();
    in.reference = reference_;
    in.inputData = host_.measurementCount(kInput) >= kMinimumMeasurements;
    in.referenceData =
        reference_ != kNoReference && host_.measurementCount(kReference) >= kMinimumMeasurements;
    in.inputRecording = host_.recording(kInput);
    in.referenceRecording = reference_ == kInputReference && host_.recording(kReference);
    return in;
}

void VireoInterface::EQMatchPanel::refresh() {
    const int mode = host_.eqMatchMode();
    visible.assign(mode == 1 || mode == 2);
    // In mode 0 the panel is hidden and nothing else is updated.
    if (mode == 0) return;
    const StatusInputs in = statusInputs();
    status_ = statusFor(in);
    // Two lines, broken at the space nearest the middle.
    size_t cut = std::string::npos;
    if (status_.text.size() > 80) {
        const size_t middle = status_.text.size() / 2;
        const size_t before = status_.text.rfind(' ', middle), after = status_.text.find(' ', middle);
        cut = before == std::string::npos                                       ? after
              : after == std::string::npos || middle - before <= after - middle ? before
                                                                                : after;
    }
    statusLabel_->setLine(0, cut == std::string::npos ? status_.text : status_.text.substr(0, cut));
    statusLabel_->setLine(1, cut == std::string::npos ? std::string() : status_.text.substr(cut + 1));
    statusIcon_->text.assign(status_.warning ? "!" : "i");
    statusIcon_->textColour.assign(status_.warning ? kWarningText : gui::Color(48, 157, 251));
    // Match is dimmed to half opacity and made inactive whenever matchPossible is false.
    matchButton_->opacity.assign(matchPossible(in) ? 255 : 128);
    matchButton_->active.assign(matchPossible(in));
    analyzeButton_->active.assign(mode == 2);
    slider_->enabled.assign(mode == 2);
    // Reference recording only applies to the input and side chain references; a saved spectrum is
    // not recorded.
    referenceRecord_->active.assign(reference_ == kInputReference || reference_ == kSideChainReference);
    std::string name = "(Reference)";
    if (reference_ == kInputReference) name = "Input";
    if (reference_ == kSideChainReference) name = "Side Chain";
    // A saved reference shows its file name without directory or extension.
    if (reference_ == kSavedReference) name = referenceName_;
    referenceButton_->text.assign(name);
    loadImages();
}

// Switching to any type other than a saved spectrum drops the shown name. referencePath_ stays,
// but it only marks a menu entry while the reference is saved.
void VireoInterface::EQMatchPanel::setReferenceType(ReferenceType type) {
    reference_ = type;
    if (type != kSavedReference) referenceName_.clear();
    host_.referenceTypeChanged(type);
    refresh();
}

// Builds the reference menu: the two live sources, then one entry per saved spectrum, then the
// save command. The current choice is checked.
EditorMenuItem VireoInterface::EQMatchPanel::referenceMenu() {
    EditorMenuItem menu{"Reference Spectrum"};
    menu.items.push_back(EditorMenuItem::command(
        "Input", [this] { setReferenceType(kInputReference); }, reference_ == kInputReference));
    menu.items.push_back(EditorMenuItem::command(
        "Side Chain", [this] { setReferenceType(kSideChainReference); }, reference_ == kSideChainReference));
    menu.items.push_back(EditorMenuItem::separator());
    bool any = false;
    if (PresetManager* manager = spectrumManager()) {
        for (const PresetEntry* entry : manager->flatten()) {
            const std::string path = entry->path;
            // The path is captured by value, so the command still has it after this loop's string
            // is gone.
            menu.items.push_back(EditorMenuItem::command(
                entry->name, [this, path] { loadReference(path); },
                reference_ == kSavedReference && referencePath_ == path));
            menu.items.back().presetPath = path;
            any = true;
        }
    }
    // A placeholder entry with no command stands in for an empty list.
    if (!any) menu.items.push_back(EditorMenuItem::command(kNoSavedText, {}, false, false));
    menu.items.push_back(EditorMenuItem::separator());
    menu.items.push_back(
        EditorMenuItem::command("Save Input As Reference Spectrum", [this] { saveInputAsReference(); }));
    return menu;
}

// Refuses to save until the input has enough measurements. It then asks for a path in the spectrum
// manager's folder, adds the extension if it is missing, and rescans so the new file appears in
// the menu.
void VireoInterface::EQMatchPanel::saveInputAsReference() {
    if (host_.measurementCount(kInput) < kMinimumMeasurements) {
        window_.message(
            "There is no input spectrum to save. Run audio through the plug-in first to build up an "
            "input spectrum.");
        return;
    }
    const std::string extension = spectrumExtension();
    const std::string filter =
        "Reference Spectrums (*" + extension + ")|*" + extension + "|All Files (*.*)|*.*";
    PresetManager* manager = spectrumManager();
    std::optional<std::string> path = window_.runFileDialog(
        true, "Reference Spectrum", filter, extension.substr(1), manager ? manager->path() : std::string());
    if (!path) return;
    // Appends the extension unless the path already ends with it exactly, case included. Example:
    // "Drums" becomes "Drums.spectrum".
    if (path->size() < extension.size() ||
        path->compare(path->size() - extension.size(), extension.size(), extension) != 0)
        *path += extension;
    if (!host_.saveInputSpectrum(*path)) {
        window_.message(
            "An error occurred while saving the reference spectrum. Please check that the file is "
            "writable:\n" +
            *path);
        return;
    }
    if (manager) manager->rescanRoot();
}

// The panel's reference state changes only after the host has loaded the file, so a failed load
// leaves the previous reference in place.
bool VireoInterface::EQMatchPanel::loadReference(const std::string& path) {
    if (!host_.loadReferenceSpectrum(path)) {
        window_.message("Unable to load reference spectrum:\n" + path);
        return false;
    }
    referencePath_ = path;
    reference_ = kSavedReference;
    referenceName_ = fileStem(path);
    host_.referenceTypeChanged(kSavedReference);
    refresh();
    return true;
}

void VireoInterface::EQMatchPanel::toggleRecording(Source source) {
    const bool on = !host_.recording(source);
    host_.setRecording(source, on);
    // With the input as reference, one recording at a time: both spectra come from the same signal.
    if (on && reference_ == kInputReference)
        host_.setRecording(source == kInput ? kReference : kInput, false);
    refresh();
}

// Runs only when matchPossible holds. It feeds the engine the host's grid and difference curve
// over 10 Hz to 30 kHz; if prepare fails, the mode stays at 1.
void VireoInterface::EQMatchPanel::match() {
    if (!matchPossible(statusInputs())) return;
    // The match starts with an empty band list, so applyResults takes bands from the Unused ones.
    matched_.clear();
    float bottom = 0.0f, top = 0.0f;
    host_.matchGrid(bottom, top);
    engine_.gridBottom.assign(bottom);
    engine_.gridTop.assign(top);
    engine_.lowerFrequency.assign(10.0f);
    engine_.upperFrequency.assign(30000.0f);
    const std::vector<float> curve = host_.matchDifference();
    if (!engine_.prepare(curve.data(), int(curve.size()), host_.matchSampleRate())) return;
    engine_.compute();
    host_.setEqMatchMode(2);
    bandCount_ = -1; // apply even when the count stays the same
    // The slider starts at every result the engine produced.
    setBandCount(int(engine_.results().size()));
}

// Returns to analysing and restarts the measurements only of the sources that are recording now.
void VireoInterface::EQMatchPanel::analyze() {
    host_.setEqMatchMode(1);
    for (Source s : {kInput, kReference})
        if (host_.recording(s)) host_.resetMeasurement(s);
    refresh();
}

void VireoInterface::EQMatchPanel::finish() {
    host_.setEqMatchMode(0);
    // Forgetting the matched bands leaves them as ordinary bands, and later applies no longer
    // touch them.
    matched_.clear();
    refresh();
}

void VireoInterface::EQMatchPanel::cancel() {
    // Forcing -1 makes setBandCount(0) apply even at count 0, which returns every matched band to
    // Unused before the mode is set to 0.
    bandCount_ = -1;
    setBandCount(0);
    host_.setEqMatchMode(0);
    refresh();
}

// The equality test runs before the clamp; the stored count is always in 0..24 and mirrored to the
// slider.
void VireoInterface::EQMatchPanel::setBandCount(int count) {
    if (count == bandCount_) return;
    bandCount_ = std::clamp(count, 0, 24);
    slider_->value.assign(bandCount_);
    apply();
}

// Outside mode 2 the wanted count is 0. Reads parameters as current plain values and writes
// through changeParameter, grouped into one change.
void VireoInterface::EQMatchPanel::apply() {
    const int wanted = host_.eqMatchMode() == 2 ? bandCount_ : 0;
    GenericPlugin& model = window_.model();
    BandAccess access{[&model](int i) { return model.parameterAt(i)->currentPlain(); },
                      [this](int i, float plain) { window_.changeParameter(i, kChange, plain); }};
    // The previous list is kept to find bands the call released, so the host can clear their
    // matched flag while the remaining bands are flagged.
    const std::vector<int> before = matched_;
    model.beginChangeGroup();
    const Applied applied = applyResults(engine_.results(), wanted, matched_, access);
    model.endChangeGroup();
    for (int band : before)
        if (std::find(matched_.begin(), matched_.end(), band) == matched_.end())
            host_.setMatchedBand(band, false);
    for (int band : matched_)
        host_.setMatchedBand(band, true);
    // The label shows the count applyResults reports, with its colour for the normal, limited or
    // no-free-band case.
    countLabel_->text.assign(std::to_string(applied.count));
    countLabel_->textColour.assign(applied.labelColour);
    refresh();
}

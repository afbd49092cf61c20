#pragma once
// The EQ match panel: shown while the EQ display is in EQ match mode 1 (analysing) or 2 (matching). It
// records the input and the reference spectrum, chooses the reference (the input recorded at another
// time, the side chain, or a saved reference spectrum), runs the match engine on the display's
// difference curve and writes the fitted bands into the model, as many as the slider asks for.
//
// The panel reaches the spectra and the display through its Host (the window), so it does not depend on
// how they are built. The rules (status text, applying results to bands) are static functions, tested
// on their own. Thread: editor.

#include "analysis/EQMatchEngine.h"
#include "editor/ComponentPresetHandler.h"
#include "editor/VireoInterface.h"
#include "gui/Image.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {
class Button;
class Label;
class MultiLabel;
class Switch;
} // namespace gui

class VireoInterface::EQMatchPanel : public gui::Image, public PresetListener {
public:
    enum ReferenceType : int {
        kNoReference = 0,
        kInputReference = 1,
        kSideChainReference = 2,
        kSavedReference = 3
    };
    enum Source : int { kInput = 0, kReference = 1 };
    static constexpr float kWidth = 460.0f, kHeight = 120.0f;
    // Help texts.
    static const char* const kInputRecordHint;
    static const char* const kReferenceRecordHint;
    static const char* const kReferenceHint;
    static const char* const kMatchHint;
    static const char* const kAnalyzeHint;
    static const char* const kFinishHint;
    static const char* const kSliderHint;
    static const char* const kCancelHint;
    // A spectrum has data once it holds this many measurements.
    static constexpr int kMinimumMeasurements = 9;

    // What the panel needs of the window.
    class Host {
    public:
        virtual ~Host() = default;
        virtual int eqMatchMode() const = 0;
        virtual void setEqMatchMode(int mode) = 0;
        virtual int measurementCount(Source source) const = 0;
        virtual bool recording(Source source) const = 0;
        virtual void setRecording(Source source, bool on) = 0;
        virtual void resetMeasurement(Source source) = 0;
        // The reference plotter follows the chosen type (input spectrum, side chain, loaded file).
        virtual void referenceTypeChanged(ReferenceType type) = 0;
        virtual bool saveInputSpectrum(const std::string& path) = 0;
        virtual bool loadReferenceSpectrum(const std::string& path) = 0;
        // The difference curve (dB per visible column), the frequency range it spans (log2 Hz) and the
        // spectrum's sample rate (Hz).
        virtual std::vector<float> matchDifference() const = 0;
        virtual void matchGrid(float& bottomOctave, float& topOctave) const = 0;
        virtual float matchSampleRate() const = 0;
        // A band was written by the match (true) or given back (false): the display leaves matched bands
        // out of the match curve.
        virtual void setMatchedBand(int band, bool matched) = 0;
    };

    // --- rules
    struct StatusInputs {
        int mode = 1;
        ReferenceType reference = kNoReference;
        bool inputData = false, referenceData = false;
        bool inputRecording = false, referenceRecording = false;
    };
    struct Status {
        std::string text;
        bool warning = false;
    };
    static Status statusFor(const StatusInputs& in);
    // Whether "Match >" can run (both spectra it compares have data).
    static bool matchPossible(const StatusInputs& in);

    // Applying k results to the bands: get/set a band parameter's plain value by model index.
    struct BandAccess {
        std::function<float(int index)> get;
        std::function<void(int index, float plain)> set;
    };
    struct Applied {
        int count = 0; // the count shown on the slider's label
        gui::Color labelColour;
    };
    static constexpr gui::Color kLabelNormal{243, 175, 68, 255};
    static constexpr gui::Color kLabelLimited{171, 166, 173, 255};
    static constexpr gui::Color kLabelNoBands{233, 77, 77, 255};
    // Writes results 0..k-1 into the bands of matchedBands (taking unused bands for new entries), then
    // frees the bands beyond k. Call inside one change group.
    static Applied applyResults(const std::vector<EQMatchEngine::Prototype>& results, int wanted,
                                std::vector<int>& matchedBands, const BandAccess& access);

    // --- panel
    EQMatchPanel(gui::UserInterface& ui, VireoInterface& window, Host& host);
    ~EQMatchPanel() override;

    ReferenceType referenceType() const noexcept { return reference_; }
    const std::string& referenceName() const noexcept { return referenceName_; }
    void setReferenceType(ReferenceType type);
    StatusInputs statusInputs() const;
    // The status line and the buttons follow the mode and the spectra (called on the window's tick).
    void refresh();
    // The reference menu (rebuilt on opening).
    EditorMenuItem referenceMenu();
    void saveInputAsReference();
    bool loadReference(const std::string& path);

    void toggleRecording(Source source);
    void match();
    void analyze();
    void finish();
    void cancel();
    // The slider's band count changed: the bands follow.
    void setBandCount(int count);
    int bandCount() const noexcept { return bandCount_; }
    const std::vector<int>& matchedBands() const noexcept { return matched_; }
    const EQMatchEngine& engine() const noexcept { return engine_; }
    const Status& status() const noexcept { return status_; }

    void presetListChanged() override {}

    gui::Button* matchButton() const noexcept { return matchButton_; }
    gui::Label* countLabel() const noexcept { return countLabel_; }

private:
    void build();
    void loadImages();
    void apply();

    VireoInterface& window_;
    Host& host_;
    EQMatchEngine engine_;
    ReferenceType reference_ = kNoReference;
    std::string referenceName_;
    std::string referencePath_;
    std::vector<int> matched_;
    int bandCount_ = 0;
    Status status_;

    gui::Image* labels_ = nullptr;
    gui::Button* inputRecord_ = nullptr;
    gui::Button* referenceRecord_ = nullptr;
    gui::Button* referenceButton_ = nullptr;
    gui::Button* matchButton_ = nullptr;
    gui::Button* analyzeButton_ = nullptr;
    gui::Button* finishButton_ = nullptr;
    gui::Button* cancelButton_ = nullptr;
    gui::Switch* slider_ = nullptr;

public:
    gui::Switch* slider() const noexcept { return slider_; }
    gui::Button* referenceButton() const noexcept { return referenceButton_; }

private:
    gui::Label* countLabel_ = nullptr;
    gui::MultiLabel* statusLabel_ = nullptr;
    gui::Label* statusIcon_ = nullptr;
};

#pragma once
// The equaliser's editor window: the family's window with the EQ display, the band controls that follow
// the band selection, the output meter, the piano roll, the bottom bar (processing, channel mode, the
// analyser and output buttons with their pop-up panels), the EQ match panel and the product's options.
// Panels are placed by one layout pass on every size change (VireoLayout). The active band and the band
// selection are kept with the instance (the editor state record) and restored when the window opens.
// Thread: editor.

#include "editor/MorvekPluginInterface.h"
#include "editor/VireoLayout.h"

#include <array>
#include <memory>
#include <vector>

class VireoPlugin;
class FrequencyGainDisplay;
class EQController;
class EQPianoDisplay;
class LevelMeterDisplay;
class LevelPeakLabel;
class EditorAnalysis;
namespace gui {
class Button;
class Image;
class Knob;
class Label;
class SelectButton;
class Timer;
class ToggleButton;
} // namespace gui

class VireoInterface : public MorvekPluginInterface {
public:
    class BandControlsContainer;
    class GainQKnob;
    class EQMatchPanel;
    // A panel that opens while the pointer rests on its trigger button and closes shortly after the
    // pointer has left both the button and the panel (checked every kCheckMs).
    class PopupPanel {
    public:
        static constexpr int kCheckMs = 150;
        static constexpr int kChecksBeforeClosing = 2;
        PopupPanel(gui::UserInterface& ui, gui::Control& trigger, gui::Control& panel);
        ~PopupPanel();
        void open();
        void close();
        bool isOpen() const;
        void check();

    private:
        gui::Control& trigger_;
        gui::Control& panel_;
        std::unique_ptr<gui::Timer> timer_;
        int misses_ = 0;
    };
    class MatchHost;

    static constexpr int kBandCount = 24;
    // The editor state record: a 32-bit active band index (-1 none) and 24 one-byte selection flags.
    static constexpr size_t kEditorStateSize = 28;
    // The "Analyzer" button's highlight while spectrum grab is on, and while the analyser is frozen.
    static constexpr gui::Color kGrabHighlight{162, 60, 209, 255};
    static constexpr gui::Color kFreezeHighlight{48, 157, 251, 255};

    VireoInterface(VireoPlugin& model, gui::UserInterface& ui, InterfaceListener* listener);
    ~VireoInterface() override;

    void close() override;
    // The model's notifications; a new channel layout reaches the meter, the display and the band controls.
    void pluginNotification(int32_t code, int32_t argument) override;

    VireoPlugin& plugin() const noexcept { return plugin_; }
    const VireoLayout& layout() const noexcept { return layout_; }
    // Places every panel for the window's size and the settings in force.
    void relayout();

    // --- band selection (the EQ display's, mirrored here while the display is not built)
    int activeBand() const noexcept;
    void setActiveBand(int band);
    bool bandSelected(int band) const noexcept;
    void setBandSelected(int band, bool on);
    std::vector<int> selectedBands() const;
    bool bandInUse(int band) const;
    // The x of a band's handle in window coordinates.
    float handleX(int band) const;
    // Steps the active band through the bands in use in frequency order (wrapping).
    void stepBand(int direction);
    void deleteSelectedBands();
    void splitSelectedBands();

    // --- editor state
    std::vector<uint8_t> editorState() const;
    void restoreEditorState(const std::vector<uint8_t>& state);

    // --- texts
    std::string outputButtonText() const;

    // --- panels (null until built)
    BandControlsContainer* bandControls() const noexcept { return bandControls_; }
    EQMatchPanel* eqMatchPanel() const noexcept { return eqMatchPanel_; }
    gui::Button* analyzerButton() const noexcept { return analyzerButton_; }
    gui::Button* outputButton() const noexcept { return outputButton_; }
    gui::Control* analyzerPanel() const noexcept { return analyzerPanel_; }
    gui::Control* outputPanel() const noexcept { return outputPanel_; }
    gui::Control* display() const noexcept { return display_; }
    FrequencyGainDisplay* eqDisplay() const noexcept { return eqDisplay_; }
    EQController* eqController() const noexcept { return eq_; }
    LevelMeterDisplay* meterDisplay() const noexcept { return meterDisplay_; }
    LevelPeakLabel* peakLabel() const noexcept { return peakLabel_; }
    EQPianoDisplay* pianoDisplay() const noexcept { return pianoDisplay_; }
    EditorAnalysis* analysis() const noexcept { return analysis_.get(); }
    gui::Control* meter() const noexcept { return meter_; }
    gui::Control* piano() const noexcept { return piano_; }
    gui::ToggleButton* pianoButton() const noexcept { return pianoButton_; }
    gui::ToggleButton* meterButton() const noexcept { return meterButton_; }
    gui::Button* eqMatchButton() const noexcept { return eqMatchButton_; }
    PopupPanel* analyzerPopup() const noexcept { return analyzerPopup_.get(); }
    PopupPanel* outputPopup() const noexcept { return outputPopup_.get(); }

    // --- settings switched from the window
    bool pianoRollShown() const;
    bool outputMeterShown() const;
    void setPianoRoll(bool on);
    void setOutputMeterShown(bool on);
    void setGainQInteraction(bool on);
    bool gainQInteraction() const;
    int eqMatchMode() const noexcept { return eqMatchMode_; }
    void setEqMatchMode(int mode);

    // Gain-Q interaction of the band controls' knobs (only Bells): the Q a gain implies and the gain a Q
    // implies, from the values at the start of the turn (Q as the Q parameter's 0..1 plain value).
    static float gainQInteractionQ(float gain, float gainStart, float qStart) noexcept;
    static float gainQInteractionGain(float q, float qStart, float gainStart) noexcept;

    // Help texts of the window's own controls.
    static const char* const kDeleteHint;
    static const char* const kSplitHint;
    static const char* const kStepHint;
    static const char* const kGainQHint;
    static const char* const kEQMatchHint;
    static const char* const kAnalyzerHint;
    static const char* const kOutputHint;
    static const char* const kMeterHint;
    static const char* const kPianoHint;

protected:
    std::string componentDisplaysText() const override { return "Show EQ Parameter Display"; }
    void addProductHelpItems(EditorMenuItem& menu) override;
    void buildBottomBar(gui::Control& parent) override;
    void productParameterChanged(int index) override;
    void editorStateRestored() override;
    // The bound control shows the host's mark, and so does the band handle of that parameter.
    void parameterIndicationChanged(int index) override;

private:
    void buildDisplay();
    void buildBandControls();
    void buildOutputPanel();
    void buildAnalyzerPanel();
    void buildPianoButton();
    void buildEQMatchPanel();
    void tick();
    void activeBandChanged();
    void beginGainQTurn(int slot);
    void applyGainQTurn();
    void endGainQTurn();
    void channelLayoutChanged();
    void displaySelectionChanged();
    void displayGainQToggled();
    void selectionChanged();
    void placeBandControls(bool animate);
    // The top of the band controls and of the EQ match panel.
    float panelTop() const;
    void storeEditorState();
    void refreshAnalyzerButton();
    // The analyser parameters into the analyser, the plotters and their presenters (-1: all).
    void applyAnalyzerSettings(int index);
    void buildMeter();
    void buildPiano();
    gui::SelectButton* createSelector(gui::Control& parent, int index, std::vector<std::string> texts);
    gui::ToggleButton* createSwitch(gui::Control& parent, const std::string& background,
                                    const std::string& on, const std::string& icon, const std::string& text);

    VireoPlugin& plugin_;
    VireoLayout layout_;
    int eqMatchMode_ = 0;
    bool displayRangeShown_ = false; // the range is shown at once the first time
    bool restoring_ = false;
    bool closing_ = false;
    // A turn of the Gain (slot 2) or Q (slot 3) knob with gain-Q interaction: each selected Bell's start.
    struct GainQStart {
        int band;
        float gain, q;
    };
    int gainQSlot_ = -1;
    std::vector<GainQStart> gainQStarts_;

    gui::Control* display_ = nullptr;
    gui::Control* meter_ = nullptr;
    gui::Control* piano_ = nullptr;
    BandControlsContainer* bandControls_ = nullptr;
    EQMatchPanel* eqMatchPanel_ = nullptr;
    gui::SelectButton* processingMode_ = nullptr;
    gui::Label* dashLabel_ = nullptr;
    gui::SelectButton* processingResolution_ = nullptr;
    gui::Label* channelLabel_ = nullptr;
    gui::SelectButton* channelMode_ = nullptr;
    gui::Label* analyzerLabel_ = nullptr;
    gui::Button* analyzerButton_ = nullptr;
    gui::Button* outputButton_ = nullptr;
    gui::Control* outputPanel_ = nullptr;
    gui::Control* analyzerPanel_ = nullptr;
    gui::Button* eqMatchButton_ = nullptr;
    gui::ToggleButton* pianoButton_ = nullptr;
    gui::ToggleButton* meterButton_ = nullptr;
    std::unique_ptr<PopupPanel> analyzerPopup_;
    std::unique_ptr<PopupPanel> outputPopup_;
    std::unique_ptr<MatchHost> matchHost_;
    FrequencyGainDisplay* eqDisplay_ = nullptr;
    EQController* eq_ = nullptr;
    LevelMeterDisplay* meterDisplay_ = nullptr;
    LevelPeakLabel* peakLabel_ = nullptr;
    EQPianoDisplay* pianoDisplay_ = nullptr;
    std::unique_ptr<EditorAnalysis> analysis_;
};

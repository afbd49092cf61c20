#pragma once
// The instance model: the parameters as the user and the host see them, the editor connection and the
// instance's place among the instances of the library. Format-neutral: it reaches the host only through
// its Adapter (for CLAP, ClapPluginAdapter), which also keeps the processor's parameter copy equal to
// this one.
//
// Threads. The model lives on the thread that created it (the host's main thread). Host automation and
// processor-originated values set its parameters on the audio thread too; there parameterChanged only
// counts, runs the product hook and marks the parameter, and the rest (parameter listeners, "Modified",
// the editor's -1025, host reports) is handed to the creating thread through the main-thread queue, so
// that no editor work and no allocation happens on the audio thread.

#include "base/AsyncEventQueue.h"
#include "framework/AnalysisStream.h"
#include "framework/AudioSourceProxy.h"
#include "framework/GenericPluginBase.h"
#include "framework/IGenericPlugin.h"
#include "framework/LevelSourceProxy.h"
#include "framework/ParameterCollection.h"
#include "framework/SpectrumSourceProxy.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ControllerMapping;
class PluginPresetInstance;
class GenericPluginModule;
class GenericPluginProcessor;
class SettingSerializer;
class SettingsStore;

class GenericPlugin : public GenericPluginBase, public IGenericPlugin {
public:
    // What the model asks of its host adapter. Operations are called on the thread of the model's caller
    // (the creating thread unless noted).
    class Adapter {
    public:
        virtual ~Adapter() = default;
        // The user changed parameter i to plain value v: set the processor's copy and tell the host.
        virtual void parameterValueToHost(int index, float plain) = 0;
        // Reload the module's MIDI controller mapping into the processor.
        virtual void midiMappingChanged() = 0;
        virtual void gestureEnd(int index) = 0;
        // The model's latency changed.
        virtual void latencyChanged() = 0;
        // A three-byte MIDI message for the processor's MIDI input.
        virtual void midiMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
        // Parameter i (all for a negative i; -2/-3 also ask for the processor's resets) changed on the
        // model's side: bring the processor's copy up to date and tell the host.
        virtual void parametersChanged(int index) = 0;
        // 0: a preset was loaded or saved; otherwise the state is modified.
        virtual void stateChanged(int what) = 0;
        // Run the analysis exchange (level resets to the processor, results to the source records).
        virtual void collectAnalysis() = 0;
        // Nobody collects analysis any more (the last listener left): the processor's taps may stop now.
        virtual void analysisUnused() {}
        virtual void processorRequest(int a, int b) = 0;
        virtual void gestureBegin(int index) = 0;
        // Set parameter i to v in model and processor and queue the value for the host. Thread: any (the
        // audio thread for processor-originated changes); never allocates or locks there.
        virtual void pushParameterValue(int index, float plain) noexcept = 0;
        // The remote-control pages differ from those the host was last shown. Thread: creating.
        virtual void remoteControlsChanged() {}
    };

    // The editor side. Every call comes on the creating thread, bracketed by the busy counter.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void pluginNotification(int32_t code, int32_t argument) = 0;
    };

    // Notification codes sent to the listener.
    enum Notification : int32_t {
        kParameterValuesChanged = -1025, // argument: index, or -1 for all
        kPresetChanged = -1026,
        kProcessorNotice = -1027, // argument: processor-defined (the last MIDI controller)
        kEditorStateRestored = -1028,
        kMidiMappingChanged = -1029,
        kChannelLayoutChanged = -1030,
        kCustomSettingsChanged = -1032,
        kTrackContextChanged = -1033,
        kParameterIndicationChanged = -1034, // argument: parameter index
    };

    // Messages of the main-thread queue: the queue's argument is the type, its pointer argument the value.
    enum MainThreadMessage : int {
        kPostLatencyChanged = 0,    // value 0
        kPostProgramChange = 1,     // value bank * 256 + program
        kPostParametersChanged = 2, // value: parameter index or -1
        kPostNotifications = 3,     // deliver the notifications collected off the creating thread
        kPostProcessorNotice = 4,   // value: the notice's first argument
        kPostRemoteControls = 5,    // value 0: compare the remote-control pages with those shown
    };

    // A page of up to eight parameters that a host maps onto its hardware controls.
    struct RemoteControlPage {
        static constexpr int kSlots = 8;
        std::string section;
        std::string name;
        int32_t id = 0;
        std::array<int32_t, kSlots> parameters{-1, -1, -1, -1, -1, -1, -1, -1}; // -1: an empty slot
        bool operator==(const RemoteControlPage&) const = default;
    };

    // The host's view of where the instance sits; the adapter fills its own copy and hands it over.
    class TrackContext : public ITrackContext {
    public:
        const int32_t* path(int32_t& count, int32_t& trackPosition) const override;
        const std::string& trackName() const override { return name; }
        const std::string& projectIdentifier() const override { return project; }
        void clear();

        uint32_t colour = 0; // ARGB, alpha in the top byte
        std::string name;
        std::vector<int32_t> positions;
        int32_t trackPosition = -1;
        std::string project;
    };

    // The model's record of one audio source of the processor (the analyser's pre, post and side-chain
    // audio), filled by the analysis exchange.
    using AudioSourceRecord = AudioSourceProxy;

    // Constructs the base parts and records the creating thread; parameters register afterwards (the
    // product's constructor), then the creator calls initializeInstance(). Thread: main.
    GenericPlugin();
    // Calls shutdownInstance() if the owner has not. Thread: main.
    ~GenericPlugin() override;

    // Joins the module (first instance: creates the module-wide objects), creates the per-instance
    // settings, sizes the per-parameter bookkeeping and the analysis records. Call once, after the
    // product's parameters exist. Thread: main.
    void initializeInstance();
    // Leaves the module (the last instance releases the module-wide objects through the product's
    // teardown). Call before deleting a derived model so its overrides still run. Thread: main.
    void shutdownInstance();

    // --- parameter owner
    // Thread: main. Batches nest; host and editor hear once when the outermost closes.
    void beginChangeGroup() override;
    void endChangeGroup() override;
    // Thread: any; on the creating thread notifications run at once, elsewhere they are handed over.
    void parameterChanged(int index, float plain, int flags) noexcept override;
    void addParameterAlias(AbstractPluginParameter* parameter, std::string_view alias) override;
    // Position of the name in the group-name list, appended when absent; "" is entry 0. Thread: main.
    int registerGroupName(std::string_view name) override;
    // Inside a batch: ask for the processor's first (-2) or second (-3) reset when the batch ends.
    void requestFirstReset() override;
    void requestSecondReset() override;
    // The group name of entry i ("" for an unknown entry). Thread: any after construction.
    const std::string& groupName(int i) const noexcept;
    int groupCount() const noexcept { return int(groupNames_.size()); }
    // The collection every parameter of the model is registered in, in index order.
    ParameterCollection& parameters() noexcept { return parameters_; }
    // Parameters loading a preset leaves unchanged ("InterfaceSettings").
    ParameterCollection& interfaceSettings() noexcept { return interfaceSettings_; }
    const std::string& interfaceSettingsName() const noexcept { return interfaceSettingsName_; }
    // Current batch depth. Thread: any.
    int32_t changeGroupDepth() const noexcept { return batchDepth_.load(); }

    // --- adapter, listener, main-thread queue
    void setAdapter(Adapter* adapter) noexcept { adapter_ = adapter; }
    Adapter* adapter() const noexcept { return adapter_; }
    // Null detaches; detaching the last listener also tells the adapter that nobody collects analysis
    // (the audio thread's taps stop at once). Thread: main.
    void setListener(Listener* listener) noexcept;
    Listener* listener() const noexcept { return listener_; }
    // Calls into the listener currently running. Thread: any.
    int32_t listenerBusy() const noexcept { return listenerBusy_.load(); }
    // Sends a notification to the listener, if any, on the creating thread. Thread: main.
    void notifyListener(int32_t code, int32_t argument);
    // The queue that carries work to the creating thread, or null. Thread: any.
    AsyncEventQueue* mainThreadQueue() const noexcept { return mainQueue_.get(); }
    // Whether the calling thread is the creating thread and not inside an audio-thread scope.
    bool onCreatingThread() const noexcept;

    // --- forwarded to the adapter (the editor's entry points). Thread: main.
    virtual void parameterValueToHost(int index, float plain);
    virtual void gestureBegin(int index);
    virtual void gestureEnd(int index);
    // From the processor (audio thread): handed to the creating thread.
    void processorNotice(int32_t a, int32_t b) noexcept;
    void programChange(int32_t bank, int32_t program) noexcept;

    // --- remote controls
    // The pages as the host was last shown them (taken from the product when first asked). Thread: main.
    const std::vector<RemoteControlPage>& remoteControlPages();
    // The pages may have changed (a band came into or went out of use): soon, on the creating thread,
    // they are compared with those the host was shown and the adapter hears of a difference. Several
    // requests before that check make one. Thread: any; never allocates, locks or waits.
    void remoteControlPagesMayChange() noexcept;

    // --- latency and sample rate
    // Samples of latency reported to the host. Thread: any.
    int32_t latency() const noexcept { return latency_.load(); }
    // Stores a new latency; when it differs, tells the adapter (through the queue when called off the
    // creating thread). Thread: any; never allocates.
    void setLatency(int32_t samples) noexcept;
    float sampleRate() const noexcept { return sampleRate_; }
    // A change of more than 1.1920929e-7 is stored, re-sizes the audio-source records and runs the
    // product's sample-rate hook. Thread: main.
    void setSampleRate(float rate);

    // --- host indications: what the host shows of a parameter (mapped to one of its controllers, its
    // automation state), so the editor can mark the parameter's control. Colours are 0xAARRGGBB; none
    // means the host gave no colour.
    enum AutomationIndication : int32_t {
        kAutomationNone = 0,
        kAutomationPresent = 1,
        kAutomationPlaying = 2,
        kAutomationRecording = 3,
        kAutomationOverriding = 4,
    };
    struct ParameterIndication {
        bool mapped = false;
        std::optional<uint32_t> mappingColour;
        int32_t automation = kAutomationNone;
        std::optional<uint32_t> automationColour;
        bool operator==(const ParameterIndication&) const = default;
    };
    // Store a parameter's mapping or automation state; a change tells the editor
    // (kParameterIndicationChanged with the index). An unknown index or state is ignored (false).
    // Thread: main.
    bool setParameterMapping(int index, bool mapped, std::optional<uint32_t> colour);
    bool setParameterAutomation(int index, int32_t state, std::optional<uint32_t> colour);
    // The stored indication (none for an unknown index). Thread: main.
    ParameterIndication parameterIndication(int index) const;

    // --- track context
    // Taken only when the product applies host track information (info flag 0x20). Thread: main.
    void setTrackContext(const TrackContext& context);
    const ITrackContext& trackContext() const override { return trackContext_; }
    bool followsTrackName() const noexcept { return followTrackName_; }
    void setFollowsTrackName(bool follow) noexcept { followTrackName_ = follow; }

    // The current preset's "Modified" mark: set by every parameter change. Thread: main.
    bool presetModified() const noexcept { return modified_; }
    void setPresetModified(bool modified) noexcept { modified_ = modified; }

    // --- analysis source records (sized by initializeInstance from the source counts). Thread: main.
    // Channels the model keeps level-source records for, whatever the layout.
    static constexpr int kLevelSourceChannels = 16;
    AudioSourceRecord* audioSource(int i) noexcept;
    // The level source s of channel c: null when c is not below the layout's channel count, else
    // record c x (level sources per channel) + extra sources + s.
    LevelSourceProxy* levelSource(int channel, int source) noexcept;
    // Record i: the extra sources first, then channel by channel.
    LevelSourceProxy* levelSourceAt(int i) noexcept;
    int levelSourceRecordCount() const noexcept { return int(levelSources_.size()); }
    SpectrumSourceProxy* spectrumSource(int i) noexcept;
    // The processor's tempo as of the last collection (120 until then).
    float processorTempo() const noexcept { return processorTempo_; }
    // Exchange, editor to processor: one byte of reset requests per level source of the layout
    // (channel by channel, then the extra sources), which are then cleared. Thread: main.
    void writeLevelResetRequests(AnalysisWriter& writer);
    // Exchange, processor to editor: the results written by the processor's writeAnalysisResults.
    // A malformed or short stream stops the reading where it fails (what was read stays); returns
    // whether everything was read. Thread: main.
    virtual bool readAnalysisResults(AnalysisReader& reader);
    // Editor timer tick; only the current listener's ticks count, at most one per 4 ms runs the
    // adapter's analysis collection. Returns whether it ran. Thread: main.
    bool timerTick(Listener* from);

    // --- product hooks
    // Whether the product has an editor (the host is then offered the gui extension).
    virtual bool hasEditor() const { return false; }
    virtual std::string presetFileExtension() const { return ".mvp"; }
    // "Default Sound" for instruments, otherwise "Default Setting".
    virtual std::string defaultPresetName() const;
    // The product's audio processor for a channel layout (the framework's plays the input through).
    // Thread: main.
    virtual std::unique_ptr<GenericPluginProcessor> createProcessor(int layout);
    // Called after the adapter attached the processor.
    virtual void processorAttached() {}
    // A parameter of the model changed (-1: all). Runs on the audio thread too: must not allocate, lock
    // or wait.
    virtual void productParameterChanged(int index) noexcept {}
    // The sample rate changed. Thread: main.
    virtual void sampleRateChanged() {}
    // The product's remote-control pages for its current values (none by default). Thread: main.
    virtual std::vector<RemoteControlPage> productRemoteControlPages() const { return {}; }
    // Response curves and similar product questions; false: not answered.
    virtual bool productQuery(int kind, const float* in, float* out, int count) { return false; }
    // Loads the preset at position `position` of the preset list (MIDI program change); a position
    // beyond the list does nothing. Thread: main.
    virtual void loadProgram(int32_t position) {}
    // The instance's preset side (presets/PluginPresetInstance.h: load, save, the current preset, the
    // state block's view of the instance); null when the product keeps no presets. Thread: main.
    virtual PluginPresetInstance* presetInstance() noexcept { return nullptr; }

    // --- settings (framework/GenericPluginSettings.h). Thread: main.
    class SettingsBase;
    class SharedSettings;
    class Settings;
    // The instance's settings; null before initializeInstance.
    Settings* settings() const noexcept { return settings_.get(); }
    // The library's shared settings and settings store; null while no instance of the library lives.
    SharedSettings* sharedSettings() const noexcept;
    SettingsStore* settingsStore() const noexcept;
    // The product key of the store: Software\Morvek\<name>\<major version>.0.
    std::string settingsKey() const;
    // Describes every stored setting, for reading or writing: the shared settings, the instance's
    // settings, the derived module values, "PresetFolder".
    virtual void serializeAllSettings(SettingSerializer& s);
    // "EnableMIDIProgramChanges": MIDI program changes load presets.
    bool programChangesEnabled() const noexcept;
    // The preset folder (stored as "PresetFolder", with a trailing separator), and its default: the
    // documents folder, "Morvek", "Presets", the display name. Setting it writes it to the store.
    std::string presetFolder() const;
    void setPresetFolder(const std::string& folder);
    std::string defaultPresetFolder() const;

    // --- MIDI controller mapping (framework/ControllerMapping.h). Thread: main.
    // The mapping all instances of the library share; null while no instance lives.
    ControllerMapping* midiMapping() const noexcept;
    // Every entry -1, then the embedded default map if the library carries one.
    virtual bool loadDefaultMidiMap();
    // The user's map file over the mapping; false (mapping unchanged) when it is missing or corrupt.
    virtual bool loadUserMidiMap();
    virtual bool saveMidiMap();
    // Copies the library's mapping into a processor's copy (the caller holds the adapter lock).
    void copyMidiMappingInto(GenericPluginProcessor& processor) const;

    // --- undo, redo and A/B compare (framework/UndoHistory.h). Thread: main.
    struct Snapshot;
    class SnapshotList;
    class UndoHistory;
    class CompareStates;
    UndoHistory& undoHistory();
    CompareStates& compareStates();
    // Editor start: the first undo state and the A/B slots, once.
    void initializeSnapshots();
    // The current-preset record beside "Modified", the editor's list and the custom settings, which
    // snapshots carry.
    const std::string& presetName() const noexcept { return presetName_; }
    const std::string& presetPath() const noexcept { return presetPath_; }
    void setPresetRecord(const std::string& name, const std::string& path) {
        presetName_ = name;
        presetPath_ = path;
    }
    std::vector<uint8_t>& editorList() noexcept { return editorList_; }
    std::map<std::string, std::string>& customSettings() noexcept { return customSettings_; }

    // --- IGenericPlugin
    std::string productDisplayName() const override { return displayName(); }
    int32_t channelLayoutIndex() const override { return channelLayout(); }
    int32_t instanceNumber() override;
    uint32_t signatureCode() const override { return GenericPluginInfo::signatureCode(); }
    const std::string& instanceName() const override { return instanceName_; }
    void setInstanceName(const std::string& name) override;
    std::string nameToShow() const override;
    bool hasInstanceNumber(int32_t number) const override { return instanceNumber_ == number; }
    // The number drawn so far, -1 when none was (asking does not draw one). Thread: main.
    int32_t storedInstanceNumber() const noexcept { return instanceNumber_; }
    // Takes over a restored number when the instance list grants it; false leaves the number as it was.
    // Thread: main.
    bool restoreInstanceNumber(int32_t number);
    int32_t changeCounter() const override { return changeCounter_.load(std::memory_order_relaxed); }
    int32_t audioSourceTotal() const override { return audioSourceCount(); }
    int32_t levelSourcesPerChannelCount() const override { return levelSourcesPerChannel(); }
    int32_t extraLevelSourceCount() const override { return extraLevelSources(); }
    int32_t editorValue() const override { return editorValue_; }
    void setEditorValue(int32_t value) override { editorValue_ = value; }
    const int64_t* transportStamps() const override { return transportStamps_; }
    IAudioSource* audioSourceRecord(int32_t i) override { return audioSource(i); }
    ILevelSource* channelLevelSource(int32_t channel, int32_t source) override {
        return levelSource(channel, source);
    }
    ILevelSource* levelSourceRecord(int32_t i) override { return levelSourceAt(i); }

protected:
    // Module-wide objects of the framework: created by the first instance, released after the last.
    // Products extend both and call the base. Thread: main, under the module lock.
    virtual void firstInstanceInitialization(GenericPluginModule& module);
    virtual void lastInstanceTeardown(GenericPluginModule& module);
    // The first instance has read the settings (the preset folder is known): products scan their
    // presets and install factory content here. Thread: main, under the module lock.
    virtual void firstInstanceSettingsRead(GenericPluginModule& module) {}
    // The preset folder setting changed (setPresetFolder): products move their preset list to it.
    // Thread: main.
    virtual void presetFolderChanged() {}
    // Creates the per-instance settings (createSettings). Thread: main, under the module lock.
    virtual void createInstanceSettings();
    // The module's settings store: the framework's keeps settings in memory only; products name their
    // per-user store. Thread: main, at first-instance initialisation.
    virtual std::unique_ptr<SettingsStore> createSettingsStore();
    // The settings objects; products return their extensions. Thread: main.
    virtual std::unique_ptr<SharedSettings> createSharedSettings();
    virtual std::unique_ptr<Settings> createSettings();

private:
    // Reads the store at instance start (the first instance writes the full set back) and marks the
    // settings loaded. Thread: main, under the module lock.
    void readSettings(bool firstInstance);
    void onMidiMappingChanged();
    void handleMainThreadMessage(AsyncEventQueue* queue);
    void tellHost(int index, bool direct) noexcept;
    void deferNotification(int index) noexcept;
    void deliverNotifications();
    void checkRemoteControlPages();
    void postToCreatingThread(MainThreadMessage type, std::intptr_t value) noexcept;
    void markModified();

    ParameterCollection parameters_;
    ParameterCollection interfaceSettings_;
    std::string interfaceSettingsName_ = "InterfaceSettings";
    std::vector<std::string> groupNames_;
    std::vector<std::pair<AbstractPluginParameter*, std::string>> aliases_;

    Adapter* adapter_ = nullptr;
    Listener* listener_ = nullptr;
    std::atomic<int32_t> listenerBusy_{0};

    std::atomic<int32_t> batchDepth_{0};
    std::atomic<int32_t> pendingKind_{0}; // 0 none, 1 the host must be told, 2 it need not be
    std::atomic<int32_t> pendingScope_{-1};
    std::atomic<int32_t> changeCounter_{0};

    // Notifications of changes made off the creating thread, waiting for delivery there.
    std::unique_ptr<std::atomic<uint8_t>[]> dirty_;
    int32_t dirtyCount_ = 0;
    std::atomic<bool> allDirty_{false};
    std::atomic<bool> notificationsPosted_{false};

    std::thread::id creatingThread_;
    std::unique_ptr<AsyncEventQueue> mainQueue_;

    std::atomic<int32_t> latency_{0};
    std::vector<RemoteControlPage> shownPages_;
    bool pagesShown_ = false;
    std::atomic<bool> pagesCheckPosted_{false};
    float sampleRate_ = 44100.0f;
    std::vector<AudioSourceRecord> audioSources_;
    std::vector<LevelSourceProxy> levelSources_;
    std::vector<SpectrumSourceProxy> spectrumSources_;
    float processorTempo_ = 120.0f;

    TrackContext trackContext_;
    // Per parameter index; grows on the first indication of an index.
    std::vector<ParameterIndication> indications_;
    bool followTrackName_ = false;
    std::string instanceName_;
    int32_t instanceNumber_ = -1;
    int32_t editorValue_ = -1;
    int64_t transportStamps_[4] = {-1, -1, -1, -1};
    bool modified_ = false;
    std::string presetName_;
    std::string presetPath_;
    std::vector<uint8_t> editorList_;
    std::map<std::string, std::string> customSettings_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<UndoHistory> undo_;
    std::unique_ptr<CompareStates> compare_;
    std::chrono::steady_clock::time_point lastTick_{};
    bool joinedModule_ = false;
};

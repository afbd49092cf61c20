#pragma once
// One CLAP plug-in instance: the CLAP plug-in record and its extensions on top of the format-neutral
// UnifiedPluginAdapter. Created by the plug-in factory with only the record and the lock; the model and
// the processor are built in init.
//
// Threads (the host's CLAP rules, not re-checked): process, start/stop processing, reset and flush while
// active come on the audio thread; tail may come on either; everything else on the main thread. Process
// and active flush run inside a vireo::AudioThreadScope, take no lock and allocate nothing.

#include "base/AsyncEventQueue.h"
#include "host/ClapApi.h"
#include "host/ClapEventQueue.h"
#include "host/ClapPluginEditor.h"
#include "host/UnifiedPluginAdapter.h"
#include "presets/ErrorResult.h"
#include "presets/PluginPresetInstance.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClapPluginAdapter final : public UnifiedPluginAdapter, private AsyncEventQueue::WakeUpHook {
public:
    // Most channel pointers of one block: two ports of the widest layout in, one out.
    static constexpr int kMaxInputChannels = 32;
    static constexpr int kMaxOutputChannels = 16;
    // Source of the track context.
    enum TrackSource : int {
        kTrackSourceNone = 0,
        kTrackSourceProjectLocation = 1,
        kTrackSourceTrackInfo = 2
    };

    // Builds the instance model in init; the default builds the product's (VireoPlugin).
    using ModelFactory = std::unique_ptr<GenericPlugin> (*)();

    // A new adapter bound to the host; returns its plug-in record. Thread: main.
    static const clap_plugin_t* create(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor,
                                       ModelFactory modelFactory = nullptr);
    // The adapter behind a plug-in record handed out by create (null for null). Thread: any.
    static ClapPluginAdapter* from(const clap_plugin_t* plugin) noexcept;

    ~ClapPluginAdapter() override;

    // --- plug-in callbacks
    bool init();                                                              // main
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames); // main
    void deactivate();                                                        // main
    bool startProcessing() noexcept;                                          // audio
    void stopProcessing() noexcept;                                           // audio
    void reset() noexcept;                                                    // audio
    clap_process_status process(const clap_process_t* process) noexcept;      // audio
    const void* extension(const char* id) const noexcept;                     // any
    void onMainThread();                                                      // main

    // --- params extension
    uint32_t paramCount() const noexcept;                                                       // main
    bool paramInfo(uint32_t index, clap_param_info_t* info) const noexcept;                     // main
    bool paramValue(clap_id id, double* value) const noexcept;                                  // main
    bool valueToText(clap_id id, double value, char* buffer, uint32_t capacity) const noexcept; // main
    bool textToValue(clap_id id, const char* text, double* value) const noexcept;               // main
    void flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept;        // audio/main

    // --- ports and configurations (main)
    uint32_t audioPortCount(bool isInput) const noexcept;
    bool audioPortInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) const noexcept;
    uint32_t portConfigCount() const noexcept;
    bool portConfig(uint32_t index, clap_audio_ports_config_t* config) const noexcept;
    bool selectPortConfig(clap_id id);
    uint32_t notePortCount(bool isInput) const noexcept;
    bool notePortInfo(uint32_t index, bool isInput, clap_note_port_info_t* info) const noexcept;

    // --- state: the instance state block through the host's streams (main)
    // Most bytes a state block may have; a stream that offers more is refused before it exhausts memory.
    static constexpr size_t kMaxStateBytes = size_t(4) << 20;
    // Writes the whole block, in as many pieces as the stream takes; false when a write reports 0 or an
    // error.
    bool saveState(const clap_ostream_t* stream);
    // Reads the whole stream, then restores. A block that cannot be restored completely (a read error,
    // a foreign or truncated block) returns false and leaves the instance as it was.
    bool loadState(const clap_istream_t* stream);

    // --- preset load: a preset file for the instance (main). Only the file location kind is supported;
    // the host's preset-load extension hears of the outcome (loaded, or on_error with the message).
    bool loadPresetFrom(uint32_t locationKind, const char* location, const char* loadKey);
    // The model's preset side (null before init): the product's own, or one the adapter keeps for a model
    // without one.
    PluginPresetInstance* presetInstance() noexcept { return presets_; }

    // --- remote controls: the model's pages (main). A page index out of range gives false.
    uint32_t remoteControlPageCount() noexcept;
    bool remoteControlPage(uint32_t index, clap_remote_controls_page_t* page) noexcept;

    // --- param indication: the host's mapping and automation marks of a parameter, kept by the model for
    // the editor (main). An unknown parameter or automation state is ignored; a colour with alpha 0 counts
    // as none.
    void setParameterMapping(clap_id id, bool mapped, const clap_color_t* colour);
    void setParameterAutomation(clap_id id, uint32_t state, const clap_color_t* colour);

    // --- latency, tail, track info, project location
    // The model's latency; what it answers while inactive counts as given to the host.
    uint32_t latency() const noexcept;                                                    // main
    uint32_t tail() const noexcept;                                                       // any
    void trackInfoChanged();                                                              // main
    void setProjectLocation(const clap_project_location_element_t* path, uint32_t count); // main

    // The track context as the host last described it, and where it came from.
    const GenericPlugin::TrackContext& hostTrackContext() const noexcept { return trackContext_; }
    int trackSource() const noexcept { return trackSource_; }
    // --- the editor (gui extension, host/ClapPluginEditor.h). Thread: main.
    // The editor the host created, or null.
    ClapPluginEditor* editor() const noexcept { return editor_.get(); }
    // gui.create: false when one exists already or the editor cannot run in this host.
    bool createEditor(const char* api, bool floating);
    // gui.destroy: closes and deletes the editor (nothing when there is none).
    void destroyEditor();
    // The host's timer and descriptor callbacks, for the editor's run loop.
    void onTimer(clap_id id);
    void onFd(int fd, clap_posix_fd_flags_t flags);

    // Events the outgoing queue dropped. Thread: any.
    uint32_t droppedOutgoingEvents() const noexcept { return outgoing_.droppedCount(); }

private:
    ClapPluginAdapter(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor,
                      ModelFactory factory);

    void buildPortList();
    // Applies events from the cursor on; returns the time of the first parameter-value event after the
    // chunk start, or limit.
    uint32_t scanEvents(const clap_input_events_t* in, uint32_t limit) noexcept;
    void sendOutgoing(const clap_output_events_t* out) noexcept;
    bool layoutSelectable(int64_t id) const noexcept;
    // The calling thread is known not to be the main thread (inside process, or the host says so).
    bool offMainThread() const noexcept;

    // UnifiedPluginAdapter
    void queueParameterValue(int index, float plain) noexcept override;
    void queueGesture(int index, bool begin) noexcept override;
    bool hostHasParameterSupport() const noexcept override { return hostParams_ != nullptr; }
    void hostRescanValues() override;
    void hostRequestFlush() noexcept override;
    void checkLatency() noexcept override;
    void hostMarkDirty() override;
    void hostPresetLoaded() override;
    void remoteControlsChanged() override;
    bool hostActive() const noexcept override { return active_.load(); }

    // AsyncEventQueue::WakeUpHook: asks the host for on_main_thread.
    void wakeUp() noexcept override;

    clap_plugin_t plugin_{};
    const clap_host_t* host_;
    ModelFactory modelFactory_;
    const clap_host_params_t* hostParams_ = nullptr;
    const clap_host_thread_check_t* hostThreadCheck_ = nullptr;
    const clap_host_state_t* hostState_ = nullptr;
    const clap_host_latency_t* hostLatency_ = nullptr;
    const clap_host_track_info_t* hostTrackInfo_ = nullptr;
    const clap_host_context_menu_t* hostContextMenu_ = nullptr;
    const clap_host_preset_load_t* hostPresetLoad_ = nullptr;
    const clap_host_remote_controls_t* hostRemoteControls_ = nullptr;
    const clap_host_gui_t* hostGui_ = nullptr;
    // Whether the host is offered the gui extension (the product has an editor, the system a window layer).
    bool editorOffered_ = false;
    std::unique_ptr<ClapPluginEditor> editor_;
    std::unique_ptr<PluginPresetInstance> ownPresets_;
    PluginPresetInstance* presets_ = nullptr;
    // Set while the host's own preset-load request runs: the host then hears of it once, at the end.
    bool hostLoadingPreset_ = false;

    bool initialised_ = false;
    std::atomic<bool> active_{false};
    // The latency (samples) the host was last given: told at activation, or read while inactive. Compared
    // with the model's wherever a change may have happened, so that no road (flush, process events,
    // state, preset, sample rate) depends on a main-thread round trip to reach the host.
    mutable std::atomic<int32_t> latencyGiven_{0};
    // Set once a restart was asked for in this activation, so a burst of changes asks once.
    std::atomic<bool> restartRequested_{false};
    std::atomic<bool> processing_{false};

    std::vector<clap_audio_port_info_t> inputPorts_;
    int inputChannelTotal_ = 0;
    int outputChannels_ = 0;
    int32_t tail_ = 0;

    std::vector<float> zeroBuffer_;
    uint32_t maxFrames_ = 0;
    ClapEventQueue outgoing_;
    uint32_t eventCursor_ = 0;
    uint32_t chunkStart_ = 0;

    GenericPlugin::TrackContext trackContext_;
    int trackSource_ = kTrackSourceNone;
};

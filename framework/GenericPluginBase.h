#pragma once
// What the instance model (GenericPlugin) and the audio processor (GenericPluginProcessor) share: the
// product record, the parameter owner interface over a parameter collection that the derived object
// holds, the channel layout, the analysis source counts and the parameters the product singles out.
// Model and processor implement the change group, parameterChanged, aliases, group names and the two
// reset requests.
// Threads: the setters below run on the main thread while the instance is built (before processing);
// the getters are plain reads, safe on any thread once the instance is built.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/EventForwarderList.h"
#include "framework/GenericParameterOwner.h"
#include "framework/GenericPluginInfo.h"

class AbstractPluginParameter;
class ParameterCollection;

class GenericPluginBase : public GenericParameterResponder, public GenericPluginInfo {
public:
    // Values of the "Receive Midi" parameter.
    enum class MidiState : int32_t { Enabled = 0, Disabled = 1 };

    // Channel layout of a new instance: stereo.
    static constexpr int kStereoLayout = 1;

    GenericPluginBase();
    GenericPluginBase(const GenericPluginBase&) = delete;
    GenericPluginBase& operator=(const GenericPluginBase&) = delete;
    ~GenericPluginBase() override;

    // Parameter owner: count and lookup answer from the collection; registering appends to it.
    int parameterCount() const override;
    AbstractPluginParameter* parameterAt(int index) const override;
    int ownerIndex() const override { return 0; }
    const std::string& ownerName() const override;
    int registerParameter(AbstractPluginParameter* parameter) override;

    // The model sets the pending host scope; the processor queues reset messages. Thread: main.
    virtual void requestFirstReset() = 0;
    virtual void requestSecondReset() = 0;

    // The collection is a member of the derived object, set before any parameter registers.
    ParameterCollection* parameterCollection() const noexcept { return parameters_; }
    void setParameterCollection(ParameterCollection* collection) noexcept { parameters_ = collection; }

    // Forwarders delivered when the list is updated (the processor: after applying its messages).
    EventForwarderList& deferredForwarders() noexcept { return deferredForwarders_; }

    // Index into the host boundary's channel-layout table.
    int channelLayout() const noexcept { return channelLayout_; }
    void setChannelLayout(int layout) noexcept { channelLayout_ = layout; }
    // Whether the side-chain input exists (only with kFlagSideChain).
    bool sideChainEnabled() const noexcept { return sideChainEnabled_; }
    void setSideChainEnabled(bool enabled) noexcept { sideChainEnabled_ = enabled; }

    // How many analysis sources the product publishes.
    int audioSourceCount() const noexcept { return audioSourceCount_; }
    int levelSourcesPerChannel() const noexcept { return levelSourcesPerChannel_; }
    int extraLevelSources() const noexcept { return extraLevelSources_; }
    int spectrumSourceCount() const noexcept { return spectrumSourceCount_; }
    void setSourceCounts(int audioSources, int levelSourcesPerChannel, int extraLevelSources,
                         int spectrumSources) noexcept;

    // Parameter index + 1 of each parameter the product marks ("Solo Band", "Solo Gain").
    const std::vector<int32_t>& markedParameters() const noexcept { return markedParameters_; }
    void addMarkedParameter(int parameterIndex) { markedParameters_.push_back(parameterIndex + 1); }

    // The product's MIDI-receive switch and global bypass, or null.
    AbstractPluginParameter* receiveMidiParameter() const noexcept { return receiveMidiParameter_; }
    void setReceiveMidiParameter(AbstractPluginParameter* p) noexcept { receiveMidiParameter_ = p; }
    AbstractPluginParameter* bypassParameter() const noexcept { return bypassParameter_; }
    void setBypassParameter(AbstractPluginParameter* p) noexcept { bypassParameter_ = p; }

    // Level source reported as gain adjustment; -1: none.
    int gainAdjustmentLevelSource() const noexcept { return gainAdjustmentLevelSource_; }
    void setGainAdjustmentLevelSource(int source) noexcept { gainAdjustmentLevelSource_ = source; }

private:
    EventForwarderList deferredForwarders_;
    ParameterCollection* parameters_ = nullptr;
    int channelLayout_ = kStereoLayout;
    bool sideChainEnabled_ = false;
    int audioSourceCount_ = 0;
    int levelSourcesPerChannel_ = 0;
    int extraLevelSources_ = 0;
    int spectrumSourceCount_ = 0;
    std::vector<int32_t> markedParameters_;
    AbstractPluginParameter* receiveMidiParameter_ = nullptr;
    AbstractPluginParameter* bypassParameter_ = nullptr;
    int gainAdjustmentLevelSource_ = -1;
};

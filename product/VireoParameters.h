#pragma once
// The equaliser's 190 parameters. The index of each is fixed by creation order (it is also the host's
// parameter id, the position in presets and state, and the MIDI mapping target):
//   0..167    24 bands of seven (EQParameterSet: State, Frequency, Gain, Q, Shape, Slope, Stereo Placement)
//   168..176  processing and output
//   177..185  analyser (AnalyzerParameterSet)
//   186..189  display range, MIDI switch, solo band and solo gain
// The instance model and the audio processor each hold one complete, independent copy registered with
// themselves as owner.

#include "dsp/StereoPanParameter.h"
#include "dsp/VireoParameterLayout.h"
#include "framework/FloatPluginParameter.h"
#include "framework/GenericPluginBase.h"
#include "framework/IndexedPluginParameter.h"
#include "product/AnalyzerParameterSet.h"
#include "product/EQParameterSetArray.h"
#include "product/VireoTypes.h"

// The indices (Index, BandParameter) are those of VireoParameterLayout.
class VireoParameters : public VireoParameterLayout {
public:
    // Fills the plugin's product description (VireoInit), creates every parameter with plugin as owner, then
    // names the owner's MIDI-receive switch ("Receive Midi") and global bypass ("Bypass") and marks "Solo
    // Band" and "Solo Gain". The plugin must not have registered other parameters before, so the indices
    // start at 0. Thread: main.
    explicit VireoParameters(GenericPluginBase& plugin);
    // The parameters alone, for an owner that is not a plug-in object. Thread: main.
    explicit VireoParameters(GenericParameterOwner& owner);
    VireoParameters(const VireoParameters&) = delete;
    VireoParameters& operator=(const VireoParameters&) = delete;
    virtual ~VireoParameters();

    // Fills ranges, defaults (current = default), units, value names, help texts and flags: the bands,
    // then the globals, then the analyser; then adds the Auto Gain segment and connects "Gain Scale" to
    // every band gain. Thread: main, once, after construction and before first use.
    void initializeDefinitions();

    // "Output Level" fader law between the plain value (-1..+1) and a linear gain: 0 is unity, +1 is
    // +36 dB, -0.6 is -21.6 dB (where a square law takes over down to silence at -1).
    static float outputGainFromPlain(float plain) noexcept;
    static float plainFromOutputGain(float gain) noexcept;

    // Creation order; see Index for the global positions.
    EQParameterSetArray bands;
    IndexedPluginParameter<ProcessingMode> processingMode;
    IndexedPluginParameter<ProcessingResolution> processingResolution;
    IndexedPluginParameter<ChannelMode> channelMode;
    FloatPluginParameter gainScale;
    FloatPluginParameter outputLevel;
    StereoPanParameter outputPan;
    IndexedPluginParameter<bool> bypass;
    IndexedPluginParameter<bool> outputInvertPhase;
    IndexedPluginParameter<AutoGainMode> autoGain;
    AnalyzerParameterSet analyzer;
    IndexedPluginParameter<DisplayRange> displayRange;
    IndexedPluginParameter<GenericPluginBase::MidiState> receiveMidi;
    IndexedPluginParameter<int> soloBand;
    FloatPluginParameter soloGain;

private:
    VireoParameters(GenericParameterOwner* owner, GenericPluginBase* plugin);

    bool initialized_ = false;
};

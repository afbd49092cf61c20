#pragma once
// The nine analyser parameters, set name "Analyzer": which spectra are shown, their range, resolution,
// release speed, tilt, freeze and the spectrum-grab switch.

#include "framework/IndexedPluginParameter.h"
#include "framework/PluginParameterSet.h"
#include "product/VireoTypes.h"

class AnalyzerParameterSet : public PluginParameterSet {
public:
    // Thread: main.
    explicit AnalyzerParameterSet(GenericParameterOwner* owner);

    // Ranges, defaults, value names and help texts. Thread: main, once, before first use.
    void initializeDefinitions() override;

    // Creation (and index) order.
    IndexedPluginParameter<bool> showPreProcessing;
    IndexedPluginParameter<bool> showPostProcessing;
    IndexedPluginParameter<bool> showSideChain;
    IndexedPluginParameter<AnalyzerRange> range;
    IndexedPluginParameter<AnalyzerResolution> resolution;
    IndexedPluginParameter<AnalyzerSpeed> speed;
    IndexedPluginParameter<AnalyzerTilt> tilt;
    IndexedPluginParameter<bool> freeze;
    IndexedPluginParameter<bool> spectrumGrab;
};

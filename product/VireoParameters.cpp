/*
 * Creates all product parameters in a fixed order that sets their indices, then defines their
 * ranges, names and help texts. Built from a plug-in, it first writes the product description,
 * then gives the plug-in its bypass and MIDI parameters and marks the solo parameters; built from
 * a bare owner, it skips that wiring. initializeDefinitions runs at most once and ends by
 * connecting the global Gain Scale to every band's gain-scale property.
 */
#include "product/VireoParameters.h"

#include "framework/FloatPluginParameterUnit.h"
#include "product/VireoInit.h"

#include <algorithm>
#include <cmath>

namespace {

// Below y = 0.2 of the fader (-21.6 dB) a square law runs down to silence; above it 72 dB span linearly
// in dB. 2.0794094 = 10^(-21.6/20) / 0.2², so both laws meet at y = 0.2; 12.022645 is its inverse.
constexpr float kKneeGain = 0.083176374f;

// Wrappers so that the output taper can be passed to setTaper as plain function pointers.
float outputTaper(float plain) {
    return VireoParameters::outputGainFromPlain(plain);
}
float outputTaperInverse(float gain) {
    return VireoParameters::plainFromOutputGain(gain);
}

float gainToDecibels(float gain) {
    return DBParameterUnitBase::gainToDB(gain);
}
// Anything that shows as -INF (below -179.9 dB) is silence.
float decibelsToGain(float db) {
    return db < -179.9f ? 0.0f : std::pow(10.0f, db / 20.0f);
}

// The product description goes in before any parameter exists, as the plug-in object is described first.
GenericPluginBase* described(GenericPluginBase& plugin) {
    VireoInit::fillInfo(plugin);
    return &plugin;
}

// Display transform for Gain Scale: a stored 1.0 shows as 100, and a typed 150 is stored as 1.5.
float times100(float v) {
    return v * 100.0f;
}
float times001(float v) {
    return v * 0.01f;
}

} // namespace

float VireoParameters::outputGainFromPlain(float plain) noexcept {
    // Maps plain -1..1 to the fader position y in 0..1. Plain -1 gives silence, plain -0.6 gives y
    // 0.2 and 0.04·2.0794 = 0.0832 (-21.6 dB), plain 0 gives y 0.5 and 0.3·72 − 21.6 = 0 dB
    // (unity), and plain 1 gives 36 dB.
    const float y = (plain + 1.0f) * 0.5f;
    if (y < 0.2f) return y * y * 2.0794094f;
    return std::pow(10.0f, ((y - 0.2f) * 72.0f - 21.6f) / 20.0f);
}

// Inverts outputGainFromPlain. Above the knee, plain = (dB + 21.6)/36 + 0.4 − 1, so gain 1 gives
// 0.6 + 0.4 − 1 = 0. Below the knee, plain = 2·sqrt(gain/2.0794094) − 1, written with 12.022645 =
// 25/2.0794094.
float VireoParameters::plainFromOutputGain(float gain) noexcept {
    if (!(gain >= 0.0f)) gain = 0.0f; // a negative or NaN gain counts as silence
    if (gain >= kKneeGain) {
        const float db = std::max(20.0f * std::log10(gain), -180.0f);
        return (db + 21.6f) * (1.0f / 36.0f) + 0.4f - 1.0f;
    }
    return std::sqrt(gain * 12.022645f) * 0.4f - 1.0f;
}

// described(plugin) is evaluated as an argument, so fillInfo runs before any member, and so any
// parameter, is constructed.
VireoParameters::VireoParameters(GenericPluginBase& plugin) : VireoParameters(&plugin, described(plugin)) {}

// A bare owner passes no plug-in, so the plug-in wiring in the constructor is skipped.
VireoParameters::VireoParameters(GenericParameterOwner& owner) : VireoParameters(&owner, nullptr) {}

// Members are built in declaration order, each registering with owner as it is constructed, so
// that order fixes the parameter indices.
VireoParameters::VireoParameters(GenericParameterOwner* owner, GenericPluginBase* plugin)
    : bands(owner), processingMode(owner, "Processing Mode"),
      processingResolution(owner, "Processing Resolution"), channelMode(owner, "Channel Mode"),
      gainScale(owner, "Gain Scale"), outputLevel(owner, "Output Level"), outputPan(owner, "Output Pan"),
      bypass(owner, "Bypass"), outputInvertPhase(owner, "Output Invert Phase"), autoGain(owner, "Auto Gain"),
      analyzer(owner), displayRange(owner, "Display Range"), receiveMidi(owner, "Receive Midi"),
      soloBand(owner, "Solo Band"), soloGain(owner, "Solo Gain") {
    if (plugin) {
        plugin->setReceiveMidiParameter(&receiveMidi);
        plugin->setBypassParameter(&bypass);
        // The solo parameters are marked by index, which exists only once they have been
        // constructed above.
        plugin->addMarkedParameter(soloBand.index());
        plugin->addMarkedParameter(soloGain.index());
    }
}

VireoParameters::~VireoParameters() = default;

void VireoParameters::initializeDefinitions() {
    if (initialized_) return; // a second call would connect the gain scale twice
    initialized_ = true;

    // Bands are defined first; the band gain parameters they contain are connected to the gain
    // scale at the end.
    bands.initializeDefinitions();

    processingMode.define(0, 2, ProcessingMode::ZeroLatency);
    processingMode.setValueNames("Zero Latency,Natural Phase,Linear Phase");
    processingMode.setHelpText("The Processing Mode button chooses between Zero Latency, Natural Phase or "
                               "Linear Phase processing. Natural and Linear Phase add latency.");

    processingResolution.define(0, 4, ProcessingResolution::Medium);
    processingResolution.setValueNames("Low,Medium,High,Very High,Maximum");
    processingResolution.setHelpText("The Resolution button sets the resolution for Linear Phase processing. "
                                     "Higher resolutions are more precise in the low end and add latency.");

    channelMode.define(0, 1, ChannelMode::LeftRight);
    channelMode.setValueNames("Left/Right,Mid/Side");
    channelMode.setHelpText(
        "The Channel Mode button selects between normal stereo processing (Left/Right) or "
        "Mid/Side processing.");

    // The unit first: the display transform set after it replaces what the unit configured.
    gainScale.setUnit(&PercentParameterUnit::instance());
    // Stored as 0..2 and shown as 0..200 percent through times100.
    gainScale.define(0.0f, 2.0f, 1.0f);
    gainScale.setDisplayTransform(&times100, &times001);
    gainScale.setHelpText(
        "The Gain Scale slider lets you scale the effect of the gain settings of all curves by "
        "dragging horizontally. The band gains themselves stay unchanged.");

    outputLevel.setUnit(&DBParameterUnit::instance());
    // Stored as -1..1 through the output taper, so the default 0 is unity gain; the display
    // transform shows the tapered gain in dB, and anything below -179.9 dB is read back as
    // silence.
    outputLevel.define(-1.0f, 1.0f, 0.0f);
    outputLevel.setTaper(&outputTaper, &outputTaperInverse);
    outputLevel.setDisplayTransform(&gainToDecibels, &decibelsToGain);
    outputLevel.setHelpText(
        "The combined Output Level/Pan knobs control the level and panning of the outgoing "
        "signal.");

    outputPan.define(-1.0f, 1.0f, 0.0f);
    outputPan.setChannelModeParameter(&channelMode); // "Mid"/"Side" labels in Mid/Side mode
    outputPan.setHelpText("The combined Output Level/Pan knobs control the level and panning of the outgoing "
                          "signal.");

    bypass.define(0, 1, false);
    bypass.setValueNames("Not Bypassed,Bypassed");
    bypass.setHelpText("The Global Bypass button toggles the whole plug-in between fully bypassed and normal "
                       "state using soft bypassing.");

    outputInvertPhase.define(0, 1, false);
    outputInvertPhase.setValueNames("Normal,Inverted");
    outputInvertPhase.setHelpText("The Phase Invert button simply inverts the phase of the output signal.");

    autoGain.define(0, 2, AutoGainMode::Off);
    autoGain.setValueNames("Off,On (Deprecated),On");
    autoGain.setHelpText(
        "If Auto Gain is enabled, Vireo 2 automatically compensates for increase or loss of gain "
        "after EQ'ing.");

    displayRange.define(0, 3, DisplayRange::Range12dB);
    displayRange.setValueNames("3 dB,6 dB,12 dB,30 dB");
    displayRange.setHelpText(
        "The Display Range button lets you choose between three different display ranges: "
        "+/- 3 dB, 6 dB, 12 dB and 30 dB.");

    receiveMidi.define(0, 1, GenericPluginBase::MidiState::Enabled);
    receiveMidi.setValueNames("Enabled,Disabled");

    soloBand.define(-1, 24, -1);
    // Not automatable, like soloGain; both are marked on the plug-in in the constructor.
    soloBand.setAutomatable(false);

    soloGain.define(-20.0f, 20.0f, 0.0f);
    soloGain.setNumberFormat("%.3f");
    soloGain.setAutomatable(false);

    analyzer.initializeDefinitions();

    autoGain.addSegment(1, 0);
    // Each band's gain-scale property listens to the global Gain Scale; the initialized_ guard
    // keeps any band from being connected twice.
    for (int band = 0; band < bands.setCount(); ++band)
        gainScale.addListener(&bands[band].gain.gainScale());
}

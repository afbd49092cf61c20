/*
 * Builds the analyzer's parameter group under the name "Analyzer", with one member per analyzer
 * setting, each given its parameter name. initializeDefinitions then sets each member's index
 * range, starting value, value names and help text. In each define call the second number is the
 * highest index, and the value-name list holds exactly that many plus one comma-separated names. A
 * name's position in the list is its index.
 */
#include "product/AnalyzerParameterSet.h"

namespace {

const char* const kShowHelp =
    "The Pre, Post and SC buttons at the top of the analyzer settings panel control "
    "whether the pre-EQ, post-EQ and side-chain spectrum analyzer curves are visible.";

} // namespace

AnalyzerParameterSet::AnalyzerParameterSet(GenericParameterOwner* owner)
    : PluginParameterSet(owner, "Analyzer"), showPreProcessing(this, "Analyzer Show Pre-Processing"),
      showPostProcessing(this, "Analyzer Show Post-Processing"),
      showSideChain(this, "Analyzer Show Side-chain"), range(this, "Analyzer Range"),
      resolution(this, "Analyzer Resolution"), speed(this, "Analyzer Speed"), tilt(this, "Analyzer Tilt"),
      freeze(this, "Analyzer Freeze"), spectrumGrab(this, "Spectrum Grab") {}

void AnalyzerParameterSet::initializeDefinitions() {
    // The three curve switches share one definition and one help text, which covers all three
    // buttons.
    for (IndexedPluginParameter<bool>* show : {&showPreProcessing, &showPostProcessing, &showSideChain}) {
        show->define(0, 1, true);
        show->setValueNames("Disabled,Enabled");
        show->setHelpText(kShowHelp);
    }

    // Range90dB is the middle of the three range names, and the help text calls it the default.
    range.define(0, 2, AnalyzerRange::Range90dB);
    range.setValueNames("60 dB,90 dB,120 dB");
    range.setHelpText(
        "The Range setting sets the vertical range of the spectrum analyzer, which can be 60 dB, "
        "90 dB (the default setting) or 120 dB.");

    resolution.define(0, 3, AnalyzerResolution::Medium);
    resolution.setValueNames("Low,Medium,High,Maximum");
    resolution.setHelpText("The Resolution setting sets how precise the spectrum analyzer works. Higher "
                           "resolutions show more detail in the low frequencies but react more slowly.");

    speed.define(0, 4, AnalyzerSpeed::Medium);
    speed.setValueNames("Very Slow,Slow,Medium,Fast,Very Fast");
    speed.setHelpText(
        "The Speed setting sets the release speed of the spectrum. Slower speeds give a calmer, "
        "averaged picture.");

    // The tilt starts at Tilt4_5, and the value-name list names index 3 "4.5 dB/oct".
    tilt.define(0, 4, AnalyzerTilt::Tilt4_5);
    tilt.setValueNames("0 dB/oct,1.5 dB/oct,3 dB/oct,4.5 dB/oct,6 dB/oct");
    tilt.setHelpText("The Tilt setting tilts the measured spectrum around 1 kHz with a specified slope, "
                     "expressed in dB per octave.");

    // Freeze starts off, unlike the show switches and spectrum grab, which start at true.
    freeze.define(0, 1, false);
    freeze.setValueNames("Off,On");
    freeze.setHelpText(
        "If Analyzer Freeze is enabled, the real-time frequency analyzer will start taking the "
        "maximum of all measurements, slowly freezing the spectrum over time.");

    spectrumGrab.define(0, 1, true);
    spectrumGrab.setValueNames("Disabled,Enabled");
    spectrumGrab.setHelpText(
        "If Spectrum Grab is enabled, and you leave the mouse above the spectrum for a few "
        "seconds, Vireo 2 will automatically enter Spectrum Grab mode.");
}

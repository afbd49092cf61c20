/*
 * Builds and runs one equaliser instance on top of the framework's plug-in model. create() fixes
 * the order of construction, module entry, definitions, interface settings, latency and presets,
 * and createProcessor() gives the audio side its own parameter copy with analyser taps bound to
 * that copy. Parameter and sample-rate changes keep the reported latency and the remote-control
 * pages current. productQuery() evaluates the enabled bands' analog designs at the model's sample
 * rate, summing their responses or reporting one band's match frequencies.
 */
#include "product/VireoPlugin.h"

#include "analysis/AnalysisTaps.h"
#include "dsp/VireoProcessor.h"

#include "dsp/MagnitudeMatchedDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

std::unique_ptr<VireoPlugin> VireoPlugin::create() {
    // The constructor is protected, so std::make_unique cannot reach it and a plain new is used.
    std::unique_ptr<VireoPlugin> plugin(new VireoPlugin());
    // The instance joins the module before its definitions are filled; presets are created and
    // loaded last, once every parameter has its range and default.
    plugin->initializeInstance();
    plugin->initializeDefinitions();
    // Every index from kAnalyzerShowPreProcessing to kSpectrumGrab inclusive goes into the
    // interface settings.
    for (int i = kAnalyzerShowPreProcessing; i <= kSpectrumGrab; ++i)
        plugin->interfaceSettings().add(plugin->parameterAt(i));
    // Set once from the defaults here; later changes arrive through productParameterChanged and
    // sampleRateChanged.
    plugin->setLatency(plugin->computeLatency());
    plugin->presets_ = std::make_unique<PluginPresetInstance>(*plugin);
    plugin->presets_->loadDefaultPreset();
    return plugin;
}

// The cast selects the GenericPluginBase& constructor over the GenericParameterOwner& one. The
// GenericPlugin base is listed first, so it is fully constructed before VireoParameters registers
// parameters with it.
VireoPlugin::VireoPlugin() : VireoParameters(static_cast<GenericPluginBase&>(*this)) {
    VireoInit::fillInfo(*this);
    setSourceCounts(AnalysisTaps::kAudioSources, AnalysisTaps::kLevelSourcesPerChannel,
                    AnalysisTaps::kExtraLevelSources, AnalysisTaps::kSpectrumSources);
}

VireoPlugin::~VireoPlugin() {
    // Leave the module while this object is whole, so its teardown overrides still apply.
    shutdownInstance();
}

std::unique_ptr<GenericPluginProcessor> VireoPlugin::createProcessor(int layout) {
    auto processor = std::make_unique<VireoProcessor>(static_cast<const GenericPluginInfo&>(*this), layout,
                                                      VireoProcessor::holding<VireoParameters>());
    // The processor's side-chain input follows the product's side-chain flag.
    processor->setSideChainEnabled(hasFlag(kFlagSideChain));
    // The taps take the processor's own show switches, not the model's, because the two parameter
    // sets are independent copies.
    AnalysisTaps::install(*processor, {processor->parameterAt(kAnalyzerShowPreProcessing),
                                       processor->parameterAt(kAnalyzerShowPostProcessing),
                                       processor->parameterAt(kAnalyzerShowSideChain)});
    return processor;
}

int32_t VireoPlugin::computeLatency() const noexcept {
    // Plain values are rounded to enum indices, so a Processing Mode plain of 2.0 selects index 2
    // (LinearPhase).
    return VireoProcessor::latencyFor(int(std::lround(processingMode.currentPlain())),
                                      int(std::lround(processingResolution.currentPlain())), sampleRate());
}

void VireoPlugin::productParameterChanged(int index) noexcept {
    // An index of -1 is treated as a change of every parameter.
    if (index == -1 || index == kProcessingMode || index == kProcessingResolution)
        setLatency(computeLatency());
    // A band coming into or going out of use adds or removes its remote-control page.
    if (index == -1 ||
        (index >= 0 && index < kBandCount * kParametersPerBand && index % kParametersPerBand == kBandState))
        remoteControlPagesMayChange();
}

std::vector<GenericPlugin::RemoteControlPage> VireoPlugin::productRemoteControlPages() const {
    std::vector<RemoteControlPage> pages;
    for (int b = 0; b < kBandCount; ++b) {
        const AbstractPluginParameter* state = parameterAt(bandParameterIndex(b, kBandState));
        // A band whose State parameter is missing is skipped like an unused one.
        if (state == nullptr || std::lround(state->currentPlain()) == long(ItemEnableState::Unused)) continue;
        RemoteControlPage page;
        page.section = "Bands";
        page.name = "Band " + std::to_string(b + 1);
        page.id = b + 1;
        for (int p = 0; p < kParametersPerBand; ++p)
            page.parameters[size_t(p)] = bandParameterIndex(b, BandParameter(p));
        pages.push_back(std::move(page));
    }
    // The output page is appended even when no band is in use.
    RemoteControlPage output;
    output.section = "Output";
    output.name = "Output";
    output.id = kOutputPageId;
    output.parameters = {kOutputLevel,          kOutputPan,   kGainScale, kAutoGain, kProcessingMode,
                         kProcessingResolution, kChannelMode, kBypass};
    pages.push_back(std::move(output));
    return pages;
}

void VireoPlugin::sampleRateChanged() {
    setLatency(computeLatency());
}

namespace {

// A missing parameter yields 0 instead of dereferencing null; gain and Q go to the design in
// working units, the other band values as plain values.
float workingOf(const AbstractPluginParameter* p) noexcept {
    return p ? p->workingFromPlain(p->currentPlain()) : 0.0f;
}

float plainOf(const AbstractPluginParameter* p) noexcept {
    return p ? p->currentPlain() : 0.0f;
}

} // namespace

bool VireoPlugin::productQuery(int kind, const float* in, float* out, int count) {
    // Read once, so every band in a call is designed and evaluated at the same rate.
    const float rate = sampleRate();
    // The band's design as the processor makes it (gain scaled by "Gain Scale").
    auto design = [&](int band, AnalogFilterPrototype& d) {
        auto at = [&](BandParameter which) { return parameterAt(bandParameterIndex(band, which)); };
        // The band gain is scaled by Gain Scale's plain value, so a working gain of 6 with Gain
        // Scale at 0.5 is designed as 3.
        VireoProcessor::designBand(d, int(std::lround(plainOf(at(kBandShape)))),
                                   int(std::lround(plainOf(at(kBandSlope)))),
                                   workingOf(at(kBandGain)) * plainOf(parameterAt(kGainScale)),
                                   workingOf(at(kBandQ)), plainOf(at(kBandFrequency)), rate);
    };
    auto enabled = [&](int band) {
        return std::lround(plainOf(parameterAt(bandParameterIndex(band, kBandState)))) ==
               long(ItemEnableState::Enabled);
    };
    const int bandCount = EQParameterSetArray::kBandCount;
    if (kind == 0 || kind == 1) {
        // A count of 0 is allowed with null arrays and returns true; a negative count is rejected
        // before the fill.
        if (count < 0 || (count > 0 && (in == nullptr || out == nullptr))) return false;
        // Zeroing first lets each enabled band add its term; with no band enabled every result is
        // 0.
        std::fill(out, out + count, 0.0f);
        // One prototype is reused, with design() filling it again for each band.
        AnalogFilterPrototype d;
        for (int b = 0; b < bandCount; ++b) {
            if (!enabled(b)) continue;
            design(b, d);
            for (int j = 0; j < count; ++j) {
                // A non-finite frequency leaves out[j] as it stands.
                if (!std::isfinite(in[j])) continue;
                // Converts Hz to radians per sample: 1000 Hz at 48000 Hz gives 2π/48, about
                // 0.1309.
                const double w = 2.0 * std::numbers::pi * double(in[j]) / double(rate);
                if (kind == 0) {
                    // The max with 0 keeps sqrt away from small negative results. A magnitude of
                    // 0.5 adds about -6.02 dB.
                    const double magnitude = std::sqrt(std::max(d.squaredMagnitude(w), 0.0));
                    out[j] +=
                        magnitude <= 1e-10 ? -180.0f : float(std::max(20.0 * std::log10(magnitude), -180.0));
                } else {
                    // Phases are summed as returned by std::arg, each in (-π, π], so the total is
                    // not confined to that range.
                    out[j] += float(std::arg(d.response(w)));
                }
            }
        }
        return true;
    }
    // Only the first enabled band is used; the loop returns on it.
    if (kind == 2 && count == 3) {
        if (out == nullptr) return false;
        for (int b = 0; b < bandCount; ++b) {
            if (!enabled(b)) continue;
            AnalogFilterPrototype d;
            design(b, d);
            // A band design without sections returns true with out left untouched.
            if (d.sectionCount() < 1) return true;
            double coefficients[5];
            MagnitudeMatchedDesign::MatchPoints points;
            MagnitudeMatchedDesign::designSection(d.section(0), d.shape(), 1.0 / double(d.designQ()),
                                                  BiquadDesign::Layout::DirectForm,
                                                  BiquadDesign::RuleSet::AudioPath, coefficients, &points);
            // Match points come out in radians per sample; at 48000 Hz a point of 0.1309 becomes
            // about 1000 Hz.
            const double toHz = double(rate) / (2.0 * std::numbers::pi);
            out[0] = float(points.p1 * toHz);
            out[1] = float(points.p2 * toHz);
            out[2] = float(points.p3 * toHz);
            return true;
        }
        return true;
    }
    // Reached for any other kind, and for kind 2 with a count other than 3.
    return false;
}

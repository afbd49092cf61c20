/*
 * Loads first-version presets through a fixed list of slots, one per stored position, that the
 * constructor builds in stored order. endLoad then rewrites the loaded values for the current
 * parameter designs. Parameters are found by name in the instance's preset collection, and a name
 * that is not found only drops that value.
 */
#include "presets/V1PresetLoader.h"

#include "framework/AbstractPluginParameter.h"
#include "presets/PresetInstance.h"
#include "presets/PresetParameterCollection.h"

#include <cmath>

namespace {

const char* const kBandSuffixes[] = {" Frequency",        " Gain", " Q", " Shape", " Slope",
                                     " Stereo Placement", " State"};

// A stored number as a whole number, safe for any float (NaN and huge values included).
int truncated(float v, int lo, int hi) {
    // Written as a negated test so that NaN, which fails every comparison, also returns lo. For
    // example, truncated(3.7, 0, 24) is 3.
    if (!(v >= static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int>(v);
}

} // namespace

V1PresetLoader::V1PresetLoader(IPresetInstance& instance) : CustomPresetLoader(instance, -1) {
    addValueSlot(&activeBands_);
    // Each band takes seven slots in the suffix order, and a missing parameter still takes a slot.
    // This keeps every later stored position in place: 1 + 24 × 7 = 169 puts Output Level at 169.
    for (int b = 0; b < kBandCount; ++b)
        for (const char* suffix : kBandSuffixes) {
            const std::string name = "Band " + std::to_string(b + 1) + suffix;
            if (AbstractPluginParameter* p = parameter(name))
                addParameterSlot(p);
            else
                addValueSlot(&ignored_);
        }
    auto global = [this](const char* name) {
        if (AbstractPluginParameter* p = parameter(name))
            addParameterSlot(p);
        else
            addValueSlot(&ignored_);
    };
    global("Output Level");
    global("Output Pan");
    global("Display Range");
    addValueSlot(&linearPhase_);
    global("Channel Mode");
    // Positions 174 and 176 to 178 are read into ignored_, so the slot count matches the 179
    // stored values.
    addValueSlot(&ignored_);
    global("Receive Midi");
    for (int i = 0; i < 3; ++i)
        addValueSlot(&ignored_);
}

AbstractPluginParameter* V1PresetLoader::parameter(const std::string& name) const {
    PresetParameterCollection& all = presetInstance().presetParameters();
    return all.at(all.find(name));
}

void V1PresetLoader::setPlain(AbstractPluginParameter* p, float plain) {
    if (p) p->setPlain(plain, 0);
}

int V1PresetLoader::indexOfName(AbstractPluginParameter* p, const char* name, int fallback) {
    float plain = 0.0f;
    // The name is parsed as the parameter's display text. Its plain value is the index, and the
    // fallback is used when the parameter is missing, unnamed or lacks the name.
    if (p && p->hasValueNames() && p->parseText(name, plain)) return static_cast<int>(plain);
    return fallback;
}

void V1PresetLoader::beginLoad(int) {
    // The fixed table stays, also for a text file.
}

float V1PresetLoader::convertCutQ(float q) {
    static const float X[] = {0.025f, 0.01f, 0.6f, 1.0f, 1.2f, 1.3f, 1.4f, 40.0f};
    static const float Y[] = {0.025f, 0.01f, 0.422f, 0.74f, 1.1f, 1.25f, 1.4f, 40.0f};
    // The stored Q is interpolated between neighbouring table points. For example, 0.8 lies
    // between 0.6 and 1.0, giving 0.422 + 0.5 × (0.74 − 0.422) = 0.581. Values at or below 0.025
    // give 0.025, and values above 40 give 40.
    if (q <= X[0]) return Y[0];
    for (int j = 1; j < 8; ++j)
        if (q <= X[j]) return Y[j - 1] + (q - X[j - 1]) / (X[j] - X[j - 1]) * (Y[j] - Y[j - 1]);
    return 40.0f;
}

void V1PresetLoader::endLoad(int) {
    // Text presets carry current values by name, so nothing is converted.
    if (textMode()) return;
    const int active = truncated(activeBands_, 0, kBandCount);
    for (int b = 0; b < kBandCount; ++b) {
        const std::string band = "Band " + std::to_string(b + 1);
        AbstractPluginParameter* state = parameter(band + " State");
        AbstractPluginParameter* shape = parameter(band + " Shape");
        AbstractPluginParameter* slope = parameter(band + " Slope");
        AbstractPluginParameter* q = parameter(band + " Q");
        // Bands at or past the stored active count are set to the "Unused" state. With an active
        // count of 3, bands 4 to 24 become unused.
        if (b >= active) setPlain(state, static_cast<float>(indexOfName(state, "Unused", 2)));
        if (!shape || !slope) continue;
        const int shapeIndex = static_cast<int>(shape->currentPlain());
        const bool cut =
            shapeIndex == indexOfName(shape, "Low Cut", 2) || shapeIndex == indexOfName(shape, "High Cut", 4);
        if (!cut) {
            // Shapes other than the two cuts always get the 12 dB/oct slope.
            setPlain(slope, static_cast<float>(indexOfName(slope, "12 dB/oct", 1)));
            continue;
        }
        const int slope24 = indexOfName(slope, "24 dB/oct", 3);
        const int slope48 = indexOfName(slope, "48 dB/oct", 6);
        int slopeIndex = static_cast<int>(slope->currentPlain());
        // Stored slope indices 2 and 3 move to the current 24 and 48 dB/oct indices. Other indices
        // are kept.
        if (slopeIndex == 2)
            slopeIndex = slope24;
        else if (slopeIndex == 3)
            slopeIndex = slope48;
        setPlain(slope, static_cast<float>(slopeIndex));
        if ((slopeIndex == slope24 || slopeIndex == slope48) && q)
            setPlain(q, q->plainFromDisplay(convertCutQ(q->displayFromPlain(q->currentPlain()))));
    }

    if (AbstractPluginParameter* range = parameter("Display Range"))
        setPlain(range, static_cast<float>((static_cast<int>(range->currentPlain()) + 1) % 4));

    AbstractPluginParameter* mode = parameter("Processing Mode");
    AbstractPluginParameter* resolution = parameter("Processing Resolution");
    const int linear = truncated(linearPhase_, -1000000, 1000000);
    // A nonzero stored setting means linear phase, with resolution one below it. A stored 2 gives
    // resolution 1. Zero selects zero latency at the default resolution. setPlain skips a missing
    // parameter.
    if (linear != 0) {
        setPlain(mode, static_cast<float>(indexOfName(mode, "Linear Phase", 2)));
        setPlain(resolution, static_cast<float>(linear - 1));
    } else {
        setPlain(mode, static_cast<float>(indexOfName(mode, "Zero Latency", 0)));
        if (resolution) setPlain(resolution, resolution->defaultPlain());
    }
}

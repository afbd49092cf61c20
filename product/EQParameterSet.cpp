/*
 * Builds one equaliser band's seven parameters and the three specialised parameter kinds they use.
 * GainParameter keeps its scale in a property and mirrors it into an atomic, so notifications and
 * scaledWorkingValue can multiply the plain gain by it on any thread; a change of the property
 * sends the current value again. ShapeParameter maps list positions to prototype shapes through a
 * fixed table. BandStateParameter calls its normal listeners first, then pushes whether the band
 * is in use into registered boolean properties. The Q conversions back the Q taper, and
 * initializeDefinitions must run before the parameters are used.
 */
#include "product/EQParameterSet.h"

#include "framework/FloatPluginParameterUnit.h"

#include <cmath>

// Indexed by the list position of the Shape parameter, so the order must match the value names set
// in initializeDefinitions.
const AnalogFilterPrototype::Shape EQParameterSet::ShapeParameter::kShapeTable[8] = {
    AnalogFilterPrototype::Shape::Bell,     AnalogFilterPrototype::Shape::LowShelf,
    AnalogFilterPrototype::Shape::LowCut,   AnalogFilterPrototype::Shape::HighShelf,
    AnalogFilterPrototype::Shape::HighCut,  AnalogFilterPrototype::Shape::Notch,
    AnalogFilterPrototype::Shape::BandPass, AnalogFilterPrototype::Shape::TiltShelf,
};

// ---- GainParameter

EQParameterSet::GainParameter::GainParameter(GenericParameterOwner* owner, std::string name)
    : FloatPluginParameter(owner, std::move(name)), gainScale_(this, 1.0f, 0.0f, 2.0f) {}

// Scales in the plain domain before converting to working units: with a plain gain of 6 dB and a
// scale of 0.5, listeners receive the working value of 3 dB, while the stored value stays 6 dB.
void EQParameterSet::GainParameter::notifyListeners(float plain) noexcept {
    callListeners(workingFromPlain(plain * scale_.load(std::memory_order_relaxed)));
}

void EQParameterSet::GainParameter::propertyChanged(AbstractProperty* which) {
    if (which == &gainScale_) {
        // The atomic is written before notifying, so the notification already uses the new scale;
        // every other property goes on to the base handling.
        scale_.store(gainScale_.value(), std::memory_order_relaxed);
        notifyListeners(currentPlain());
        return;
    }
    PropertyOwner::propertyChanged(which);
}

// ---- ShapeParameter

EQParameterSet::ShapeParameter::ShapeParameter(GenericParameterOwner* owner, std::string name)
    : IndexedPluginParameter<AnalogFilterPrototype::Shape>(owner, std::move(name)) {
    // Eight entries with default index 0, Bell; the count must match the size of kShapeTable.
    setValueTable(kShapeTable, 8, 0);
}

// ---- BandStateParameter

EQParameterSet::BandStateParameter::BandStateParameter(GenericParameterOwner* owner, std::string name)
    : IndexedPluginParameter<ItemEnableState>(owner, std::move(name)) {}

EQParameterSet::BandStateParameter::~BandStateParameter() = default;

void EQParameterSet::BandStateParameter::addInUseProperty(Property<bool>* property) {
    // A null property is ignored; the target is stored untyped and cast back to Property<bool> in
    // notifyListeners.
    if (property) inUseProperties_.add({property, true});
}

bool EQParameterSet::BandStateParameter::removeInUseProperty(Property<bool>* property) {
    // Once removed, a property is no longer assigned by notifyListeners.
    return inUseProperties_.remove(property);
}

void EQParameterSet::BandStateParameter::notifyListeners(float plain) noexcept {
    IndexedPluginParameter<ItemEnableState>::notifyListeners(plain);
    // The flag is derived from the notified plain value rather than from the stored value, so it
    // agrees with what the listeners just received; the index of Unused, 2 under the value names,
    // gives false.
    const bool used = valueOf(range().indexFromPlain(plain)) != ItemEnableState::Unused;
    inUseProperties_.forEach([used](const ParameterListenerList::Entry& entry) {
        // Every property is assigned on each notification, even when the flag has not changed.
        static_cast<Property<bool>*>(entry.target)->assign(used);
    });
}

// ---- EQParameterSet

namespace {

// Free functions wrapping the static conversions so that they can be passed to q.setTaper as plain
// function pointers.
float qTaper(float plain) {
    return EQParameterSet::qFromPlain(plain);
}
float qTaperInverse(float q) {
    return EQParameterSet::plainFromQ(q);
}

} // namespace

float EQParameterSet::qFromPlain(float plain) noexcept {
    // An exponential map centred on plain 0.5: plain 0 gives 40^-1 = 0.025, plain 0.5 gives 1 and
    // plain 1 gives 40.
    return std::pow(40.0f, 2.0f * plain - 1.0f);
}

float EQParameterSet::plainFromQ(float q) noexcept {
    // 0.13554251 = 1 / (2·ln 40). A Q at or below zero has no logarithm: take the lowest plain value.
    if (!(q > 0.0f)) return 0.0f;
    // This is the inverse of qFromPlain: Q = 40 gives ln 40·0.13554 + 0.5 = 1.0, and Q = 1 gives
    // 0.5. Results are not clamped, so a Q outside 0.025..40 leaves 0..1.
    return std::log(q) * 0.13554251f + 0.5f;
}

// name is copied into the base rather than moved, because every member name below is built from
// it; the members register in declaration order, which sets their indices.
EQParameterSet::EQParameterSet(GenericParameterOwner* owner, std::string name, int bandNumber)
    : PluginParameterSet(owner, name), state(this, name + " State"), frequency(this, name + " Frequency"),
      gain(this, name + " Gain"), q(this, name + " Q"), shape(this, name + " Shape"),
      slope(this, name + " Slope"), stereoPlacement(this, name + " Stereo Placement"),
      bandNumber_(bandNumber) {}

void EQParameterSet::initializeDefinitions() {
    // Indices 0..2 with Unused as the default, so a new band starts unused.
    state.define(0, 2, ItemEnableState::Unused);
    state.setValueNames("Disabled,Enabled,Unused");
    state.setHelpText("The Bypass button lets you easily bypass the selected EQ bands using soft bypassing. "
                      "A bypassed band keeps its settings and can be enabled again at any time.");

    frequency.setUnit(&ExpFreqParameterUnit::instance());
    // The plain value is log2 of Hz, so the default 9.965784 is log2(1000).
    frequency.define(kMinFrequency, kMaxFrequency, kDefaultFrequency);
    frequency.setHelpText("The Frequency knob sets the center frequency of the currently selected bands. "
                          "You can also type a note name such as A4 or C#3.");

    gain.setUnit(&DBParameterUnit::instance());
    // Symmetric ±30 dB with a default of 0 dB, which means no boost or cut.
    gain.define(-kMaxGain, kMaxGain, 0.0f);
    gain.setHelpText("The Gain knob controls the amount of gain that the currently selected bands add to or "
                     "remove from the sound at their center frequencies. The global Gain Scale scales it.");

    // q is defined on the plain 0..1 range; through qFromPlain, the default 0.5 corresponds to Q =
    // 1.
    q.define(0.0f, 1.0f, kDefaultQ);
    q.setTaper(&qTaper, &qTaperInverse);
    q.setNumberFormat("%.3f");
    q.setHelpText("The Q knob lets you control the bandwidth of the currently selected EQ bands. "
                  "Higher values give narrower bands.");

    // Indices 0..7 match the positions in kShapeTable, so these names must keep the table's order.
    shape.define(0, 7, AnalogFilterPrototype::Shape::Bell);
    shape.setValueNames("Bell,Low Shelf,Low Cut,High Shelf,High Cut,Notch,Band Pass,Tilt Shelf");
    shape.setHelpText("The Shape button selects the filter shape for the selected EQ bands.");

    // Nine entries, indices 0..8; after 36 dB/oct the steps grow to 12 and then 24 dB.
    slope.define(0, 8, BandSlope::Slope12);
    slope.setValueNames(
        "6 dB/oct,12 dB/oct,18 dB/oct,24 dB/oct,30 dB/oct,36 dB/oct,48 dB/oct,72 dB/oct,96 dB/oct");
    slope.setHelpText("The Slope button sets the steepness of the current filter, from 6 dB/octave to "
                      "96 dB/octave. It applies to every shape.");

    // The default is index 2, Stereo; in Mid/Side mode, indices 0 and 1 mean mid and side.
    stereoPlacement.define(0, 2, StereoPlacement::Stereo);
    stereoPlacement.setValueNames("Left (or Mid),Right (or Side),Stereo");
    stereoPlacement.setHelpText("The Stereo Placement buttons determine which channels are affected by the "
                                "currently selected bands. In Mid/Side mode they select mid or side.");
}

#pragma once
// The seven parameters of one equaliser band, in creation (and index) order: State, Frequency, Gain, Q,
// Shape, Slope, Stereo Placement. Each is named after the set, "Band 3 Frequency".

#include "base/Property.h"
#include "dsp/AnalogFilterPrototype.h"
#include "framework/FloatPluginParameter.h"
#include "framework/IndexedPluginParameter.h"
#include "framework/PluginParameterSet.h"
#include "product/VireoTypes.h"

#include <atomic>
#include <string>

class EQParameterSet : public PluginParameterSet {
public:
    // Plain ranges. Frequency is log2 of Hz (10 Hz .. 30 kHz, default 1000 Hz); gain in dB; Q stored as
    // 0..1 and worked with as 40^(2·plain − 1) (0.025 .. 40, default 1).
    static constexpr float kMinFrequency = 3.321928f;
    static constexpr float kMaxFrequency = 14.872674f;
    static constexpr float kDefaultFrequency = 9.965784f;
    static constexpr float kMaxGain = 30.0f;
    static constexpr float kDefaultQ = 0.5f;

    // The band gain. Its working value is the plain gain multiplied by the gain scale, which the global
    // "Gain Scale" parameter sets through gainScale(); the stored value and its text stay unscaled.
    class GainParameter : public FloatPluginParameter, public PropertyOwner {
    public:
        GainParameter(GenericParameterOwner* owner, std::string name);

        // The scale (0..2, 1 by default) applied to what listeners receive. Thread: as the parameter.
        LimitedProperty<float>& gainScale() noexcept { return gainScale_; }
        // The current gain in dB as the processing receives it (plain × scale). Thread: any.
        float scaledWorkingValue() const noexcept {
            return workingFromPlain(currentPlain() * scale_.load(std::memory_order_relaxed));
        }

        // Listeners receive workingFromPlain(plain × scale).
        void notifyListeners(float plain) noexcept override;
        // A new scale sends the current value again, scaled.
        void propertyChanged(AbstractProperty* which) override;

    private:
        LimitedProperty<float> gainScale_;
        // The property's value for readers on other threads (the property itself is single-threaded).
        std::atomic<float> scale_{1.0f};
    };

    // The band shape: list index 0..7 ("Bell", "Low Shelf", ...) mapped to the prototype's Shape values.
    class ShapeParameter : public IndexedPluginParameter<AnalogFilterPrototype::Shape> {
    public:
        ShapeParameter(GenericParameterOwner* owner, std::string name);
        // List index -> Shape value: Bell 7, Low Shelf 2, Low Cut 3, High Shelf 5, High Cut 0, Notch 10,
        // Band Pass 8, Tilt Shelf 6.
        static const AnalogFilterPrototype::Shape kShapeTable[8];
    };

    // The band state. Besides its value listeners it sets boolean "in use" properties (state != Unused)
    // after every notification; a property tells its owner only when that changes.
    class BandStateParameter : public IndexedPluginParameter<ItemEnableState> {
    public:
        BandStateParameter(GenericParameterOwner* owner, std::string name);
        ~BandStateParameter() override;

        // Properties are not owned; a removed one is never set afterwards. Thread: main.
        void addInUseProperty(Property<bool>* property);
        bool removeInUseProperty(Property<bool>* property);

        // Whether the current state is Disabled or Enabled. Thread: any.
        bool inUse() const noexcept { return value() != ItemEnableState::Unused; }

        void notifyListeners(float plain) noexcept override;

    private:
        ParameterListenerList inUseProperties_;
    };

    // bandNumber 0..23; name "Band 1" .. "Band 24". Thread: main.
    EQParameterSet(GenericParameterOwner* owner, std::string name, int bandNumber);

    // Ranges, defaults, units, value names and help texts. Thread: main, once, before first use.
    void initializeDefinitions() override;

    int bandNumber() const noexcept { return bandNumber_; }

    // Every member registers with this set at construction, so the order here is the index order.
    BandStateParameter state;
    FloatPluginParameter frequency;
    GainParameter gain;
    FloatPluginParameter q;
    ShapeParameter shape;
    IndexedPluginParameter<BandSlope> slope;
    IndexedPluginParameter<StereoPlacement> stereoPlacement;

    // Q from the plain 0..1 value (40^(2·plain − 1)) and back (ln(Q)·0.13554251 + 0.5).
    static float qFromPlain(float plain) noexcept;
    static float plainFromQ(float q) noexcept;

private:
    int bandNumber_;
};

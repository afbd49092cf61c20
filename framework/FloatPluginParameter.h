#pragma once
// A continuous parameter.
//   working = taper(plain) * workingScale + workingOffset
//   display = displayTransform(working * displayScale + displayOffset)
// taper and displayTransform (and their inverses) default to identity. Text: the unit's own text, else the
// custom formatter or the number format, then separator and unit text ("1000.0 Hz", "+3.00 dB", "100%").

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "framework/AbstractPluginParameter.h"

class FloatPluginParameterUnit;

class FloatPluginParameter : public TypedPluginParameter<float> {
public:
    using Transform = float (*)(float);
    using Formatter = std::function<std::string(float display)>;

    FloatPluginParameter(GenericParameterOwner* owner, std::string name);
    ~FloatPluginParameter() override;

    // Definitions. Thread: main, before first use.
    // Range, default and current value (current = default, nobody is told).
    void define(float minPlain, float maxPlain, float defaultPlain);
    void setRange(float minPlain, float maxPlain) noexcept;
    void setDefaultPlain(float plain) noexcept { default_ = plain; }
    // Attaches a shared unit: copies its name into the unit text, then lets it configure this parameter.
    void setUnit(const FloatPluginParameterUnit* unit);
    const FloatPluginParameterUnit* unit() const noexcept { return unit_; }
    void setUnitText(std::string text) { unitText_ = std::move(text); }
    const std::string& unitText() const noexcept { return unitText_; }
    // printf-style (or "*N" significant-digits) format of the display value; "%.3f" by default.
    void setNumberFormat(std::string format) { numberFormat_ = std::move(format); }
    const std::string& numberFormat() const noexcept { return numberFormat_; }
    // Replaces the number format with a function of the display value; null restores the format.
    void setCustomFormatter(Formatter formatter) { formatter_ = std::move(formatter); }
    void setDisplayTransform(Transform transform, Transform inverse) noexcept;
    void setDisplayScale(float scale, float offset = 0.0f) noexcept;
    void setTaper(Transform taper, Transform inverse) noexcept;
    void setWorkingScale(float scale, float offset = 0.0f) noexcept;
    // Text between number and unit text, " " by default.
    const std::string& separator() const noexcept { return separator_.value(); }
    void setSeparator(std::string text) { separator_.assign(text); }
    // Typed text starting with the prefix has it skipped; empty by default.
    const std::string& prefix() const noexcept { return prefix_.value(); }
    void setPrefix(std::string text) { prefix_.assign(text); }

    // Current value in the working domain (what listeners last heard for it). Thread: any.
    float workingValue() const noexcept { return workingFromPlain(currentPlain()); }

    float plainFromDisplay(float display) const noexcept override;
    float plainFromWorking(float working) const noexcept override;
    float displayFromPlain(float plain) const noexcept override;
    float workingFromPlain(float plain) const noexcept override;
    float normalizedFromPlain(float plain) const noexcept override;
    float normalizedFromPlainInSegment(float plain, int key) const noexcept override;
    float plainFromNormalized(float normalized) const noexcept override;
    bool plainFromNormalizedInSegment(float normalized, int key, float& plain) const noexcept override;
    bool parseText(std::string_view text, float& plain) const override;
    std::string formatShortText(float plain, int maxChars) const override;
    std::string formatText(float plain) const override;
    float defaultPlain() const noexcept override { return default_; }
    float maxPlain() const noexcept override { return max_; }
    float minPlain() const noexcept override { return min_; }
    float currentPlain() const noexcept override { return current_.load(std::memory_order_relaxed); }
    // Clamps to [min, max]; a change of at most 1.1920929e-7 is ignored, and so is a NaN.
    void setPlain(float plain, int flags) noexcept override;
    // Each listener receives workingFromPlain(plain).
    void notifyListeners(float plain) noexcept override;

private:
    float displayBound(bool upper) const noexcept;

    Property<std::string> separator_{nullptr, " "};
    Property<std::string> prefix_{nullptr, ""};
    std::string numberFormat_ = "%.3f";
    Transform displayTransform_ = nullptr;
    Transform displayInverse_ = nullptr;
    float displayOffset_ = 0.0f;
    float displayScale_ = 1.0f;
    std::string unitText_;
    Formatter formatter_;
    Transform taper_ = nullptr;
    Transform taperInverse_ = nullptr;
    float workingOffset_ = 0.0f;
    float workingScale_ = 1.0f;
    const FloatPluginParameterUnit* unit_ = nullptr;
    float default_ = 0.0f;
    float max_ = 1.0f;
    float min_ = 0.0f;
    std::atomic<float> current_{0.0f};
};

#pragma once
// Units of continuous parameters: they decide how a display value is written and how typed text is read.
// Each unit kind is one shared, immutable instance (instance()); attaching it to a parameter copies its
// name into the parameter's unit text and lets it configure the parameter's format.

#include <string>
#include <string_view>
#include <vector>

class FloatPluginParameter;

class FloatPluginParameterUnit {
public:
    using Conversion = float (*)(float);
    // A suffix the user may type after a number: display = conversion(number * factor).
    struct Suffix {
        std::string text;
        float factor = 1.0f;
        Conversion conversion = nullptr; // null: identity
    };

    explicit FloatPluginParameterUnit(std::string name);
    FloatPluginParameterUnit(const FloatPluginParameterUnit&) = delete;
    FloatPluginParameterUnit& operator=(const FloatPluginParameterUnit&) = delete;
    virtual ~FloatPluginParameterUnit() = default;

    // The unit's own name ("Hz"), the first suffix entry.
    const std::string& name() const noexcept { return suffixes_.front().text; }
    const std::vector<Suffix>& suffixes() const noexcept { return suffixes_; }
    // The first suffix equal to text ignoring case, or null.
    const Suffix* findSuffix(std::string_view text) const noexcept;

    // Writes the complete text of a display value and returns true, or returns false to let the parameter
    // format it. Thread: main.
    virtual bool formatDisplay(float display, std::string& text) const;
    // Reads text that does not start with a number, giving an octave number (log2 Hz). Thread: main.
    virtual bool parseWithoutNumber(std::string_view text, float& octave) const;
    // Sets the parameter's number format, formatter, separator and display transform. Thread: main.
    virtual void configure(FloatPluginParameter& parameter) const;
    // Reinterprets a number typed without suffix (milliseconds typed as seconds and the like).
    virtual void adjustBareNumber(float& display, float currentDisplay, float lowerDisplay,
                                  float upperDisplay) const;

protected:
    void addSuffix(std::string text, float factor, Conversion conversion = nullptr);

private:
    std::vector<Suffix> suffixes_;
};

// Hz, "kHz" and "k" (x1000); frequency formatter; note names typed without a number.
class FreqParameterUnit : public FloatPluginParameterUnit {
public:
    FreqParameterUnit();
    static const FreqParameterUnit& instance();
    bool parseWithoutNumber(std::string_view text, float& octave) const override;
    void configure(FloatPluginParameter& parameter) const override;
};

class HzParameterUnit : public FreqParameterUnit {
public:
    static const HzParameterUnit& instance();
};

// Frequencies stored as log2 Hz: display = 2^plain.
class ExpFreqParameterUnit : public FreqParameterUnit {
public:
    static const ExpFreqParameterUnit& instance();
    void configure(FloatPluginParameter& parameter) const override;
};

// As ExpFreqParameterUnit, but plain values below log2(1/8) fall linearly to 0 Hz at -5.643856.
class ExpFreqWithZeroParameterUnit : public ExpFreqParameterUnit {
public:
    static const ExpFreqWithZeroParameterUnit& instance();
    void configure(FloatPluginParameter& parameter) const override;
    static float transform(float plain) noexcept;
    static float inverse(float hz) noexcept;
};

// Milliseconds, "sec"/"s" x1000; time text; a bare number may be read as seconds.
class MsParameterUnit : public FloatPluginParameterUnit {
public:
    MsParameterUnit();
    static const MsParameterUnit& instance();
    bool formatDisplay(float display, std::string& text) const override;
    void adjustBareNumber(float& display, float currentDisplay, float lowerDisplay,
                          float upperDisplay) const override;
};

// Seconds, "s" x1, "ms" x0.001; time text; a bare number may be read as milliseconds.
class SecParameterUnit : public FloatPluginParameterUnit {
public:
    SecParameterUnit();
    static const SecParameterUnit& instance();
    bool formatDisplay(float display, std::string& text) const override;
    void adjustBareNumber(float& display, float currentDisplay, float lowerDisplay,
                          float upperDisplay) const override;
};

// Decibels; "x" and "*" read a linear gain factor and convert it to dB.
class DBParameterUnitBase : public FloatPluginParameterUnit {
public:
    explicit DBParameterUnitBase(std::string name);
    // 20*log10(|gain|), -180 for |gain| <= 1e-10 and never below -180.
    static float gainToDB(float gain) noexcept;
};

// "+3.00 dB", "-INF dB". A second instance carries the name "dBTP".
class DBParameterUnit : public DBParameterUnitBase {
public:
    explicit DBParameterUnit(std::string name = "dB");
    static const DBParameterUnit& instance();
    static const DBParameterUnit& truePeak();
    void configure(FloatPluginParameter& parameter) const override;
};

// A dB range: "%.2f dB", no sign.
class DBRangeParameterUnit : public DBParameterUnitBase {
public:
    DBRangeParameterUnit();
    static const DBRangeParameterUnit& instance();
    void configure(FloatPluginParameter& parameter) const override;
};

// Plain in octaves, display in semitones; typed octaves, notes and cents.
class OctavesParameterUnit : public FloatPluginParameterUnit {
public:
    OctavesParameterUnit();
    static const OctavesParameterUnit& instance();
    void configure(FloatPluginParameter& parameter) const override;
};

// "50.0%": significant-digits format, no separator.
class PercentParameterUnit : public FloatPluginParameterUnit {
public:
    PercentParameterUnit();
    static const PercentParameterUnit& instance();
    void configure(FloatPluginParameter& parameter) const override;
};

// "4.00:1".
class RatioParameterUnit : public FloatPluginParameterUnit {
public:
    RatioParameterUnit();
    static const RatioParameterUnit& instance();
    void configure(FloatPluginParameter& parameter) const override;
};

// "12.0 dB/oct".
class SlopeParameterUnit : public FloatPluginParameterUnit {
public:
    SlopeParameterUnit();
    static const SlopeParameterUnit& instance();
    void configure(FloatPluginParameter& parameter) const override;
};

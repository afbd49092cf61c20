/*
 * Defines shared unit objects that a FloatPluginParameter consults when writing and reading text.
 * Each unit holds a suffix list whose first entry is its own name; parseText looks up a typed
 * suffix here and applies its factor and optional conversion. The virtual hooks default to doing
 * nothing or returning false, and subclasses override only those they need; configure sets the
 * formatter, number format, separator or display transform when the unit is attached. Each
 * instance() returns a function-local static.
 */
#include "framework/FloatPluginParameterUnit.h"

#include <cmath>

#include "framework/FloatPluginParameter.h"
#include "framework/ValueText.h"

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Wraps the overloaded std functions as plain float(float) functions so their addresses fit a
// Transform.
float exp2f_(float x) {
    return std::exp2(x);
}
float log2f_(float x) {
    return std::log2(x);
}
// Converts octaves to semitones and back: 1 octave is 12 semitones.
float times12(float x) {
    return x * 12.0f;
}
float over12(float x) {
    return x * (1.0f / 12.0f);
}
std::string frequencyText(float hz) {
    return ValueText::formatFrequency(hz);
}
std::string decibelText(float db) {
    return ValueText::formatDecibels(db, 2);
}

} // namespace

FloatPluginParameterUnit::FloatPluginParameterUnit(std::string name) {
    // The name becomes the first suffix, with factor 1, and name() reads it from the front; typing
    // the unit name itself never rescales.
    addSuffix(std::move(name), 1.0f);
}

void FloatPluginParameterUnit::addSuffix(std::string text, float factor, Conversion conversion) {
    suffixes_.push_back({std::move(text), factor, conversion});
}

const FloatPluginParameterUnit::Suffix*
FloatPluginParameterUnit::findSuffix(std::string_view text) const noexcept {
    // Linear scan; when two entries have the same text, the earlier one wins.
    for (const Suffix& s : suffixes_)
        if (equalsIgnoringCase(s.text, text)) return &s;
    return nullptr;
}

// Defaults: the parameter does the formatting, nothing is read without a number, and configure and
// adjustBareNumber change nothing.
bool FloatPluginParameterUnit::formatDisplay(float, std::string&) const {
    return false;
}
bool FloatPluginParameterUnit::parseWithoutNumber(std::string_view, float&) const {
    return false;
}
void FloatPluginParameterUnit::configure(FloatPluginParameter&) const {}
void FloatPluginParameterUnit::adjustBareNumber(float&, float, float, float) const {}

// Frequencies ------------------------------------------------------------------------------------------

FreqParameterUnit::FreqParameterUnit() : FloatPluginParameterUnit("Hz") {
    addSuffix("kHz", 1000.0f);
    addSuffix("k", 1000.0f);
}

const FreqParameterUnit& FreqParameterUnit::instance() {
    // Built once on the first call and shared by every parameter that attaches it.
    static const FreqParameterUnit unit;
    return unit;
}

bool FreqParameterUnit::parseWithoutNumber(std::string_view text, float& octave) const {
    return ValueText::parseNoteName(text, octave);
}

void FreqParameterUnit::configure(FloatPluginParameter& parameter) const {
    parameter.setCustomFormatter(&frequencyText);
}

const HzParameterUnit& HzParameterUnit::instance() {
    static const HzParameterUnit unit;
    return unit;
}

const ExpFreqParameterUnit& ExpFreqParameterUnit::instance() {
    static const ExpFreqParameterUnit unit;
    return unit;
}

void ExpFreqParameterUnit::configure(FloatPluginParameter& parameter) const {
    // Keeps the frequency formatter and adds the exponential display transform, so with default
    // scales and no taper, plain 10 displays as 1024 Hz.
    FreqParameterUnit::configure(parameter);
    parameter.setDisplayTransform(&exp2f_, &log2f_);
}

const ExpFreqWithZeroParameterUnit& ExpFreqWithZeroParameterUnit::instance() {
    static const ExpFreqWithZeroParameterUnit unit;
    return unit;
}

float ExpFreqWithZeroParameterUnit::transform(float x) noexcept {
    // Above -3 this is exactly 2^x; from -3 down to -5.643856 a straight line takes over and meets
    // 2^-3 at the join: (-3 + 5.643856) * 0.04727943 ≈ 0.125 Hz.
    if (x > -3.0f) return std::exp2(x);
    if (x < -5.643856f) return 0.0f;
    return (x + 5.643856f) * 0.04727943f;
}

float ExpFreqWithZeroParameterUnit::inverse(float hz) noexcept {
    if (hz > 0.125f) return std::log2(hz);
    // 21.150848 is the reciprocal of the slope above, so 0.125 Hz maps back to about -3 and 0 Hz
    // maps to -5.643856; negative hz counts as 0.
    return std::max(hz, 0.0f) * 21.150848f - 5.643856f;
}

void ExpFreqWithZeroParameterUnit::configure(FloatPluginParameter& parameter) const {
    FreqParameterUnit::configure(parameter);
    parameter.setDisplayTransform(&transform, &inverse);
}

// Times ------------------------------------------------------------------------------------------------

MsParameterUnit::MsParameterUnit() : FloatPluginParameterUnit("ms") {
    addSuffix("sec", 1000.0f);
    addSuffix("s", 1000.0f);
}

const MsParameterUnit& MsParameterUnit::instance() {
    static const MsParameterUnit unit;
    return unit;
}

bool MsParameterUnit::formatDisplay(float display, std::string& text) const {
    text = ValueText::formatTime(display);
    return true;
}

void MsParameterUnit::adjustBareNumber(float& display, float currentDisplay, float lowerDisplay,
                                       float upperDisplay) const {
    // A bare number below the range is multiplied by 1000: with range 1..5000 ms, 0.5 becomes 500
    // ms. When the current value is above 1000 ms and the product still fits under the upper
    // bound, it is multiplied too: typing 2 then gives 2000 ms.
    if (display < lowerDisplay)
        display *= 1000.0f;
    else if (currentDisplay > 1000.0f && display * 1000.0f < upperDisplay)
        display *= 1000.0f;
}

SecParameterUnit::SecParameterUnit() : FloatPluginParameterUnit("sec") {
    addSuffix("s", 1.0f);
    addSuffix("ms", 0.001f);
}

const SecParameterUnit& SecParameterUnit::instance() {
    static const SecParameterUnit unit;
    return unit;
}

bool SecParameterUnit::formatDisplay(float display, std::string& text) const {
    // The display value is in seconds, so it is scaled to milliseconds for formatTime, which the
    // millisecond unit feeds directly.
    text = ValueText::formatTime(display * 1000.0f);
    return true;
}

void SecParameterUnit::adjustBareNumber(float& display, float currentDisplay, float lowerDisplay,
                                        float upperDisplay) const {
    // Mirror of the millisecond rule: with range 0.001..5 s, typing 250 exceeds 5 and becomes 0.25
    // s; with a current value of 0.5 s, typing 2 gives 0.002 s because that still lies above the
    // lower bound.
    if (display > upperDisplay)
        display *= 0.001f;
    else if (currentDisplay < 1.0f && display * 0.001f > lowerDisplay)
        display *= 0.001f;
}

// Decibels ---------------------------------------------------------------------------------------------

DBParameterUnitBase::DBParameterUnitBase(std::string name) : FloatPluginParameterUnit(std::move(name)) {
    // "2x" reads as 2 times factor 1, then gainToDB turns it into about 6.02 dB.
    addSuffix("x", 1.0f, &gainToDB);
    addSuffix("*", 1.0f, &gainToDB);
}

float DBParameterUnitBase::gainToDB(float gain) noexcept {
    float magnitude = std::fabs(gain);
    // The negated comparison also sends NaN to -180.
    if (!(magnitude > 1e-10f)) return -180.0f;
    return std::max(20.0f * std::log10(magnitude), -180.0f);
}

DBParameterUnit::DBParameterUnit(std::string name) : DBParameterUnitBase(std::move(name)) {}

const DBParameterUnit& DBParameterUnit::instance() {
    // This and truePeak are separate statics sharing the decibel formatter and differing only in
    // name.
    static const DBParameterUnit unit("dB");
    return unit;
}

const DBParameterUnit& DBParameterUnit::truePeak() {
    static const DBParameterUnit unit("dBTP");
    return unit;
}

void DBParameterUnit::configure(FloatPluginParameter& parameter) const {
    parameter.setCustomFormatter(&decibelText);
}

DBRangeParameterUnit::DBRangeParameterUnit() : DBParameterUnitBase("dB") {}

const DBRangeParameterUnit& DBRangeParameterUnit::instance() {
    static const DBRangeParameterUnit unit;
    return unit;
}

void DBRangeParameterUnit::configure(FloatPluginParameter& parameter) const {
    parameter.setNumberFormat("%.2f");
}

// Other units ------------------------------------------------------------------------------------------

OctavesParameterUnit::OctavesParameterUnit() : FloatPluginParameterUnit("semitones") {
    addSuffix("semitone", 1.0f);
    addSuffix("octaves", 12.0f);
    addSuffix("octave", 12.0f);
    addSuffix("oct", 12.0f);
    addSuffix("notes", 1.0f);
    addSuffix("note", 1.0f);
    // Cents are 0.01 semitone and the octave forms 12, so "1 oct" becomes display 12 and over12
    // turns it back into plain 1.
    addSuffix("cents", 0.01f);
    addSuffix("cent", 0.01f);
}

const OctavesParameterUnit& OctavesParameterUnit::instance() {
    static const OctavesParameterUnit unit;
    return unit;
}

void OctavesParameterUnit::configure(FloatPluginParameter& parameter) const {
    parameter.setDisplayTransform(&times12, &over12);
}

PercentParameterUnit::PercentParameterUnit() : FloatPluginParameterUnit("%") {}

const PercentParameterUnit& PercentParameterUnit::instance() {
    static const PercentParameterUnit unit;
    return unit;
}

void PercentParameterUnit::configure(FloatPluginParameter& parameter) const {
    // Significant-digits format and an empty separator, so the unit text follows the number
    // directly.
    parameter.setNumberFormat("*2f");
    parameter.setSeparator("");
}

RatioParameterUnit::RatioParameterUnit() : FloatPluginParameterUnit(":1") {}

const RatioParameterUnit& RatioParameterUnit::instance() {
    static const RatioParameterUnit unit;
    return unit;
}

void RatioParameterUnit::configure(FloatPluginParameter& parameter) const {
    parameter.setNumberFormat("%.2f");
    parameter.setSeparator("");
}

SlopeParameterUnit::SlopeParameterUnit() : FloatPluginParameterUnit("dB/oct") {}

const SlopeParameterUnit& SlopeParameterUnit::instance() {
    static const SlopeParameterUnit unit;
    return unit;
}

void SlopeParameterUnit::configure(FloatPluginParameter& parameter) const {
    parameter.setNumberFormat("%.1f");
}

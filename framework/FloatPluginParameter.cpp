/*
 * Implements a continuous float parameter whose plain value lies between min_ and max_ and is held
 * in an atomic read with relaxed order. Plain maps to working through the taper and working scale,
 * and working maps to display through display scale, offset and transform; each inverse undoes
 * those steps in reverse order. Normalized values are a linear map of plain and ignore the taper
 * and the transforms. parseText reads typed text back to a plain value, choosing a path from the
 * typed suffix and clamping the result.
 */
#include "framework/FloatPluginParameter.h"

#include <algorithm>
#include <cmath>

#include "framework/FloatPluginParameterUnit.h"
#include "framework/ValueText.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns the index of the first non-space at or after pos, or the size when only spaces remain.
size_t skipSpaces(std::string_view text, size_t pos) {
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return pos;
}

// Folds only ASCII A-Z, so "HZ" matches "hz" but accented letters must match byte for byte.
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

} // namespace

FloatPluginParameter::FloatPluginParameter(GenericParameterOwner* owner, std::string name)
    : TypedPluginParameter<float>(owner, std::move(name), 0) {}

FloatPluginParameter::~FloatPluginParameter() = default;

void FloatPluginParameter::define(float minPlain, float maxPlain, float defaultPlain) {
    // setRange runs first so std::clamp gets ordered, current bounds; default_ itself stays
    // unclamped, e.g. define(10, 0, 20) gives min 0, max 10, default 20 and current 10.
    setRange(minPlain, maxPlain);
    default_ = defaultPlain;
    current_.store(std::clamp(defaultPlain, min_, max_), std::memory_order_relaxed);
}

void FloatPluginParameter::setRange(float minPlain, float maxPlain) noexcept {
    min_ = std::min(minPlain, maxPlain);
    max_ = std::max(minPlain, maxPlain);
}

void FloatPluginParameter::setUnit(const FloatPluginParameterUnit* unit) {
    unit_ = unit;
    // A null unit leaves the earlier unit text, formatter and transforms in place.
    if (!unit) return;
    unitText_ = unit->name();
    unit->configure(*this);
}

void FloatPluginParameter::setDisplayTransform(Transform transform, Transform inverse) noexcept {
    displayTransform_ = transform;
    displayInverse_ = inverse;
}

void FloatPluginParameter::setDisplayScale(float scale, float offset) noexcept {
    // plainFromDisplay divides by this scale, so zero falls back to 1.
    displayScale_ = scale != 0.0f ? scale : 1.0f;
    displayOffset_ = offset;
}

void FloatPluginParameter::setTaper(Transform taper, Transform inverse) noexcept {
    taper_ = taper;
    taperInverse_ = inverse;
}

void FloatPluginParameter::setWorkingScale(float scale, float offset) noexcept {
    workingScale_ = scale != 0.0f ? scale : 1.0f;
    workingOffset_ = offset;
}

float FloatPluginParameter::workingFromPlain(float plain) const noexcept {
    float t = taper_ ? taper_(plain) : plain;
    return t * workingScale_ + workingOffset_;
}

float FloatPluginParameter::plainFromWorking(float working) const noexcept {
    // Undoes workingFromPlain in reverse order: offset and scale first, then the inverse taper.
    float t = (working - workingOffset_) / workingScale_;
    return taperInverse_ ? taperInverse_(t) : t;
}

float FloatPluginParameter::displayFromPlain(float plain) const noexcept {
    float d = workingFromPlain(plain) * displayScale_ + displayOffset_;
    return displayTransform_ ? displayTransform_(d) : d;
}

float FloatPluginParameter::plainFromDisplay(float display) const noexcept {
    float d = displayInverse_ ? displayInverse_(display) : display;
    // Inverse transform first, then the display offset and scale, then plainFromWorking, mirroring
    // displayFromPlain step by step.
    return plainFromWorking((d - displayOffset_) / displayScale_);
}

float FloatPluginParameter::normalizedFromPlain(float plain) const noexcept {
    float range = max_ - min_;
    // Linear and unclamped: with range 20..20000, plain 10010 gives 0.5 and plain 30000 gives
    // about 1.5; a zero-width range gives 0.
    return range != 0.0f ? (plain - min_) / range : 0.0f;
}

float FloatPluginParameter::normalizedFromPlainInSegment(float plain, int) const noexcept {
    return normalizedFromPlain(plain);
}

float FloatPluginParameter::plainFromNormalized(float normalized) const noexcept {
    return (max_ - min_) * normalized + min_;
}

bool FloatPluginParameter::plainFromNormalizedInSegment(float normalized, int, float& plain) const noexcept {
    plain = plainFromNormalized(normalized);
    return true;
}

void FloatPluginParameter::setPlain(float plain, int flags) noexcept {
    if (std::isnan(plain)) return; // a NaN from a host or a file never becomes the value
    float v = plain < min_ ? min_ : (plain > max_ ? max_ : plain);
    float current = current_.load(std::memory_order_relaxed);
    // Once clamped, a value equal to the current one reports nothing, so repeated writes of the
    // same value do not reach reportChange.
    if (std::fabs(v - current) <= kEpsilon) return;
    current_.store(v, std::memory_order_relaxed);
    reportChange(v, flags);
}

void FloatPluginParameter::notifyListeners(float plain) noexcept {
    callListeners(workingFromPlain(plain));
}

std::string FloatPluginParameter::formatText(float plain) const {
    float d = displayFromPlain(plain);
    std::string text;
    // A unit that writes its own text replaces the whole result, unit text included.
    if (unit_ && unit_->formatDisplay(d, text)) return text;
    text = formatter_ ? formatter_(d) : ValueText::formatNumber(d, numberFormat_);
    if (!unitText_.empty()) {
        text += separator();
        text += unitText_;
    }
    return text;
}

std::string FloatPluginParameter::formatShortText(float plain, int maxChars) const {
    return AbstractPluginParameter::formatShortText(plain, maxChars);
}

float FloatPluginParameter::displayBound(bool upper) const noexcept {
    // Takes the smaller and the larger of the two ends, since a transform or a negative scale can
    // reverse their order.
    float a = displayFromPlain(min_), b = displayFromPlain(max_);
    return upper ? std::max(a, b) : std::min(a, b);
}

bool FloatPluginParameter::parseText(std::string_view input, float& plain) const {
    std::string text(input);
    // Reads a comma as a decimal point, so "1,5" parses as 1.5.
    std::replace(text.begin(), text.end(), ',', '.');
    size_t pos = skipSpaces(text, 0);
    const std::string& pre = prefix();
    if (!pre.empty() && std::string_view(text).substr(pos).starts_with(pre))
        pos = skipSpaces(text, pos + pre.size());
    std::string_view rest = std::string_view(text).substr(pos);

    double number = 0.0;
    size_t used = ValueText::readNumber(rest, number);
    if (used == 0) {
        float octave = 0.0f;
        if (unit_ && unit_->parseWithoutNumber(rest, octave)) {
            // The unit gives an octave number, which exp2 turns into Hz as a display value.
            float result = plainFromDisplay(std::exp2(octave));
            if (std::isnan(result)) return false;
            // A note name far outside the range ("C-9") still reads as a value inside it.
            plain = std::clamp(result, min_, max_);
            return true;
        }
        return false;
    }
    if (std::isnan(number)) return false;

    // The suffix is the next run of non-space characters after optional spaces; anything after it
    // is ignored, so "3 dB extra" reads as 3 dB.
    size_t suffixStart = skipSpaces(rest, used);
    size_t suffixEnd = suffixStart;
    while (suffixEnd < rest.size() && !isSpace(rest[suffixEnd]))
        ++suffixEnd;
    std::string_view suffix = rest.substr(suffixStart, suffixEnd - suffixStart);

    const float lower = displayBound(false);
    const float upper = displayBound(true);
    float value = static_cast<float>(number);
    float result;
    // A percent sign means a share of the plain range unless the unit text itself is "%": with
    // range 0..10, "50%" gives normalized 0.5 and plain 5.
    if (suffix == "%" && unitText_ != "%") {
        result = plainFromNormalized(value * 0.01f);
    } else {
        float display;
        if (suffix.empty()) {
            display = value;
            // The unit may rescale a bare number, using the current display value and the display
            // bounds.
            if (unit_) unit_->adjustBareNumber(display, displayFromPlain(currentPlain()), lower, upper);
        } else if (unit_) {
            const FloatPluginParameterUnit::Suffix* entry = unit_->findSuffix(suffix);
            if (!entry) return false;
            float scaled = value * entry->factor;
            display = entry->conversion ? entry->conversion(scaled) : scaled;
        } else {
            if (!equalsIgnoringCase(suffix, unitText_)) return false;
            display = value;
        }
        if (upper <= 0.0f) display = -std::fabs(display); // typing 20 on an all-negative scale means -20
        // Out-of-range typing lands on the nearest display bound before it is converted back to
        // plain.
        display = std::clamp(display, lower, upper);
        result = plainFromDisplay(display);
    }
    if (std::isnan(result)) return false;
    plain = std::clamp(result, min_, max_);
    return true;
}

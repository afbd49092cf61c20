/*
 * Converts between a pan value and text showing two channel attenuations. attenuations puts
 * 20·log10(1 − pan) on the first side for pan ≥ 0 and 20·log10(1 + pan) on the second side for pan
 * < 0; the other side is 0. formatText prints both sides with labels chosen by the channel-mode
 * parameter, and formatShortText shortens that text in steps until it fits. parseText reads one or
 * both sides through readSide and inverts the single nonzero attenuation back into a pan.
 */
#include "dsp/StereoPanParameter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "framework/ValueText.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

float toDecibels(float linear) noexcept {
    const float m = std::fabs(linear);
    // Magnitudes at or below 1e-10, and any result under −180 dB, read as −180 dB, so pan ±1 gives
    // −180 on one side.
    if (m <= 1e-10f) return -180.0f;
    return std::max(20.0f * std::log10(m), -180.0f);
}

std::string valueText(float db) {
    // Values within kEpsilon of zero print as a bare 0 instead of going through the two-decimal
    // formatter.
    if (std::fabs(db) <= kEpsilon) return "0";
    return ValueText::formatDecibels(db, 2);
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Continuing after the inserted text keeps the replacement from being scanned again.
        pos += to.size();
    }
}

bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t';
}

// Reads the attenuation of one side: optional label letters, ':' and spaces, a number (or INF), then
// an optional "dB". Returns false when no number is there or something else follows.
bool readSide(std::string_view text, char& label, double& value) {
    size_t pos = 0;
    label = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    // Letters before the number form the label, and only the first one is kept, upper-cased. The
    // scan stops at INF or inf so an infinite value is not taken as a label. Example: "Right: -6
    // dB" gives label R.
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos])) &&
           !(text.size() - pos >= 3 && (text.substr(pos, 3) == "INF" || text.substr(pos, 3) == "inf"))) {
        if (!label) label = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos])));
        ++pos;
    }
    while (pos < text.size() && (isSpace(text[pos]) || text[pos] == ':'))
        ++pos;
    const size_t used = ValueText::readNumber(text.substr(pos), value);
    if (used == 0) return false;
    pos += used;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (text.size() - pos >= 2 && (text[pos] == 'd' || text[pos] == 'D') &&
        (text[pos + 1] == 'b' || text[pos + 1] == 'B'))
        pos += 2;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    // Any leftover text, such as a second word, makes the side unreadable.
    return pos == text.size();
}

} // namespace

StereoPanParameter::StereoPanParameter(GenericParameterOwner* owner, std::string name)
    : FloatPluginParameter(owner, std::move(name)) {
    define(-1.0f, 1.0f, 0.0f);
}

bool StereoPanParameter::midSide() const noexcept {
    // Mid/Side only when a channel-mode parameter is set and its current plain value is at least
    // 0.5.
    return channelMode_ && channelMode_->currentPlain() >= 0.5f;
}

void StereoPanParameter::attenuations(float pan, float& first, float& second) noexcept {
    first = pan >= 0.0f ? toDecibels(1.0f - pan) : 0.0f;
    second = pan < 0.0f ? toDecibels(1.0f + pan) : 0.0f;
}

std::string StereoPanParameter::formatText(float plain) const {
    float a = 0.0f, b = 0.0f;
    attenuations(plain, a, b);
    const bool ms = midSide();
    // Example for −0.5 without Mid/Side: "Left: 0 dB / Right: " followed by the formatted −6.02
    // and " dB".
    std::string text = ms ? "Mid" : "Left";
    text += ": " + valueText(a) + " dB / ";
    text += ms ? "Side" : "Right";
    text += ": " + valueText(b) + " dB";
    return text;
}

std::string StereoPanParameter::formatShortText(float plain, int maxChars) const {
    std::string text = formatText(plain);
    if (maxChars <= 0) return text;
    const auto limit = static_cast<size_t>(maxChars);
    // Shortening steps: labels become single letters; then "dB" and all spaces go; then only the
    // attenuated side is kept; and finally the text is cut to maxChars. Each step runs only while
    // the text is still too long.
    if (text.size() > limit) {
        replaceAll(text, "Mid", "M");
        replaceAll(text, "Side", "S");
        replaceAll(text, "Left", "L");
        replaceAll(text, "Right", "R");
    }
    if (text.size() > limit) {
        replaceAll(text, "dB", "");
        replaceAll(text, " ", "");
    }
    if (text.size() > limit) {
        // A positive pan attenuates the first side, so the part before the slash is kept; a
        // negative pan keeps the part after it.
        if (std::fabs(plain) > kEpsilon) {
            const size_t slash = text.find('/');
            if (slash != std::string::npos)
                text = plain > 0.0f ? text.substr(0, slash) : text.substr(slash + 1);
        } else {
            // Centre pan attenuates neither side, so both zeros are kept in the shortest form.
            text = "0/0";
        }
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}

bool StereoPanParameter::parseText(std::string_view text, float& plain) const {
    double first = 0.0, second = 0.0;
    const size_t slash = text.find('/');
    // With a slash, position decides the side and any labels are read but ignored.
    if (slash != std::string_view::npos) {
        char l1 = 0, l2 = 0;
        if (!readSide(text.substr(0, slash), l1, first) || !readSide(text.substr(slash + 1), l2, second))
            return false;
    } else {
        char label = 0;
        double value = 0.0;
        if (!readSide(text, label, value)) return false;
        // Without a slash, the label letter alone decides the side.
        if (label == 'L' || label == 'M')
            first = value;
        else if (label == 'R' || label == 'S')
            second = value;
        else
            return false; // a lone number does not say which channel it attenuates
    }
    if (std::isnan(first) || std::isnan(second)) return false;
    // Attenuations count by magnitude, so both "-6" and "6" attenuate by 6 dB.
    const bool hasFirst = std::fabs(first) > kEpsilon;
    const bool hasSecond = std::fabs(second) > kEpsilon;
    // A pan attenuates only one side, so text that attenuates both is rejected.
    if (hasFirst && hasSecond) return false;
    double p = 0.0;
    // Example: first = −6.02 gives p = 1 − 10^(−0.301) ≈ 0.5, and second = 6.02 gives p ≈ −0.5. An
    // infinite attenuation gives 10^−∞ = 0, hence pan ±1.
    if (hasFirst) p = 1.0 - std::pow(10.0, -std::fabs(first) / 20.0);
    if (hasSecond) p = std::pow(10.0, -std::fabs(second) / 20.0) - 1.0;
    // Two zero attenuations leave p at 0, the centre.
    plain = std::clamp(static_cast<float>(p), minPlain(), maxPlain());
    return true;
}

#include "framework/SettingSerializer.h"

#include "base/Property.h"

#include <charconv>
#include <cmath>

// "%.15g" and its reading, independent of the C locale the host may have set (a decimal comma would
// make the stored text unreadable elsewhere).
std::string SettingSerializer::realText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

bool SettingSerializer::boolean(std::string_view name, bool value, bool def) {
    return integer(name, value ? 1 : 0, def ? 1 : 0) != 0;
}

double SettingSerializer::real(std::string_view name, double value, double def) {
    const std::string stored = text(name, realText(value), realText(def));
    if (isWriting()) return value;
    // The whole text must be the number: "1.5abc" is not 1.5.
    double parsed = 0.0;
    const char* begin = stored.data();
    const char* end = begin + stored.size();
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return def;
    return parsed;
}

void SettingSerializer::property(std::string_view name, Property<bool>& p, bool def) {
    p.assign(boolean(name, p.value(), def));
}

void SettingSerializer::property(std::string_view name, Property<int32_t>& p, int32_t def) {
    p.assign(integer(name, p.value(), def));
}

void SettingSerializer::property(std::string_view name, LimitedProperty<int32_t>& p, int32_t def) {
    p.assign(integer(name, p.value(), def));
}

void SettingSerializer::property(std::string_view name, Property<std::string>& p, const std::string& def) {
    p.assign(text(name, p.value(), def));
}

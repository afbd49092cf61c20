#pragma once
// One routine describes a settings object for reading and for writing: it calls the serializer once per
// value with the object's current value and the value's default, and takes back what the call returns.
// A reader returns the stored value (or the default when the value is absent or of another kind); a
// writer stores the given value and returns it. So
//
//     layout = s.integer("InterfaceLayout", layout, 1);
//
// both loads and saves "InterfaceLayout".
//
// Value kinds: 32-bit integers, texts (UTF-8), byte arrays. Booleans are the integers 0 and 1; floating-
// point values are texts in "%.15g".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

template <class T> class Property;
template <class T> class LimitedProperty;

class SettingSerializer {
public:
    virtual ~SettingSerializer() = default;

    // False for readers, true for writers.
    virtual bool isWriting() const = 0;
    // Reader: the stored byte array, or empty when absent or of another kind. Writer: stores value.
    // Thread: main.
    virtual void bytes(std::string_view name, std::vector<uint8_t>& value) = 0;
    // Reader: the stored integer, or def. Writer: stores value and returns it. Thread: main.
    virtual int32_t integer(std::string_view name, int32_t value, int32_t def) = 0;
    // Reader: the stored text, or def. Writer: stores value and returns it. Thread: main.
    virtual std::string text(std::string_view name, const std::string& value, const std::string& def) = 0;

    // integer(name, value ? 1 : 0, def ? 1 : 0) != 0. Thread: main.
    bool boolean(std::string_view name, bool value, bool def);
    // text(name, "%.15g" of value, "%.15g" of def) read back as a number; def when the stored text is
    // not a finite number. Thread: main.
    double real(std::string_view name, double value, double def);

    // Property helpers: read into or write from the property (a reader assigns, which notifies the
    // property's owner when the value changes; a limited property clamps what it is given).
    void property(std::string_view name, Property<bool>& p, bool def);
    void property(std::string_view name, Property<int32_t>& p, int32_t def);
    void property(std::string_view name, LimitedProperty<int32_t>& p, int32_t def);
    void property(std::string_view name, Property<std::string>& p, const std::string& def);

    // "%.15g" of value (the form reals are stored in).
    static std::string realText(double value);
};

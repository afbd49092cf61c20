/*
 * Converts between the store's values and Platform::StoredValue records in both directions, so the
 * system store can serve the SettingsStore interface. readKey clears the result first and fills it
 * from one platform read. writeKey hands the whole set of values to one platform call, so the
 * all-or-nothing rule of writeKey rests on that call.
 */
#include "framework/SystemSettingsStore.h"

#include "base/Platform.h"

namespace {

SettingsStore::Value fromStored(Platform::StoredValue&& stored) {
    switch (stored.kind) {
    case Platform::StoredValue::Kind::Integer:
        return SettingsStore::Value::ofInteger(stored.integer);
    case Platform::StoredValue::Kind::Text:
        return SettingsStore::Value::ofText(std::move(stored.text));
    case Platform::StoredValue::Kind::Bytes:
        // Bytes leaves the switch, so this kind and any value outside the three named kinds end as
        // a byte array.
        break;
    }
    return SettingsStore::Value::ofBytes(std::move(stored.bytes));
}

Platform::StoredValue toStored(const std::string& name, const SettingsStore::Value& value) {
    Platform::StoredValue stored;
    stored.name = name;
    switch (value.kind) {
    case SettingsStore::Value::Kind::Integer:
        stored.kind = Platform::StoredValue::Kind::Integer;
        stored.integer = value.integer;
        break;
    case SettingsStore::Value::Kind::Text:
        stored.kind = Platform::StoredValue::Kind::Text;
        stored.text = value.text;
        break;
    case SettingsStore::Value::Kind::Bytes:
        stored.kind = Platform::StoredValue::Kind::Bytes;
        stored.bytes = value.bytes;
        break;
    }
    return stored;
}

} // namespace

bool SystemSettingsStore::available() {
    return Platform::hasSystemSettings();
}

bool SystemSettingsStore::readKey(std::string_view key, Values& values) {
    values.clear();
    std::vector<Platform::StoredValue> stored;
    // values was cleared above, so a failed read leaves it empty.
    if (!Platform::readSystemSettings(key, stored)) return false;
    for (Platform::StoredValue& value : stored) {
        // The name is copied first so the map key does not depend on the order in which the two
        // arguments are evaluated.
        std::string name = value.name;
        // insert_or_assign: when the platform reports one name twice, the later value wins.
        values.insert_or_assign(std::move(name), fromStored(std::move(value)));
    }
    return true;
}

bool SystemSettingsStore::writeKey(std::string_view key, const Values& values) {
    std::vector<Platform::StoredValue> stored;
    stored.reserve(values.size());
    for (const auto& [name, value] : values)
        stored.push_back(toStored(name, value));
    return Platform::writeSystemSettings(key, stored);
}

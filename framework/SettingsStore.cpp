/*
 * Gives SettingSerializer a name-to-value map per key. Reader loads a whole key once at
 * construction and answers each call from that snapshot. Writer collects values and hands them to
 * writeKey on commit or destruction. MemorySettingsStore keeps its keys as a map of such maps.
 * Values are tagged by kind, so a name stored as text reads back as the default when asked for as
 * an integer.
 */
#include "framework/SettingsStore.h"

#include "base/Check.h"

SettingsStore::Value SettingsStore::Value::ofInteger(int32_t v) {
    Value value;
    value.kind = Kind::Integer;
    value.integer = v;
    return value;
}

SettingsStore::Value SettingsStore::Value::ofText(std::string v) {
    Value value;
    value.kind = Kind::Text;
    value.text = std::move(v);
    return value;
}

SettingsStore::Value SettingsStore::Value::ofBytes(std::vector<uint8_t> v) {
    Value value;
    value.kind = Kind::Bytes;
    value.bytes = std::move(v);
    return value;
}

bool SettingsStore::Value::operator==(const Value& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::Integer:
        return integer == other.integer;
    case Kind::Text:
        return text == other.text;
    case Kind::Bytes:
        return bytes == other.bytes;
    }
    // Reached only when kind holds a value outside the three listed.
    return false;
}

std::string SettingsStore::productKey(std::string_view productName, int majorVersion) {
    // For example, product P with major version 2 gives kMakerKey followed by "\P\2.0".
    return std::string(kMakerKey) + "\\" + std::string(productName) + "\\" + std::to_string(majorVersion) +
           ".0";
}

// ---------------------------------------------------------------------------------------------------------
// Reader

SettingsStore::Reader::Reader(SettingsStore& store, std::string key) {
    VIREO_MAIN_THREAD();
    found_ = store.readKey(key, values_);
    // Clearing on failure makes every read fall back to its default, whatever readKey left behind.
    if (!found_) values_.clear();
}

void SettingsStore::Reader::bytes(std::string_view name, std::vector<uint8_t>& value) {
    const auto it = values_.find(name);
    if (it != values_.end() && it->second.kind == Value::Kind::Bytes)
        value = it->second.bytes;
    else
        value.clear();
}

int32_t SettingsStore::Reader::integer(std::string_view name, int32_t, int32_t def) {
    const auto it = values_.find(name);
    return it != values_.end() && it->second.kind == Value::Kind::Integer ? it->second.integer : def;
}

std::string SettingsStore::Reader::text(std::string_view name, const std::string&, const std::string& def) {
    const auto it = values_.find(name);
    return it != values_.end() && it->second.kind == Value::Kind::Text ? it->second.text : def;
}

// ---------------------------------------------------------------------------------------------------------
// Writer

SettingsStore::Writer::Writer(SettingsStore& store, std::string key) : store_(store), key_(std::move(key)) {
    VIREO_MAIN_THREAD();
}

SettingsStore::Writer::~Writer() {
    // A writer that was never committed still saves on destruction, but the result of that write
    // is lost.
    if (!committed_) commit();
}

bool SettingsStore::Writer::commit() {
    // Marked committed before writing, so a failed write is not retried by the destructor.
    committed_ = true;
    // With nothing recorded the store is never touched, so an empty writer succeeds even on a
    // store that refuses writes.
    if (values_.empty()) return true;
    return store_.writeKey(key_, values_);
}

void SettingsStore::Writer::bytes(std::string_view name, std::vector<uint8_t>& value) {
    // The bytes are copied into the Value; the caller's vector stays as it was.
    values_.insert_or_assign(std::string(name), Value::ofBytes(value));
}

int32_t SettingsStore::Writer::integer(std::string_view name, int32_t value, int32_t) {
    values_.insert_or_assign(std::string(name), Value::ofInteger(value));
    return value;
}

std::string SettingsStore::Writer::text(std::string_view name, const std::string& value, const std::string&) {
    values_.insert_or_assign(std::string(name), Value::ofText(value));
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// MemorySettingsStore

bool MemorySettingsStore::readKey(std::string_view key, Values& values) {
    values.clear();
    const auto it = keys_.find(key);
    if (it == keys_.end()) return false;
    values = it->second;
    return true;
}

bool MemorySettingsStore::writeKey(std::string_view key, const Values& values) {
    if (!writable_) return false;
    // Counts only accepted writes; a refused write returns before this line.
    ++writes_;
    auto it = keys_.find(key);
    if (it == keys_.end()) it = keys_.emplace(std::string(key), Values()).first;
    // Merges into the existing key: names absent from values keep their old entries, so a write
    // never removes a name.
    for (const auto& [name, value] : values)
        it->second.insert_or_assign(name, value);
    return true;
}

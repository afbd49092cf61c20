#pragma once
// The per-user store that settings live in: keys named by paths of levels separated by "\"
// ("Software\Morvek\Vireo\2.0"), each holding named values of three kinds (32-bit integer, UTF-8 text,
// byte array). On Windows the current user's registry is such a store; elsewhere a per-user settings
// file (product/SettingsFileStore). The store itself is format-neutral; settings objects reach it only
// through the SettingSerializer of a Reader or Writer on one key.
//
// Threads: main. A store may be shared by every instance of the library; two writers of one key write
// in turn and the last write wins.

#include "framework/SettingSerializer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SettingsStore {
public:
    struct Value {
        enum class Kind { Integer, Text, Bytes };
        Kind kind = Kind::Integer;
        int32_t integer = 0;
        std::string text;
        std::vector<uint8_t> bytes;

        static Value ofInteger(int32_t v);
        static Value ofText(std::string v);
        static Value ofBytes(std::vector<uint8_t> v);
        bool operator==(const Value& other) const;
    };
    // The values of one key by name.
    using Values = std::map<std::string, Value, std::less<>>;

    // The maker's key: two maker-wide overrides ("GraphicsAcceleration", "RetinaEnabled").
    static constexpr const char* kMakerKey = "Software\\Morvek";
    // "Software\Morvek\" + product + "\" + major version + ".0": Software\Morvek\Vireo\2.0.
    static std::string productKey(std::string_view productName, int majorVersion);

    virtual ~SettingsStore() = default;

    // Every value of key into values (cleared first). False when the key does not exist or the store
    // cannot be read; values is then empty. Thread: main.
    virtual bool readKey(std::string_view key, Values& values) = 0;
    // Sets these values of key, creating the key when missing; its other values stay. All or nothing:
    // false when the store could not be written, and the store is then unchanged. Thread: main.
    virtual bool writeKey(std::string_view key, const Values& values) = 0;

    // Reads one key. The key is read once, when the reader is created; a value of another kind than
    // asked for counts as absent.
    class Reader : public SettingSerializer {
    public:
        Reader(SettingsStore& store, std::string key);
        // Whether the key existed and could be read.
        bool found() const noexcept { return found_; }
        const Values& values() const noexcept { return values_; }

        bool isWriting() const override { return false; }
        void bytes(std::string_view name, std::vector<uint8_t>& value) override;
        int32_t integer(std::string_view name, int32_t value, int32_t def) override;
        std::string text(std::string_view name, const std::string& value, const std::string& def) override;

    private:
        Values values_;
        bool found_ = false;
    };

    // Writes one key. The values are collected and written together by commit() (or, when nobody
    // committed, by the destructor), so a crash or a full disk never leaves half of an object written.
    class Writer : public SettingSerializer {
    public:
        Writer(SettingsStore& store, std::string key);
        ~Writer() override;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // Writes what was collected; false when the store refused (the store is then unchanged).
        bool commit();
        const Values& values() const noexcept { return values_; }

        bool isWriting() const override { return true; }
        void bytes(std::string_view name, std::vector<uint8_t>& value) override;
        int32_t integer(std::string_view name, int32_t value, int32_t def) override;
        std::string text(std::string_view name, const std::string& value, const std::string& def) override;

    private:
        SettingsStore& store_;
        std::string key_;
        Values values_;
        bool committed_ = false;
    };
};

// A store in memory: nothing survives the process. The framework's store when a product names no
// other, and the store of tests. writable(false) makes every write fail, as a read-only disk would.
class MemorySettingsStore : public SettingsStore {
public:
    bool readKey(std::string_view key, Values& values) override;
    bool writeKey(std::string_view key, const Values& values) override;

    void setWritable(bool writable) noexcept { writable_ = writable; }
    int writeCount() const noexcept { return writes_; }
    std::map<std::string, Values, std::less<>>& keys() noexcept { return keys_; }

private:
    std::map<std::string, Values, std::less<>> keys_;
    bool writable_ = true;
    int writes_ = 0;
};

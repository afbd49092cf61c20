#pragma once
// A stepped parameter over the indices min..max. Plain and display are the index; listeners receive the
// T value of the index: the index itself, or table[index - first] when a value table is set.
// Value names ("Bell,Low Shelf,...") give the texts; without names the text is the T value's number.
// Segments (boundary index, key) split the range for segment-relative normalisation.
// Threads as AbstractPluginParameter: values and conversions on any thread, texts and definitions on main.

#include <atomic>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/AbstractPluginParameter.h"
#include "framework/ValueText.h"

// The index-domain part shared by every IndexedPluginParameter<T>.
class IndexedParameterRange {
public:
    struct Segment {
        int boundary = 0;
        int key = 0;
    };

    int minIndex = 0;
    int maxIndex = 1;
    std::vector<std::string> names;
    std::vector<Segment> segments;

    int clampIndex(int index) const noexcept;
    // Index nearest to a plain value, clamped; a NaN gives the minimum.
    int indexFromPlain(float plain) const noexcept;
    float normalizedFromIndex(int index) const noexcept;
    int indexFromNormalized(float normalized) const noexcept;
    float normalizedInSegment(int index, int key) const noexcept;
    bool indexFromNormalizedInSegment(float normalized, int key, int& index) const noexcept;
    int segmentBoundary(int key) const noexcept;
    // Splits a comma-separated list; the first name belongs to minIndex. Thread: main.
    void setNames(std::string_view commaSeparated);
    // The name of an index, or null when the index has none.
    const std::string* nameOf(int index) const noexcept;
    // Name lookup: exact first, then ignoring case; -1 when no name matches. Thread: main.
    int findName(std::string_view text) const;

private:
    void findSegment(int key, int& lower, int& upper, bool& lowerFromPair) const noexcept;
};

template <class T> class IndexedPluginParameter : public TypedPluginParameter<T> {
public:
    IndexedPluginParameter(GenericParameterOwner* owner, std::string name)
        : TypedPluginParameter<T>(owner, std::move(name), 1) {}

    // Definitions. Thread: main, before first use.
    // Range of indices, default and current value (current = default, nobody is told).
    void define(int minIndex, int maxIndex, T defaultValue) {
        setRange(minIndex, maxIndex);
        setDefault(defaultValue);
        current_.store(range_.clampIndex(indexOf(defaultValue)), std::memory_order_relaxed);
    }
    void setRange(int minIndex, int maxIndex) noexcept {
        range_.minIndex = minIndex;
        range_.maxIndex = maxIndex < minIndex ? minIndex : maxIndex;
    }
    void setDefault(T value) noexcept { default_ = value; }
    // index i maps to table[clamp(i - firstIndex, 0, count - 1)]. The table is not copied.
    void setValueTable(const T* table, int count, int firstIndex = 0) noexcept {
        table_ = count > 0 ? table : nullptr;
        tableCount_ = count > 0 ? count : 0;
        tableFirst_ = firstIndex;
    }
    void setValueNames(std::string_view commaSeparated) { range_.setNames(commaSeparated); }
    const std::vector<std::string>& valueNames() const noexcept { return range_.names; }
    void addSegment(int boundaryIndex, int key) { range_.segments.push_back({boundaryIndex, key}); }

    // The current T value and index. Thread: any.
    T value() const noexcept { return valueOf(currentIndex()); }
    int currentIndex() const noexcept { return current_.load(std::memory_order_relaxed); }
    T defaultValue() const noexcept { return default_; }

    // T value of an index, through the table when there is one.
    T valueOf(int index) const noexcept {
        if (table_) {
            int i = index - tableFirst_;
            i = i < 0 ? 0 : (i >= tableCount_ ? tableCount_ - 1 : i);
            return table_[i];
        }
        return fromInt(index);
    }
    // Index of a T value: its table position + first, or first when absent from the table.
    int indexOf(T value) const noexcept {
        if (table_) {
            for (int i = 0; i < tableCount_; ++i)
                if (table_[i] == value) return i + tableFirst_;
            return tableFirst_;
        }
        return toInt(value);
    }

    float plainFromDisplay(float display) const noexcept override { return display; }
    float plainFromWorking(float working) const noexcept override {
        return static_cast<float>(indexOf(fromInt(static_cast<int>(std::lround(working)))));
    }
    float displayFromPlain(float plain) const noexcept override { return plain; }
    float workingFromPlain(float plain) const noexcept override {
        return static_cast<float>(toInt(valueOf(range_.indexFromPlain(plain))));
    }
    float normalizedFromPlain(float plain) const noexcept override {
        return range_.normalizedFromIndex(range_.indexFromPlain(plain));
    }
    float normalizedFromPlainInSegment(float plain, int key) const noexcept override {
        return range_.normalizedInSegment(range_.indexFromPlain(plain), key);
    }
    float plainFromNormalized(float normalized) const noexcept override {
        return static_cast<float>(range_.indexFromNormalized(normalized));
    }
    bool plainFromNormalizedInSegment(float normalized, int key, float& plain) const noexcept override {
        int index = 0;
        bool ok = range_.indexFromNormalizedInSegment(normalized, key, index);
        plain = static_cast<float>(index);
        return ok;
    }
    // Names (exact, then ignoring case), then a number read as a T value; on failure writes the current
    // index and returns false.
    bool parseText(std::string_view text, float& plain) const override {
        int found = range_.findName(text);
        if (found >= 0) {
            plain = static_cast<float>(found);
            return true;
        }
        long number = 0;
        if (ValueText::readWholeInteger(text, number)) {
            int index = indexOf(fromInt(static_cast<int>(number)));
            if (index >= range_.minIndex && index <= range_.maxIndex) {
                plain = static_cast<float>(index);
                return true;
            }
        }
        plain = static_cast<float>(currentIndex());
        return false;
    }
    std::string formatShortText(float plain, int maxChars) const override {
        return ValueText::shortText(formatText(plain), maxChars);
    }
    std::string formatText(float plain) const override {
        int index = range_.indexFromPlain(plain);
        if (!range_.names.empty()) {
            const std::string* n = range_.nameOf(index);
            return n ? *n : std::string();
        }
        return std::to_string(toInt(valueOf(index)));
    }
    float defaultPlain() const noexcept override {
        return static_cast<float>(range_.clampIndex(indexOf(default_)));
    }
    int segmentBoundary(int key) const noexcept override { return range_.segmentBoundary(key); }
    float maxPlain() const noexcept override { return static_cast<float>(range_.maxIndex); }
    float minPlain() const noexcept override { return static_cast<float>(range_.minIndex); }
    float currentPlain() const noexcept override { return static_cast<float>(currentIndex()); }
    bool hasValueNames() const noexcept override { return !range_.names.empty(); }
    bool isNumeric() const noexcept override { return range_.names.empty(); }
    // Rounds to the nearest index and clamps; an unchanged index (or a NaN) is ignored.
    void setPlain(float plain, int flags) noexcept override {
        if (std::isnan(plain)) return;
        int index = range_.indexFromPlain(plain);
        if (index == currentIndex()) return;
        current_.store(index, std::memory_order_relaxed);
        this->reportChange(static_cast<float>(index), flags);
    }
    // Each listener receives the T value of the index.
    void notifyListeners(float plain) noexcept override {
        this->callListeners(valueOf(range_.indexFromPlain(plain)));
    }

protected:
    const IndexedParameterRange& range() const noexcept { return range_; }

private:
    static T fromInt(int i) noexcept {
        if constexpr (std::is_same_v<T, bool>)
            return i != 0;
        else
            return static_cast<T>(i);
    }
    static int toInt(T v) noexcept {
        if constexpr (std::is_enum_v<T>)
            return static_cast<int>(static_cast<std::underlying_type_t<T>>(v));
        else
            return static_cast<int>(v);
    }
    IndexedParameterRange range_;
    T default_{};
    const T* table_ = nullptr;
    int tableCount_ = 0;
    int tableFirst_ = 0;
    std::atomic<int> current_{0};
};

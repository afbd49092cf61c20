#pragma once
// Writer of the sectioned text form read by SectionTextReader: lines end with a single LF; values
// escape LF, CR, quote and backslash, and are quoted when they contain a space or a tab. Keys are
// written as they are.

#include "presets/ByteStream.h"

#include <string>
#include <string_view>

class SectionTextWriter {
public:
    // Writes at the stream's current position. Thread: the stream's user (main).
    explicit SectionTextWriter(ByteOutputStream& stream) : stream_(stream) {}

    bool good() const { return good_; }

    void section(std::string_view name);
    void value(std::string_view key, std::string_view value);
    void newline();

    // The value as written after "=": escaped, and quoted when it holds a space or a tab.
    static std::string escape(std::string_view value);

private:
    void put(std::string_view text);

    ByteOutputStream& stream_;
    bool good_ = true;
};

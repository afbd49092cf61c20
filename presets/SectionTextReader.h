#pragma once
// Reader of the sectioned text form (presets on the clipboard and in text preset files).
//
// Syntax: lines end at LF, CR or CR LF. Leading spaces and tabs are ignored; blank lines and lines
// starting with ";" are comments. "[" name "]" opens a section (spaces and tabs allowed around the
// name and after "]"). Any other line is key "=" value: spaces and tabs before "=" and at the start
// of the value are dropped; a value is either quoted ("...", ending at the next unescaped quote, only
// spaces or tabs after it) or runs to the end of the line without trailing spaces and tabs. In both,
// \n, \r, \" and \\ stand for LF, CR, quote and backslash; a backslash before anything else stays.
//
// A malformed line stops the reader in an error state. When the reader is released without an error
// right after returning a section line, it seeks the stream back to that line, so that the next reader
// starts at the same section (several records can follow each other in one text); otherwise it leaves
// the stream right after the last line it read (it reads ahead in blocks).

#include "presets/ByteStream.h"

#include <string>

class SectionTextReader {
public:
    enum class Item { End, Section, Value, Error };
    enum Error {
        kNoError = 0,
        kEmptyKey = 1,
        kEmptySectionName = 2,
        kMissingEquals = 3,
        kMissingBracket = 4,
        kTrailingCharacters = 5,
    };

    // Reads from the stream's current position. Thread: the stream's user (main).
    explicit SectionTextReader(ByteInputStream& stream);
    // Seeks back to the last section line when that was the last item read, else to the end of the last
    // line read.
    ~SectionTextReader();
    SectionTextReader(const SectionTextReader&) = delete;
    SectionTextReader& operator=(const SectionTextReader&) = delete;

    // Reads up to the next section or key-value line. After End or Error every call returns the same.
    Item next();

    const std::string& section() const { return section_; }
    const std::string& key() const { return key_; }
    const std::string& value() const { return value_; }
    int error() const { return error_; }
    // Byte position of the start of the line last read.
    std::uint64_t lineStart() const { return lineStart_; }

    // Splits off the escapes of one value (the rules above); exposed for the writer's tests.
    static std::string unescape(const std::string& raw);

private:
    bool readLine(std::string& line);
    bool getChar(char& c);
    std::uint64_t position() const { return bufferStart_ + bufferPos_; }
    Item parse(const std::string& line);

    ByteInputStream& stream_;
    std::string buffer_;
    std::size_t bufferPos_ = 0;
    std::uint64_t bufferStart_ = 0;
    std::string section_, key_, value_;
    std::uint64_t lineStart_ = 0;
    int error_ = kNoError;
    Item last_ = Item::Value;
    bool ended_ = false;
};

/*
 * Reads the text form line by line through a block buffer and splits each line into a section, a
 * key and a value, or an error. next() skips blank and comment lines and hands each remaining line
 * to parse. Errors and the end of input are sticky. The destructor uses the line start and the
 * last item to decide where the stream is left.
 */
#include "presets/SectionTextReader.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(const std::string& s, std::size_t i) {
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

std::size_t trimEnd(const std::string& s, std::size_t begin, std::size_t end) {
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return end;
}

// The character an escape stands for, or 0 when the backslash stays a backslash.
char escaped(char c) {
    switch (c) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case '"':
        return '"';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

} // namespace

namespace {
constexpr std::size_t kBlockSize = 4096;
}

SectionTextReader::SectionTextReader(ByteInputStream& stream) : stream_(stream) {
    // bufferStart_ and lineStart_ are stream offsets, so they start at the stream's current
    // position rather than at 0.
    bufferStart_ = lineStart_ = stream_.position();
}

SectionTextReader::~SectionTextReader() {
    // The stream itself has read ahead by up to a block, so it is sought to the logical position.
    // That is the start of a just-returned section line, so the next reader sees that section
    // again, or else the byte after the last line consumed.
    stream_.seek(error_ == kNoError && last_ == Item::Section ? lineStart_ : position());
}

bool SectionTextReader::getChar(char& c) {
    if (bufferPos_ == buffer_.size()) {
        // Adding the used block's size keeps position() a stream offset: after one full 4096-byte
        // block, bufferStart_ is 4096 and bufferPos_ restarts at 0.
        bufferStart_ += buffer_.size();
        buffer_.resize(kBlockSize);
        buffer_.resize(stream_.read(buffer_.data(), kBlockSize));
        bufferPos_ = 0;
        if (buffer_.empty()) return false;
    }
    c = buffer_[bufferPos_++];
    return true;
}

bool SectionTextReader::readLine(std::string& line) {
    line.clear();
    lineStart_ = position();
    char c;
    bool any = false;
    while (getChar(c)) {
        any = true;
        if (c == '\n') return true;
        if (c == '\r') {
            char n;
            // Stepping back works even across a refill, because the peeked character sits at the
            // current buffer's position 0 or later.
            if (getChar(n) && n != '\n') --bufferPos_; // a lone CR: the next line starts here
            return true;
        }
        line.push_back(c);
    }
    // A final line without a line break still counts. Only an end of input with no character read
    // returns false.
    return any;
}

std::string SectionTextReader::unescape(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            if (const char e = escaped(raw[i + 1])) {
                out.push_back(e);
                ++i;
                continue;
            }
        }
        out.push_back(raw[i]);
    }
    return out;
}

SectionTextReader::Item SectionTextReader::parse(const std::string& line) {
    std::size_t i = skipBlanks(line, 0);
    // next() never passes a blank line, so i lies inside the line here.
    if (line[i] == '[') {
        const std::size_t nameBegin = skipBlanks(line, i + 1);
        const std::size_t close = line.find(']', nameBegin);
        // The comma expression records the error and then returns Item::Error.
        if (close == std::string::npos) return error_ = kMissingBracket, Item::Error;
        const std::size_t nameEnd = trimEnd(line, nameBegin, close);
        if (nameEnd == nameBegin) return error_ = kEmptySectionName, Item::Error;
        if (skipBlanks(line, close + 1) != line.size()) return error_ = kTrailingCharacters, Item::Error;
        section_ = line.substr(nameBegin, nameEnd - nameBegin);
        return Item::Section;
    }
    const std::size_t equals = line.find('=', i);
    if (equals == std::string::npos) return error_ = kMissingEquals, Item::Error;
    const std::size_t keyEnd = trimEnd(line, i, equals);
    if (keyEnd == i) return error_ = kEmptyKey, Item::Error;
    key_ = line.substr(i, keyEnd - i);

    std::size_t v = skipBlanks(line, equals + 1);
    if (v < line.size() && line[v] == '"') {
        value_.clear();
        std::size_t j = v + 1;
        // Escapes are decoded here, not through unescape, because an escaped quote must not end
        // the value. For example, "a\"b" gives a"b.
        for (; j < line.size() && line[j] != '"'; ++j) {
            if (line[j] == '\\' && j + 1 < line.size()) {
                if (const char e = escaped(line[j + 1])) {
                    value_.push_back(e);
                    ++j;
                    continue;
                }
            }
            value_.push_back(line[j]);
        }
        // An unterminated quote takes the rest of the line; after a closing quote only blanks may follow.
        if (j < line.size() && skipBlanks(line, j + 1) != line.size())
            return error_ = kTrailingCharacters, Item::Error;
        return Item::Value;
    }
    // Unquoted values lose their trailing blanks before unescaping: "Gain =  3 dB  " gives key
    // Gain and value "3 dB".
    value_ = unescape(line.substr(v, trimEnd(line, v, line.size()) - v));
    return Item::Value;
}

SectionTextReader::Item SectionTextReader::next() {
    // After an error or the end of input, the same item is returned again without touching the
    // stream.
    if (error_ != kNoError) return Item::Error;
    if (ended_) return Item::End;
    std::string line;
    while (readLine(line)) {
        const std::size_t first = skipBlanks(line, 0);
        if (first == line.size() || line[first] == ';') continue;
        last_ = parse(line);
        return last_;
    }
    ended_ = true;
    last_ = Item::End;
    return Item::End;
}

/*
 * Writes the text form as sections and key-value lines through one put step that stops writing
 * after the first failed write. good() then reports whether the whole output reached the stream.
 */
#include "presets/SectionTextWriter.h"

void SectionTextWriter::put(std::string_view text) {
    // Once a write fails, every later put is skipped, and good_ stays false.
    if (good_ && !stream_.write(text.data(), text.size())) good_ = false;
}

void SectionTextWriter::section(std::string_view name) {
    put("[");
    put(name);
    put("]\n");
}

void SectionTextWriter::value(std::string_view key, std::string_view value) {
    put(key);
    put("=");
    put(escape(value));
    put("\n");
}

void SectionTextWriter::newline() {
    put("\n");
}

std::string SectionTextWriter::escape(std::string_view value) {
    std::string out;
    bool quote = false;
    for (const char c : value) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case ' ':
        case '\t':
            // The reader drops leading and trailing blanks from unquoted values, so any value
            // containing a blank is quoted. "a b" is written as "a b" inside quotes.
            quote = true;
            out.push_back(c);
            break;
        default:
            out.push_back(c);
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

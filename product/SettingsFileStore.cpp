/*
 * Implements the settings store as one sectioned text file, where each key maps to a section whose
 * entries hold values encoded with a kind prefix. A read loads and parses the whole file, then
 * decodes the entries of the key's section. A write checks the names, moves an oversized file
 * aside, and rewrites the file inside Platform::updateFile, replacing or appending entries in the
 * key's section before formatting the document again. Parsing and formatting go through the preset
 * section text reader and writer over in-memory streams.
 */
#include "product/SettingsFileStore.h"

#include "base/Platform.h"
#include "base/Utf8.h"
#include "presets/ByteStream.h"
#include "presets/SectionTextReader.h"
#include "presets/SectionTextWriter.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::string_view kIntegerPrefix = "int:";
constexpr std::string_view kTextPrefix = "text:";
constexpr std::string_view kBytesPrefix = "bytes:";

// Returns the value of a hex digit in either case, or -1 so that decode can reject the byte
// string.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Names the text form can carry back unchanged: not empty, no line breaks, no "=", no leading or
// trailing blanks, not starting like a section or a comment.
bool storableName(std::string_view name) {
    if (name.empty() || name.front() == '[' || name.front() == ';') return false;
    if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
        return false;
    return name.find_first_of("=\r\n") == std::string_view::npos;
}

bool storableSection(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.front() == '\t') return false;
    if (name.back() == ' ' || name.back() == '\t') return false;
    // Unlike value names, a section name may start with '[' or ';', but it must not contain ']',
    // which would end the section header early.
    return name.find_first_of("]\r\n") == std::string_view::npos;
}

// The file's text; false when it cannot be read or is too large to be a settings file. A missing file
// is empty.
enum class ReadResult { Ok, Missing, Unreadable, TooLarge };
ReadResult readFile(const std::string& path, std::string& text) {
    text.clear();
    std::error_code error;
    const std::filesystem::path file = pathFromUtf8(path);
    const auto status = std::filesystem::status(file, error);
    // Checked before error, so that a missing file is reported as Missing rather than Unreadable.
    if (status.type() == std::filesystem::file_type::not_found) return ReadResult::Missing;
    if (error || status.type() != std::filesystem::file_type::regular) return ReadResult::Unreadable;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return ReadResult::Unreadable;
    // The size is checked before reading, so an oversized file is never loaded; writeKey uses
    // TooLarge to move such a file aside.
    if (size > SettingsFileStore::kMaxFileBytes) return ReadResult::TooLarge;
    std::ifstream in(file, std::ios::binary);
    if (!in) return ReadResult::Unreadable;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Checked again after the read, because the file can grow between file_size and the read.
    if (in.bad() || text.size() > SettingsFileStore::kMaxFileBytes) return ReadResult::Unreadable;
    return ReadResult::Ok;
}

} // namespace

SettingsFileStore::SettingsFileStore(std::string path) : path_(std::move(path)) {}

std::string SettingsFileStore::defaultPath() {
    const std::string folder = Platform::settingsFolder();
    // An empty result leaves path_ empty, and then both readKey and writeKey return false.
    if (folder.empty()) return {};
    return folder + Platform::pathSeparator + "Morvek" + Platform::pathSeparator + "Settings.ini";
}

std::string SettingsFileStore::sectionName(std::string_view key) {
    std::string name(key);
    // Registry-style backslash levels become slash levels, so "A\\B\\C" becomes "A/B/C".
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// ---------------------------------------------------------------------------------------------------------
// Values

std::string SettingsFileStore::encode(const Value& value) {
    switch (value.kind) {
    case Value::Kind::Integer:
        // Integers become decimal text after "int:", text is stored verbatim after "text:", and
        // bytes become two lowercase hex digits each, high nibble first; for example, {0x0f, 0xa0}
        // gives "bytes:0fa0".
        return std::string(kIntegerPrefix) + std::to_string(value.integer);
    case Value::Kind::Text:
        return std::string(kTextPrefix) + value.text;
    case Value::Kind::Bytes: {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text(kBytesPrefix);
        for (uint8_t b : value.bytes) {
            text.push_back(kDigits[b >> 4]);
            text.push_back(kDigits[b & 15]);
        }
        return text;
    }
    }
    // Reached only for a kind outside the three cases.
    return {};
}

bool SettingsFileStore::decode(std::string_view text, Value& value) {
    if (text.substr(0, kIntegerPrefix.size()) == kIntegerPrefix) {
        const std::string_view digits = text.substr(kIntegerPrefix.size());
        int32_t v = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // from_chars must consume every character, so "int:", "int:12x" and values outside int32
        // are rejected and value is left unchanged.
        if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
            return false;
        value = Value::ofInteger(v);
        return true;
    }
    if (text.substr(0, kTextPrefix.size()) == kTextPrefix) {
        // Everything after the prefix is taken as it is, including any further colons.
        value = Value::ofText(std::string(text.substr(kTextPrefix.size())));
        return true;
    }
    if (text.substr(0, kBytesPrefix.size()) == kBytesPrefix) {
        const std::string_view hex = text.substr(kBytesPrefix.size());
        // An odd digit count or any non-hex character rejects the whole value; an empty hex part
        // gives an empty byte vector. value is assigned only on success.
        if (hex.size() % 2 != 0) return false;
        std::vector<uint8_t> bytes(hex.size() / 2);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
            if (high < 0 || low < 0) return false;
            bytes[i] = uint8_t(high * 16 + low);
        }
        value = Value::ofBytes(std::move(bytes));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// The document

bool SettingsFileStore::parse(const std::string& text, Document& document) {
    document.clear();
    MemoryInputStream stream(text.data(), text.size());
    SectionTextReader reader(stream);
    for (;;) {
        switch (reader.next()) {
        case SectionTextReader::Item::End:
            return true;
        case SectionTextReader::Item::Error:
            return false;
        case SectionTextReader::Item::Section:
            // A repeated section name starts another Section; duplicates are kept, and readKey
            // merges them in file order.
            document.push_back({reader.section(), {}});
            break;
        case SectionTextReader::Item::Value:
            // Values before the first section are kept in an unnamed one.
            if (document.empty()) document.push_back({std::string(), {}});
            document.back().entries.emplace_back(reader.key(), reader.value());
            break;
        }
    }
}

std::string SettingsFileStore::format(const Document& document) {
    MemoryOutputStream stream;
    SectionTextWriter writer(stream);
    static constexpr std::string_view kHeader =
        "; Morvek settings. Values are int:, text: or bytes: (hex).\n";
    stream.write(kHeader.data(), kHeader.size());
    for (const Section& section : document) {
        // An unnamed section with entries is written without a header, so it parses back as values
        // before the first section; an empty unnamed one is dropped.
        if (section.entries.empty() && section.name.empty()) continue;
        writer.newline();
        if (!section.name.empty()) writer.section(section.name);
        for (const auto& [name, value] : section.entries)
            writer.value(name, value);
    }
    const std::vector<uint8_t>& bytes = stream.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------------------------------------
// Store

bool SettingsFileStore::readKey(std::string_view key, Values& values) {
    // values is cleared first, so on any failure the caller gets no values.
    values.clear();
    std::string text;
    // Any read problem, including a missing file, makes the key read as absent.
    if (path_.empty() || readFile(path_, text) != ReadResult::Ok) return false;
    Document document;
    if (!parse(text, document)) return false;
    const std::string name = sectionName(key);
    bool found = false;
    for (const Section& section : document) {
        if (section.name != name) continue;
        found = true;
        for (const auto& [entry, encoded] : section.entries) {
            Value value;
            if (decode(encoded, value))
                values.insert_or_assign(entry, std::move(value)); // a later line wins
            else
                values.erase(entry); // an undecodable value counts as absent
        }
    }
    // True when at least one section has the key's name, even if none of its entries decoded.
    return found;
}

bool SettingsFileStore::writeKey(std::string_view key, const Values& values) {
    const std::string name = sectionName(key);
    // An unstorable section name or value name fails the whole write before the file is touched.
    if (path_.empty() || !storableSection(name)) return false;
    for (const auto& entry : values)
        if (!storableName(entry.first)) return false;

    // A file that is not a settings file is moved aside, not overwritten.
    std::string probe;
    // Done before updateFile, so an oversized file is renamed instead of being loaded; if the
    // rename fails, the write fails.
    if (readFile(path_, probe) == ReadResult::TooLarge) {
        std::error_code error;
        std::filesystem::rename(pathFromUtf8(path_), pathFromUtf8(path_ + ".corrupt"), error);
        if (error) return false;
    }
    return Platform::updateFile(path_, [&](std::string& contents) {
        Document document;
        // Contents that are too large or fail to parse are renamed to ".corrupt", and the file is
        // rebuilt from an empty document plus this key's values.
        if (contents.size() > kMaxFileBytes || !parse(contents, document)) {
            std::error_code error;
            std::filesystem::rename(pathFromUtf8(path_), pathFromUtf8(path_ + ".corrupt"), error);
            if (error) return false;
            document.clear();
        }
        Section* target = nullptr;
        for (Section& section : document)
            if (section.name == name) target = &section; // a duplicated section: the last one is read last
        if (target == nullptr) {
            document.push_back({name, {}});
            target = &document.back();
        }
        for (const auto& [entry, value] : values) {
            std::string encoded = encode(value);
            bool replaced = false;
            for (auto& line : target->entries) {
                if (line.first != entry) continue;
                line.second = encoded; // every copy, so that no stale duplicate wins on reading
                replaced = true;
            }
            // A new name is appended at the end of the section, after the existing entries.
            if (!replaced) target->entries.emplace_back(entry, std::move(encoded));
        }
        contents = format(document);
        return true;
    });
}

/*
 * Fills a PresetEntry's name from its path, and its author, description and tags from the preset
 * file itself. readInformation opens the file, reads a tag and an int32 version, and uses the size
 * of that version to choose between the text reader and the binary reader. Each reader writes only
 * into the entry it is given. Tags from either form go through splitTags, and nameFromPath strips
 * the folders and the last extension.
 */
#include "presets/PresetEntry.h"

#include "base/Platform.h"
#include "presets/BinaryDataReader.h"
#include "presets/FileStream.h"
#include "presets/PresetFile.h"
#include "presets/SectionTextReader.h"

namespace {

// A custom settings block holds a handful of entries; more is a broken file, not a reason to read on.
constexpr int32_t kMaxInformationEntries = 4096;

// Rewinds to the file start because readInformation has already consumed eight bytes as tag and
// version. The "Preset" section must be the very first item. Unknown keys are skipped, and a key
// given twice keeps its last value.
bool readTextInformation(FileStream& file, PresetEntry& entry) {
    if (!file.seek(0)) return false;
    SectionTextReader reader(file);
    if (reader.next() != SectionTextReader::Item::Section || reader.section() != "Preset") return false;
    for (;;) {
        switch (reader.next()) {
        case SectionTextReader::Item::Value:
            if (reader.key() == "Author")
                entry.author = reader.value();
            else if (reader.key() == "Description")
                entry.description = reader.value();
            else if (reader.key() == "Tags")
                entry.tags = PresetEntry::splitTags(reader.value());
            break;
        case SectionTextReader::Item::Section: // the header ends at the next section
        case SectionTextReader::Item::End:
            return true;
        case SectionTextReader::Item::Error:
            return false;
        }
    }
}

// Walks the binary layout after tag and version: an int32 value count, that many 4-byte floats
// (skipped), then an optional custom settings block. For example, a count of 3 skips 12 bytes.
bool readBinaryInformation(BinaryDataReader& reader, PresetEntry& entry) {
    const int32_t count = reader.readInt();
    // Widening to uint64_t keeps count times 4 from overflowing when the count is near the int32
    // limit.
    if (!reader.good() || count < 0 || !reader.skip(uint64_t(count) * 4u)) return false;
    if (reader.remaining() == 0) return true; // no custom settings block
    // A chunk other than the custom settings block is not an error; the fields simply stay empty.
    if (reader.readChunkHeader() != PresetFile::kCustomSettingsTag) return true;
    const int32_t entries = reader.readInt();
    if (!reader.good() || entries < 0 || entries > kMaxInformationEntries) return false;
    // Values are gathered in locals and moved into the entry only once every pair has been read. A
    // cut-short block therefore leaves the fields as readInformation cleared them.
    std::string author, description, tags;
    for (int32_t i = 0; i < entries; ++i) {
        const std::string key = reader.readString();
        std::string value = reader.readString();
        if (!reader.good()) return false;
        if (key == "AUTHOR")
            author = std::move(value);
        else if (key == "DESCRIPTION")
            description = std::move(value);
        else if (key == "TAGS")
            tags = std::move(value);
    }
    entry.author = std::move(author);
    entry.description = std::move(description);
    entry.tags = PresetEntry::splitTags(tags);
    return true;
}

} // namespace

PresetEntry PresetEntry::fromPath(const std::string& path) {
    PresetEntry e;
    e.path = path;
    e.name = nameFromPath(path);
    return e;
}

std::string PresetEntry::nameFromPath(const std::string& path) {
    // Both "/" and the platform separator end a folder. For example, "Bass/Deep.mvp" gives start 5
    // and leaf "Deep.mvp".
    std::size_t start = path.find_last_of(std::string("/") + Platform::pathSeparator);
    start = start == std::string::npos ? 0 : start + 1;
    const std::string leaf = path.substr(start);
    const std::size_t dot = leaf.rfind('.');
    // A dot at position 0 keeps the whole leaf, so ".hidden" stays as it is. Only the last
    // extension goes: "a.b.mvp" gives "a.b".
    return dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
}

std::vector<std::string> PresetEntry::splitTags(const std::string& text) {
    std::vector<std::string> tags;
    if (text.empty()) return tags;
    std::size_t from = 0;
    // Every comma yields a piece, so "a,,b," gives "a", "", "b" and "".
    for (;;) {
        const std::size_t comma = text.find(',', from);
        tags.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return tags;
}

bool PresetEntry::readInformation() {
    // The fields are cleared first, so every false return leaves them empty.
    author.clear();
    description.clear();
    tags.clear();
    FileStream file(path, FileStream::Mode::Read);
    if (!file.isOpen()) return false;
    BinaryDataReader reader(file);
    reader.readTag();
    const int32_t version = reader.readInt();
    if (!reader.good()) return false;
    // A binary version is small; the bytes of a text header read as a large number.
    if (version > 65535) return readTextInformation(file, *this);
    return readBinaryInformation(reader, *this);
}

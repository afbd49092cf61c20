/*
 * Reads and writes presets in a binary form and in a sectioned text form, with a PresetLoader
 * doing the per-parameter work. read peeks at a tag and a version. An accepted signature takes the
 * binary path through readBinaryValues. An unaccepted tag with a large version falls back to
 * readText on the same stream. Both reading paths apply values inside one change group, between
 * the loader's beginLoad and endLoad, and return the loader's result. Writing goes through write,
 * writeFile (whole-file replace or in-place patch) and writeText, which share the custom settings
 * block and value formatting with the readers.
 */
#include "presets/PresetFile.h"

#include "base/Check.h"
#include "base/Utf8.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericParameterOwner.h"
#include "framework/ValueText.h"
#include "presets/PresetLoader.h"
#include "presets/PresetParameterCollection.h"
#include "presets/SectionTextReader.h"
#include "presets/SectionTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t kTextVersionThreshold = 65536; // "[Preset]": bytes 4..7 read as a large number
constexpr const char* kNumActive = "Num Active ";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Integers outside the int range are clamped to its limits rather than rejected. Text that is not
// a whole integer gives fallback, so "abc" with fallback 0 gives 0.
int parseIntegerOr(std::string_view text, int fallback) {
    long v = 0;
    if (!ValueText::readWholeInteger(text, v)) return fallback;
    return static_cast<int>(
        std::clamp<long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The complete preset of an instance holds every one of its parameters.
bool isComplete(const PresetParameterCollection& collection, IPresetInstance* instance) {
    // An empty collection is never complete, even for an instance that has no parameters.
    return instance && collection.count() > 0 && collection.count() == instance->presetParameters().count();
}

void applyCustomSettings(IPresetInstance& instance, CustomSettings&& settings, int perTrackIndex) {
    // Settings and per-track index are both stored before customSettingsChanged, so the
    // notification sees both.
    instance.customSettings() = std::move(settings);
    instance.setPerTrackIndex(perTrackIndex);
    instance.customSettingsChanged();
}

ErrorResult finish(PresetLoader& loader) {
    return loader.result();
}

// Step 4 of reading a binary preset: the header was accepted.
void readBinaryValues(BinaryDataReader& reader, PresetLoader& loader, int version) {
    // All value changes of one load fall into a single change group of the owner.
    GenericParameterOwner& owner = loader.changeOwner();
    owner.beginChangeGroup();
    loader.beginLoad(version);
    // A negative loader count is treated as zero values.
    const int h = std::max(0, loader.valueCount());
    const std::int32_t n = reader.readInt();
    // For example, a file count of 10 with a loader count of 8 gives stored 8, and two floats are
    // skipped later. A file count of 5 with a loader count of 8 reports indices 5 to 7 through
    // missingValue.
    const int stored = std::clamp<std::int32_t>(n, 0, h);
    int j = 0;
    for (; j < stored; ++j) {
        const float v = reader.readFloat();
        if (reader.failed()) break; // a truncated file: nothing made up from missing bytes is applied
        // A NaN leaves that parameter as it was.
        if (!std::isnan(v)) loader.setByIndex(j, v);
    }
    // Missing values are reported from stored onward only. When the loop broke early on a failed
    // read, the indices between the break and stored get no call.
    for (j = stored; j < h; ++j)
        loader.missingValue(j);
    if (IPresetInstance* instance = loader.instance(); instance && reader.good()) {
        // Values beyond the loader's count come before the block; a count larger than the data means
        // there is no block to find.
        const std::uint64_t extra = n > h ? 4ull * static_cast<std::uint64_t>(n - h) : 0;
        CustomSettings settings;
        int perTrackIndex = instance->perTrackIndex();
        bool ok = true;
        // When the skip would run past the data, no block is read. Empty settings are then applied
        // with the unchanged per-track index.
        if (extra <= reader.remaining()) {
            reader.skip(extra);
            ok = PresetFile::readCustomSettingsBlock(reader, settings, perTrackIndex);
        }
        // A broken block (ok false) leaves the instance's settings untouched. The failed reader
        // then triggers the report below.
        if (ok) applyCustomSettings(*instance, std::move(settings), perTrackIndex);
    }
    loader.endLoad(version);
    owner.endChangeGroup();
    // The report comes after endLoad, so any values already set stay applied.
    if (reader.failed()) loader.report(ErrorResult::kFailure, PresetFile::kInvalidFormatMessage);
}

std::string stripPrefix(const std::string& name, const std::string& prefix) {
    if (prefix.empty()) return name;
    // For example, with prefix "Osc ", "Osc Level" gives "Level". "Num Active Osc Voices" keeps
    // its "Num Active " part and gives "Num Active Voices".
    if (startsWith(name, prefix)) return name.substr(prefix.size());
    const std::string numActive = std::string(kNumActive) + prefix;
    if (startsWith(name, numActive)) return kNumActive + name.substr(numActive.size());
    return name;
}

} // namespace

namespace PresetFile {

ErrorResult read(ByteInputStream& stream, PresetLoader& loader, std::string_view requiredSignature,
                 int requiredVersion) {
    VIREO_MAIN_THREAD();
    BinaryDataReader reader(stream);
    // The start position is kept so that the text fallback can rewind to the first byte.
    const std::uint64_t start = stream.position();
    std::string tag = reader.readTag();
    const std::int32_t version = reader.readInt();
    // A failed read leads to the corrupt-file message instead of an unknown-signature message.
    if (reader.failed()) tag.clear(); // a failed stream reads as the empty tag

    // With a requiredSignature the loader is not consulted; only an exact match is accepted.
    const bool accepted = !tag.empty() && (requiredSignature.empty() ? loader.acceptSignature(tag, version)
                                                                     : tag == requiredSignature);
    if (accepted) {
        // The signature is recorded before the version check, so it is set even when the version
        // is then refused.
        loader.setFileSignature(tag);
        const bool versionOk =
            requiredVersion >= 0 ? version == requiredVersion : loader.acceptVersion(version);
        if (!versionOk) {
            loader.report(ErrorResult::kFailure, kVersionMessage + std::to_string(version));
            return finish(loader);
        }
        readBinaryValues(reader, loader, version);
        return finish(loader);
    }
    // The fallback needs both a tag and a successful rewind. The text reader then sees the header
    // line from its first byte.
    if (!tag.empty() && version >= kTextVersionThreshold && stream.seek(start))
        return readText(stream, loader, requiredSignature, requiredVersion);
    if (!tag.empty())
        loader.report(ErrorResult::kFailure, kUnknownSignatureMessage + tag);
    else
        loader.report(ErrorResult::kFailure, kCorruptMessage);
    return finish(loader);
}

ErrorResult readFile(const std::string& path, PresetLoader& loader, std::string_view requiredSignature,
                     int requiredVersion) {
    FileStream file(path, FileStream::Mode::Read);
    return read(file, loader, requiredSignature, requiredVersion);
}

ErrorResult readText(ByteInputStream& stream, PresetLoader& loader, std::string_view requiredSignature,
                     int requiredVersion) {
    VIREO_MAIN_THREAD();
    SectionTextReader text(stream);
    // The loader may name its own header section; otherwise it is "Preset". The same name ends the
    // record further down.
    const std::string header = loader.sectionName().empty() ? "Preset" : loader.sectionName();
    auto item = text.next();
    if (item != SectionTextReader::Item::Section || text.section() != header) {
        loader.report(ErrorResult::kFailure, kInvalidHeaderMessage);
        return finish(loader);
    }

    // startTextHeader is called before the first header key reaches the loader.
    loader.startTextHeader();
    std::string signature;
    // Header keys are read until the first item that is not a value, normally the next section.
    while ((item = text.next()) == SectionTextReader::Item::Value) {
        const std::string& key = text.key();
        const std::string& value = text.value();
        if (key == "Signature")
            signature = value;
        else if (key == "Version")
            loader.setHeaderVersion(parseIntegerOr(value, 0));
        else if (key == "Modified")
            loader.setHeaderModified(parseIntegerOr(value, 1) != 0);
        else if (key == "Name")
            loader.setHeaderText(PresetLoader::kName, value);
        else if (key == "Author")
            loader.setHeaderText(PresetLoader::kAuthor, value);
        else if (key == "Description")
            loader.setHeaderText(PresetLoader::kDescription, value);
        else if (key == "Tags")
            loader.setHeaderText(PresetLoader::kTags, value);
    }
    if (item == SectionTextReader::Item::Error) {
        loader.report(ErrorResult::kFailure, kInvalidFormatMessage); // nothing applied yet
        return finish(loader);
    }

    const int version = loader.headerVersion();
    // A header without a Signature key yields an empty signature. The loader decides on it, or it
    // fails against a requiredSignature.
    const bool accepted = requiredSignature.empty() ? loader.acceptSignature(signature, version)
                                                    : signature == requiredSignature;
    if (!accepted) {
        loader.report(ErrorResult::kFailure, kUnknownSignatureMessage + signature);
        return finish(loader);
    }
    loader.setFileSignature(signature);
    if (!(requiredVersion >= 0 ? version == requiredVersion : loader.acceptVersion(version))) {
        loader.report(ErrorResult::kFailure, kVersionMessage + std::to_string(version));
        return finish(loader);
    }

    IPresetInstance* instance = loader.instance();
    GenericParameterOwner& owner = loader.changeOwner();
    owner.beginChangeGroup();
    loader.beginLoad(version);
    const int h = std::max(0, loader.valueCount());
    // Tracks which loader indices got a value, so that the rest can be reported missing. An index
    // outside 0 to h-1 from setByName is not recorded.
    std::vector<bool> named(static_cast<std::size_t>(h), false);
    bool settingsRead = false;
    while (item == SectionTextReader::Item::Section) {
        const std::string section = text.section();
        if (section == header) break; // the next record; the reader leaves the stream at its section line
        const bool parameters = section == "Parameters";
        // Without an instance, a Settings section's values are read and dropped. Values of unknown
        // sections are consumed the same way.
        const bool settings = section == "Settings" && instance;
        if (settings) {
            // Each Settings section clears the settings first, so a second one replaces what the
            // first stored.
            instance->customSettings().clear();
            settingsRead = true;
        }
        while ((item = text.next()) == SectionTextReader::Item::Value) {
            if (parameters) {
                const int j = loader.setByName(text.key(), parseValue(text.value()));
                if (j >= 0 && j < h) named[static_cast<std::size_t>(j)] = true;
            } else if (settings) {
                instance->customSettings()[text.key()] = text.value();
            }
        }
    }
    for (int j = 0; j < h; ++j)
        if (!named[static_cast<std::size_t>(j)]) loader.missingValue(j);
    if (instance) {
        CustomSettings& custom = instance->customSettings();
        // With no Settings section the old settings are cleared. Only non-empty header texts are
        // then stored under the upper-case keys, overriding values of the same key from the
        // Settings section.
        if (!settingsRead) custom.clear();
        const std::pair<PresetLoader::HeaderText, const char*> stored[] = {
            {PresetLoader::kAuthor, "AUTHOR"},
            {PresetLoader::kDescription, "DESCRIPTION"},
            {PresetLoader::kTags, "TAGS"}};
        for (const auto& [which, key] : stored)
            if (!loader.headerText(which).empty()) custom[key] = loader.headerText(which);
        // One notification after all settings changes.
        instance->customSettingsChanged();
    }
    loader.endLoad(version);
    owner.endChangeGroup();
    // A parse error inside the sections is reported after endLoad, so values set before it remain
    // applied.
    if (item == SectionTextReader::Item::Error) loader.report(ErrorResult::kFailure, kInvalidFormatMessage);

    // The name and modified flag reach the instance only when the whole load succeeded and the
    // header named the preset.
    if (loader.result().ok() && instance && !loader.headerText(PresetLoader::kName).empty()) {
        instance->setCurrentPresetName(loader.headerText(PresetLoader::kName), IPresetInstance::kLoadedName);
        instance->setPresetModified(loader.headerModified());
    }
    return finish(loader);
}

bool readCustomSettingsBlock(BinaryDataReader& reader, CustomSettings& settings, int& perTrackIndex) {
    settings.clear();
    if (reader.failed()) return false;
    if (reader.remaining() == 0) return true; // the data ends here: no block
    const std::uint64_t start = reader.position();
    // A different chunk is not consumed: the reader seeks back and the result is whatever its
    // state is after that.
    if (reader.readChunkHeader() != kCustomSettingsTag) {
        reader.seek(start); // the bytes belong to whatever follows
        return reader.good();
    }
    const std::int32_t count = reader.readInt();
    // Every entry takes at least 8 bytes, so a hostile count ends with the data.
    for (std::int32_t i = 0; i < count && reader.good(); ++i) {
        std::string key = reader.readString();
        std::string value = reader.readString();
        if (reader.failed()) break;
        // The per-track entry goes to perTrackIndex instead of the map. A non-integer value gives
        // -1.
        if (key == kPerTrackIndexKey)
            perTrackIndex = parseIntegerOr(value, -1);
        else
            settings[std::move(key)] = std::move(value);
    }
    // Partly read settings are dropped, so a failure never hands back half a block.
    if (reader.failed()) {
        settings.clear();
        return false;
    }
    return true;
}

bool write(BinaryDataWriter& writer, const PresetParameterCollection& collection, int version,
           IPresetInstance* instance, bool settingsInPresets) {
    writer.writeTag(collection.signature());
    writer.writeInt(version);
    writer.writeInt(collection.count());
    for (const AbstractPluginParameter* p : collection.parameters())
        writer.writeFloat(p ? p->currentPlain() : 0.0f);
    if (settingsInPresets && isComplete(collection, instance))
        writeCustomSettingsBlock(writer, instance->customSettings());
    return writer.good();
}

bool writeFile(const std::string& path, const PresetParameterCollection& collection, int version,
               int firstIndex, int count, IPresetInstance* instance, bool settingsInPresets) {
    VIREO_MAIN_THREAD();
    // The whole-file path serves firstIndex below zero and any path that does not exist yet.
    if (firstIndex < 0 || !FileStream::exists(path)) {
        // A new file is written beside the old one and replaces it only when complete, so a failed
        // write (a full disk) never costs the preset that was there.
        const std::string temporary = path + ".writing";
        bool ok = false;
        {
            BinaryFileWriter writer(temporary);
            write(writer, collection, version, instance, settingsInPresets);
            ok = writer.close();
        }
        std::error_code error;
        if (ok) std::filesystem::rename(pathFromUtf8(temporary), pathFromUtf8(path), error);
        if (!ok || error) {
            // The error code is reused here only to keep remove from throwing. The original file
            // is untouched because the rename did not happen.
            std::filesystem::remove(pathFromUtf8(temporary), error);
            return false;
        }
        return true;
    }
    FileStream file(path, FileStream::Mode::Update);
    if (!file.isOpen()) return false;
    BinaryDataReader reader(file);
    const std::string tag = reader.readTag();
    const std::int32_t storedVersion = reader.readInt();
    const std::int32_t storedCount = reader.readInt();
    // Only a file of exactly this layout is patched; anything else would leave stale or missing values.
    if (reader.failed() || tag != collection.signature() || storedVersion != version ||
        storedCount != collection.count() ||
        reader.remaining() < 4ull * static_cast<std::uint64_t>(storedCount))
        return false;
    BinaryDataWriter writer(file);
    // The header is rewritten with the same values it was checked to hold.
    writer.seek(0);
    writer.writeTag(collection.signature());
    writer.writeInt(version);
    writer.writeInt(collection.count());
    // Sixty-four-bit bounds keep firstIndex + count from overflowing. For example, firstIndex 4
    // and count 2 rewrite indices 4 and 5. A negative count rewrites nothing.
    const std::int64_t first = firstIndex, end = first + std::max(0, count);
    for (const AbstractPluginParameter* p : collection.parameters()) {
        // The parameter's own index is compared, not its position in the list. Every slot outside
        // the range, and every null slot, is passed over by moving 4 bytes.
        const std::int64_t index = p ? p->index() : -1;
        if (index >= first && index < end)
            writer.writeFloat(p->currentPlain());
        else
            writer.seek(writer.position() + 4);
    }
    // Closing is part of the result, so a failed flush counts as a failed write.
    return writer.good() && file.close();
}

bool writeCustomSettingsBlock(BinaryDataWriter& writer, const CustomSettings& settings,
                              const int* perTrackIndex) {
    // A stored "_PerTrackIndex" entry is not counted or written, so that key appears at most once
    // and only from the argument. For example, three settings including it, plus a perTrackIndex,
    // give a count of 2 + 1 = 3.
    std::int32_t count = 0;
    for (const auto& entry : settings)
        if (entry.first != kPerTrackIndexKey) ++count;
    writer.writeChunkHeader(kCustomSettingsTag, kCustomSettingsVersion);
    writer.writeInt(count + (perTrackIndex ? 1 : 0));
    for (const auto& [key, value] : settings) {
        if (key == kPerTrackIndexKey) continue;
        writer.writeString(key);
        writer.writeString(value);
    }
    if (perTrackIndex) {
        writer.writeString(kPerTrackIndexKey);
        writer.writeString(std::to_string(*perTrackIndex));
    }
    return writer.good();
}

bool writeText(ByteOutputStream& stream, const PresetParameterCollection& collection, int version,
               bool withNames, IPresetInstance* instance) {
    SectionTextWriter w(stream);
    // Appending a record to a stream that already holds data starts with a blank line. readText
    // stops at the next header, so records can follow one another.
    if (stream.position() > 0) w.newline();
    w.section(collection.sectionName());
    w.value("Signature", collection.signature());
    w.value("Version", std::to_string(version));
    // Name, Modified, the texts and the Settings section are written only for a complete preset.
    const bool complete = isComplete(collection, instance);
    if (complete) {
        if (withNames) {
            w.value("Name", instance->currentPresetName());
            w.value("Modified", instance->presetModified() ? "1" : "0");
        }
        const CustomSettings& custom = instance->customSettings();
        const std::pair<const char*, const char*> texts[] = {
            {"Author", "AUTHOR"}, {"Description", "DESCRIPTION"}, {"Tags", "TAGS"}};
        // Empty or missing texts produce no line, which matches readText storing only non-empty
        // header texts.
        for (const auto& [key, setting] : texts)
            if (const auto it = custom.find(setting); it != custom.end() && !it->second.empty())
                w.value(key, it->second);
    }
    w.newline();
    w.section("Parameters");
    // With a common prefix, keys are written without it, and stripPrefix keeps the "Num Active "
    // form.
    const std::string prefix = keyPrefix(collection);
    for (const AbstractPluginParameter* p : collection.parameters())
        if (p) w.value(stripPrefix(p->hostName(), prefix), formatValue(p->currentPlain()));
    if (complete && w.good()) {
        bool any = false;
        for (const auto& [key, value] : instance->customSettings()) {
            // Keys carried in the header, and NAME, stay out of the Settings section. The section
            // header appears only when at least one other key exists.
            if (key == "NAME" || key == "AUTHOR" || key == "DESCRIPTION" || key == "TAGS") continue;
            if (!any) {
                w.newline();
                w.section("Settings");
                any = true;
            }
            w.value(key, value);
        }
    }
    return w.good();
}

std::string keyPrefix(const PresetParameterCollection& collection) {
    const auto& list = collection.parameters();
    // For example, group "Osc" gives "Osc " when every host name starts with "Osc " or "Num Active
    // Osc ". A null parameter or any other name gives no prefix.
    if (list.empty() || !list.front() || !list.front()->owner()) return {};
    const std::string& group = list.front()->owner()->ownerName();
    if (group.empty()) return {};
    const std::string prefix = group + " ";
    const std::string numActive = kNumActive + prefix;
    for (const AbstractPluginParameter* p : list)
        if (!p || !(startsWith(p->hostName(), prefix) || startsWith(p->hostName(), numActive))) return {};
    return prefix;
}

std::string formatValue(float plain) {
    if (std::isinf(plain)) return plain > 0 ? "INF" : "-INF";
    // Sixty-four characters hold fifteen significant digits with sign, point and exponent.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(plain),
                                 std::chars_format::general, 15);
    std::string text(buffer, r.ptr);
    // A sign with no nonzero digit after it is dropped, so negative zero is written as "0".
    if (!text.empty() && (text[0] == '-' || text[0] == '+') &&
        text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1);
    return text;
}

float parseValue(std::string_view text) {
    double v = 0.0;
    const std::size_t used = ValueText::readNumber(text, v);
    // Trailing spaces and tabs are allowed; any other trailing text, no number at all, or NaN
    // gives 0. For example, "0.5 x" gives 0.
    if (used == 0 || text.find_first_not_of(" \t", used) != std::string_view::npos || std::isnan(v))
        return 0.0f;
    // Numbers beyond the float range become infinities instead of overflowing the cast; "1e39"
    // gives positive infinity.
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

} // namespace PresetFile

/*
 * Moves a ControllerMapping between its fixed-size byte layout and a file. load reads at most one
 * layout's worth of bytes and lets fromLayout judge them. save serializes through toLayout and
 * hands the bytes to Platform::updateFile. loadDefault rebuilds the mapping from an embedded
 * resource. load and save clear the modified flag only on success; loadDefault always clears it.
 */
#include "framework/MidiControllerMapFile.h"

#include "base/Check.h"
#include "base/Platform.h"
#include "base/Utf8.h"
#include "framework/ControllerMapping.h"

#include <fstream>
#include <vector>

std::string MidiControllerMapFile::userMapPath(const std::string& displayName) {
    std::string base = Platform::applicationDataFolder();
    if (base.empty()) base = Platform::programFilesFolder();
    const char sep = Platform::pathSeparator;
    return base + sep + "Morvek" + sep + displayName + sep + kFileName;
}

bool MidiControllerMapFile::load(ControllerMapping& mapping, const std::string& path) {
    VIREO_MAIN_THREAD();
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) return false;
    ControllerMapping::Layout layout{};
    in.read(reinterpret_cast<char*>(layout.data()), std::streamsize(layout.size()));
    // gcount is the number of bytes actually read, so a short file passes fewer than layout.size()
    // bytes and fromLayout decides whether that is a complete map.
    const auto got = size_t(in.gcount());
    if (!mapping.fromLayout(layout.data(), got)) return false;
    mapping.setModified(false);
    return true;
}

bool MidiControllerMapFile::save(ControllerMapping& mapping, const std::string& path) {
    VIREO_MAIN_THREAD();
    ControllerMapping::Layout layout;
    mapping.toLayout(layout);
    const bool saved = Platform::updateFile(path, [&](std::string& contents) {
        contents.assign(reinterpret_cast<const char*>(layout.data()), layout.size());
        return true;
    });
    if (saved) mapping.setModified(false);
    return saved;
}

bool MidiControllerMapFile::loadDefault(ControllerMapping& mapping) {
    VIREO_MAIN_THREAD();
    mapping.clearAll();
    std::vector<uint8_t> embedded;
    // The result of fromLayout is ignored: after clearAll, a missing or rejected resource leaves
    // an empty mapping and the call still returns true.
    if (Platform::findResource(kFileName, embedded)) mapping.fromLayout(embedded.data(), embedded.size());
    mapping.setModified(false);
    return true;
}

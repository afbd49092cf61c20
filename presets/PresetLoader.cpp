/*
 * Provides the default behaviour of a preset loader: it accepts any version and only its own
 * signature, does nothing when a load starts or ends, and records reports in its stored result.
 */
#include "presets/PresetLoader.h"

PresetLoader::PresetLoader(GenericParameterOwner& changeOwner, IPresetInstance* instance,
                           std::string ownSignature)
    : changeOwner_(&changeOwner), instance_(instance), ownSignature_(std::move(ownSignature)) {}

void PresetLoader::endLoad(int) {}

std::string PresetLoader::signature(int) {
    return ownSignature_;
}

void PresetLoader::beginLoad(int) {}

bool PresetLoader::acceptSignature(const std::string& tag, int version) {
    // The file's tag must equal the signature this loader gives for that same version.
    return tag == signature(version);
}

bool PresetLoader::acceptVersion(int) {
    return true;
}

void PresetLoader::report(int code, const std::string& message) {
    result_.report(code, message);
}

void PresetLoader::startTextHeader() {
    textMode_ = true;
    for (auto& text : headerTexts_)
        text.clear();
    // Each new text header counts as modified, with version 0, until its own keys say otherwise.
    modified_ = 1;
    headerVersion_ = 0;
}

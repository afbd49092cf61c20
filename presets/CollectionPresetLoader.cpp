/*
 * Feeds a loaded preset into a PresetParameterCollection, either by position or by parameter name.
 * The constructor gives the base loader three things: the collection's owner (or a shared
 * do-nothing owner) to bracket changes, the collection's signature, and its name as the section.
 * The static helpers build one loader per call and pass it to PresetFile's file, stream or text
 * reader. In text mode beginLoad fetches the collection's key prefix, which setByName puts before
 * each name when looking it up. Values the file lacks go back to their defaults through
 * missingValue.
 */
#include "presets/CollectionPresetLoader.h"

#include "framework/AbstractPluginParameter.h"
#include "framework/GenericParameterOwner.h"
#include "presets/PresetFile.h"
#include "presets/PresetParameterCollection.h"

namespace {

// Names starting with this text get a second lookup in which the prefix sits after this text
// rather than before the whole name.
constexpr std::string_view kNumActive = "Num Active ";

// A collection without an owner still needs a change group to bracket the load.
class NoOwner : public GenericParameterResponder {
public:
    void beginChangeGroup() override {}
    void endChangeGroup() override {}
    int parameterCount() const override { return 0; }
    AbstractPluginParameter* parameterAt(int) const override { return nullptr; }
    int ownerIndex() const override { return 0; }
    const std::string& ownerName() const override { return name_; }
    void parameterChanged(int, float, int) noexcept override {}
    int registerParameter(AbstractPluginParameter*) override { return -1; }
    void addParameterAlias(AbstractPluginParameter*, std::string_view) override {}
    int registerGroupName(std::string_view) override { return 0; }

private:
    std::string name_;
};

GenericParameterOwner& changeOwnerOf(PresetParameterCollection& collection) {
    // One function-local static serves every ownerless collection, so the reference handed to the
    // base loader outlives any loader that uses it.
    static NoOwner none;
    return collection.owner() ? *collection.owner() : none;
}

} // namespace

CollectionPresetLoader::CollectionPresetLoader(PresetParameterCollection& collection,
                                               IPresetInstance* instance)
    : PresetLoader(changeOwnerOf(collection), instance, collection.signature()), collection_(collection) {
    setSectionName(collection.name());
}

int CollectionPresetLoader::valueCount() {
    return collection_.count();
}

std::string CollectionPresetLoader::signature(int) {
    return collection_.signature();
}

void CollectionPresetLoader::beginLoad(int) {
    // Only text keys carry the collection's prefix; in binary mode prefix_ is left untouched, and
    // for a loader made per call it stays empty.
    if (textMode()) prefix_ = PresetFile::keyPrefix(collection_);
}

bool CollectionPresetLoader::acceptVersion(int) {
    return true;
}

void CollectionPresetLoader::missingValue(int j) {
    if (AbstractPluginParameter* p = collection_.at(j)) p->setPlain(p->defaultPlain(), 0);
}

int CollectionPresetLoader::setByName(const std::string& name, float value) {
    // Example: with prefix "X." and name "Num Active Gain", the first lookup tries "X.Num Active
    // Gain" and the second tries "Num Active X.Gain". An empty prefix skips the second try, which
    // would only repeat the first.
    int j = collection_.find(prefix_ + name);
    if (j < 0 && !prefix_.empty() && name.compare(0, kNumActive.size(), kNumActive) == 0)
        j = collection_.find(std::string(kNumActive) + prefix_ + name.substr(kNumActive.size()));
    if (j < 0) {
        // An unknown name is reported as a failure and -1 is returned without touching any
        // parameter.
        report(ErrorResult::kFailure, kUnknownParameter + name);
        return -1;
    }
    setByIndex(j, value);
    return j;
}

void CollectionPresetLoader::setByIndex(int j, float value) {
    if (AbstractPluginParameter* p = collection_.at(j)) p->setPlain(value, 0);
}

ErrorResult CollectionPresetLoader::loadFile(PresetParameterCollection& collection, const std::string& path,
                                             int requiredVersion) {
    // The loader lives only for this call, so its prefix and state start fresh each time.
    CollectionPresetLoader loader(collection);
    return PresetFile::readFile(path, loader, {}, requiredVersion);
}

ErrorResult CollectionPresetLoader::load(PresetParameterCollection& collection, ByteInputStream& stream,
                                         int requiredVersion) {
    CollectionPresetLoader loader(collection);
    return PresetFile::read(stream, loader, {}, requiredVersion);
}

ErrorResult CollectionPresetLoader::loadText(PresetParameterCollection& collection, ByteInputStream& stream,
                                             int requiredVersion) {
    CollectionPresetLoader loader(collection);
    return PresetFile::readText(stream, loader, {}, requiredVersion);
}

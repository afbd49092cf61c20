// The library's entry record, module state, descriptors and factories.

#include "framework/GenericPluginInfo.h"
#include "framework/VersionInfo.h"
#include "host/ClapDescriptors.h"
#include "host/ClapFactories.h"
#include "host/ClapModule.h"
#include "tools/host/ClapHostSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

// Prefers the VIREO_PLUGIN environment variable and falls back to the bundle built under
// VIREO_BINARY_DIR. The module test and the end-to-end test both load the library through this
// path.
std::string pluginPath() {
    const char* env = std::getenv("VIREO_PLUGIN");
    return env != nullptr ? env : std::string(VIREO_BINARY_DIR) + "/Vireo 2.clap";
}

// Keeps the signature and name fixed so that, in the descriptor tests, only the type, the flags
// and the version decide how the texts differ.
GenericPluginInfo info(int32_t type, uint32_t flags) {
    GenericPluginInfo i;
    i.pluginType = type;
    i.infoFlags = flags;
    i.signature = "MVe2";
    i.pluginName = "Vireo";
    return i;
}

// Walks the features array up to its null terminator and copies each entry, so the whole list can
// be compared with a single EXPECT_EQ.
std::vector<std::string> features(const clap_plugin_descriptor_t* d) {
    std::vector<std::string> out;
    for (const char* const* f = d->features; *f != nullptr; ++f)
        out.emplace_back(*f);
    return out;
}

} // namespace

TEST(ClapDescriptors, TextsFollowTheProductRecord) {
    // Flags 0x180A share the 0x1000 bit with the second table row. These are the only cases whose
    // expected id carries the preset-discovery segment; zero flags leave it out.
    const ClapDescriptors d(info(5, 0x180A), VersionInfo("2.30"));
    const clap_plugin_descriptor_t* p = d.plugin();
    EXPECT_STREQ(p->id, "com.Morvek.preset-discovery.Vireo.2");
    EXPECT_STREQ(p->name, "Vireo 2");
    EXPECT_STREQ(p->vendor, "Morvek");
    // The two digits after the dot are split apart, so "2.30" yields minor 3 and patch 0.
    EXPECT_STREQ(p->version, "2.3.0");
    EXPECT_STREQ(p->url, "https://www.morvek.com");
    EXPECT_STREQ(p->support_url, "https://www.morvek.com/support/");
    EXPECT_STREQ(p->manual_url, "https://www.morvek.com/help/vireo 2");
    // The description is expected to be a null pointer, not an empty string.
    EXPECT_EQ(p->description, nullptr);
    EXPECT_EQ(features(p), (std::vector<std::string>{"audio-effect", "equalizer"}));
    EXPECT_EQ(p->clap_version.major, 1u);
    EXPECT_EQ(p->clap_version.minor, 2u);
    EXPECT_EQ(p->clap_version.revision, 5u);
    // The preset provider reuses the plugin's id and vendor and appends " Preset Indexer" to the
    // name.
    EXPECT_STREQ(d.provider()->id, "com.Morvek.preset-discovery.Vireo.2");
    EXPECT_STREQ(d.provider()->name, "Vireo 2 Preset Indexer");
    EXPECT_STREQ(d.provider()->vendor, "Morvek");
}

TEST(ClapDescriptors, TypesFlagsAndVersionsShapeTheTexts) {
    struct Case {
        int32_t type;
        uint32_t flags;
        const char* version;
        const char* id;
        const char* name;
        const char* versionText;
        std::vector<std::string> features;
    };
    // Each type maps to its own feature list. Type 1 has no "audio-effect", and type 9 has only
    // that. When the major version is 1, the name gets no number. Trailing words are kept: "1.25
    // press" becomes "1.2.5 (press preview)", and a bare "4" is padded to "4.0.0".
    const Case cases[] = {
        {5, 0x0000, "2.30", "com.Morvek.Vireo.2", "Vireo 2", "2.3.0", {"audio-effect", "equalizer"}},
        {1,
         0x1000,
         "3.1 beta 4",
         "com.Morvek.preset-discovery.Vireo.3",
         "Vireo 3",
         "3.1.0 beta 4",
         {"instrument"}},
        {7,
         0,
         "1.25 press",
         "com.Morvek.Vireo.1",
         "Vireo",
         "1.2.5 (press preview)",
         {"audio-effect", "analyzer"}},
        {9, 0, "4", "com.Morvek.Vireo.4", "Vireo 4", "4.0.0", {"audio-effect"}},
        {2, 0, "2.3", "com.Morvek.Vireo.2", "Vireo 2", "2.3.0", {"audio-effect", "filter"}},
    };
    for (const Case& c : cases) {
        // Tags any failure with the row's version string, so a failing row can be told apart
        // inside the loop.
        SCOPED_TRACE(c.version);
        const ClapDescriptors d(info(c.type, c.flags), VersionInfo(c.version));
        EXPECT_STREQ(d.plugin()->id, c.id);
        EXPECT_STREQ(d.plugin()->name, c.name);
        EXPECT_STREQ(d.plugin()->version, c.versionText);
        EXPECT_EQ(features(d.plugin()), c.features);
    }
}

TEST(ClapModule, CountsInitsAndLooksUpTheLoadedLibrary) {
    ClapModule module;
    // Null, empty and missing paths all fail, and none of them raise the init count.
    EXPECT_FALSE(module.init(nullptr));
    EXPECT_FALSE(module.init(""));
    EXPECT_FALSE(module.init("/nonexistent/Vireo 2.clap"));
    EXPECT_EQ(module.initCount(), 0);
    EXPECT_EQ(module.descriptors(), nullptr);
    EXPECT_EQ(module.factory(CLAP_PLUGIN_FACTORY_ID), nullptr); // not initialised
    module.deinit();                                            // unmatched: ignored
    EXPECT_EQ(module.initCount(), 0);

    const std::string path = pluginPath();
    EXPECT_FALSE(module.init(path.c_str())); // the file exists but nobody loaded it
    // RTLD_NOW resolves every symbol at once, and RTLD_LOCAL keeps them out of the global
    // namespace. The handle stays open until the last line, so init can find the library already
    // in the process.
    void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loaded, nullptr) << dlerror();
    ASSERT_TRUE(module.init(path.c_str()));
    const ClapDescriptors* first = module.descriptors();
    ASSERT_NE(first, nullptr);
    // Once the descriptors exist, a further init succeeds and only bumps the count.
    EXPECT_TRUE(module.init("/a path that is never looked at again"));
    EXPECT_EQ(module.descriptors(), first); // not rebuilt
    EXPECT_EQ(module.initCount(), 2);
    module.deinit();
    EXPECT_EQ(module.descriptors(), first); // still one init open
    // Lookups return the process-wide factory objects. The current and compat discovery ids both
    // resolve to the same pointer.
    EXPECT_EQ(module.factory(CLAP_PLUGIN_FACTORY_ID), ClapFactories::pluginFactory());
    EXPECT_EQ(module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID), ClapFactories::presetDiscoveryFactory());
    EXPECT_EQ(module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT),
              ClapFactories::presetDiscoveryFactory());
    // Ids must match exactly. A trailing space or different letter case misses, and null returns
    // null.
    EXPECT_EQ(module.factory("clap.plugin-factory "), nullptr);
    EXPECT_EQ(module.factory("CLAP.PLUGIN-FACTORY"), nullptr);
    EXPECT_EQ(module.factory(nullptr), nullptr);
    // This deinit brings the count back to zero, and only at zero are the descriptors dropped.
    module.deinit();
    EXPECT_EQ(module.descriptors(), nullptr);
    EXPECT_EQ(module.initCount(), 0);
    // The library is closed only after the module has fully deinitialised.
    dlclose(loaded);
}

// The same through the built library, as a host sees it.
TEST(ClapEntryEndToEnd, FactoriesAnswerOnlyTheirExactIds) {
    ClapHostSession session;
    ASSERT_TRUE(session.load(pluginPath())) << session.lastError();
    const clap_plugin_entry_t* entry = session.entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->clap_version.minor, 2u);
    EXPECT_EQ(entry->clap_version.revision, 5u);

    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    const void* discovery = entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
    ASSERT_NE(discovery, nullptr);
    EXPECT_EQ(entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), discovery);
    // Draft and unrelated factory ids get null.
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/draft-1"), nullptr);
    EXPECT_EQ(entry->get_factory("clap.plugin-invalidation-factory/1"), nullptr);

    // There is exactly one plugin, and index 1, past the end, yields null.
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    EXPECT_STREQ(d->id, "com.Morvek.preset-discovery.Vireo.2");
    EXPECT_STREQ(d->name, "Vireo 2");
    EXPECT_STREQ(d->version, "2.3.0");
    EXPECT_EQ(features(d), (std::vector<std::string>{"audio-effect", "equalizer"}));

    // Creation is refused for an id missing the discovery segment, with a trailing space, with an
    // extra digit, from another vendor, or empty.
    for (const char* id : {"com.Morvek.Vireo.2", "com.Morvek.preset-discovery.Vireo.2 ",
                           "com.Morvek.preset-discovery.Vireo.20", "com.other.plugin", ""})
        EXPECT_EQ(factory->create_plugin(factory, session.host(), id), nullptr) << id;
    EXPECT_EQ(factory->create_plugin(factory, session.host(), nullptr), nullptr);
    // A copy of the host that reports CLAP major version 0 is refused, even with the correct id.
    clap_host_t old = *session.host();
    old.clap_version.major = 0;
    EXPECT_EQ(factory->create_plugin(factory, &old, d->id), nullptr);
    // A second instance from the same factory, created and destroyed without init.
    const clap_plugin_t* second = factory->create_plugin(factory, session.host(), d->id);
    ASSERT_NE(second, nullptr);
    // The instance points at the same descriptor object the factory hands out.
    EXPECT_EQ(second->desc, d);
    // Destroying an instance that was never initialised must be accepted.
    second->destroy(second);

    const auto* provider = static_cast<const clap_preset_discovery_factory_t*>(discovery);
    // The discovery factory exposes one provider; index 1 returns null.
    EXPECT_EQ(provider->count(provider), 1u);
    ASSERT_NE(provider->get_descriptor(provider, 0), nullptr);
    EXPECT_STREQ(provider->get_descriptor(provider, 0)->name, "Vireo 2 Preset Indexer");
    EXPECT_EQ(provider->get_descriptor(provider, 1), nullptr);

    // Another init/deinit pair keeps the descriptors where they are.
    ASSERT_TRUE(entry->init(pluginPath().c_str()));
    // Pointer equality before and after the deinit shows that this extra pair neither rebuilds nor
    // frees the descriptors.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), d);
    entry->deinit();
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), d);
}

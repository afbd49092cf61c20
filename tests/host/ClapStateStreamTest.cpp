// The state extension against host streams that misbehave: reads and writes that claim more than they
// were offered, report errors, or never end. None of them may crash the plug-in, grow it without bound
// or change the instance; a model without a product preset side still round-trips its state.

#include "tests/host/AdapterRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using rig::Instance;

// A host stream driven by a small script: each call returns the next answer (a count, or -1), copying
// bytes from data when it hands out a positive count; "endless" keeps handing out full pieces.
struct ScriptedStream {
    std::vector<uint8_t> data;
    std::vector<int64_t> answers;
    size_t call = 0;
    size_t pos = 0;
    bool endless = false;
    uint64_t handedOut = 0;
};

int64_t CLAP_ABI scriptedRead(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* st = static_cast<ScriptedStream*>(s->ctx);
    if (st->endless) {
        std::memset(buffer, 0x41, size_t(size));
        st->handedOut += size;
        return int64_t(size);
    }
    if (st->call >= st->answers.size()) return 0;
    const int64_t n = st->answers[st->call++];
    if (n > 0) {
        const size_t copy =
            std::min<size_t>(size_t(n), std::min<size_t>(size_t(size), st->data.size() - st->pos));
        std::memcpy(buffer, st->data.data() + st->pos, copy);
        st->pos += copy;
    }
    return n;
}

int64_t CLAP_ABI scriptedWrite(const clap_ostream_t* s, const void*, uint64_t size) {
    auto* st = static_cast<ScriptedStream*>(s->ctx);
    if (st->call >= st->answers.size()) return int64_t(size);
    return st->answers[st->call++];
}

struct Collect {
    std::vector<uint8_t> bytes;
};

int64_t CLAP_ABI collectWrite(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    auto* c = static_cast<Collect*>(s->ctx);
    const auto* p = static_cast<const uint8_t*>(buffer);
    c->bytes.insert(c->bytes.end(), p, p + size);
    return int64_t(size);
}

int64_t CLAP_ABI memoryRead(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* st = static_cast<ScriptedStream*>(s->ctx);
    const size_t n = std::min<size_t>(size_t(size), st->data.size() - st->pos);
    std::memcpy(buffer, st->data.data() + st->pos, n);
    st->pos += n;
    return int64_t(n);
}

std::vector<uint8_t> save(const clap_plugin_state_t* state, const clap_plugin_t* plugin) {
    Collect c;
    const clap_ostream_t out{&c, collectWrite};
    EXPECT_TRUE(state->save(plugin, &out));
    return c.bytes;
}

} // namespace

TEST(ClapStateStream, MisbehavingHostStreamsAreRefusedAndChangeNothing) {
    Instance instance;
    ASSERT_TRUE(instance.ok);
    const auto* state = instance.ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    ASSERT_NE(state, nullptr);
    instance.model().parameterAt(1)->setPlain(0.75f, 0);
    const std::vector<uint8_t> before = save(state, instance.plugin);
    ASSERT_GT(before.size(), 16u);

    // Reads: an error at once, an error after good bytes, more bytes than asked, and no end at all.
    const std::vector<std::vector<int64_t>> reads = {{-1}, {16, -1}, {4096}, {-7}};
    for (const auto& script : reads) {
        ScriptedStream st{before, script};
        const clap_istream_t in{&st, scriptedRead};
        EXPECT_FALSE(state->load(instance.plugin, &in));
    }
    ScriptedStream endless;
    endless.endless = true;
    const clap_istream_t forever{&endless, scriptedRead};
    EXPECT_FALSE(state->load(instance.plugin, &forever));
    EXPECT_LE(endless.handedOut, ClapPluginAdapter::kMaxStateBytes + 2048);
    const clap_istream_t noRead{nullptr, nullptr};
    EXPECT_FALSE(state->load(instance.plugin, &noRead));
    EXPECT_FALSE(state->load(instance.plugin, nullptr));

    // Writes: nothing taken, an error, more than offered.
    for (const auto& script : std::vector<std::vector<int64_t>>{{0}, {-1}, {8, -1}, {1 << 20}}) {
        ScriptedStream st{{}, script};
        const clap_ostream_t out{&st, scriptedWrite};
        EXPECT_FALSE(state->save(instance.plugin, &out));
    }
    EXPECT_FALSE(state->save(instance.plugin, nullptr));

    EXPECT_EQ(save(state, instance.plugin), before);
}

// A model that is not the product's has no preset side of its own; the adapter keeps one for it.
TEST(ClapStateStream, AModelWithoutItsOwnPresetSideRoundTrips) {
    Instance source, target;
    ASSERT_TRUE(source.ok && target.ok);
    const auto* state = source.ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    for (int i = 0; i < source.model().parameterCount(); ++i) {
        AbstractPluginParameter* p = source.model().parameterAt(i);
        p->setPlain(p->minPlain() + 0.25f * (p->maxPlain() - p->minPlain()), 0);
    }
    const std::vector<uint8_t> bytes = save(state, source.plugin);
    ScriptedStream st{bytes, {}};
    const clap_istream_t in{&st, memoryRead};
    ASSERT_TRUE(state->load(target.plugin, &in));
    for (int i = 0; i < source.model().parameterCount(); ++i)
        EXPECT_EQ(target.model().parameterAt(i)->currentPlain(),
                  source.model().parameterAt(i)->currentPlain());
    EXPECT_EQ(save(state, target.plugin), bytes);
}

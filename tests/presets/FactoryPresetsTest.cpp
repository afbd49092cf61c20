// The factory content: the container format, the embedded container against its readable sources, and
// installation into a folder.

#include "PresetTestInstance.h"

#include "presets/FactoryContainer.h"
#include "presets/FactoryPresets.h"
#include "presets/FileStream.h"
#include "presets/InstancePresets.h"
#include "presets/PresetEntry.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLibrary.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using FactoryContainer::Node;

namespace {

// Copies the characters of text byte for byte, without a terminator.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any existing file, so rewriting an installed preset replaces it whole.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A failed build is reported through EXPECT with the builder's error, but whatever out holds is
// still returned.
Bytes pack(const std::vector<Node>& top) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(FactoryContainer::build(top, out, &error)) << error;
    return out;
}

Bytes embedded() {
    Bytes out;
    EXPECT_TRUE(FactoryPresets::embeddedContainer(out));
    return out;
}

// Every file below folder (relative path with "/") in sorted order.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).generic_string());
    // Sorting makes the result independent of the directory iteration order, so it can be compared
    // with a literal list.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(FactoryContainer, RoundTripsATreeWithEmptyFilesAndFolders) {
    // The tree covers a plain file, an empty file, a nested folder holding a 5000-byte file, and
    // an empty folder whose name has 67 characters.
    const std::vector<Node> top = {
        Node::directory("ApplicationData"),
        Node::directory("FactoryPresets", {Node::file("A.mvp", bytesOf("alpha")), Node::file("Empty.mvp", {}),
                                           Node::directory("Stereo", {Node::file("B.mvp", Bytes(5000, 7))}),
                                           Node::directory(std::string(67, 'x'))}),
    };
    const Bytes packed = pack(top);
    ASSERT_GE(packed.size(), FactoryContainer::kHeaderSize);
    // The container opens with the eight-byte tag FS/ISB/3, and the 32-bit count at offset 8
    // equals the whole size less 28.
    EXPECT_EQ(std::memcmp(packed.data(), "FS/ISB/3", 8), 0);
    uint32_t counted = 0;
    std::memcpy(&counted, packed.data() + 8, 4);
    EXPECT_EQ(counted, packed.size() - 28);

    std::vector<Node> back;
    std::string error;
    // Unpacking keeps the top-level order and each folder's child order, so the children below are
    // checked by index.
    ASSERT_TRUE(FactoryContainer::unpack(packed, back, &error)) << error;
    ASSERT_EQ(back.size(), 2u);
    const Node& presets = back[1];
    ASSERT_EQ(presets.children.size(), 4u);
    EXPECT_EQ(presets.children[0].contents, bytesOf("alpha"));
    EXPECT_TRUE(presets.children[1].contents.empty());
    ASSERT_EQ(presets.children[2].children.size(), 1u);
    EXPECT_EQ(presets.children[2].children[0].contents, Bytes(5000, 7));
    EXPECT_TRUE(presets.children[3].folder);

    Bytes ignored;
    // A 68-character name or an empty name makes build fail, while the 67-character folder above
    // was accepted.
    EXPECT_FALSE(FactoryContainer::build({Node::file(std::string(68, 'x'), {})}, ignored));
    EXPECT_FALSE(FactoryContainer::build({Node::file("", {})}, ignored));
}

TEST(FactoryContainer, BrokenContainersFailWithAReason) {
    const Bytes good = pack({Node::directory("FactoryPresets", {Node::file("A.mvp", Bytes(300, 1))})});
    Bytes wrongTag = good;
    wrongTag[0] = 'X';
    // The first entry is the FactoryPresets folder's head, so the file's head starts after the
    // header plus one head, and its body starts one head later.
    const std::size_t fileHead = FactoryContainer::kHeaderSize + FactoryContainer::kHeadSize;
    const std::size_t body = fileHead + FactoryContainer::kHeadSize;
    Bytes badStream = good;
    badStream[body + 3] ^= 0xFF; // inside the compressed body
    Bytes shortKind = good;      // the file claims more bytes than its stream holds
    // Setting bytes 72 and 73 of the file's head to 0x2D 0x01 gives a little-endian size of 301
    // for a file that holds 300 bytes.
    shortKind[fileHead + 72] = 0x2D;
    shortKind[fileHead + 73] = 0x01;
    Bytes hugeSize = good;
    // Byte 71 is the top byte of the 32-bit length at offset 68 of the head, the same length the
    // installation test uses to step from one head to the next, so 0x7F sends it far past the end.
    hugeSize[fileHead + 71] = 0x7F;

    const std::pair<const char*, Bytes> cases[] = {
        {"wrong tag", wrongTag},
        {"header only", Bytes(good.begin(), good.begin() + 40)},
        {"cut in a head", Bytes(good.begin(), good.begin() + FactoryContainer::kHeaderSize + 30)},
        {"cut in a body", Bytes(good.begin(), good.begin() + std::ptrdiff_t(body + 4))},
        {"cut before the end head", Bytes(good.begin(), good.end() - FactoryContainer::kHeadSize * 2)},
        {"corrupt stream", badStream},
        {"stream shorter than its size", shortKind},
        {"size past the data", hugeSize},
    };
    // Each broken form must both fail and leave a non-empty error; the label names the case in any
    // failure output.
    for (const auto& [what, bytes] : cases) {
        std::vector<Node> nodes;
        std::string error;
        EXPECT_FALSE(FactoryContainer::unpack(bytes, nodes, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(FactoryContainer, EmbeddedPresetsMatchTheirReadableSources) {
    std::vector<Node> top;
    std::string error;
    ASSERT_TRUE(FactoryContainer::unpack(embedded(), top, &error)) << error;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, "ApplicationData");
    EXPECT_EQ(top[1].name, "FactoryPresets");

    // Each packed .mvp has a readable .txt source with the same stem, in the matching folder below
    // resources/factory/FactoryPresets of the source tree.
    const fs::path sources = fs::path(VIREO_SOURCE_DIR) / "resources/factory/FactoryPresets";
    int count = 0;
    // Recurses into folders with the path extended by the folder's name, and counts each file it
    // checks.
    std::function<void(const std::vector<Node>&, const fs::path&)> check = [&](const std::vector<Node>& nodes,
                                                                               const fs::path& folder) {
        for (const Node& n : nodes) {
            if (n.folder) {
                check(n.children, folder / n.name);
                continue;
            }
            ++count;
            SCOPED_TRACE(n.name);
            // For example, a packed Stereo/X.mvp is checked against Stereo/X.txt below sources.
            const fs::path source = folder / (fs::path(n.name).stem().string() + ".txt");
            // The text source through the product's own text reader, against the packed binary.
            PresetTestInstance fromText, fromBinary;
            FileStream text(source.string(), FileStream::Mode::Read);
            ASSERT_TRUE(text.isOpen());
            ASSERT_TRUE(InstancePresets::load(fromText, text).ok());
            MemoryInputStream binary(n.contents);
            ASSERT_TRUE(InstancePresets::load(fromBinary, binary).ok());
            EXPECT_EQ(fromText.values(), fromBinary.values());
            // A binary preset of version 2 with 189 values ("Solo Gain" is left at its default), followed
            // by the custom settings block that carries the preset's information.
            ASSERT_GE(n.contents.size(), 12u + 189u * 4u + 8u);
            EXPECT_EQ(std::string(n.contents.begin(), n.contents.begin() + 4), "MVe2");
            // Bytes 8 and 9 are the low half of the little-endian value count 189, so the values
            // end at 12 + 756 = 768, where the CuSV tag must start.
            EXPECT_EQ(n.contents[8], 189);
            EXPECT_EQ(n.contents[9], 0);
            const auto block = n.contents.begin() + 12 + 189 * 4;
            EXPECT_EQ(std::string(block, block + 4), "CuSV");
            EXPECT_EQ(fromText.settings, fromBinary.settings);
            // The settings must carry exactly one AUTHOR key.
            EXPECT_EQ(fromBinary.settings.count("AUTHOR"), 1u);
        }
    };
    check(top[1].children, sources);
    // 27 is also the number of presets the installation test expects after installing.
    EXPECT_EQ(count, 27);
}

TEST(FactoryContainer, FactoryPresetsCarryTheirBands) {
    // Spot checks of the table: a multi-band preset, a Mid/Side one and the default's unused band.
    std::vector<Node> top;
    ASSERT_TRUE(FactoryContainer::unpack(embedded(), top));
    // Searches the whole tree depth first by name. A node is matched before its children are
    // searched, and the returned pointer refers into top, which outlives every use.
    const auto find = [&](const std::string& name) -> const Bytes* {
        std::function<const Bytes*(const std::vector<Node>&)> in =
            [&](const std::vector<Node>& nodes) -> const Bytes* {
            for (const Node& n : nodes) {
                if (n.name == name) return &n.contents;
                if (const Bytes* b = n.folder ? in(n.children) : nullptr) return b;
            }
            return nullptr;
        };
        return in(top);
    };
    using P = VireoParameters;
    // An ASSERT inside this lambda only returns from the lambda, so a missing or unreadable preset
    // is reported and the test goes on with whatever the instance holds.
    const auto load = [&](PresetTestInstance& inst, const char* name) {
        const Bytes* b = find(name);
        ASSERT_NE(b, nullptr) << name;
        MemoryInputStream in(*b);
        ASSERT_TRUE(InstancePresets::load(inst, in).ok());
    };
    // Turns the stored plain value into the parameter's display value, such as a frequency in Hz,
    // using that parameter's own conversion.
    const auto display = [](PresetTestInstance& inst, int index) {
        return inst.at(index).displayFromPlain(inst.plain(index));
    };

    PresetTestInstance phone;
    load(phone, "Phone.mvp");
    // Band indices count from zero, so 2 is the third band and 5 below is the sixth.
    EXPECT_NEAR(display(phone, P::bandParameterIndex(2, P::kBandFrequency)), 1610.0f, 0.5f);
    EXPECT_NEAR(display(phone, P::bandParameterIndex(2, P::kBandGain)), 6.41f, 1e-4f);
    EXPECT_NEAR(display(phone, P::bandParameterIndex(2, P::kBandQ)), 2.81f, 1e-3f);
    EXPECT_EQ(phone.plain(P::bandParameterIndex(5, P::kBandState)), 2.0f); // band 6 unused
    EXPECT_EQ(phone.plain(P::kAnalyzerShowSideChain), 0.0f);

    PresetTestInstance side;
    load(side, "Boost High Side.mvp");
    EXPECT_EQ(side.plain(P::kChannelMode), 1.0f);
    EXPECT_EQ(side.plain(P::bandParameterIndex(0, P::kBandStereoPlacement)), 1.0f);
    EXPECT_EQ(side.plain(P::kAnalyzerResolution), 2.0f);

    PresetTestInstance def;
    load(def, "Default Setting.mvp");
    EXPECT_EQ(def.plain(P::bandParameterIndex(0, P::kBandState)), 2.0f);
    EXPECT_EQ(def.plain(P::bandParameterIndex(0, P::kBandShape)), 2.0f); // Low Cut, kept while unused
    EXPECT_NEAR(display(def, P::bandParameterIndex(0, P::kBandFrequency)), 200.0f, 0.05f);
}

// --- installation

struct FactoryInstall_ : ::testing::Test {
    // The trailing slash lets tests append file names by plain string concatenation, as in root()
    // + "Vocal.mvp".
    std::string root() const { return scratch / "presets/"; }
    vireo_test::ScratchFolder scratch;
};

TEST_F(FactoryInstall_, InstallsTwentySevenReadablePresetsAndKeepsTheUsersChanges) {
    // The second folder is for application data, which installation has to create.
    PresetLibrary library(root(), scratch / "appdata");
    ASSERT_TRUE(library.installFactoryContent(false));
    const auto all = library.presets().flatten();
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(all.front()->name, "Boost High Side"); // the "Stereo" folder comes first
    for (const PresetEntry* e : all) {
        // readInformation is called on a copy, so the library's entries stay as flatten returned
        // them.
        PresetEntry copy = *e;
        EXPECT_TRUE(copy.readInformation()) << e->path;
        // Every factory preset says who made it, what it does and what a user would search for.
        EXPECT_EQ(copy.author, "Morvek") << e->path;
        EXPECT_FALSE(copy.description.empty()) << e->path;
        EXPECT_GE(copy.tags.size(), 2u) << e->path;
        for (const std::string& tag : copy.tags)
            EXPECT_FALSE(tag.empty()) << e->path;
        PresetTestInstance inst;
        EXPECT_TRUE(InstancePresets::loadFile(inst, e->path).ok()) << e->path;
    }
    EXPECT_TRUE(fs::is_directory(scratch / "appdata"));

    // Without overwrite a changed file stays; a second run still succeeds.
    const fs::path vocal = root() + "Vocal.mvp";
    // The shipped bytes are kept to prove later that restore writes them back.
    const Bytes shipped = readFile(vocal);
    writeFile(vocal, bytesOf("mine"));
    // With false, an existing file is left alone, so the user's bytes survive and the run still
    // reports success.
    EXPECT_TRUE(library.installFactoryContent(false));
    EXPECT_EQ(readFile(vocal), bytesOf("mine"));
    // Restore overwrites it.
    std::string message;
    EXPECT_TRUE(library.restoreFactoryPresets(message));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(readFile(vocal), shipped);
}

TEST_F(FactoryInstall_, RestoreIntoAnUnwritablePlaceGivesTheMessage) {
    // A plain file named blocker sits where a folder is needed, so nothing can be created below
    // it.
    writeFile(scratch / "blocker", bytesOf("a file where the folder should be"));
    PresetLibrary library(scratch / "blocker/presets", scratch / "appdata");
    std::string message;
    EXPECT_FALSE(library.restoreFactoryPresets(message));
    EXPECT_EQ(message, FactoryPresets::kRestoreFailedMessage);
    // The failed restore leaves the library without a single preset.
    EXPECT_EQ(library.presets().flatten().size(), 0u);
}

TEST_F(FactoryInstall_, NamesThatWouldLeaveTheFolderAreRefused) {
    // Every name here must be refused by extraction: parent and current folder, names with either
    // separator, a rooted path, a drive prefix and a control character.
    for (const std::string& name : std::vector<std::string>{
             "..", ".", "../escape.mvp", "/abs.mvp", "sub/x.mvp", "a\\b.mvp", "C:x.mvp", "bell\x07.mvp"}) {
        SCOPED_TRACE(name);
        // A fresh target per name keeps one case's files from showing up in the next.
        const vireo_test::ScratchFolder target;
        // The builder accepts these names, so the refusal comes from extraction. It meets each bad
        // name both as a file and as a folder, after the harmless ok.mvp.
        const Bytes packed = pack({Node::directory(
            "FactoryPresets", {Node::file("ok.mvp", bytesOf("fine")), Node::file(name, bytesOf("evil")),
                               Node::directory(name, {Node::file("deep.mvp", bytesOf("evil"))})})});
        std::string error;
        EXPECT_FALSE(FactoryPresets::extractFolder(packed, "FactoryPresets", target / "in", false, &error));
        EXPECT_NE(error.find("refused"), std::string::npos) << error;
        // Only the harmless file was written, and nothing outside the target.
        EXPECT_EQ(filesBelow(target.path()), std::vector<std::string>{"in/ok.mvp"});
    }
}

TEST_F(FactoryInstall_, AContainerWithoutTheFolderOrWithABrokenStreamFails) {
    // The only FactoryPresets entry is a file, so there is no folder to extract.
    const Bytes other = pack({Node::directory("Something", {Node::file("a.mvp", bytesOf("x"))}),
                              Node::file("FactoryPresets", bytesOf("a file, not the folder"))});
    std::string error;
    EXPECT_FALSE(FactoryPresets::extractFolder(other, "FactoryPresets", root(), false, &error));
    EXPECT_FALSE(error.empty());
    // A failed search for the folder creates nothing, not even the target folder.
    EXPECT_FALSE(fs::exists(root()));

    // The folder name is matched ignoring case; a file whose stream is cut short fails after the files
    // before it were written.
    Bytes packed = pack({Node::directory(
        "factorypresets", {Node::file("a.mvp", bytesOf("aaa")), Node::file("b.mvp", Bytes(400, 2))})});
    const auto intAt = [&](std::size_t at) {
        int32_t v;
        std::memcpy(&v, packed.data() + at, 4);
        return v;
    };
    // a.mvp's head follows the header and the folder's head. b.mvp's head follows a's head plus
    // a's body, whose length is the 32-bit value at offset 68 of a's head.
    const std::size_t aHead = FactoryContainer::kHeaderSize + FactoryContainer::kHeadSize;
    const std::size_t bHead = aHead + FactoryContainer::kHeadSize + std::size_t(intAt(aHead + 68));
    // Shortening b's stored body length by one byte cuts its stream, so it cannot be read whole.
    const int32_t shorter = intAt(bHead + 68) - 1;
    std::memcpy(packed.data() + bHead + 68, &shorter, 4);
    error.clear();
    EXPECT_FALSE(FactoryPresets::extractFolder(packed, "FactoryPresets", root(), false, &error));
    EXPECT_NE(error.find("b.mvp"), std::string::npos) << error;
    // a.mvp, written before b.mvp was reached, is left in place.
    EXPECT_EQ(filesBelow(root()), std::vector<std::string>{"a.mvp"});
}

TEST_F(FactoryInstall_, ObsoletePresetsAreRemovedOnlyWhenUnchanged) {
    fs::create_directories(root() + "Old");
    writeFile(root() + "Old/Same.mvp", bytesOf("shipped"));
    writeFile(root() + "Old/Edited.mvp", bytesOf("the user's"));
    // Each entry pairs a path under root with the adler32 of the shipped contents. A file is
    // removed only when its current bytes hash to that value.
    const FactoryPresets::ObsoletePreset list[] = {
        {"Old/Same.mvp", FactoryContainer::adler32(bytesOf("shipped"))},
        {"Old/Edited.mvp", FactoryContainer::adler32(bytesOf("shipped"))},
        {"../Outside.mvp", 0},
        {"Old/Missing.mvp", 1},
    };
    // Only Same.mvp counts. Edited.mvp's bytes differ, the entry with .. is not followed out of
    // the folder, and Missing.mvp does not exist.
    EXPECT_EQ(FactoryPresets::removeObsolete(root(), list), 1);
    EXPECT_FALSE(fs::exists(root() + "Old/Same.mvp"));
    EXPECT_TRUE(fs::exists(root() + "Old/Edited.mvp"));
    // The product's own list of obsolete presets is empty.
    EXPECT_TRUE(FactoryPresets::obsoletePresets().empty());
    // A fixed, known Adler-32 check value for a nine-letter string ties adler32 to the standard
    // checksum.
    EXPECT_EQ(FactoryContainer::adler32(bytesOf("Wikipedia")), 0x11E60398u);
}

/*
 * Tests the reader and writer of the sectioned key = value text. readAll drains a reader into Line
 * records until End or Error and reports its error code. The tests cover whitespace, quoting,
 * escapes and comments, and check that a malformed line stops reading after the earlier lines have
 * been delivered. Another test checks that a reader released just after a section line leaves the
 * stream at that line for the next reader. The last test checks that escape quotes or escapes each
 * value so that reading it back gives the value unchanged.
 */
#include "presets/SectionTextReader.h"
#include "presets/SectionTextWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Line {
    SectionTextReader::Item item;
    std::string a, b; // section name, or key and value
};

// The Error item itself is never stored, and error is written only when the loop ends.
std::vector<Line> readAll(const std::string& text, int* error = nullptr) {
    MemoryInputStream in(text.data(), text.size());
    SectionTextReader r(in);
    std::vector<Line> out;
    for (;;) {
        const auto item = r.next();
        if (item == SectionTextReader::Item::End || item == SectionTextReader::Item::Error) {
            if (error) *error = r.error();
            return out;
        }
        // Section items carry only a name, so b is left empty.
        if (item == SectionTextReader::Item::Section)
            out.push_back({item, r.section(), ""});
        else
            out.push_back({item, r.key(), r.value()});
    }
}

using Item = SectionTextReader::Item;

} // namespace

TEST(SectionTextReaderTest, SyntaxOfSectionsKeysAndValues) {
    // Seven items come out. The comment line and the blank line give nothing, and a lone \r ends a
    // line just as \n and \r\n do.
    const std::string text = "  ; comment\r\n"
                             "\t[ Preset ]  \r"
                             "Signature= MVe2\n"
                             "\n"
                             "  Name \t=  \"A \\\"B\\\" \\\\ C\"  \n"
                             "Plain = one two  \t\n"
                             "Esc=a\\nb\\rc\\x\n"
                             "Empty=\n"
                             "Eq=a=b";
    int error = -1;
    const auto lines = readAll(text, &error);
    EXPECT_EQ(error, SectionTextReader::kNoError);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].item, Item::Section);
    EXPECT_EQ(lines[0].a, "Preset");
    EXPECT_EQ(lines[1].a, "Signature");
    EXPECT_EQ(lines[1].b, "MVe2");
    EXPECT_EQ(lines[2].a, "Name");
    EXPECT_EQ(lines[2].b, "A \"B\" \\ C");
    // Unquoted values lose their outer spaces and tabs but keep the inner ones.
    EXPECT_EQ(lines[3].b, "one two");
    // \n and \r are decoded, while an unknown escape such as \x stays as a backslash and an x.
    EXPECT_EQ(lines[4].b, "a\nb\rc\\x");
    EXPECT_EQ(lines[5].b, "");
    EXPECT_EQ(lines[6].a, "Eq");
    // Only the first = splits key from value.
    EXPECT_EQ(lines[6].b, "a=b");
}

TEST(SectionTextReaderTest, MalformedLinesStopWithTheirErrorState) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"=value\n", SectionTextReader::kEmptyKey},
        {"  \t = value\n", SectionTextReader::kEmptyKey},
        {"[ \t]\n", SectionTextReader::kEmptySectionName},
        {"just words\n", SectionTextReader::kMissingEquals},
        {"[Preset\n", SectionTextReader::kMissingBracket},
        {"[Preset] x\n", SectionTextReader::kTrailingCharacters},
        {"Key=\"quoted\" tail\n", SectionTextReader::kTrailingCharacters},
    };
    for (const auto& c : cases) {
        // Each case sits after two good items and before B=2, so exactly two items should arrive
        // and B is never read.
        std::string text = std::string("[S]\nA=1\n") + c.text + "B=2\n";
        int error = 0;
        const auto lines = readAll(text, &error);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(lines.size(), 2u) << c.text; // lines before the fault were delivered
    }
}

TEST(SectionTextReaderTest, ReleasedAfterASectionLineSeeksBackToIt) {
    const std::string text = "[Band 1]\nGain=1\n[Band 2]\nGain=2\n";
    MemoryInputStream in(text.data(), text.size());
    {
        // This reader has read the "[Band 2]" line by the time it is destroyed at the closing
        // brace.
        SectionTextReader r(in);
        EXPECT_EQ(r.next(), Item::Section);
        EXPECT_EQ(r.next(), Item::Value);
        EXPECT_EQ(r.next(), Item::Section);
        EXPECT_EQ(r.section(), "Band 2");
    }
    // A new reader on the same stream starts at that section line again, not after it.
    SectionTextReader again(in);
    EXPECT_EQ(again.next(), Item::Section);
    EXPECT_EQ(again.section(), "Band 2");
    EXPECT_EQ(again.next(), Item::Value);
    EXPECT_EQ(again.value(), "2");
    EXPECT_EQ(again.next(), Item::End);
    // Once the input is used up, End is returned again on every call.
    EXPECT_EQ(again.next(), Item::End);
}

TEST(SectionTextWriterTest, EscapesQuotesAndRoundTrips) {
    EXPECT_EQ(SectionTextWriter::escape("Plain"), "Plain");
    // A space makes the writer quote the value. A tab does the same, as in the last check below.
    EXPECT_EQ(SectionTextWriter::escape("My Preset"), "\"My Preset\"");
    EXPECT_EQ(SectionTextWriter::escape("a\nb"), "a\\nb");
    // Quote, backslash and carriage return are each escaped with a backslash, without quotes.
    EXPECT_EQ(SectionTextWriter::escape("q\"\\\r"), "q\\\"\\\\\\r");
    EXPECT_EQ(SectionTextWriter::escape("tab\there"), "\"tab\there\"");

    // The values include empty, leading and trailing blanks, a comment character, =, brackets and
    // a literal backslash-n, all of which must come back exactly.
    const std::vector<std::string> values = {"",    "x",      " lead", "trail ", "\"q", "a\\",
                                             "\\n", "l1\nl2", "semi;", "=",      "[x]", "\t"};
    MemoryOutputStream out;
    SectionTextWriter w(out);
    w.section("S");
    for (const auto& v : values)
        w.value("K", v);
    ASSERT_TRUE(w.good());
    const std::string text(out.bytes().begin(), out.bytes().end());
    const auto lines = readAll(text);
    // The extra item is the section line.
    ASSERT_EQ(lines.size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(lines[i + 1].b, values[i]) << i;
}

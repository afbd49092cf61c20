/*
 * Checks the preset byte streams. ErrorResult keeps only its first error. BinaryDataWriter emits
 * little-endian ints, floats, four-byte tags and length-prefixed strings, and BinaryDataReader
 * reads them back. A reader that runs short fails and then returns zeros and false for everything.
 * File-backed streams are checked for round trips, for failing on a missing file or a folder, and
 * for an update mode in which a reader and a writer share one position.
 */
#include "presets/BinaryDataReader.h"
#include "presets/BinaryDataWriter.h"
#include "presets/ErrorResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace {

// Narrows each int to a byte, so byte tables can mix chars and hex values.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

} // namespace

TEST(ErrorResultTest, FirstReportedErrorWins) {
    ErrorResult r;
    EXPECT_TRUE(r.ok());
    r.report(-1, "first");
    // Only the first report is kept; this second code and message are ignored until clear() runs.
    r.report(-1, "second");
    EXPECT_EQ(r.errorCode(), -1);
    EXPECT_EQ(r.errorMessage(), "first");
    r.clear();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.errorMessage(), "");
}

TEST(BinaryStreamTest, EncodingsAreLittleEndianAndRoundTrip) {
    MemoryOutputStream out;
    BinaryDataWriter w(out);
    w.writeChunkHeader("MVe2", 2);
    w.writeInt(-2);
    w.writeFloat(1.0f);
    w.writeString("ab");
    w.writeString("");
    ASSERT_TRUE(w.good());
    // Traced: tag MVe2, version 2 as 02 00 00 00, -2 as FE FF FF FF, 1.0f (0x3F800000) as 00 00 80
    // 3F, "ab" as length 2 plus its two bytes, and the empty string as a bare zero length, 26
    // bytes in all.
    EXPECT_EQ(out.bytes(), bytes({'M', 'V',  'e',  '2', 2, 0, 0, 0,   0xFE, 0xFF, 0xFF, 0xFF, 0,
                                  0,   0x80, 0x3F, 2,   0, 0, 0, 'a', 'b',  0,    0,    0,    0}));

    MemoryInputStream in(out.bytes());
    BinaryDataReader r(in);
    // Before any chunk header has been read, the version is -1.
    EXPECT_EQ(r.chunkVersion(), -1);
    EXPECT_TRUE(r.expectChunk("MVe2"));
    EXPECT_EQ(r.chunkVersion(), 2);
    EXPECT_EQ(r.readInt(), -2);
    EXPECT_EQ(r.readFloat(), 1.0f);
    EXPECT_EQ(r.readString(), "ab");
    EXPECT_EQ(r.readString(), "");
    EXPECT_TRUE(r.good());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(BinaryStreamTest, NegativeStringLengthReadsAsEmpty) {
    // 0xFFFFFFFF is a length of -1. The reader takes it as an empty string, consumes only those
    // four bytes and stays good, so the 7 after it is the next int.
    const auto data = bytes({0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0});
    MemoryInputStream in(data);
    BinaryDataReader r(in);
    EXPECT_EQ(r.readString(), "");
    EXPECT_EQ(r.readInt(), 7);
    EXPECT_TRUE(r.good());
}

TEST(BinaryStreamTest, HostileStringLengthFailsWithoutAllocating) {
    // 2^31 - 1 announced, 3 bytes present.
    const auto data = bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'});
    MemoryInputStream in(data);
    BinaryDataReader r(in);
    // The announced length is far more than the three bytes left, so the read yields an empty
    // string and marks the reader failed.
    EXPECT_EQ(r.readString(), "");
    EXPECT_TRUE(r.failed());
}

TEST(BinaryStreamTest, FailedReaderStaysFailedAndYieldsZeros) {
    const auto data = bytes({1, 0, 0, 0, 'M', 'V'});
    MemoryInputStream in(data);
    BinaryDataReader r(in);
    EXPECT_EQ(r.readInt(), 1);
    EXPECT_EQ(r.readTag(), ""); // only two bytes left
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.readInt(), 0);
    EXPECT_EQ(r.readFloat(), 0.0f);
    // Once failed, every later read gives zero or false and chunkVersion falls back to -1, even
    // for an empty tag or a seek to the start.
    EXPECT_FALSE(r.expectChunk(""));
    EXPECT_FALSE(r.seek(0));
    EXPECT_EQ(r.chunkVersion(), -1);
}

TEST(BinaryStreamTest, FileWriterAndReaderRoundTripAndMissingFileFails) {
    const auto path = (std::filesystem::temp_directory_path() / "vireo_bytestream_test.bin").string();
    {
        BinaryFileWriter w(path);
        ASSERT_TRUE(w.isOpen());
        w.writeInt(42);
        w.writeString("x y");
        EXPECT_TRUE(w.close());
    }
    {
        BinaryFileReader r(path);
        ASSERT_TRUE(r.isOpen());
        EXPECT_EQ(r.readInt(), 42);
        EXPECT_EQ(r.readString(), "x y");
        EXPECT_TRUE(r.good());
        // 42 takes four bytes, and "x y" takes four for its length plus three, so 11 bytes are
        // read and none remain.
        EXPECT_EQ(r.remaining(), 0u);
    }
    std::filesystem::remove(path);
    BinaryFileReader missing(path);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_TRUE(missing.failed());
    // A folder path fails as a reader too, not only a missing file.
    BinaryFileReader directory(std::filesystem::temp_directory_path().string());
    EXPECT_TRUE(directory.failed());
}

TEST(BinaryStreamTest, UpdateStreamOverwritesInPlace) {
    const auto path = (std::filesystem::temp_directory_path() / "vireo_bytestream_update.bin").string();
    {
        BinaryFileWriter w(path);
        for (int i = 0; i < 4; ++i)
            w.writeInt(i);
    }
    {
        // The four ints written above fill bytes 0 to 15 of the file.
        FileStream f(path, FileStream::Mode::Update);
        ASSERT_TRUE(f.isOpen());
        BinaryDataReader r(f);
        EXPECT_EQ(r.readInt(), 0);
        // The reader and the writer share f's position, so after the read at offset 0 the next
        // write lands at offset 4.
        BinaryDataWriter w(f);
        w.writeInt(10); // replaces the second value right after a read
        // Offset 12 is the fourth int, so its 3 becomes 30.
        EXPECT_TRUE(w.seek(12));
        w.writeInt(30);
        EXPECT_TRUE(w.good());
        EXPECT_FALSE(f.seek(17)); // beyond the end
    }
    {
        BinaryFileReader r(path);
        EXPECT_EQ(r.readInt(), 0);
        EXPECT_EQ(r.readInt(), 10);
        EXPECT_EQ(r.readInt(), 2);
        EXPECT_EQ(r.readInt(), 30);
        EXPECT_EQ(r.remaining(), 0u);
    }
    std::filesystem::remove(path);
}

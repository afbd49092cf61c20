#pragma once
// The byte stream of the analysis exchange between the model and the processor: little-endian 32-bit
// integers and floats, 64-bit integers and single bytes. The host adapter owns the memory stream
// behind these interfaces; the processor only reads the editor's requests and writes its results.

#include <cstdint>

class AnalysisWriter {
public:
    virtual ~AnalysisWriter() = default;
    virtual void writeInt32(int32_t value) = 0;
    virtual void writeFloat(float value) = 0;
    virtual void writeInt64(int64_t value) = 0;
    virtual void writeByte(uint8_t value) = 0;
};

class AnalysisReader {
public:
    virtual ~AnalysisReader() = default;
    // False when the stream has no more bytes.
    virtual bool readByte(uint8_t& value) = 0;
};

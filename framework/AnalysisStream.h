#pragma once
// The byte stream of the analysis exchange between the model and the processor: little-endian 32-bit
// integers and floats, 64-bit integers and single bytes. The exchange (AnalysisExchange) owns the
// memory stream behind these interfaces; the processor reads the editor's requests and writes its
// results, the model writes the requests and reads the results.

#include <cstddef>
#include <cstdint>

class AnalysisWriter {
public:
    virtual ~AnalysisWriter() = default;
    virtual void writeInt32(int32_t value) = 0;
    virtual void writeFloat(float value) = 0;
    virtual void writeInt64(int64_t value) = 0;
    virtual void writeByte(uint8_t value) = 0;
    // count floats in a row (one copy for a whole block of samples).
    virtual void writeFloats(const float* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            writeFloat(values[i]);
    }
};

class AnalysisReader {
public:
    virtual ~AnalysisReader() = default;
    // Each read returns false, and leaves the output unchanged, when the stream has too few bytes left.
    virtual bool readByte(uint8_t& value) = 0;
    virtual bool readInt32(int32_t& value) = 0;
    virtual bool readFloat(float& value) = 0;
    virtual bool readInt64(int64_t& value) = 0;
    // count floats in a row; out may be null to skip them.
    virtual bool readFloats(float* out, std::size_t count) = 0;
    // Bytes not yet read.
    virtual std::size_t remaining() const = 0;
};

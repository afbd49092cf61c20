#pragma once
// One run of the analysis exchange between an instance's model and its processor: the host adapter's
// collect-analysis operation, started by the editor's timer.
//
// One memory stream carries data both ways: first the model's level-reset requests (one byte per level
// source) to the processor, then the processor's results (audio blocks of every audio source, the five
// levels and the detection of every level source, spectrum values, tempo and transport stamps) to the
// model's source records. The stream's memory is kept between runs, so a steady exchange stops
// allocating once it has seen its largest run.
//
// Thread: main, under the host adapter's lock (the processor's taps meet the audio thread only through
// their own lock-free hand-overs).

#include <cstdint>
#include <vector>

#include "framework/AnalysisStream.h"

class GenericPlugin;
class GenericPluginProcessor;

class AnalysisExchange {
public:
    // The in-memory stream: writes append, reads consume from the start. Native byte order (the stream
    // never leaves the process).
    class MemoryStream : public AnalysisWriter, public AnalysisReader {
    public:
        void writeInt32(int32_t value) override { append(&value, sizeof value); }
        void writeFloat(float value) override { append(&value, sizeof value); }
        void writeInt64(int64_t value) override { append(&value, sizeof value); }
        void writeByte(uint8_t value) override { append(&value, sizeof value); }
        void writeFloats(const float* values, std::size_t count) override;

        bool readByte(uint8_t& value) override { return take(&value, sizeof value); }
        bool readInt32(int32_t& value) override { return take(&value, sizeof value); }
        bool readFloat(float& value) override { return take(&value, sizeof value); }
        bool readInt64(int64_t& value) override { return take(&value, sizeof value); }
        bool readFloats(float* out, std::size_t count) override;
        std::size_t remaining() const override { return bytes_.size() - read_; }

        // Empties the stream (keeping its memory).
        void clear() noexcept {
            bytes_.clear();
            read_ = 0;
        }
        // Reads again from the start.
        void rewind() noexcept { read_ = 0; }
        std::size_t size() const noexcept { return bytes_.size(); }

    private:
        void append(const void* data, std::size_t n);
        bool take(void* out, std::size_t n) noexcept;

        std::vector<uint8_t> bytes_;
        std::size_t read_ = 0;
    };

    // Runs the exchange once. Returns whether the model read the results completely.
    bool run(GenericPlugin& model, GenericPluginProcessor& processor);

    // The stream of the last run (tests look at its size).
    const MemoryStream& stream() const noexcept { return stream_; }

private:
    MemoryStream stream_;
};

/*
 * Implements the exchange's byte buffer and its two-leg run. Each leg clears the one shared
 * stream, lets one side write, rewinds it and lets the other side read. The model's reset requests
 * therefore reach the processor before the processor writes the results that the model reads back.
 */
#include "framework/AnalysisExchange.h"

#include <cstring>

#include "base/Check.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginProcessor.h"

void AnalysisExchange::MemoryStream::append(const void* data, std::size_t n) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, data, n);
}

bool AnalysisExchange::MemoryStream::take(void* out, std::size_t n) noexcept {
    if (remaining() < n) return false;
    std::memcpy(out, bytes_.data() + read_, n);
    read_ += n;
    return true;
}

void AnalysisExchange::MemoryStream::writeFloats(const float* values, std::size_t count) {
    if (count == 0) return;
    if (values) {
        append(values, count * sizeof(float));
    } else {
        // A null source still adds count zeroed floats, so the record keeps its declared length.
        bytes_.resize(bytes_.size() + count * sizeof(float), 0);
    }
}

bool AnalysisExchange::MemoryStream::readFloats(float* out, std::size_t count) {
    const std::size_t n = count * sizeof(float);
    // Compares counts rather than byte totals against what is left, so a large count is rejected
    // and does not wrap into a false pass; a null out only skips.
    if (count > remaining() / sizeof(float)) return false;
    if (out && n) std::memcpy(out, bytes_.data() + read_, n);
    read_ += n;
    return true;
}

bool AnalysisExchange::run(GenericPlugin& model, GenericPluginProcessor& processor) {
    VIREO_MAIN_THREAD();
    // Editor to processor: the level-reset requests.
    stream_.clear();
    model.writeLevelResetRequests(stream_);
    stream_.rewind();
    processor.readLevelResetRequests(stream_);
    // Processor to editor: the results, read back by the model.
    stream_.clear();
    processor.writeAnalysisResults(stream_);
    stream_.rewind();
    return model.readAnalysisResults(stream_);
}

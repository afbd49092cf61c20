#pragma once
// Turns an analyser's magnitude spectrum into one level (dB) per display column: bins are reduced to one
// record per distinct bin, the records follow new frames with attack and release ballistics (or average
// every frame in accumulate mode), and the pixel output is interpolated between records, peak-held and
// smoothed. Also writes and reads the reference spectrum file (".spectrum"). Thread: editor.

#include "base/Property.h"

#include <cstdint>
#include <string>
#include <vector>

class ByteInputStream;
class ByteOutputStream;
class SpectrumSource;

class SpectrumPresenter : public PropertyOwner {
public:
    // One record: the first column of a run of columns sharing a bin, the last bin it covers, its target
    // and its current value (dB; in accumulate mode the target is a sum of linear magnitudes).
    struct Record {
        int column = 0;
        int lastBin = 0;
        float target = 0;
        float current = 0;
    };
    static constexpr int kPad = 16;
    static constexpr float kAccumulateThreshold = 0.000031622778f; // -90 dB
    // The largest analysis size a reference file may state.
    static constexpr std::int32_t kMaxFileSize = 1 << 20;

    SpectrumPresenter();
    ~SpectrumPresenter() override;

    Property<int> columnCount{this, 0};
    Property<float> attackTime{this, 0.025f}; // s
    Property<bool> accumulate{this, false};
    Property<bool> live{this, true};
    Property<bool> hold{this, false};
    LimitedProperty<float> attackHold{this, 0.0f, 0.0f, 1.0f};
    Property<int> grabColumn{this, -1};
    LimitedProperty<float> releaseHold{this, 0.0f, 0.0f, 1.0f};
    Property<float> highestOctave{this, 14.287712f};
    Property<float> lowestOctave{this, 4.321928f};
    Property<float> floorLevel{this, -60.0f}; // dB
    Property<float> releaseTime{this, 2.0f};  // s
    Property<float> sampleRate{this, 44100.0f};
    LimitedProperty<int> smoothingTaps{this, 3, 1, 16};
    Property<float> tilt{this, 0.0f}; // dB per octave

    // One update: reads a new frame of source (locked by the caller; may be null), then moves the
    // current values by elapsedMs. Returns true when a current value changed.
    bool update(const SpectrumSource* source, float elapsedMs);
    // The pixel output: columnCount values (dB), computed by the last update (or computeOutput).
    const float* output() const noexcept { return output_.data() + kPad; }
    // Recomputes the pixel output from the records.
    void computeOutput();

    // The analysis size N the mapping was built for (0 before any).
    int analysisSize() const noexcept { return size_; }
    // Rebuilds the mapping for size n now (carrying values over), if needed.
    void setAnalysisSize(int n);
    const std::vector<Record>& records() const noexcept { return records_; }
    // Accumulated frames (a loaded reference counts as at least 9).
    int measurementCount() const noexcept { return frames_; }
    float holdFactor() const noexcept { return holdFactor_; }
    // Octaves per column s and the column of 1 kHz.
    float octavesPerColumn() const noexcept;
    float column1k() const noexcept;
    // The smoothing kernel (taps values summing to 1).
    std::vector<float> kernel() const;

    // The reference spectrum file: "MVSP", version 3, N, N/2 float levels (dB), sample rate, tilt.
    bool save(const std::string& path) const;
    bool save(ByteOutputStream& out) const;
    // Loads a reference; false (the presenter unchanged) on any fault of the file.
    bool load(const std::string& path);
    bool load(ByteInputStream& in);

    void propertyChanged(AbstractProperty* which) override;

private:
    void rebuildMapping(int n);
    void restartRecords();
    float tiltAt(int column) const noexcept;
    void readFrame(const SpectrumSource& source);
    void moveValues(float elapsedMs);

    int size_ = 0;
    bool mappingDirty_ = true;
    std::vector<Record> records_;
    std::vector<float> output_; // kPad leading values then columnCount values (+ slack)
    std::vector<float> work_;
    std::vector<float> before_;
    std::int32_t lastFrame_ = 0;
    int frames_ = 0;
    float holdFactor_ = 1.0f;
    float sinceFrameMs_ = 0;
    bool stallDropped_ = false;
};

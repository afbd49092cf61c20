#pragma once
// What an open editor shows of the instance's analysis: the spectrum analyser (sizes 1024 and 8192) fed
// from the model's three audio-source records (0 pre, 1 post, 2 side chain) and the output level over
// every channel (a CombinedLevelSource over the model's level-source records of channels 0 to 15).
//
// How the data arrives: the editor's UI tick (every 10 ms) calls the model's timerTick, which runs the
// analysis exchange: the blocks the processor's taps handed over since the previous collection land in
// the audio-source records, the meters' values in the level-source records. The first collection
// switches the audio thread's taps on; detaching the editor's listener from the model (closing) switches
// them off again, so without an open editor nothing is analysed.
//
// How the window drives this object: it owns one, built after the model's listener is set; displays read
// spectrum(i) (lock, data, size, unlock) and outputLevel() on their animation ticks; the first lock of a
// tick analyses everything that arrived since the previous one (reading nothing costs nothing).
// setResolution follows "Analyzer Resolution"; refreshLevelSources follows a channel layout change.
// audioArrived() tells an animated display whether new audio came since it last asked (its "needs
// ticks" answer for the animator).
//
// Thread: main (the editor's thread).

#include <array>
#include <cstdint>
#include <memory>

#include "analysis/CombinedLevelSource.h"
#include "analysis/RealTimeFrequencyAnalyzer.h"

class GenericPlugin;
class IntervalTimer;

class EditorAnalysis {
public:
    static constexpr int kSmallSize = 1024;
    static constexpr int kLargeSize = 8192;
    static constexpr int kSources = RealTimeFrequencyAnalyzer::kOutputs; // pre, post, side chain

    // timer: the analyser's millisecond stopwatch (null: the system's). The model must outlive this.
    explicit EditorAnalysis(GenericPlugin& model, std::unique_ptr<IntervalTimer> timer = nullptr);
    ~EditorAnalysis();
    EditorAnalysis(const EditorAnalysis&) = delete;
    EditorAnalysis& operator=(const EditorAnalysis&) = delete;

    RealTimeFrequencyAnalyzer& analyzer() noexcept { return analyzer_; }
    // The magnitude spectrum of source i (0 pre, 1 post, 2 side chain; clamped).
    SpectrumSource& spectrum(int i) noexcept;
    // The output levels, the most extreme channel per value (ILevelSource values 0 fast, 1 peak hold,
    // 2 maximum since reset, in dB).
    ILevelSource& outputLevel() noexcept { return outputLevel_; }

    // The transform size (1024, 2048, 4096 or 8192; others are rounded up and limited when used).
    void setResolution(int size);
    // Re-reads the model's level-source records (their number follows the channel layout).
    void refreshLevelSources();
    // Whether any audio-source record received blocks since the previous call (for one caller; several
    // callers each keep their own audioBlockCount() reading instead).
    bool audioArrived() noexcept;
    // Whether any audio-source record received a block with a sample above -140 dBFS since the previous
    // call (for one caller): silence wakes no display.
    bool soundArrived() noexcept;
    // Blocks the three records received so far (changes whenever audio arrives).
    std::int64_t audioBlockCount() const noexcept;

private:
    GenericPlugin& model_;
    RealTimeFrequencyAnalyzer analyzer_;
    CombinedLevelSource outputLevel_;
    std::array<std::int64_t, kSources> seen_{};
    std::array<std::int64_t, kSources> heard_{};
};

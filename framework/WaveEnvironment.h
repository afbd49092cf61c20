#pragma once
// The clock and registry of one pull-driven processing graph (namespace wave).
//
// Every graph element holds a pointer to its Environment. A processing step is one generation: the
// owner starts it (beginGeneration), pulls the producers it needs (each computes at most once per
// generation, see Producer), then advances the clock (advance). Elements register at construction
// and unregister at destruction, both on the main thread while the graph is not being processed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/WaveBlock.h"

namespace wave {

class Producer;
class Environment;

// Anything registered with an environment: reset with the graph, asked whether it is still busy.
class Component {
public:
    // Registers with env (may be null for a free-standing element). Thread: main.
    explicit Component(Environment* env);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Environment* environment() const noexcept { return env_; }

    // Clears state (history, ramps). Thread: audio (inside reset/messages) or main while stopped.
    virtual void reset() noexcept {}
    // True while the element still has work in flight that keeps the graph awake. Thread: audio.
    virtual bool busy() const noexcept { return false; }
    // The sample rate changed (Hz). Thread: main.
    virtual void sampleRateChanged(float sampleRate) {}

private:
    Environment* env_;
};

class Environment {
public:
    // 44100 Hz, maximum block length 256. Thread: main.
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Sample rate in Hz. Thread: any (read), main (write; tells every component).
    float sampleRate() const noexcept { return sampleRate_; }
    void setSampleRate(float sampleRate);

    // Largest sample count of one generation. Thread: any (read), main (write, not while processing;
    // re-sizes every block and delay line).
    int maxBlockLength() const noexcept { return maxBlockLength_; }
    void setMaxBlockLength(int maxBlockLength);

    // Starts a generation of n samples (1 .. maxBlockLength). Thread: audio.
    void beginGeneration(int n) noexcept;
    uint32_t generation() const noexcept { return generation_; }
    // Sample count of the current generation. Thread: audio.
    int blockLength() const noexcept { return blockLength_; }

    // Counts changes of element settings (smoothed-value targets, filter and mixer properties, wiring,
    // resets): an element that saw the same count at its last block may take that block's settings as
    // unchanged. Thread: audio (main while not processing).
    void noteChange() noexcept { ++changes_; }
    uint32_t changes() const noexcept { return changes_; }
    // A change that reaches nothing but one filter's own output (its settings, the targets of inputs only
    // it reads): counted in changes() as well. Elements that take their input's block as it comes may ask
    // for the changes beyond such filters instead. Thread: as noteChange().
    void noteFilterChange() noexcept {
        ++changes_;
        ++filterChanges_;
    }
    uint32_t changesBeyondFilters() const noexcept { return changes_ - filterChanges_; }

    // Time line in samples at the start of the current generation. Smoothed values use it to tell
    // whether they were rendered without a gap. Thread: audio.
    int64_t position() const noexcept { return position_; }
    // Samples processed since creation. Thread: audio.
    int64_t total() const noexcept { return total_; }

    // Ends the current generation: pulls the active sinks when runSinks, then moves the clock on by
    // n samples. Thread: audio.
    void advance(int n, bool runSinks) noexcept;
    // Breaks the time line so every smoothed value takes its next value without a ramp. Thread: audio.
    void restart() noexcept;
    // Resets every registered component. Thread: audio, or main while not processing.
    void resetComponents() noexcept;
    // True when some component still has work in flight. Thread: audio.
    bool busy() const noexcept;

    // A block of zeros flagged constant (silence). Thread: any.
    const ConstValueBlock& zeroBlock() const noexcept { return *zero_; }
    // Two blocks for temporary results inside one produce call. Thread: audio.
    BasicBlock<float>& scratch(int i) noexcept { return *scratch_[i & 1]; }

    // Stop flag: set when the owner retires the graph; long-running work checks it. Thread: any.
    void stop() noexcept { stopped_.store(true, std::memory_order_release); }
    bool stopped() const noexcept { return stopped_.load(std::memory_order_acquire); }

    // Registry. Thread: main (construction and destruction of graph elements).
    void addComponent(Component* c);
    void removeComponent(Component* c) noexcept;
    void addListener(DynamicMaxBlockSizeListener* l);
    void removeListener(DynamicMaxBlockSizeListener* l) noexcept;
    // Active sinks are pulled every generation even when no output reaches them (taps, meters).
    void addActiveSink(Producer* p);
    void removeActiveSink(Producer* p) noexcept;
    int componentCount() const noexcept { return static_cast<int>(components_.size()); }

private:
    float sampleRate_ = 44100.0f;
    int maxBlockLength_ = 256;
    uint32_t generation_ = 0;
    uint32_t changes_ = 0;
    uint32_t filterChanges_ = 0;
    int blockLength_ = 0;
    int64_t position_ = 0;
    int64_t total_ = 0;
    std::atomic<bool> stopped_{false};
    std::vector<Component*> components_;
    std::vector<DynamicMaxBlockSizeListener*> listeners_;
    std::vector<Producer*> activeSinks_;
    // Declared last: their registration needs the lists above.
    std::unique_ptr<ConstValueBlock> zero_;
    std::unique_ptr<BasicBlock<float>> scratch_[2];
};

} // namespace wave

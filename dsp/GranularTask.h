#pragma once
// Granular tasks: costly audio-thread work cut into small equal pieces and spread over the blocks before
// its deadline.
//
// A GranularTask is a piece of work of `granules` equal steps, each costing `weight` work units (one unit is
// roughly the same time everywhere: FFT butterflies, multiply-accumulates, response evaluations). A
// GranularTaskSequence runs an ordered list of tasks against a deadline in samples: after n more samples
// have elapsed it has executed total·elapsed/deadline units of work, so the cost of the whole list is
// spread linearly over the deadline and it is complete exactly when the deadline is reached.
//
// Everything here runs on the audio thread; the task lists are sized on the main thread.

#include <cstdint>
#include <vector>

#include "base/Property.h"

class GranularTask {
public:
    GranularTask() noexcept : enabled(nullptr, true) {}
    virtual ~GranularTask() = default;
    GranularTask(const GranularTask&) = delete;
    GranularTask& operator=(const GranularTask&) = delete;

    // Disabled tasks are skipped by the sequence (read at its reset). Thread: audio.
    Property<bool> enabled;

    // Called before the first granule. Thread: audio.
    virtual void prepare() noexcept {}
    // Runs granules [first, first + count). Thread: audio.
    virtual void run(std::int64_t first, std::int64_t count) noexcept = 0;
    // Called after the last granule. Thread: audio.
    virtual void finish() noexcept {}
    // Number of granules of the next run (asked by the sequence's reset). Thread: audio.
    virtual std::int64_t computeGranuleCount() noexcept = 0;

    std::int64_t granules() const noexcept { return granules_; }
    // Work units per granule (≥ 1).
    std::int64_t weight() const noexcept { return weight_; }
    void setWeight(std::int64_t w) noexcept { weight_ = w < 1 ? 1 : w; }

private:
    friend class GranularTaskSequence;
    std::int64_t granules_ = 0;
    std::int64_t weight_ = 1;
    bool scheduled_ = false; // enabled at the sequence's last reset
};

class GranularTaskSequence {
public:
    // Reserves room for `capacity` tasks. Thread: main.
    explicit GranularTaskSequence(std::size_t capacity = 8);

    // Appends a task (not owned). Thread: main (never beyond the reserved capacity while audio runs).
    void add(GranularTask* task);
    void clear() noexcept { tasks_.clear(); }

    // Asks every enabled task for its granule count, sums the work and starts at the first task. A
    // deadline ≤ 0 means "as soon as possible" (the next run does everything). Thread: audio.
    void reset(std::int64_t deadlineSamples) noexcept;
    // Moves the deadline of the current run (before or between runs). Thread: audio.
    void setDeadline(std::int64_t deadlineSamples) noexcept {
        deadline_ = deadlineSamples < 0 ? 0 : deadlineSamples;
    }
    // Lets n more samples elapse and runs the work due by then. True once the last task has finished.
    // Thread: audio.
    bool run(std::int64_t samples) noexcept;
    // Runs all remaining work now. Thread: audio.
    void complete() noexcept;
    // Abandons the remaining work (tasks get no finish call); done() becomes true. Thread: audio.
    void cancel() noexcept {
        current_ = tasks_.size();
        position_ = 0;
    }

    bool done() const noexcept { return current_ >= tasks_.size(); }
    bool started() const noexcept { return started_; }
    std::int64_t totalWork() const noexcept { return total_; }
    std::int64_t workDone() const noexcept { return done_; }
    std::int64_t deadline() const noexcept { return deadline_; }
    std::int64_t elapsed() const noexcept { return elapsed_; }

private:
    void runBudget(std::int64_t budget) noexcept;
    void skipDisabled() noexcept;

    std::vector<GranularTask*> tasks_;
    std::int64_t total_ = 0;
    std::int64_t done_ = 0;
    std::int64_t deadline_ = 0;
    std::int64_t elapsed_ = 0;
    std::size_t current_ = 0;
    std::int64_t position_ = 0; // granules done in the current task
    bool started_ = false;
};

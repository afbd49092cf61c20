/*
 * Spreads an ordered list of tasks over a deadline in samples. reset snapshots each task's enabled
 * flag and granule count and sums granules × weight. Each run adds elapsed samples and spends the
 * work now due minus the work done, in whole granules only. current_ and position_ keep the task
 * and granule reached between runs. Every scheduled task gets prepare before its first granule and
 * finish after its last, even when it has no granules.
 */
#include "dsp/GranularTask.h"

#include <algorithm>

#include "base/Check.h"

GranularTaskSequence::GranularTaskSequence(std::size_t capacity) {
    tasks_.reserve(capacity);
    current_ = 0;
}

void GranularTaskSequence::add(GranularTask* task) {
    VIREO_CHECK(task != nullptr);
    tasks_.push_back(task);
    // Moving current_ past the end makes done() true, so run does nothing until reset.
    current_ = tasks_.size(); // nothing scheduled until the next reset
}

void GranularTaskSequence::reset(std::int64_t deadlineSamples) noexcept {
    total_ = 0;
    for (GranularTask* t : tasks_) {
        // Later changes to `enabled` do not affect the run already started.
        t->scheduled_ = t->enabled;
        if (!t->scheduled_) {
            t->granules_ = 0;
            continue;
        }
        const std::int64_t g = t->computeGranuleCount();
        t->granules_ = g < 0 ? 0 : g;
        total_ += t->granules_ * t->weight_;
    }
    done_ = 0;
    deadline_ = deadlineSamples < 0 ? 0 : deadlineSamples;
    elapsed_ = 0;
    current_ = 0;
    position_ = 0;
    started_ = true;
    skipDisabled();
}

void GranularTaskSequence::skipDisabled() noexcept {
    while (current_ < tasks_.size() && !tasks_[current_]->scheduled_)
        ++current_;
}

bool GranularTaskSequence::run(std::int64_t samples) noexcept {
    if (done()) return true;
    // elapsed_ never passes the deadline and ignores negative counts. With total 1000 and deadline
    // 4096, after 1024 samples the target is 250.
    elapsed_ = std::min(elapsed_ + std::max<std::int64_t>(samples, 0), deadline_);
    // Work due after `elapsed` samples; at the deadline this is all of it.
    const std::int64_t target =
        (deadline_ <= 0 || elapsed_ >= deadline_) ? total_ : total_ * elapsed_ / deadline_;
    runBudget(target - done_);
    if (deadline_ <= 0 || elapsed_ >= deadline_) complete();
    return done();
}

void GranularTaskSequence::complete() noexcept {
    runBudget(total_ - done_ + 1);
    // Tasks without granules (or whose counts were exhausted) still get prepare and finish.
    while (!done())
        runBudget(1);
}

void GranularTaskSequence::runBudget(std::int64_t budget) noexcept {
    while (current_ < tasks_.size()) {
        GranularTask* t = tasks_[current_];
        const std::int64_t remaining = t->granules_ - position_;
        if (remaining > 0) {
            // Only whole granules are run: a budget of 20 at weight 8 runs 2 granules. The 4 units
            // left over are not lost, because the next run recomputes target − done_.
            const std::int64_t g = std::min(budget / t->weight_, remaining);
            if (g <= 0) return; // not enough for a whole granule: continue in a later block
            if (position_ == 0) t->prepare();
            t->run(position_, g);
            position_ += g;
            done_ += g * t->weight_;
            budget -= g * t->weight_;
            // A task still partly done stays current, and position_ keeps its place for the next
            // block.
            if (position_ < t->granules_) return;
        } else {
            // A task with no granules (or none left) still gets its prepare and finish in the same
            // call.
            t->prepare();
        }
        t->finish();
        ++current_;
        position_ = 0;
        skipDisabled();
    }
}

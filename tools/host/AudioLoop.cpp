/*
 * Drives a ClapHostSession from a thread of its own so that the plug-in sees a steady stream of
 * audio. start activates the session, preallocates the block buffers and launches run. run copies
 * the next block of the looped input and optional side chain, calls processBlock, tallies the
 * gesture events the plug-in emitted and sleeps until the block's real-time deadline. stop raises
 * an atomic flag, joins the thread and deactivates the session. The counters are atomics, so other
 * threads can read them while the loop runs.
 */
#include "tools/host/AudioLoop.h"

#include <chrono>

AudioLoop::AudioLoop(ClapHostSession& session, const AudioBuffer& input, uint32_t blockSize,
                     const AudioBuffer* sidechain)
    : session_(session), input_(input), blockSize_(blockSize), sidechain_(sidechain) {}

AudioLoop::~AudioLoop() {
    stop();
}

bool AudioLoop::start(std::string& error) {
    // Calling start again while the thread is running is a no-op that reports success.
    if (thread_.joinable()) return true;
    if (input_.frames() == 0 || input_.channelCount() == 0 || blockSize_ == 0) {
        error = "no audio to play";
        return false;
    }
    if (sidechain_ != nullptr && (sidechain_->frames() == 0 || sidechain_->channelCount() == 0)) {
        error = "no side-chain audio to play";
        return false;
    }
    // Activates with maxFrames equal to blockSize and minFrames 1. Every block the loop sends is
    // exactly blockSize frames long.
    if (!session_.activate(input_.sampleRate, blockSize_, 1)) {
        error = session_.lastError().empty() ? "the plug-in refused to activate" : session_.lastError();
        return false;
    }
    // Everything the loop needs is allocated here: the audio thread allocates nothing.
    block_.assign(input_.channelCount(), std::vector<float>(blockSize_, 0.0f));
    // pointers_ holds addresses inside block_. block_ is not resized again while the thread runs,
    // so these addresses stay valid.
    pointers_.clear();
    for (auto& c : block_)
        pointers_.push_back(c.data());
    sideBlock_.assign(sidechain_ != nullptr ? sidechain_->channelCount() : 0,
                      std::vector<float>(blockSize_, 0.0f));
    sidePointers_.clear();
    for (auto& c : sideBlock_)
        sidePointers_.push_back(c.data());
    // The flags and counters are reset before the thread starts, so all counts cover only this
    // start.
    stop_ = false;
    failed_ = false;
    blocks_ = 0;
    for (uint32_t i = 0; i < kCountedParams; ++i) {
        gestureBegins_[i] = 0;
        gestureEnds_[i] = 0;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void AudioLoop::stop() {
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    // Deactivates whenever the session is active, whether or not this loop started a thread.
    if (session_.isActive()) session_.deactivate();
}

void AudioLoop::run() noexcept {
    // Processing starts and stops on this thread, the same thread that calls processBlock.
    if (!session_.startProcessing()) {
        failed_ = true;
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const size_t total = input_.frames();
    const size_t sideTotal = sidechain_ != nullptr ? sidechain_->frames() : 0;
    size_t position = 0, sidePosition = 0;
    BlockIo io;
    io.main = pointers_.data();
    io.mainChannels = uint32_t(pointers_.size());
    if (!sidePointers_.empty()) {
        io.sidechain = sidePointers_.data();
        io.sidechainChannels = uint32_t(sidePointers_.size());
    }
    while (!stop_.load()) {
        // The next block, wrapping round the end of the input.
        for (size_t c = 0; c < block_.size(); ++c)
            for (uint32_t n = 0; n < blockSize_; ++n)
                block_[c][n] = input_.channels[c][(position + n) % total];
        position = (position + blockSize_) % total;
        for (size_t c = 0; c < sideBlock_.size(); ++c)
            for (uint32_t n = 0; n < blockSize_; ++n)
                sideBlock_[c][n] = sidechain_->channels[c][(sidePosition + n) % sideTotal];
        // The side chain keeps its own position because its length can differ from the input's.
        if (sideTotal > 0) sidePosition = (sidePosition + blockSize_) % sideTotal;
        // No input events are sent. Only CLAP_PROCESS_ERROR ends the loop; every other status
        // continues.
        if (session_.processBlock(io, blockSize_, {}) == CLAP_PROCESS_ERROR) {
            failed_ = true;
            break;
        }
        for (const ClapEvent& e : session_.lastOutputEvents()) {
            const bool begin = e.isCore(CLAP_EVENT_PARAM_GESTURE_BEGIN);
            if (!begin && !e.isCore(CLAP_EVENT_PARAM_GESTURE_END)) continue;
            const clap_id id = e.as<clap_event_param_gesture_t>().param_id;
            // Gestures on parameter ids of kCountedParams or above are ignored.
            if (id < kCountedParams) ++(begin ? gestureBegins_ : gestureEnds_)[id];
        }
        const uint64_t done = ++blocks_;
        // Real-time pace: block n ends at n x blockSize / rate seconds after the start.
        const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                     double(done) * blockSize_ / input_.sampleRate));
        std::this_thread::sleep_until(due);
    }
    session_.stopProcessing();
}

// An id outside the counted range reads as 0 rather than indexing past the array.
uint32_t AudioLoop::gestureBegins(uint32_t paramId) const noexcept {
    return paramId < kCountedParams ? gestureBegins_[paramId].load() : 0;
}

uint32_t AudioLoop::gestureEnds(uint32_t paramId) const noexcept {
    return paramId < kCountedParams ? gestureEnds_[paramId].load() : 0;
}

#pragma once
// Real-time audio for a plug-in whose editor is open: a thread of its own processes the input in blocks,
// looping it forever at the pace of its sample rate, as a DAW's audio thread would while the user looks
// at the editor.
//
// Thread: start and stop on the session's main thread; the loop runs on its own (the audio) thread.

#include "tools/host/ClapHostSession.h"
#include "tools/host/Signals.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class AudioLoop final {
public:
    // input: the audio to loop (its channel count must suit the plug-in's main input; its sample rate is
    // the one the plug-in is activated at). Frames per block: blockSize.
    // sidechain (optional): looped into the plug-in's side-chain input beside the main input, each from
    // its own position (its sample rate is taken to be the input's).
    AudioLoop(ClapHostSession& session, const AudioBuffer& input, uint32_t blockSize,
              const AudioBuffer* sidechain = nullptr);
    // Stops.
    ~AudioLoop();
    AudioLoop(const AudioLoop&) = delete;
    AudioLoop& operator=(const AudioLoop&) = delete;

    // Activates the plug-in and starts the thread. False with a reason.
    bool start(std::string& error);
    // Ends the thread (stop processing on it), then deactivates.
    void stop();

    uint64_t blocks() const noexcept { return blocks_.load(); }
    // Gestures the plug-in began and ended on a parameter through its output events, counted since
    // start() (parameter ids below kCountedParams; others are not counted). Thread: any.
    static constexpr uint32_t kCountedParams = 256;
    uint32_t gestureBegins(uint32_t paramId) const noexcept;
    uint32_t gestureEnds(uint32_t paramId) const noexcept;
    // Set when a process call reported an error (the loop then ends).
    bool failed() const noexcept { return failed_.load(); }

private:
    void run() noexcept;

    ClapHostSession& session_;
    const AudioBuffer& input_;
    uint32_t blockSize_;
    const AudioBuffer* sidechain_;
    std::vector<std::vector<float>> block_;
    std::vector<const float*> pointers_;
    std::vector<std::vector<float>> sideBlock_;
    std::vector<const float*> sidePointers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<uint64_t> blocks_{0};
    std::atomic<uint32_t> gestureBegins_[kCountedParams] = {};
    std::atomic<uint32_t> gestureEnds_[kCountedParams] = {};
};

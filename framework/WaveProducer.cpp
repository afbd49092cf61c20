/*
 * Implements the producers of the pull-driven graph. pull() calls refresh when the stamp is behind
 * the environment's generation, and refresh stamps the producer, points the output at the
 * producer's own block and runs produce, which may redirect the output with designate. Consumers
 * keep raw input pointers and tell the environment when they are rewired. The outputs of a
 * multi-producer send any pull into one shared computation, which stamps every output before it
 * runs.
 */
#include "framework/WaveProducer.h"

#include <cstring>

#include "base/Check.h"

namespace wave {

// Starting one generation behind the environment makes the first pull in the current generation
// compute.
Producer::Producer(Environment* env) : Component(env), block_(env), stamp_(env->generation() - 1) {}

Producer::~Producer() {
    if (active_) environment()->removeActiveSink(this);
}

void Producer::refresh() noexcept {
    Environment* env = environment();
    // Stamp first: a (faulty) cycle then reads the previous block instead of recursing forever.
    stamp_ = env->generation();
    // The output is reset to the own block on every refresh, so a designate from the previous
    // generation does not carry over.
    output_ = &block_;
    produce(block_, env->blockLength());
}

void Producer::setActive(bool active) {
    // Passing the current state again returns early, so the producer is never registered twice.
    if (active == active_) return;
    active_ = active;
    if (active)
        environment()->addActiveSink(this);
    else
        environment()->removeActiveSink(this);
}

bool Producer::isCurrent() const noexcept {
    return stamp_ == environment()->generation();
}

void Producer::stamp() noexcept {
    stamp_ = environment()->generation();
}

Consumer::Consumer(Environment* env, int inputCount)
    : consumerEnv_(env), inputs_(static_cast<size_t>(inputCount), nullptr) {}

void Consumer::setInput(int i, Producer* p) noexcept {
    VIREO_CHECK(i >= 0 && i < inputCount());
    // When the check lets execution continue, an out-of-range index leaves the inputs unchanged,
    // but the change is still noted.
    if (i >= 0 && i < inputCount()) inputs_[static_cast<size_t>(i)] = p;
    if (consumerEnv_) consumerEnv_->noteChange(); // a rewiring changes what passes through
}

void Consumer::setInputCount(int n) {
    // A negative count becomes zero, and any new slots start disconnected.
    inputs_.resize(static_cast<size_t>(n < 0 ? 0 : n), nullptr);
}

void Input::produce(BasicBlock<float>& out, int n) noexcept {
    if (!samples_) {
        designate(environment()->zeroBlock());
        return;
    }
    // The pointer moves on by n, so the next generation reads the samples that follow.
    std::memcpy(out.data(), samples_, static_cast<size_t>(n) * sizeof(float));
    out.setConstant(false);
    samples_ += n;
}

void InputForwarder::produce(BasicBlock<float>& out, int n) noexcept {
    designate(source_ ? source_->pull() : environment()->zeroBlock());
}

void MultiProducer::Output::produce(BasicBlock<float>& out, int n) noexcept {
    owner_->produceAll(n);
}

void MultiProducer::produceAll(int n) noexcept {
    for (auto& o : outputs_) {
        // Every output is stamped before produceOutputs runs, so pulling a sibling later in the
        // same generation returns its block without computing again.
        o->stamp();
        // Each output is reset to its own block, as refresh does, before produceOutputs may
        // designate another block.
        o->output_ = &o->block_;
    }
    produceOutputs(n);
}

MultiProducer::MultiProducer(Environment* env, int outputCount) : Component(env) {
    outputs_.reserve(static_cast<size_t>(outputCount));
    for (int i = 0; i < outputCount; ++i)
        outputs_.push_back(std::make_unique<Output>(this, env));
}

MultiProducer::~MultiProducer() = default;

} // namespace wave

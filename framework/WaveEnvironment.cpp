/*
 * Implements one graph's registry and clock. Components add themselves in their constructor and
 * remove themselves in their destructor, and blocks and delay lines register as block-size
 * listeners the same way. setSampleRate and setMaxBlockLength notify these lists, while
 * beginGeneration, advance and restart move the generation counter and the time line during
 * processing.
 */
#include "framework/WaveEnvironment.h"

#include <algorithm>

#include "base/Check.h"
#include "framework/WaveProducer.h"

namespace wave {

namespace {
template <typename T> void eraseOne(std::vector<T*>& list, T* item) noexcept {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}
} // namespace

Component::Component(Environment* env) : env_(env) {
    if (env_) env_->addComponent(this);
}

Component::~Component() {
    if (env_) env_->removeComponent(this);
}

Environment::Environment() {
    // Created in the body, after the lists exist, since each block registers itself as a listener
    // of this environment.
    zero_ = std::make_unique<ConstValueBlock>(this, 0.0f);
    scratch_[0] = std::make_unique<BasicBlock<float>>(this);
    scratch_[1] = std::make_unique<BasicBlock<float>>(this);
}

Environment::~Environment() = default;

void Environment::setSampleRate(float sampleRate) {
    VIREO_MAIN_THREAD();
    // The negated test rejects zero, negative and NaN rates; an unchanged rate notifies nobody.
    if (!(sampleRate > 0.0f) || sampleRate == sampleRate_) return;
    sampleRate_ = sampleRate;
    for (Component* c : components_)
        c->sampleRateChanged(sampleRate);
}

void Environment::setMaxBlockLength(int maxBlockLength) {
    VIREO_MAIN_THREAD();
    // Lengths below four become four, e.g. 1 becomes 4.
    if (maxBlockLength < 4) maxBlockLength = 4;
    if (maxBlockLength == maxBlockLength_) return;
    maxBlockLength_ = maxBlockLength;
    // Copy: a listener may not register or unregister others, but iterate a snapshot to be safe.
    const auto listeners = listeners_;
    for (DynamicMaxBlockSizeListener* l : listeners)
        l->maxBlockSizeChanged(maxBlockLength);
}

void Environment::beginGeneration(int n) noexcept {
    VIREO_CHECK(n >= 0 && n <= maxBlockLength_);
    ++generation_;
    blockLength_ = n;
}

void Environment::advance(int n, bool runSinks) noexcept {
    if (runSinks)
        for (Producer* p : activeSinks_)
            p->pull();
    position_ += n;
    total_ += n;
}

void Environment::restart() noexcept {
    // Anything rendered up to the old position no longer touches the time line.
    position_ += int64_t{maxBlockLength_} + 1;
}

void Environment::resetComponents() noexcept {
    for (Component* c : components_)
        c->reset();
}

bool Environment::busy() const noexcept {
    for (const Component* c : components_)
        if (c->busy()) return true;
    return false;
}

void Environment::addComponent(Component* c) {
    VIREO_MAIN_THREAD();
    components_.push_back(c);
}

void Environment::removeComponent(Component* c) noexcept {
    // Removes only the first match and does nothing when the pointer is absent.
    eraseOne(components_, c);
}

void Environment::addListener(DynamicMaxBlockSizeListener* l) {
    listeners_.push_back(l);
}

void Environment::removeListener(DynamicMaxBlockSizeListener* l) noexcept {
    eraseOne(listeners_, l);
}

void Environment::addActiveSink(Producer* p) {
    VIREO_MAIN_THREAD();
    // A sink added twice is kept once, so advance pulls it once.
    if (std::find(activeSinks_.begin(), activeSinks_.end(), p) == activeSinks_.end())
        activeSinks_.push_back(p);
}

void Environment::removeActiveSink(Producer* p) noexcept {
    eraseOne(activeSinks_, p);
}

} // namespace wave

/*
 * Gives a parameter its base behaviour: plain, display and working values are identical,
 * normalisation is linear over minPlain..maxPlain (0..1 here), and text, segments and value names
 * are empty or unsupported. Registering with the owner yields the index under which reportChange
 * forwards changes. The second half is a copy-on-write listener list. The main thread replaces it
 * by publishing a new vector, while notifying threads read it through Reading, counted per phase.
 * A replaced list is freed only after both phase counters drain, or later when the publish happens
 * inside a notification.
 */
#include "framework/AbstractPluginParameter.h"

#include <cmath>
#include <thread>

#include "base/Check.h"
#include "framework/GenericParameterOwner.h"

AbstractPluginParameter::AbstractPluginParameter(GenericParameterOwner* owner, std::string name, int stepped)
    : name_(std::move(name)), hostName_(name_), owner_(owner), stepped_(stepped) {
    // Without an owner the parameter gets no registered index, and reportChange drops its changes.
    if (owner_) index_ = owner_->registerParameter(this);
}

AbstractPluginParameter::~AbstractPluginParameter() = default;

float AbstractPluginParameter::plainFromDisplay(float display) const noexcept {
    return display;
}
float AbstractPluginParameter::plainFromWorking(float working) const noexcept {
    return working;
}
float AbstractPluginParameter::displayFromPlain(float plain) const noexcept {
    return plain;
}
float AbstractPluginParameter::workingFromPlain(float plain) const noexcept {
    return plain;
}

// A zero range gives 0 instead of dividing by zero; with the 0..1 defaults, plain 0.25 gives 0.25.
float AbstractPluginParameter::normalizedFromPlain(float plain) const noexcept {
    float range = maxPlain() - minPlain();
    return range != 0.0f ? (plain - minPlain()) / range : 0.0f;
}

float AbstractPluginParameter::normalizedFromPlainInSegment(float plain, int) const noexcept {
    return normalizedFromPlain(plain);
}

float AbstractPluginParameter::plainFromNormalized(float normalized) const noexcept {
    return (maxPlain() - minPlain()) * normalized + minPlain();
}

// The segment is ignored and the conversion always succeeds.
bool AbstractPluginParameter::plainFromNormalizedInSegment(float normalized, int,
                                                           float& plain) const noexcept {
    plain = plainFromNormalized(normalized);
    return true;
}

// Parsing always fails here, leaving plain at currentPlain (0 in this base) so the caller keeps a
// usable value.
bool AbstractPluginParameter::parseText(std::string_view, float& plain) const {
    plain = currentPlain();
    return false;
}

// Truncation counts bytes; maxChars of 0 or less means no limit.
std::string AbstractPluginParameter::formatShortText(float plain, int maxChars) const {
    std::string text = formatText(plain);
    if (maxChars > 0 && text.size() > static_cast<size_t>(maxChars))
        text.resize(static_cast<size_t>(maxChars));
    return text;
}

std::string AbstractPluginParameter::formatText(float) const {
    return {};
}
float AbstractPluginParameter::defaultPlain() const noexcept {
    return 0.0f;
}
int AbstractPluginParameter::segmentBoundary(int) const noexcept {
    return -1;
}
float AbstractPluginParameter::maxPlain() const noexcept {
    return 1.0f;
}
float AbstractPluginParameter::minPlain() const noexcept {
    return 0.0f;
}

// Scales the value by newRef/oldRef in display units; with identity mappings, value 2, oldRef 4,
// newRef 6 gives 3. When oldRef displays within kEpsilon of zero the ratio is undefined, so the
// value is shifted instead: value 2, oldRef 0, newRef 6 gives 8.
float AbstractPluginParameter::scaleRelative(float value, float oldRef, float newRef) const noexcept {
    float d = displayFromPlain(oldRef);
    if (std::fabs(d) > kEpsilon)
        return plainFromDisplay(displayFromPlain(value) * displayFromPlain(newRef) / d);
    return newRef - oldRef + value;
}

float AbstractPluginParameter::currentPlain() const noexcept {
    return 0.0f;
}
int AbstractPluginParameter::categoryCode() const noexcept {
    return 0;
}
bool AbstractPluginParameter::hasValueNames() const noexcept {
    return false;
}
void AbstractPluginParameter::setPlain(float, int) noexcept {}
bool AbstractPluginParameter::isNumeric() const noexcept {
    return true;
}
void AbstractPluginParameter::notifyListeners(float) noexcept {}

void AbstractPluginParameter::reportChange(float plain, int flags) noexcept {
    if (owner_) owner_->parameterChanged(index_, plain, flags);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// How many listener notifications the calling thread is inside; a removal made from within a notification
// must not wait for itself.
thread_local int notifyDepth = 0;
} // namespace

ParameterListenerList::ParameterListenerList() = default;

// Lists retired by publishes made inside notifications are freed here, so no Reading may outlive
// the list.
ParameterListenerList::~ParameterListenerList() {
    delete current_.load();
    for (auto* list : retired_)
        delete list;
}

// The reader is counted under its phase before it loads the pointer, so a writer that exchanged
// the pointer and then sees that phase at zero knows no reader still holds an older list.
ParameterListenerList::Reading::Reading(const ParameterListenerList& o) noexcept : owner(o) {
    ++notifyDepth;
    phase = owner.phase_.load(std::memory_order_seq_cst);
    owner.readers_[phase].fetch_add(1, std::memory_order_seq_cst);
    list = owner.current_.load(std::memory_order_seq_cst);
}

ParameterListenerList::Reading::~Reading() {
    owner.readers_[phase].fetch_sub(1, std::memory_order_release);
    --notifyDepth;
}

// A list that was never added to (null pointer) counts as empty.
bool ParameterListenerList::empty() const noexcept {
    auto* list = current_.load(std::memory_order_acquire);
    return !list || list->empty();
}

// Readers keep walking the vector they loaded while a copy with the new entry is published; the
// same target can be added more than once.
void ParameterListenerList::add(Entry entry) {
    VIREO_MAIN_THREAD();
    auto* old = current_.load();
    auto* next = old ? new std::vector<Entry>(*old) : new std::vector<Entry>();
    next->push_back(entry);
    publish(next);
}

// Every entry with this target is erased; when none matches, the copy is discarded and nothing is
// published, so there is no wait.
bool ParameterListenerList::remove(void* target) {
    VIREO_MAIN_THREAD();
    auto* old = current_.load();
    if (!old) return false;
    auto* next = new std::vector<Entry>(*old);
    auto removed = std::erase_if(*next, [target](const Entry& e) { return e.target == target; });
    if (removed == 0) {
        delete next;
        return false;
    }
    publish(next);
    return true;
}

void ParameterListenerList::publish(std::vector<Entry>* next) {
    auto* old = current_.exchange(next, std::memory_order_seq_cst);
    if (old) retired_.push_back(old);
    if (notifyDepth > 0)
        return; // called from a listener: the lists are freed by a later change or the destructor
    // Readers that started before the exchange may still walk an old list (and call a removed listener).
    // A reader counts itself under the phase it read, which may be older than the latest flip, so drain
    // both phases in turn; flipping first keeps new readers off the counter being drained.
    for (int round = 0; round < 2; ++round) {
        int old = phase_.load(std::memory_order_relaxed);
        phase_.store(1 - old, std::memory_order_seq_cst);
        while (readers_[old].load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
    // After both drains no reader holds any retired list, including those left by earlier
    // publishes made inside notifications.
    for (auto* list : retired_)
        delete list;
    retired_.clear();
}

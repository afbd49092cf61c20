/*
 * Stores the 128 entries as relaxed atomics and converts them to and from the 520-byte layout.
 * Every edit goes through setEntry, which marks the mapping modified and requests an update.
 * assign, clearAll and fromLayout wrap their edits in an UpdateBatch, so the changed event fires
 * once per batch.
 */
#include "framework/ControllerMapping.h"

#include "base/Check.h"

#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {'M', 'V', 'C', 'M'};

void putInt32(uint8_t* p, int32_t v) noexcept {
    const auto u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

int32_t getInt32(const uint8_t* p) noexcept {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

ControllerMapping::ControllerMapping() {
    for (auto& e : entries_)
        e.store(kUnassigned, std::memory_order_relaxed);
}

ControllerMapping::~ControllerMapping() = default;

void ControllerMapping::setEntry(int controller, int32_t target) {
    VIREO_MAIN_THREAD();
    if (controller < 0 || controller >= kControllers) return;
    // exchange stores the value and reports the old one, so writing an equal entry neither marks
    // the mapping modified nor announces anything.
    if (entries_[size_t(controller)].exchange(target, std::memory_order_relaxed) == target) return;
    modified_ = true;
    requestUpdate();
}

int ControllerMapping::controllerOf(int32_t target) const noexcept {
    for (int c = 0; c < kControllers; ++c)
        if (entry(c) == target) return c;
    return -1;
}

void ControllerMapping::assign(int controller, int32_t target) {
    if (controller != -1 && (controller < 0 || controller >= kControllers)) return;
    // Controller -1 passes this check and only clears the target's current controller below.
    if (controller >= 0 && entry(controller) == target) return;
    UpdateBatch batch(*this);
    // Clearing the previous holder first keeps the target on one controller; whatever the new
    // controller held is overwritten.
    if (const int previous = controllerOf(target); previous >= 0) setEntry(previous, kUnassigned);
    if (controller >= 0) setEntry(controller, target);
}

void ControllerMapping::clearAll() {
    UpdateBatch batch(*this);
    for (int c = 0; c < kControllers; ++c)
        setEntry(c, kUnassigned);
}

void ControllerMapping::toLayout(Layout& out) const noexcept {
    std::memcpy(out.data(), kMagic, 4);
    putInt32(out.data() + 4, kVersion);
    for (int c = 0; c < kControllers; ++c)
        putInt32(out.data() + 8 + 4 * c, entry(c));
}

bool ControllerMapping::fromLayout(const uint8_t* data, std::size_t size) {
    // The version word at offset 4 is not examined; entries start at offset 8, four bytes each.
    if (data == nullptr || size < kLayoutBytes || std::memcmp(data, kMagic, 4) != 0) return false;
    UpdateBatch batch(*this);
    for (int c = 0; c < kControllers; ++c)
        setEntry(c, getInt32(data + 8 + 4 * c));
    return true;
}

void ControllerMapping::copyFrom(const ControllerMapping& other) {
    Layout layout;
    other.toLayout(layout);
    fromLayout(layout.data(), layout.size());
}

void ControllerMapping::update() {
    changed.fire(this);
    UpdatedObject::update();
}

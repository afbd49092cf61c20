#pragma once
// One CLAP event held by value in a fixed slot, so event lists can be built, sorted and collected without
// touching the heap on the audio path.

#include "host/ClapApi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class ClapEvent {
public:
    // Largest event record a slot holds (the transport event is the largest core event, 104 bytes).
    static constexpr size_t kCapacity = 128;

    ClapEvent() noexcept;

    // Parameter value; value is the plain value in the parameter's own range.
    static ClapEvent paramValue(uint32_t time, clap_id paramId, double value) noexcept;
    static ClapEvent paramMod(uint32_t time, clap_id paramId, double amount) noexcept;
    static ClapEvent paramGesture(uint32_t time, clap_id paramId, bool begin) noexcept;
    // velocity 0..1
    static ClapEvent noteOn(uint32_t time, int16_t port, int16_t channel, int16_t key,
                            double velocity) noexcept;
    static ClapEvent noteOff(uint32_t time, int16_t port, int16_t channel, int16_t key,
                             double velocity) noexcept;
    static ClapEvent midi(uint32_t time, uint16_t port, uint8_t status, uint8_t data1,
                          uint8_t data2) noexcept;

    // Copies a received event; false when it is malformed or larger than a slot.
    static bool copy(const clap_event_header_t* event, ClapEvent& out) noexcept;

    const clap_event_header_t& header() const noexcept {
        return *reinterpret_cast<const clap_event_header_t*>(bytes_);
    }
    clap_event_header_t& header() noexcept { return *reinterpret_cast<clap_event_header_t*>(bytes_); }
    uint16_t type() const noexcept { return header().type; }
    uint32_t time() const noexcept { return header().time; }
    bool isCore(uint16_t type) const noexcept {
        return header().space_id == CLAP_CORE_EVENT_SPACE_ID && header().type == type;
    }

    // The record as a concrete CLAP event type; check isCore() first.
    template <class T> const T& as() const noexcept { return *reinterpret_cast<const T*>(bytes_); }

private:
    template <class T> static ClapEvent make(const T& record) noexcept {
        static_assert(sizeof(T) <= kCapacity);
        ClapEvent e;
        std::memcpy(e.bytes_, &record, sizeof(T));
        return e;
    }

    alignas(8) unsigned char bytes_[kCapacity];
};

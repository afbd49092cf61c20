/*
 * Builds fixed-size ClapEvent slots from CLAP core event records. Each factory fills a zeroed
 * record of the matching struct and stamps its header with the record size, time, core space id
 * and type. make then copies the record into the slot, while copy takes an event received from a
 * plug-in. In every path, slot bytes past the record stay zero.
 */
#include "tools/host/ClapEvent.h"

namespace {
// Flags are always 0, so no event built here is marked live or as not to be recorded.
clap_event_header_t headerOf(uint32_t size, uint32_t time, uint16_t type) noexcept {
    clap_event_header_t h{};
    h.size = size;
    h.time = time;
    h.space_id = CLAP_CORE_EVENT_SPACE_ID;
    h.type = type;
    h.flags = 0;
    return h;
}
} // namespace

ClapEvent::ClapEvent() noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    // A default slot is a bare header with time 0, space 0 and type 0. Its size is set so that
    // copy and the plug-in see a well-formed record.
    header().size = sizeof(clap_event_header_t);
}

ClapEvent ClapEvent::paramValue(uint32_t time, clap_id paramId, double value) noexcept {
    clap_event_param_value_t e{};
    e.header = headerOf(sizeof e, time, CLAP_EVENT_PARAM_VALUE);
    e.param_id = paramId;
    // In CLAP, -1 in the note, port, channel and key fields matches all of them, so the value
    // applies to the parameter as a whole.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    return make(e);
}

ClapEvent ClapEvent::paramMod(uint32_t time, clap_id paramId, double amount) noexcept {
    clap_event_param_mod_t e{};
    e.header = headerOf(sizeof e, time, CLAP_EVENT_PARAM_MOD);
    e.param_id = paramId;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.amount = amount;
    return make(e);
}

ClapEvent ClapEvent::paramGesture(uint32_t time, clap_id paramId, bool begin) noexcept {
    clap_event_param_gesture_t e{};
    e.header =
        headerOf(sizeof e, time, begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END);
    e.param_id = paramId;
    return make(e);
}

ClapEvent ClapEvent::noteOn(uint32_t time, int16_t port, int16_t channel, int16_t key,
                            double velocity) noexcept {
    clap_event_note_t e{};
    e.header = headerOf(sizeof e, time, CLAP_EVENT_NOTE_ON);
    e.note_id = -1;
    e.port_index = port;
    e.channel = channel;
    e.key = key;
    e.velocity = velocity;
    return make(e);
}

ClapEvent ClapEvent::noteOff(uint32_t time, int16_t port, int16_t channel, int16_t key,
                             double velocity) noexcept {
    // Note-off uses the same record layout as note-on, so it is built as a note-on and then
    // retyped.
    ClapEvent e = noteOn(time, port, channel, key, velocity);
    e.header().type = CLAP_EVENT_NOTE_OFF;
    return e;
}

ClapEvent ClapEvent::midi(uint32_t time, uint16_t port, uint8_t status, uint8_t data1,
                          uint8_t data2) noexcept {
    clap_event_midi_t e{};
    e.header = headerOf(sizeof e, time, CLAP_EVENT_MIDI);
    e.port_index = port;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    return make(e);
}

bool ClapEvent::copy(const clap_event_header_t* event, ClapEvent& out) noexcept {
    // Rejects a null event, a size smaller than a header, or a size larger than the 128-byte slot.
    // Zeroing first clears any bytes left from an earlier record.
    if (!event || event->size < sizeof(clap_event_header_t) || event->size > kCapacity) return false;
    std::memset(out.bytes_, 0, sizeof out.bytes_);
    std::memcpy(out.bytes_, event, event->size);
    return true;
}

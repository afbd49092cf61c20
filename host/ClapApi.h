#pragma once
// The CLAP 1.2.5 plug-in interface: the C records, ids and constants that a host and a plug-in exchange.
// The project keeps its own declaration of the interface (no system package provides one); the layouts are
// checked field by field against the published x86-64 ABI by tests/host/ClapAbiTest.cpp.
//
// Plain C layout throughout: every record is a standard-layout struct of fixed-width integers, doubles,
// pointers and function pointers, so it can cross the library boundary between any two compilers.
// Threads noted per call follow the interface's rules: "main" is the host's main thread, "audio" its
// audio thread, "any" either.

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define CLAP_ABI __cdecl
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_ABI
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define CLAP_CONSTEXPR constexpr
#else
#define CLAP_CONSTEXPR
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------------------
// Version, ids, fixed-point time, string sizes

typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 5
#define CLAP_VERSION_INIT                                                                                    \
    { (uint32_t) CLAP_VERSION_MAJOR, (uint32_t)CLAP_VERSION_MINOR, (uint32_t)CLAP_VERSION_REVISION }

static const CLAP_CONSTEXPR clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;

// Every 1.x version is binary compatible; 0.x were drafts.
static inline CLAP_CONSTEXPR bool clap_version_is_compatible(const clap_version_t v) {
    return v.major >= 1;
}

typedef uint32_t clap_id;
static const CLAP_CONSTEXPR clap_id CLAP_INVALID_ID = UINT32_MAX;

// Musical time in beats and clock time in seconds, both as 33.31 fixed point.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
static const CLAP_CONSTEXPR int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const CLAP_CONSTEXPR int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

// Seconds since the Unix epoch; 0 when unknown.
typedef uint64_t clap_timestamp;
static const CLAP_CONSTEXPR clap_timestamp CLAP_TIMESTAMP_UNKNOWN = 0;

enum {
    CLAP_NAME_SIZE = 256,  // capacity of display-name buffers, terminating zero included
    CLAP_PATH_SIZE = 1024, // capacity of module-path buffers (not file paths)
};

typedef struct clap_color {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} clap_color_t;

typedef struct clap_universal_plugin_id {
    const char* abi; // "clap", "vst3", ...
    const char* id;
} clap_universal_plugin_id_t;

// ---------------------------------------------------------------------------------------------------------
// Plug-in features (descriptor feature strings)

static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_INSTRUMENT[] = "instrument";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_NOTE_EFFECT[] = "note-effect";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_NOTE_DETECTOR[] = "note-detector";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_ANALYZER[] = "analyzer";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_SYNTHESIZER[] = "synthesizer";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_SAMPLER[] = "sampler";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_DRUM[] = "drum";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_DRUM_MACHINE[] = "drum-machine";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_FILTER[] = "filter";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_PHASER[] = "phaser";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_EQUALIZER[] = "equalizer";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_DEESSER[] = "de-esser";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_PHASE_VOCODER[] = "phase-vocoder";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_GRANULAR[] = "granular";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_FREQUENCY_SHIFTER[] = "frequency-shifter";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_PITCH_SHIFTER[] = "pitch-shifter";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_DISTORTION[] = "distortion";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER[] = "transient-shaper";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_COMPRESSOR[] = "compressor";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_EXPANDER[] = "expander";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_GATE[] = "gate";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_LIMITER[] = "limiter";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_FLANGER[] = "flanger";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_CHORUS[] = "chorus";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_DELAY[] = "delay";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_REVERB[] = "reverb";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_TREMOLO[] = "tremolo";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_GLITCH[] = "glitch";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_UTILITY[] = "utility";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_PITCH_CORRECTION[] = "pitch-correction";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_RESTORATION[] = "restoration";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_MULTI_EFFECTS[] = "multi-effects";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_MIXING[] = "mixing";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_MASTERING[] = "mastering";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_MONO[] = "mono";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_SURROUND[] = "surround";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FEATURE_AMBISONIC[] = "ambisonic";

// ---------------------------------------------------------------------------------------------------------
// Events

enum { CLAP_CORE_EVENT_SPACE_ID = 0 };

typedef struct clap_event_header {
    uint32_t size;     // size of the whole event record, header included, in bytes
    uint32_t time;     // sample offset within the block
    uint16_t space_id; // CLAP_CORE_EVENT_SPACE_ID for the events below
    uint16_t type;     // CLAP_EVENT_*
    uint32_t flags;    // clap_event_flags
} clap_event_header_t;

enum clap_event_flags {
    CLAP_EVENT_IS_LIVE = 1 << 0,     // played live by the user, not read from automation
    CLAP_EVENT_DONT_RECORD = 1 << 1, // the host should not record this event
};

enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Note events; -1 in note_id, port_index, channel or key is a wildcard.
typedef struct clap_event_note {
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel; // 0..15
    int16_t key;     // 0..127
    double velocity; // 0..1
} clap_event_note_t;

enum {
    CLAP_NOTE_EXPRESSION_VOLUME = 0,     // linear gain 0..4
    CLAP_NOTE_EXPRESSION_PAN = 1,        // 0 left .. 1 right
    CLAP_NOTE_EXPRESSION_TUNING = 2,     // semitones -120..120
    CLAP_NOTE_EXPRESSION_VIBRATO = 3,    // 0..1
    CLAP_NOTE_EXPRESSION_EXPRESSION = 4, // 0..1
    CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5, // 0..1
    CLAP_NOTE_EXPRESSION_PRESSURE = 6,   // 0..1
};
typedef int32_t clap_note_expression;

typedef struct clap_event_note_expression {
    clap_event_header_t header;
    clap_note_expression expression_id;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_note_expression_t;

typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie; // the param info's cookie, or null
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value; // plain value within the param's min..max
} clap_event_param_value_t;

typedef struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount; // added to the plain value
} clap_event_param_mod_t;

typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

enum clap_transport_flags {
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

typedef struct clap_event_transport {
    clap_event_header_t header;
    uint32_t flags; // clap_transport_flags
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;     // beats per minute
    double tempo_inc; // tempo change per sample, for ramps within the block
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number; // first bar is 0
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi {
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
} clap_event_midi_t;

typedef struct clap_event_midi_sysex {
    clap_event_header_t header;
    uint16_t port_index;
    const uint8_t* buffer; // valid only during the call that delivers the event
    uint32_t size;
} clap_event_midi_sysex_t;

typedef struct clap_event_midi2 {
    clap_event_header_t header;
    uint16_t port_index;
    uint32_t data[4];
} clap_event_midi2_t;

// Events of one block, sorted by time. Thread: audio (or main within params flush while inactive).
typedef struct clap_input_events {
    void* ctx;
    uint32_t(CLAP_ABI* size)(const struct clap_input_events* list);
    // Null when index is out of range.
    const clap_event_header_t*(CLAP_ABI* get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    // Copies the event; false when the host could not take it.
    bool(CLAP_ABI* try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// ---------------------------------------------------------------------------------------------------------
// Audio buffers and process

typedef struct clap_audio_buffer {
    float** data32; // one pointer per channel, or null when data64 is used
    double** data64;
    uint32_t channel_count;
    uint32_t latency;       // latency from/to the audio interface, in samples
    uint64_t constant_mask; // bit n set: channel n holds one value for the whole block
} clap_audio_buffer_t;

enum {
    CLAP_PROCESS_ERROR = 0,                 // the output buffers must be discarded
    CLAP_PROCESS_CONTINUE = 1,              // keep processing
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2, // processing may sleep once the input is quiet
    CLAP_PROCESS_TAIL = 3,                  // processing may sleep once the tail has been rendered
    CLAP_PROCESS_SLEEP = 4,                 // processing may sleep now
};
typedef int32_t clap_process_status;

typedef struct clap_process {
    int64_t steady_time; // sample clock, -1 when unavailable
    uint32_t frames_count;
    const clap_event_transport_t* transport; // null while the transport is free-running
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// ---------------------------------------------------------------------------------------------------------
// Host, plug-in, descriptor, factory, entry

typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Thread: any.
    const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    // Asks for deactivate + activate. Thread: any.
    void(CLAP_ABI* request_restart)(const struct clap_host* host);
    // Asks to activate and start processing. Thread: any.
    void(CLAP_ABI* request_process)(const struct clap_host* host);
    // Asks for a call to plugin->on_main_thread. Thread: any.
    void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id; // reverse-domain identifier, mandatory
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated array of CLAP_PLUGIN_FEATURE_* strings
} clap_plugin_descriptor_t;

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    // Thread: main.
    bool(CLAP_ABI* init)(const struct clap_plugin* plugin);
    // Thread: main.
    void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);
    // Sample rate in Hz, block sizes in frames. Thread: main.
    bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                             uint32_t max_frames_count);
    // Thread: main.
    void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);
    // Thread: audio.
    bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
    // Thread: audio.
    void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
    // Clears all buffers and voices. Thread: audio.
    void(CLAP_ABI* reset)(const struct clap_plugin* plugin);
    // Thread: audio.
    clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin, const clap_process_t* process);
    // Thread: any.
    const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
    // Answer to host->request_callback. Thread: main.
    void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

static const CLAP_CONSTEXPR char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// Thread: main for every call; thread-safe in the plug-ins this project builds.
typedef struct clap_plugin_factory {
    uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(
        const struct clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                  const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

// The module's one exported record, named "clap_entry".
typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    // Path of the module file. Thread: main.
    bool(CLAP_ABI* init)(const char* plugin_path);
    // Thread: main.
    void(CLAP_ABI* deinit)(void);
    // Null for an unknown factory id. Thread: any.
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

CLAP_EXPORT extern const clap_plugin_entry_t clap_entry;

// ---------------------------------------------------------------------------------------------------------
// Streams (state)

typedef struct clap_istream {
    void* ctx;
    // Reads up to size bytes; returns the count read, 0 at the end, -1 on error.
    int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx;
    // Writes up to size bytes; returns the count written (may be fewer), -1 on error.
    int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

// ---------------------------------------------------------------------------------------------------------
// Extension: params

static const CLAP_CONSTEXPR char CLAP_EXT_PARAMS[] = "clap.params";

enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info {
    clap_id id;
    clap_param_info_flags flags;
    void* cookie; // handed back in param events for a fast lookup
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; // "/"-separated group path, e.g. "Band 1/Gain"
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
    // Thread: main.
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    // Thread: main.
    bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, uint32_t param_index,
                             clap_param_info_t* param_info);
    // Thread: main.
    bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // Writes a zero-terminated text of at most out_buffer_capacity bytes. Thread: main.
    bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                                  char* out_buffer, uint32_t out_buffer_capacity);
    // Thread: main.
    bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                  double* out_value);
    // Applies in and sends out events outside process. Thread: audio when active, else main.
    void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                          const clap_output_events_t* out);
} clap_plugin_params_t;

enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3, // only while the plug-in is deactivated
};
typedef uint32_t clap_param_rescan_flags;

enum {
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
    // Thread: main.
    void(CLAP_ABI* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    // Thread: main.
    void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    // Asks for a process or flush call to deliver queued events. Thread: any.
    void(CLAP_ABI* request_flush)(const clap_host_t* host);
} clap_host_params_t;

// ---------------------------------------------------------------------------------------------------------
// Extensions: state, state-context, preset-load

static const CLAP_CONSTEXPR char CLAP_EXT_STATE[] = "clap.state";

typedef struct clap_plugin_state {
    // Thread: main.
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    // Thread: main.
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    // Thread: main.
    void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

static const CLAP_CONSTEXPR char CLAP_EXT_STATE_CONTEXT[] = "clap.state-context/2";

enum clap_plugin_state_context_type {
    CLAP_STATE_CONTEXT_FOR_PRESET = 1,
    CLAP_STATE_CONTEXT_FOR_DUPLICATE = 2,
    CLAP_STATE_CONTEXT_FOR_PROJECT = 3,
};

typedef struct clap_plugin_state_context {
    // Thread: main.
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream, uint32_t context_type);
    // Thread: main.
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream, uint32_t context_type);
} clap_plugin_state_context_t;

static const CLAP_CONSTEXPR char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
static const CLAP_CONSTEXPR char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

typedef struct clap_plugin_preset_load {
    // location_kind is a clap_preset_discovery_location_kind. Thread: main.
    bool(CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                                  const char* load_key);
} clap_plugin_preset_load_t;

typedef struct clap_host_preset_load {
    // Thread: main.
    void(CLAP_ABI* on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                             const char* load_key, int32_t os_error, const char* msg);
    // Thread: main.
    void(CLAP_ABI* loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                           const char* load_key);
} clap_host_preset_load_t;

// ---------------------------------------------------------------------------------------------------------
// Extensions: latency, tail, render, thread-check, log, timer, posix fd

static const CLAP_CONSTEXPR char CLAP_EXT_LATENCY[] = "clap.latency";

typedef struct clap_plugin_latency {
    // Latency in samples. Thread: main (while active).
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
    // Thread: main.
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_latency_t;

static const CLAP_CONSTEXPR char CLAP_EXT_TAIL[] = "clap.tail";

typedef struct clap_plugin_tail {
    // Tail in samples; INT32_MAX and above means infinite. Thread: main, audio.
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail {
    // Thread: audio.
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_tail_t;

static const CLAP_CONSTEXPR char CLAP_EXT_RENDER[] = "clap.render";

enum {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

typedef struct clap_plugin_render {
    // Thread: main.
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    // Thread: main.
    bool(CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

static const CLAP_CONSTEXPR char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

typedef struct clap_host_thread_check {
    // Thread: any.
    bool(CLAP_ABI* is_main_thread)(const clap_host_t* host);
    // Thread: any.
    bool(CLAP_ABI* is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

static const CLAP_CONSTEXPR char CLAP_EXT_LOG[] = "clap.log";

enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log {
    // Thread: any.
    void(CLAP_ABI* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

static const CLAP_CONSTEXPR char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

typedef struct clap_plugin_timer_support {
    // Thread: main.
    void(CLAP_ABI* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
    // Period in milliseconds. Thread: main.
    bool(CLAP_ABI* register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    // Thread: main.
    bool(CLAP_ABI* unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

static const CLAP_CONSTEXPR char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support {
    // Thread: main.
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support {
    // Thread: main.
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // Thread: main.
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // Thread: main.
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

// ---------------------------------------------------------------------------------------------------------
// Extensions: audio ports, audio ports config, note ports

static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
static const CLAP_CONSTEXPR char CLAP_PORT_MONO[] = "mono";
static const CLAP_CONSTEXPR char CLAP_PORT_STEREO[] = "stereo";

enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type; // CLAP_PORT_MONO, CLAP_PORT_STEREO, ... or null
    clap_id in_place_pair; // CLAP_INVALID_ID when none
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    // Thread: main.
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    // Thread: main.
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                        clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

enum {
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports {
    // Thread: main.
    bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
    // Thread: main.
    void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO[] = "clap.audio-ports-config-info/1";
static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT[] =
    "clap.audio-ports-config-info/draft-0";

typedef struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config {
    // Thread: main.
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    // Thread: main.
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    // Only while deactivated. Thread: main.
    bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config_info {
    // Thread: main.
    clap_id(CLAP_ABI* current_config)(const clap_plugin_t* plugin);
    // Thread: main.
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_id config_id, uint32_t port_index, bool is_input,
                        clap_audio_port_info_t* info);
} clap_plugin_audio_ports_config_info_t;

typedef struct clap_host_audio_ports_config {
    // Thread: main.
    void(CLAP_ABI* rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;

static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_ACTIVATION[] = "clap.audio-ports-activation/2";
static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_ACTIVATION_COMPAT[] =
    "clap.audio-ports-activation/draft-2";
static const CLAP_CONSTEXPR char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS[] = "clap.configurable-audio-ports/1";
static const CLAP_CONSTEXPR char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT[] =
    "clap.configurable-audio-ports.draft1";
static const CLAP_CONSTEXPR char CLAP_EXT_EXTENSIBLE_AUDIO_PORTS[] = "clap.extensible-audio-ports/1";

static const CLAP_CONSTEXPR char CLAP_EXT_SURROUND[] = "clap.surround/4";
static const CLAP_CONSTEXPR char CLAP_EXT_SURROUND_COMPAT[] = "clap.surround.draft/4";
static const CLAP_CONSTEXPR char CLAP_PORT_SURROUND[] = "surround";

enum {
    CLAP_SURROUND_FL = 0,
    CLAP_SURROUND_FR = 1,
    CLAP_SURROUND_FC = 2,
    CLAP_SURROUND_LFE = 3,
    CLAP_SURROUND_BL = 4,
    CLAP_SURROUND_BR = 5,
    CLAP_SURROUND_FLC = 6,
    CLAP_SURROUND_FRC = 7,
    CLAP_SURROUND_BC = 8,
    CLAP_SURROUND_SL = 9,
    CLAP_SURROUND_SR = 10,
    CLAP_SURROUND_TC = 11,
    CLAP_SURROUND_TFL = 12,
    CLAP_SURROUND_TFC = 13,
    CLAP_SURROUND_TFR = 14,
    CLAP_SURROUND_TBL = 15,
    CLAP_SURROUND_TBC = 16,
    CLAP_SURROUND_TBR = 17,
    CLAP_SURROUND_TSL = 18,
    CLAP_SURROUND_TSR = 19,
};

static const CLAP_CONSTEXPR char CLAP_EXT_AMBISONIC[] = "clap.ambisonic/3";
static const CLAP_CONSTEXPR char CLAP_EXT_AMBISONIC_COMPAT[] = "clap.ambisonic.draft/3";
static const CLAP_CONSTEXPR char CLAP_PORT_AMBISONIC[] = "ambisonic";

enum clap_ambisonic_ordering {
    CLAP_AMBISONIC_ORDERING_FUMA = 0,
    CLAP_AMBISONIC_ORDERING_ACN = 1,
};

enum clap_ambisonic_normalization {
    CLAP_AMBISONIC_NORMALIZATION_MAXN = 0,
    CLAP_AMBISONIC_NORMALIZATION_SN3D = 1,
    CLAP_AMBISONIC_NORMALIZATION_N3D = 2,
    CLAP_AMBISONIC_NORMALIZATION_SN2D = 3,
    CLAP_AMBISONIC_NORMALIZATION_N2D = 4,
};

static const CLAP_CONSTEXPR char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

enum clap_note_dialect {
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

typedef struct clap_note_port_info {
    clap_id id;
    uint32_t supported_dialects; // clap_note_dialect bits
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports {
    // Thread: main.
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    // Thread: main.
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                        clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

enum {
    CLAP_NOTE_PORTS_RESCAN_ALL = 1 << 0,
    CLAP_NOTE_PORTS_RESCAN_NAMES = 1 << 1,
};

typedef struct clap_host_note_ports {
    // Thread: main.
    uint32_t(CLAP_ABI* supported_dialects)(const clap_host_t* host);
    // Thread: main.
    void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_note_ports_t;

static const CLAP_CONSTEXPR char CLAP_EXT_NOTE_NAME[] = "clap.note-name";
static const CLAP_CONSTEXPR char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";
enum { CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0 };
static const CLAP_CONSTEXPR char CLAP_EXT_EVENT_REGISTRY[] = "clap.event-registry";
static const CLAP_CONSTEXPR char CLAP_EXT_THREAD_POOL[] = "clap.thread-pool";

// ---------------------------------------------------------------------------------------------------------
// Extension: gui

static const CLAP_CONSTEXPR char CLAP_EXT_GUI[] = "clap.gui";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_WIN32[] = "win32";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_COCOA[] = "cocoa";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_X11[] = "x11";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_WAYLAND[] = "wayland";

typedef void* clap_hwnd;
typedef void* clap_nsview;
typedef unsigned long clap_xwnd;

typedef struct clap_window {
    const char* api; // CLAP_WINDOW_API_*
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

// Sizes are in physical pixels on Windows and X11. Thread: main for every call.
typedef struct clap_plugin_gui {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool(CLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool(CLAP_ABI* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    // Thread: main.
    void(CLAP_ABI* resize_hints_changed)(const clap_host_t* host);
    // Thread: main.
    bool(CLAP_ABI* request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    // Thread: main.
    bool(CLAP_ABI* request_show)(const clap_host_t* host);
    // Thread: main.
    bool(CLAP_ABI* request_hide)(const clap_host_t* host);
    // A floating window was closed, or the connection to the window was lost. Thread: main.
    void(CLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

// ---------------------------------------------------------------------------------------------------------
// Extensions: track info, project location

static const CLAP_CONSTEXPR char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
static const CLAP_CONSTEXPR char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

enum {
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
    CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
    CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
    CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
};

typedef struct clap_track_info {
    uint64_t flags; // CLAP_TRACK_INFO_* bits: which fields are valid
    char name[CLAP_NAME_SIZE];
    clap_color_t color;
    int32_t audio_channel_count;
    const char* audio_port_type;
} clap_track_info_t;

typedef struct clap_plugin_track_info {
    // Thread: main.
    void(CLAP_ABI* changed)(const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info {
    // Thread: main.
    bool(CLAP_ABI* get)(const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

static const CLAP_CONSTEXPR char CLAP_EXT_PROJECT_LOCATION[] = "clap.project-location/2";

enum clap_project_location_kind {
    CLAP_PROJECT_LOCATION_PROJECT = 1,
    CLAP_PROJECT_LOCATION_TRACK_GROUP = 2,
    CLAP_PROJECT_LOCATION_TRACK = 3,
    CLAP_PROJECT_LOCATION_DEVICE = 4,
    CLAP_PROJECT_LOCATION_NESTED_DEVICE_CHAIN = 5,
};

enum clap_project_location_track_kind {
    CLAP_PROJECT_LOCATION_INSTUMENT_TRACK = 1, // sic: the published name
    CLAP_PROJECT_LOCATION_AUDIO_TRACK = 2,
    CLAP_PROJECT_LOCATION_HYBRID_TRACK = 3,
    CLAP_PROJECT_LOCATION_RETURN_TRACK = 4,
    CLAP_PROJECT_LOCATION_MASTER_TRACK = 5,
};

enum clap_project_location_flags {
    CLAP_PROJECT_LOCATION_HAS_INDEX = 1 << 0,
    CLAP_PROJECT_LOCATION_HAS_COLOR = 1 << 1,
};

typedef struct clap_project_location_element {
    uint64_t flags;      // clap_project_location_flags
    uint32_t kind;       // clap_project_location_kind
    uint32_t track_kind; // clap_project_location_track_kind, for CLAP_PROJECT_LOCATION_TRACK
    uint32_t index;      // position within the parent
    char id[CLAP_PATH_SIZE];
    char name[CLAP_NAME_SIZE];
    clap_color_t color;
} clap_project_location_element_t;

typedef struct clap_plugin_project_location {
    // path[0] is the project, path[num_elements - 1] the plug-in's device. Thread: main.
    void(CLAP_ABI* set)(const clap_plugin_t* plugin, const clap_project_location_element_t* path,
                        uint32_t num_elements);
} clap_plugin_project_location_t;

// ---------------------------------------------------------------------------------------------------------
// Extension: context menu

static const CLAP_CONSTEXPR char CLAP_EXT_CONTEXT_MENU[] = "clap.context-menu/1";
static const CLAP_CONSTEXPR char CLAP_EXT_CONTEXT_MENU_COMPAT[] = "clap.context-menu.draft/0";

enum {
    CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL = 0,
    CLAP_CONTEXT_MENU_TARGET_KIND_PARAM = 1,
};

typedef struct clap_context_menu_target {
    uint32_t kind;
    clap_id id;
} clap_context_menu_target_t;

enum {
    CLAP_CONTEXT_MENU_ITEM_ENTRY = 0,         // item data: clap_context_menu_entry_t
    CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY = 1,   // item data: clap_context_menu_check_entry_t
    CLAP_CONTEXT_MENU_ITEM_SEPARATOR = 2,     // item data: null
    CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU = 3, // item data: clap_context_menu_submenu_t
    CLAP_CONTEXT_MENU_ITEM_END_SUBMENU = 4,   // item data: null
    CLAP_CONTEXT_MENU_ITEM_TITLE = 5,         // item data: clap_context_menu_item_title_t
};
typedef uint32_t clap_context_menu_item_kind_t;

typedef struct clap_context_menu_entry {
    const char* label;
    bool is_enabled;
    clap_id action_id;
} clap_context_menu_entry_t;

typedef struct clap_context_menu_check_entry {
    const char* label;
    bool is_enabled;
    bool is_checked;
    clap_id action_id;
} clap_context_menu_check_entry_t;

typedef struct clap_context_menu_item_title {
    const char* title;
    bool is_enabled;
} clap_context_menu_item_title_t;

typedef struct clap_context_menu_submenu {
    const char* label;
    bool is_enabled;
} clap_context_menu_submenu_t;

typedef struct clap_context_menu_builder {
    void* ctx;
    bool(CLAP_ABI* add_item)(const struct clap_context_menu_builder* builder,
                             clap_context_menu_item_kind_t item_kind, const void* item_data);
    bool(CLAP_ABI* supports)(const struct clap_context_menu_builder* builder,
                             clap_context_menu_item_kind_t item_kind);
} clap_context_menu_builder_t;

typedef struct clap_plugin_context_menu {
    // Thread: main.
    bool(CLAP_ABI* populate)(const clap_plugin_t* plugin, const clap_context_menu_target_t* target,
                             const clap_context_menu_builder_t* builder);
    // Thread: main.
    bool(CLAP_ABI* perform)(const clap_plugin_t* plugin, const clap_context_menu_target_t* target,
                            clap_id action_id);
} clap_plugin_context_menu_t;

typedef struct clap_host_context_menu {
    // Thread: main.
    bool(CLAP_ABI* populate)(const clap_host_t* host, const clap_context_menu_target_t* target,
                             const clap_context_menu_builder_t* builder);
    // Thread: main.
    bool(CLAP_ABI* perform)(const clap_host_t* host, const clap_context_menu_target_t* target,
                            clap_id action_id);
    // Thread: main.
    bool(CLAP_ABI* can_popup)(const clap_host_t* host);
    // Position in the screen's pixels. Thread: main.
    bool(CLAP_ABI* popup)(const clap_host_t* host, const clap_context_menu_target_t* target,
                          int32_t screen_index, int32_t x, int32_t y);
} clap_host_context_menu_t;

// ---------------------------------------------------------------------------------------------------------
// Extensions: remote controls, param indication

static const CLAP_CONSTEXPR char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
static const CLAP_CONSTEXPR char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

enum { CLAP_REMOTE_CONTROLS_COUNT = 8 };

typedef struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT]; // CLAP_INVALID_ID for an empty slot
    bool is_for_preset;
} clap_remote_controls_page_t;

typedef struct clap_plugin_remote_controls {
    // Thread: main.
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    // Thread: main.
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index, clap_remote_controls_page_t* page);
} clap_plugin_remote_controls_t;

typedef struct clap_host_remote_controls {
    // Thread: main.
    void(CLAP_ABI* changed)(const clap_host_t* host);
    // Thread: main.
    void(CLAP_ABI* suggest_page)(const clap_host_t* host, clap_id page_id);
} clap_host_remote_controls_t;

static const CLAP_CONSTEXPR char CLAP_EXT_PARAM_INDICATION[] = "clap.param-indication/4";
static const CLAP_CONSTEXPR char CLAP_EXT_PARAM_INDICATION_COMPAT[] = "clap.param-indication.draft/4";

enum {
    CLAP_PARAM_INDICATION_AUTOMATION_NONE = 0,
    CLAP_PARAM_INDICATION_AUTOMATION_PRESENT = 1,
    CLAP_PARAM_INDICATION_AUTOMATION_PLAYING = 2,
    CLAP_PARAM_INDICATION_AUTOMATION_RECORDING = 3,
    CLAP_PARAM_INDICATION_AUTOMATION_OVERRIDING = 4,
};

typedef struct clap_plugin_param_indication {
    // color may be null. Thread: main.
    void(CLAP_ABI* set_mapping)(const clap_plugin_t* plugin, clap_id param_id, bool has_mapping,
                                const clap_color_t* color, const char* label, const char* description);
    // automation_state is a CLAP_PARAM_INDICATION_AUTOMATION_* value. Thread: main.
    void(CLAP_ABI* set_automation)(const clap_plugin_t* plugin, clap_id param_id, uint32_t automation_state,
                                   const clap_color_t* color);
} clap_plugin_param_indication_t;

// ---------------------------------------------------------------------------------------------------------
// Factory: preset discovery

static const CLAP_CONSTEXPR char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
static const CLAP_CONSTEXPR char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
    "clap.preset-discovery-factory/draft-2";

enum clap_preset_discovery_location_kind {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,   // location is a file or folder path
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, // presets bundled in the plug-in; location is null
};

enum clap_preset_discovery_flags {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

// Receives the metadata of the presets in one location. Thread: main for every call.
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void(CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                             const char* error_message);
    // Starts a preset; load_key is null for a single-preset file. False: stop reading.
    bool(CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                 const char* name, const char* load_key);
    void(CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                  const clap_universal_plugin_id_t* plugin_id);
    void(CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                     const char* soundpack_id);
    void(CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void(CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                const char* creator);
    void(CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* description);
    void(CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   clap_timestamp creation_time, clap_timestamp modification_time);
    void(CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                const char* feature);
    void(CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                   const char* key, const char* value);
} clap_preset_discovery_metadata_receiver_t;

typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;    // may be null
    const char* file_extension; // without the dot; "" or null for any file
} clap_preset_discovery_filetype_t;

typedef struct clap_preset_discovery_location {
    uint32_t flags; // clap_preset_discovery_flags
    const char* name;
    uint32_t kind; // clap_preset_discovery_location_kind
    const char* location;
} clap_preset_discovery_location_t;

typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
} clap_preset_discovery_soundpack_t;

typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    // Declares file types, locations and sound packs to the indexer. Thread: main.
    bool(CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
    // Thread: main.
    void(CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
    // Thread: main.
    bool(CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider,
                                 uint32_t location_kind, const char* location,
                                 const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    // Thread: main.
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                         const char* extension_id);
} clap_preset_discovery_provider_t;

// The host side of preset discovery. Thread: main for every call.
typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool(CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_filetype_t* filetype);
    bool(CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_location_t* location);
    bool(CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                      const clap_preset_discovery_soundpack_t* soundpack);
    const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                         const char* extension_id);
} clap_preset_discovery_indexer_t;

// Thread: main for every call.
typedef struct clap_preset_discovery_factory {
    uint32_t(CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    const clap_preset_discovery_provider_t*(CLAP_ABI* create)(
        const struct clap_preset_discovery_factory* factory, const clap_preset_discovery_indexer_t* indexer,
        const char* provider_id);
} clap_preset_discovery_factory_t;

// ---------------------------------------------------------------------------------------------------------
// Draft extensions and factories this project does not implement: ids only, so hosts and tools can name them.

static const CLAP_CONSTEXPR char CLAP_EXT_GAIN_ADJUSTMENT_METERING[] = "clap.gain-adjustment-metering/0";
static const CLAP_CONSTEXPR char CLAP_EXT_MINI_CURVE_DISPLAY[] = "clap.mini-curve-display/2";
enum {
    CLAP_MINI_CURVE_DISPLAY_CURVE_CHANGED = 1 << 0,
    CLAP_MINI_CURVE_DISPLAY_AXIS_NAME_CHANGED = 1 << 1,
};
static const CLAP_CONSTEXPR char CLAP_EXT_RESOURCE_DIRECTORY[] = "clap.resource-directory/1";
static const CLAP_CONSTEXPR char CLAP_EXT_SCRATCH_MEMORY[] = "clap.scratch-memory/1";
static const CLAP_CONSTEXPR char CLAP_EXT_TRANSPORT_CONTROL[] = "clap.transport-control/1";
static const CLAP_CONSTEXPR char CLAP_EXT_TRIGGERS[] = "clap.triggers/1";
enum {
    CLAP_TRIGGER_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 0,
    CLAP_TRIGGER_IS_AUTOMATABLE_PER_KEY = 1 << 1,
    CLAP_TRIGGER_IS_AUTOMATABLE_PER_CHANNEL = 1 << 2,
    CLAP_TRIGGER_IS_AUTOMATABLE_PER_PORT = 1 << 3,
};
enum {
    CLAP_TRIGGER_RESCAN_INFO = 1 << 0,
    CLAP_TRIGGER_RESCAN_ALL = 1 << 1,
};
enum {
    CLAP_TRIGGER_CLEAR_ALL = 1 << 0,
    CLAP_TRIGGER_CLEAR_AUTOMATIONS = 1 << 1,
};
static const CLAP_CONSTEXPR char CLAP_EXT_TUNING[] = "clap.tuning/2";
static const CLAP_CONSTEXPR char CLAP_EXT_UNDO[] = "clap.undo/4";
static const CLAP_CONSTEXPR char CLAP_EXT_UNDO_CONTEXT[] = "clap.undo_context/4";
static const CLAP_CONSTEXPR char CLAP_EXT_UNDO_DELTA[] = "clap.undo_delta/4";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_INVALIDATION_FACTORY_ID[] = "clap.plugin-invalidation-factory/1";
static const CLAP_CONSTEXPR char CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID[] =
    "clap.plugin-state-converter-factory/1";

#ifdef __cplusplus
} // extern "C"
#endif

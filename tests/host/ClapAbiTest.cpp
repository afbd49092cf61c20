// Checks the project's declaration of the plug-in interface against the published x86-64 layouts and
// constant values (tests/data/clap/abi.csv and constants.txt, generated from the published headers).
#include "host/ClapApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Every table file is read from this directory by appending a bare file name, so the trailing
// slash is required. VIREO_SOURCE_DIR must expand to a string literal, because the path is built
// by adjacent-literal concatenation at compile time rather than by a runtime string join.
const std::string kClapDir = VIREO_SOURCE_DIR "/tests/data/clap/";
// Where the tables are regenerated beside a checkout; the copy above must not drift from it.
const std::string kUpstreamClapDir = VIREO_SOURCE_DIR "/../shared/clap/";

// One row of the compiled-in layout table, the code-side counterpart of one line of abi.csv. The
// test looks up a row by the key "record,field" and compares its offset and size with the
// published numbers.
struct FieldLayout {
    // The record's tag name as written in the macro call, produced by stringizing. It is a string
    // literal, so the pointer stays valid for the whole run.
    const char* record;
    const char* field; // "(sizeof)" for the record's own size
    // The field's byte offset inside the record, taken with offsetof. It is zero for the
    // "(sizeof)" row, and abi.csv must also give 0 there or the offset check fails.
    size_t offset;
    // The field's own size in bytes, or the whole record's size for the "(sizeof)" row.
    size_t size;
};

// The record's tag and its _t typedef must name the same type.
template <class Tag, class Typedef> constexpr size_t recordSize() {
    // If the _t typedef names a different struct than the tag, the build stops here instead of the
    // test running. A layout check on the tag alone would then say nothing about the typedef that
    // callers actually use.
    static_assert(std::is_same_v<Tag, Typedef>);
    // The size is taken from the tag. The assertion above makes this equal to sizeof of the
    // typedef.
    return sizeof(Tag);
}

// clang-format off
#define VIREO_ABI_SIZE(S) FieldLayout{#S, "(sizeof)", 0, recordSize<S, S##_t>()}
// Each field row records offsetof on the struct tag and sizeof of the member. sizeof(S::f) names a
// non-static member without an object, which C++11 allows in an unevaluated operand. The
// stringized field name must match the second column of abi.csv character for character, or the
// row is reported as not covered.
#define VIREO_ABI_FIELD(S, f) FieldLayout{#S, #f, offsetof(S, f), sizeof(S::f)}
// clang-format on

const std::vector<FieldLayout>& declaredLayouts() {
    // Built once, on the first call, as a function-local static. The tests keep pointers into this
    // vector in their lookup maps, and those pointers stay valid because the table is never
    // modified or destroyed during the run. Row order does not matter, since rows are matched by
    // key. A record or field listed twice is reported by the layout test.
    static const std::vector<FieldLayout> table = {
        VIREO_ABI_SIZE(clap_plugin_entry),
        VIREO_ABI_FIELD(clap_plugin_entry, clap_version),
        VIREO_ABI_FIELD(clap_plugin_entry, init),
        VIREO_ABI_FIELD(clap_plugin_entry, deinit),
        VIREO_ABI_FIELD(clap_plugin_entry, get_factory),
        VIREO_ABI_SIZE(clap_plugin_factory),
        VIREO_ABI_FIELD(clap_plugin_factory, get_plugin_count),
        VIREO_ABI_FIELD(clap_plugin_factory, get_plugin_descriptor),
        VIREO_ABI_FIELD(clap_plugin_factory, create_plugin),
        VIREO_ABI_SIZE(clap_plugin_descriptor),
        VIREO_ABI_FIELD(clap_plugin_descriptor, clap_version),
        VIREO_ABI_FIELD(clap_plugin_descriptor, id),
        VIREO_ABI_FIELD(clap_plugin_descriptor, name),
        VIREO_ABI_FIELD(clap_plugin_descriptor, vendor),
        VIREO_ABI_FIELD(clap_plugin_descriptor, url),
        VIREO_ABI_FIELD(clap_plugin_descriptor, manual_url),
        VIREO_ABI_FIELD(clap_plugin_descriptor, support_url),
        VIREO_ABI_FIELD(clap_plugin_descriptor, version),
        VIREO_ABI_FIELD(clap_plugin_descriptor, description),
        VIREO_ABI_FIELD(clap_plugin_descriptor, features),
        VIREO_ABI_SIZE(clap_plugin),
        VIREO_ABI_FIELD(clap_plugin, desc),
        VIREO_ABI_FIELD(clap_plugin, plugin_data),
        VIREO_ABI_FIELD(clap_plugin, init),
        VIREO_ABI_FIELD(clap_plugin, destroy),
        VIREO_ABI_FIELD(clap_plugin, activate),
        VIREO_ABI_FIELD(clap_plugin, deactivate),
        VIREO_ABI_FIELD(clap_plugin, start_processing),
        VIREO_ABI_FIELD(clap_plugin, stop_processing),
        VIREO_ABI_FIELD(clap_plugin, reset),
        VIREO_ABI_FIELD(clap_plugin, process),
        VIREO_ABI_FIELD(clap_plugin, get_extension),
        VIREO_ABI_FIELD(clap_plugin, on_main_thread),
        VIREO_ABI_SIZE(clap_host),
        VIREO_ABI_FIELD(clap_host, clap_version),
        VIREO_ABI_FIELD(clap_host, host_data),
        VIREO_ABI_FIELD(clap_host, name),
        VIREO_ABI_FIELD(clap_host, vendor),
        VIREO_ABI_FIELD(clap_host, url),
        VIREO_ABI_FIELD(clap_host, version),
        VIREO_ABI_FIELD(clap_host, get_extension),
        VIREO_ABI_FIELD(clap_host, request_restart),
        VIREO_ABI_FIELD(clap_host, request_process),
        VIREO_ABI_FIELD(clap_host, request_callback),
        VIREO_ABI_SIZE(clap_version),
        VIREO_ABI_FIELD(clap_version, major),
        VIREO_ABI_FIELD(clap_version, minor),
        VIREO_ABI_FIELD(clap_version, revision),
        VIREO_ABI_SIZE(clap_process),
        VIREO_ABI_FIELD(clap_process, steady_time),
        VIREO_ABI_FIELD(clap_process, frames_count),
        VIREO_ABI_FIELD(clap_process, transport),
        VIREO_ABI_FIELD(clap_process, audio_inputs),
        VIREO_ABI_FIELD(clap_process, audio_outputs),
        VIREO_ABI_FIELD(clap_process, audio_inputs_count),
        VIREO_ABI_FIELD(clap_process, audio_outputs_count),
        VIREO_ABI_FIELD(clap_process, in_events),
        VIREO_ABI_FIELD(clap_process, out_events),
        VIREO_ABI_SIZE(clap_audio_buffer),
        VIREO_ABI_FIELD(clap_audio_buffer, data32),
        VIREO_ABI_FIELD(clap_audio_buffer, data64),
        VIREO_ABI_FIELD(clap_audio_buffer, channel_count),
        VIREO_ABI_FIELD(clap_audio_buffer, latency),
        VIREO_ABI_FIELD(clap_audio_buffer, constant_mask),
        VIREO_ABI_SIZE(clap_event_header),
        VIREO_ABI_FIELD(clap_event_header, size),
        VIREO_ABI_FIELD(clap_event_header, time),
        VIREO_ABI_FIELD(clap_event_header, space_id),
        VIREO_ABI_FIELD(clap_event_header, type),
        VIREO_ABI_FIELD(clap_event_header, flags),
        VIREO_ABI_SIZE(clap_event_param_value),
        VIREO_ABI_FIELD(clap_event_param_value, header),
        VIREO_ABI_FIELD(clap_event_param_value, param_id),
        VIREO_ABI_FIELD(clap_event_param_value, cookie),
        VIREO_ABI_FIELD(clap_event_param_value, note_id),
        VIREO_ABI_FIELD(clap_event_param_value, port_index),
        VIREO_ABI_FIELD(clap_event_param_value, channel),
        VIREO_ABI_FIELD(clap_event_param_value, key),
        VIREO_ABI_FIELD(clap_event_param_value, value),
        VIREO_ABI_SIZE(clap_event_param_gesture),
        VIREO_ABI_FIELD(clap_event_param_gesture, header),
        VIREO_ABI_FIELD(clap_event_param_gesture, param_id),
        VIREO_ABI_SIZE(clap_event_midi),
        VIREO_ABI_FIELD(clap_event_midi, header),
        VIREO_ABI_FIELD(clap_event_midi, port_index),
        VIREO_ABI_FIELD(clap_event_midi, data),
        VIREO_ABI_SIZE(clap_event_note),
        VIREO_ABI_FIELD(clap_event_note, header),
        VIREO_ABI_FIELD(clap_event_note, note_id),
        VIREO_ABI_FIELD(clap_event_note, port_index),
        VIREO_ABI_FIELD(clap_event_note, channel),
        VIREO_ABI_FIELD(clap_event_note, key),
        VIREO_ABI_FIELD(clap_event_note, velocity),
        VIREO_ABI_SIZE(clap_event_transport),
        VIREO_ABI_FIELD(clap_event_transport, header),
        VIREO_ABI_FIELD(clap_event_transport, flags),
        VIREO_ABI_FIELD(clap_event_transport, song_pos_beats),
        VIREO_ABI_FIELD(clap_event_transport, song_pos_seconds),
        VIREO_ABI_FIELD(clap_event_transport, tempo),
        VIREO_ABI_FIELD(clap_event_transport, tempo_inc),
        VIREO_ABI_FIELD(clap_event_transport, loop_start_beats),
        VIREO_ABI_FIELD(clap_event_transport, loop_end_beats),
        VIREO_ABI_FIELD(clap_event_transport, loop_start_seconds),
        VIREO_ABI_FIELD(clap_event_transport, loop_end_seconds),
        VIREO_ABI_FIELD(clap_event_transport, bar_start),
        VIREO_ABI_FIELD(clap_event_transport, bar_number),
        VIREO_ABI_FIELD(clap_event_transport, tsig_num),
        VIREO_ABI_FIELD(clap_event_transport, tsig_denom),
        VIREO_ABI_SIZE(clap_input_events),
        VIREO_ABI_FIELD(clap_input_events, ctx),
        VIREO_ABI_FIELD(clap_input_events, size),
        VIREO_ABI_FIELD(clap_input_events, get),
        VIREO_ABI_SIZE(clap_output_events),
        VIREO_ABI_FIELD(clap_output_events, ctx),
        VIREO_ABI_FIELD(clap_output_events, try_push),
        VIREO_ABI_SIZE(clap_istream),
        VIREO_ABI_FIELD(clap_istream, ctx),
        VIREO_ABI_FIELD(clap_istream, read),
        VIREO_ABI_SIZE(clap_ostream),
        VIREO_ABI_FIELD(clap_ostream, ctx),
        VIREO_ABI_FIELD(clap_ostream, write),
        VIREO_ABI_SIZE(clap_plugin_params),
        VIREO_ABI_FIELD(clap_plugin_params, count),
        VIREO_ABI_FIELD(clap_plugin_params, get_info),
        VIREO_ABI_FIELD(clap_plugin_params, get_value),
        VIREO_ABI_FIELD(clap_plugin_params, value_to_text),
        VIREO_ABI_FIELD(clap_plugin_params, text_to_value),
        VIREO_ABI_FIELD(clap_plugin_params, flush),
        VIREO_ABI_SIZE(clap_param_info),
        VIREO_ABI_FIELD(clap_param_info, id),
        VIREO_ABI_FIELD(clap_param_info, flags),
        VIREO_ABI_FIELD(clap_param_info, cookie),
        VIREO_ABI_FIELD(clap_param_info, name),
        VIREO_ABI_FIELD(clap_param_info, module),
        VIREO_ABI_FIELD(clap_param_info, min_value),
        VIREO_ABI_FIELD(clap_param_info, max_value),
        VIREO_ABI_FIELD(clap_param_info, default_value),
        VIREO_ABI_SIZE(clap_host_params),
        VIREO_ABI_FIELD(clap_host_params, rescan),
        VIREO_ABI_FIELD(clap_host_params, clear),
        VIREO_ABI_FIELD(clap_host_params, request_flush),
        VIREO_ABI_SIZE(clap_plugin_state),
        VIREO_ABI_FIELD(clap_plugin_state, save),
        VIREO_ABI_FIELD(clap_plugin_state, load),
        VIREO_ABI_SIZE(clap_host_state),
        VIREO_ABI_FIELD(clap_host_state, mark_dirty),
        VIREO_ABI_SIZE(clap_plugin_latency),
        VIREO_ABI_FIELD(clap_plugin_latency, get),
        VIREO_ABI_SIZE(clap_host_latency),
        VIREO_ABI_FIELD(clap_host_latency, changed),
        VIREO_ABI_SIZE(clap_plugin_tail),
        VIREO_ABI_FIELD(clap_plugin_tail, get),
        VIREO_ABI_SIZE(clap_plugin_audio_ports),
        VIREO_ABI_FIELD(clap_plugin_audio_ports, count),
        VIREO_ABI_FIELD(clap_plugin_audio_ports, get),
        VIREO_ABI_SIZE(clap_audio_port_info),
        VIREO_ABI_FIELD(clap_audio_port_info, id),
        VIREO_ABI_FIELD(clap_audio_port_info, name),
        VIREO_ABI_FIELD(clap_audio_port_info, flags),
        VIREO_ABI_FIELD(clap_audio_port_info, channel_count),
        VIREO_ABI_FIELD(clap_audio_port_info, port_type),
        VIREO_ABI_FIELD(clap_audio_port_info, in_place_pair),
        VIREO_ABI_SIZE(clap_plugin_audio_ports_config),
        VIREO_ABI_FIELD(clap_plugin_audio_ports_config, count),
        VIREO_ABI_FIELD(clap_plugin_audio_ports_config, get),
        VIREO_ABI_FIELD(clap_plugin_audio_ports_config, select),
        VIREO_ABI_SIZE(clap_audio_ports_config),
        VIREO_ABI_FIELD(clap_audio_ports_config, id),
        VIREO_ABI_FIELD(clap_audio_ports_config, name),
        VIREO_ABI_FIELD(clap_audio_ports_config, input_port_count),
        VIREO_ABI_FIELD(clap_audio_ports_config, output_port_count),
        VIREO_ABI_FIELD(clap_audio_ports_config, has_main_input),
        VIREO_ABI_FIELD(clap_audio_ports_config, main_input_channel_count),
        VIREO_ABI_FIELD(clap_audio_ports_config, main_input_port_type),
        VIREO_ABI_FIELD(clap_audio_ports_config, has_main_output),
        VIREO_ABI_FIELD(clap_audio_ports_config, main_output_channel_count),
        VIREO_ABI_FIELD(clap_audio_ports_config, main_output_port_type),
        VIREO_ABI_SIZE(clap_plugin_note_ports),
        VIREO_ABI_FIELD(clap_plugin_note_ports, count),
        VIREO_ABI_FIELD(clap_plugin_note_ports, get),
        VIREO_ABI_SIZE(clap_note_port_info),
        VIREO_ABI_FIELD(clap_note_port_info, id),
        VIREO_ABI_FIELD(clap_note_port_info, supported_dialects),
        VIREO_ABI_FIELD(clap_note_port_info, preferred_dialect),
        VIREO_ABI_FIELD(clap_note_port_info, name),
        VIREO_ABI_SIZE(clap_plugin_gui),
        VIREO_ABI_FIELD(clap_plugin_gui, is_api_supported),
        VIREO_ABI_FIELD(clap_plugin_gui, get_preferred_api),
        VIREO_ABI_FIELD(clap_plugin_gui, create),
        VIREO_ABI_FIELD(clap_plugin_gui, destroy),
        VIREO_ABI_FIELD(clap_plugin_gui, set_scale),
        VIREO_ABI_FIELD(clap_plugin_gui, get_size),
        VIREO_ABI_FIELD(clap_plugin_gui, can_resize),
        VIREO_ABI_FIELD(clap_plugin_gui, get_resize_hints),
        VIREO_ABI_FIELD(clap_plugin_gui, adjust_size),
        VIREO_ABI_FIELD(clap_plugin_gui, set_size),
        VIREO_ABI_FIELD(clap_plugin_gui, set_parent),
        VIREO_ABI_FIELD(clap_plugin_gui, set_transient),
        VIREO_ABI_FIELD(clap_plugin_gui, suggest_title),
        VIREO_ABI_FIELD(clap_plugin_gui, show),
        VIREO_ABI_FIELD(clap_plugin_gui, hide),
        VIREO_ABI_SIZE(clap_host_gui),
        VIREO_ABI_FIELD(clap_host_gui, resize_hints_changed),
        VIREO_ABI_FIELD(clap_host_gui, request_resize),
        VIREO_ABI_FIELD(clap_host_gui, request_show),
        VIREO_ABI_FIELD(clap_host_gui, request_hide),
        VIREO_ABI_FIELD(clap_host_gui, closed),
        VIREO_ABI_SIZE(clap_window),
        VIREO_ABI_FIELD(clap_window, api),
        VIREO_ABI_FIELD(clap_window, cocoa),
        VIREO_ABI_FIELD(clap_window, x11),
        VIREO_ABI_FIELD(clap_window, win32),
        VIREO_ABI_FIELD(clap_window, ptr),
        VIREO_ABI_SIZE(clap_gui_resize_hints),
        VIREO_ABI_FIELD(clap_gui_resize_hints, can_resize_horizontally),
        VIREO_ABI_FIELD(clap_gui_resize_hints, can_resize_vertically),
        VIREO_ABI_FIELD(clap_gui_resize_hints, preserve_aspect_ratio),
        VIREO_ABI_FIELD(clap_gui_resize_hints, aspect_ratio_width),
        VIREO_ABI_FIELD(clap_gui_resize_hints, aspect_ratio_height),
        VIREO_ABI_SIZE(clap_plugin_preset_load),
        VIREO_ABI_FIELD(clap_plugin_preset_load, from_location),
        VIREO_ABI_SIZE(clap_host_preset_load),
        VIREO_ABI_FIELD(clap_host_preset_load, on_error),
        VIREO_ABI_FIELD(clap_host_preset_load, loaded),
        VIREO_ABI_SIZE(clap_plugin_track_info),
        VIREO_ABI_FIELD(clap_plugin_track_info, changed),
        VIREO_ABI_SIZE(clap_host_track_info),
        VIREO_ABI_FIELD(clap_host_track_info, get),
        VIREO_ABI_SIZE(clap_track_info),
        VIREO_ABI_FIELD(clap_track_info, flags),
        VIREO_ABI_FIELD(clap_track_info, name),
        VIREO_ABI_FIELD(clap_track_info, color),
        VIREO_ABI_FIELD(clap_track_info, audio_channel_count),
        VIREO_ABI_FIELD(clap_track_info, audio_port_type),
        VIREO_ABI_SIZE(clap_plugin_project_location),
        VIREO_ABI_FIELD(clap_plugin_project_location, set),
        VIREO_ABI_SIZE(clap_context_menu_target),
        VIREO_ABI_FIELD(clap_context_menu_target, kind),
        VIREO_ABI_FIELD(clap_context_menu_target, id),
        VIREO_ABI_SIZE(clap_host_context_menu),
        VIREO_ABI_FIELD(clap_host_context_menu, populate),
        VIREO_ABI_FIELD(clap_host_context_menu, perform),
        VIREO_ABI_FIELD(clap_host_context_menu, can_popup),
        VIREO_ABI_FIELD(clap_host_context_menu, popup),
        VIREO_ABI_SIZE(clap_preset_discovery_factory),
        VIREO_ABI_FIELD(clap_preset_discovery_factory, count),
        VIREO_ABI_FIELD(clap_preset_discovery_factory, get_descriptor),
        VIREO_ABI_FIELD(clap_preset_discovery_factory, create),
        VIREO_ABI_SIZE(clap_preset_discovery_provider),
        VIREO_ABI_FIELD(clap_preset_discovery_provider, desc),
        VIREO_ABI_FIELD(clap_preset_discovery_provider, provider_data),
        VIREO_ABI_FIELD(clap_preset_discovery_provider, init),
        VIREO_ABI_FIELD(clap_preset_discovery_provider, destroy),
        VIREO_ABI_FIELD(clap_preset_discovery_provider, get_metadata),
        VIREO_ABI_FIELD(clap_preset_discovery_provider, get_extension),
        VIREO_ABI_SIZE(clap_preset_discovery_provider_descriptor),
        VIREO_ABI_FIELD(clap_preset_discovery_provider_descriptor, clap_version),
        VIREO_ABI_FIELD(clap_preset_discovery_provider_descriptor, id),
        VIREO_ABI_FIELD(clap_preset_discovery_provider_descriptor, name),
        VIREO_ABI_FIELD(clap_preset_discovery_provider_descriptor, vendor),
        VIREO_ABI_SIZE(clap_preset_discovery_indexer),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, clap_version),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, name),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, vendor),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, url),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, version),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, indexer_data),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, declare_filetype),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, declare_location),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, declare_soundpack),
        VIREO_ABI_FIELD(clap_preset_discovery_indexer, get_extension),
        VIREO_ABI_SIZE(clap_preset_discovery_metadata_receiver),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, receiver_data),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, on_error),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, begin_preset),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, add_plugin_id),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, set_soundpack_id),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, set_flags),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, add_creator),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, set_description),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, set_timestamps),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, add_feature),
        VIREO_ABI_FIELD(clap_preset_discovery_metadata_receiver, add_extra_info),
        VIREO_ABI_SIZE(clap_preset_discovery_location),
        VIREO_ABI_FIELD(clap_preset_discovery_location, flags),
        VIREO_ABI_FIELD(clap_preset_discovery_location, name),
        VIREO_ABI_FIELD(clap_preset_discovery_location, kind),
        VIREO_ABI_FIELD(clap_preset_discovery_location, location),
        VIREO_ABI_SIZE(clap_preset_discovery_filetype),
        VIREO_ABI_FIELD(clap_preset_discovery_filetype, name),
        VIREO_ABI_FIELD(clap_preset_discovery_filetype, description),
        VIREO_ABI_FIELD(clap_preset_discovery_filetype, file_extension),
        VIREO_ABI_SIZE(clap_universal_plugin_id),
        VIREO_ABI_FIELD(clap_universal_plugin_id, abi),
        VIREO_ABI_FIELD(clap_universal_plugin_id, id),
        VIREO_ABI_SIZE(clap_host_posix_fd_support),
        VIREO_ABI_FIELD(clap_host_posix_fd_support, register_fd),
        VIREO_ABI_FIELD(clap_host_posix_fd_support, modify_fd),
        VIREO_ABI_FIELD(clap_host_posix_fd_support, unregister_fd),
        VIREO_ABI_SIZE(clap_plugin_posix_fd_support),
        VIREO_ABI_FIELD(clap_plugin_posix_fd_support, on_fd),
        VIREO_ABI_SIZE(clap_host_timer_support),
        VIREO_ABI_FIELD(clap_host_timer_support, register_timer),
        VIREO_ABI_FIELD(clap_host_timer_support, unregister_timer),
        VIREO_ABI_SIZE(clap_plugin_timer_support),
        VIREO_ABI_FIELD(clap_plugin_timer_support, on_timer),
        VIREO_ABI_SIZE(clap_host_thread_check),
        VIREO_ABI_FIELD(clap_host_thread_check, is_main_thread),
        VIREO_ABI_FIELD(clap_host_thread_check, is_audio_thread),
        VIREO_ABI_SIZE(clap_event_param_mod),
        VIREO_ABI_FIELD(clap_event_param_mod, header),
        VIREO_ABI_FIELD(clap_event_param_mod, param_id),
        VIREO_ABI_FIELD(clap_event_param_mod, cookie),
        VIREO_ABI_FIELD(clap_event_param_mod, note_id),
        VIREO_ABI_FIELD(clap_event_param_mod, port_index),
        VIREO_ABI_FIELD(clap_event_param_mod, channel),
        VIREO_ABI_FIELD(clap_event_param_mod, key),
        VIREO_ABI_FIELD(clap_event_param_mod, amount),
        VIREO_ABI_SIZE(clap_event_note_expression),
        VIREO_ABI_FIELD(clap_event_note_expression, header),
        VIREO_ABI_FIELD(clap_event_note_expression, expression_id),
        VIREO_ABI_FIELD(clap_event_note_expression, note_id),
        VIREO_ABI_FIELD(clap_event_note_expression, port_index),
        VIREO_ABI_FIELD(clap_event_note_expression, channel),
        VIREO_ABI_FIELD(clap_event_note_expression, key),
        VIREO_ABI_FIELD(clap_event_note_expression, value),
        VIREO_ABI_SIZE(clap_event_midi_sysex),
        VIREO_ABI_FIELD(clap_event_midi_sysex, header),
        VIREO_ABI_FIELD(clap_event_midi_sysex, port_index),
        VIREO_ABI_FIELD(clap_event_midi_sysex, buffer),
        VIREO_ABI_FIELD(clap_event_midi_sysex, size),
        VIREO_ABI_SIZE(clap_event_midi2),
        VIREO_ABI_FIELD(clap_event_midi2, header),
        VIREO_ABI_FIELD(clap_event_midi2, port_index),
        VIREO_ABI_FIELD(clap_event_midi2, data),
        VIREO_ABI_SIZE(clap_host_audio_ports),
        VIREO_ABI_FIELD(clap_host_audio_ports, is_rescan_flag_supported),
        VIREO_ABI_FIELD(clap_host_audio_ports, rescan),
        VIREO_ABI_SIZE(clap_plugin_audio_ports_config_info),
        VIREO_ABI_FIELD(clap_plugin_audio_ports_config_info, current_config),
        VIREO_ABI_FIELD(clap_plugin_audio_ports_config_info, get),
        VIREO_ABI_SIZE(clap_host_audio_ports_config),
        VIREO_ABI_FIELD(clap_host_audio_ports_config, rescan),
        VIREO_ABI_SIZE(clap_host_note_ports),
        VIREO_ABI_FIELD(clap_host_note_ports, supported_dialects),
        VIREO_ABI_FIELD(clap_host_note_ports, rescan),
        VIREO_ABI_SIZE(clap_host_tail),
        VIREO_ABI_FIELD(clap_host_tail, changed),
        VIREO_ABI_SIZE(clap_plugin_context_menu),
        VIREO_ABI_FIELD(clap_plugin_context_menu, populate),
        VIREO_ABI_FIELD(clap_plugin_context_menu, perform),
        VIREO_ABI_SIZE(clap_context_menu_builder),
        VIREO_ABI_FIELD(clap_context_menu_builder, ctx),
        VIREO_ABI_FIELD(clap_context_menu_builder, add_item),
        VIREO_ABI_FIELD(clap_context_menu_builder, supports),
        VIREO_ABI_SIZE(clap_context_menu_entry),
        VIREO_ABI_FIELD(clap_context_menu_entry, label),
        VIREO_ABI_FIELD(clap_context_menu_entry, is_enabled),
        VIREO_ABI_FIELD(clap_context_menu_entry, action_id),
        VIREO_ABI_SIZE(clap_context_menu_check_entry),
        VIREO_ABI_FIELD(clap_context_menu_check_entry, label),
        VIREO_ABI_FIELD(clap_context_menu_check_entry, is_enabled),
        VIREO_ABI_FIELD(clap_context_menu_check_entry, is_checked),
        VIREO_ABI_FIELD(clap_context_menu_check_entry, action_id),
        VIREO_ABI_SIZE(clap_context_menu_item_title),
        VIREO_ABI_FIELD(clap_context_menu_item_title, title),
        VIREO_ABI_FIELD(clap_context_menu_item_title, is_enabled),
        VIREO_ABI_SIZE(clap_context_menu_submenu),
        VIREO_ABI_FIELD(clap_context_menu_submenu, label),
        VIREO_ABI_FIELD(clap_context_menu_submenu, is_enabled),
        VIREO_ABI_SIZE(clap_preset_discovery_soundpack),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, flags),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, id),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, name),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, description),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, homepage_url),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, vendor),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, image_path),
        VIREO_ABI_FIELD(clap_preset_discovery_soundpack, release_timestamp),
        VIREO_ABI_SIZE(clap_project_location_element),
        VIREO_ABI_FIELD(clap_project_location_element, flags),
        VIREO_ABI_FIELD(clap_project_location_element, kind),
        VIREO_ABI_FIELD(clap_project_location_element, track_kind),
        VIREO_ABI_FIELD(clap_project_location_element, index),
        VIREO_ABI_FIELD(clap_project_location_element, id),
        VIREO_ABI_FIELD(clap_project_location_element, name),
        VIREO_ABI_FIELD(clap_project_location_element, color),
        VIREO_ABI_SIZE(clap_color),
        VIREO_ABI_FIELD(clap_color, alpha),
        VIREO_ABI_FIELD(clap_color, red),
        VIREO_ABI_FIELD(clap_color, green),
        VIREO_ABI_FIELD(clap_color, blue),
        VIREO_ABI_SIZE(clap_host_log),
        VIREO_ABI_FIELD(clap_host_log, log),
        VIREO_ABI_SIZE(clap_plugin_state_context),
        VIREO_ABI_FIELD(clap_plugin_state_context, save),
        VIREO_ABI_FIELD(clap_plugin_state_context, load),
        VIREO_ABI_SIZE(clap_plugin_render),
        VIREO_ABI_FIELD(clap_plugin_render, has_hard_realtime_requirement),
        VIREO_ABI_FIELD(clap_plugin_render, set),
        VIREO_ABI_SIZE(clap_plugin_remote_controls),
        VIREO_ABI_FIELD(clap_plugin_remote_controls, count),
        VIREO_ABI_FIELD(clap_plugin_remote_controls, get),
        VIREO_ABI_SIZE(clap_remote_controls_page),
        VIREO_ABI_FIELD(clap_remote_controls_page, section_name),
        VIREO_ABI_FIELD(clap_remote_controls_page, page_id),
        VIREO_ABI_FIELD(clap_remote_controls_page, page_name),
        VIREO_ABI_FIELD(clap_remote_controls_page, param_ids),
        VIREO_ABI_FIELD(clap_remote_controls_page, is_for_preset),
        VIREO_ABI_SIZE(clap_host_remote_controls),
        VIREO_ABI_FIELD(clap_host_remote_controls, changed),
        VIREO_ABI_FIELD(clap_host_remote_controls, suggest_page),
        VIREO_ABI_SIZE(clap_plugin_param_indication),
        VIREO_ABI_FIELD(clap_plugin_param_indication, set_mapping),
        VIREO_ABI_FIELD(clap_plugin_param_indication, set_automation),
    };
    // Returned by const reference, so callers share the single static table and can take the
    // addresses of its rows.
    return table;
}

// One expected constant, the code-side counterpart of one line of constants.txt. Whether text is
// null decides whether the published value is compared as a quoted string or as an integer.
struct ConstantValue {
    // The macro name as written, produced by stringizing. It is the lookup key matched against the
    // left side of each constants.txt line.
    const char* name;
    const char* text; // null for a number
    // The numeric value widened to int64_t. It is left at 0 for string constants and not read for
    // them.
    int64_t number;
};

// clang-format off
#define VIREO_CLAP_STRING(n) ConstantValue{#n, n, 0}
// The string form above stores the macro's value in text and leaves number at 0. This numeric form
// leaves text null and casts the value to int64_t, so signed, unsigned and enum constants all
// compare against the same 64-bit reading of the published text. A macro used with the wrong form
// is reported once the published value shows the other kind.
#define VIREO_CLAP_NUMBER(n) ConstantValue{#n, nullptr, static_cast<int64_t>(n)}
// clang-format on

const std::vector<ConstantValue>& declaredConstants() {
    // Like the layout table, this is built once and only ever read. The test keys its map by name
    // and keeps pointers to these rows, which depends on the vector staying in place. Order is
    // irrelevant to the comparison.
    static const std::vector<ConstantValue> table = {
        VIREO_CLAP_NUMBER(CLAP_CORE_EVENT_SPACE_ID),
        VIREO_CLAP_NUMBER(CLAP_EVENT_IS_LIVE),
        VIREO_CLAP_NUMBER(CLAP_EVENT_DONT_RECORD),
        VIREO_CLAP_NUMBER(CLAP_EVENT_NOTE_ON),
        VIREO_CLAP_NUMBER(CLAP_EVENT_NOTE_OFF),
        VIREO_CLAP_NUMBER(CLAP_EVENT_NOTE_CHOKE),
        VIREO_CLAP_NUMBER(CLAP_EVENT_NOTE_END),
        VIREO_CLAP_NUMBER(CLAP_EVENT_NOTE_EXPRESSION),
        VIREO_CLAP_NUMBER(CLAP_EVENT_PARAM_VALUE),
        VIREO_CLAP_NUMBER(CLAP_EVENT_PARAM_MOD),
        VIREO_CLAP_NUMBER(CLAP_EVENT_PARAM_GESTURE_BEGIN),
        VIREO_CLAP_NUMBER(CLAP_EVENT_PARAM_GESTURE_END),
        VIREO_CLAP_NUMBER(CLAP_EVENT_TRANSPORT),
        VIREO_CLAP_NUMBER(CLAP_EVENT_MIDI),
        VIREO_CLAP_NUMBER(CLAP_EVENT_MIDI_SYSEX),
        VIREO_CLAP_NUMBER(CLAP_EVENT_MIDI2),
        VIREO_CLAP_NUMBER(CLAP_NOTE_EXPRESSION_VOLUME),
        VIREO_CLAP_NUMBER(CLAP_NOTE_EXPRESSION_PAN),
        VIREO_CLAP_NUMBER(CLAP_NOTE_EXPRESSION_TUNING),
        VIREO_CLAP_NUMBER(CLAP_NOTE_EXPRESSION_VIBRATO),
        VIREO_CLAP_NUMBER(CLAP_NOTE_EXPRESSION_EXPRESSION),
        VIREO_CLAP_NUMBER(CLAP_NOTE_EXPRESSION_BRIGHTNESS),
        VIREO_CLAP_NUMBER(CLAP_NOTE_EXPRESSION_PRESSURE),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_HAS_TEMPO),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_HAS_BEATS_TIMELINE),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_HAS_SECONDS_TIMELINE),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_HAS_TIME_SIGNATURE),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_IS_PLAYING),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_IS_RECORDING),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_IS_LOOP_ACTIVE),
        VIREO_CLAP_NUMBER(CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL),
        VIREO_CLAP_NUMBER(CLAP_BEATTIME_FACTOR),
        VIREO_CLAP_NUMBER(CLAP_SECTIME_FACTOR),
        VIREO_CLAP_NUMBER(CLAP_INVALID_ID),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_INSTRUMENT),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_AUDIO_EFFECT),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_NOTE_EFFECT),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_NOTE_DETECTOR),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_ANALYZER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_SYNTHESIZER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_SAMPLER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_DRUM),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_DRUM_MACHINE),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_FILTER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_PHASER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_EQUALIZER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_DEESSER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_PHASE_VOCODER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_GRANULAR),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_FREQUENCY_SHIFTER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_PITCH_SHIFTER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_DISTORTION),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_COMPRESSOR),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_EXPANDER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_GATE),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_LIMITER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_FLANGER),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_CHORUS),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_DELAY),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_REVERB),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_TREMOLO),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_GLITCH),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_UTILITY),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_PITCH_CORRECTION),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_RESTORATION),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_MULTI_EFFECTS),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_MIXING),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_MASTERING),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_MONO),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_STEREO),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_SURROUND),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FEATURE_AMBISONIC),
        VIREO_CLAP_NUMBER(CLAP_PROCESS_ERROR),
        VIREO_CLAP_NUMBER(CLAP_PROCESS_CONTINUE),
        VIREO_CLAP_NUMBER(CLAP_PROCESS_CONTINUE_IF_NOT_QUIET),
        VIREO_CLAP_NUMBER(CLAP_PROCESS_TAIL),
        VIREO_CLAP_NUMBER(CLAP_PROCESS_SLEEP),
        VIREO_CLAP_NUMBER(CLAP_NAME_SIZE),
        VIREO_CLAP_NUMBER(CLAP_PATH_SIZE),
        VIREO_CLAP_NUMBER(CLAP_TIMESTAMP_UNKNOWN),
        VIREO_CLAP_STRING(CLAP_EXT_AMBISONIC),
        VIREO_CLAP_STRING(CLAP_EXT_AMBISONIC_COMPAT),
        VIREO_CLAP_STRING(CLAP_PORT_AMBISONIC),
        VIREO_CLAP_NUMBER(CLAP_AMBISONIC_ORDERING_FUMA),
        VIREO_CLAP_NUMBER(CLAP_AMBISONIC_ORDERING_ACN),
        VIREO_CLAP_NUMBER(CLAP_AMBISONIC_NORMALIZATION_MAXN),
        VIREO_CLAP_NUMBER(CLAP_AMBISONIC_NORMALIZATION_SN3D),
        VIREO_CLAP_NUMBER(CLAP_AMBISONIC_NORMALIZATION_N3D),
        VIREO_CLAP_NUMBER(CLAP_AMBISONIC_NORMALIZATION_SN2D),
        VIREO_CLAP_NUMBER(CLAP_AMBISONIC_NORMALIZATION_N2D),
        VIREO_CLAP_STRING(CLAP_EXT_AUDIO_PORTS_ACTIVATION),
        VIREO_CLAP_STRING(CLAP_EXT_AUDIO_PORTS_ACTIVATION_COMPAT),
        VIREO_CLAP_STRING(CLAP_EXT_AUDIO_PORTS_CONFIG),
        VIREO_CLAP_STRING(CLAP_EXT_AUDIO_PORTS_CONFIG_INFO),
        VIREO_CLAP_STRING(CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT),
        VIREO_CLAP_STRING(CLAP_EXT_AUDIO_PORTS),
        VIREO_CLAP_STRING(CLAP_PORT_MONO),
        VIREO_CLAP_STRING(CLAP_PORT_STEREO),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORT_IS_MAIN),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORT_SUPPORTS_64BITS),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORT_PREFERS_64BITS),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORTS_RESCAN_NAMES),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORTS_RESCAN_FLAGS),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR),
        VIREO_CLAP_NUMBER(CLAP_AUDIO_PORTS_RESCAN_LIST),
        VIREO_CLAP_STRING(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS),
        VIREO_CLAP_STRING(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT),
        VIREO_CLAP_STRING(CLAP_EXT_CONTEXT_MENU),
        VIREO_CLAP_STRING(CLAP_EXT_CONTEXT_MENU_COMPAT),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_TARGET_KIND_PARAM),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_ITEM_ENTRY),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_ITEM_SEPARATOR),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_ITEM_END_SUBMENU),
        VIREO_CLAP_NUMBER(CLAP_CONTEXT_MENU_ITEM_TITLE),
        VIREO_CLAP_STRING(CLAP_EXT_EVENT_REGISTRY),
        VIREO_CLAP_STRING(CLAP_EXT_GUI),
        VIREO_CLAP_STRING(CLAP_WINDOW_API_WIN32),
        VIREO_CLAP_STRING(CLAP_WINDOW_API_COCOA),
        VIREO_CLAP_STRING(CLAP_WINDOW_API_X11),
        VIREO_CLAP_STRING(CLAP_WINDOW_API_WAYLAND),
        VIREO_CLAP_STRING(CLAP_EXT_LATENCY),
        VIREO_CLAP_STRING(CLAP_EXT_LOG),
        VIREO_CLAP_NUMBER(CLAP_LOG_DEBUG),
        VIREO_CLAP_NUMBER(CLAP_LOG_INFO),
        VIREO_CLAP_NUMBER(CLAP_LOG_WARNING),
        VIREO_CLAP_NUMBER(CLAP_LOG_ERROR),
        VIREO_CLAP_NUMBER(CLAP_LOG_FATAL),
        VIREO_CLAP_NUMBER(CLAP_LOG_HOST_MISBEHAVING),
        VIREO_CLAP_NUMBER(CLAP_LOG_PLUGIN_MISBEHAVING),
        VIREO_CLAP_STRING(CLAP_EXT_NOTE_NAME),
        VIREO_CLAP_STRING(CLAP_EXT_NOTE_PORTS),
        VIREO_CLAP_NUMBER(CLAP_NOTE_DIALECT_CLAP),
        VIREO_CLAP_NUMBER(CLAP_NOTE_DIALECT_MIDI),
        VIREO_CLAP_NUMBER(CLAP_NOTE_DIALECT_MIDI_MPE),
        VIREO_CLAP_NUMBER(CLAP_NOTE_DIALECT_MIDI2),
        VIREO_CLAP_NUMBER(CLAP_NOTE_PORTS_RESCAN_ALL),
        VIREO_CLAP_NUMBER(CLAP_NOTE_PORTS_RESCAN_NAMES),
        VIREO_CLAP_STRING(CLAP_EXT_PARAM_INDICATION),
        VIREO_CLAP_STRING(CLAP_EXT_PARAM_INDICATION_COMPAT),
        VIREO_CLAP_NUMBER(CLAP_PARAM_INDICATION_AUTOMATION_NONE),
        VIREO_CLAP_NUMBER(CLAP_PARAM_INDICATION_AUTOMATION_PRESENT),
        VIREO_CLAP_NUMBER(CLAP_PARAM_INDICATION_AUTOMATION_PLAYING),
        VIREO_CLAP_NUMBER(CLAP_PARAM_INDICATION_AUTOMATION_RECORDING),
        VIREO_CLAP_NUMBER(CLAP_PARAM_INDICATION_AUTOMATION_OVERRIDING),
        VIREO_CLAP_STRING(CLAP_EXT_PARAMS),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_STEPPED),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_PERIODIC),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_HIDDEN),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_READONLY),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_BYPASS),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_AUTOMATABLE),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_AUTOMATABLE_PER_KEY),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_AUTOMATABLE_PER_PORT),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_MODULATABLE),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_MODULATABLE_PER_KEY),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_MODULATABLE_PER_PORT),
        VIREO_CLAP_NUMBER(CLAP_PARAM_REQUIRES_PROCESS),
        VIREO_CLAP_NUMBER(CLAP_PARAM_IS_ENUM),
        VIREO_CLAP_NUMBER(CLAP_PARAM_RESCAN_VALUES),
        VIREO_CLAP_NUMBER(CLAP_PARAM_RESCAN_TEXT),
        VIREO_CLAP_NUMBER(CLAP_PARAM_RESCAN_INFO),
        VIREO_CLAP_NUMBER(CLAP_PARAM_RESCAN_ALL),
        VIREO_CLAP_NUMBER(CLAP_PARAM_CLEAR_ALL),
        VIREO_CLAP_NUMBER(CLAP_PARAM_CLEAR_AUTOMATIONS),
        VIREO_CLAP_NUMBER(CLAP_PARAM_CLEAR_MODULATIONS),
        VIREO_CLAP_STRING(CLAP_EXT_POSIX_FD_SUPPORT),
        VIREO_CLAP_NUMBER(CLAP_POSIX_FD_READ),
        VIREO_CLAP_NUMBER(CLAP_POSIX_FD_WRITE),
        VIREO_CLAP_NUMBER(CLAP_POSIX_FD_ERROR),
        VIREO_CLAP_STRING(CLAP_EXT_PRESET_LOAD),
        VIREO_CLAP_STRING(CLAP_EXT_PRESET_LOAD_COMPAT),
        VIREO_CLAP_STRING(CLAP_EXT_REMOTE_CONTROLS),
        VIREO_CLAP_STRING(CLAP_EXT_REMOTE_CONTROLS_COMPAT),
        VIREO_CLAP_STRING(CLAP_EXT_RENDER),
        VIREO_CLAP_NUMBER(CLAP_RENDER_REALTIME),
        VIREO_CLAP_NUMBER(CLAP_RENDER_OFFLINE),
        VIREO_CLAP_STRING(CLAP_EXT_STATE_CONTEXT),
        VIREO_CLAP_NUMBER(CLAP_STATE_CONTEXT_FOR_PRESET),
        VIREO_CLAP_NUMBER(CLAP_STATE_CONTEXT_FOR_DUPLICATE),
        VIREO_CLAP_NUMBER(CLAP_STATE_CONTEXT_FOR_PROJECT),
        VIREO_CLAP_STRING(CLAP_EXT_STATE),
        VIREO_CLAP_STRING(CLAP_EXT_SURROUND),
        VIREO_CLAP_STRING(CLAP_EXT_SURROUND_COMPAT),
        VIREO_CLAP_STRING(CLAP_PORT_SURROUND),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_FL),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_FR),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_FC),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_LFE),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_BL),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_BR),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_FLC),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_FRC),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_BC),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_SL),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_SR),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TC),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TFL),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TFC),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TFR),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TBL),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TBC),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TBR),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TSL),
        VIREO_CLAP_NUMBER(CLAP_SURROUND_TSR),
        VIREO_CLAP_STRING(CLAP_EXT_TAIL),
        VIREO_CLAP_STRING(CLAP_EXT_THREAD_CHECK),
        VIREO_CLAP_STRING(CLAP_EXT_THREAD_POOL),
        VIREO_CLAP_STRING(CLAP_EXT_TIMER_SUPPORT),
        VIREO_CLAP_STRING(CLAP_EXT_TRACK_INFO),
        VIREO_CLAP_STRING(CLAP_EXT_TRACK_INFO_COMPAT),
        VIREO_CLAP_NUMBER(CLAP_TRACK_INFO_HAS_TRACK_NAME),
        VIREO_CLAP_NUMBER(CLAP_TRACK_INFO_HAS_TRACK_COLOR),
        VIREO_CLAP_NUMBER(CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL),
        VIREO_CLAP_NUMBER(CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK),
        VIREO_CLAP_NUMBER(CLAP_TRACK_INFO_IS_FOR_BUS),
        VIREO_CLAP_NUMBER(CLAP_TRACK_INFO_IS_FOR_MASTER),
        VIREO_CLAP_STRING(CLAP_EXT_VOICE_INFO),
        VIREO_CLAP_NUMBER(CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES),
        VIREO_CLAP_STRING(CLAP_PLUGIN_FACTORY_ID),
        VIREO_CLAP_STRING(CLAP_PRESET_DISCOVERY_FACTORY_ID),
        VIREO_CLAP_STRING(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT),
        VIREO_CLAP_NUMBER(CLAP_PRESET_DISCOVERY_LOCATION_FILE),
        VIREO_CLAP_NUMBER(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN),
        VIREO_CLAP_NUMBER(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT),
        VIREO_CLAP_NUMBER(CLAP_PRESET_DISCOVERY_IS_USER_CONTENT),
        VIREO_CLAP_NUMBER(CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT),
        VIREO_CLAP_NUMBER(CLAP_PRESET_DISCOVERY_IS_FAVORITE),
        VIREO_CLAP_STRING(CLAP_EXT_EXTENSIBLE_AUDIO_PORTS),
        VIREO_CLAP_STRING(CLAP_EXT_GAIN_ADJUSTMENT_METERING),
        VIREO_CLAP_STRING(CLAP_EXT_MINI_CURVE_DISPLAY),
        VIREO_CLAP_NUMBER(CLAP_MINI_CURVE_DISPLAY_CURVE_CHANGED),
        VIREO_CLAP_NUMBER(CLAP_MINI_CURVE_DISPLAY_AXIS_NAME_CHANGED),
        VIREO_CLAP_STRING(CLAP_EXT_PROJECT_LOCATION),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_PROJECT),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_TRACK_GROUP),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_TRACK),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_DEVICE),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_NESTED_DEVICE_CHAIN),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_INSTUMENT_TRACK),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_AUDIO_TRACK),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_HYBRID_TRACK),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_RETURN_TRACK),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_MASTER_TRACK),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_HAS_INDEX),
        VIREO_CLAP_NUMBER(CLAP_PROJECT_LOCATION_HAS_COLOR),
        VIREO_CLAP_STRING(CLAP_EXT_RESOURCE_DIRECTORY),
        VIREO_CLAP_STRING(CLAP_EXT_SCRATCH_MEMORY),
        VIREO_CLAP_STRING(CLAP_EXT_TRANSPORT_CONTROL),
        VIREO_CLAP_STRING(CLAP_EXT_TRIGGERS),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_IS_AUTOMATABLE_PER_NOTE_ID),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_IS_AUTOMATABLE_PER_KEY),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_IS_AUTOMATABLE_PER_CHANNEL),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_IS_AUTOMATABLE_PER_PORT),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_RESCAN_INFO),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_RESCAN_ALL),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_CLEAR_ALL),
        VIREO_CLAP_NUMBER(CLAP_TRIGGER_CLEAR_AUTOMATIONS),
        VIREO_CLAP_STRING(CLAP_EXT_TUNING),
        VIREO_CLAP_STRING(CLAP_EXT_UNDO),
        VIREO_CLAP_STRING(CLAP_EXT_UNDO_CONTEXT),
        VIREO_CLAP_STRING(CLAP_EXT_UNDO_DELTA),
        VIREO_CLAP_STRING(CLAP_PLUGIN_INVALIDATION_FACTORY_ID),
        VIREO_CLAP_STRING(CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID),
    };
    // Shared by const reference, so the pointers the constants test takes remain valid.
    return table;
}

// Reads a text file into a vector with one string per line. A file that cannot be opened yields an
// empty vector, and callers use that as their "cannot read" signal. A final newline does not
// produce an extra empty element, because getline fails once nothing is left after it.
std::vector<std::string> readLines(const std::string& path) {
    // No error is raised on failure to open. The loop below simply reads nothing.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A trailing carriage return is removed, so a table saved with CRLF endings compares equal
        // to one saved with LF. For example, the header "struct,field,offset,size\r" becomes
        // exactly the string the layout test expects.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are kept here and skipped by the callers. This keeps the index of each
        // element equal to its file line number minus one, which the error messages rely on.
        lines.push_back(line);
    }
    return lines;
}

// Splits on every separator and keeps empty pieces, so the number of parts is always the separator
// count plus one. For example, "a,,b" gives {"a", "", "b"}, and a string with no separator gives a
// single part equal to the input.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Each pass takes the text between start and the next separator, then moves start just past
    // that separator. For example, with "a,b,c" the first pass finds pos 1 and pushes "a", and the
    // second finds pos 3 and pushes "b".
    for (size_t pos; (pos = s.find(sep, start)) != std::string::npos; start = pos + 1)
        parts.push_back(s.substr(start, pos - start));
    // The remainder after the last separator is always pushed. It is empty when the input ends
    // with a separator, which is how a trailing empty column is counted.
    parts.push_back(s.substr(start));
    return parts;
}

// Removes leading and trailing spaces and tabs only. Other whitespace, such as a carriage return,
// is not touched here; readLines has already removed that.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    // A line made only of spaces and tabs, or an empty one, becomes empty. Callers treat that as a
    // line to skip.
    if (b == std::string::npos) return {};
    // The kept length runs from the first to the last non-blank character inclusive. For example,
    // in "  AB  " b is 2 and the last non-blank index is 3, so the length is 3 - 2 + 1 = 2, giving
    // "AB".
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

// Compares every record size and field offset in the compiled declaration with abi.csv in both
// directions. A row in the file that the table lacks fails, and a table entry that the file lacks
// fails. On a platform whose layout differs from the one the file describes, this test reports the
// differences.
TEST(ClapAbi, EveryRecordAndFieldMatchesThePublishedLayout) {
    const auto lines = readLines(kClapDir + "abi.csv");
    // Needing more than one line covers both a missing file, which reads as empty, and a file
    // holding only its header.
    ASSERT_GT(lines.size(), 1u) << "cannot read " << kClapDir << "abi.csv";
    // The exact header guards against a file whose columns are in another order. With a different
    // order, the numeric comparisons below would silently compare the wrong columns.
    ASSERT_EQ(lines[0], "struct,field,offset,size");

    // Keys are "record,field" strings, for example "clap_host,name" or "clap_host,(sizeof)", the
    // same shape as the first two CSV columns joined by a comma.
    std::map<std::string, const FieldLayout*> known;
    for (const auto& f : declaredLayouts()) {
        const std::string key = std::string(f.record) + "," + f.field;
        // emplace leaves the first entry in place and returns false for a repeated key. A
        // duplicate is therefore reported, and only its first occurrence is checked against the
        // file.
        EXPECT_TRUE(known.emplace(key, &f).second) << "table lists " << key << " twice";
    }

    // Collects every key matched in the file, so the reverse check below can find table entries
    // that abi.csv never mentions.
    std::set<std::string> seen;
    // Starts at index 1 to skip the header that was checked above.
    for (size_t i = 1; i < lines.size(); ++i) {
        // Blank lines, such as a trailing empty line, are skipped rather than reported as
        // malformed.
        if (lines[i].empty()) continue;
        const auto cells = split(lines[i], ',');
        ASSERT_EQ(cells.size(), 4u) << "malformed row " << i + 1 << ": " << lines[i];
        const std::string key = cells[0] + "," + cells[1];
        const auto it = known.find(key);
        if (it == known.end()) {
            // An unknown row is a failure, but the loop continues, so a single run lists every
            // uncovered row.
            ADD_FAILURE() << "abi.csv row not covered by this test: " << key;
            continue;
        }
        seen.insert(key);
        // stoull parses the decimal offset column. Non-numeric text makes it throw, and the test
        // framework reports that as a failure of this test.
        EXPECT_EQ(it->second->offset, std::stoull(cells[2])) << "offset of " << key;
        EXPECT_EQ(it->second->size, std::stoull(cells[3])) << "size of " << key;
    }
    // The reverse direction: any key built from the table that no CSV row matched is reported.
    // Together with the forward loop, this keeps the table and the file covering the same set.
    for (const auto& [key, layout] : known)
        EXPECT_TRUE(seen.count(key)) << key << " is checked here but missing from abi.csv";
}

// Checks each constant's value against constants.txt, treating quoted values as strings and the
// rest as integers, plus two special lines for the version and the entry symbol. As with the
// layouts, extra names on either side fail.
TEST(ClapAbi, EveryConstantMatchesThePublishedValue) {
    const auto lines = readLines(kClapDir + "constants.txt");
    // An unreadable file reads as empty and stops the test here.
    ASSERT_FALSE(lines.empty()) << "cannot read " << kClapDir << "constants.txt";

    std::map<std::string, const ConstantValue*> known;
    // Unlike the layout table, a name listed twice is not reported. emplace keeps its first row.
    for (const auto& c : declaredConstants())
        known.emplace(c.name, &c);

    std::set<std::string> seen;
    // These two lines are handled outside the map because they are not plain macro values. Both
    // flags must end up true, so removing either line from constants.txt fails the test.
    bool sawVersion = false, sawEntry = false;
    for (const auto& raw : lines) {
        const std::string line = trim(raw);
        // Lines are trimmed first, so an indented comment starting with '#' is also skipped.
        if (line.empty() || line[0] == '#') continue;
        // The split is at the first '=' only, so the value part may itself contain '='. For
        // example, "CLAP_NAME_SIZE = 256" gives name "CLAP_NAME_SIZE" and value "256" once both
        // sides are trimmed.
        const size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << "malformed line: " << line;
        const std::string name = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));

        // The version is a struct, not a single macro value, so it is rendered as
        // "major.minor.revision" and compared as text. For example, {1, 2, 3} would render as
        // "1.2.3".
        if (name == "CLAP_VERSION") {
            sawVersion = true;
            const std::string declared = std::to_string(CLAP_VERSION.major) + "." +
                                         std::to_string(CLAP_VERSION.minor) + "." +
                                         std::to_string(CLAP_VERSION.revision);
            EXPECT_EQ(declared, value);
            continue;
        }
        // This line carries the exported symbol's name rather than a macro, so it is matched by
        // this literal key instead of through the table.
        if (name == "entry symbol") {
            // The exported record's name and type come from the declaration itself.
            sawEntry = true;
            // Compile-time check that the exported object is a const clap_plugin_entry_t. Any
            // other declared type fails the build instead of this test.
            static_assert(std::is_same_v<decltype(clap_entry), const clap_plugin_entry_t>);
            // rfind with a start position of 0 succeeds only at the beginning, so this requires
            // the value to start with the quoted symbol name. Anything after the closing quote is
            // not checked.
            EXPECT_EQ(value.rfind("\"clap_entry\"", 0), 0u) << value;
            continue;
        }

        const auto it = known.find(name);
        if (it == known.end()) {
            // As with abi.csv, an uncovered name is reported and the loop goes on, so one run
            // lists them all.
            ADD_FAILURE() << "constants.txt entry not covered by this test: " << name;
            continue;
        }
        seen.insert(name);
        const ConstantValue& c = *it->second;
        // A value counts as a string when it starts with a quote and is at least two characters
        // long. The comparison then drops its first and last characters.
        if (value.size() >= 2 && value.front() == '"') {
            // ASSERT stops the test on a kind mismatch, because reading text through a null
            // pointer below would be undefined.
            ASSERT_NE(c.text, nullptr) << name << " is declared as a number";
            EXPECT_EQ(std::string(c.text), value.substr(1, value.size() - 2)) << name;
        } else {
            // A declared string whose published value is unquoted is reported here, before any
            // number parsing is attempted.
            ASSERT_EQ(c.text, nullptr) << name << " is declared as a string";
            // stoll reads the published text in base 10 and compares it with the widened declared
            // value. Text with no leading digits makes it throw, which the framework reports as a
            // failure.
            EXPECT_EQ(c.number, std::stoll(value)) << name;
        }
    }
    EXPECT_TRUE(sawVersion);
    EXPECT_TRUE(sawEntry);
    // The reverse check: every declared constant must appear in constants.txt. This also covers
    // names whose only line was skipped as a comment.
    for (const auto& [name, c] : known)
        EXPECT_TRUE(seen.count(name)) << name << " missing from constants.txt";
}

// Compares the tables kept in the source tree with freshly regenerated copies, line by line. That
// way the tests above cannot pass against stale data.
TEST(ClapAbi, TheKeptTablesEqualTheRegeneratedOnes) {
    const char* const tables[] = {"abi.csv", "constants.txt"};
    std::ifstream probe(kUpstreamClapDir + tables[0]);
    // Only the first table is probed. When the regenerated directory is absent, the test is marked
    // skipped rather than failed, so a checkout without it still passes.
    if (!probe) GTEST_SKIP() << "no regenerated tables beside this checkout (" << kUpstreamClapDir << ")";
    for (const char* table : tables) {
        const auto kept = readLines(kClapDir + table);
        const auto upstream = readLines(kUpstreamClapDir + table);
        // An empty kept table would match an empty regenerated one, so an unreadable kept file is
        // rejected explicitly.
        ASSERT_FALSE(kept.empty()) << "cannot read " << kClapDir << table;
        // The four-iterator form of mismatch stops at the end of the shorter range. A kept file
        // that is a strict prefix of the regenerated one, or the reverse, leaves exactly one
        // iterator short of its end and is caught below.
        const auto [k, u] = std::mismatch(kept.begin(), kept.end(), upstream.begin(), upstream.end());
        EXPECT_TRUE(k == kept.end() && u == upstream.end())
            << table << " differs from " << kUpstreamClapDir << " at line " << (k - kept.begin()) + 1
            << ": kept '" << (k != kept.end() ? *k : "(end)") << "', regenerated '"
            << (u != upstream.end() ? *u : "(end)") << "'";
    }
}

// Expects the compiled version and 1.0.0 to be accepted and 0.19.0 to be rejected, whatever the
// minor and revision numbers are.
TEST(ClapAbi, VersionCompatibilityFollowsTheMajorNumber) {
    EXPECT_TRUE(clap_version_is_compatible(CLAP_VERSION));
    EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 0, 0}));
    EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 19, 0}));
}

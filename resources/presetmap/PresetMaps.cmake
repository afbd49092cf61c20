# Preset maps: readable sources in this folder, compiled at build time by a small tool into the binary
# maps that are embedded as named resources (see presets/PresetMap.h).
#
#   vireo_preset_map(<output variable> <source.txt>)
# sets the variable to the compiled map's path, for vireo_embed_resources(... FILE ${var}).
# When cross-compiling, the tool runs through CMAKE_CROSSCOMPILING_EMULATOR.

set(VIREO_PRESETMAP_DIR "${CMAKE_CURRENT_LIST_DIR}")
add_executable(vireo-presetmap ${CMAKE_CURRENT_LIST_DIR}/PresetMapCompiler.cpp)

function(vireo_preset_map out_var source)
    get_filename_component(_name "${source}" NAME_WE)
    get_filename_component(_source "${source}" ABSOLUTE BASE_DIR "${VIREO_PRESETMAP_DIR}")
    set(_out "${CMAKE_BINARY_DIR}/generated/presetmaps/${_name}.mvpresetmap")
    add_custom_command(OUTPUT "${_out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated/presetmaps"
        COMMAND vireo-presetmap "${_source}" "${_out}"
        DEPENDS vireo-presetmap "${_source}"
        COMMENT "Compiling preset map ${_name}"
        VERBATIM)
    set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

vireo_preset_map(VIREO_PRESETMAP_MVE2_1 PresetMap_MVe2_1.txt)

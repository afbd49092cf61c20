# The editor's artwork: readable drawing sources in resources/artwork (tools/artwork/ArtworkBook.h
# describes them), drawn at build time by tools/vireo-artwork through the toolkit's canvas at 1× and 2×.
# resources/artwork/manifest.txt lists the image names; it is read here at configure time (a change
# re-runs CMake) and by the tool. Sets VIREO_ARTWORK_RESOURCES to the NAME/FILE arguments for
# vireo_embed_resources: "CurvePeak" is embedded as CURVEPEAK (CurvePeak.png) and CURVEPEAK_2X
# (CurvePeak_2x.png); a "2x-only" entry as the 2× resource alone. When cross-compiling, the tool runs
# through CMAKE_CROSSCOMPILING_EMULATOR.
#
# The toolkit's sources are compiled once, as objects (vireo_gui_objects), shared by the tool's own copy
# of the toolkit (vireo_artwork_gui) and the project's toolkit library (vireo_gui): the project's toolkit
# library links the platform library, which links the resources this tool makes, so the tool cannot link it.

set(_artwork_dir "${PROJECT_SOURCE_DIR}/resources/artwork")
set(_artwork_manifest "${_artwork_dir}/manifest.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_artwork_manifest}")
file(GLOB _artwork_sources CONFIGURE_DEPENDS "${_artwork_dir}/*.art")

file(GLOB _artwork_gui CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/gui/*.cpp")
add_library(vireo_gui_objects OBJECT ${_artwork_gui})
target_include_directories(vireo_gui_objects PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(vireo_gui_objects PUBLIC vireo_base ZLIB::ZLIB)
add_library(vireo_artwork_gui STATIC $<TARGET_OBJECTS:vireo_gui_objects>)
target_link_libraries(vireo_artwork_gui PUBLIC vireo_gui_objects)

add_executable(vireo-artwork ${PROJECT_SOURCE_DIR}/tools/vireo-artwork.cpp
    ${PROJECT_SOURCE_DIR}/tools/artwork/ArtworkBook.cpp)
target_link_libraries(vireo-artwork PRIVATE vireo_artwork_gui)

# The same drawing code against the project's toolkit, for the tests.
add_library(vireo_artwork STATIC ${PROJECT_SOURCE_DIR}/tools/artwork/ArtworkBook.cpp)
target_include_directories(vireo_artwork PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vireo_artwork PUBLIC vireo_gui)

set(_artwork_out "${CMAKE_BINARY_DIR}/generated/artwork")
file(STRINGS "${_artwork_manifest}" _artwork_lines ENCODING UTF-8)
set(_artwork_files "")
set(VIREO_ARTWORK_RESOURCES "")
foreach(_line IN LISTS _artwork_lines)
    string(REGEX REPLACE "//.*$" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
        continue()
    endif()
    if(NOT _line MATCHES "^([A-Za-z0-9_-]+)([ \t]+2x-only)?$")
        message(FATAL_ERROR "resources/artwork/manifest.txt: bad line '${_line}'")
    endif()
    set(_name "${CMAKE_MATCH_1}")
    string(TOUPPER "${_name}" _resource)
    if(NOT CMAKE_MATCH_2)
        list(APPEND _artwork_files "${_artwork_out}/${_name}.png")
        list(APPEND VIREO_ARTWORK_RESOURCES NAME "${_resource}" FILE "${_artwork_out}/${_name}.png")
    endif()
    list(APPEND _artwork_files "${_artwork_out}/${_name}_2x.png")
    list(APPEND VIREO_ARTWORK_RESOURCES NAME "${_resource}_2X" FILE "${_artwork_out}/${_name}_2x.png")
endforeach()

add_custom_command(OUTPUT ${_artwork_files}
    COMMAND vireo-artwork "${_artwork_dir}" "${_artwork_out}"
    DEPENDS vireo-artwork "${_artwork_manifest}" ${_artwork_sources}
    COMMENT "Drawing the artwork"
    VERBATIM)
add_custom_target(vireo_artwork_images DEPENDS ${_artwork_files})

# Every image at 2× on one sheet, for review: cmake --build <dir> --target vireo-artwork-sheet
add_custom_target(vireo-artwork-sheet
    COMMAND vireo-artwork --sheet "${_artwork_dir}" "${CMAKE_BINARY_DIR}/artwork-sheet.png"
    DEPENDS vireo-artwork "${_artwork_manifest}" ${_artwork_sources}
    BYPRODUCTS "${CMAKE_BINARY_DIR}/artwork-sheet.png"
    COMMENT "Drawing the artwork sheet ${CMAKE_BINARY_DIR}/artwork-sheet.png"
    VERBATIM)

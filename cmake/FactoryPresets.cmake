# Factory content: readable sources in resources/factory (presets in the text form), packed at build time
# by tools/vireo-factorypack into the container the library embeds as "WindowsSetupDocs"
# (presets/FactoryPresets.h). Sets VIREO_FACTORY_CONTAINER to the packed file's path, for
# vireo_embed_resources(... FILE ${VIREO_FACTORY_CONTAINER}). When cross-compiling, the tool runs through
# CMAKE_CROSSCOMPILING_EMULATOR.

add_executable(vireo-factorypack ${PROJECT_SOURCE_DIR}/tools/vireo-factorypack.cpp
    ${PROJECT_SOURCE_DIR}/presets/FactoryContainer.cpp)
target_include_directories(vireo-factorypack PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(vireo-factorypack PRIVATE ZLIB::ZLIB)

set(_factory_sources_dir "${PROJECT_SOURCE_DIR}/resources/factory")
file(GLOB_RECURSE _factory_sources CONFIGURE_DEPENDS "${_factory_sources_dir}/*")
set(VIREO_FACTORY_CONTAINER "${CMAKE_BINARY_DIR}/generated/factory/FactoryContent.bin")
add_custom_command(OUTPUT "${VIREO_FACTORY_CONTAINER}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated/factory"
    COMMAND vireo-factorypack "${VIREO_FACTORY_CONTAINER}" "${_factory_sources_dir}"
    DEPENDS vireo-factorypack ${_factory_sources}
    COMMENT "Packing the factory content"
    VERBATIM)

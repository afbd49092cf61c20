# vireo_add_library(<name> <folder> DEPS <targets...>)
# A static library of every .cpp directly in <folder>; headers are included from the project root
# ("base/Property.h"). A folder without sources yet gives an interface library.
function(vireo_add_library name folder)
    cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(FILTER _src EXCLUDE REGEX "ClapExport\\.cpp$")
    if(_src)
        add_library(${name} STATIC ${_src})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} PUBLIC ${A_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
endfunction()

# vireo_add_tests(<folder> DEPS <targets...> [DISPLAY <gtest filter>])
# One GoogleTest executable "<folder>_tests" of every .cpp in tests/<folder>; each test case is a CTest test.
# The test cases DISPLAY selects ("*" for all) share the X display's pointer, keyboard and screen: they hold
# the CTest resource lock "x11display", so that parallel ctest runs them one at a time, and the label
# "display", so that the sanitizer stage can leave them out.
function(vireo_add_tests folder)
    cmake_parse_arguments(A "" "DISPLAY" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
    if(NOT _src)
        return()
    endif()
    string(REPLACE "/" "_" _name "${folder}_tests")
    # TestHome.cpp points the per-user folders into the build tree for every test executable. On Windows
    # the folders and the registry are those of the Wine prefix, which scripts/windows.sh makes afresh.
    if(NOT WIN32)
        list(APPEND _src ${PROJECT_SOURCE_DIR}/tests/support/home/TestHome.cpp)
    endif()
    add_executable(${_name} ${_src})
    target_link_libraries(${_name} PRIVATE ${A_DEPS} vireo_test_support GTest::gtest_main GTest::gmock)
    target_compile_definitions(${_name} PRIVATE
        VIREO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VIREO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    set(_env ENVIRONMENT "VIREO_PLUGIN=$<TARGET_FILE:vireo_clap>")
    if(NOT A_DISPLAY)
        gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${_env})
    elseif(A_DISPLAY STREQUAL "*")
        gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES ${_env} RESOURCE_LOCK x11display LABELS display)
    else()
        gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${A_DISPLAY}"
            PROPERTIES ${_env} RESOURCE_LOCK x11display LABELS display)
        gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-${A_DISPLAY}"
            PROPERTIES ${_env})
    endif()
endfunction()

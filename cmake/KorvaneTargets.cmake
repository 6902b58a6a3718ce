# Helpers for the project's own targets: warnings, sanitizers and folder-based sources.

add_library(korvane_options INTERFACE)
target_compile_options(korvane_options INTERFACE -Wall -Wextra)
# Our own code carries debug information in Release too, for backtraces; -g changes no generated code.
# JUCE's modules go without it: it would swell their largest compiles for frames that are not ours.
target_compile_options(korvane_options INTERFACE $<$<CONFIG:Release>:-g>)
# The sanitizer trees check, they are not measured: our code in them stays at -O2, which finds the same
# faults and, under AddressSanitizer, compiles a quarter to two fifths faster than -O3.
if(KORVANE_ASAN OR KORVANE_TSAN)
    target_compile_options(korvane_options INTERFACE -O2)
endif()
if(KORVANE_ASAN)
    target_compile_options(korvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined)
    target_link_options(korvane_options INTERFACE -fsanitize=address,undefined)
endif()
if(KORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KORVANE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
    endif()
    target_compile_options(korvane_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                     -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(korvane_options INTERFACE -fsanitize=address,undefined)
endif()
if(KORVANE_TSAN)
    target_compile_options(korvane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(korvane_options INTERFACE -fsanitize=thread)
endif()

# korvane_add_library(name FOLDERS dir... [JUCE juce-library] [LINKS target...] [OPTIONS compile-option...])
# The JUCE library is korvane_juce unless given (the recognition library takes korvane_juce_core).
function(korvane_add_library name)
    cmake_parse_arguments(ARG "" "JUCE" "FOLDERS;LINKS;OPTIONS" ${ARGN})
    if(NOT ARG_JUCE)
        set(ARG_JUCE korvane_juce)
    endif()
    set(sources)
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
        list(APPEND sources ${found})
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
    # A program's entry point (Main.cpp) belongs to its executable, not to the library beside it.
    list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(cpp_sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_JUCE} korvane_options ${ARG_LINKS})
        target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
    else()
        # A layer with no code yet still links its dependencies for the layers above it.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_JUCE} korvane_options ${ARG_LINKS})
    endif()
endfunction()

# korvane_add_test(name FOLDER dir LINKS target... [LABELS label...]): one gtest executable for one library's tests.
function(korvane_add_test name)
    cmake_parse_arguments(ARG "" "FOLDER" "LINKS;LABELS" ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp)
    if(NOT found)
        return()
    endif()
    add_executable(${name} ${found})
    target_link_libraries(${name} PRIVATE korvane_test_support ${ARG_LINKS} GTest::gtest GTest::gmock)
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 TEST_LIST ${name}_TESTS)
    # The labels are set once the tests are discovered: through the discovery's properties a list of
    # them would arrive split.
    if(ARG_LABELS)
        set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
        file(WRITE ${labels_file} "if(${name}_TESTS)\n"
                                  "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
                                  "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    endif()
    # Tests that start JACK servers of their own, or look for any running one, run one at a time: JACK
    # servers and clients started side by side on a busy machine fail to open now and then.
    set(jack_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_jack.cmake)
    file(WRITE ${jack_file} "foreach(test IN LISTS ${name}_TESTS)\n"
                            "    if(test MATCHES \"Jack\")\n"
                            "        set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK jack)\n"
                            "    endif()\n"
                            "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${jack_file})
endfunction()

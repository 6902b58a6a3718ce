# The UI's packed resource archive: a host tool draws the warning picture, converts DejaVu faces into
# JUCE typefaces, zips them with the SVG skins and writes the zip as a C++ source compiled into the UI
# library. korvane_add_packed_resources(target SKINS folder) adds that source to target.

set(KORVANE_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu TrueType fonts")
set(KORVANE_DEJAVU_FONTS DejaVuSansCondensed-Bold.ttf DejaVuSans.ttf DejaVuSerifCondensed-Bold.ttf DejaVuSansMono-Bold.ttf)

add_executable(korvane_pack_resources ${PROJECT_SOURCE_DIR}/tools/resources/korvane_pack_resources.cpp)
target_link_libraries(korvane_pack_resources PRIVATE korvane_juce korvane_options)

function(korvane_add_packed_resources target)
    cmake_parse_arguments(ARG "" "SKINS" "" ${ARGN})
    set(fonts)
    foreach(font IN LISTS KORVANE_DEJAVU_FONTS)
        if(NOT EXISTS ${KORVANE_DEJAVU_DIR}/${font})
            message(FATAL_ERROR "${KORVANE_DEJAVU_DIR}/${font} is missing: install fonts-dejavu-core "
                                "or set KORVANE_DEJAVU_DIR")
        endif()
        list(APPEND fonts ${KORVANE_DEJAVU_DIR}/${font})
    endforeach()
    file(GLOB skins CONFIGURE_DEPENDS ${ARG_SKINS}/*.svg)

    set(out ${CMAKE_CURRENT_BINARY_DIR}/resources)
    add_custom_command(
        OUTPUT ${out}/KorvaneResources.zip ${out}/PackedArchive.cpp
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        # In sanitizer builds the tool is instrumented too; JUCE's singletons outlive its leak check.
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:korvane_pack_resources> ${ARG_SKINS} ${KORVANE_DEJAVU_DIR}
                ${out}/KorvaneResources.zip ${out}/PackedArchive.cpp
        DEPENDS korvane_pack_resources ${skins} ${fonts}
        COMMENT "Packing the UI resource archive"
        VERBATIM)
    target_sources(${target} PRIVATE ${out}/PackedArchive.cpp)
endfunction()

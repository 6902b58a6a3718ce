# The UI's packed resource archive: a host tool draws the warning picture, converts the display and text
# faces from Debian's font packages into JUCE typefaces, zips them with the SVG skins and writes the zip
# as a C++ source compiled into the UI library. korvane_add_packed_resources(target SKINS folder) adds
# that source to target.
#
# Each typeface is entry|name|designed face|DejaVu stand-in. The designed faces come from the packages
# in scripts/packages.txt; where one is missing the DejaVu stand-in is packed instead (with a warning),
# and characters a designed face lacks are taken from DejaVu Sans.

set(KORVANE_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu TrueType fonts")
set(KORVANE_FONTS_DIR /usr/share/fonts CACHE PATH "Folder of the installed font packages")
set(KORVANE_TYPEFACES
    "bebasneue.font|bebas|opentype/bebas-neue/BebasNeue-Bold.otf|DejaVuSansCondensed-Bold.ttf"
    "helvetica.font|helvetica|opentype/urw-base35/NimbusSans-Regular.otf|DejaVuSans.ttf"
    "prosto-one.font|prosto|truetype/comfortaa/Comfortaa-Bold.ttf|DejaVuSerifCondensed-Bold.ttf"
    "xolonium.font|logo|truetype/play/Play-Bold.ttf|DejaVuSansMono-Bold.ttf")

add_executable(korvane_pack_resources ${PROJECT_SOURCE_DIR}/tools/resources/korvane_pack_resources.cpp)
target_link_libraries(korvane_pack_resources PRIVATE korvane_juce korvane_options)

function(korvane_dejavu_font file out)
    if(NOT EXISTS ${KORVANE_DEJAVU_DIR}/${file})
        message(FATAL_ERROR "${KORVANE_DEJAVU_DIR}/${file} is missing: install fonts-dejavu-core "
                            "or set KORVANE_DEJAVU_DIR")
    endif()
    set(${out} ${KORVANE_DEJAVU_DIR}/${file} PARENT_SCOPE)
endfunction()

function(korvane_add_packed_resources target)
    cmake_parse_arguments(ARG "" "SKINS" "" ${ARGN})
    korvane_dejavu_font(DejaVuSans.ttf fallback)
    set(fonts ${fallback})
    set(typeface_args)
    foreach(typeface IN LISTS KORVANE_TYPEFACES)
        string(REPLACE "|" ";" parts "${typeface}")
        list(GET parts 0 entry)
        list(GET parts 1 name)
        list(GET parts 2 designed)
        list(GET parts 3 standin)
        if(EXISTS ${KORVANE_FONTS_DIR}/${designed})
            set(font ${KORVANE_FONTS_DIR}/${designed})
        else()
            korvane_dejavu_font(${standin} font)
            message(WARNING "${KORVANE_FONTS_DIR}/${designed} is missing (scripts/setup installs it): "
                            "the typeface \"${name}\" is packed from ${font}, and texts may not fit")
        endif()
        list(APPEND fonts ${font})
        list(APPEND typeface_args "${entry}=${name}=${font}")
    endforeach()
    file(GLOB skins CONFIGURE_DEPENDS ${ARG_SKINS}/*.svg)

    set(out ${CMAKE_CURRENT_BINARY_DIR}/resources)
    add_custom_command(
        OUTPUT ${out}/KorvaneResources.zip ${out}/PackedArchive.cpp
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        # In sanitizer builds the tool is instrumented too; JUCE's singletons outlive its leak check.
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:korvane_pack_resources> ${ARG_SKINS} ${out}/KorvaneResources.zip
                ${out}/PackedArchive.cpp ${fallback} ${typeface_args}
        DEPENDS korvane_pack_resources ${skins} ${fonts}
        COMMENT "Packing the UI resource archive"
        VERBATIM)
    target_sources(${target} PRIVATE ${out}/PackedArchive.cpp)
endfunction()

# Script mode: writes a C++ source holding the built-in MIDI Machine scripts as byte arrays.
#   cmake -DSOURCE_DIR=<folder of the .lua files> -DNAMES=<names joined by '|'> -DOUTPUT=<file.cpp> -P EmbedScripts.cmake
# A name is the script's path below SOURCE_DIR without ".lua" ("Helpers/Chords"); the order of NAMES is the
# order in which the program writes them.

string(REPLACE "|" ";" names "${NAMES}")
set(arrays "")
set(entries "")
set(index 0)

foreach(name IN LISTS names)
    file(READ "${SOURCE_DIR}/${name}.lua" bytes HEX)
    string(LENGTH "${bytes}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    # Sixteen bytes a line keeps the generated file readable (CMake's expressions have no counted repeats).
    string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
    # Unsigned, so UTF-8 bytes above 0x7f need no narrowing.
    string(APPEND arrays "// ${name}.lua\nconst unsigned char script${index}[] = {\n    ${bytes}0};\n\n")
    string(APPEND entries "    {\"${name}\", reinterpret_cast<const char*> (script${index}), ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated from resources/MidiMachine at build time: edit the .lua files, not this file.
#include \"app/controller/BuiltInScripts.h\"

namespace BuiltInScriptsData
{
namespace
{
${arrays}} // namespace

extern const BuiltInScript scripts[] = {
${entries}};
extern const int numScripts = ${index};
} // namespace BuiltInScriptsData
")

# Rewritten only when it changes, so an unrelated build step recompiles nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${content}")

#pragma once

#include <cstddef>

/** One of the MIDI Machine scripts the program ships: its name ("Arpeggiator", or "Helpers/Chords" for
    a script in a sub-folder) and its UTF-8 text. */
struct BuiltInScript
{
    const char* name;
    const char* text;
    size_t size; ///< bytes of text, without a terminating zero
};

/** The sixteen built-in MIDI Machine scripts, in the order they are written into the user folder. */
namespace BuiltInScripts
{
/** The number of scripts. */
int getNumScripts() noexcept;
/** Script index 0..getNumScripts() - 1. */
const BuiltInScript& getScript (int index) noexcept;
} // namespace BuiltInScripts

#include "app/controller/BuiltInScripts.h"

#include <juce_core/juce_core.h>

// The texts themselves are generated at build time from resources/MidiMachine.
namespace BuiltInScriptsData
{
extern const BuiltInScript scripts[];
extern const int numScripts;
} // namespace BuiltInScriptsData

int BuiltInScripts::getNumScripts() noexcept
{
    return BuiltInScriptsData::numScripts;
}

const BuiltInScript& BuiltInScripts::getScript (int index) noexcept
{
    // A caller past the end gets an empty script rather than memory after the table.
    static const BuiltInScript none{"", "", 0};
    jassert (index >= 0 && index < BuiltInScriptsData::numScripts);
    return index >= 0 && index < BuiltInScriptsData::numScripts ? BuiltInScriptsData::scripts[index] : none;
}

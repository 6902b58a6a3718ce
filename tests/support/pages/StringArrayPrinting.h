#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
/** Lets a failed comparison of name lists show the names. */
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < strings.size(); ++i)
        *os << (i > 0 ? ", \"" : "\"") << strings[i] << "\"";
    *os << "}";
}
} // namespace juce

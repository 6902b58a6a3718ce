/*
 * Answers queries with empty or zero values and ignores changes, keeping no state of its own. The
 * one default that leads to another operation is setParameterTextByUser.
 */
#include "engine/processors/Parameterized.h"

Parameterized::~Parameterized() = default;

juce::String Parameterized::getName()
{
    return {};
}
juce::String Parameterized::getDisplayName()
{
    return {};
}
juce::String Parameterized::getDescription()
{
    return {};
}
int Parameterized::getNumPrograms()
{
    return 0;
}
void Parameterized::getProgramNames (juce::StringArray&) {}
juce::String Parameterized::getInfoText()
{
    return {};
}
int Parameterized::getCurrentProgram()
{
    return 0;
}
void Parameterized::setCurrentProgram (int) {}

bool Parameterized::getParameterGroup (int, std::vector<int>&)
{
    // False for group 0 already ends a walk over the groups, so no parameter is reached.
    return false;
}
void Parameterized::getParameterNames (juce::StringArray&) {}
juce::String Parameterized::getParameterName (int)
{
    return {};
}
double Parameterized::getParameterValue (int)
{
    return 0.0;
}
int Parameterized::getParameterType (int)
{
    return numericParameter;
}
// A caller has to initialise min, max and step itself, or it reads indeterminate values after this
// default.
void Parameterized::getParameterRange (int, double&, double&, double&) {}
juce::String Parameterized::getParameterText (int)
{
    return {};
}
juce::String Parameterized::getParameterLabel (int)
{
    return {};
}
void Parameterized::setParameterValue (int, double) {}
void Parameterized::setParameterText (int, const juce::String&) {}
void Parameterized::setParameterTextByUser (int index, const juce::String& text)
{
    // The call is virtual, so overriding setParameterText alone covers typed text too.
    setParameterText (index, text);
}

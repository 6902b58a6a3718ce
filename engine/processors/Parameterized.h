#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The naming, program and parameter side of every processor: the engine, its players and every
    loaded plug-in.

    The generic parameter editor reads a processor only through these operations: groups by index from 0
    until getParameterGroup returns false, then per parameter its name, type, range, value, text and label.
    Every operation has a neutral default, so a processor overrides only what it has. Held through
    reference-counted pointers (the count is atomic), so a processor lives while any thread holds it.
*/
class Parameterized : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameterized>;

    /** Kinds returned by getParameterType. */
    enum ParameterType
    {
        numericParameter = 0,
        textParameter = 1,
        fileParameter = 2,
        switchParameter = 3 ///< two states, 0.0 off and 1.0 on
    };

    ~Parameterized() override;

    //==============================================================================
    /** The processor's name; empty by default. */
    virtual juce::String getName();
    /** The name shown to the user; empty by default. */
    virtual juce::String getDisplayName();
    /** A longer description; empty by default. */
    virtual juce::String getDescription();
    /** The number of programs; 0 by default. */
    virtual int getNumPrograms();
    /** Appends the program names to out; appends nothing by default. */
    virtual void getProgramNames (juce::StringArray& out);
    /** Extra information; every processor of the system returns empty text. */
    virtual juce::String getInfoText();
    /** The index of the current program; 0 by default. */
    virtual int getCurrentProgram();
    /** Selects a program; does nothing by default. */
    virtual void setCurrentProgram (int index);

    //==============================================================================
    /** Fills out with the parameter indices of a group; false (out untouched) when the group does not exist. */
    virtual bool getParameterGroup (int groupIndex, std::vector<int>& out);
    /** Appends the parameter names to out; appends nothing by default. */
    virtual void getParameterNames (juce::StringArray& out);
    virtual juce::String getParameterName (int index);
    virtual double getParameterValue (int index);
    /** One of ParameterType: 0 numeric, 1 text, 2 file, 3 switch. */
    virtual int getParameterType (int index);
    /** Writes the range of a parameter; leaves the three outputs unchanged by default. */
    virtual void getParameterRange (int index, double& min, double& max, double& step);
    virtual juce::String getParameterText (int index);
    virtual juce::String getParameterLabel (int index);
    virtual void setParameterValue (int index, double value);
    virtual void setParameterText (int index, const juce::String& text);
    /** setParameterText for a text the user typed or picked in an editor, rather than one read from a
        saved state; the same by default. */
    virtual void setParameterTextByUser (int index, const juce::String& text);

protected:
    Parameterized() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameterized)
};

#pragma once

#include "pages/editor/ParameterWidgets.h"

#include <memory>
#include <vector>

/** One parameter group of a processor on the generic editor: a light grey rounded box holding the
    group's widgets side by side. */
class ParameterSection : public KVComponent
{
public:
    ParameterSection (ResourceArchive* resources, Parameterized::Ptr processor);

    /** Adds the widget for parameter index as a visible child. */
    void addWidget (int index);
    /** Puts the widgets in rows of perRow, 6 from the top, and sizes the box around them. */
    void layOutWidgets (int perRow);

    void paint (juce::Graphics& g) override;

    const std::vector<std::unique_ptr<ParameterWidget>>& getWidgets() const noexcept { return widgets; }

private:
    Parameterized::Ptr processor;
    std::vector<std::unique_ptr<ParameterWidget>> widgets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSection)
};

//==============================================================================
/** The generic editor of a processor that has no editor of its own: one ParameterSection per parameter
    group, flowed left to right in rows no wider than the maximum width, 10 apart. It sizes itself around
    the sections (0 x 0 when the processor has no groups).
    @code
    viewport = std::make_unique<VSTEditorViewport> (resources, processor, 900);
    addAndMakeVisible (*viewport);
    processor->setCurrentProgram (2);
    viewport->updateAllWidgets();
    @endcode
*/
class VSTEditorViewport : public KVComponent
{
public:
    VSTEditorViewport (ResourceArchive* resources, Parameterized::Ptr processor, int maximumWidth);

    /** Every widget shows the processor's current values again. */
    void updateAllWidgets();

    /** The gap between sections and below the last row. */
    static constexpr int sectionGap = 10;

private:
    Parameterized::Ptr processor;
    std::vector<std::unique_ptr<ParameterSection>> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSTEditorViewport)
};

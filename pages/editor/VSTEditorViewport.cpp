/*
 * Builds a plain parameter editor out of the processor's parameter groups and arranges it once,
 * while the viewport is being constructed. Each group becomes a section that creates its widgets,
 * positions them and takes its size from them, and only then can the viewport place that section,
 * because wrapping depends on its final width. Later calls move nothing; they only pass a refresh
 * from the viewport through its sections to the widgets.
 */
#include "pages/editor/VSTEditorViewport.h"

#include "ui/resources/ThemeColours.h"

ParameterSection::ParameterSection (ResourceArchive* resourcesToUse, Parameterized::Ptr processorToUse)
    : KVComponent (resourcesToUse, false)
    , processor (std::move (processorToUse))
{
}

void ParameterSection::addWidget (int index)
{
    widgets.push_back (ParameterWidget::create (getResources(), processor, index));
    addAndMakeVisible (*widgets.back());
}

void ParameterSection::layOutWidgets (int perRow)
{
    constexpr int gap = 6;
    if (widgets.empty())
        return;

    int x = 0, y = gap;
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        auto& widget = *widgets[i];
        widget.setTopLeftPosition (x, y);
        x = widget.getRight();
        // A perRow of 0 or less never wraps. With perRow 3, the widgets at i = 2 and i = 5 end
        // their rows, and the next row starts 6 below the bottom of that last widget.
        if (perRow > 0 && (int) (i + 1) % perRow == 0)
        {
            x = 0;
            y = widget.getBottom() + gap;
        }
    }

    int right = 0, bottom = 0;
    for (auto& widget : widgets)
    {
        right = juce::jmax (right, widget->getRight());
        bottom = juce::jmax (bottom, widget->getBottom());
    }
    setSize (right, bottom + gap);
}

void ParameterSection::paint (juce::Graphics& g)
{
    g.setColour (ThemeColours::lightGrey);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

//==============================================================================
VSTEditorViewport::VSTEditorViewport (ResourceArchive* resourcesToUse, Parameterized::Ptr processorToUse,
                                      int maximumWidth)
    : KVComponent (resourcesToUse, false)
    , processor (std::move (processorToUse))
{
    int x = 0, rowTop = 0, rowBottom = 0, rightmost = 0, bottom = 0;
    std::vector<int> group;

    for (int g = 0; processor->getParameterGroup (g, group); ++g)
    {
        sections.push_back (std::make_unique<ParameterSection> (getResources(), processor));
        auto& section = *sections.back();
        section.setComponentID ("parameterSection");
        addAndMakeVisible (section);

        for (int index : group)
            section.addWidget (index);
        // Passing the whole group size as perRow keeps all widgets of a section in one row.
        section.layOutWidgets ((int) group.size());
        // The vector is reused by every pass, so it is emptied before the next group is fetched.
        group.clear();

        // The section is tried in the current row first, since its right edge decides whether it
        // fits. With a maximum of 900 and x at 510, a section 400 wide ends at 910 and moves down.
        section.setTopLeftPosition (x, rowTop);
        // A section that does not fit starts a row below the tallest section of this one; the first
        // section stays where it is however wide it is.
        if (section.getRight() + sectionGap > maximumWidth && sections.size() > 1)
        {
            rowTop = rowBottom + sectionGap;
            section.setTopLeftPosition (0, rowTop);
            rowBottom = section.getBottom();
        }
        else
        {
            rowBottom = juce::jmax (rowBottom, section.getBottom());
        }

        x = section.getRight() + sectionGap;
        // Because x already includes the gap, the final width leaves 10 free to the right of the
        // widest row.
        rightmost = juce::jmax (rightmost, x);
        bottom = juce::jmax (bottom, section.getBottom());
    }

    if (! sections.empty())
        setSize (rightmost, bottom + sectionGap);
}

void VSTEditorViewport::updateAllWidgets()
{
    for (auto& section : sections)
        for (auto& widget : section->getWidgets())
            widget->updateFromProcessor();
}

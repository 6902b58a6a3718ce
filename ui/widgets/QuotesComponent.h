#pragma once

#include "ui/widgets/UiTick.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The strip at the top of the window: every 100 seconds the next line slides in from the left over
    one second, stays, and slides out to the right over the last second. Lines that name the maker and
    are short use the large font over the whole strip. */
class QuotesComponent : public juce::Component, public UiTick::Client
{
public:
    QuotesComponent();
    ~QuotesComponent() override;

    /** The lines, shown in order from the first; the tick is kept. */
    void setQuotes (const juce::StringArray& lines);

    void resized() override;
    void timerCallback() override;

    int getTick() const noexcept { return tick; }
    int getOffset() const noexcept { return offset; }

    /** The font a line is shown in: the large one for a short line naming the maker, else the small one. */
    static juce::Font getFontFor (const juce::String& line);

private:
    int tick = 0;
    int offset = 0;
    std::unique_ptr<juce::Label> lineLabel;
    juce::StringArray lines;
    int index = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuotesComponent)
};

#pragma once

#include "engine/processors/Parameterized.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/KVList.h"

#include <memory>

/** One parameter of a processor on the generic editor. The widget writes the parameter as soon as the
    user changes it and shows it again when asked; showing it never writes it back. */
class ParameterWidget : public KVComponent
{
public:
    ParameterWidget (ResourceArchive* resources, Parameterized::Ptr processor, int parameterIndex);

    /** Reads the parameter from the processor and shows it, without handing anything back. */
    virtual void updateFromProcessor() = 0;

    int getParameterIndex() const noexcept { return index; }

    /** A parameter's name as labelled: every '_' shown as a blank. */
    static juce::String displayName (Parameterized& processor, int index);
    /** A parameter's value as shown: its text; for a hosted plug-in with the unit its label gives
        ("20000 Hz"), unless the text already ends in it. */
    static juce::String valueText (Parameterized& processor, int index);

    /** The widget for the parameter's kind: a knob, a switch, a text or a file browser. */
    static std::unique_ptr<ParameterWidget> create (ResourceArchive* resources, Parameterized::Ptr processor,
                                                    int index);

protected:
    /** A centred dark grey label in the editor's typeface. */
    juce::Label* addWidgetLabel (const juce::String& text, juce::Rectangle<int> bounds);

    Parameterized::Ptr processor;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterWidget)
};

//==============================================================================
/** A numeric parameter: its value text above a rotary knob, its name below. 100 x 82. */
class ParameterSlider : public ParameterWidget, public juce::Slider::Listener
{
public:
    ParameterSlider (ResourceArchive* resources, Parameterized::Ptr processor, int index);
    ~ParameterSlider() override;

    void updateFromProcessor() override;
    void sliderValueChanged (juce::Slider* changed) override;

    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::Label> nameLabel, valueLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};

//==============================================================================
/** A two-state parameter: its value text above a switch, its name below; the knob's size and places.
    Switching writes 1.0 for on and 0.0 for off. 100 x 82. */
class ParameterSwitch : public ParameterWidget, public juce::Button::Listener
{
public:
    ParameterSwitch (ResourceArchive* resources, Parameterized::Ptr processor, int index);
    ~ParameterSwitch() override;

    void updateFromProcessor() override;
    void buttonClicked (juce::Button* clicked) override;

    std::unique_ptr<juce::TextButton> button;
    std::unique_ptr<juce::Label> nameLabel, valueLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSwitch)
};

//==============================================================================
/** A text parameter: the processor's text drawn in the box, read at every paint. 300 x 82. */
class ParameterTextLabel : public ParameterWidget, public juce::TextEditor::Listener
{
public:
    ParameterTextLabel (ResourceArchive* resources, Parameterized::Ptr processor, int index);

    void paint (juce::Graphics& g) override;
    void updateFromProcessor() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterTextLabel)
};

//==============================================================================
/** A file parameter: a path editor over a list of the folder the path is in, and the name. 300 x 82.
    Every edit of the path goes to the processor; choosing an entry of the list moves the path into
    or beside the current one. */
class ParameterFileBrowser : public ParameterWidget, public juce::TextEditor::Listener, public KVListListener
{
public:
    ParameterFileBrowser (ResourceArchive* resources, Parameterized::Ptr processor, int index);
    ~ParameterFileBrowser() override;

    void updateFromProcessor() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void listChanged (KVList* list) override;

    /** The folder the list shows, or none. */

    std::unique_ptr<juce::TextEditor> pathEditor;
    std::unique_ptr<KVList> folderList;
    std::unique_ptr<juce::Label> nameLabel;

private:
    /** Lists the path's folder (when it is absolute) and selects the path's entry in it. */
    void showPath (const juce::String& text);
    void listFolder (const juce::File& folder);
    void selectEntry (const juce::File& file);

    juce::File listedFolder;
    juce::Array<juce::File> listedEntries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterFileBrowser)
};

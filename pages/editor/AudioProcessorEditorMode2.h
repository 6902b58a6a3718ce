#pragma once

#include "engine/plugins/VSTHostProcessor.h"
#include "pages/editor/VSTEditorViewport.h"
#include "ui/widgets/KVList.h"

#include <memory>

class KorvaneInterface;
class MainComponent;

/** The page that edits a processor without an editor of its own (a built-in synthesizer, a MIDI
    Machine): its name, its description, its program list and the generic editor of its parameters.
    The sections show it in an overlay card; closing the card deletes it and lets the processor go.
    @code
    main.showOverlay ({}, std::make_unique<AudioProcessorEditorMode2> (&main, controller, processor, 900),
                      "Close", true);
    @endcode
    Message thread only.
*/
class AudioProcessorEditorMode2 : public KVComponent,
                                  public juce::Button::Listener,
                                  public KVListListener,
                                  private juce::ComponentListener
{
public:
    /** A page no higher than maximumHeight (0: as high as its knobs need); above it the knobs scroll.
        In a card of mainComponent it follows the main component's height; Escape closes the card as its
        Close does (the card's own keys). It is titled listedName, the name the slot's list shows (the
        processor's name when empty), and grows up to maximumEditorWidth to show the title whole. */
    AudioProcessorEditorMode2 (MainComponent* mainComponent, KorvaneInterface& controller,
                               VSTHostProcessor::Ptr processor, int maximumEditorWidth, int maximumHeight = 0,
                               const juce::String& listedName = {});
    ~AudioProcessorEditorMode2() override;

    /** The height a page may take in an overlay card of main, the card's own row and margins aside. */
    static int getRoomIn (const juce::Component& main);

    void resized() override;
    void buttonClicked (juce::Button*) override {}
    /** A program chosen in the list becomes the processor's, and every widget shows its values. */
    void listChanged (KVList* list) override;

    static constexpr int minimumWidth = 340;
    /** The title's height, and the least it shrinks to before the page grows, or the name is cut. */
    static constexpr int titleHeight = 50, shrunkTitleHeight = 30, smallestTitleHeight = 20;

private:
    int getKnobsTop() const;
    int getTitleRoom (int pageWidth) const;
    int getTitleWidth (int textHeight) const;
    int fitTitle (int room, int largestHeight, int smallestHeight) const;
    int getDescriptionHeight (int pageWidth);
    void fitHeight (int maximumHeight);
    void componentMovedOrResized (juce::Component& main, bool wasMoved, bool wasResized) override;

    MainComponent* mainComponent;
    KorvaneInterface* controller;
    int maximumWidth;
    int titleTextHeight = titleHeight;
    int descriptionHeight = 35;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::TextEditor> descriptionEditor;
    std::unique_ptr<VSTEditorViewport> viewport;
    std::unique_ptr<juce::Viewport> scroller; // shows viewport; goes first
    std::unique_ptr<KVList> programList;
    VSTHostProcessor::Ptr processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditorMode2)
};

/** Opens the editor of a slot's processor: this page in an overlay card of main for a processor edited
    generically, the plug-in's own window otherwise. False when the slot is empty or has no editor, or
    the card could not be shown. */
bool showSlotEditor (MainComponent* main, KorvaneInterface& controller, int slot, int maximumEditorWidth);

#pragma once

#include "ui/help/HelpBubblePlacement.h"
#include "ui/help/HelpPageTable.h"
#include "ui/help/HelpRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ResourceArchive;

/** A flat panel of one colour laid over the main window during a help tour: see-through in the dimming
    layer, opaque as the strip behind the tabs and the close button. */
class HighlightComponent : public juce::Component
{
public:
    explicit HighlightComponent (juce::Colour colour);
    void paint (juce::Graphics& g) override;

    juce::Colour colour;
};

/** The card beside the control a help page is about: the page's title and text on a light rounded box. */
class HelpTextComponent : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    juce::TextLayout layout;
    int margin = 8;
};

/** The centred card of a help page that has no control to point at, with an optional picture under the
    text. Its size follows from the text laid out for width. */
class CustomHelpComponent : public juce::Component
{
public:
    CustomHelpComponent (ResourceArchive* resources, const juce::String& pictureName, int margin,
                         const juce::String& title, const juce::String& text, int width);
    void paint (juce::Graphics& g) override;

    std::unique_ptr<juce::Drawable> image;
    juce::TextLayout layout;
    int margin;
};

//==============================================================================
/** The help window of a guided tour: laid over the main window's content, it shows one help page at a
    time, with the page's control lit in a hole of the dimmed window and a text card with an arrow beside
    it (or a centred card when no control is registered for the page). Previous/next buttons and the arrow
    keys step through the pages, chapter tabs jump between chapters, the close button or Escape ends it.

    Opened by showHelpPages, which keeps the one window of the program; pages never make one themselves.
    @code
    showHelpPages (getResources(), this, "Advanced", {introductionHelp, setupHelp, midiStackHelp, outputStackHelp, patchHelp});
    @endcode
    Message thread only. */
class HelpComponent : public juce::Component, public juce::Button::Listener
{
public:
    HelpComponent (ResourceArchive* resources, juce::Component* owner, const juce::String& title,
                   const std::vector<HelpPageId>& pageIds);
    ~HelpComponent() override;

    /** Shows the page at the current position: dimming, card, arrow, label, tabs and buttons. */
    void showPage();

    //==============================================================================
    /** Escape closes the tour, left and right turn its pages. Heard here while the tour holds the focus;
        otherwise the window's content hands the keys on, also when nothing is focused (a key listener on
        the content would not hear them then, as the window gets them first). */
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    /** Places the text card with title and text on a side of the lit hole, with its arrow: where the
        arrow crosses no other control, else where it crosses no text; false, changing nothing, when the
        card does not fit there and force is off. */
    bool placeArrowBubble (const juce::String& title, const juce::String& text, juce::Rectangle<int> hole,
                           HelpCardSide side, bool force);
    /** Tries the sides in this order, first for an arrow over nothing else, then for one over no text;
        the side taken, or none. */
    std::optional<HelpCardSide> placeArrowBubbleAnySide (const juce::String& title, const juce::String& text,
                                                         juce::Rectangle<int> hole, std::array<HelpCardSide, 4> sides);
    /** Where no side has room for the card and its arrow: the card without an arrow right beside the hole,
        in the widest part of the window it fits in, never over the hole; hidden where none is wide enough. */
    void placeBesideLargeHole (const juce::String& title, const juce::String& text, juce::Rectangle<int> hole);
    /** Where cards may lie: inside the window, below the top strip, above the tooltip bar. */
    juce::Rectangle<int> getRoom() const;
    /** The page number and its buttons as placed for the page shown; empty on a one-page tour. */
    juce::Rectangle<int> getPageControlsArea() const;
    /** The areas where the texts in content are written (buttons' captions, labels' texts as wide as they
        are written), the help window's own parts left out. */
    static juce::RectangleList<int> findTextAreas (juce::Component& content);
    /** A side card's least width: 220, and its title stays on one line. */
    static int sideCardMinimumWidth (const juce::String& title);
    /** The areas of the controls in content that an arrow keeps off: every widget whole (buttons,
        sliders, lists, text boxes, and any part with nothing inside), a label where its text stands; the
        help window's own parts left out. */
    static juce::RectangleList<int> findControlAreas (juce::Component& content);
    /** True when a shown button or label with a text, anywhere in content, lies under area. */
    static bool coversTextOf (juce::Component& content, juce::Rectangle<int> area);

    /** Takes the window, its cards and the dimming layer off the main window and stops listening to its
        keys; the window can then be deleted at leisure. Done once; the destructor does it when needed. */
    void dismiss();

    //==============================================================================
    juce::Component* getContent() const noexcept { return content.getComponent(); }
    const juce::String& getTitle() const noexcept { return title; }
    const std::vector<HelpPageId>& getPageIds() const noexcept { return pageIds; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    /** The id of the page shown, or -1 with no pages. */
    HelpPageId getCurrentPageId() const noexcept;
    HelpCardSide getLastSide() const noexcept { return lastSide; }
    /** The title and text of the page shown, placeholders filled in. */
    const HelpPage& getShownPage() const noexcept { return shownPage; }

    /** The chapter tab's name for a chapter page (introductionHelp to outputStackHelp), or "" for any
        other id. */
    static juce::String getChapterName (HelpPageId pageId);

private:
    juce::DrawableButton* addHelpButton (const juce::String& normalName, const juce::String& overName,
                                         const juce::String& tooltip);
    void addChapterTab (const juce::String& text);
    void addTextCard (HelpTextComponent& card, const juce::String& cardTitle, const juce::String& text, int width,
                      int minHeight);
    void makeChapterTabs();
    void showChapterOfCurrentPage();
    void raiseAboveDimming();
    /** The page number and its buttons at their designed place, or in the tooltip bar where they would
        stand over the lit hole or over a text of the page. */
    void placePageControls (juce::Rectangle<int> hole);
    /** What an arrow may cross: the first search keeps it off every control, the next off every text; a
        forced card takes its arrow over whatever lies there. */
    enum class ArrowPath
    {
        overNothing,
        overNoText,
        anywhere
    };
    bool placeBubble (const juce::String& title, const juce::String& text, juce::Rectangle<int> hole, HelpCardSide side,
                      ArrowPath path);
    /** Whether the outline covers a pixel of one of areas. */
    static bool covers (const juce::Path& outline, const juce::RectangleList<int>& areas);
    /** Whether a card there lies in the room, clear of the hole and of the page controls. */
    bool cardFits (juce::Rectangle<int> card, juce::Rectangle<int> hole) const;

    /** Ends the tour when the window's content goes first, so nothing is left pointing into it. */
    struct ContentWatcher : juce::ComponentListener
    {
        explicit ContentWatcher (HelpComponent& helpToClose)
            : help (helpToClose)
        {
        }
        void componentBeingDeleted (juce::Component&) override;
        HelpComponent& help;
    };

    ResourceArchive* resources;
    juce::Component::SafePointer<juce::Component> content;
    ContentWatcher contentWatcher{*this};
    std::unique_ptr<juce::Label> pageLabel;
    std::unique_ptr<juce::DrawableButton> closeButton, previousButton, nextButton;
    juce::OwnedArray<juce::TextButton> chapterTabs;
    /** Opaque, over the main window's top bar, behind the tabs and the close button (id "topStrip"). */
    std::unique_ptr<HighlightComponent> topStrip;
    std::unique_ptr<HelpTextComponent> textCard;
    std::unique_ptr<CustomHelpComponent> freeCard;
    std::unique_ptr<juce::Drawable> arrow;
    juce::String title;
    std::vector<HelpPageId> pageIds;
    int currentIndex = 0;
    HelpCardSide lastSide = HelpCardSide::above;
    HelpPage shownPage;
    /** The texts and the controls of the window under the tour, found as each page is shown: arrows keep
        off them. */
    juce::RectangleList<int> pageTexts, pageControls;
    bool dismissed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpComponent)
};

//==============================================================================
/** The open help window, or null. */
HelpComponent* getCurrentHelpWindow();
/** Closes the open help window, if any: it leaves the screen at once and is deleted after the current
    callback has returned, so its own buttons may close it. */
void closeHelpWindow();

/** Dims the content of target's window except for a hole (widened by margin) around target, anchor and
    owner (null ones count as target), leaving the bottom 24 pixels (the tooltip bar) uncovered; returns the
    hole relative to the content. A null target removes the four panels and returns an empty rectangle. */
juce::Rectangle<int> highlightComponents (juce::Component* target, juce::Component* anchor, juce::Component* owner,
                                          int margin, juce::Colour colour);
/** Dims the whole content of owner's window (the bottom 24 pixels excepted) in place of the framed hole;
    a null owner removes that shade. An existing shade is kept as it is. */
void showHelpShade (juce::Component* owner, juce::Colour colour);

/** The whole-window shade, or null. */
HighlightComponent* getHelpShade();
/** The panels around the lit hole (0 top, 1 left, 2 right, 3 bottom); null ones are not shown. */
HighlightComponent* getHighlightPanel (int index);

/** Tells the open help that the control of pageId went away, so the page is shown again without it. */
void helpTargetRemoved (HelpPageId pageId);

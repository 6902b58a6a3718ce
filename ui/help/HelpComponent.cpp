#include "ui/help/HelpComponent.h"

#include <algorithm>
#include <functional>

#include "ui/cards/MainComponentInterface.h"
#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/resources/ResourceArchive.h"
#include "ui/resources/ThemeColours.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"

namespace
{
/** The main window's tooltip bar, which the dimming never covers. */
constexpr int tooltipBarHeight = 24;
constexpr int textCardMargin = 8;
constexpr int freeCardWidth = 700;
const juce::Colour dimmingColour = juce::Colours::black.withAlpha (0.75f);
const juce::Colour cardColour (0xffeeeeee);
const juce::Colour cardTextColour (0xff555555);

/** The content component of the window that component lies in: what a tour dims and lies over. A panel in
    no window (being built, or in a test) has none, so no tour opens over its own children. */
juce::Component* findHelpContent (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    auto* window = dynamic_cast<juce::ResizableWindow*> (component->getTopLevelComponent());
    return window != nullptr ? window->getContentComponent() : nullptr;
}

std::unique_ptr<HelpComponent>& currentHelpWindow()
{
    static std::unique_ptr<HelpComponent> window;
    return window;
}

std::unique_ptr<HighlightComponent>& helpShade()
{
    static std::unique_ptr<HighlightComponent> shade;
    return shade;
}

std::array<std::unique_ptr<HighlightComponent>, 4>& highlightPanels()
{
    static std::array<std::unique_ptr<HighlightComponent>, 4> panels;
    return panels;
}

/** Deletes window after the current callback, whether the message loop gets to run the deletion or drops
    it at shutdown. */
void retire (std::unique_ptr<HelpComponent> window)
{
    if (window == nullptr)
        return;
    window->dismiss();
    deleteAfterCallback (std::move (window));
}

/** The title line over the text, as every help card shows them; the text card leaves out an empty title,
    the free card always has the line. */
juce::AttributedString makeCardText (const juce::String& title, const juce::String& text,
                                     const juce::String& textTypeface, bool withEmptyTitle)
{
    juce::AttributedString string;
    const juce::Font textFont (textTypeface, 18.0f, juce::Font::plain);
    if (withEmptyTitle || title.isNotEmpty())
    {
        // The line break opens the text's run: as the last token of the title's run, JUCE's layout takes
        // it for a word and wraps it onto a blank line of its own when the title nearly fills the card.
        string.append (title, juce::Font ("bebas", 40.0f, juce::Font::plain), ThemeColours::themeColour);
        string.append ("\r\n", textFont, cardTextColour);
    }
    string.append (text, textFont, cardTextColour);
    return string;
}

void paintCard (juce::Graphics& g, const juce::Component& card, const juce::TextLayout& layout, int margin)
{
    g.setColour (cardColour);
    g.fillRoundedRectangle (card.getLocalBounds().toFloat(), 6.0f);
    layout.draw (g, card.getLocalBounds().reduced (margin).toFloat());
}

juce::Rectangle<int> naturalBounds (const juce::Drawable* drawable)
{
    return drawable != nullptr ? drawable->getDrawableBounds().getSmallestIntegerContainer() : juce::Rectangle<int>();
}

/** Puts drawable at its natural size with its top-left corner at (x, y). */
void placeDrawable (juce::Drawable& drawable, int x, int y)
{
    const auto size = naturalBounds (&drawable);
    drawable.setTransformToFit (juce::Rectangle<int> (x, y, size.getWidth(), size.getHeight()).toFloat(),
                                juce::RectanglePlacement::stretchToFit);
}

/** The page number over the dimmed window, at its own font size: the look and feel would draw label text
    as tall as the label, too wide for "Page 12 of 32". It sits on a dark plate of its own, so it stays
    readable over white lists and piano keys. */
struct PageNumberLabel : juce::Label
{
    void paint (juce::Graphics& g) override
    {
        if (getText().isEmpty())
            return;
        const auto font = getFont();
        const int textWidth = juce::jmin (getWidth(), juce::roundToInt (font.getStringWidthFloat (getText())) + 16);
        const auto plate = getLocalBounds().withSizeKeepingCentre (
            textWidth, juce::jmin (getHeight(), juce::roundToInt (font.getHeight()) + 6));
        g.setColour (juce::Colour (0xd0202020));
        g.fillRoundedRectangle (plate.toFloat(), 6.0f);
        g.setColour (findColour (textColourId));
        g.setFont (font);
        g.drawFittedText (getText(), getLocalBounds(), getJustificationType(), 1, 0.5f);
    }
};

/** The close button's side: small enough to stay in the top strip. */
constexpr int closeSize = 30;
/** The top strip: the main window's top bar, where the chapter tabs and the close button stand. */
constexpr int topStripHeight = 32;
/** The page buttons' side; they stand 77 pixels above the window's bottom, right of the page number. */
constexpr int navSize = 45;
constexpr int navFromBottom = 77;
/** A chapter tab's width and the gap to the next. */
constexpr int tabWidth = 120;
constexpr int tabGap = 4;

/** The least distance between a bubble and the window's edge. */
constexpr int edgeMargin = 4;

/** Which chapter tab stands for a position in the list. The positions fit the Advanced page's list of
    32 pages: the introduction, setup and the two stacks first, the reference pages from position 4, then
    the pages on use in a workstation and on tracking issues. */
int chapterTabForPosition (int index)
{
    if (index < 0)
        return -1;
    if (index <= 3)
        return index;
    if (index <= 29)
        return 4;
    if (index == 30)
        return 5;
    if (index <= 33)
        return 6;
    return -1;
}

int positionForChapterTab (int tab)
{
    if (tab >= 0 && tab <= 4)
        return tab;
    if (tab == 5)
        return 30;
    if (tab == 6)
        return 31;
    return -1;
}

/** The tour's own parts, and the drawings (skins, icons) behind or inside the window's controls. */
bool isTourPartOrDrawing (juce::Component& component)
{
    return dynamic_cast<HelpComponent*> (&component) != nullptr ||
           dynamic_cast<juce::Drawable*> (&component) != nullptr ||
           dynamic_cast<HighlightComponent*> (&component) != nullptr ||
           dynamic_cast<HelpTextComponent*> (&component) != nullptr ||
           dynamic_cast<CustomHelpComponent*> (&component) != nullptr;
}

/** A control an arrow keeps off whole, whatever it holds. */
bool isWholeControl (juce::Component& component)
{
    return dynamic_cast<juce::Button*> (&component) != nullptr || dynamic_cast<juce::Slider*> (&component) != nullptr ||
           dynamic_cast<juce::ComboBox*> (&component) != nullptr ||
           dynamic_cast<juce::TextEditor*> (&component) != nullptr ||
           dynamic_cast<juce::ListBox*> (&component) != nullptr || dynamic_cast<KVList*> (&component) != nullptr ||
           dynamic_cast<KVSelectionList*> (&component) != nullptr || dynamic_cast<KVSlider*> (&component) != nullptr ||
           dynamic_cast<KVMeterSlider*> (&component) != nullptr;
}

/** The font a label's text is drawn in, as the program's look and feel or JUCE's draws it. */
juce::Font labelDrawingFont (juce::Label& label)
{
    return dynamic_cast<KVLookAndFeel*> (&label.getLookAndFeel()) != nullptr
               ? KVLookAndFeel::getLabelDrawingFont (label)
               : label.getLookAndFeel().getLabelFont (label);
}

/** Where a label writes its text, as wide as the text and as high as the label. */
juce::Rectangle<int> labelTextBox (juce::Label& label)
{
    auto* kvLookAndFeel = dynamic_cast<KVLookAndFeel*> (&label.getLookAndFeel());
    const auto area = kvLookAndFeel != nullptr ? kvLookAndFeel->getLabelTextArea (label)
                                               : label.getBorderSize().subtractedFrom (label.getLocalBounds());
    return KVLookAndFeel::getTextBounds (area, labelDrawingFont (label), label.getText(), label.getJustificationType())
        .withY (0)
        .withHeight (label.getHeight());
}
} // namespace

//==============================================================================
HighlightComponent::HighlightComponent (juce::Colour c)
    : colour (c)
{
    setOpaque (false);
}

void HighlightComponent::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}

void HelpTextComponent::paint (juce::Graphics& g)
{
    paintCard (g, *this, layout, margin);
}

CustomHelpComponent::CustomHelpComponent (ResourceArchive* resources, const juce::String& pictureName, int m,
                                          const juce::String& title, const juce::String& text, int width)
    : margin (m)
{
    if (pictureName.isNotEmpty())
    {
        image = loadSVG (resources, pictureName);
        if (image != nullptr)
            addAndMakeVisible (*image);
    }
    layout.createLayout (makeCardText (title, text, "helvetica", true), (float) (width - 2 * margin));

    const auto picture = naturalBounds (image.get());
    setSize (juce::jmax ((int) layout.getWidth(), width),
             (int) (3 * margin + layout.getHeight() + (float) picture.getHeight()));
    if (image != nullptr)
        placeDrawable (*image, (getWidth() - picture.getWidth()) / 2, (int) (2 * margin + layout.getHeight()));
}

void CustomHelpComponent::paint (juce::Graphics& g)
{
    paintCard (g, *this, layout, margin);
}

//==============================================================================
HelpComponent::HelpComponent (ResourceArchive* resourcesToUse, juce::Component* owner, const juce::String& caption,
                              const std::vector<HelpPageId>& ids)
    : resources (resourcesToUse)
    , content (findHelpContent (owner))
    , title (caption)
    , pageIds (ids)
{
    setName (caption);
    setWantsKeyboardFocus (true);
    // Tab goes round the tour's own buttons, never into the dimmed page behind them.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    if (content != nullptr)
        content->addComponentListener (&contentWatcher);
}

void HelpComponent::ContentWatcher::componentBeingDeleted (juce::Component&)
{
    if (getCurrentHelpWindow() == &help)
        closeHelpWindow();
    else
        help.dismiss();
}

HelpComponent::~HelpComponent()
{
    dismiss();
}

void HelpComponent::dismiss()
{
    if (dismissed)
        return;
    dismissed = true;
    if (content != nullptr)
        content->removeComponentListener (&contentWatcher);
    highlightComponents (nullptr, nullptr, nullptr, 0, {});
    showHelpShade (nullptr, {});
    for (juce::Component* part :
         {static_cast<juce::Component*> (arrow.get()), static_cast<juce::Component*> (freeCard.get()),
          static_cast<juce::Component*> (textCard.get()), static_cast<juce::Component*> (this)})
        if (part != nullptr)
            if (auto* parent = part->getParentComponent())
                parent->removeChildComponent (part);
}

HelpPageId HelpComponent::getCurrentPageId() const noexcept
{
    return juce::isPositiveAndBelow (currentIndex, (int) pageIds.size()) ? pageIds[(size_t) currentIndex] : noHelpPage;
}

juce::String HelpComponent::getChapterName (HelpPageId pageId)
{
    static const char* const names[] = {"Introduction",  "Overview",       "Connect to DAW",
                                        "Plugin to DAW", "GarageBand",     "Tracking Issues",
                                        "Setup",         "The MIDI Stack", "The Output Stack"};
    return juce::isPositiveAndBelow (pageId, (int) std::size (names)) ? names[pageId] : "";
}

//==============================================================================
void HelpComponent::raiseAboveDimming()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    content->addAndMakeVisible (this);
}

void HelpComponent::showPage()
{
    if (content == nullptr || dismissed || pageIds.empty())
        return;
    const int w = content->getWidth(), h = content->getHeight();
    const auto id = getCurrentPageId();

    juce::Rectangle<int> hole;
    const auto* entry = HelpRegistry::getInstance().find (id);
    if (entry != nullptr)
        hole = highlightComponents (entry->target, entry->anchor, entry->owner, 2, dimmingColour);
    else
        showHelpShade (content, dimmingColour);

    raiseAboveDimming();
    setBounds (0, 0, w, h);
    // Clicks fall through to the dimming panels (which block the page) and to the lit control.
    setInterceptsMouseClicks (false, true);

    if (pageLabel == nullptr)
    {
        pageLabel = std::make_unique<PageNumberLabel>();
        pageLabel->setComponentID ("pageNumber");
        addAndMakeVisible (*pageLabel);
        pageLabel->setBounds (w - 295, h - 80, 240, 50);
        pageLabel->setColour (juce::Label::textColourId, juce::Colours::white);
        pageLabel->setFont (juce::Font ("bebas", 30.0f, juce::Font::plain));
        pageLabel->setJustificationType (juce::Justification::centred);
    }
    const int numPages = (int) pageIds.size();
    pageLabel->setText (numPages < 2 ? juce::String()
                                     : "Page " + juce::String (currentIndex + 1) + " of " + juce::String (numPages),
                        juce::dontSendNotification);

    if (chapterTabs.isEmpty())
        makeChapterTabs();
    showChapterOfCurrentPage();
    if (topStrip == nullptr)
    {
        // The close button stands on the main window's top bar, which shows dimmed: an opaque strip
        // hides the bar whole behind the tabs and the button, so the button cuts none of the bar's
        // captions. No tour lights a control in that bar.
        topStrip = std::make_unique<HighlightComponent> (juce::Colours::black);
        topStrip->setComponentID ("topStrip");
        topStrip->setOpaque (true);
        addAndMakeVisible (*topStrip, 0);
        topStrip->setBounds (0, 0, w, topStripHeight);
    }

    if (numPages >= 2 && previousButton == nullptr)
    {
        previousButton.reset (addHelpButton ("helpleft", "helpleft_over",
                                             "Previous  (you can also use the left arrow key on your keyboard)"));
        previousButton->setComponentID ("previous");
        nextButton.reset (addHelpButton ("helpright", "helpright_over",
                                         "Next  (you can also use the right arrow key on your keyboard)"));
        nextButton->setComponentID ("next");
    }
    placePageControls (hole);
    if (closeButton == nullptr)
    {
        closeButton.reset (addHelpButton ("helpclose", "helpclose_over", "Close Help"));
        closeButton->setComponentID ("close");
        // In the top strip, clear of the page's own top row (the patch bar's "MIDI Learn").
        closeButton->setBounds (w - 4 - closeSize, 1, closeSize, closeSize);
    }

    updateHelpProductInfo (content);
    pageTexts = findTextAreas (*content);
    pageControls = findControlAreas (*content);
    shownPage = getShownHelpPage (id);
    const auto& page = shownPage;
    if (entry == nullptr)
    {
        arrow.reset();
        textCard.reset();
        freeCard.reset();
        if (page.placement == HelpCardPlacement::centred)
            freeCard = std::make_unique<CustomHelpComponent> (resources, page.picture, textCardMargin, page.title,
                                                              page.text, freeCardWidth);
        if (freeCard != nullptr)
        {
            freeCard->setComponentID ("helpFreeCard");
            content->addAndMakeVisible (*freeCard);
            freeCard->setTopLeftPosition ((w - freeCard->getWidth()) / 2, (h - freeCard->getHeight()) / 2);
        }
    }
    else
    {
        freeCard.reset();
        if (textCard != nullptr)
        {
            raiseAboveDimming();
        }
        else
        {
            textCard = std::make_unique<HelpTextComponent>();
            textCard->margin = textCardMargin;
            textCard->setComponentID ("helpTextCard");
            content->addAndMakeVisible (*textCard);
        }
        if (page.placement == HelpCardPlacement::belowTarget)
        {
            placeArrowBubble (page.title, page.text, hole, HelpCardSide::below, true);
            lastSide = HelpCardSide::below;
        }
        else
        {
            using Side = HelpCardSide;
            // A card that went below stays below while it can, so the tour does not jump up and down.
            const auto order = lastSide == Side::below
                                   ? std::array<Side, 4>{Side::below, Side::above, Side::left, Side::right}
                                   : std::array<Side, 4>{Side::above, Side::below, Side::left, Side::right};
            lastSide = placeArrowBubbleAnySide (page.title, page.text, hole, order).value_or (Side::above);
        }
    }

    if (isShowing() && ! content->hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void HelpComponent::placePageControls (juce::Rectangle<int> hole)
{
    if (previousButton == nullptr || nextButton == nullptr || pageLabel == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    pageLabel->setBounds (w - 295, h - 80, 240, 50);
    pageLabel->setFont (juce::Font ("bebas", 30.0f, juce::Font::plain));
    previousButton->setBounds (w - 300 - navSize, h - navFromBottom, navSize, navSize);
    nextButton->setBounds (w - 10 - navSize, h - navFromBottom, navSize, navSize);
    // Where they would stand over the lit controls or over texts of the page (the plug-in browser's
    // bottom row), the page number and its buttons go to the tooltip bar instead, small, left of the
    // processor meter, which no tour lights.
    const auto area = getPageControlsArea();
    if (area.intersects (hole) || coversTextOf (*content, area))
    {
        constexpr int meterWidth = 69;
        const int small = tooltipBarHeight;
        nextButton->setBounds (w - meterWidth - small, h - small, small, small);
        pageLabel->setBounds (nextButton->getX() - 4 - 200, h - small, 200, small);
        pageLabel->setFont (juce::Font ("bebas", 22.0f, juce::Font::plain));
        previousButton->setBounds (pageLabel->getX() - 4 - small, h - small, small, small);
    }
}

void HelpComponent::makeChapterTabs()
{
    for (const auto id : pageIds)
    {
        if (id == helpPageListEnd)
            continue;
        const auto chapter = getChapterName (id);
        if (chapter.isNotEmpty())
            addChapterTab (chapter);
        else if (! chapterTabs.isEmpty() && ! chapterTabs.getLast()->getButtonText().containsIgnoreCase ("Reference"))
            addChapterTab ("Reference");
    }
    // 120 wide each, 4 apart; a caption that needs more ("The Output Stack") widens its own tab only.
    int x = 4;
    for (auto* tab : chapterTabs)
    {
        const auto font = getLookAndFeel().getTextButtonFont (*tab, 24);
        const int captionWidth = (int) std::ceil (font.getStringWidthFloat (tab->getButtonText())) + 12;
        tab->setBounds (x, 4, juce::jmax (tabWidth, captionWidth), 24);
        x = tab->getRight() + tabGap;
    }
}

void HelpComponent::showChapterOfCurrentPage()
{
    if (chapterTabs.isEmpty())
        return;
    // A position whose tab does not exist switches nothing, so the tab that was on stays on.
    const int tab = chapterTabForPosition (currentIndex);
    if (juce::isPositiveAndBelow (tab, chapterTabs.size()))
        chapterTabs[tab]->setToggleState (true, juce::dontSendNotification);
}

juce::DrawableButton* HelpComponent::addHelpButton (const juce::String& normalName, const juce::String& overName,
                                                    const juce::String& tooltip)
{
    auto* button = new juce::DrawableButton ("helpbutton", juce::DrawableButton::ImageStretched);
    auto normal = loadSVG (resources, normalName);
    auto over = loadSVG (resources, overName);
    button->setImages (normal.get(), over.get(), normal.get());
    button->addListener (this);
    button->setTooltip (tooltip);
    addAndMakeVisible (button);
    return button;
}

void HelpComponent::addChapterTab (const juce::String& text)
{
    auto* tab = chapterTabs.add (new juce::TextButton (text, {}));
    tab->setComponentID ("chapterTab");
    tab->setRadioGroupId (1, juce::sendNotification);
    tab->setClickingTogglesState (true);
    tab->setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    tab->addListener (this);
    addAndMakeVisible (tab);
}

void HelpComponent::addTextCard (HelpTextComponent& card, const juce::String& cardTitle, const juce::String& text,
                                 int width, int minHeight)
{
    card.layout.createLayout (makeCardText (cardTitle, text, "sergoe", false), (float) (width - 2 * card.margin));
    card.setSize (juce::jmax ((int) card.layout.getWidth(), width),
                  juce::jmax ((int) card.layout.getHeight() + 2 * card.margin, minHeight));
}

//==============================================================================
bool HelpComponent::keyPressed (const juce::KeyPress& key)
{
    juce::Button* button = nullptr;
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        button = closeButton.get();
    else if (key.getKeyCode() == juce::KeyPress::leftKey)
        button = previousButton.get();
    else if (key.getKeyCode() == juce::KeyPress::rightKey)
        button = nextButton.get();
    if (button == nullptr)
        return false;
    button->triggerClick();
    return true;
}

void HelpComponent::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
    {
        if (currentHelpWindow().get() == this)
            closeHelpWindow(); // deletes this later
        else
            dismiss();
        return;
    }
    if (button == previousButton.get())
    {
        if (currentIndex > 0)
            --currentIndex;
    }
    else if (button == nextButton.get())
    {
        if (currentIndex < (int) pageIds.size() - 1)
            ++currentIndex;
    }
    else
    {
        // A chapter tab; the one the radio group switches off at the same time does nothing.
        if (! button->getToggleState())
            return;
        const int position = positionForChapterTab (chapterTabs.indexOf (static_cast<juce::TextButton*> (button)));
        if (juce::isPositiveAndBelow (position, (int) pageIds.size()))
            currentIndex = position;
    }
    showPage();
}

//==============================================================================
juce::Rectangle<int> HelpComponent::getRoom() const
{
    if (content == nullptr)
        return {};
    // Below the top strip and the close button, above the tooltip bar, off the window's edges.
    const int closeBottom = closeButton != nullptr ? closeButton->getBottom() : 0;
    const int top = juce::jmax (topStripHeight, closeBottom) + edgeMargin;
    return juce::Rectangle<int>::leftTopRightBottom (edgeMargin, top, content->getWidth() - edgeMargin,
                                                     content->getHeight() - tooltipBarHeight - edgeMargin);
}

juce::Rectangle<int> HelpComponent::getPageControlsArea() const
{
    juce::Rectangle<int> area;
    for (juce::Component* part :
         {static_cast<juce::Component*> (previousButton.get()), static_cast<juce::Component*> (nextButton.get()),
          static_cast<juce::Component*> (pageLabel.get())})
        if (part != nullptr && part->isVisible() && (part != pageLabel.get() || pageLabel->getText().isNotEmpty()))
            area = area.getUnion (part->getBounds());
    return area;
}

bool HelpComponent::covers (const juce::Path& outline, const juce::RectangleList<int>& areas)
{
    const auto bounds = outline.getBounds().getSmallestIntegerContainer();
    for (const auto& area : areas)
        if (area.intersects (bounds))
        {
            juce::EdgeTable covered (area, outline, {});
            if (! covered.isEmpty())
                return true;
        }
    return false;
}

bool HelpComponent::cardFits (juce::Rectangle<int> card, juce::Rectangle<int> hole) const
{
    return getRoom().contains (card) && ! card.intersects (hole) && ! card.intersects (getPageControlsArea());
}

bool HelpComponent::placeArrowBubble (const juce::String& cardTitle, const juce::String& text,
                                      juce::Rectangle<int> hole, HelpCardSide side, bool force)
{
    return placeBubble (cardTitle, text, hole, side, ArrowPath::overNothing) ||
           placeBubble (cardTitle, text, hole, side, ArrowPath::overNoText) ||
           (force && placeBubble (cardTitle, text, hole, side, ArrowPath::anywhere));
}

bool HelpComponent::placeBubble (const juce::String& cardTitle, const juce::String& text, juce::Rectangle<int> hole,
                                 HelpCardSide side, ArrowPath path)
{
    if (textCard == nullptr || content == nullptr)
        return false;
    const HelpBubblePlacement placement (side, hole, getRoom());
    const auto controls = getPageControlsArea();
    const int minimumWidth = sideCardMinimumWidth (cardTitle);
    const bool forced = path == ArrowPath::anywhere;

    // The longest arrow first, from the middle of the hole's edge outwards, then shorter ones: the first
    // arrow that keeps off what it must, with a card that fits at its tail.
    for (int length = HelpBubblePlacement::longestArrow; length >= HelpBubblePlacement::shortestArrow; length -= 10)
    {
        int laidOutWidth = -1;
        HelpTextComponent trial;
        trial.margin = textCard->margin;
        for (const int position : placement.positionsFromMiddle())
        {
            const auto arrowArea = placement.arrowBox (length, position);
            const int width = forced ? juce::jmax (minimumWidth, placement.askedCardWidth (arrowArea, 0))
                                     : placement.askedCardWidth (arrowArea, minimumWidth);
            if (width <= 0)
                continue;
            const auto outline = placement.arrowOutline (arrowArea);
            if (! forced && (arrowArea.intersects (controls) || covers (outline, pageTexts) ||
                             (path == ArrowPath::overNothing && covers (outline, pageControls))))
                continue;
            // The card laid out for this side: its own height decides whether it fits, not the last one's.
            if (width != laidOutWidth)
            {
                addTextCard (trial, cardTitle, text, width, 100);
                laidOutWidth = width;
            }
            const auto card = placement.cardAt (arrowArea, trial.getWidth(), trial.getHeight());
            if (! forced && ! cardFits (card, hole))
                continue;

            addTextCard (*textCard, cardTitle, text, width, 100);
            textCard->setBounds (card);
            textCard->setVisible (true);
            auto drawn = std::make_unique<juce::DrawablePath>();
            drawn->setPath (outline);
            drawn->setFill (resources != nullptr ? resources->getColourA() : ThemeColours::themeColour);
            drawn->setComponentID ("helpArrow");
            arrow = std::move (drawn);
            content->addAndMakeVisible (*arrow);
            return true;
        }
    }
    return false;
}

std::optional<HelpCardSide> HelpComponent::placeArrowBubbleAnySide (const juce::String& cardTitle,
                                                                    const juce::String& text, juce::Rectangle<int> hole,
                                                                    std::array<HelpCardSide, 4> sides)
{
    // An arrow over nothing else on any side comes before one over no text on the first side.
    for (const auto path : {ArrowPath::overNothing, ArrowPath::overNoText})
        for (const auto side : sides)
            if (placeBubble (cardTitle, text, hole, side, path))
                return side;
    // No side has room for the card and its arrow: the last page's card and arrow stay as they are, as
    // long as they keep clear of this page's lit controls and page buttons.
    const bool previousClear = textCard != nullptr && textCard->isVisible() && ! textCard->getBounds().isEmpty() &&
                               cardFits (textCard->getBounds(), hole) &&
                               (arrow == nullptr || (! arrow->getBoundsInParent().intersects (hole) &&
                                                     ! arrow->getBoundsInParent().intersects (getPageControlsArea())));
    if (! previousClear)
        placeBesideLargeHole (cardTitle, text, hole);
    return std::nullopt;
}

void HelpComponent::placeBesideLargeHole (const juce::String& cardTitle, const juce::String& text,
                                          juce::Rectangle<int> hole)
{
    // A control that fills most of the window leaves no room for the arrow: the card stands right beside
    // it, without an arrow, in the widest free part of the window; where none is wide enough for the
    // card's title, only the lit control shows.
    if (textCard == nullptr || content == nullptr)
        return;
    arrow.reset();
    const auto room = getRoom();
    const int gap = edgeMargin;
    const int titleWidth =
        (int) std::ceil (juce::Font ("bebas", 40.0f, juce::Font::plain).getStringWidthFloat (cardTitle)) +
        2 * textCardMargin + 2;
    const auto leftRoom = room.withRight (juce::jmin (room.getRight(), hole.getX() - gap));
    const auto rightRoom = room.withLeft (juce::jmax (room.getX(), hole.getRight() + gap));
    const auto aboveRoom = room.withBottom (juce::jmin (room.getBottom(), hole.getY() - gap));
    const auto belowRoom = room.withTop (juce::jmax (room.getY(), hole.getBottom() + gap));
    const bool rightFirst = rightRoom.getWidth() >= leftRoom.getWidth();
    const juce::Rectangle<int> rooms[] = {rightFirst ? rightRoom : leftRoom, rightFirst ? leftRoom : rightRoom,
                                          belowRoom, aboveRoom};
    for (size_t i = 0; i < std::size (rooms); ++i)
    {
        const auto& free = rooms[i];
        const bool beside = i < 2;
        const int width = juce::jmin (free.getWidth(), beside ? juce::jmax (300, titleWidth) : 450);
        if (width < titleWidth || free.getHeight() <= 0)
            continue;
        HelpTextComponent trial;
        trial.margin = textCard->margin;
        addTextCard (trial, cardTitle, text, width, 100);
        const int cardWidth = trial.getWidth(), cardHeight = trial.getHeight();
        const int x = beside ? (free.getX() == room.getX() ? free.getRight() - cardWidth : free.getX())
                             : juce::jlimit (free.getX(), juce::jmax (free.getX(), free.getRight() - cardWidth),
                                             hole.getCentreX() - cardWidth / 2);
        const int y = beside ? juce::jlimit (free.getY(), juce::jmax (free.getY(), free.getBottom() - cardHeight),
                                             hole.getCentreY() - cardHeight / 2)
                             : (free.getY() == room.getY() ? free.getBottom() - cardHeight : free.getY());
        const juce::Rectangle<int> card (x, y, cardWidth, cardHeight);
        if (! free.contains (card) || ! cardFits (card, hole))
            continue;
        addTextCard (*textCard, cardTitle, text, width, 100);
        textCard->setBounds (card);
        textCard->setVisible (true);
        return;
    }
    textCard->setVisible (false);
}

juce::RectangleList<int> HelpComponent::findTextAreas (juce::Component& content)
{
    // Where the window writes its texts (a label's text as wide as it is, a button's centred caption),
    // with a pixel of air around each, so nothing of the tour is laid over them.
    juce::RectangleList<int> areas;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || isTourPartOrDrawing (*child))
                continue;
            juce::Rectangle<int> box;
            juce::Font font;
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
            {
                font = labelDrawingFont (*label);
                box = labelTextBox (*label);
            }
            else if (auto* button = dynamic_cast<juce::TextButton*> (child);
                     button != nullptr && button->getButtonText().isNotEmpty())
            {
                font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
                const int width = (int) std::ceil (font.getStringWidthFloat (button->getButtonText()));
                box = button->getLocalBounds().withSizeKeepingCentre (juce::jmin (width, button->getWidth()),
                                                                      button->getHeight());
            }
            if (! box.isEmpty())
            {
                const float top = (float) box.getY() + ((float) box.getHeight() - font.getHeight()) / 2.0f;
                const auto text = juce::Rectangle<float> ((float) box.getX(), top, (float) box.getWidth(),
                                                          font.getAscent() + font.getDescent())
                                      .getSmallestIntegerContainer();
                areas.add (content.getLocalArea (child, text.expanded (1)));
            }
            visit (*child);
        }
    };
    visit (content);
    return areas;
}

juce::RectangleList<int> HelpComponent::findControlAreas (juce::Component& content)
{
    // Panels and sections are walked into; what has nothing visible inside counts whole, as a view does.
    juce::RectangleList<int> areas;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty() || isTourPartOrDrawing (*child))
                continue;
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                if (label->getText().isNotEmpty())
                    areas.add (content.getLocalArea (child, labelTextBox (*label)));
                continue;
            }
            const bool hasVisibleParts = std::any_of (child->getChildren().begin(), child->getChildren().end(),
                                                      [] (juce::Component* part) { return part->isVisible(); });
            if (isWholeControl (*child) || ! hasVisibleParts)
                areas.add (content.getLocalArea (child, child->getLocalBounds()));
            else
                visit (*child);
        }
    };
    visit (content);
    return areas;
}

bool HelpComponent::coversTextOf (juce::Component& content, juce::Rectangle<int> area)
{
    std::function<bool (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || dynamic_cast<HelpComponent*> (child) != nullptr)
                continue;
            const bool hasText = (dynamic_cast<juce::Button*> (child) != nullptr &&
                                  static_cast<juce::Button*> (child)->getButtonText().isNotEmpty()) ||
                                 (dynamic_cast<juce::Label*> (child) != nullptr &&
                                  static_cast<juce::Label*> (child)->getText().isNotEmpty());
            if (hasText && content.getLocalArea (child, child->getLocalBounds()).intersects (area))
                return true;
            if (visit (*child))
                return true;
        }
        return false;
    };
    return visit (content);
}

int HelpComponent::sideCardMinimumWidth (const juce::String& cardTitle)
{
    const auto titleWidth = juce::Font ("bebas", 40.0f, juce::Font::plain).getStringWidthFloat (cardTitle);
    // Narrow enough for the room beside a section's rows, wide enough for a few words a line.
    return juce::jmax (220, (int) std::ceil (titleWidth) + 2 * textCardMargin + 2);
}

//==============================================================================
HelpComponent* getCurrentHelpWindow()
{
    return currentHelpWindow().get();
}

void closeHelpWindow()
{
    retire (std::move (currentHelpWindow()));
}

void showHelpPages (ResourceArchive* resources, juce::Component* owner, const juce::String& title,
                    const std::vector<HelpPageId>& pageIds)
{
    HelpRegistry::getInstance().recordRequest (pageIds);
    if (pageIds.empty() || findHelpContent (owner) == nullptr)
        return;
    auto window = std::make_unique<HelpComponent> (resources, owner, title, pageIds);
    retire (std::move (currentHelpWindow()));
    currentHelpWindow() = std::move (window);
    currentHelpWindow()->showPage();
}

void showHelpPages (const std::vector<HelpPageId>& pageIds)
{
    for (const auto id : pageIds)
        if (const auto* entry = HelpRegistry::getInstance().find (id))
        {
            auto* panel = dynamic_cast<KVComponent*> (findHelpContent (entry->target));
            showHelpPages (panel != nullptr ? panel->getResources() : nullptr, entry->target, {}, pageIds);
            return;
        }
    HelpRegistry::getInstance().recordRequest (pageIds);
}

void helpTargetRemoved (HelpPageId pageId)
{
    auto* window = getCurrentHelpWindow();
    if (window == nullptr || window->getCurrentPageId() != pageId)
        return;
    // The control is still being destroyed: show the page again once that is over.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<HelpComponent> (window)]
        {
            if (safe != nullptr)
                safe->showPage();
        });
}

//==============================================================================
juce::Rectangle<int> highlightComponents (juce::Component* target, juce::Component* anchor, juce::Component* owner,
                                          int margin, juce::Colour colour)
{
    auto& panels = highlightPanels();
    if (target == nullptr)
    {
        for (auto& panel : panels)
            panel.reset();
        return {};
    }
    showHelpShade (nullptr, {});

    auto* content = findHelpContent (target);
    if (content == nullptr)
        return {};
    juce::Rectangle<int> lit;
    for (auto* component : {target, anchor != nullptr ? anchor : target, owner != nullptr ? owner : target})
        lit = lit.getUnion (component->getScreenBounds()); // an empty rectangle adds nothing
    const auto origin = content->getScreenPosition();
    const juce::Rectangle<int> hole (lit.getX() - origin.x - margin, lit.getY() - origin.y - margin,
                                     juce::jmax (0, lit.getWidth() + 2 * margin),
                                     juce::jmax (0, lit.getHeight() + 2 * margin));

    const int cw = content->getWidth(), ch = content->getHeight();
    const juce::Rectangle<int> areas[] = {
        {0, 0, cw, hole.getY()},
        {0, hole.getY(), hole.getX(), hole.getHeight()},
        {hole.getRight(), hole.getY(), cw - hole.getRight(), hole.getHeight()},
        {0, hole.getBottom(), cw, ch - hole.getBottom() - tooltipBarHeight},
    };
    for (size_t i = 0; i < panels.size(); ++i)
    {
        if (panels[i] == nullptr)
            panels[i] = std::make_unique<HighlightComponent> (colour);
        if (panels[i]->getParentComponent() != content)
            content->addAndMakeVisible (*panels[i]);
        const auto& area = areas[i];
        panels[i]->setBounds (area.getX(), area.getY(), juce::jmax (0, area.getWidth()),
                              juce::jmax (0, area.getHeight()));
    }
    return hole;
}

void showHelpShade (juce::Component* owner, juce::Colour colour)
{
    auto& shade = helpShade();
    if (owner == nullptr)
    {
        shade.reset();
        return;
    }
    for (auto& panel : highlightPanels())
        panel.reset();
    auto* content = findHelpContent (owner);
    if (shade != nullptr || content == nullptr)
        return;
    shade = std::make_unique<HighlightComponent> (colour);
    content->addAndMakeVisible (*shade);
    shade->setBounds (0, 0, content->getWidth(), content->getHeight() - tooltipBarHeight);
}

HighlightComponent* getHelpShade()
{
    return helpShade().get();
}

HighlightComponent* getHighlightPanel (int index)
{
    return juce::isPositiveAndBelow (index, 4) ? highlightPanels()[(size_t) index].get() : nullptr;
}

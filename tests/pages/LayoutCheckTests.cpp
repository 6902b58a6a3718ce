// Opens every screen the screenshot program shoots (pages, sections, cards, views, every page of every
// help tour), in the state it is shot in, and walks its component tree: no visible label or button text
// may be wider than the look and feel draws it less a little room (a text that touches its box's edge
// reads as cut), nor touch what stands beside it; no visible control may reach outside its parent, and no
// two visible siblings may overlap, except where a shade, card, overlay or tour bubble lies over the
// screen on purpose. A tour's cards keep inside the window and off its lit controls and page buttons.

#include "pages/advanced/MIDILearnComponent.h"
#include "pages/advanced/MessageOverlay.h"
#include "pages/devices/BVAudioDeviceSelectorComponent.h"
#include "support/ui/HelpWindowControls.h"
#include "tools/screenshots/Screenshots.h"
#include "ui/cards/EULAComponent.h"
#include "ui/cards/KVShadeComponent.h"
#include "ui/cards/MessageBoxComponent.h"
#include "ui/help/HelpComponent.h"
#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/QuotesComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <typeinfo>

namespace
{
juce::String className (const juce::Component& component)
{
    int status = 0;
    std::unique_ptr<char, decltype (&std::free)> name (
        abi::__cxa_demangle (typeid (component).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (typeid (component).name());
}

/** Class, id or name, and text: enough to find the component in the code and in the picture. */
juce::String describe (const juce::Component& component)
{
    auto text = className (component);
    if (component.getComponentID().isNotEmpty())
        text << " #" << component.getComponentID();
    else if (component.getName().isNotEmpty())
        text << " '" << component.getName() << "'";
    if (auto* label = dynamic_cast<const juce::Label*> (&component))
        text << " \"" << label->getText() << "\"";
    else if (auto* button = dynamic_cast<const juce::Button*> (&component))
        text << " \"" << button->getButtonText() << "\"";
    return text << " " << component.getBounds().toString();
}

/** Widgets of the toolkit that lay out their own parts (a slider's text box, a list's rows and bars):
    their children's placement is theirs, only texts inside them are checked. */
bool placesOwnParts (const juce::Component& component)
{
    return dynamic_cast<const juce::Slider*> (&component) != nullptr ||
           dynamic_cast<const juce::ComboBox*> (&component) != nullptr ||
           dynamic_cast<const juce::TextEditor*> (&component) != nullptr ||
           dynamic_cast<const juce::Viewport*> (&component) != nullptr ||
           dynamic_cast<const juce::ListBox*> (&component) != nullptr ||
           dynamic_cast<const juce::ScrollBar*> (&component) != nullptr ||
           dynamic_cast<const juce::TableHeaderComponent*> (&component) != nullptr ||
           dynamic_cast<const juce::CodeEditorComponent*> (&component) != nullptr ||
           dynamic_cast<const juce::TreeView*> (&component) != nullptr ||
           dynamic_cast<const juce::MidiKeyboardComponent*> (&component) != nullptr;
}

/** What lies over or under the rest of a screen by design: the shade, the cards on it, the message
    overlay, the MIDI-learn layer, the help tour's window, card, highlight, bubble and arrow, a section
    header's bar that carries the section's own controls, the device panel's warning icons, which
    stand over JUCE's selector, and JUCE's own settings panel in that selector, which it sizes itself
    and over which the device rows are laid. */
bool isJuceDeviceSettingsPanel (const juce::Component& component)
{
    return className (component) == "juce::AudioDeviceSettingsPanel";
}

bool liesOverOnPurpose (const juce::Component& component)
{
    if (isJuceDeviceSettingsPanel (component))
        return true;
    if (dynamic_cast<const juce::ImageComponent*> (&component) != nullptr &&
        dynamic_cast<const BVAudioDeviceSelectorComponent*> (component.getParentComponent()) != nullptr)
        return true;
    return dynamic_cast<const KVShadeComponent*> (&component) != nullptr ||
           dynamic_cast<const MIDILearnComponent*> (&component) != nullptr ||
           dynamic_cast<const CustomHelpComponent*> (&component) != nullptr ||
           dynamic_cast<const KVHeaderComponent*> (&component) != nullptr ||
           dynamic_cast<const HighlightComponent*> (&component) != nullptr ||
           dynamic_cast<const HelpTextComponent*> (&component) != nullptr ||
           dynamic_cast<const juce::Drawable*> (&component) != nullptr ||
           dynamic_cast<const MessageBoxComponent*> (&component) != nullptr ||
           dynamic_cast<const EULAComponent*> (&component) != nullptr ||
           dynamic_cast<const HelpComponent*> (&component) != nullptr ||
           dynamic_cast<const MessageOverlay*> (&component) != nullptr;
}

/** Where a label's text is seen, in its parent: a label's box may be wider than its text, and only
    the text can be covered or cut. Other components are seen over their whole bounds. */
juce::Rectangle<int> seenBounds (const juce::Component& component, KVLookAndFeel& lookAndFeel)
{
    auto* label = dynamic_cast<const juce::Label*> (&component);
    if (label == nullptr)
        return component.getBounds();
    return KVLookAndFeel::getTextBounds (lookAndFeel.getLabelTextArea (*label),
                                         KVLookAndFeel::getLabelDrawingFont (*label), label->getText(),
                                         label->getJustificationType())
               .withY (0)
               .withHeight (label->getHeight()) +
           label->getPosition();
}

/** Where a component writes its text, in its parent: a label's seen text, a text button's caption
    (centred, as the look and feel draws it), from the top of the line to the baseline (the typefaces
    write capitals, so nothing is drawn below it); empty for anything else. */
juce::Rectangle<int> textBounds (const juce::Component& component, KVLookAndFeel& lookAndFeel)
{
    juce::Font font;
    juce::Rectangle<int> box;
    auto* label = dynamic_cast<const juce::Label*> (&component);
    auto* button = dynamic_cast<const juce::TextButton*> (&component);
    if (label != nullptr && label->getText().isNotEmpty())
    {
        font = KVLookAndFeel::getLabelDrawingFont (*label);
        box = seenBounds (component, lookAndFeel);
    }
    else if (button != nullptr && button->getButtonText().isNotEmpty())
    {
        font = lookAndFeel.getTextButtonFont (const_cast<juce::TextButton&> (*button), button->getHeight());
        const int width = juce::roundToInt (font.getStringWidthFloat (button->getButtonText()));
        box = button->getBounds().withSizeKeepingCentre (juce::jmin (width, button->getWidth()), button->getHeight());
    }
    else
    {
        return {};
    }
    const float top = (float) box.getY() + ((float) box.getHeight() - font.getHeight()) / 2.0f;
    return juce::Rectangle<float> ((float) box.getX(), top, (float) box.getWidth(), font.getAscent())
        .getSmallestIntegerContainer();
}

/** The least room a text needs to read as whole: a caption from its button's edges, a label's text from
    the end of its area, and a seen text from what stands beside it. */
constexpr int captionMargin = 3;
constexpr int textMargin = 2;
constexpr int besideMargin = 2;

/** The controls of content outside the lit hole, each with the area an arrow must keep off: a label
    where its text stands, any other widget (or a part with nothing inside) whole; the tour's own parts
    and the drawings behind the controls left out. */
std::vector<std::pair<juce::Component*, juce::Rectangle<int>>>
unlitControls (juce::Component& content, HelpComponent& help, juce::Rectangle<int> hole, KVLookAndFeel& lookAndFeel)
{
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty() || child == &help ||
                dynamic_cast<juce::Drawable*> (child) != nullptr ||
                dynamic_cast<HighlightComponent*> (child) != nullptr ||
                dynamic_cast<HelpTextComponent*> (child) != nullptr ||
                dynamic_cast<CustomHelpComponent*> (child) != nullptr)
                continue;
            juce::Rectangle<int> area;
            bool visitInside = false;
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                if (label->getText().isNotEmpty())
                    area = content.getLocalArea (&parent, seenBounds (*label, lookAndFeel));
            }
            else
            {
                const bool widget = dynamic_cast<juce::Button*> (child) != nullptr ||
                                    dynamic_cast<juce::Slider*> (child) != nullptr ||
                                    dynamic_cast<juce::ComboBox*> (child) != nullptr ||
                                    dynamic_cast<juce::TextEditor*> (child) != nullptr ||
                                    dynamic_cast<juce::ListBox*> (child) != nullptr;
                bool hasVisibleParts = false;
                for (auto* part : child->getChildren())
                    hasVisibleParts = hasVisibleParts || part->isVisible();
                if (widget || ! hasVisibleParts)
                    area = content.getLocalArea (&parent, child->getBounds());
                else
                    visitInside = true;
            }
            if (visitInside)
                visit (*child);
            else if (! area.isEmpty() && ! hole.contains (area))
                found.emplace_back (child, area);
        }
    };
    visit (content);
    return found;
}

/** An arrow from some side of the hole, its tip on the hole's edge, 45 to 95 long, that draws over none of
    obstacles nor the page buttons, with room at its tail for a card of cardSize inside the window's room
    and off the hole; empty when there is none. */
juce::Rectangle<int> findClearArrow (HelpComponent& help, juce::Rectangle<int> hole,
                                     const juce::RectangleList<int>& obstacles, juce::Rectangle<int> cardSize)
{
    const auto room = help.getRoom();
    const auto pageControls = help.getPageControlsArea();
    for (const auto side : {HelpCardSide::above, HelpCardSide::below, HelpCardSide::left, HelpCardSide::right})
    {
        const HelpBubblePlacement placement (side, hole, room);
        for (int length = 95; length >= 45; length -= 5)
            for (const int position : placement.positionsFromMiddle())
            {
                const auto box = placement.arrowBox (length, position);
                if (box.intersects (pageControls) || ! room.contains (box))
                    continue;
                const auto card = placement.cardAt (box, cardSize.getWidth(), cardSize.getHeight());
                if (! room.contains (card) || card.intersects (hole) || card.intersects (pageControls))
                    continue;
                const auto outline = placement.arrowOutline (box);
                bool clear = true;
                for (const auto& area : obstacles)
                    if (area.intersects (box))
                    {
                        juce::EdgeTable covered (area, outline, {});
                        clear = clear && covered.isEmpty();
                    }
                if (clear)
                    return box;
            }
    }
    return {};
}

struct LayoutWalk
{
    KVLookAndFeel& lookAndFeel;
    juce::StringArray faults;

    void add (const juce::String& path, const juce::String& fault) { faults.add (path + ": " + fault); }

    void checkText (const juce::Component& component, const juce::String& path)
    {
        // Texts drawn by the program's look and feel (the check's own, or the one the main window owns).
        auto* drawnBy = dynamic_cast<KVLookAndFeel*> (&component.getLookAndFeel());
        if (drawnBy == nullptr)
            return;
        auto& lookAndFeel = *drawnBy;
        if (auto* label = dynamic_cast<const juce::Label*> (&component))
        {
            if (label->getText().isEmpty() || label->isBeingEdited())
                return;
            const auto width = KVLookAndFeel::getLabelDrawingFont (*label).getStringWidthFloat (label->getText());
            const auto area = lookAndFeel.getLabelTextArea (*label);
            if (width + (float) textMargin > (float) area.getWidth() + 0.5f)
                add (path, "text " + juce::String (width, 1) + " wide in " + juce::String (area.getWidth()) +
                               ", with no room around it");
        }
        else if (auto* button = dynamic_cast<const juce::TextButton*> (&component))
        {
            if (button->getButtonText().isEmpty())
                return;
            auto& mutableButton = const_cast<juce::TextButton&> (*button);
            const auto width = lookAndFeel.getTextButtonFont (mutableButton, button->getHeight())
                                   .getStringWidthFloat (button->getButtonText());
            if (width + 2.0f * (float) captionMargin > (float) button->getWidth() + 0.5f)
                add (path, "caption " + juce::String (width, 1) + " wide in " + juce::String (button->getWidth()) +
                               ", with no room either side");
        }
    }

    /** Inside a toolkit widget only texts are checked; a drawing's parts are not walked at all, and a
        scrolling strip moves its texts through its edges on purpose. */
    void walk (juce::Component& component, const juce::String& path, bool checkPlacement = true)
    {
        checkText (component, path);
        if (dynamic_cast<const juce::Drawable*> (&component) != nullptr)
            return;
        checkPlacement = checkPlacement && ! placesOwnParts (component);

        juce::Array<juce::Component*> shown;
        for (auto* child : component.getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty() &&
                ! (dynamic_cast<juce::Label*> (child) != nullptr && seenBounds (*child, lookAndFeel).isEmpty()))
                shown.add (child);

        if (checkPlacement && dynamic_cast<const QuotesComponent*> (&component) == nullptr)
        {
            const auto inside = component.getLocalBounds();
            for (auto* child : shown)
                if (! inside.contains (seenBounds (*child, lookAndFeel)) &&
                    dynamic_cast<const juce::Drawable*> (child) == nullptr && ! isJuceDeviceSettingsPanel (*child))
                    add (path + " > " + describe (*child), "reaches outside its parent " + inside.toString());

            // A text must not touch what stands beside it: its seen bounds count a little wider.
            const auto withRoom = [this] (juce::Component& child)
            {
                const auto seen = seenBounds (child, lookAndFeel);
                return dynamic_cast<juce::Label*> (&child) != nullptr ? seen.expanded (besideMargin, 0) : seen;
            };
            for (int i = 0; i < shown.size(); ++i)
                for (int j = i + 1; j < shown.size(); ++j)
                    if ((withRoom (*shown[i]).intersects (seenBounds (*shown[j], lookAndFeel)) ||
                         seenBounds (*shown[i], lookAndFeel).intersects (withRoom (*shown[j]))) &&
                        ! liesOverOnPurpose (*shown[i]) && ! liesOverOnPurpose (*shown[j]))
                        add (path, describe (*shown[i]) + " overlaps " + describe (*shown[j]));
        }

        for (auto* child : shown)
            walk (*child, path + " > " + describe (*child), checkPlacement);
    }

    /** A help tour's buttons and page label stand over the screen, which shows dimmed around them: none
        may lie over part of a text that the tour's opaque parts (its tabs, its top strip, its cards)
        leave showing, or it cuts that text. */
    void checkTourCovers (juce::Component& component)
    {
        for (auto* child : component.getChildren())
            if (child->isVisible())
            {
                if (auto* help = dynamic_cast<HelpComponent*> (child))
                    checkTourCovers (*help, component);
                else
                    checkTourCovers (*child);
            }
    }

    void checkTourCovers (HelpComponent& help, juce::Component& content)
    {
        juce::RectangleList<int> opaque;
        juce::Array<juce::Component*> parts;
        for (auto* part : help.getChildren())
        {
            if (! part->isVisible())
                continue;
            if (isOpaqueHelpPart (*part))
                opaque.add (content.getLocalArea (&help, part->getBounds()));
            else
                parts.add (part);
        }
        for (auto* card : content.getChildren())
            if (card->isVisible() && (dynamic_cast<HelpTextComponent*> (card) != nullptr ||
                                      dynamic_cast<CustomHelpComponent*> (card) != nullptr))
                opaque.add (card->getBounds());

        std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
        {
            for (auto* child : component.getChildren())
            {
                if (! child->isVisible() || child == &help)
                    continue;
                const auto text = content.getLocalArea (&component, textBounds (*child, lookAndFeel));
                if (! text.isEmpty() && ! opaque.containsRectangle (text))
                    for (auto* part : parts)
                    {
                        const auto partArea = dynamic_cast<juce::Label*> (part) != nullptr
                                                  ? seenBounds (*part, lookAndFeel)
                                                  : part->getBounds();
                        if (content.getLocalArea (&help, partArea).intersects (text))
                            add (describe (help), "its " + describe (*part) + " covers part of " + describe (*child));
                    }
                visit (*child);
            }
        };
        visit (content);
        checkTourCards (help, content, opaque);
    }

    /** The hole the dimming panels leave around the lit controls, or empty on a page without one. */
    static juce::Rectangle<int> litHole()
    {
        for (int i = 0; i < 4; ++i)
            if (getHighlightPanel (i) == nullptr)
                return {};
        const auto top = getHighlightPanel (0)->getBounds(), left = getHighlightPanel (1)->getBounds();
        const auto right = getHighlightPanel (2)->getBounds(), bottom = getHighlightPanel (3)->getBounds();
        return juce::Rectangle<int>::leftTopRightBottom (left.getRight(), top.getBottom(), right.getX(), bottom.getY());
    }

    /** A tour's card lies inside the window, below the top strip and above the tooltip bar, clear of the
        lit controls and of the page number and its buttons; those stand clear of the lit controls too, and
        the arrow crosses no text the dimming leaves readable. */
    void checkTourCards (HelpComponent& help, juce::Component& content, const juce::RectangleList<int>& opaque)
    {
        const auto hole = litHole();
        const auto window = content.getLocalBounds().withTrimmedTop (32).withTrimmedBottom (24);
        juce::Array<juce::Component*> pageControls;
        for (auto* part : help.getChildren())
            if (part->isVisible() && (part->getComponentID() == "pageNumber" || part->getComponentID() == "previous" ||
                                      part->getComponentID() == "next"))
                pageControls.add (part);
        auto seenArea = [&] (juce::Component& part)
        {
            auto area = content.getLocalArea (&help, part.getBounds());
            if (auto* label = dynamic_cast<juce::Label*> (&part))
                area = label->getText().isEmpty() ? juce::Rectangle<int>()
                                                  : content.getLocalArea (&help, seenBounds (*label, lookAndFeel));
            return area;
        };
        for (auto* control : pageControls)
            if (seenArea (*control).intersects (hole))
                add (describe (help), "its " + describe (*control) + " stands over the lit area " + hole.toString());

        for (auto* card : content.getChildren())
        {
            if (! card->isVisible() || (dynamic_cast<HelpTextComponent*> (card) == nullptr &&
                                        dynamic_cast<CustomHelpComponent*> (card) == nullptr))
                continue;
            if (! window.contains (card->getBounds()))
                add (describe (help),
                     "its card " + card->getBounds().toString() + " leaves the window's room " + window.toString());
            if (card->getBounds().intersects (hole))
                add (describe (help),
                     "its card " + card->getBounds().toString() + " lies over the lit area " + hole.toString());
            for (auto* control : pageControls)
                if (seenArea (*control).intersects (card->getBounds()))
                    add (describe (help),
                         "its " + describe (*control) + " stands over its card " + card->getBounds().toString());
        }

        auto* arrow = helpArrow (help);
        if (arrow == nullptr || ! arrow->isVisible())
            return;
        const auto arrowArea = arrow->getBoundsInParent();
        if (arrowArea.intersects (hole))
            add (describe (help), "its arrow " + arrowArea.toString() + " lies over the lit area " + hole.toString());
        // What the arrow draws (its head and shaft), where it stands.
        const auto arrowShape = helpArrowOutline (*arrow);
        if (arrowShape.getBounds().getWidth() < 10.0f || arrowShape.getBounds().getHeight() < 10.0f)
            add (describe (help), "its arrow has no outline to check");
        const auto drawsOver = [&] (juce::Rectangle<int> area) { return helpArrowDrawsOver (*arrow, area); };
        // It ends at the edge of what it lights.
        if (! hole.isEmpty() && ! drawsOver (hole.expanded (1)))
            add (describe (help),
                 "its arrow " + arrowArea.toString() + " ends short of the lit area " + hole.toString());

        // It keeps off the controls the dimming leaves, wherever an arrow could reach the hole over none
        // with a card as large as the one shown at its tail.
        juce::Rectangle<int> shownCard;
        for (auto* card : content.getChildren())
            if (card->isVisible() && dynamic_cast<HelpTextComponent*> (card) != nullptr)
                shownCard = card->getBounds();
        const auto controls = unlitControls (content, help, hole, lookAndFeel);
        juce::StringArray crossed;
        for (const auto& [component, area] : controls)
            if (drawsOver (area))
                crossed.add (describe (*component));
        if (! crossed.isEmpty())
        {
            juce::RectangleList<int> obstacles;
            for (const auto& [component, area] : controls)
                obstacles.add (area);
            if (const auto clear = findClearArrow (help, hole, obstacles, shownCard); ! clear.isEmpty())
                add (describe (help), "its arrow " + arrowArea.toString() + " crosses " +
                                          crossed.joinIntoString (", ") + " where one at " + clear.toString() +
                                          " would cross nothing");
        }
        std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
        {
            for (auto* child : component.getChildren())
            {
                if (! child->isVisible() || child == &help || child == arrow ||
                    dynamic_cast<juce::Drawable*> (child) != nullptr)
                    continue;
                const auto text = content.getLocalArea (&component, textBounds (*child, lookAndFeel));
                if (! text.isEmpty() && ! opaque.containsRectangle (text) && ! hole.contains (text) &&
                    arrowArea.intersects (text) && drawsOver (text))
                    add (describe (help), "its arrow " + arrowArea.toString() + " crosses " + describe (*child));
                visit (*child);
            }
        };
        visit (content);
    }
};

class LayoutCheck : public testing::TestWithParam<juce::String>
{
};

TEST_P (LayoutCheck, TextsFitAndControlsNeitherOverlapNorReachOutside)
{
    size_t size = 0;
    const void* data = ResourceArchive::getPackedArchiveData (size);
    ResourceArchive resources (data, size, getEditionColour (10, 1.0f), getEditionColour (10, 0.0f));
    KVLookAndFeel lookAndFeel (&resources);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    juce::StringArray faults;
    juce::StringArray seenFaults; // a fault seen in several shots of one screen is reported once
    ScreenshotContext context{resources, lookAndFeel, juce::File()};
    context.writePictures = false;
    context.inspect = [&] (const juce::String& shot, juce::Component& component)
    {
        LayoutWalk walk{lookAndFeel, {}};
        walk.walk (component, describe (component));
        walk.checkTourCovers (component);
        for (auto& fault : walk.faults)
            if (! seenFaults.contains (fault))
            {
                seenFaults.add (fault);
                faults.add (shot + "|" + fault);
            }
    };
    runShooter (context, getScreenshotShooters().at (GetParam()));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();

    EXPECT_EQ (context.numFailed, 0);
    EXPECT_TRUE (faults.isEmpty()) << faults.size() << " layout faults:\n" << faults.joinIntoString ("\n");
}

std::vector<juce::String> shooterNames()
{
    std::vector<juce::String> names;
    for (auto& [name, shooter] : getScreenshotShooters())
        names.push_back (name);
    return names;
}

INSTANTIATE_TEST_SUITE_P (Screens, LayoutCheck, testing::ValuesIn (shooterNames()),
                          [] (const testing::TestParamInfo<juce::String>& info)
                          { return info.param.retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString(); });
} // namespace

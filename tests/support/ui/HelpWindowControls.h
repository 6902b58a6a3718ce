#pragma once

#include "support/ui/ComponentTesting.h"
#include "ui/help/HelpComponent.h"

#include <vector>

// The parts of an open help window, found by their component ids. The cards and the arrow lie on the
// window's content (above the dimming), the rest on the help window itself.

/** Whether a child of the help window is one of its opaque parts (the top strip, the chapter tabs, the
    tour's buttons), which hide what lies under them. */
inline bool isOpaqueHelpPart (const juce::Component& part)
{
    return dynamic_cast<const juce::TextButton*> (&part) != nullptr ||
           dynamic_cast<const HighlightComponent*> (&part) != nullptr;
}

inline juce::Label& helpPageNumber (HelpComponent& help)
{
    return requireControl<juce::Label> (help, "pageNumber");
}

inline juce::DrawableButton& helpCloseButton (HelpComponent& help)
{
    return requireControl<juce::DrawableButton> (help, "close");
}

/** The arrows that page back and on; null while the window has fewer than two pages. */
inline juce::DrawableButton* helpPreviousButton (HelpComponent& help)
{
    return findControl<juce::DrawableButton> (help, "previous");
}

inline juce::DrawableButton* helpNextButton (HelpComponent& help)
{
    return findControl<juce::DrawableButton> (help, "next");
}

/** The chapter tabs in their order along the top strip. */
inline std::vector<juce::TextButton*> helpChapterTabs (HelpComponent& help)
{
    return findControls<juce::TextButton> (help, "chapterTab");
}

/** A part the window put on its content (above the dimming), or null when it is not there. */
template <typename T>
T* findOnHelpContent (HelpComponent& help, const juce::StringRef id)
{
    return help.getContent() != nullptr ? findControl<T> (*help.getContent(), id) : nullptr;
}

/** The card beside the lit control, or null when the page shows none. */
inline HelpTextComponent* helpTextCard (HelpComponent& help)
{
    return findOnHelpContent<HelpTextComponent> (help, "helpTextCard");
}

/** The centred card of a page with no control, or null. */
inline CustomHelpComponent* helpFreeCard (HelpComponent& help)
{
    return findOnHelpContent<CustomHelpComponent> (help, "helpFreeCard");
}

/** The arrow from the lit control to its card, or null. */
inline juce::Drawable* helpArrow (HelpComponent& help)
{
    return findOnHelpContent<juce::Drawable> (help, "helpArrow");
}

/** What the arrow draws (its head and shaft), where it stands on the content. */
inline juce::Path helpArrowOutline (juce::Drawable& arrow)
{
    const auto placed = arrow.getBoundsInParent();
    const auto natural = arrow.getDrawableBounds();
    auto outline = arrow.getOutlineAsPath();
    outline.applyTransform (juce::AffineTransform::translation ((float) placed.getX() - natural.getX(),
                                                                (float) placed.getY() - natural.getY()));
    return outline;
}

/** Whether the arrow draws over a pixel of area (in the content's coordinates). */
inline bool helpArrowDrawsOver (juce::Drawable& arrow, juce::Rectangle<int> area)
{
    juce::EdgeTable covered (area, helpArrowOutline (arrow), {});
    return ! covered.isEmpty();
}

#pragma once

#include "ui/help/HelpPageId.h"
#include "ui/resources/Edition.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace juce
{
class Component;
}

/** Where a help page's card stands. */
enum class HelpCardPlacement
{
    besideTarget, ///< on whichever side of its lit control it fits
    belowTarget,  ///< below its lit control, whatever the room
    centred       ///< in the middle of the window, with no control lit (the introduction's pages)
};

/** One help page of the interactive help: its id, its title and its text, both still holding the
    placeholders ("%product%", "%instrument%", "%Instrument%") that fillHelpPlaceholders replaces, and how
    its card stands. */
struct HelpPage
{
    HelpPageId id = introductionHelp;
    juce::String title;
    juce::String text;
    HelpCardPlacement placement = HelpCardPlacement::besideTarget;
    /** The picture under a centred card's text ("" for none). */
    juce::String picture;
};

/** Not a page: the value that ends the id lists pages pass to their help tours. */
constexpr HelpPageId helpPageListEnd = numHelpPages;

/** The help pages by id: exactly the ids from 0 below numHelpPages. */
using HelpPageTable = std::map<HelpPageId, HelpPage>;

/** What the help texts name of the running program. The toolkit cannot see the application, so the
    program hands these over at start-up (setHelpProductInfo); until then they describe the guitar
    edition on the built-in server address. */
struct HelpProductInfo
{
    /** The product name of the running edition ("Korvane", "Dulmere", ...). */
    juce::String productName = "Korvane";
    /** The edition's instrument word as it is written ("Guitar", "Bass", ...). */
    juce::String instrumentWord = "Guitar";
    /** The edition code; the bass edition takes the second texts of the introduction and of the
        tracking issues page. */
    int edition = guitarEdition;
    /** The maker's web address as a sentence names it ("www.brevanta.example"). */
    juce::String serverAddress = "www.brevanta.example";
};

//==============================================================================
/** Replaces what the help names of the program and builds the page table again for it. Message thread. */
void setHelpProductInfo (const HelpProductInfo& info);
/** The values the help uses now. */
const HelpProductInfo& getHelpProductInfo();

/** The component that hosts a window's content and knows the running program (the main screen), so that
    each tour names the edition and the server setting as they are when it opens. */
class HelpProductInfoProvider
{
public:
    virtual ~HelpProductInfoProvider() = default;
    virtual HelpProductInfo getHelpProductInfo() const = 0;
};
/** Takes the info of the provider that hosts content (content itself, a parent of it, or its window's
    content) when it changed; without a provider the info stays as it was set. */
void updateHelpProductInfo (juce::Component* content);

/** Fills the program-wide table with the 66 pages for the current product info (the edition picks the
    texts of the introduction and the tracking issues page, the server address goes into the pages that send the user to the web). */
void buildHelpPageTable();
/** The 66 pages for info, without touching the program-wide table. */
HelpPageTable makeHelpPageTable (const HelpProductInfo& info);
/** The program-wide table (built on first use when start-up has not built it). */
const HelpPageTable& getHelpPageTable();

/** The page of id as the user reads it: placeholders replaced with the current product info. An id that
    is not in the table (66, the end of id lists, or anything outside 0 to 65) gives an empty title and
    an empty text. */
HelpPage getShownHelpPage (HelpPageId id);

/** Replaces "%product%", then "%instrument%" (the instrument word in lower case), then "%Instrument%",
    case-sensitively; any other spelling stays as it is. */
juce::String fillHelpPlaceholders (const juce::String& text, const HelpProductInfo& info);

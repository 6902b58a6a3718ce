#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Text that was read from UTF-8 one byte a character (as JUCE's LADSPA and LV2 hosts read plug-in
    names), decoded as the UTF-8 it was. Anything else comes back as it is: text with a character above
    255, and text whose bytes are not valid multi-byte UTF-8 (such as a real Latin-1 name). */
juce::String decodeUtf8ReadAsBytes (const juce::String& text);

/** Mends the name, descriptive name and maker of a LADSPA or LV2 description, whose host read them from
    UTF-8 one byte a character (a Greek mu shown as two Latin-1 letters), and makes every text of a
    description of any format valid Unicode (UnicodeText::clean), as a plug-in's own bytes may not be.
    Scans and readers of stored lists both mend, so lists written before the mend come right too. */
void repairPluginTexts (juce::PluginDescription& description);

/** The names a plug-in list shows, one per description and in their order: each one's pluginDisplayName,
    and where descriptions of different formats have names that read alike, those names followed by
    their format in brackets, so that twins are told apart in the list and in its closed box:
    "mda Piano (Built-in)" beside "MDA Piano (LV2)". Names that differ in letter case only read alike,
    since the lists show capitals only. */
juce::StringArray listedPluginNames (const juce::Array<juce::PluginDescription>& descriptions);

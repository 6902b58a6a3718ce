#pragma once

#include "engine/plugins/PluginManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

class CadenzorEngine;

/** The three ways the controller and the pages fill, empty and show a player's slots, on top of
    CadenzorEngine::createProcessor. All run on the message thread.

    @code
    auto error = loadPluginIntoSlot (player.getPluginManager (INSTRUMENT), engine, description, stateText,
                                     player.getPitchBendRange());
    if (error.isNotEmpty())
        showError (error);
    @endcode
*/

/** The description with a MIDI Machine script or impulse file of the user folder named by its place in the
    engine's user folder as it now lies (UserFolderPlace), so that lists and patches written while the user
    folder was elsewhere load the user's own files. Every other description comes back as it is. */
juce::PluginDescription placeInUserFolder (CadenzorEngine& engine, const juce::PluginDescription& description);

/** Empty when the description (placed by placeInUserFolder) may be loaded at all: its format exists on
    this system, its path lies in the known plug-ins or the user folders, and a MIDI Machine names a ".lua"
    file. Otherwise the reason. */
juce::String checkPluginDescription (CadenzorEngine& engine, const juce::PluginDescription& description);

/** A ready processor for the description, made with the engine's sample rate, block size, sub-folders
    and plug-in formats (CadenzorEngine::createProcessor); null on failure, with the reason written into
    error (left alone on success). */
VSTHostProcessor::Ptr createProcessor (CadenzorEngine& engine, const juce::PluginDescription& description,
                                       juce::String& error);

/** Loads a processor for the description into the slot, with a saved state text applied before it
    enters the slot. The slot is cleared first (its previous processor rings out), so a refused or failed
    description leaves it empty. A saved state that cannot be read (not base-64, or not the length it
    declares), or that the installed HostedStateCheck refuses for a hosted plug-in, still loads the
    processor with its defaults. Returns the error text, empty on success. */
juce::String loadPluginIntoSlot (PluginManager& slot, CadenzorEngine& engine,
                                 const juce::PluginDescription& description, const juce::String& stateText,
                                 int pitchBendRange);

/** Empties the slot when it holds a processor. */
void clearPluginSlot (PluginManager& slot);

/** Opens or raises the editor window of the slot's processor, if it has one; false when no window shows
    (PluginManager::showEditor). */
bool showPluginSlotEditor (PluginManager& slot);

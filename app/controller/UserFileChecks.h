#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The checks the controller makes on the files of its user folder at start, before anything opens them:
    the settings file (which JUCE's PropertiesFile reads by itself, and whose every value it parses as XML
    again at the first save), files that must be regular files (the log), and the leftovers of writes that
    a kill interrupted.

    Each check returns the lines to log, so that a refusal is never silent; a refused file is kept aside
    beside itself as "<name>.damaged" (or "<name>.damaged-2" and on, when that name is taken: nothing
    standing there is replaced) and the program goes on as if it were missing.
    @code
    const auto settingsNote = UserFileChecks::keepSettingsAsideIfDamaged (settingsFile);
    // ... once the log is open:
    if (settingsNote.isNotEmpty())
        log (settingsNote);
    @endcode
*/
namespace UserFileChecks
{
/** Why the settings file cannot be read safely (not a regular file, too large, not the checked XML of a
    "PROPERTIES" element, or a value holding XML text that would be refused); empty when it can, or when
    there is none. Never blocks. elementValues, when given, receives the "VALUE" elements of an accepted
    file that hold their value as a child element, as the checked reader read them. */
juce::String checkSettingsFile (const juce::File& settingsFile,
                                std::vector<std::unique_ptr<juce::XmlElement>>* elementValues = nullptr);

/** checkSettingsFile for the bytes of a settings file. */
juce::String checkSettingsData (const void* data, size_t size,
                                std::vector<std::unique_ptr<juce::XmlElement>>* elementValues = nullptr);

/** A settings file that an earlier version wrote with references to halves of surrogate pairs (an emoji
    from a JSON escape) is written again, atomically, with the references mended (UnicodeText::
    mendCharacterReferences, also in the XML text of values kept as "val"), when that makes it one
    checkSettingsFile accepts; the log line that says so, or empty when nothing was mended.
    elementValues, as for checkSettingsFile. */
juce::String mendSettingsFile (const juce::File& settingsFile,
                               std::vector<std::unique_ptr<juce::XmlElement>>* elementValues = nullptr);

/** When checkSettingsFile refuses the file and mendSettingsFile cannot mend it, moves it to the first free name of "<name>.damaged",
    "<name>.damaged-2", ... "<name>.damaged-1000" (when all are taken, in place of the oldest regular file
    among them) and returns the log line that says so and why; otherwise empty. A refused regular file
    that cannot be moved (a folder the user may not write) is left as it is, never removed, and
    leftInPlace is set: it must then not be read. elementValues, as for checkSettingsFile. */
juce::String keepSettingsAsideIfDamaged (const juce::File& settingsFile, bool* leftInPlace = nullptr,
                                         std::vector<std::unique_ptr<juce::XmlElement>>* elementValues = nullptr);

/** When something other than a regular file stands at path (a FIFO, a link to one, a folder), moves it
    aside as keepSettingsAsideIfDamaged does (removing it, when it cannot be moved and is no folder) and
    returns the log line; otherwise empty. For files opened by
    name that must not block, such as the log. */
juce::String keepAsideIfNotRegular (const juce::File& path);

/** Moves aside, as keepAsideIfNotRegular does, everything directly in folder whose name matches
    wildcard and that is not a regular file; one log line for each. For the files the program makes again
    when they are unusable, which would otherwise replace what stood there without a word. */
juce::StringArray keepAsideWhatIsNotRegular (const juce::File& folder, const juce::String& wildcard);

/** Removes what interrupted saves of this program left directly in each folder: the hidden temporary files
    of atomic writes (".<name>.<hex>.tmp") and JUCE's temporary settings files ("<settings
    name>_temp<hex>.settings"), when they are regular files older than a minute (a write in progress
    elsewhere is left alone). Returns one log line per file removed. */
juce::StringArray removeLeftovers (const juce::Array<juce::File>& folders, const juce::File& settingsFile);
} // namespace UserFileChecks

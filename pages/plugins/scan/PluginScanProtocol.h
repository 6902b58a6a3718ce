#pragma once

#include "app/controller/PluginNames.h"
#include "pages/plugins/scan/ScanControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/types.h>

/** Both sides of examining a plug-in file in a child copy of the program, so that a plug-in that
    crashes or hangs while it is loaded never takes the program down.

    The parent first makes sure the executable is this very build (the "version" handshake), then starts
    it with "openplugin", a format name, the plug-in and a result file it created itself in the user
    folder's private "Scan" folder. The child writes the plug-in list there and answers with one status
    byte, the last thing it writes. The parent trusts neither the exit code (a crashed child reports 0)
    nor the file's name: only the status byte and a result file that is still its own. A saved plug-in
    state is checked the same way: "checkstate" and a request file, answered by a status byte once the
    child has restored the state (PluginStateCheck).

    @code
    juce::KnownPluginList found;
    const auto error = PluginScanProtocol::scanOnePluginFile (juce::File::getSpecialLocation (
        juce::File::currentExecutableFile), &control, "/usr/lib/ladspa/amp.so", found);
    if (error.isNotEmpty())
        showError ("Error", error);
    @endcode
*/
namespace PluginScanProtocol
{
//==============================================================================
/** The status byte: the last byte a child writes. */
enum PluginScanStatus : juce::uint8
{
    nothingRead = '0',   ///< the child crashed, hung, failed to start or wrote something after its answer
    noTypes = '1',       ///< no plug-in type found, an unknown format, or a plug-in or request it could not load
    typesFound = '2',    ///< the child wrote the result file
    stateRestored = '3', ///< the child restored the state into the plug-in and ran a block through it
    notAsked = 0xFF      ///< no request yet
};

/** The handshake's bitness word, stored in the protocol as written, whatever the build. */
constexpr const char* handshakeBits = "32";

/** Time limits: nothing in a scan waits without end. */
constexpr int handshakeTimeLimitMs = 20000;
constexpr int singleFileTimeLimitMs = 60000;
constexpr int folderEntryTimeLimitMs = 20000;
constexpr int stateCheckTimeLimitMs = 20000;

/** The largest result file read back. */
constexpr size_t maxResultFileBytes = 8 * 1024 * 1024;
/** The largest state-check request a child reads (a plug-in description and a state text). */
constexpr size_t maxStateRequestBytes = 64 * 1024 * 1024;

//==============================================================================
/** The child's side: answers "version", "openplugin" or "checkstate" and returns true, else false (the program then
    starts normally). Set as the application's command-line hook by the program's entry point. */
bool handleChildCommandLine (const juce::StringArray& args);

/** "version" alone, in any letter case: writes the version line and a line end, flushed. */
bool handleVersionCommand (const juce::StringArray& args);

/** "openplugin" (exactly so), a format name, a plug-in file or identifier, and a result file that the
    parent created in the user's "Scan" folder. Writes the types found to the result file, then '2', or
    writes '1' alone (no types, a format that does not exist here, or a result file it may not write).
    Installs ignoreCrash first, whatever the arguments. */
bool handleOpenPluginCommand (const juce::StringArray& args);

/** "checkstate" (exactly so) and a request file that the parent wrote in the user's "Scan" folder
    (writeStateRequest): loads the plug-in it describes, restores the state into it, runs one block and
    unloads it, then writes '3'; writes '1' alone when the request cannot be read or the plug-in not
    loaded. A crash or a hang on the way leaves no status byte. Installs ignoreCrash first. */
bool handleCheckStateCommand (const juce::StringArray& args);

/** Writes a state-check request, the plug-in's description and the state text, into file; false when
    the write failed. */
bool writeStateRequest (const juce::File& file, const juce::PluginDescription& description,
                        const juce::String& stateText);

/** A crash handler that does nothing: the parent reads a crash from the missing status byte. */
void ignoreCrash (void*);

/** "VERSION <product> <version> 32", without a line end. */
juce::String getVersionAnswer();

/** True when one line of output (line ends and trailing blanks aside) is exactly getVersionAnswer(). */
bool isVersionAnswer (const juce::String& output);

//==============================================================================
/** The parent's handshake: true when executable answers "version" with this build's line within
    timeLimitMs. A cancel through control (may be null) ends it with false. */
bool checkScannerExecutable (const juce::File& executable, ScanControl* control = nullptr,
                             int timeLimitMs = handshakeTimeLimitMs);

/** The user folder's "Scan" folder, made private (0700) and checked to be a real folder of ours, or
    juce::File() with the reason in error. */
juce::File prepareScanFolder (juce::String& error);

/** Creates a fresh result file in folder, exclusively and readable only by its owner, or returns
    juce::File() with the reason in error. */
juce::File createResultFile (const juce::File& folder, juce::String& error);

/** Reads a file of the scan folder into data: it must be a regular file (not a link), with one name
    only, owned by owner, inside folder and at most maxBytes long. An empty text on success, else the
    reason, beginning with what ("the result file is a link"). */
juce::String readPrivateFile (const juce::File& folder, const juce::File& file, uid_t owner, size_t maxBytes,
                              juce::MemoryBlock& data, const juce::String& what);

/** Reads a result file back into list: a private file (readPrivateFile) of at most maxResultFileBytes
    holding a plug-in list with at least one type. An empty text on success, else the reason. */
juce::String readResultFile (const juce::File& folder, const juce::File& file, uid_t owner,
                             juce::KnownPluginList& list);

/** The last component of a plug-in path or identifier ("amp.so", "GainFixture.vst3"), as the error
    texts name it. */
juce::String getPluginFileName (const juce::String& fileOrIdentifier);

//==============================================================================
/** Offers one plug-in file to every format, each through a child, and adds the types found to target.
    Returns the empty text on success or when cancelled, else the text for an "Error" card. */
juce::String scanOnePluginFile (const juce::File& executable, ScanControl* control,
                                const juce::String& fileOrIdentifier, juce::KnownPluginList& target,
                                int timeLimitMs = singleFileTimeLimitMs);
} // namespace PluginScanProtocol

#pragma once

#include <juce_core/juce_core.h>

/** A temporary folder of this process's own inside a parent folder of the program's, made the process's
    TMPDIR while the object lives, so that what libraries write there (JUCE's LV2 host keeps a copy of
    LV2's core bundles as a temporary folder, removed only on a clean exit) stays among the program's
    own files, and the child processes the program starts put theirs inside it too.

    Each folder holds a lock file that its process keeps locked while it lives; the lock goes with the
    process however it ends. Making a folder first removes the folders under the parent whose lock is
    free: those of processes that crashed or were killed.

    @code
    PrivateTempFolder temporary (userFolder.getChildFile ("Temporary"));   // TMPDIR points into it
    ...                                                                    // deleted with the object
    @endcode
    Made on the message thread before other threads start: changing the environment is not thread-safe.
*/
class PrivateTempFolder
{
public:
    /** Removes the left-over folders under parent, makes and locks one for this process, and points
        TMPDIR at it. When the folder cannot be made, TMPDIR stays as it was (see isValid). */
    explicit PrivateTempFolder (const juce::File& parent);
    /** Gives TMPDIR its old value back and deletes the folder with everything in it. */
    ~PrivateTempFolder();

    /** The folder; a non-existent file when it could not be made. */
    const juce::File& getFolder() const noexcept { return folder; }
    bool isValid() const noexcept { return lockDescriptor >= 0; }

    /** Deletes every folder of this kind under parent whose process has ended; how many it deleted.
        Anything else under parent is left alone. */
    static int sweep (const juce::File& parent);

    /** The prefix of the folders' names; the process id and a random number follow. */
    static constexpr const char* namePrefix = "process-";
    /** The name of the lock file in each folder. */
    static constexpr const char* lockFileName = ".lock";

private:
    juce::File folder;
    int lockDescriptor = -1;
    bool hadTemporaryFolderVariable = false;
    juce::String previousTemporaryFolder;

    JUCE_DECLARE_NON_COPYABLE (PrivateTempFolder)
};

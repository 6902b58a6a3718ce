#include "engine/platform/PrivateTempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A folder without a lock file is one being made right now, or one whose maker died between the
    two steps: only the latter is old. */
constexpr juce::int64 unlockedFolderAgeMs = 10 * 60 * 1000;
} // namespace

PrivateTempFolder::PrivateTempFolder (const juce::File& parent)
{
    if (! parent.createDirectory())
        return;
    // What other processes leave in a temporary folder is for this user alone.
    ::chmod (parent.getFullPathName().toRawUTF8(), 0700);
    sweep (parent);

    const auto name = juce::String (namePrefix) + juce::String ((int) getpid()) + "-" +
                      juce::String::toHexString (juce::Random().nextInt()).paddedLeft ('0', 8);
    folder = parent.getChildFile (name);
    if (! folder.createDirectory())
        return;
    // Close-on-exec: a child process must not hold the lock after this one ended.
    const auto lockPath = folder.getChildFile (lockFileName).getFullPathName();
    const int descriptor = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        folder.deleteRecursively();
        return;
    }
    if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (descriptor);
        folder.deleteRecursively();
        return;
    }
    lockDescriptor = descriptor;

    if (const char* previous = std::getenv ("TMPDIR"))
    {
        hadTemporaryFolderVariable = true;
        previousTemporaryFolder = juce::CharPointer_UTF8 (previous);
    }
    ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
}

PrivateTempFolder::~PrivateTempFolder()
{
    if (! isValid())
        return;
    if (hadTemporaryFolderVariable)
        ::setenv ("TMPDIR", previousTemporaryFolder.toRawUTF8(), 1);
    else
        ::unsetenv ("TMPDIR");
    folder.deleteRecursively();
    ::close (lockDescriptor);
}

int PrivateTempFolder::sweep (const juce::File& parent)
{
    int deleted = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (parent, false, juce::String (namePrefix) + "*", juce::File::findDirectories))
    {
        // A link may lead anywhere; the iterator's wildcard ignores case, the prefix does not.
        const auto child = entry.getFile();
        if (child.isSymbolicLink() || ! child.getFileName().startsWith (namePrefix))
            continue;

        const auto lockFile = child.getChildFile (lockFileName);
        if (! lockFile.existsAsFile())
        {
            if (juce::Time::getCurrentTime().toMilliseconds() - child.getLastModificationTime().toMilliseconds() >
                    unlockedFolderAgeMs &&
                child.deleteRecursively())
                ++deleted;
            continue;
        }

        const int descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        // Free only when its process is gone; held while deleting, so no one takes it meanwhile.
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0 && child.deleteRecursively())
            ++deleted;
        ::close (descriptor);
    }
    return deleted;
}

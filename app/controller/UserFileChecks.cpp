#include "app/controller/UserFileChecks.h"

#include "app/controller/SettingsWriter.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isHexText (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 16 && text.containsOnly ("0123456789abcdefABCDEF");
}

/** ".<name>.<hex>.tmp", as FileSafety's atomic writes name their temporary files. */
bool isAtomicWriteLeftover (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (".tmp"))
        return false;
    const auto stem = name.dropLastCharacters (4);
    const auto dot = stem.lastIndexOfChar ('.');
    return dot > 1 && isHexText (stem.substring (dot + 1));
}

/** "<stem>_temp<hex><extension>", as JUCE's TemporaryFile names the file PropertiesFile writes first. */
bool isSettingsLeftover (const juce::String& name, const juce::File& settingsFile)
{
    const auto prefix = settingsFile.getFileNameWithoutExtension() + "_temp";
    const auto extension = settingsFile.getFileExtension();
    return name.startsWith (prefix) && name.endsWith (extension) &&
           isHexText (name.substring (prefix.length(), name.length() - extension.length()));
}

/** Renames from to to unless something stands at to; false with errno set otherwise. */
bool renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: look first (what appears in between is the user's own doing).
    struct stat info
    {
    };
    if (::lstat (to, &info) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return std::rename (from, to) == 0;
}

juce::String moveAside (const juce::File& path, const juce::String& why)
{
    // Whatever already stands at a name kept aside (an older copy, or anything else) is left alone: the
    // next free name is taken instead.
    const auto from = path.getFullPathName().toStdString();
    for (int attempt = 1; attempt <= 1000; ++attempt)
    {
        const auto aside =
            path.getSiblingFile (path.getFileName() + ".damaged" + (attempt > 1 ? "-" + juce::String (attempt) : ""));
        if (renameWithoutReplacing (from.c_str(), aside.getFullPathName().toRawUTF8()))
            return path.getFullPathName() + " is refused (" + why + "); it is kept as " + aside.getFileName() +
                   " and the program starts without it";
        if (errno != EEXIST && errno != ENOTEMPTY)
            break;
    }
    // The refused file must not stay where it would be opened; it is the program's own file name.
    if (::unlink (from.c_str()) == 0)
        return path.getFullPathName() + " is refused (" + why +
               "); it could not be moved aside, so it is removed and the program starts without it";
    return path.getFullPathName() + " is refused (" + why + ") and could not be moved aside";
}

} // namespace

juce::String UserFileChecks::checkSettingsFile (const juce::File& settingsFile, juce::StringArray* elementValues)
{
    juce::MemoryBlock data;
    juce::String error;
    switch (FileSafety::readInside (settingsFile.getParentDirectory(), settingsFile,
                                    StructuredText::maxBytes (StructuredText::Kind::settings), data, error))
    {
    case FileSafety::ReadStatus::ok:
        break;
    case FileSafety::ReadStatus::missing:
        return {};
    case FileSafety::ReadStatus::notAFile:
        return "it is not a regular file";
    case FileSafety::ReadStatus::outside:
        return "it leads out of its folder";
    default:
        return error;
    }

    const auto xml = StructuredText::parseXml (data.getData(), data.getSize(), StructuredText::Kind::settings, error);
    if (xml == nullptr)
        return error.isNotEmpty() ? error : juce::String ("it is empty");
    if (! xml->hasTagName ("PROPERTIES"))
        return "it is not a settings file";
    if (xml->getNumChildElements() > StructuredText::maxSettingsValues)
        return "it holds more than " + juce::String (StructuredText::maxSettingsValues) + " values";

    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = value->getStringAttribute ("name").quoted();
        if (const auto why = StructuredText::checkXmlValue (value->getStringAttribute ("val")); why.isNotEmpty())
            return "the value " + name + " is refused: " + why;
        if (const auto* child = value->getFirstChildElement();
            child != nullptr && ! SettingsWriter::canStoreAsElement (*child))
            return "the value " + name + " holds text where XML belongs";
        if (elementValues != nullptr && value->getFirstChildElement() != nullptr)
            elementValues->add (value->getStringAttribute ("name"));
    }
    return {};
}

juce::String UserFileChecks::keepSettingsAsideIfDamaged (const juce::File& settingsFile,
                                                         juce::StringArray* elementValues)
{
    const auto why = checkSettingsFile (settingsFile, elementValues);
    return why.isEmpty() ? juce::String() : moveAside (settingsFile, why);
}

juce::String UserFileChecks::keepAsideIfNotRegular (const juce::File& path)
{
    juce::String error;
    if (FileSafety::checkRegularFile (path, error) != FileSafety::ReadStatus::notAFile)
        return {};
    return moveAside (path, "it is not a regular file");
}

juce::StringArray UserFileChecks::keepAsideWhatIsNotRegular (const juce::File& folder, const juce::String& wildcard)
{
    juce::StringArray notes;
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, wildcard, juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        if (const auto note = keepAsideIfNotRegular (entry.getFile()); note.isNotEmpty())
            notes.add (note);
    return notes;
}

juce::StringArray UserFileChecks::removeLeftovers (const juce::Array<juce::File>& folders,
                                                   const juce::File& settingsFile)
{
    juce::StringArray removed;
    const auto oldEnough = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    for (const auto& folder : folders)
    {
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        {
            const auto file = entry.getFile();
            const auto name = file.getFileName();
            if (! isAtomicWriteLeftover (name) &&
                ! (folder == settingsFile.getParentDirectory() && isSettingsLeftover (name, settingsFile)))
                continue;

            struct stat info
            {
            };
            if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) ||
                entry.getModificationTime() > oldEnough)
                continue;
            if (file.deleteFile())
                removed.add ("Removed the leftover of an interrupted save: " + file.getFullPathName());
        }
    }
    return removed;
}

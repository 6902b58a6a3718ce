#include "app/controller/UserFileChecks.h"

#include "app/controller/SettingsKeys.h"
#include "app/controller/SettingsWriter.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UnicodeText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool isRegularFile (const juce::File& path)
{
    struct stat info
    {
    };
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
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

/** The names a refused file is kept aside under: "<name>.damaged", then "<name>.damaged-2" and on. */
juce::File asideName (const juce::File& path, int attempt)
{
    return path.getSiblingFile (path.getFileName() + ".damaged" + (attempt > 1 ? "-" + juce::String (attempt) : ""));
}

constexpr int maxAsideNames = 1000;

/** The oldest regular file among the names kept aside, which only the program gives; none when every one
    of them is something else (a folder, a link), which is left alone. */
juce::File oldestKeptAside (const juce::File& path)
{
    juce::File oldest;
    juce::int64 oldestTime = 0;
    for (int attempt = 1; attempt <= maxAsideNames; ++attempt)
    {
        const auto aside = asideName (path, attempt);
        struct stat info
        {
        };
        if (::lstat (aside.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        const auto time = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
        if (oldest == juce::File() || time < oldestTime)
        {
            oldest = aside;
            oldestTime = time;
        }
    }
    return oldest;
}

/** Moves path to the first free name kept aside; when all are taken, in place of the oldest copy kept
    aside. The log line; leftInPlace tells that path could not be moved. Nothing is ever deleted but an old
    copy the program kept aside itself, and, with removeIfStuck, something that is no regular file (a FIFO
    or a link at the name of the log, which would block or mislead the program). */
juce::String moveAside (const juce::File& path, const juce::String& why, bool removeIfStuck, bool& leftInPlace)
{
    leftInPlace = false;
    // Whatever already stands at a name kept aside (an older copy, or anything else) is left alone: the
    // next free name is taken instead.
    const auto from = path.getFullPathName().toStdString();
    const auto refused = path.getFullPathName() + " is refused (" + why + ")";
    int failure = 0;
    for (int attempt = 1; attempt <= maxAsideNames && failure == 0; ++attempt)
    {
        const auto aside = asideName (path, attempt);
        if (renameWithoutReplacing (from.c_str(), aside.getFullPathName().toRawUTF8()))
            return refused + "; it is kept as " + aside.getFileName() + " and the program starts without it";
        if (errno != EEXIST && errno != ENOTEMPTY)
            failure = errno;
    }
    if (failure == 0)
    {
        // Every name is taken: the oldest copy the program kept aside makes room for this one.
        if (const auto oldest = oldestKeptAside (path);
            oldest != juce::File() && ::unlink (oldest.getFullPathName().toRawUTF8()) == 0)
        {
            if (renameWithoutReplacing (from.c_str(), oldest.getFullPathName().toRawUTF8()))
                return refused + "; it is kept as " + oldest.getFileName() +
                       " in place of the oldest copy kept aside, and the program starts without it";
            failure = errno;
        }
        else
            failure = EEXIST;
    }
    if (removeIfStuck && ::unlink (from.c_str()) == 0)
        return refused + "; it could not be moved aside (" + juce::String (std::strerror (failure)) +
               "), so it is removed and the program starts without it";
    leftInPlace = true;
    return refused + " and could not be moved aside (" + juce::String (std::strerror (failure)) + ")";
}

} // namespace

juce::String UserFileChecks::checkSettingsFile (const juce::File& settingsFile,
                                                std::vector<std::unique_ptr<juce::XmlElement>>* elementValues)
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

    return checkSettingsData (data.getData(), data.getSize(), elementValues);
}

juce::String UserFileChecks::checkSettingsData (const void* data, size_t size,
                                                std::vector<std::unique_ptr<juce::XmlElement>>* elementValues)
{
    juce::String error;
    const auto xml = StructuredText::parseXml (data, size, StructuredText::Kind::settings, error);
    if (xml == nullptr)
        return error.isNotEmpty() ? error : juce::String ("it is empty");
    if (! xml->hasTagName ("PROPERTIES"))
        return "it is not a settings file";
    if (xml->getNumChildElements() > StructuredText::maxSettingsValues)
        return "it holds more than " + juce::String (StructuredText::maxSettingsValues) + " values";

    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto key = value->getStringAttribute ("name");
        const auto name = key.quoted();
        const bool xmlValue = SettingsKeys::isAmong (key, SettingsKeys::readAsXml);
        if (const auto why =
                xmlValue ? StructuredText::checkXmlValue (value->getStringAttribute ("val")) : juce::String();
            why.isNotEmpty())
            return "the value " + name + " is refused: " + why;
        if (const auto* child = value->getFirstChildElement();
            child != nullptr && ! SettingsWriter::canStoreAsElement (*child))
            return "the value " + name + " holds text where XML belongs";
    }
    if (elementValues != nullptr)
        while (auto* value = xml->getFirstChildElement())
        {
            xml->removeChildElement (value, false);
            if (value->hasTagName ("VALUE") && value->getFirstChildElement() != nullptr)
                elementValues->emplace_back (value);
            else
                delete value;
        }
    return {};
}

juce::String UserFileChecks::mendSettingsFile (const juce::File& settingsFile,
                                               std::vector<std::unique_ptr<juce::XmlElement>>* elementValues)
{
    juce::MemoryBlock data;
    juce::String text, error;
    if (FileSafety::readInside (settingsFile.getParentDirectory(), settingsFile,
                                StructuredText::maxBytes (StructuredText::Kind::settings), data,
                                error) != FileSafety::ReadStatus::ok ||
        ! StructuredText::decodeText (data.getData(), data.getSize(), StructuredText::Kind::settings, text, error))
        return {};

    // References in the file itself, and in the XML text of values kept as "val" (a plain text is the
    // user's as it is).
    const auto mendedText = UnicodeText::mendCharacterReferences (text);
    bool mended = mendedText != text;
    auto xml = StructuredText::parseXml (mendedText, error);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return {};
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (const auto before = value->getStringAttribute ("val"); before.trimStart().startsWithChar ('<'))
        {
            if (const auto after = UnicodeText::mendCharacterReferences (before); after != before)
            {
                value->setAttribute ("val", after);
                mended = true;
            }
        }
    if (! mended)
        return {};

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    const auto result = xml->toString (format);
    if (checkSettingsData (result.toRawUTF8(), result.getNumBytesAsUTF8(), elementValues).isNotEmpty() ||
        FileSafety::writeAtomically (settingsFile, result).failed())
    {
        if (elementValues != nullptr)
            elementValues->clear();
        return {};
    }
    return settingsFile.getFullPathName() +
           " held references to halves of characters (U+D800-U+DFFF), which its reader refuses; they are mended";
}

juce::String UserFileChecks::keepSettingsAsideIfDamaged (const juce::File& settingsFile, bool* leftInPlace,
                                                         std::vector<std::unique_ptr<juce::XmlElement>>* elementValues)
{
    bool stuck = false;
    auto why = checkSettingsFile (settingsFile, elementValues);
    juce::String note;
    if (why.isNotEmpty() && isRegularFile (settingsFile))
        if (const auto mended = mendSettingsFile (settingsFile, elementValues); mended.isNotEmpty())
        {
            why.clear();
            note = mended;
        }
    // A regular file holds what the user had: it is never removed, even where it cannot be moved.
    if (why.isNotEmpty())
        note = moveAside (settingsFile, why, ! isRegularFile (settingsFile), stuck);
    if (leftInPlace != nullptr)
        *leftInPlace = stuck;
    return note;
}

juce::String UserFileChecks::keepAsideIfNotRegular (const juce::File& path)
{
    juce::String error;
    if (FileSafety::checkRegularFile (path, error) != FileSafety::ReadStatus::notAFile)
        return {};
    bool stuck = false;
    return moveAside (path, "it is not a regular file", true, stuck);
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

#include "app/controller/UserFolder.h"

#include "app/controller/CheckedFolder.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/SettingsWriter.h"
#include "app/controller/UserFileChecks.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/plugins/PluginOutput.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>
#include <utility>

UserFolder::UserFolder (const juce::File& userFolder, const juce::String& productName)
    : UserFolder (userFolder, productName, WithoutSaving{})
{
    startSaving();
}

UserFolder::UserFolder (const juce::File& userFolder, const juce::String& productName, WithoutSaving)
    : folder (userFolder)
    , settingsWriter (std::make_unique<SettingsWriter>())
{
    folder.createDirectory();

    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = "settings";
    // An absolute folder name puts the file in the user folder on Linux.
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    // JUCE's own saving is off (below), so its save timer is too; the settings saver waits instead.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Saved only through the settings saver (atomically, values parsed through the checked reader).
    options.doNotSave = true;
    // Checked before the PropertiesFile reads it: a refused file is kept aside and the program starts on
    // the defaults, which the log tells once it is open.
    settingsFile = options.getDefaultFile();
    std::vector<std::unique_ptr<juce::XmlElement>> elementValues;
    auto note = UserFileChecks::keepSettingsAsideIfDamaged (settingsFile, &leftInPlace, &elementValues);
    if (leftInPlace)
    {
        // A refused file that could not be moved is never read (JUCE's reader of it is unchecked) nor
        // written over: the settings are read from a folder that can hold no file, and never saved.
        options.folderName = "/dev/null";
        note << "; it is left as it is and not read, and the program starts on the defaults without saving "
                "settings";
    }
    notesForTheLog.add (note);
    properties = std::make_unique<juce::ApplicationProperties>();
    properties->setStorageParameters (options);
    // The values the check read as XML elements need not be parsed again when the settings are saved.
    for (const auto& value : elementValues)
    {
        auto* child = value->getFirstChildElement();
        value->removeChildElement (child, false);
        settingsWriter->noteCheckedElement (getSettings()->getValue (value->getStringAttribute ("name")),
                                            std::unique_ptr<juce::XmlElement> (child));
    }
    getSettings(); // read now, also when nothing above asked for it
}

void UserFolder::startSaving()
{
    if (! leftInPlace)
        settingsSaver = std::make_unique<SettingsSaver> (*getSettings(), *settingsWriter, millisecondsBeforeSaving,
                                                         [this] (const juce::String& failure) { log (failure); });
}

UserFolder::~UserFolder()
{
    settingsSaver.reset(); // writes what is still pending
    properties.reset();
    logger.reset();
}

//==============================================================================
UserFolderReadAhead::UserFolderReadAhead (const juce::File& folderToRead, const juce::String& productNameToUse,
                                          const juce::StringArray& keys)
    : folder (folderToRead)
    , productName (productNameToUse)
    , keysToParse (keys)
{
    // Without the room for a thread the folder is simply not read ahead: take() gives null and the
    // caller opens it itself.
    try
    {
        thread = std::thread (
            [this]
            {
                try
                {
                    opened.reset (new UserFolder (folder, productName, UserFolder::WithoutSaving{}));
                    for (const auto& key : keysToParse)
                    {
                        const auto text = opened->getSettings()->getValue (key);
                        juce::String refusal;
                        // A refused value is parsed again by its reader, which tells why.
                        if (auto xml = StructuredText::parseXml (text, refusal))
                            opened->parsedValues[key] = {text, std::move (xml)};
                    }
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
            });
    }
    catch (const std::system_error&)
    {
    }
}

UserFolderReadAhead::~UserFolderReadAhead()
{
    if (thread.joinable())
        thread.join();
}

std::unique_ptr<UserFolder> UserFolderReadAhead::take (const juce::File& folderToOpen,
                                                       const juce::String& productNameToUse)
{
    if (thread.joinable())
        thread.join();
    if (auto thrown = std::exchange (failure, nullptr))
        std::rethrow_exception (thrown);
    if (opened == nullptr || folderToOpen != folder || productNameToUse != productName)
        return nullptr;
    opened->startSaving();
    return std::move (opened);
}

bool UserFolder::saveSettings()
{
    // A failed save (a full disk) would otherwise show only at the next start, on another patch.
    return settingsSaver != nullptr && settingsSaver->saveIfNeeded();
}

std::unique_ptr<juce::XmlElement> UserFolder::takeParsedValue (const juce::String& key, const juce::String& text)
{
    const auto found = parsedValues.find (key);
    if (found == parsedValues.end())
        return nullptr;
    auto parsed = found->second.first == text ? std::move (found->second.second) : nullptr;
    parsedValues.erase (found);
    return parsed;
}

juce::File UserFolder::getChild (const UserFolderChild& kind) const
{
    auto child = folder.getChildFile (kind.name);

    if (! child.isDirectory())
        child.createDirectory();

    return child;
}

void UserFolder::createChildFolders() const
{
    for (const auto* child : UserFolderChildren::all)
    {
        const auto made = getChild (*child);

        if (child->isPrivate)
            ::chmod (made.getFullPathName().toRawUTF8(), 0700);
    }
}

std::unique_ptr<juce::XmlElement> UserFolder::getAudioSystemState()
{
    juce::String refusal;
    auto xml = StructuredText::parseXml (getSettings()->getValue (SettingsKeys::audioSystem, {}), refusal);
    if (refusal.isNotEmpty())
        log ("The saved audio device state is not read: " + refusal);
    return xml;
}

bool UserFolder::setAudioSystemState (const juce::XmlElement* state)
{
    const auto text = state != nullptr ? state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                       : juce::String();
    getSettings()->setValue (SettingsKeys::audioSystem, text);
    return saveSettings();
}

void UserFolder::openLog (const juce::File& file, const juce::String& welcome)
{
    notesForTheLog.add (UserFileChecks::keepAsideIfNotRegular (file));
    trimLog (file, maxKeptLogBytes);
    logger = std::make_unique<juce::FileLogger> (file, welcome, maxKeptLogBytes);

    for (const auto& note : notesForTheLog)
        if (note.isNotEmpty())
            log (note);
    notesForTheLog.clear();

    // Every kind of file the program writes has its row, so none is left out of the sweep.
    juce::Array<juce::File> ownFolders{folder};
    for (const auto* child : UserFolderChildren::all)
        ownFolders.addArray (CheckedFolder::foldersToSweep (*child, folder.getChildFile (child->name)));
    for (const auto& removed : UserFileChecks::removeLeftovers (ownFolders, settingsFile))
        log (removed);
    // The engine makes a generated impulse again over whatever stands at its name.
    for (const auto* impulses : {&UserFolderChildren::cabinets, &UserFolderChildren::reverbs})
        for (const auto& note :
             UserFileChecks::keepAsideWhatIsNotRegular (folder.getChildFile (impulses->name), "*.wav"))
            log (note);
}

void UserFolder::log (const juce::String& text)
{
    if (logger == nullptr)
        return;
    // JUCE's logger drops what it cannot write without a word: on a disk too full for the log itself,
    // the line goes to the program's standard error (never the plug-ins' one, which leads back here), so
    // that it still reaches someone.
    const auto before = logger->getLogFile().getSize();
    logger->logMessage (text);
    if (logger->getLogFile().getSize() <= before)
        std::fprintf (PluginOutput::programErrors(), "Korvane: %s\n", text.toRawUTF8());
}

void UserFolder::trimLog (const juce::File& file, juce::int64 maxBytes)
{
    const auto size = file.getSize();

    if (size <= maxBytes)
        return;

    juce::FileInputStream in (file);

    if (! in.openedOk() || ! in.setPosition (size - maxBytes))
        return;

    juce::MemoryBlock tail;
    in.readIntoMemoryBlock (tail, (ssize_t) maxBytes);

    // What follows the first line break, so the kept part starts with a whole line; a tail without any
    // line break is one cut line and is dropped.
    const auto* bytes = static_cast<const char*> (tail.getData());
    const auto* end = bytes + tail.getSize();
    const auto* lineBreak = std::find_if (bytes, end, [] (char c) { return c == '\n' || c == '\r'; });
    auto* keep = lineBreak == end ? end : lineBreak + 1;

    if (keep < end && *lineBreak == '\r' && *keep == '\n')
        ++keep;

    FileSafety::writeAtomically (file, keep, (size_t) (end - keep));
}

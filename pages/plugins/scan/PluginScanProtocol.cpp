/*
 * Examines plug-ins in child copies of the program and holds code for both sides of that exchange.
 * In the child, handleChildCommandLine picks the command; the two plug-in commands accept files
 * from the scan folder alone, do their loading and unloading, and end with one status byte through
 * answer. In the parent, prepareScanFolder and createResultFile make the private file the two
 * processes share, and readResultFile checks and parses what came back. scanOnePluginFile performs
 * the handshake first, then offers one file to the formats in turn until one yields types.
 */
#include "pages/plugins/scan/PluginScanProtocol.h"
#include "app/controller/ProductIdentity.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UnicodeText.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/platform/Platform.h"
#include "engine/plugins/Lv2PluginClasses.h"
#include "engine/plugins/PluginFormats.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "pages/plugins/scan/KVCustomScanner.h"
#include "pages/plugins/scan/ScanChildProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PluginScanProtocol
{
namespace
{
/** The formats a child asks for each format name of a request, in order. VST and AudioUnit do not
    exist on this system: a request naming them finds no format and answers '1'. */
struct RequestFormats
{
    const char* request;
    std::vector<const char*> formats;
};

// The table is built on the first call and kept. The order inside a row matters: a request for VST
// asks the VST format first and VST3 second.
const std::vector<RequestFormats>& getRequestFormats()
{
    using namespace PluginFormats;
    static const std::vector<RequestFormats> table = {{vst3.name, {vst3.name}},
                                                      {vst.name, {vst.name, vst3.name}},
                                                      {audioUnit.name, {audioUnit.name}},
                                                      {lv2.name, {lv2.name}},
                                                      {ladspa.name, {ladspa.name}}};
    return table;
}

void answer (char statusByte)
{
    // Whatever the plug-in wrote must come out before the status byte, which has to be the last byte.
    std::cout.flush();
    std::cerr.flush();
    std::fflush (stderr);
    // The byte joins stdout's buffer behind whatever the plug-in left there, and the flush sends
    // both out in that order.
    std::fputc (statusByte, stdout);
    std::fflush (stdout);
}

// Describes the current errno, so it has to be used before another system call can overwrite it.
juce::String systemError()
{
    return juce::String::fromUTF8 (std::strerror (errno));
}

juce::File getScanFolder()
{
    return Platform::getUserDataFolder().getChildFile (UserFolderChildren::scan.name);
}

/** The file the parent made, when it lies in the user's "Scan" folder and is a regular file: a child
    reads and writes nowhere else, whatever its command line says. */
juce::File findScanFolderFile (const juce::String& path)
{
    // juce::File would resolve a relative path against the working directory, so such a path is
    // refused before a File is made of it.
    if (! juce::File::isAbsolutePath (path))
        return {};
    const auto file = FileSafety::resolveInside (getScanFolder(), juce::File (path));
    struct stat info;
    // lstat looks at the name itself instead of following it, so a link at this path fails the
    // regular-file test whatever it points to.
    if (file == juce::File() || ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    return file;
}

juce::String toResultText (const juce::KnownPluginList& list)
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return UnicodeText::mendCharacterReferences (list.createXml()->toString (format));
}

/** Finds the types in the file and writes them to the result file; the status byte to answer. The
    formats and the plug-ins are gone when it returns, so nothing they print on unloading can follow
    the status byte. */
char scanIntoResultFile (const std::vector<const char*>& formatNames, const juce::String& fileOrIdentifier,
                         const juce::File& resultFile)
{
    // Declared outside the inner block because it must outlive the formats and descriptions in
    // there: addType stores copies, which are still needed for the result text.
    juce::KnownPluginList list;
    {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        juce::OwnedArray<juce::PluginDescription> found;
        // The outer loop runs over the names, so the request decides the order of the search, not
        // the order in which the manager holds its formats.
        for (const char* name : formatNames)
            for (auto* format : formats.getFormats())
                if (format->getName() == name)
                {
                    Lv2PluginClasses::resolveClassTree (*format);
                    format->findAllTypesForFile (found, fileOrIdentifier);
                    Lv2PluginClasses::sortInstruments (found, format->getDefaultLocationsToSearch());
                }
        for (auto* type : found)
        {
            // The LADSPA and LV2 hosts read the plug-in's UTF-8 texts one byte a character.
            repairPluginTexts (*type);
            list.addType (*type);
        }
    }
    // The result file stays untouched here, so the status byte alone tells the parent that there
    // is nothing to read.
    if (list.getNumTypes() == 0)
        return noTypes;

    // '2' promises the parent a complete file: only a write that succeeded may say so.
    const auto written = FileSafety::writeAtomically (resultFile, toResultText (list));
    if (written.failed())
    {
        std::fputs (("Korvane: " + written.getErrorMessage() + "\n").toRawUTF8(), stderr);
        return noTypes;
    }
    return typesFound;
}

/** Restores the state into a fresh instance of the plug-in and runs one silent block through it, as
    the program would next; the status byte to answer. Everything is unloaded when it returns. */
char restoreStateOnce (const juce::PluginDescription& description, const juce::String& stateText)
{
    // Locals are destroyed in reverse order, so the processor declared below is gone before the
    // formats that created it.
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    constexpr int blockSize = 256;
    juce::String error;
    const auto processor = VSTHostProcessor::createHostedPlugin (formats, description, 48000.0, blockSize, error);
    if (processor == nullptr)
    {
        std::fputs (("Korvane: " + error + "\n").toRawUTF8(), stderr);
        return noTypes;
    }

    // The state goes in before the block runs, because a bad state may do its damage only once
    // audio is processed. The block is short: 256 samples at 48000 Hz are about 5.3 ms.
    processor->restoreState (stateText);
    juce::AudioSampleBuffer in (2, blockSize), out (2, blockSize);
    in.clear();
    juce::MidiBuffer midi;
    processor->processBlock (in, out, 0, 48000, midi, nullptr, nullptr);
    // Getting this far is the whole test: a crash or hang in the calls above means that this
    // status is never returned and no byte is written.
    return stateRestored;
}

// Reads the request in two steps: findScanFolderFile settles where the file lies, then
// readPrivateFile checks owner, links and size on the opened file. Each failure, malformed XML
// included, answers noTypes before a plug-in is loaded.
char checkStateRequest (const juce::String& requestPath)
{
    const auto request = findScanFolderFile (requestPath);
    juce::MemoryBlock data;
    if (request == juce::File() ||
        readPrivateFile (getScanFolder(), request, ::getuid(), maxStateRequestBytes, data, "the request").isNotEmpty())
        return noTypes;

    const auto xml = juce::parseXML (data.toString());
    // The pointer refers into xml, which therefore has to stay alive until the description is
    // loaded. It is null for unparsable text, another root tag or a missing PLUGIN child.
    const auto* plugin = xml != nullptr && xml->hasTagName ("STATECHECK") ? xml->getChildByName ("PLUGIN") : nullptr;
    juce::PluginDescription description;
    if (plugin == nullptr || ! description.loadFromXml (*plugin))
        return noTypes;
    // A request without a STATE child gives an empty text, which is restored like any other.
    return restoreStateOnce (description, xml->getChildElementAllSubText ("STATE", {}));
}
} // namespace

//==============================================================================
bool handleChildCommandLine (const juce::StringArray& args)
{
    // Stops at the first handler that claims the arguments, so "version" is answered before a
    // crash handler is installed. The other two install theirs before looking at the arguments, so
    // a normal start passes through both and keeps ignoreCrash in place.
    return handleVersionCommand (args) || handleOpenPluginCommand (args) || handleCheckStateCommand (args);
}

juce::String getVersionAnswer()
{
    // Parent and child both build the line here, so a child with another product name or version
    // gives a text that the parent's comparison rejects.
    return "VERSION " + getProductName() + " " + getProductVersion() + " " + handshakeBits;
}

bool handleVersionCommand (const juce::StringArray& args)
{
    if (args.size() != 1 || ! args[0].equalsIgnoreCase ("version"))
        return false;

    std::fputs ((getVersionAnswer() + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
    return true;
}

bool handleOpenPluginCommand (const juce::StringArray& args)
{
    juce::SystemStats::setApplicationCrashHandler (ignoreCrash);

    // False means that the command belongs to someone else. Once the arguments match, the result
    // is true even when the answer is noTypes, or the child would go on to start the whole
    // program.
    if (args.size() != 4 || args[0] != "openplugin")
        return false;

    const auto& formatName = args[1];
    const auto& fileOrIdentifier = args[2];
    const auto resultFile = findScanFolderFile (args[3]);

    // Stays null for a format name without a row, which is then answered without loading anything.
    const RequestFormats* request = nullptr;
    for (const auto& row : getRequestFormats())
        if (formatName == row.request)
            request = &row;
    if (request == nullptr || resultFile == juce::File())
    {
        answer (noTypes);
        return true;
    }

    // The argument is evaluated before answer begins, so the scan has finished and unloaded its
    // plug-ins by the time the status byte goes out.
    answer (scanIntoResultFile (request->formats, fileOrIdentifier, resultFile));
    return true;
}

bool handleCheckStateCommand (const juce::StringArray& args)
{
    juce::SystemStats::setApplicationCrashHandler (ignoreCrash);

    if (args.size() != 2 || args[0] != "checkstate")
        return false;

    answer (checkStateRequest (args[1]));
    return true;
}

bool writeStateRequest (const juce::File& file, const juce::PluginDescription& description,
                        const juce::String& stateText)
{
    // The layout must match what checkStateRequest reads: a STATECHECK root with a PLUGIN child,
    // made by the description, and a STATE child holding the text. addChildElement takes ownership
    // of the released element.
    juce::XmlElement request ("STATECHECK");
    request.addChildElement (description.createXml().release());
    request.createNewChildElement ("STATE")->addTextElement (stateText);

    // FileOutputStream opens an existing file at its end, so the position is set back to 0 and the
    // rest cut off. Writing in place also keeps the owner and permissions the file was created
    // with.
    juce::FileOutputStream stream (file);
    if (stream.failedToOpen() || ! stream.setPosition (0) || stream.truncate().failed())
        return false;
    request.writeTo (stream);
    // Buffered bytes may reach the disk only now, so the status is read after the flush.
    stream.flush();
    return stream.getStatus().wasOk();
}

void ignoreCrash (void*) {}

// Searches line by line because the child's output may hold other text around the answer. Blanks
// before the answer are not forgiven, only those after it.
bool isVersionAnswer (const juce::String& output)
{
    const auto expected = getVersionAnswer();
    juce::StringArray lines;
    lines.addLines (output);
    for (const auto& line : lines)
        if (line.trimEnd() == expected)
            return true;
    return false;
}

//==============================================================================
bool checkScannerExecutable (const juce::File& executable, ScanControl* control, int timeLimitMs)
{
    if (! executable.existsAsFile())
        return false;

    ScanChildProcess child (64 * 1024);
    if (! child.start ({executable.getFullPathName(), "version"}))
        return false;

    const auto outcome =
        child.readUntilEnd (timeLimitMs, [control] { return control != nullptr && control->shouldCancel(); });
    // Both conditions are needed: a child that printed the right line but then ran into the time
    // limit or a cancel still fails the handshake.
    return outcome == ScanChildProcess::Outcome::ended && isVersionAnswer (child.getKeptText());
}

juce::File prepareScanFolder (juce::String& error)
{
    const auto userFolder = Platform::getUserDataFolder();
    const auto folder = userFolder.getChildFile (UserFolderChildren::scan.name);
    const auto path = folder.getFullPathName();

    // mkdir below makes just the last folder of a path, so the user folder has to exist first.
    if (! userFolder.isDirectory() && userFolder.createDirectory().failed())
    {
        error = "The folder " + userFolder.getFullPathName() + " could not be made";
        return {};
    }
    // EEXIST is the normal case after the first scan. It is also what a file or link of that name
    // gives, which is why the checks below follow even then.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        error = "The scan folder " + path + " could not be made: " + systemError();
        return {};
    }

    // Other users must neither read the results nor plant files in their place.
    struct stat info;
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
    {
        error = "The scan folder " + path + " is not a folder of yours";
        return {};
    }
    // The mask includes the set-id and sticky bits, so both 0755 and 02700 differ from 0700 and
    // are corrected. This comes after the lstat check because chmod follows links.
    if ((info.st_mode & 07777) != 0700 && ::chmod (path.toRawUTF8(), 0700) != 0)
    {
        error = "The scan folder " + path + " could not be made private: " + systemError();
        return {};
    }
    return folder;
}

juce::File createResultFile (const juce::File& folder, juce::String& error)
{
    const juce::String ending (".korvane");
    // A writable std::string, because mkstemps replaces the six X characters in place; afterwards
    // pattern holds the real name.
    auto pattern = (folder.getFullPathName() + "/scan-XXXXXX" + ending).toStdString();
    // The second argument is the length of the ending, here 8 for ".korvane"; the X characters
    // must stand directly before it.
    const int fd = ::mkstemps (pattern.data(), (int) ending.length());
    if (fd < 0)
    {
        error = "No scan result file could be made in " + folder.getFullPathName() + ": " + systemError();
        return {};
    }
    ::close (fd);
    // The empty file stays on disk after its descriptor is closed, and removing it is up to the
    // caller.
    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

juce::String readPrivateFile (const juce::File& folder, const juce::File& file, uid_t owner, size_t maxBytes,
                              juce::MemoryBlock& data, const juce::String& what)
{
    // Compares the direct parent, so a file in a subfolder is refused too.
    if (file.getParentDirectory() != folder)
        return what + " is outside the scan folder";

    // Checked on the open file itself, so nothing can be swapped in between the check and the read.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NOFOLLOW makes open fail with ELOOP on a link, and O_NONBLOCK keeps a named pipe from
    // blocking the open, so that it reaches the file type test below.
    if (fd < 0)
        return errno == ELOOP ? what + " is a link" : what + " cannot be opened: " + systemError();

    data.reset();
    juce::String problem;
    struct stat info;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        problem = what + " is not a regular file";
    else if (info.st_uid != owner)
        problem = what + " is not owned by you";
    else if (info.st_nlink != 1)
        problem = what + " has other names";
    else if ((size_t) info.st_size > maxBytes)
        problem = what + " is too large";
    else
    {
        char buffer[8192];
        for (;;)
        {
            const auto count = ::read (fd, buffer, sizeof (buffer));
            // A signal interrupted the call before it read anything, so the read is simply
            // repeated.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                problem = what + " cannot be read: " + systemError();
            if (count <= 0)
                break;
            data.append (buffer, (size_t) count);
            // The size is checked again because the file may have grown since fstat. With a limit
            // of 8388608 bytes, exactly that many pass and one more is refused.
            if (data.getSize() > maxBytes)
            {
                problem = what + " is too large";
                break;
            }
        }
    }
    ::close (fd);
    // When a read fails or passes the limit, data still holds the part read so far, so callers
    // must look at the returned text first.
    return problem;
}

juce::String readResultFile (const juce::File& folder, const juce::File& file, uid_t owner, juce::KnownPluginList& list)
{
    juce::MemoryBlock data;
    if (const auto problem = readPrivateFile (folder, file, owner, maxResultFileBytes, data, "the result file");
        problem.isNotEmpty())
        return problem;

    juce::String refusal;
    const auto xml =
        StructuredText::parseXml (data.getData(), data.getSize(), StructuredText::Kind::scanResult, refusal);
    if (xml == nullptr)
        return "the result file is not a plug-in list: " + refusal;

    // The caller's list is first touched here: a file that could not be read or parsed leaves it
    // as it was, while one without types leaves it empty.
    list.clear();
    list.recreateFromXml (*xml);
    if (list.getNumTypes() == 0)
        return "the result file holds no plug-in";
    return {};
}

// Trailing slashes go first, as a bundle folder may be written with one: "/a/GainFixture.vst3/"
// gives "GainFixture.vst3". A text without a slash comes back whole, and one of slashes alone
// comes back empty.
juce::String getPluginFileName (const juce::String& fileOrIdentifier)
{
    auto path = fileOrIdentifier;
    while (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);
    return path.fromLastOccurrenceOf ("/", false, false);
}

//==============================================================================
juce::String scanOnePluginFile (const juce::File& executable, ScanControl* control,
                                const juce::String& fileOrIdentifier, juce::KnownPluginList& target, int timeLimitMs)
{
    if (! checkScannerExecutable (executable, control))
        return "Invalid Executable";

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    // The list takes ownership of the scanner below, so the reference is kept for asking about its
    // status and is valid as long as scanned lives.
    auto owned = std::make_unique<KVCustomScanner> (executable, control, timeLimitMs);
    auto& scanner = *owned;
    juce::KnownPluginList scanned;
    scanned.setCustomScanner (std::move (owned));

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
    {
        scanned.scanAndAddFile (fileOrIdentifier, false, found, *format);
        // JUCE blacklists a file whose custom scanner reports failure and skips it from then on,
        // so without this the remaining formats would not be tried.
        scanned.clearBlacklistedFiles();
        if (scanner.isCancelled())
            return {};
        // The first format that yields types ends the search, so a file is not added once more
        // under another format.
        if (scanner.getStatus() == typesFound && ! found.isEmpty())
            break;
    }

    const auto name = getPluginFileName (fileOrIdentifier);
    // The order of these tests picks the message: no format claiming the file comes first, then
    // the scanner's own error, and the bare status last.
    if (! scanner.hasClaimedFile())
        return "Unsupported plugin format for " + name;
    if (scanner.getLastError().isNotEmpty())
        return scanner.getLastError();

    switch (scanner.getStatus())
    {
    case typesFound:
        for (const auto* type : found)
            target.addType (*type);
        return {};
    case noTypes:
        return "Failed to load plugin " + name;
    // Takes nothingRead, the status of a child that crashed or hung, along with the values that
    // are no answer to a scan.
    default:
        return "The plugin \"" + name + "\" crashed or was unresponsive. Make sure it is properly installed.";
    }
}
} // namespace PluginScanProtocol

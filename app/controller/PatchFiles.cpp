#include "app/controller/PatchFiles.h"

#include "app/controller/PatchKeys.h"
#include "engine/files/FileSafety.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UnicodeText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <utility>

namespace
{
// The built-in patch: a piano with a softer tone weighting, everything else at its defaults.
constexpr const char* testPianoText = R"(<?xml version="1.0" encoding="UTF-8"?>
<patch>
  <instrument-32 value="mda Piano"/>
  <instrument-64 value="mda Piano"/>
  <velocity-tone value="0.75"/>
</patch>
)";

/** A patch tree as the text of its file: UTF-8 XML wrapped at 60 characters, with no character reference
    its reader refuses whatever the tree's texts hold. */
juce::String patchFileText (const juce::ValueTree& tree)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return UnicodeText::mendCharacterReferences (tree.createXml()->toString (format));
}

/** True when name starts with program in decimal, after at most two '0's, not followed by a letter or
    digit. */
bool namesProgram (const juce::String& name, int program)
{
    const auto number = juce::String (program);

    for (int zeros = 0; zeros <= 2; ++zeros)
    {
        const auto prefix = juce::String::repeatedString ("0", zeros) + number;

        if (name.startsWith (prefix) && ! juce::CharacterFunctions::isLetterOrDigit (name[prefix.length()]))
            return true;
    }

    return false;
}
} // namespace

const juce::String PatchFiles::testPianoName = "Test Piano";
const juce::String PatchFiles::defaultName = "Default";

PatchFiles::PatchFiles (std::function<juce::File()> patchFolder, std::function<void (const juce::String&)> logLine)
    : folder (UserFolderChildren::patches, std::move (patchFolder))
    , log (std::move (logLine))
{
}

juce::String PatchFiles::checkName (const juce::String& name)
{
    if (! FileSafety::isSafeName (name) || ! FileSafety::isSafeName (name + UserFolderChildren::patches.extension))
        return "the name is not a file name";
    if (! UnicodeText::isClean (name))
        return "the name is not valid Unicode text";
    for (auto c : name)
        if (UnicodeText::isInvisibleOrDirection (c))
            return "the name holds an invisible or direction character";
    if (UnicodeText::toNfc (name) == testPianoName)
        return "the name is that of the built-in patch";
    return {};
}

juce::File PatchFiles::getFile (const juce::String& name) const
{
    if (checkName (name).isNotEmpty())
        return {};

    const auto form = UnicodeText::toNfc (name);
    const auto file = folder.getFile (form);
    if (file == juce::File() || file.exists() || file.isSymbolicLink())
        return file;

    // The name may be written another way in the file's own name.
    for (const auto& listed : listPatchFiles())
        if (UnicodeText::toNfc (listed.name) == form)
            return listed.file;
    return file;
}

std::vector<PatchFiles::Listed> PatchFiles::listPatchFiles() const
{
    const auto tell = [this] (const juce::File& file, const juce::String& why)
    {
        const auto line = "The patch file " + UnicodeText::clean (file.getFullPathName()) + " is not listed: " + why;
        if (told.contains (line))
            return;
        told.add (line);
        if (log)
            log (line);
    };

    std::vector<Listed> listed;
    std::map<juce::String, size_t> byForm; // the normal form of each listed name
    for (const auto& file : folder.listFiles (CheckedFolder::Depth::directlyInside))
    {
        const auto name = folder.getName (file);
        if (const auto why = checkName (name); why.isNotEmpty())
        {
            tell (file, why);
            continue;
        }
        const auto form = UnicodeText::toNfc (name);
        const auto [entry, added] = byForm.emplace (form, listed.size());
        if (added)
        {
            listed.push_back ({name, file});
            continue;
        }
        // Of names that look alike, the one written in normal form is the patch's.
        auto& kept = listed[entry->second];
        if (name == form && kept.name != form)
        {
            tell (kept.file, "its name looks the same as " + name.quoted());
            kept = {name, file};
        }
        else
            tell (file, "its name looks the same as " + kept.name.quoted());
    }
    return listed;
}

juce::String PatchFiles::whyNotWritten (const juce::String& fallback) const
{
    const auto path = folder.getFolder().getFullPathName();
    // The effective rights, as the write itself has them (access() would take root's for a test that drops them).
    if (::faccessat (AT_FDCWD, path.toRawUTF8(), W_OK | X_OK, AT_EACCESS) != 0)
        return "the Patches folder cannot be written (" + juce::String (std::strerror (errno)) + ")";
    return fallback;
}

std::unique_ptr<juce::XmlElement> PatchFiles::read (const juce::String& name, juce::String* error) const
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto fail = [error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };

    if (name == testPianoName)
    {
        xml = juce::parseXML (testPianoText);
    }
    else
    {
        const auto file = getFile (name);

        // exists, not existsAsFile: a FIFO or a folder in a patch's place is refused with a reason.
        if (file == juce::File() || ! file.exists())
            return nullptr;

        // Through the checked reader: never JUCE's parser on a File, which would follow a DOCTYPE.
        juce::String refusal;
        xml = StructuredText::readXml (folder.getFolder(), file, StructuredText::Kind::patch, refusal);

        if (xml == nullptr)
            return fail (refusal.isNotEmpty() ? refusal : juce::String ("it holds no XML"));
    }

    if (xml == nullptr || ! xml->hasTagName (PatchKeys::patch))
        return fail ("it is not a patch");

    return xml;
}

juce::Result PatchFiles::write (const juce::String& name, const juce::ValueTree& tree) const
{
    const auto file = getFile (name);

    if (file == juce::File())
        return juce::Result::fail (checkName (name));

    return folder.write (file, patchFileText (tree));
}

juce::Result PatchFiles::create (const juce::String& name, const juce::ValueTree& tree) const
{
    const auto file = getFile (name);
    if (file == juce::File())
        return juce::Result::fail (checkName (name));
    if (file.exists() || file.isSymbolicLink())
        return juce::Result::fail ("a patch of that name exists already");
    const auto text = patchFileText (tree);
    const auto result = folder.create (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    return result.wasOk() ? result : juce::Result::fail (whyNotWritten (result.getErrorMessage()));
}

juce::Result PatchFiles::rename (const juce::String& oldName, const juce::String& newName) const
{
    // A file under a built-in name would be a patch the user can no longer save, rename or delete.
    if (! isUserPatchName (newName))
        return juce::Result::fail (newName.quoted() + " is the name of a built-in patch");
    const auto from = getFile (oldName);
    if (! folder.exists (from))
        return juce::Result::fail ("there is no such patch file");
    const auto to = getFile (newName);
    if (to == juce::File())
        return juce::Result::fail (checkName (newName));
    if (to.exists() || to.isSymbolicLink())
        return juce::Result::fail ("a patch of that name exists already");
    if (! folder.rename (from, to))
        return juce::Result::fail (whyNotWritten ("the file could not be moved"));
    return juce::Result::ok();
}

juce::Result PatchFiles::remove (const juce::String& name) const
{
    const auto file = getFile (name);
    if (! folder.exists (file))
        return juce::Result::fail ("there is no such patch file");
    if (! folder.remove (file))
        return juce::Result::fail (whyNotWritten ("the file could not be deleted"));
    return juce::Result::ok();
}

bool PatchFiles::exists (const juce::String& name) const
{
    return folder.exists (getFile (name));
}

juce::StringArray PatchFiles::getNames() const
{
    juce::StringArray names{testPianoName};

    for (const auto& listed : listPatchFiles())
        names.add (listed.name);

    names.sort (true);
    return names;
}

juce::String PatchFiles::findForProgram (int program) const
{
    if (program >= 1000 || program < 0)
        return {};

    for (const auto& listed : listPatchFiles())
        if (namesProgram (listed.name, program))
            return listed.name;

    return {};
}

bool PatchFiles::isUserPatchName (const juce::String& name)
{
    const auto form = UnicodeText::toNfc (name);
    return form != defaultName && form != testPianoName;
}

#include "app/controller/PatchFiles.h"

#include "app/controller/PatchKeys.h"
#include "engine/files/StructuredText.h"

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

/** A patch tree as the text of its file: UTF-8 XML wrapped at 60 characters. */
juce::String patchFileText (const juce::ValueTree& tree)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return tree.createXml()->toString (format);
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

PatchFiles::PatchFiles (std::function<juce::File()> patchFolder)
    : folder (UserFolderChildren::patches, std::move (patchFolder))
{
}

juce::File PatchFiles::getFile (const juce::String& name) const
{
    return folder.getFile (name);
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
        return juce::Result::fail ("the name is not a file name");

    return folder.write (file, patchFileText (tree));
}

bool PatchFiles::create (const juce::String& name, const juce::ValueTree& tree) const
{
    const auto file = getFile (name);
    const auto text = patchFileText (tree);
    return file != juce::File() && folder.create (file, text.toRawUTF8(), text.getNumBytesAsUTF8()).wasOk();
}

bool PatchFiles::rename (const juce::String& oldName, const juce::String& newName) const
{
    // A file under a built-in name would be a patch the user can no longer save, rename or delete.
    if (! isUserPatchName (newName))
        return false;
    return folder.rename (getFile (oldName), getFile (newName));
}

bool PatchFiles::remove (const juce::String& name) const
{
    return folder.remove (getFile (name));
}

bool PatchFiles::exists (const juce::String& name) const
{
    return folder.exists (getFile (name));
}

juce::StringArray PatchFiles::getNames() const
{
    juce::StringArray names{testPianoName};

    for (const auto& file : folder.listFiles (CheckedFolder::Depth::directlyInside))
        names.add (folder.getName (file));

    names.sort (true);
    return names;
}

juce::String PatchFiles::findForProgram (int program) const
{
    if (program >= 1000 || program < 0)
        return {};

    for (const auto& file : folder.listFiles (CheckedFolder::Depth::directlyInside))
        if (const auto name = folder.getName (file); namesProgram (name, program))
            return name;

    return {};
}

bool PatchFiles::isUserPatchName (const juce::String& name)
{
    return name != defaultName && name != testPianoName;
}

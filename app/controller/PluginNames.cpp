/*
 * Prepares plug-in texts for the lists. Descriptions are mended first, by undoing a byte-wise
 * reading of UTF-8 where the format calls for it and then cleaning every text; the list names are
 * built from descriptions afterwards, with the format added where names would read alike. The
 * functions share no state, and a text that does not decode comes back unchanged.
 */
#include "app/controller/PluginNames.h"

#include "engine/files/UnicodeText.h"
#include "engine/plugins/PluginDisplayName.h"
#include "engine/plugins/PluginFormats.h"

#include <map>
#include <set>
#include <string>

// Collects the characters as bytes, checks that they form UTF-8 from end to end and only then
// decodes them. The two characters 0xCE 0xBC become one Greek mu, while a lone 0xE9 (a Latin-1 e
// acute) has no following bytes and stays as it is.
juce::String decodeUtf8ReadAsBytes (const juce::String& text)
{
    std::string bytes;
    bool beyondAscii = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c > 255)
            return text;
        beyondAscii = beyondAscii || c > 127;
        bytes.push_back ((char) c);
    }
    if (! beyondAscii)
        return text;

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        int length = 1;
        unsigned char low = 0x80, high = 0xbf;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above
            // 0x9F would be a surrogate.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F
            // would lie beyond U+10FFFF.
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return text;

        if (i + (size_t) length > bytes.size())
            return text;
        // Only the second byte has the narrowed range; later ones take the full 0x80 to 0xBF.
        for (int k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) bytes[i + (size_t) k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return text;
        }
        i += (size_t) length;
    }
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

void repairPluginTexts (juce::PluginDescription& description)
{
    if (description.pluginFormatName == PluginFormats::ladspa.name ||
        description.pluginFormatName == PluginFormats::lv2.name)
        for (auto* text : {&description.name, &description.descriptiveName, &description.manufacturerName})
            *text = decodeUtf8ReadAsBytes (*text);
    for (auto* text :
         {&description.name, &description.descriptiveName, &description.manufacturerName, &description.category,
          &description.version, &description.fileOrIdentifier, &description.pluginFormatName})
        *text = UnicodeText::clean (*text);
}

juce::StringArray listedPluginNames (const juce::Array<juce::PluginDescription>& descriptions)
{
    juce::StringArray names;
    names.ensureStorageAllocated (descriptions.size());
    // Keyed by the upper-case name. The value is a set of formats, so two entries of the same
    // format count once and get no suffix.
    std::map<juce::String, std::set<juce::String>> formatsByReading;
    for (const auto& description : descriptions)
    {
        names.add (pluginDisplayName (description));
        formatsByReading[names.strings.getLast().toUpperCase()].insert (description.pluginFormatName);
    }

    // A second pass, since a clash is known only when all names are in. Each name is looked up
    // before its own suffix is added, so the keys still match.
    for (int i = 0; i < names.size(); ++i)
        if (formatsByReading[names[i].toUpperCase()].size() > 1)
            names.getReference (i) << " (" << descriptions.getReference (i).pluginFormatName << ")";
    return names;
}

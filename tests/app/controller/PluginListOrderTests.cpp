// The linear-time list building the controller's start-up uses must give exactly what filling and sorting
// JUCE's KnownPluginList gave: the same descriptions, repeats replaced in place, equal names in order.
#include "app/controller/PluginListOrder.h"

#include <gtest/gtest.h>

namespace
{
juce::PluginDescription described (const juce::String& name, const juce::String& file, int uid, int version = 0)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = file;
    d.uniqueId = uid;
    d.version = juce::String (version);
    return d;
}

juce::StringArray summary (const juce::Array<juce::PluginDescription>& types)
{
    juce::StringArray lines;
    for (const auto& d : types)
        lines.add (d.name + " " + d.fileOrIdentifier + " " + juce::String (d.uniqueId) + " v" + d.version);
    return lines;
}

TEST (PluginListOrder, ReadingAStoredListMatchesJucesFillAndSort)
{
    juce::Random random (42);
    for (int round = 0; round < 20; ++round)
    {
        // Few names and files, so that equal names and repeated (file, uid) pairs are common.
        juce::KnownPluginList stored;
        juce::XmlElement xml ("KNOWNPLUGINS");
        for (int i = 0; i < 60; ++i)
        {
            const auto d = described ("Plug " + juce::String (random.nextInt (8)) + (random.nextBool() ? "a" : "B"),
                                      "/p/" + juce::String (random.nextInt (12)), random.nextInt (3), i);
            xml.addChildElement (d.createXml().release());
        }
        xml.createNewChildElement ("BLACKLISTED")->setAttribute ("id", "/p/bad");

        juce::KnownPluginList juceList;
        juceList.recreateFromXml (xml);
        juceList.sort (juce::KnownPluginList::sortAlphabetically, true);
        EXPECT_EQ (summary (readAlphabeticalPluginList (xml)), summary (juceList.getTypes())) << "round " << round;
    }
    EXPECT_TRUE (readAlphabeticalPluginList (juce::XmlElement ("OTHER")).isEmpty());
}

TEST (PluginListOrder, ARepeatReplacesItsEarlierEntryInPlace)
{
    OrderedPlugins ordered;
    ordered.add (described ("A", "/p/a", 1));
    ordered.add (described ("B", "/p/b", 1));
    ordered.add (described ("A2", "/p/a", 1, 2)); // the same file and uid
    ordered.add (described ("A3", "/p/a", 2));    // another uid in the same file
    juce::KnownPluginList list;
    ordered.writeTo (list);
    EXPECT_EQ (summary (list.getTypes()), juce::StringArray ({"A2 /p/a 1 v2", "B /p/b 1 v0", "A3 /p/a 2 v0"}));
}
} // namespace

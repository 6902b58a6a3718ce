// The linear-time list building the controller's start-up uses must give exactly what filling and sorting
// JUCE's KnownPluginList gave: the same descriptions, repeats replaced in place, equal names in order.
#include "app/controller/PluginListOrder.h"
#include "support/app/PluginListHelpers.h"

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
    EXPECT_TRUE (ordered.add (described ("A", "/p/a", 1)));
    EXPECT_TRUE (ordered.add (described ("B", "/p/b", 1)));
    EXPECT_FALSE (ordered.add (described ("A2", "/p/a", 1, 2))); // the same file and uid
    EXPECT_TRUE (ordered.add (described ("A3", "/p/a", 2)));     // another uid in the same file
    const juce::StringArray expected ({"A2 /p/a 1 v2", "B /p/b 1 v0", "A3 /p/a 2 v0"});
    EXPECT_EQ (summary (ordered.getTypes()), expected);
    EXPECT_EQ (ordered.indexOf (described ("any name", "/p/a", 2)), 2);
    EXPECT_EQ (ordered.indexOf (described ("B", "/p/B", 1)), -1); // identifiers compare exactly

    // The Plugins page's JUCE lists take the same order, and give it back.
    juce::KnownPluginList list;
    ordered.writeTo (list);
    EXPECT_EQ (summary (list.getTypes()), expected);
    EXPECT_EQ (summary (OrderedPlugins (list).getTypes()), expected);

    ordered.clear();
    EXPECT_TRUE (ordered.isEmpty());
    EXPECT_EQ (ordered.indexOf (described ("A2", "/p/a", 1)), -1);
    EXPECT_TRUE (ordered.add (described ("B", "/p/b", 1)));
    EXPECT_EQ (ordered.getType (0).name, "B");
}

TEST (PluginListOrder, RepeatsAreFoundAsIsDuplicateOfFindsThem)
{
    // JUCE's list puts a new type first and replaces a repeat in place, so it holds the same entries in
    // the opposite order. Both uids and the file vary, so that swapped or shared fields are tried.
    juce::Random random (7);
    for (int round = 0; round < 20; ++round)
    {
        OrderedPlugins ordered;
        juce::KnownPluginList juceList;
        for (int i = 0; i < 80; ++i)
        {
            auto d =
                described ("P" + juce::String (i), "/p/" + juce::String (random.nextInt (4)), random.nextInt (3), i);
            d.deprecatedUid = random.nextInt (3);
            const bool isNew = juceList.addType (d);
            ASSERT_EQ (ordered.add (d), isNew) << "round " << round << ", entry " << i;
        }
        auto types = juceList.getTypes();
        std::reverse (types.begin(), types.end());
        EXPECT_EQ (summary (ordered.getTypes()), summary (types)) << "round " << round;
        for (int i = 0; i < types.size(); ++i)
            EXPECT_EQ (ordered.indexOf (types[i]), i) << "round " << round;
    }
}

TEST (PluginListOrder, IdentifiersThatShareOneHashAreStillToldApart)
{
    // The cost of such identifiers is measured in bench_plugin_lists (orderCollidingIdentifiers); here,
    // that every one is its own entry and is found again.
    const auto identifiers = korvane::test::makeCollidingIdentifiers (10);
    ASSERT_EQ (identifiers.size(), 1024);
    for (const auto& identifier : identifiers)
        ASSERT_EQ (identifier.hash(), identifiers[0].hash()) << "the fixture must collide: " << identifier;

    OrderedPlugins ordered;
    for (int i = 0; i < identifiers.size(); ++i)
        EXPECT_TRUE (ordered.add (described ("P" + juce::String (i), identifiers[i], 7)));
    ASSERT_EQ (ordered.getNumTypes(), identifiers.size());
    for (int i = 0; i < identifiers.size(); ++i)
        EXPECT_EQ (ordered.indexOf (described ("any", identifiers[i], 7)), i);
    EXPECT_FALSE (ordered.add (described ("again", identifiers[5], 7)));
    EXPECT_EQ (ordered.getType (5).name, "again");
}
} // namespace

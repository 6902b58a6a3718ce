#include "engine/plugins/Lv2PluginClasses.h"

#include "support/ScopedEnvironment.h"
#include "support/engine/Lv2ClassBundles.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::Lv2ClassCase;

TEST (Lv2PluginClasses, InstrumentsAreGeneratorsThatTakeMidiNotes)
{
    // Where a user installs bundles, so that the host finds them as the scan's child does: only in its
    // default folders, with no search of its own.
    const juce::TemporaryFile home;
    korvane::test::ScopedEnvironment environment;
    environment.set ("HOME", home.getFile().getFullPathName().toStdString());
    const auto userLv2 = home.getFile().getChildFile (".lv2");
    ASSERT_TRUE (userLv2.createDirectory());
    for (const auto& c : korvane::test::lv2ClassCases)
        korvane::test::writeLv2ClassBundle (userLv2, c);

    juce::LV2PluginFormat format;
    Lv2PluginClasses::resolveClassTree (format);
    for (const auto& c : korvane::test::lv2ClassCases)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, korvane::test::lv2ClassCaseUri (c));
        ASSERT_EQ (found.size(), 1) << c.name;
        EXPECT_EQ (found[0]->category, c.category) << c.name << ": the class tree resolves";

        Lv2PluginClasses::sortInstruments (found, format.getDefaultLocationsToSearch());
        EXPECT_EQ (found[0]->isInstrument, c.instrument) << c.name;
    }
}

TEST (Lv2PluginClasses, SortingLeavesWhatItCannotSeeAlone)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const Lv2ClassCase oscillator{"lonely", "OscillatorPlugin", false, false, false, ""};
    korvane::test::writeLv2ClassBundle (folder.getFile(), oscillator);

    juce::OwnedArray<juce::PluginDescription> types;
    const auto add = [&types] (const juce::String& format, const juce::String& identifier, bool instrument)
    {
        auto* type = types.add (new juce::PluginDescription());
        type->pluginFormatName = format;
        type->fileOrIdentifier = identifier;
        type->isInstrument = instrument;
    };
    add ("VST3", "/usr/lib/vst3/Synth.vst3", true);
    add ("LV2", "urn:korvane:test:elsewhere", true);
    add ("LV2", korvane::test::lv2ClassCaseUri (oscillator), true);

    Lv2PluginClasses::sortInstruments (types, juce::FileSearchPath (folder.getFile().getFullPathName()));
    EXPECT_TRUE (types[0]->isInstrument) << "another format";
    EXPECT_TRUE (types[1]->isInstrument) << "a bundle outside the folders";
    EXPECT_FALSE (types[2]->isInstrument) << "an oscillator takes no notes";
}

TEST (Lv2PluginClasses, MissingClassTreeIsReported)
{
    const juce::TemporaryFile folder;
    const auto core = folder.getFile().getChildFile ("core.lv2");
    ASSERT_TRUE (core.createDirectory());
    const juce::FileSearchPath folders (folder.getFile().getFullPathName());

    const auto text = Lv2PluginClasses::getMissingClassTreeText (folders);
    EXPECT_TRUE (text.contains ("lv2-dev")) << text;
    EXPECT_TRUE (text.contains (folder.getFile().getFullPathName())) << text;

    ASSERT_TRUE (core.getChildFile ("manifest.ttl").replaceWithText ("# the class tree\n"));
    EXPECT_EQ (Lv2PluginClasses::getMissingClassTreeText (folders), "");
}

} // namespace

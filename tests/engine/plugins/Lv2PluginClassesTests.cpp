/*
 * Checks how LV2 plug-ins are sorted into instruments and effects, how a missing class tree is
 * reported, and how parameter units are read from a bundle's description. The tests write small
 * bundles into temporary folders, so none depends on an installed plug-in. Where the host's
 * default folders are searched, HOME points at the temporary folder before the question is asked;
 * elsewhere the folder is passed as a search path. The units test ends at VSTHostProcessor, which
 * has to show the unit as the parameter's label.
 */
#include "engine/plugins/Lv2PluginClasses.h"
#include "engine/plugins/VSTHostProcessor.h"

#include "support/ScopedEnvironment.h"
#include "support/engine/Lv2ClassBundles.h"
#include "support/engine/TestPluginInstances.h"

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

    // HOME and the bundles must be in place before the format is made, since nothing here hands it
    // a search path.
    juce::LV2PluginFormat format;
    // Has to come before the descriptions are asked for: the category check below depends on a
    // resolved tree.
    Lv2PluginClasses::resolveClassTree (format);
    for (const auto& c : korvane::test::lv2ClassCases)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, korvane::test::lv2ClassCaseUri (c));
        ASSERT_EQ (found.size(), 1) << c.name;
        EXPECT_EQ (found[0]->category, c.category) << c.name << ": the class tree resolves";

        // Changes isInstrument in the list itself, reading the classes from the bundles in the
        // folders it is given.
        Lv2PluginClasses::sortInstruments (found, format.getDefaultLocationsToSearch());
        EXPECT_EQ (found[0]->isInstrument, c.instrument) << c.name;
    }
}

TEST (Lv2PluginClasses, SortingLeavesWhatItCannotSeeAlone)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    // The one bundle written to the folder, so the third entry below is the one that can be looked
    // up there.
    const Lv2ClassCase oscillator{"lonely", "OscillatorPlugin", false, false, false, ""};
    korvane::test::writeLv2ClassBundle (folder.getFile(), oscillator);

    juce::OwnedArray<juce::PluginDescription> types;
    // Adds a description with a chosen starting flag. All three entries start as instruments, so a
    // flag that is still true was left alone and a false one was written by the sorting.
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
    // An empty core.lv2 folder must still count as missing: the text is expected until
    // manifest.ttl exists inside it.
    const juce::TemporaryFile folder;
    const auto core = folder.getFile().getChildFile ("core.lv2");
    ASSERT_TRUE (core.createDirectory());
    const juce::FileSearchPath folders (folder.getFile().getFullPathName());

    const auto text = Lv2PluginClasses::getMissingClassTreeText (folders);
    EXPECT_TRUE (text.contains ("lv2-dev")) << text;
    EXPECT_TRUE (text.contains (folder.getFile().getFullPathName())) << text;

    // The file holds nothing but a Turtle comment, so its presence alone is enough to silence the
    // message.
    ASSERT_TRUE (core.getChildFile ("manifest.ttl").replaceWithText ("# the class tree\n"));
    EXPECT_EQ (Lv2PluginClasses::getMissingClassTreeText (folders), "");
}

TEST (Lv2PluginClasses, UnitsComeFromThePortsAndParametersTheDescriptionNames)
{
    const juce::TemporaryFile home;
    korvane::test::ScopedEnvironment environment;
    environment.set ("HOME", home.getFile().getFullPathName().toStdString());
    // A set LV2_PATH takes the place of the default folders, and the bundle under HOME would then
    // not be found.
    environment.unset ("LV2_PATH");
    const auto bundle = home.getFile().getChildFile (".lv2").getChildFile ("units.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    // Both Turtle files start with these, because prefixes hold for the one file that declares
    // them.
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    // The binary it names is never written: units have to come from the description without
    // loading the plug-in.
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl")
                     .replaceWithText (prefixes + "<urn:korvane:test:units> a lv2:Plugin ; lv2:binary <absent.so> ; "
                                                  "rdfs:seeAlso <plugin.ttl> .\n"));
    // Describes one control input. The unit text goes in before the closing bracket, so it brings
    // its own leading semicolon, or is empty for a port without a unit.
    const auto port = [] (int index, const char* symbol, const juce::String& unit)
    {
        return " [ a lv2:InputPort , lv2:ControlPort ; lv2:index " + juce::String (index) + " ; lv2:symbol \"" +
               symbol + "\" ; lv2:name \"" + symbol + "\" " + unit + "]";
    };
    // Covers a standard unit, a unit defined in place by its symbol, a port with none, and a
    // parameter that is no port and carries its unit on its own URI.
    ASSERT_TRUE (bundle.getChildFile ("plugin.ttl")
                     .replaceWithText (prefixes + "<urn:korvane:test:units> a lv2:Plugin ; lv2:port" +
                                       port (0, "freq", "; units:unit units:hz ") + "," +
                                       port (1, "gain", "; units:unit units:db ") + "," +
                                       port (2, "rate", "; units:unit [ units:symbol \"bars/min\" ] ") + "," +
                                       port (3, "amount", "") +
                                       " .\n"
                                       "<urn:korvane:test:units#delay> units:unit units:ms .\n"));

    // "sym:" leads to a port by its symbol, and a full URI to a parameter. The answer has one
    // entry per id in the same order, empty where the unit or the port is not there.
    const juce::StringArray ids{"sym:freq",      "sym:gain", "sym:rate", "sym:amount", "urn:korvane:test:units#delay",
                                "sym:nosuchport"};
    EXPECT_EQ (Lv2PluginClasses::findParameterUnits ("urn:korvane:test:units", ids),
               juce::StringArray ({"Hz", "dB", "bars/min", "", "ms", ""}));
    // Joined to one string, so an empty list and a list of empty strings both pass for an unknown
    // plug-in.
    EXPECT_EQ (Lv2PluginClasses::findParameterUnits ("urn:korvane:test:absent", ids).joinIntoString (""), "");

    // The processor asks for them where JUCE's host gives no unit.
    auto instance = std::make_unique<korvane::test::TestInstance> (2, 2, 0.0f);
    // Format and identifier are what tie this instance to the bundle above; they are set before
    // the instance is moved into the processor.
    instance->formatName = "LV2";
    instance->identifier = "urn:korvane:test:units";
    instance->addTestParameter ("sym:freq", 0.5f, {});
    instance->addTestParameter ("sym:amount", 0.5f, {});
    instance->addTestParameter ("bypass", 0.0f, "", true);
    const auto processor = VSTHostProcessor::create (std::move (instance), VSTHostProcessor::hostedPluginKind);
    EXPECT_EQ (processor->getParameterLabel (0), "Hz");
    EXPECT_EQ (processor->getParameterLabel (1), "");
    EXPECT_EQ (processor->getParameterType (0), Parameterized::numericParameter);
    EXPECT_EQ (processor->getParameterType (2), Parameterized::switchParameter) << "a two-state parameter";
}

} // namespace

/*
 * Checks that a built-in plug-in's parameters agree whichever way they are reached: through the
 * processor that wraps the instance, through JUCE's parameter objects, or through the instance's
 * own table. The processor and the table speak in the table's units, while the JUCE objects use 0
 * to 1, so the tests convert between the two. One test runs over a list of built-in kinds, each
 * built by its own factory; another uses a small table written in the test to check ranges, steps
 * and bad values.
 */
#include "engine/plugins/BuiltInParameter.h"
#include "engine/plugins/BuiltInPluginInstance.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "engine/plugins/effects/BuiltInImpulse.h"
#include "engine/plugins/effects/ConvolverEffect.h"
#include "engine/plugins/effects/DirectEffect.h"
#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using korvane::test::TemporaryFolder;

// Each control refers by name to a global set above it, and the two controls are the two
// parameters that the MIDI Machine case expects.
constexpr const char* twoControlsScript = R"lua(
level = 2
mode = 2

function OnStart (info)
    Knob ("level", 0, 0, 10, 0.5)
    List ("mode", 1, "Major", "Minor")
end
)lua";

// Takes over the instance and returns the processor already prepared, so that the tests can use it
// at once.
VSTHostProcessor::Ptr wrapBuiltIn (std::unique_ptr<juce::AudioPluginInstance> instance, int kind)
{
    auto processor = VSTHostProcessor::create (std::move (instance), kind);
    processor->prepare (44100, 64);
    return processor;
}

struct BuiltInKind
{
    const char* name;
    int numParameters;
    // Null where the name is not checked.
    const char* firstParameterName;
    // Builds a new processor on each call, so values written in one test cannot reach another. The
    // folder is for kinds that need files.
    std::function<VSTHostProcessor::Ptr (const juce::File& folder)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BuiltInKind. Without it a failure would print the raw bytes of the struct.
void PrintTo (const BuiltInKind& kind, std::ostream* os)
{
    *os << kind.name;
}

template <typename Instrument>
BuiltInKind instrument (const char* name, int numParameters, const char* firstParameterName)
{
    // The factory ignores the folder, as these instruments are constructed without arguments.
    return {name, numParameters, firstParameterName, [] (const juce::File&) {
                return wrapBuiltIn (std::make_unique<Instrument>(), VSTHostProcessor::builtInInstrumentKind);
            }};
}

// The first name ends in two blanks and is compared exactly, so names must reach the processor
// untrimmed.
const BuiltInKind builtInKinds[] = {
    instrument<DX10Synth> ("mda DX10", 16, "Attack  "),
    instrument<JX10Synth> ("mda JX10", 24, nullptr),
    instrument<PianoSynth> ("mda Piano", 12, nullptr),
    instrument<EPianoSynth> ("mda ePiano", 12, nullptr),
    {"Direct", 0, nullptr,
     [] (const juce::File&)
     { return wrapBuiltIn (std::make_unique<DirectEffect>(), VSTHostProcessor::builtInEffectKind); }},
    {"Cabinet", 0, nullptr,
     [] (const juce::File& folder)
     {
         return wrapBuiltIn (std::make_unique<ConvolverEffect> ("Cabinet 4", BuiltInImpulse::cabinetKind, 842, folder),
                             VSTHostProcessor::builtInEffectKind);
     }},
    {"MIDI Machine", 2, "level",
     [] (const juce::File& folder) -> VSTHostProcessor::Ptr
     {
         const auto script = folder.getChildFile ("Two Controls.lua");
         // The script has to be on disk before create is given its path.
         script.replaceWithText (twoControlsScript);
         juce::String error;
         auto machine = LuaMidiProcessor::create (script, folder, error);
         // An ASSERT would not compile in a function that returns a value. A failed creation is
         // caught by the null check in the test.
         EXPECT_EQ (error, "");
         // The returned pointer takes its own reference before machine lets go of its one, so the
         // object survives the return.
         return machine.get();
     }},
};

class BuiltInParameters : public ::testing::TestWithParam<BuiltInKind>
{
protected:
    // As a member of the fixture it outlives the processor, which is local to the test body, so
    // the script's folder stays in place while the processor exists.
    TemporaryFolder folder{"korvane-parameters"};
};

// The processor reads every built-in through its parameter objects, and they show the instance's table.
TEST_P (BuiltInParameters, TheProcessorShowsTheInstanceTable)
{
    const auto& kind = GetParam();
    auto processor = kind.make (folder.getFile());
    ASSERT_NE (processor, nullptr);
    auto* builtIn = dynamic_cast<BuiltInPluginInstance*> (&processor->getInstance());
    ASSERT_NE (builtIn, nullptr);
    auto& table = builtIn->getParameterTable();
    const auto& parameters = builtIn->getParameters();

    juce::StringArray names;
    processor->getParameterNames (names);
    ASSERT_EQ (names.size(), kind.numParameters);
    ASSERT_EQ (parameters.size(), kind.numParameters);
    if (kind.firstParameterName != nullptr)
    {
        EXPECT_EQ (names[0], kind.firstParameterName);
    }

    for (int i = 0; i < kind.numParameters; ++i)
    {
        SCOPED_TRACE (i);
        auto& parameter = *parameters[i];
        // Set to 0 and 1 beforehand, so a table that leaves them alone gets a conversion that
        // changes nothing.
        double min = 0.0, max = 1.0, step = 0.0;
        table.getParameterRange (i, min, max, step);
        const auto toTable = [&] (double value) { return min + value * (max - min); };

        EXPECT_TRUE (names[i].isNotEmpty());
        EXPECT_EQ (processor->getParameterName (i), table.getParameterName (i));
        EXPECT_EQ (parameter.getName (1024), table.getParameterName (i));
        EXPECT_EQ (processor->getParameterText (i), table.getParameterText (i));
        EXPECT_EQ (processor->getParameterLabel (i), table.getParameterLabel (i));
        EXPECT_EQ (processor->getParameterValue (i), table.getParameterValue (i));
        EXPECT_FLOAT_EQ (toTable (parameter.getValue()), table.getParameterValue (i));
        // This has to come before the writes below, which move the value but not the default.
        EXPECT_EQ (parameter.getDefaultValue(), parameter.getValue()) << "the default is the value at load";

        // Set through the processor, read from the table and the object, then the other way round.
        processor->setParameterValue (i, toTable (0.75));
        EXPECT_FLOAT_EQ ((float) table.getParameterValue (i), (float) toTable (0.75));
        EXPECT_FLOAT_EQ (parameter.getValue(), 0.75f);
        EXPECT_EQ (parameter.getCurrentValueAsText(), table.getParameterText (i));
        parameter.setValue (0.25f);
        EXPECT_FLOAT_EQ ((float) processor->getParameterValue (i), (float) toTable (0.25));
        EXPECT_EQ (processor->getParameterText (i), table.getParameterText (i));
    }

    // An index one past the end gives an empty name and 0. For kinds without parameters the loop
    // above never runs, so this is where their value access is tested.
    EXPECT_EQ (processor->getParameterName (kind.numParameters), "");
    EXPECT_EQ (processor->getParameterValue (kind.numParameters), 0.0);
}

INSTANTIATE_TEST_SUITE_P (EveryKind, BuiltInParameters, ::testing::ValuesIn (builtInKinds),
                          [] (const auto& info)
                          {
                              // GoogleTest does not accept blanks in test names, so "mda DX10"
                              // becomes "mdaDX10". The shortened names must still differ from each
                              // other.
                              auto name = juce::String (info.param.name)
                                              .retainCharacters (
                                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                              return name.toStdString();
                          });

//==============================================================================
// A table entry with a range: the JUCE value 0 to 1 spans it, steps follow it, and values from
// outside (a careless host, a number typed in) stay inside it.
TEST (BuiltInParameter, MapsTheTableRangeOntoZeroToOne)
{
    struct KnobTable : Parameterized
    {
        double value = 4.0;
        double getParameterValue (int) override { return value; }
        void setParameterValue (int, double v) override { value = v; }
        void getParameterRange (int, double& min, double& max, double& step) override
        {
            min = 2.0;
            max = 12.0;
            step = 0.5;
        }
        juce::String getParameterText (int) override { return juce::String (value) + " st"; }
        juce::String getParameterLabel (int) override { return "semitones"; }
    } table;

    // The table answers alike for every index, so the 3 shows up only in the parameter's ID.
    BuiltInParameter parameter (table, 3);
    // The value 4 in the range 2 to 12 is (4 - 2) / 10 = 0.2.
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (parameter.getDefaultValue(), 0.2f);
    // The range of 10 in steps of 0.5 has 20 intervals and so 21 values, both ends included.
    EXPECT_EQ (parameter.getNumSteps(), 21);
    EXPECT_EQ (parameter.getLabel(), "semitones");
    EXPECT_EQ (parameter.getParameterID(), "3");
    // Only the current value is shown with the table's own text. For 0.5, which is 2 + 0.5 * 10 =
    // 7, the table has no text to offer, so the plain number appears.
    EXPECT_EQ (parameter.getText (parameter.getValue(), 100), "4 st");
    EXPECT_EQ (parameter.getText (0.5f, 100), "7.000") << "a value other than the current one in the table's units";
    EXPECT_FLOAT_EQ (parameter.getValueForText ("7"), 0.5f);

    // 1.5 and -1 are held at the ends of the range, 12 and 2. NaN compares false with everything,
    // so a plain comparison with the limits would let it through; it is stored as 2.
    const struct
    {
        float written;
        double stored;
    } writes[] = {{0.5f, 7.0}, {1.5f, 12.0}, {-1.0f, 2.0}, {std::numeric_limits<float>::quiet_NaN(), 2.0}};
    for (const auto& w : writes)
    {
        parameter.setValue (w.written);
        EXPECT_EQ (table.value, w.stored) << w.written;
    }

    table.value = 40.0; // a script may put anything into its global
    // (40 - 2) / 10 = 3.8 is limited to 1 when it is read. In the same way the text "-3" would
    // give -0.5 and ends at 0.
    EXPECT_EQ (parameter.getValue(), 1.0f);
    EXPECT_EQ (parameter.getValueForText ("-3"), 0.0f);
}

} // namespace

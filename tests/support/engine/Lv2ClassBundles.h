// LV2 bundles that hold only their description (no binary): enough for a scan to read their class and
// ports, so the sorting into instruments and effects can be tested without real plug-ins.
#pragma once

#include <juce_core/juce_core.h>

namespace korvane::test
{

/** One described plug-in: its URI ends in name, its class is lv2core's className. */
struct Lv2ClassCase
{
    const char* name;
    const char* className;
    bool midiInput;
    bool oldEventPort; ///< the MIDI input is an event port of the older event extension
    bool instrument;   ///< what the scan should make of it
    const char* category;
};

inline juce::String lv2ClassCaseUri (const Lv2ClassCase& c)
{
    return "urn:korvane:test:" + juce::String (c.name);
}

/** Writes c as the bundle folder/<name>.lv2 and returns it. */
inline juce::File writeLv2ClassBundle (const juce::File& folder, const Lv2ClassCase& c)
{
    const auto bundle = folder.getChildFile (juce::String (c.name) + ".lv2");
    bundle.createDirectory();
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                                  "@prefix ev: <http://lv2plug.in/ns/ext/event#> .\n"
                                  "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    const auto uri = "<" + lv2ClassCaseUri (c) + ">";
    bundle.getChildFile ("manifest.ttl")
        .replaceWithText (prefixes + uri + " a lv2:Plugin ; lv2:binary <absent.so> ; rdfs:seeAlso <plugin.ttl> .\n");

    juce::String midiPort;
    if (c.midiInput)
        midiPort = c.oldEventPort ? " [ a lv2:InputPort , ev:EventPort ; ev:supportsEvent "
                                    "<http://lv2plug.in/ns/ext/midi#MidiEvent> ;\n"
                                  : " [ a lv2:InputPort , atom:AtomPort ; atom:bufferType atom:Sequence ;\n"
                                    "   atom:supports <http://lv2plug.in/ns/ext/midi#MidiEvent> ;\n";
    if (c.midiInput)
        midiPort << "   lv2:index 1 ; lv2:symbol \"midi\" ; lv2:name \"MIDI\" ] ,\n";
    bundle.getChildFile ("plugin.ttl")
        .replaceWithText (prefixes + uri + " a lv2:Plugin , lv2:" + c.className + " ;\n doap:name \"" + c.name +
                          "\" ;\n lv2:port" + midiPort +
                          " [ a lv2:OutputPort , lv2:AudioPort ; lv2:index 0 ; lv2:symbol \"out\" ; "
                          "lv2:name \"Out\" ] .\n");
    return bundle;
}

/** The kinds of plug-in the scan must tell apart. */
inline const Lv2ClassCase lv2ClassCases[] = {
    {"synth", "InstrumentPlugin", true, false, true, "Instrument Plugin"},
    {"oldsynth", "InstrumentPlugin", true, true, true, "Instrument Plugin"},
    {"midigenerator", "GeneratorPlugin", true, false, true, "Generator Plugin"},
    {"oscillator", "OscillatorPlugin", false, false, false, "Oscillator Plugin"},
    {"constant", "ConstantPlugin", false, false, false, "Constant Plugin"},
    {"deafsynth", "InstrumentPlugin", false, false, false, "Instrument Plugin"},
    {"midieq", "EQPlugin", true, false, false, "Equaliser Plugin"},
};

} // namespace korvane::test

#pragma once

#include "engine/plugins/scripting/LuaAPI.h"

#include <juce_core/juce_core.h>

#include <memory>

/** A binding loaded from a script text written into a temporary MIDI Machine folder, which goes with it. */
struct ScriptUnderTest
{
    explicit ScriptUnderTest (const juce::String& text)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("Bench.lua");
        file.replaceWithText (text, false, false, "\n");
        juce::String error;
        api = std::make_unique<LuaAPI> (file, folder, error);
        output.ensureSize (LuaAPI::outputBufferBytes);
    }

    ~ScriptUnderTest()
    {
        api.reset();
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("korvane-bench-" + juce::Uuid().toString());
    std::unique_ptr<LuaAPI> api;
    juce::MidiBuffer output;
};

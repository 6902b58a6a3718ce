#pragma once

#include "engine/plugins/scripting/LuaAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvane::test
{

/** A MIDI Machine folder in the temporary directory, a binding loaded from a script text in it, and a
    listener that records the declared controls. */
class ScriptFixture : public ::testing::Test
{
protected:
    struct Control
    {
        std::string kind, name;
        int group = 0;
        double min = 0, max = 0, step = 0;
        std::vector<std::string> items;
    };

    struct RecordingListener : LuaAPI::Listener
    {
        std::vector<Control> controls;

        void addTextWidget (const std::string& text, int group) override
        {
            controls.push_back ({"text", text, group, 0, 0, 0, {}});
        }
        void addKnob (const std::string& name, double min, double max, double step, int group) override
        {
            controls.push_back ({"knob", name, group, min, max, step, {}});
        }
        void addList (const std::string& name, int group, const std::vector<std::string>& items) override
        {
            controls.push_back ({"list", name, group, 0, 0, 0, items});
        }
        void addFileWidget (const std::string& name, int group) override
        {
            controls.push_back ({"file", name, group, 0, 0, 0, {}});
        }
    };

    void SetUp() override
    {
        // Tests run as parallel processes: each gets a folder of its own.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("korvane-scripts-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        api.reset();
        folder.deleteRecursively();
    }

    /** Writes a file below the folder (creating sub-folders). */
    juce::File write (const juce::String& relativePath, const juce::String& text)
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

    /** Loads the script text as "Test.lua"; returns the load error (empty on success). */
    juce::String load (const juce::String& text)
    {
        juce::String error;
        api = std::make_unique<LuaAPI> (write ("Test.lua", text), folder, error);
        api->addListener (&listener);
        return error;
    }

    juce::String start()
    {
        juce::String description, link;
        api->callOnStart (0.0, description, link);
        return description;
    }

    std::vector<juce::String> printed() { return printedBy (*api); }

    /** Runs fn on a worker thread; when it has not returned after seconds, the test fails at once (the
        process ends, since a script that hangs cannot be interrupted from outside). */
    static void withDeadline (double seconds, const std::function<void()>& fn)
    {
        std::packaged_task<void()> task (fn);
        auto done = task.get_future();
        std::thread worker (std::move (task));
        if (done.wait_for (std::chrono::duration<double> (seconds)) != std::future_status::ready)
        {
            std::fprintf (stderr, "FAILED: the script was still running after %g seconds\n", seconds);
            std::fflush (stderr);
            std::_Exit (1);
        }
        worker.join();
        done.get();
    }

    /** Every line waiting in a print queue (a binding's or a machine's), oldest first. */
    template <typename Source>
    static std::vector<juce::String> printedBy (Source& source)
    {
        std::vector<juce::String> lines;
        juce::String line;
        while (source.popPrintLine (line))
            lines.push_back (line);
        return lines;
    }

    /** The raw bytes of every event, in buffer order, with their sample positions. */
    static std::vector<std::vector<int>> events (const juce::MidiBuffer& buffer)
    {
        std::vector<std::vector<int>> result;
        for (const auto event : buffer)
        {
            std::vector<int> bytes{event.samplePosition};
            for (int i = 0; i < event.numBytes; ++i)
                bytes.push_back (event.data[i]);
            result.push_back (bytes);
        }
        return result;
    }

    juce::File folder;
    std::unique_ptr<LuaAPI> api;
    RecordingListener listener;
};

} // namespace korvane::test

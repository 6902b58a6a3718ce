#pragma once

#include "pages/plugins/FileChoosers.h"

#include <deque>
#include <memory>
#include <vector>

namespace korvane::test
{

/** Answers the pages' file and folder questions from a script, at once, and records each question, so
    that no test opens a native chooser. An empty script answers "cancelled". Installed for the life of
    the object. */
class ScriptedFileChoosers
{
public:
    struct Question
    {
        bool folder = false;
        juce::String title, patterns;
        juce::File start;
    };

    ScriptedFileChoosers()
    {
        auto choosers = std::make_unique<Answerer> (*this);
        FileChoosers::set (std::move (choosers));
    }
    ~ScriptedFileChoosers() { FileChoosers::set (nullptr); }

    /** The next question gets this answer (juce::File() for a cancel). */
    void answerNext (const juce::File& answer) { answers.push_back (answer); }

    std::vector<Question> questions;

private:
    struct Answerer : FileChoosers
    {
        explicit Answerer (ScriptedFileChoosers& s)
            : script (s)
        {
        }
        void chooseFolder (const juce::String& title, const juce::File& start, Callback callback) override
        {
            script.answer ({true, title, {}, start}, callback);
        }
        void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                               Callback callback) override
        {
            script.answer ({false, title, patterns, start}, callback);
        }
        ScriptedFileChoosers& script;
    };

    void answer (const Question& question, const FileChoosers::Callback& callback)
    {
        questions.push_back (question);
        juce::File chosen;
        if (! answers.empty())
        {
            chosen = answers.front();
            answers.pop_front();
        }
        callback (chosen);
    }

    std::deque<juce::File> answers;
};

} // namespace korvane::test

/*
 * Keeps one replaceable chooser object for the whole program and implements the native version on
 * top of juce::FileChooser. Both kinds of question end in launch, which differs only in its flags
 * and patterns.
 */
#include "pages/plugins/FileChoosers.h"

namespace
{
std::unique_ptr<FileChoosers>& choosersInUse()
{
    static std::unique_ptr<FileChoosers> choosers;
    return choosers;
}
} // namespace

FileChoosers& FileChoosers::get()
{
    auto& choosers = choosersInUse();
    // The native choosers are made on first use, and again after set has been given null.
    if (choosers == nullptr)
        choosers = std::make_unique<NativeFileChoosers>();
    return *choosers;
}

void FileChoosers::set (std::unique_ptr<FileChoosers> choosers)
{
    choosersInUse() = std::move (choosers);
}

//==============================================================================
void NativeFileChoosers::chooseFolder (const juce::String& title, const juce::File& start, Callback callback)
{
    launch (title, start, {}, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
            std::move (callback));
}

void NativeFileChoosers::chooseFileToOpen (const juce::String& title, const juce::File& start,
                                           const juce::String& patterns, Callback callback)
{
    launch (title, start, patterns, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            std::move (callback));
}

void NativeFileChoosers::launch (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                 int flags, Callback callback)
{
    // The chooser is a member because it must outlive this call: launchAsync returns before the
    // user answers, and destroying the object would end the question.
    chooser = std::make_unique<juce::FileChooser> (title, start, patterns);
    chooser->launchAsync (flags, [done = std::move (callback)] (const juce::FileChooser& answered)
                          { done (answered.getResult()); });
}

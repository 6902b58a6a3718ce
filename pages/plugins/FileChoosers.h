#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** How the plug-in pages ask the user for a file or a folder: one seam, so that tests answer the
    questions themselves and no test ever opens a native chooser.

    Every question is asynchronous: the answer arrives later, on the message thread, as the chosen file,
    or juce::File() when the user cancelled. The asker may be gone by then, so it keeps a SafePointer.

    @code
    FileChoosers::get().chooseFolder ("Please select directory...", {},
                                      [safe = juce::Component::SafePointer (this)] (const juce::File& folder)
                                      {
                                          if (safe != nullptr && folder != juce::File())
                                              safe->addFolder (folder);
                                      });
    @endcode
*/
class FileChoosers
{
public:
    using Callback = std::function<void (const juce::File& chosen)>;

    virtual ~FileChoosers() = default;

    /** Asks for an existing folder; start may be juce::File() for none. */
    virtual void chooseFolder (const juce::String& title, const juce::File& start, Callback callback) = 0;
    /** Asks for one existing file to open; patterns as juce::FileChooser takes them ("" for any file). */
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                   Callback callback) = 0;

    //==============================================================================
    /** The choosers in use: the desktop's own unless replaced. */
    static FileChoosers& get();
    /** Replaces the choosers in use; null brings the desktop's own back. Message thread. */
    static void set (std::unique_ptr<FileChoosers> choosers);
};

//==============================================================================
/** The desktop's choosers through juce::FileChooser::launchAsync; a new question replaces one that is
    still open (its callback is not called). */
class NativeFileChoosers : public FileChoosers
{
public:
    void chooseFolder (const juce::String& title, const juce::File& start, Callback callback) override;
    void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                           Callback callback) override;

private:
    void launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                 Callback callback);

    std::unique_ptr<juce::FileChooser> chooser;
};

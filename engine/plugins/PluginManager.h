#pragma once

#include "engine/core/ObserverList.h"
#include "engine/plugins/PluginManagerObserver.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "engine/queues/ReleaseQueue.h"

#include <atomic>
#include <memory>

class PluginEditorWindow;

/** One plug-in slot of a player: it holds the processor that fills it, runs it for each audio block,
    and lets the processor it replaced ring out for exactly one more block, faded from 1.0 at the first
    sample to 0.0 at the last. It also owns the editor window of its processor and tells its observers
    when the hosted plug-in's current program name changes (checked every 500 ms).

    Processors go in and out on the message thread; the player runs the slot on the audio thread:

    @code
    slot.prepare (48000, 256);                       // control side, whenever the device changes
    slot.setProcessor (processor, pitchBendRange);   // message thread: prepared and swapped in
    slot.process (in, out, 0, 48000, midi, nullptr, frame);          // audio thread
    slot.processAndAdd (in, out, 0, 48000, midi, nullptr, frame, gain);
    @endcode

    The audio thread holds its own references for the length of a block. When a processor's last
    reference goes on the audio thread it is not destroyed there: it waits in the slot's release queue
    until the slot's timer, its next change or releasePendingProcessors deletes it on the message thread.
*/
class PluginManager : public juce::Timer
{
public:
    /** The editor window of the slot's processor (the engine's window seam, PluginEditorWindow.h). */
    using VSTPluginWindow = PluginEditorWindow;
    class BlockReference;

    /** Starts the 500 ms program-name timer. Message thread. */
    PluginManager();
    /** Clears the slot (closing the editor window) and releases its processors. */
    ~PluginManager() override;

    //==============================================================================
    /** Tells the observers when the plug-in's current program name changed since the last tick, and
        deletes processors that the audio thread has let go. */
    void timerCallback() override;

    /** Fills the slot: an occupied slot is cleared first (its processor rings out), then processor is
        prepared for the device the slot was last prepared for, given the pitch-bend range and made
        current. Returns a new reference to it. */
    virtual VSTHostProcessor::Ptr setProcessor (VSTHostProcessor::Ptr processor, int pitchBendRange);
    /** Empties the slot: the editor window closes and the current processor becomes the one that rings
        out in the next block. Nothing happens to an empty slot. */
    virtual void clearProcessor();
    /** True when the slot has a current processor. Message thread; the audio thread asks a BlockReference. */
    virtual bool hasProcessor() const;
    /** A new reference to the current processor, or null. Message thread; the audio thread holds a
        BlockReference instead. */
    virtual VSTHostProcessor::Ptr getProcessor() const;
    /** Brings an open editor window to the front, or opens one for the current processor's own editor.
        False when no window shows: the slot is empty, the processor has no own editor to show, or its
        editor did not open (the processor then keeps the reason, VSTHostProcessor::getOwnEditorProblem). */
    virtual bool showEditor();

    //==============================================================================
    /** A window for an editor at the last editor position, titled after the current processor; null
        (the editor is deleted) when the slot is empty or editor is null. */
    std::unique_ptr<VSTPluginWindow> createEditorWindow (std::unique_ptr<juce::Component> editor);
    /** Deletes the editor window, if one is open. */
    void closeEditorWindow();
    /** The open editor window, or null. */
    VSTPluginWindow* getEditorWindow() const noexcept { return editorWindow.get(); }
    /** Where the next editor window opens: (100, 100) at first, then where the last one was closed. */
    juce::Point<int> getEditorPosition() const noexcept { return {editorX, editorY}; }

    //==============================================================================
    /** Adds an observer of program-name changes; one already added is not added again. The slot does
        not own it. Observers are told in the order they were added. Message thread. */
    void addObserver (PluginManagerObserver* observer);
    /** Removes an observer; it may do so while it is being told, and no other observer misses the news.
        Message thread. */
    void removeObserver (PluginManagerObserver* observer);

    //==============================================================================
    /** Prepares the current processor and the slot's workspace for a device, and remembers the device
        for processors that come later. Control side, never while a block runs. */
    void prepare (int sampleRate, int blockSize);
    /** Releases the current processor and the one that rings out. Control side, never while a block runs. */
    void release();

    /** Runs the slot so that its result replaces output (the arguments are those of
        Processor2::processBlock): the current processor writes output and a removed processor rings out
        onto it. Returns true when anything was written; an empty slot leaves output as it came. Audio thread. */
    bool process (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int timeMs, int sampleRate,
                  juce::MidiBuffer& midi, juce::MidiBuffer* midiOut, const AnalysisFrame* frame) noexcept;
    /** Runs the slot into its own buffer and adds the result to output at gain; output is never cleared.
        Returns true when anything was added. Audio thread. */
    bool processAndAdd (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int timeMs,
                        int sampleRate, juce::MidiBuffer& midi, juce::MidiBuffer* midiOut, const AnalysisFrame* frame,
                        float gain) noexcept;

    /** The ring-out fade: sample k of n is scaled by (n - 1 - k) / (n - 1), so the first sample keeps its
        level and the last is exactly 0.0; a one-sample block becomes silent. */
    static void applyRingOutFade (juce::AudioSampleBuffer& buffer) noexcept;

    //==============================================================================
    /** Deletes the processors whose last reference the audio thread gave up; returns how many. Message thread. */
    int releasePendingProcessors();
    int getNumPendingReleases() const noexcept { return releaseQueue.getNumPending(); }
    /** The processor removed last, still referenced until the next change, or null. Message thread. */
    VSTHostProcessor::Ptr getPreviousProcessor() const { return previous; }
    /** True from a change until the next block has played the removed processor's ring-out. */
    bool isRingOutPending() const noexcept { return previous != nullptr && ! ringOutDone.load(); }

private:
    friend class PluginEditorWindow;

    void takeForBlock (VSTHostProcessor*& currentForBlock, VSTHostProcessor*& ringOutForBlock) noexcept;
    void sizeScratchLike (const juce::AudioSampleBuffer& output) noexcept;

    VSTHostProcessor::Ptr current;
    VSTHostProcessor::Ptr previous;
    std::atomic<bool> ringOutDone{true};
    std::unique_ptr<VSTPluginWindow> editorWindow;
    int editorX = 100;
    int editorY = 100;
    ObserverList<PluginManagerObserver> observers;
    juce::String lastProgramName;
    juce::AudioSampleBuffer scratch;

    // Held by both sides only while the pointer pair is read or changed, so the audio thread never
    // takes a reference to a processor that is being freed.
    juce::SpinLock pointerLock;
    ReleaseQueue releaseQueue;

    // Serialises preparation and swaps on the control side; never taken on the audio thread.
    juce::CriticalSection controlLock;
    int preparedSampleRate = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginManager)
};

//==============================================================================
/** A reference to a slot's current processor held by the audio thread for the length of a block, for
    callers that run the processor themselves (the cabinet, the reverb, the MIDI Machines). When it ends
    holding the last reference, the processor goes to the slot's release queue instead of being
    destroyed on the audio thread.

    @code
    const PluginManager::BlockReference cabinet (cabinetSlot);
    if (cabinet)
        cabinet->processBlock (in, out, 0, rate, midi, nullptr, frame);
    @endcode
*/
class PluginManager::BlockReference
{
public:
    /** Takes a reference to the slot's current processor, if it has one. Audio thread. */
    explicit BlockReference (PluginManager& slot) noexcept;
    ~BlockReference() noexcept;

    VSTHostProcessor* get() const noexcept { return processor; }
    VSTHostProcessor* operator->() const noexcept { return processor; }
    explicit operator bool() const noexcept { return processor != nullptr; }

private:
    friend class PluginManager;
    BlockReference (PluginManager& slot, VSTHostProcessor* alreadyReferenced) noexcept;

    PluginManager& slot;
    VSTHostProcessor* processor = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BlockReference)
};

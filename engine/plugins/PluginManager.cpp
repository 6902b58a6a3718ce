/*
 * Runs one plug-in slot, shared by the message thread, which swaps processors, and the audio
 * thread, which renders them. A processor taken out moves from current to previous, and the next
 * block renders it one last time, faded to silence, beside whatever is current by then. Each block
 * takes counted references under a short spin lock and hands them to releaseQueue, which the timer
 * and slot changes empty outside the block. A separate controlLock keeps preparing, releasing and
 * installing apart.
 */
#include "engine/plugins/PluginManager.h"

#include "engine/plugins/PluginEditorWindow.h"
#include "engine/plugins/PluginFormats.h"

#include <juce_events/juce_events.h>

namespace
{
// In milliseconds: the pace at which program names are polled and released processors are let go.
constexpr int programNameInterval = 500;
constexpr int slotOutputChannels = 2; // a player's output is stereo
} // namespace

PluginManager::PluginManager()
{
    startTimer (programNameInterval);
}

PluginManager::~PluginManager()
{
    // Stopped first, so no callback meets a slot that is partly taken down.
    stopTimer();
    clearProcessor();
    // clearProcessor only moves the processor to previous to await its ring-out, so that pointer
    // has to be dropped as well. No block may be running by now, as these pointers change without
    // the lock.
    previous = nullptr;
    current = nullptr;
    releaseQueue.releasePending();
}

//==============================================================================
void PluginManager::timerCallback()
{
    // Comes before the early returns, so an empty slot still lets its old processors go.
    releasePendingProcessors();

    const auto processor = getProcessor();
    if (processor == nullptr)
        return;

    auto& instance = processor->getInstance();
    const int program = instance.getCurrentProgram();
    // A plug-in with no programs may still report program 0; with a count of 0 that is out of
    // range and no name is asked for.
    if (! juce::isPositiveAndBelow (program, instance.getNumPrograms()))
        return;

    const auto name = instance.getProgramName (program);
    if (name == lastProgramName)
        return;

    // Stored first: an observer that is told may change the slot or reach back into it.
    lastProgramName = name;
    observers.call ([] (PluginManagerObserver& o) { o.pluginProgramChanged(); });
}

VSTHostProcessor::Ptr PluginManager::setProcessor (VSTHostProcessor::Ptr processor, int pitchBendRange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (processor != nullptr);
    if (processor == nullptr)
        return nullptr;

    releasePendingProcessors();
    // The old processor must be out before the new one goes in: this closes its editor and queues
    // its ring-out.
    if (hasProcessor())
        clearProcessor();

    // Held over both preparing and installing, so a prepare() from elsewhere cannot change the
    // rate or block size between the two.
    const juce::ScopedLock control (controlLock);
    // Prepared here, before the audio thread can see it, so no block ever prepares a plug-in.
    processor->prepare (preparedSampleRate, preparedBlockSize);
    processor->setPitchBendRange (pitchBendRange);
    {
        const juce::SpinLock::ScopedLockType pointers (pointerLock);
        current = processor; // the slot was empty, so no reference is dropped under the lock
    }
    return processor;
}

// Empties the slot but keeps the processor for its ring-out. With A current and B previous, B is
// dropped, A becomes previous and current is null.
void PluginManager::clearProcessor()
{
    JUCE_ASSERT_MESSAGE_THREAD
    closeEditorWindow();
    releasePendingProcessors();

    VSTHostProcessor::Ptr dropped;
    {
        const juce::SpinLock::ScopedLockType pointers (pointerLock);
        // Clearing an empty slot leaves previous and ringOutDone alone, so a ring-out still due is
        // kept and one already played does not repeat.
        if (current == nullptr)
            return;
        // Only counts change under the lock: dropped keeps the old previous alive until the lock is
        // free, so its destruction (on this thread) never holds up a block.
        dropped = previous;
        previous = current;
        current = nullptr;
        // Set under the same lock as the pointers, so a block sees the new previous and its armed
        // ring-out together.
        ringOutDone.store (false);
    }
}

bool PluginManager::hasProcessor() const
{
    return current != nullptr;
}

// Returns a counted reference that keeps the processor alive for the caller. It reads without
// pointerLock and so is meant for the message thread, where current is changed.
VSTHostProcessor::Ptr PluginManager::getProcessor() const
{
    return current;
}

bool PluginManager::showEditor()
{
    if (editorWindow != nullptr && editorWindow->bringToFront())
        return true;

    // A hidden window still holds the instance's editor, which the instance hands out only once.
    closeEditorWindow();
    const auto processor = getProcessor();
    if (processor == nullptr || processor->getEditorKind() != 2)
        return false;

    std::unique_ptr<juce::Component> editor (processor->getInstance().createEditorIfNeeded());
    // An LV2 editor whose plug-in refused to open its view has no size; JUCE's host would still call the
    // missing view from its timer, so the editor goes at once, before any timer runs.
    if (editor != nullptr && processor->getPluginDescription().pluginFormatName == PluginFormats::lv2.name &&
        editor->getBounds().isEmpty())
    {
        editor.reset();
        processor->setOwnEditorFailed ("\"" + processor->getName() +
                                       "\" could not open its own editor; its parameters are shown instead");
        return false;
    }
    editorWindow = createEditorWindow (std::move (editor));
    // False when the plug-in handed out no editor, since no window is opened around null.
    return editorWindow != nullptr;
}

//==============================================================================
std::unique_ptr<PluginManager::VSTPluginWindow>
PluginManager::createEditorWindow (std::unique_ptr<juce::Component> editor)
{
    if (current == nullptr)
        return nullptr;

    // editorX and editorY were stored by the last window's destructor, so the new one opens in its
    // place.
    return PluginEditorWindow::open (std::move (editor), current->getName(), *this, editorX, editorY);
}

void PluginManager::closeEditorWindow()
{
    // No nested message loop here: closing must not run other callbacks in the middle of a caller's
    // change of the slot.
    editorWindow.reset();
}

//==============================================================================
void PluginManager::addObserver (PluginManagerObserver* observer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    observers.addIfNotAlreadyThere (observer);
}

void PluginManager::removeObserver (PluginManagerObserver* observer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    observers.remove (observer);
}

//==============================================================================
void PluginManager::prepare (int sampleRate, int blockSize)
{
    // Blocks take only pointerLock, so a plug-in that is slow to prepare does not make them wait
    // for this lock.
    const juce::ScopedLock control (controlLock);
    // Remembered even when the slot is empty, because setProcessor prepares a later processor with
    // these values.
    preparedSampleRate = sampleRate;
    preparedBlockSize = blockSize;
    if (blockSize > 0)
        scratch.setSize (slotOutputChannels, blockSize);
    if (current != nullptr)
        current->prepare (sampleRate, blockSize);
}

void PluginManager::release()
{
    const juce::ScopedLock control (controlLock);
    // Both are released, since previous stays in place after its ring-out until the next processor
    // is cleared.
    if (current != nullptr)
        current->release();
    if (previous != nullptr)
        previous->release();
}

// Returns raw pointers whose counts are already raised; each must go into a BlockReference, which
// gives the count back. Raising it under the lock keeps clearProcessor from dropping a processor
// between the read and the count.
void PluginManager::takeForBlock (VSTHostProcessor*& currentForBlock, VSTHostProcessor*& ringOutForBlock) noexcept
{
    const juce::SpinLock::ScopedLockType pointers (pointerLock);
    currentForBlock = current.get();
    if (currentForBlock != nullptr)
        currentForBlock->incReferenceCount();

    // The ring-out is taken by this block whatever the processor renders, so it plays only once.
    ringOutForBlock = nullptr;
    if (previous != nullptr && ! ringOutDone.load())
    {
        ringOutForBlock = previous.get();
        ringOutForBlock->incReferenceCount();
        ringOutDone.store (true);
    }
}

// Gives scratch the channel and sample counts of output, so the two can be added over the same
// range. A block larger than prepared for makes it allocate.
void PluginManager::sizeScratchLike (const juce::AudioSampleBuffer& output) noexcept
{
    // Within the size prepared for, this reuses the buffer's memory.
    if (scratch.getNumChannels() != output.getNumChannels() || scratch.getNumSamples() != output.getNumSamples())
        scratch.makeCopyOf (output, true);
}

void PluginManager::applyRingOutFade (juce::AudioSampleBuffer& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    // With one sample the divisor below would be 0, so such a block is silenced instead.
    if (n <= 1)
    {
        buffer.clear();
        return;
    }
    const float last = (float) (n - 1);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        // Falls in a straight line from 1 to 0: five samples are scaled by 1, 0.75, 0.5, 0.25 and
        // 0.
        for (int k = 0; k < n; ++k)
            data[k] *= (float) (n - 1 - k) / last;
    }
}

// The current processor renders straight into output and the ring-out is added on top. With
// neither, output is left untouched and the result is false.
bool PluginManager::process (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int timeMs,
                             int sampleRate, juce::MidiBuffer& midi, juce::MidiBuffer* midiOut,
                             const AnalysisFrame* frame) noexcept
{
    VSTHostProcessor* currentForBlock = nullptr;
    VSTHostProcessor* ringOutForBlock = nullptr;
    takeForBlock (currentForBlock, ringOutForBlock);
    const BlockReference currentRef (*this, currentForBlock), ringOutRef (*this, ringOutForBlock);

    bool result = false;
    if (currentRef)
        result = currentRef->processBlock (input, output, timeMs, sampleRate, midi, midiOut, frame);

    if (ringOutRef)
    {
        // Nothing has rendered into output yet, so it is cleared before the ring-out is added to
        // it.
        if (! currentRef)
            output.clear();
        sizeScratchLike (output);
        if (ringOutRef->processBlock (input, scratch, timeMs, sampleRate, midi, midiOut, frame))
        {
            applyRingOutFade (scratch);
            for (int c = 0; c < output.getNumChannels(); ++c)
                output.addFrom (c, 0, scratch, c, 0, output.getNumSamples());
            result = true;
        }
    }
    return result;
}

// Unlike process(), this keeps what output already holds and adds to it, so even the current
// processor renders into scratch first. The gain applies to the ring-out too.
bool PluginManager::processAndAdd (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int timeMs,
                                   int sampleRate, juce::MidiBuffer& midi, juce::MidiBuffer* midiOut,
                                   const AnalysisFrame* frame, float gain) noexcept
{
    VSTHostProcessor* currentForBlock = nullptr;
    VSTHostProcessor* ringOutForBlock = nullptr;
    takeForBlock (currentForBlock, ringOutForBlock);
    const BlockReference currentRef (*this, currentForBlock), ringOutRef (*this, ringOutForBlock);

    bool result = false;
    const auto renderAndAdd = [&] (VSTHostProcessor& processor, bool fade)
    {
        // Both renders share scratch, which works because the first is added to output before the
        // second starts.
        sizeScratchLike (output);
        if (! processor.processBlock (input, scratch, timeMs, sampleRate, midi, midiOut, frame))
            return;
        if (fade)
            applyRingOutFade (scratch);
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.addFrom (c, 0, scratch, c, 0, output.getNumSamples(), gain);
        // One processor that rendered is enough for a true result.
        result = true;
    };

    if (currentRef)
        renderAndAdd (*currentRef.get(), false);
    if (ringOutRef)
        renderAndAdd (*ringOutRef.get(), true);
    return result;
}

int PluginManager::releasePendingProcessors()
{
    return releaseQueue.releasePending();
}

//==============================================================================
PluginManager::BlockReference::BlockReference (PluginManager& owner) noexcept
    : slot (owner)
{
    // Read and counted under one lock, as in takeForBlock, so the processor cannot be dropped in
    // between.
    const juce::SpinLock::ScopedLockType pointers (slot.pointerLock);
    processor = slot.current.get();
    if (processor != nullptr)
        processor->incReferenceCount();
}

// Adopts the count takeForBlock raised; raising it again here would keep the processor alive for
// good.
PluginManager::BlockReference::BlockReference (PluginManager& owner, VSTHostProcessor* alreadyReferenced) noexcept
    : slot (owner)
    , processor (alreadyReferenced)
{
}

PluginManager::BlockReference::~BlockReference() noexcept
{
    // Queued instead of counted down here, as dropping the last reference would destroy the
    // plug-in inside a block. The pointer is null when there was nothing to take.
    slot.releaseQueue.release (processor);
}

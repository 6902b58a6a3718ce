/*
 * Runs the actors over each device block and carries news between the audio thread and the message
 * thread. On the audio thread processAudioDevice merges the device's MIDI with the queued
 * messages, adds each actor's output to the device buffer and leaves program changes, device
 * errors and late-block figures in atomics. On the message thread update collects those together
 * with the analysed frames and tells the observers. The opposite way, addMidiMessage and
 * sendAllNotesOff fill the queue that the next accepted block drains. prepare comes before the
 * first block, since it sets the sample rate and sizes the workspace that the blocks use.
 */
#include "engine/core/CadenzorEngine.h"

#include "engine/files/FileSafety.h"
#include "engine/midi/FrameToMidi.h"
#include "engine/platform/LinuxPlatform.h"
#include "engine/player/CadenzorPlayer.h"
#include "engine/plugins/scripting/LuaAPI.h"
#include "engine/plugins/scripting/ScriptTime.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <new>

namespace
{
// One report per process run for each of the two device errors.
std::atomic<bool> stereoErrorReported{false};
std::atomic<bool> sampleCountErrorReported{false};

constexpr const char* stereoErrorText = "Output audio device must be stereo.";
constexpr const char* sampleCountErrorText =
    "Audio device has different number of samples on input and output buffers.";

// Channel 10 with program 5 packs to 10 * 256 + 5 = 2565, and update unpacks it with >> 8 and &
// 0x7f. A packed value is never negative for channels 1 to 16, which leaves -1 free to mean that
// there is none.
juce::int32 packProgramChange (int channel, int program) noexcept
{
    return (channel << 8) | (program & 0x7f);
}

// False also when no message manager exists yet; the question does not create one. Messages raised
// that early are queued rather than delivered.
bool isOnMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Room for the block's MIDI so that copying the device's MIDI and the queued messages, one of them as
// long as the queue lets through, does not grow it.
constexpr size_t blockMidiBytes = MidiBlock::roomBytes;

/** Why MIDI is dropped at a place, as the log says it. */
juce::String describeDropPlace (MidiBlock::DropPlace place)
{
    switch (place)
    {
    case MidiBlock::DropPlace::block:
        return "a block holds at most " + juce::String (MidiBlock::maxEvents) + " short messages";
    case MidiBlock::DropPlace::machineCall:
        return "a MIDI Machine callback sends at most " + juce::String (LuaAPI::maxEventsPerCall) +
               " messages without a delay";
    case MidiBlock::DropPlace::machineDelay:
        return "a MIDI Machine holds at most " + juce::String (DelayedMidiQueue::capacity) + " delayed messages";
    // The number of places, not a place itself. It is listed, and there is no default, so that the
    // compiler can warn when a new place has no text here.
    case MidiBlock::DropPlace::numPlaces:
        break;
    }
    return "there was no room for them";
}
} // namespace

//==============================================================================
CadenzorActor::Ptr CadenzorEngine::createDefaultPlayer (CadenzorEngine& engine)
{
    return new CadenzorPlayer (engine);
}

// The base folder, the platform and the clock exist before createFirstPlayer runs, so the player
// may ask the half-built engine for them. The audio and plug-in formats are registered after it,
// so a player's constructor finds none there yet.
CadenzorEngine::CadenzorEngine (const juce::File& baseFolderToUse, bool initialiseGuiRuntime,
                                PlayerFactory createFirstPlayer)
    : updateFrame (std::make_unique<AnalysisFrame>())
{
    // Comes first because JUCE's message manager belongs to the thread that creates it: from here
    // on the constructing thread is the message thread, and messages are delivered at once instead
    // of queued.
    if (initialiseGuiRuntime)
        guiRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    baseFolder = baseFolderToUse;

    platform = std::make_unique<LinuxPlatform>();
    platform->addObserver (this);
    sendEngineMessage (EngineMessage::info, "Platform initiaslized");

    // The clock is given a plain pointer to the platform, so it is made after the platform and the
    // destructor drops it before.
    clock = std::make_unique<EngineClock> (platform.get());

    // The player registers itself as an observer, so it hears the rest of the construction.
    if (createFirstPlayer != nullptr)
        if (auto player = createFirstPlayer (*this))
            actors.push_back (player);

    sendEngineMessage (EngineMessage::info, "Initializing audio formats");
    audioFormats.registerBasicFormats(); // WAV (the default), AIFF, FLAC and Ogg Vorbis

    sendEngineMessage (EngineMessage::info, "Initializing plugin formats");
    // JUCE's LV2 format reads plug-in descriptions with C code that writes through an allocation that
    // failed: it starts only with room to spare, else the caller is told that memory ran out.
    if (auto* room = std::malloc (pluginFormatsHeadroomBytes); room != nullptr)
        std::free (room);
    else
        throw std::bad_alloc();
    pluginFormats.addDefaultFormats();

    blockMidi.ensureSize (blockMidiBytes);
    sendEngineMessage (EngineMessage::info, "CadenzorEngine is ready");
}

// The order of the steps matters. The platform lets go of its observers first, so that no event
// arrives during the teardown. stop then needs the observers and the clock, and the first player
// must be released while the observer list, the clock and the platform still stand.
CadenzorEngine::~CadenzorEngine()
{
    sendEngineMessage (EngineMessage::info, "Shutting down CADENZOR Engine");
    platform->removeAllObservers();
    stop();

    // The player's destructor still reports to the observers and removes itself from the list.
    if (! actors.empty())
        actors.front() = nullptr;

    // Observers that attached themselves must not reach back into a deleted engine.
    observers.call (
        [this] (CadenzorEngineObserver& observer)
        {
            // An observer that has meanwhile been pointed at another engine keeps that pointer.
            if (observer.engine == this)
                observer.engine = nullptr;
        });
    observers.clear();

    // Reverse order of construction: the clock before the platform it was given, and the GUI
    // runtime last, so that the remaining actors are let go while JUCE is still initialised.
    clock = nullptr;
    platform = nullptr;
    actors.clear();
    guiRuntime = nullptr;
}

//==============================================================================
juce::String CadenzorEngine::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (running)
    {
        lastStartText = "Engine is already running";
        return lastStartText;
    }

    // An empty text is the success result, so the text of an earlier refused start has to go.
    lastStartText = {};
    running = true;
    processing = true;

    const int megahertz = juce::SystemStats::getCpuSpeedInMegahertz();
    // Only a warning, the engine runs all the same: 1200 MHz is told as 1.2 GHz.
    if (megahertz < 1500)
        sendEngineMessage (EngineMessage::warning, "CPU speed is estimated to " + juce::String (megahertz / 1000.0) +
                                                       " GHz, which is maybe too slow");
    return lastStartText;
}

bool CadenzorEngine::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! running)
        return false;

    sendEngineMessage (EngineMessage::info, "Stopping engine...");

    // An index past the actor list, or an actor that is not a player, gives null and is skipped,
    // so fewer than four players are no problem. This comes before stopProcessing, while observers
    // still see isProcessing() as true.
    for (int i = 0; i < 4; ++i)
        if (auto* player = getEnginePlayer (i))
            player->setRecognitionMode (0);

    stopProcessing();
    running = false;
    sendEngineMessage (EngineMessage::info, "Engine stopped");
    return true;
}

// Observers are told twice: during processingWillStop isProcessing() is still true and the clock
// has not been frozen; during processingStopped both have changed. A second call finds processing
// false and tells nobody.
void CadenzorEngine::stopProcessing()
{
    if (! processing)
        return;

    forEachObserver (false, [] (CadenzorEngineObserver& o) { o.processingWillStop(); });
    clock->freeze();
    processing = false;
    forEachObserver (false, [] (CadenzorEngineObserver& o) { o.processingStopped(); });
}

// The clock is read first, so that getPositionMs gives the observers this pass's time in the
// callbacks below. Waiting log lines go out before the frames and program changes.
void CadenzorEngine::update()
{
    JUCE_ASSERT_MESSAGE_THREAD
    clock->now();
    deliverPendingMessages();
    reportLateBlocks();

    // MIDI dropped on the audio thread for want of room, told here once per run of drops and place.
    for (size_t i = 0; i < droppedMidiTold.size(); ++i)
    {
        const auto place = (MidiBlock::DropPlace) i;
        // Compares a running total with the part already told: with 10 told and 13 now, the log
        // says 3. droppedSoFar fills the told values at construction, so drops from before this
        // engine existed are not put down to it.
        if (const auto dropped = MidiBlock::getNumDropped (place); dropped != droppedMidiTold[i])
        {
            deliverEngineMessage (EngineMessage::warning,
                                  juce::String ((juce::int64) (dropped - droppedMidiTold[i])) +
                                      " MIDI messages were dropped: " + describeDropPlace (place));
            droppedMidiTold[i] = dropped;
        }
    }

    auto* player = getEnginePlayer (0);
    CadenzorPlayer* playerObject = player != nullptr ? player->getCadenzorPlayer() : nullptr;

    // Without a player there is nothing to rebuild the notes with; the queue is still emptied.
    while (frameFifo.pop (*updateFrame))
    {
        if (player == nullptr)
            continue;

        // A local copy, so setting the offset to 0 affects this conversion and not the player's
        // own tuning.
        auto tuning = player->getTuning();
        tuning.offset = 0;
        juce::MidiBuffer notes;
        frameToMidi (*updateFrame, notes, tuning, player->getVelocityGain(), player->getVelocityTone(),
                     player->getVelocityCurve(), 1);
        // Both buffers are new for each frame, so no event carries over to the next one. The
        // observers are called one after the other with the same pair.
        juce::MidiBuffer extra;
        forEachObserver (true, [&] (CadenzorEngineObserver& o)
                         { o.frameAnalysed (playerObject, *updateFrame, notes, extra); });
    }

    // Reads and resets in one step, so a change that the audio thread stores at the same moment is
    // either taken now or kept for the next pass. Of several changes between two passes only the
    // latest is told.
    const auto programChange = lastProgramChange.exchange (-1);
    if (programChange >= 0)
    {
        const int channel = programChange >> 8;
        const int program = programChange & 0x7f;
        forEachObserver (true, [&] (CadenzorEngineObserver& o) { o.programChange (channel, program); });
    }

    if (player != nullptr)
        forEachObserver (true, [&] (CadenzorEngineObserver& o) { o.levelsChanged (playerObject, 0, 0, 0, 0, 0, 0); });

    // Asked for on the audio thread, opened here: a browser must never be started from the audio callback.
    for (int i = 0; i < getNumActors(); ++i)
    {
        if (auto* p = getEnginePlayer (i))
        {
            if (p->takeWebPageRequest())
                platform->getLauncher().openAddress (juce::URL (CadenzorPlayer::webPageAddress));
            // Done here so that deleting what the audio thread has let go costs time on the
            // message thread and not in the audio callback.
            p->releaseRetiredObjects();
        }
    }
}

//==============================================================================
CadenzorActor* CadenzorEngine::getActor (int index) const noexcept
{
    // Covers negative indexes, indexes past the end and the slot that the destructor has emptied.
    // The plain pointer holds no reference, so a caller that keeps it must take its own.
    return juce::isPositiveAndBelow (index, (int) actors.size()) ? actors[(size_t) index].get() : nullptr;
}

EnginePlayer* CadenzorEngine::getEnginePlayer (int index) const
{
    // dynamic_cast passes null through, so a bad index and an actor that is not a player both end
    // as null.
    return dynamic_cast<EnginePlayer*> (getActor (index));
}

CadenzorPlayer* CadenzorEngine::getPlayer (int index) const
{
    auto* player = getEnginePlayer (index);
    return player != nullptr ? player->getCadenzorPlayer() : nullptr;
}

//==============================================================================
bool CadenzorEngine::addMidiMessage (const juce::MidiMessage& message)
{
    // The queue has one writer: the message thread.
    JUCE_ASSERT_MESSAGE_THREAD

    if (midiFifo.push (message))
        return true;

    // push also fails when the queue is full; that case is told by the return value alone. The
    // flag is never reset, so one engine logs one over-long message at most.
    if (message.getRawDataSize() > MidiMessageFifo::maxMessageBytes && ! tooLongMidiReported)
    {
        tooLongMidiReported = true;
        sendEngineMessage (EngineMessage::error, "A MIDI message of " + juce::String (message.getRawDataSize()) +
                                                     " bytes is too long and was dropped (at most " +
                                                     juce::String (MidiMessageFifo::maxMessageBytes) + " bytes pass)");
    }
    return false;
}

void CadenzorEngine::sendAllNotesOff()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // In its place in the queue, so that a note queued after the panic still sounds. A full queue must
    // never lose a panic: what does not fit is sent after everything the block takes from the queue.
    for (int channel = 1; channel <= 16; ++channel)
    {
        // If channel 5 is the first to be refused, channels 1 to 4 are already queued and the flag
        // makes the block send all 16. The repeated ones do no harm, since all-notes-off has no
        // further effect on a silent channel.
        if (! midiFifo.push (juce::MidiMessage::allNotesOff (channel)))
        {
            allNotesOffRequested.store (true);
            return;
        }
    }
}

juce::File CadenzorEngine::getSubFolder (const juce::String& name)
{
    // Checked before getChildFile, which resolves ".." and absolute paths: a name such as "../x"
    // would otherwise create a folder beside the base folder.
    if (! FileSafety::isSafeName (name))
    {
        sendEngineMessage (EngineMessage::error, "Invalid folder name: \"" + name + "\"");
        return {};
    }

    auto folder = baseFolder.getChildFile (name);
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
    {
        sendEngineMessage (EngineMessage::error, "Could not create directory: " + folder.getFullPathName());
        return {};
    }
    return folder;
}

//==============================================================================
void CadenzorEngine::addObserver (CadenzorEngineObserver* observer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    observers.add (observer);
}

void CadenzorEngine::removeObserver (CadenzorEngineObserver* observer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    observers.remove (observer);
}

// Frame, program-change and level callbacks pass true and reach just the observers that set
// wantsFrameData. Log lines and the news about processing pass false and reach them all.
template <typename Fn>
void CadenzorEngine::forEachObserver (bool onlyFrameObservers, Fn&& fn)
{
    // The flag is read at each observer's turn, so a change made during the delivery counts.
    observers.callIf ([onlyFrameObservers] (const CadenzorEngineObserver& o)
                      { return ! onlyFrameObservers || o.wantsFrameData; },
                      fn);
}

float CadenzorEngine::getPositionMs() const noexcept
{
    return (float) clock->getCurrentMs();
}

void CadenzorEngine::sendEngineMessage (int level, const juce::String& text)
{
    if (isOnMessageThread())
    {
        deliverEngineMessage (level, text);
        return;
    }

    // The lock and the growing array rule this path out for the audio thread, which reports
    // through reportDeviceError instead.
    const juce::ScopedLock lock (pendingLock);
    pendingMessages.add ({level, text});
}

void CadenzorEngine::deliverEngineMessage (int level, const juce::String& text)
{
    forEachObserver (false, [&] (CadenzorEngineObserver& o) { o.engineMessage (level, text); });
}

void CadenzorEngine::deliverPendingMessages()
{
    // The swap empties the shared list under the lock and the delivery happens after it is
    // released, so a thread that raises a message never waits for observers to finish.
    juce::Array<EngineMessage> messages;
    {
        const juce::ScopedLock lock (pendingLock);
        messages.swapWith (pendingMessages);
    }
    for (const auto& m : messages)
        deliverEngineMessage (m.level, m.text);

    // The errors are bits, so a value of 3 gives both lines. A bit set after the exchange stays
    // for the next update.
    const int errors = pendingDeviceErrors.exchange (0);
    if ((errors & outputNotStereo) != 0)
        deliverEngineMessage (EngineMessage::error, stereoErrorText);
    if ((errors & sampleCountsDiffer) != 0)
        deliverEngineMessage (EngineMessage::error, sampleCountErrorText);
}

void CadenzorEngine::reportDeviceError (DeviceError error) noexcept
{
    auto& reported = error == outputNotStereo ? stereoErrorReported : sampleCountErrorReported;
    // exchange returns the earlier value, so only the first report in the process sets the bit. A
    // device that is wrong on every block then costs one atomic operation per block, with no lock
    // or allocation.
    if (! reported.exchange (true))
        pendingDeviceErrors.fetch_or (error);
}

//==============================================================================
void CadenzorEngine::prepare (int newSampleRate, int newBlockSize)
{
    sendEngineMessage (EngineMessage::info,
                       "CadenzorEngine processing " + juce::String (newSampleRate) + " " + juce::String (newBlockSize));
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    preparedBlockSize = newBlockSize;

    // The block path then finds its workspace already sized for the device.
    if (newBlockSize > 0)
        scratch.setSize (2, newBlockSize, false, true, true);
    blockMidi.ensureSize (blockMidiBytes);

    // The actors come last, so one that asks the engine for its rate or block size while preparing
    // gets the new values.
    for (auto& actor : actors)
        actor->prepare (newSampleRate, newBlockSize);
}

void CadenzorEngine::setExpectedPlayConfig (int newSampleRate, int newBlockSize) noexcept
{
    expectedSampleRate = newSampleRate;
    expectedBlockSize = newBlockSize;
}

int CadenzorEngine::getCreationSampleRate() const noexcept
{
    // Both values must be known, here and in getCreationBlockSize, so that a device's rate is
    // never paired with an expected block size. With no device and a saved rate of 48000 the
    // result is 48000; with neither it is 44100.
    if (sampleRate > 0 && preparedBlockSize > 0)
        return sampleRate;
    return expectedSampleRate > 0 ? expectedSampleRate : defaultSampleRate;
}

int CadenzorEngine::getCreationBlockSize() const noexcept
{
    // Not blockSize, which follows each block: a device prepared for 512 that delivers a block of
    // 128 still gives 512.
    if (sampleRate > 0 && preparedBlockSize > 0)
        return preparedBlockSize;
    return expectedBlockSize > 0 ? expectedBlockSize : defaultBlockSize;
}

void CadenzorEngine::release()
{
    // The prepared rate and block size are kept, so processors made after a release are still made
    // for the last device.
    for (auto& actor : actors)
        actor->release();
}

int CadenzorEngine::processAudioDevice (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out,
                                        juce::MidiBuffer& midi, juce::MidiBuffer* midiOut)
{
    const int numSamples = in.getNumSamples();
    blockSize = numSamples;
    const auto blockStart = std::chrono::steady_clock::now();
    // The result is dropped on purpose: it discards script time counted before this block, so that
    // the take at the end covers this block alone.
    ScriptTime::take();

    if (out.getNumChannels() < 2)
    {
        // A rejected block returns before the MIDI queue is drained, so queued messages and a
        // pending panic wait for the next accepted block.
        reportDeviceError (outputNotStereo);
        out.clear();
        return 0;
    }
    if (out.getNumSamples() != numSamples)
    {
        reportDeviceError (sampleCountsDiffer);
        out.clear();
        return 0;
    }

    // Channels beyond the first two stay silent; the actors render stereo.
    for (int channel = 2; channel < out.getNumChannels(); ++channel)
        out.clear (channel, 0, numSamples);

    // Merging and sorting work on the engine's own copy. The room kept back below is one
    // all-notes-off for each of 16 channels, three bytes (status, controller, value) plus the
    // event header.
    MidiBlock::copy (midi, blockMidi);
    // Room is kept for a panic, which must never be the message dropped from a full block.
    midiFifo.drainInto (blockMidi, 0, 16 * (MidiBlock::headerBytes + 3));
    // A panic that found the queue full: after the queued messages, so it silences everything before it.
    if (allNotesOffRequested.exchange (false))
        for (int channel = 1; channel <= 16; ++channel)
            MidiBlock::append (blockMidi, juce::MidiMessage::allNotesOff (channel), 0);
    // The injected messages belong at position 0 but were appended behind device events that may
    // lie later. Events at the same position must keep their order, or a panic could overtake the
    // notes it is meant to end.
    blockSorter.sort (blockMidi);

    // The bytes C9 05 give channel 9 + 1 = 10 and program 5. Injected messages count as well, and
    // the last change in the block wins.
    juce::int32 programChange = -1;
    for (const auto event : blockMidi)
        if (event.numBytes >= 2 && (event.data[0] & 0xf0) == 0xc0)
            programChange = packProgramChange ((event.data[0] & 0x0f) + 1, event.data[1]);
    // A block without a program change leaves the stored value alone, so one that update has not
    // yet taken is not wiped out.
    if (programChange >= 0)
        lastProgramChange.store (programChange);

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != numSamples)
        scratch.setSize (2, numSamples, false, false, true);

    // The first two output channels are added to, not overwritten, so the caller decides what they
    // hold beforehand. The actors share one blockMidi, passed without const: what one changes in
    // it, the next one sees.
    for (size_t i = 0; i < actors.size(); ++i)
    {
        const CadenzorActor::Ptr actor (actors[i]);
        // runActor leaves its output untouched for a block above maxActorBlockSize. Without this
        // clear, such a block would add whatever scratch held before.
        scratch.clear();
        runActor (*actor, in, scratch, engineTime, sampleRate, blockMidi, midiOut);
        for (int channel = 0; channel < 2; ++channel)
            out.addFrom (channel, 0, scratch, channel, 0, numSamples);
    }

    const auto elapsed = std::chrono::steady_clock::now() - blockStart;
    noteBlockTime (numSamples, (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count(),
                   ScriptTime::take());
    return engineTime;
}

void CadenzorEngine::noteBlockTime (int numSamples, std::int64_t elapsedNs, std::int64_t scriptNs) noexcept
{
    // No rate means no block length to compare with, and a block without script time cannot be
    // late because of scripts.
    if (sampleRate <= 0 || scriptNs <= 0)
        return;

    // Late because of the scripts: without their time the block would have been in time.
    const auto lengthNs = (std::int64_t) ((double) numSamples * 1.0e9 / (double) sampleRate);
    // 512 samples at 48000 Hz last about 10.67 ms. A block of 12 ms with 3 ms in scripts counts,
    // as 9 ms would have been in time; with 1 ms in scripts it does not, as 11 ms is late anyway.
    if (elapsedNs <= lengthNs || elapsedNs - scriptNs > lengthNs)
        return;

    lateBlockNs.store (elapsedNs, std::memory_order_relaxed);
    lateBlockLengthNs.store (lengthNs, std::memory_order_relaxed);
    lateBlockScriptNs.store (scriptNs, std::memory_order_relaxed);
    // The count goes last, with release order: when update reads the new count with acquire, it
    // also sees times at least as recent as this block's.
    lateScriptBlocks.fetch_add (1, std::memory_order_release);
}

void CadenzorEngine::reportLateBlocks()
{
    const auto late = lateScriptBlocks.load (std::memory_order_acquire);
    const auto nowMs = juce::Time::getMillisecondCounter();
    // The first late block is told at once, later ones after at least a second, added up: with 4
    // told and 7 now, the next line says 3. The unsigned difference stays right when the
    // millisecond counter wraps.
    if (late == lateScriptBlocksTold || (lateScriptBlocksTold != 0 && nowMs - lateBlocksToldAtMs < 1000))
        return;

    const auto ms = [] (const std::atomic<std::int64_t>& ns)
    { return juce::String ((double) ns.load (std::memory_order_relaxed) * 1.0e-6, 2); };
    const auto count = late - lateScriptBlocksTold;
    deliverEngineMessage (EngineMessage::warning,
                          "MIDI Machine scripts made " + juce::String ((juce::int64) count) + " audio block" +
                              (count == 1 ? "" : "s") + " late: the latest took " + ms (lateBlockNs) + " ms of its " +
                              ms (lateBlockLengthNs) + " ms, " + ms (lateBlockScriptNs) + " ms of it in scripts");
    lateScriptBlocksTold = late;
    lateBlocksToldAtMs = nowMs;
}

int CadenzorEngine::runActor (CadenzorActor& actor, const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out,
                              int timeMs, int rate, juce::MidiBuffer& midi, juce::MidiBuffer* midiOut)
{
    if (in.getNumSamples() > maxActorBlockSize)
        return -1;

    // An actor that writes nothing, or is not active, thus yields silence. outputSilence is called
    // only on an inactive actor that does not already report itself silent.
    out.clear();
    if (actor.isActive())
        actor.processBlock (in, out, timeMs, rate, midi, midiOut, nullptr);
    else if (! actor.isSilent())
        actor.outputSilence();
    return timeMs;
}

/*
 * Turns each block of guitar input into notes and sound: recognised pitches join the incoming
 * MIDI, which is shaped, run through three MIDI machines and filtered, and then effect, cabinet,
 * instrument and reverb are rendered. The MIDI stages share two buffers, working and workingNext,
 * swapped after each stage. Setters run on the message thread and reach the audio thread through
 * atomics or by replacing the recogniser, which processBlock brackets with beginBlock and
 * endBlock. prepare comes before the first block, so that the slots and scratch buffers are ready.
 */
#include "engine/player/CadenzorPlayer.h"

#include "engine/core/CadenzorEngine.h"
#include "engine/midi/FrameToMidi.h"
#include "engine/player/PlayerMidiFilter.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"

namespace
{
// Room for a block's MIDI in every working buffer, so a block copies and filters without growing one,
// even when a system-exclusive dump as long as the MIDI queues let through came in.
constexpr size_t midiBytesPerBuffer = MidiBlock::roomBytes;
constexpr int monophonicInstrument = 10;

/** The string count and the seven open notes in one word, so the audio thread reads them at once. */
juce::uint64 packStrings (const Tuning& tuning) noexcept
{
    // The count takes the lowest byte and string i the byte above it at bit 8 * (i + 1), so seven
    // strings fill the 64 bits exactly. With 6 strings and openNote[0] = 40 the low bits are 6 +
    // 40 * 256 = 10246. unpackStrings must mirror this layout.
    juce::uint64 word = tuning.stringCount;
    for (int i = 0; i < Tuning::maxStrings; ++i)
        word |= (juce::uint64) tuning.openNote[i] << (8 * (i + 1));
    return word;
}

void unpackStrings (juce::uint64 word, Tuning& tuning) noexcept
{
    tuning.stringCount = (std::uint8_t) (word & 0xff);
    for (int i = 0; i < Tuning::maxStrings; ++i)
        tuning.openNote[i] = (std::uint8_t) ((word >> (8 * (i + 1))) & 0xff);
}

/** Feeds a keyboard state the short messages of a buffer at any position (it ignores everything but notes
    and all-notes-off); long messages are skipped without being copied. */
void followNotes (juce::MidiKeyboardState& state, const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
        if (event.numBytes >= 1 && event.numBytes <= 3)
            state.processNextMidiEvent (juce::MidiMessage (event.data, event.numBytes));
}

/** Gives a buffer the shape of another, reallocating only when the shape differs; true when it changed. */
bool shapeLike (juce::AudioSampleBuffer& buffer, int numChannels, int numSamples) noexcept
{
    if (buffer.getNumChannels() == numChannels && buffer.getNumSamples() == numSamples)
        return false;
    // Old samples are dropped and the new area is zeroed, which renderAudio relies on for a silent
    // scratchB that was already shaped by reserveBlockBuffers. The last argument reuses the
    // allocated memory when it is large enough, so a shorter block does not allocate.
    buffer.setSize (numChannels, numSamples, false, true, true);
    return true;
}
} // namespace

//==============================================================================
CadenzorPlayer::CadenzorPlayer (CadenzorEngine& engineToUse)
    : CadenzorEngineObserver (&engineToUse)
    , engine (engineToUse)
    , tuningStrings (packStrings (Tuning{}))
    , currentFrame (std::make_unique<AnalysisFrame>())
    , matcher (std::make_unique<DeferredMidiMatcher> (50))
{
    wantsFrameData = true;
    wantsTrackData = false;

    for (auto* buffer : {&frameMidi, &blockMidi, &slotMidi})
        buffer->ensureSize (midiBytesPerBuffer);
    // The MIDI Machines read and write these two in turn; sized for the most a machine can produce.
    for (auto* buffer : {&working, &workingNext})
        buffer->ensureSize (juce::jmax (midiBytesPerBuffer, LuaMidiProcessor::outputBufferBytes));
}

CadenzorPlayer::~CadenzorPlayer()
{
    // Each group is announced before its slots are cleared, so the engine must still be able to
    // take messages when the player is destroyed.
    struct SlotGroup
    {
        const char* message;
        std::initializer_list<PluginSlot> slotsToClear;
    };
    static const SlotGroup groups[] = {
        {"Destroying Instrument Manager", {INSTRUMENT}},
        {"Destroying Effect Manager", {EFFECT}},
        {"Destroying Midi Machine Manager", {MIDI_MACHINE_1, MIDI_MACHINE_2, MIDI_MACHINE_3}},
        {"Destroying Cabinet Manager", {CABINET}},
        {"Destroying Reverb Manager", {REVERB}},
    };

    // No modal loop here: running the message loop inside a destructor lets other events reach a
    // half-destroyed program.
    for (const auto& group : groups)
    {
        engine.sendEngineMessage (EngineMessage::info, group.message);
        for (auto slot : group.slotsToClear)
            slots[(size_t) slot].clearProcessor();
    }
}

//==============================================================================
TuningRecord CadenzorPlayer::getTuning() const noexcept
{
    // The string count and open notes come from a single load and so belong together. Transpose
    // and offset are loaded separately and may come from either side of a setTuning running at the
    // same time.
    TuningRecord tuning;
    unpackStrings (tuningStrings.load (std::memory_order_relaxed), tuning);
    tuning.transpose = tuningTranspose.load (std::memory_order_relaxed);
    tuning.offset = pitchShift.load (std::memory_order_relaxed);
    return tuning;
}

void CadenzorPlayer::setRecognitionMode (int mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    applyRecognitionMode (mode);
}

void CadenzorPlayer::applyRecognitionMode (int mode)
{
    // Switching on always builds a new recogniser, even if one is there; the other setters rely on
    // that to bring in a new tuning, polyphony or sample rate. A mode that is neither on nor off
    // leaves the recogniser in place.
    recognitionMode = mode;

    if (mode == recognitionOn)
        rebuildRecogniser();
    else if (mode == recognitionOff)
        recogniser.replace (nullptr);

    // A recogniser just built has not been given the gate yet.
    if (auto* current = recogniser.get())
        current->setNoiseGate (noiseGate);
}

void CadenzorPlayer::rebuildRecogniser()
{
    // Built here on the message thread: the recognisers allocate their spectra and workspaces (the
    // monophonic one several megabytes) when they are made.
    const int rate = engine.getSampleRate();
    RecognitionProcessor::Ptr next;
    try
    {
        if (polyphony == 1)
            next = new GuitarMonoRecognitionProcessor (monophonicInstrument, rate);
        else
            next = new GuitarRecognitionProcessor7 (getTuning(), rate);
    }
    catch (const std::bad_alloc&)
    {
        engine.sendEngineMessage (EngineMessage::error, "Not enough memory for note recognition");
    }
    // After a failed allocation next is still null, so the old recogniser goes too and
    // processBlock skips the analysis. The mode stays on, so the next change of tuning, polyphony
    // or sample rate tries again.
    recogniser.replace (next);
}

void CadenzorPlayer::setPolyphony (int newPolyphony)
{
    JUCE_ASSERT_MESSAGE_THREAD
    polyphony = newPolyphony == 0 ? 1 : newPolyphony;
    // The choice between the monophonic recogniser (1) and the polyphonic one is made only while
    // building, so the mode is applied again.
    applyRecognitionMode (recognitionMode);
}

void CadenzorPlayer::setTuning (const TuningRecord& tuning)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tuningStrings.store (packStrings (tuning), std::memory_order_relaxed);
    tuningTranspose.store (tuning.transpose, std::memory_order_relaxed);
    pitchShift.store (tuning.offset, std::memory_order_relaxed);
    applyRecognitionMode (recognitionMode);
}

void CadenzorPlayer::setNoiseGate (float gate)
{
    JUCE_ASSERT_MESSAGE_THREAD
    noiseGate = gate;
    // The stored gate serves recognisers built later; the one in use has to be told directly.
    if (auto* current = recogniser.get())
        current->setNoiseGate (gate);
}

float CadenzorPlayer::getInputLevel() const
{
    auto* current = recogniser.get();
    return current != nullptr ? current->getDetectionLevel() : 0.0f;
}

float CadenzorPlayer::getVelocityToneWeight (int pitch) const noexcept
{
    return velocityToneWeight (getTuning(), getVelocityTone(), pitch);
}

void CadenzorPlayer::setPitchBendRange (int semitones)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (recogniser.get() == nullptr)
        return;

    pitchBendRange = semitones;
    if (auto instrument = slots[INSTRUMENT].getProcessor())
        instrument->setPitchBendRange (semitones);
}

void CadenzorPlayer::setPitchShift (juce::int8 semitones)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pitchShift.store (semitones, std::memory_order_relaxed);
    // Notes now sounding were started under the old shift, so they are ended here.
    engine.sendAllNotesOff();
}

void CadenzorPlayer::setGuitarizerAmount (float) noexcept
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The amount would go to an attached guitarizer processor; this program attaches none.
}

void CadenzorPlayer::releaseRetiredObjects()
{
    recogniser.releaseRetired();
    for (auto& slot : slots)
        slot.releasePendingProcessors();
}

//==============================================================================
PluginManager& CadenzorPlayer::getPluginManager (int slot) noexcept
{
    // jassert only acts in debug builds; elsewhere a bad index gets the instrument slot instead of
    // reading outside the array.
    jassert (juce::isPositiveAndBelow (slot, (int) numPluginSlots));
    return slots[juce::isPositiveAndBelow (slot, (int) numPluginSlots) ? (size_t) slot : (size_t) INSTRUMENT];
}

PluginManager& CadenzorPlayer::getMidiMachineManager (int index) noexcept
{
    jassert (juce::isPositiveAndBelow (index, 3));
    // Relies on the three machine slots being consecutive in PluginSlot: index 2 is MIDI_MACHINE_1
    // + 2. A bad index gives the first machine.
    return slots[(size_t) MIDI_MACHINE_1 + (juce::isPositiveAndBelow (index, 3) ? (size_t) index : 0)];
}

void CadenzorPlayer::closePluginWindows()
{
    for (auto& slot : slots)
        slot.closeEditorWindow();
}

void CadenzorPlayer::unloadPlugins()
{
    for (auto& slot : slots)
        slot.clearProcessor();
}

juce::MidiKeyboardState& CadenzorPlayer::getKeyboardState (bool afterMachines) noexcept
{
    return afterMachines ? keyboardAfterMachines : keyboardBeforeMachines;
}

//==============================================================================
void CadenzorPlayer::prepare (int sampleRate, int blockSize)
{
    // Every slot, the file-based cabinets and reverbs included, is prepared here on the control side
    // for the device, so none waits for its first block to load its impulse on the audio thread.
    for (auto& slot : slots)
        slot.prepare (sampleRate, blockSize);

    reserveBlockBuffers (blockSize);

    // A change of block size alone keeps the recogniser, which depends only on the rate. The
    // rebuild asks the engine for the rate instead of using the parameter, so the engine must
    // already hold the new one.
    if (sampleRate != lastSampleRate)
    {
        if (polyphony == 0)
            polyphony = 1;
        // Cleared before the rebuild, so that the recogniser is built with an offset of 0. A shift
        // wanted at the new rate has to be set again after prepare.
        pitchShift.store (0, std::memory_order_relaxed);
        lastSampleRate = sampleRate;
        applyRecognitionMode (recognitionMode);
    }
}

void CadenzorPlayer::release()
{
    for (auto& slot : slots)
        slot.release();
}

void CadenzorPlayer::reserveBlockBuffers (int numSamples)
{
    if (numSamples <= 0)
        return;
    // Two channels, because renderAudio runs only for stereo output. scratchB keeps its channel
    // count, at least one, since renderAudio fits it to the input's channels.
    shapeLike (scratchA, 2, numSamples);
    if (scratchB.getNumSamples() != numSamples)
        shapeLike (scratchB, juce::jmax (1, scratchB.getNumChannels()), numSamples);
}

//==============================================================================
PlayerMidiShaper::Settings CadenzorPlayer::readMidiSettings() const noexcept
{
    // processMidi takes these once per block, so a setting changed meanwhile cannot split a block
    // between old and new values.
    PlayerMidiShaper::Settings settings;
    settings.pitchShift = pitchShift.load (std::memory_order_relaxed);
    settings.sustainMode = sustainMode.load (std::memory_order_relaxed);
    settings.recognitionStopped = recognitionStopped.load();
    return settings;
}

void CadenzorPlayer::handleMidiMessage (const juce::MidiMessage& message, juce::MidiBuffer& out)
{
    midiShaper.handle (message, out, readMidiSettings());
}

void CadenzorPlayer::processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, float)
{
    midiShaper.handleAll (in, out, readMidiSettings());
}

void CadenzorPlayer::queueFrame() noexcept
{
    engine.getAnalysisFrameFifo().push (*currentFrame);
}

juce::MidiBuffer& CadenzorPlayer::copyOfBlockMidi() noexcept
{
    // Processors get this copy so that nothing they do to their MIDI buffer reaches working. Each
    // call refills the same slotMidi, so a returned reference is good only until the next call.
    MidiBlock::copy (working, slotMidi);
    return slotMidi;
}

bool CadenzorPlayer::processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs,
                                   int sampleRate, juce::MidiBuffer& midi, juce::MidiBuffer* midiOut,
                                   const AnalysisFrame*)
{
    const int numSamples = in.getNumSamples();
    // Paired with endBlock at the bottom, so no early return may be added between them.
    auto* recogniserForBlock = recogniser.beginBlock();
    // Both are looked up once, so that renderAudio tests and calls the same processor throughout
    // the block.
    const PluginManager::BlockReference cabinet (slots[CABINET]);
    const PluginManager::BlockReference reverb (slots[REVERB]);

    MidiBlock::copy (midi, working);

    // analyse writes numSamples values into monoBuffer without a check of its own, so the length
    // is tested here. A longer block skips the analysis, but its incoming MIDI still passes
    // through the stages below.
    if (recogniserForBlock != nullptr && in.getNumChannels() > 0 && numSamples <= maxBlockSize)
        analyse (in, *recogniserForBlock);

    // This keyboard shows incoming and recognised notes before any shaping; the one after the
    // filter shows what the instrument and the MIDI output get.
    followNotes (keyboardBeforeMachines, working);

    const float blockMs = sampleRate > 0 ? (float) numSamples / (float) sampleRate * 1000.0f : 0.0f;

    workingNext.clear();
    processMidi (working, workingNext, blockMs);
    working.swapWith (workingNext);

    runMidiMachines (blockMs);

    // The filter has to stay behind the machines, which read the note-data message, and ahead of
    // the instrument and the output, which must not receive it.
    workingNext.clear();
    filterPlayerMidi (working, workingNext);
    working.swapWith (workingNext);

    followNotes (keyboardAfterMachines, working);

    // With any other channel count or a longer block, out is left untouched, while the MIDI is
    // still handed on below.
    if (out.getNumChannels() == 2 && numSamples <= maxBlockSize)
        renderAudio (in, out, timeMs, sampleRate, cabinet.get(), reverb.get());

    // An output that already holds events keeps them: -1 takes all of working and the offset 0
    // leaves the positions unchanged.
    if (midiOut != nullptr && midiOut->isEmpty())
        MidiBlock::copy (working, *midiOut);
    else if (midiOut != nullptr)
        midiOut->addEvents (working, 0, -1, 0);

    recogniser.endBlock();
    return true;
}

void CadenzorPlayer::analyse (const juce::AudioSampleBuffer& in, RecognitionProcessor& recogniserForBlock) noexcept
{
    const int numSamples = in.getNumSamples();
    const float* left = in.getReadPointer (0);
    if (in.getNumChannels() == 1)
    {
        std::copy (left, left + numSamples, monoBuffer.begin());
    }
    else
    {
        // Averaging keeps the mix within the range of its inputs: 0.8 and 0.4 give 0.6. Channels
        // beyond the second are ignored.
        const float* right = in.getReadPointer (1);
        for (int i = 0; i < numSamples; ++i)
            monoBuffer[(size_t) i] = (left[i] + right[i]) * 0.5f;
    }

    currentFrame->source = this;
    // On false no notes are added and no frame is queued, but renderAudio still passes
    // currentFrame to the processors.
    if (! recogniserForBlock.process (monoBuffer.data(), numSamples, 0, 0, *currentFrame))
        return;

    auto tuning = getTuning();
    // The offset is the pitch shift, which processMidi passes to the shaper for all of working,
    // recognised notes included. Left in here it would count twice: a shift of 2 would take note
    // 40 to 44 instead of 42.
    tuning.offset = 0;
    frameMidi.clear();
    frameToMidi (*currentFrame, frameMidi, tuning, getVelocitySettings(), 1);
    // The recognised notes go in behind the incoming MIDI, so the sort is needed to put working
    // back in order for the later stages.
    MidiBlock::appendAll (working, frameMidi);
    workingSorter.sort (working);

    float agreement = 0.0f, onsetMisses = 0.0f, pendingExpiries = 0.0f;
    matcher->match (noReferenceMidi, frameMidi, agreement, onsetMisses, pendingExpiries);
    // matchRatios is used as a ring: the last index is followed by 0, so the oldest value is
    // overwritten.
    matchIndex = (matchIndex + 1) % (int) matchRatios.size();
    matchRatios[(size_t) matchIndex] = agreement;

    // The page is opened by the engine's update on the message thread, never from here.
    for (const auto event : working)
        if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0)
            if (webPageSequence.noteOn (event.data[1]))
                webPageRequested.store (true);

    queueFrame();
}

void CadenzorPlayer::runMidiMachines (float blockMs) noexcept
{
    // The machines form a chain in this order, each reading what the one before it wrote. An empty
    // slot is passed over and leaves working as it is.
    for (auto slot : {MIDI_MACHINE_1, MIDI_MACHINE_2, MIDI_MACHINE_3})
    {
        const PluginManager::BlockReference machine (slots[(size_t) slot]);
        if (! machine)
            continue;

        // After a swap workingNext holds the previous stage's input, which would be played again
        // if it were not emptied.
        workingNext.clear();
        machine->processMidi (working, workingNext, blockMs);
        working.swapWith (workingNext);
    }
}

void CadenzorPlayer::renderAudio (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs,
                                  int sampleRate, VSTHostProcessor* cabinet, VSTHostProcessor* reverb) noexcept
{
    const int numSamples = in.getNumSamples();

    instrumentGain.setTarget (instrumentGainTarget.load (std::memory_order_relaxed));
    effectGain.setTarget (effectGainTarget.load (std::memory_order_relaxed));
    // Each next is called once per block and its value holds for the whole block; another call
    // would move the gain on twice.
    const float gI = instrumentGain.next();
    const float gE = effectGain.next();
    const float gF = startupFade.next();
    const auto* frame = currentFrame.get();

    // The guitar path: effect, then cabinet. Without an effect processor the guitar is not heard.
    if (cabinet != nullptr)
    {
        // scratchA carries the effect's output to the cabinet, which runs only if the effect slot
        // reports true.
        shapeLike (scratchA, out.getNumChannels(), out.getNumSamples());
        if (slots[EFFECT].process (in, scratchA, timeMs, sampleRate, copyOfBlockMidi(), nullptr, frame))
            cabinet->processBlock (scratchA, out, timeMs, sampleRate, copyOfBlockMidi(), nullptr, frame);
    }
    else
    {
        slots[EFFECT].process (in, out, timeMs, sampleRate, copyOfBlockMidi(), nullptr, frame);
    }
    // Has to come before the instrument is added, or it would scale that as well. With gE = 0.5,
    // gI = 0.8 and gF = 0.5 the guitar is scaled by 0.25 and the instrument by 0.4.
    out.applyGain (gE * gF);

    // The instrument plays the MIDI alone: its input is kept silent.
    if (shapeLike (scratchB, in.getNumChannels(), numSamples))
        scratchB.clear();
    // The instrument gets a copy, because processBlock still sends working to midiOut afterwards.
    // The reverb is later given this same buffer, not a fresh copy.
    MidiBlock::copy (working, blockMidi);
    slots[INSTRUMENT].processAndAdd (scratchB, out, timeMs, sampleRate, blockMidi, nullptr, frame, gI * gF);

    if (reverb != nullptr)
    {
        const float wet = masterWet.load (std::memory_order_relaxed);
        // The effect's output in scratchA is no longer needed, so the buffer now keeps the dry mix
        // of guitar and instrument while the reverb writes over out.
        shapeLike (scratchA, out.getNumChannels(), out.getNumSamples());
        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            scratchA.copyFrom (channel, 0, out, channel, 0, numSamples);
        reverb->processBlock (scratchA, out, timeMs, sampleRate, blockMidi, nullptr, frame);
        // Wet and dry weights add up to 1: with wet = 0.25 the result is a quarter reverb and
        // three quarters dry mix. The fixed two channels below hold because processBlock renders
        // only stereo output.
        out.applyGain (wet);
        for (int channel = 0; channel < 2; ++channel)
            out.addFrom (channel, 0, scratchA, channel, 0, numSamples, 1.0f - wet);
    }
}

//==============================================================================
void CadenzorPlayer::setTrack (Track::Ptr newTrack)
{
    // A null track is passed on too, so it replaces the current one; only the annotation needs a
    // real track.
    TrackTraverser::setTrack (newTrack);
    if (newTrack != nullptr)
        annotateTrack (*newTrack, true, true);
}

void CadenzorPlayer::tracksLoaded (const juce::ReferenceCountedArray<Track>* tracks)
{
    // Only the first track is used, and a null or empty list sets a null track.
    setTrack (tracks != nullptr && ! tracks->isEmpty() ? Track::Ptr (tracks->getFirst()) : Track::Ptr());
}

void CadenzorPlayer::trackRewound (int timeMs)
{
    auto track = getTrack();
    if (track == nullptr)
        return;
    // Checks every frame, so their order does not matter. The comparison is strict: after a rewind
    // to 5000 a frame at 5000 keeps its note states, while one at 5001 has them set back to 0.
    for (auto* frame : track->frames)
        if (frame->timeMs > timeMs)
            for (auto* note : frame->notes)
                note->state = 0;
}

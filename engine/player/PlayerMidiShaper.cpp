#include "engine/player/PlayerMidiShaper.h"

#include "engine/processors/PassedOnWheel.h"
#include "engine/queues/MidiBlock.h"

namespace
{
constexpr int sustainController = 64;
constexpr int pedalDownAbove = 31;
// Room for the note-offs of every key held under the pedal, several times over.
} // namespace

PlayerMidiShaper::PlayerMidiShaper()
{
    MidiBlock::prepare (heldNoteOffs);
}

int PlayerMidiShaper::shiftNote (int note, int shift) noexcept
{
    // A mathematical modulo: a shift below note 0 wraps to the top instead of giving a negative note.
    return ((note + shift) % 128 + 128) % 128;
}

void PlayerMidiShaper::handle (const juce::MidiMessage& message, juce::MidiBuffer& out,
                               const Settings& settings) noexcept
{
    auto m = message;
    const bool isNoteOff = m.isNoteOff (true);
    const bool isNoteOn = m.isNoteOn (false);

    if (isNoteOn || isNoteOff)
        m.setNoteNumber (shiftNote (m.getNoteNumber(), settings.pitchShift));

    const bool holding = pedalDown && (settings.sustainMode == 1 || settings.sustainMode == 2);
    if (isNoteOff && holding)
    {
        MidiBlock::append (heldNoteOffs, m, 0);
        return;
    }
    if (isNoteOn && pedalDown && settings.sustainMode == 2)
        return;

    if (m.isController())
    {
        if (! handlePedal (m, out, settings.sustainMode))
            MidiBlock::append (out, m, 0);
        return;
    }

    if (isNoteOn && settings.recognitionStopped)
        return;

    // The input's wheel is marked, so that after the MIDI Machines only the bends a script made remain.
    MidiBlock::append (out, m, m.isPitchWheel() ? PassedOnWheel::passedOnWheelPosition : 0);
}

bool PlayerMidiShaper::handlePedal (const juce::MidiMessage& controller, juce::MidiBuffer& out,
                                    int sustainMode) noexcept
{
    if (controller.getControllerNumber() != sustainController)
        return false;

    const bool down = controller.getControllerValue() > pedalDownAbove;
    if (down == pedalDown)
        return true; // a repeated pedal message is swallowed

    pedalDown = down;
    if (! down)
    {
        if (sustainMode == 1)
            MidiBlock::appendAll (out, heldNoteOffs);
        else if (sustainMode == 2 || sustainMode == 3)
            MidiBlock::append (out, juce::MidiMessage::allNotesOff (1), 0);
    }
    heldNoteOffs.clear();
    return true;
}

void PlayerMidiShaper::handleAll (const juce::MidiBuffer& in, juce::MidiBuffer& out, const Settings& settings) noexcept
{
    for (const auto event : in)
    {
        // A long message would make juce::MidiMessage allocate; nothing here changes one anyway.
        if (event.numBytes > 3)
            MidiBlock::append (out, event.data, event.numBytes, 0);
        else
            handle (juce::MidiMessage (event.data, event.numBytes), out, settings);
    }
    // The input's wheels were appended at their mark, the rest at 0.
    sorter.sort (out);
}

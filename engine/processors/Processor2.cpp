/*
 * Supplies neutral defaults for a processor and splits incoming MIDI into calls that a derived
 * class can intercept. processMidi passes each message to handleMidiMessage, which picks a handler
 * by kind; the handlers build a new message and append it to the output. They are virtual, so
 * overriding one changes that kind of message and leaves the others alone. Sample positions are
 * lost on the way, and the output keeps the order of the calls.
 */
#include "engine/processors/Processor2.h"

#include <cmath>

Processor2::~Processor2() = default;

void Processor2::prepare (int, int) {}
void Processor2::release() {}

int Processor2::processAudioDevice (const juce::AudioSampleBuffer&, juce::AudioSampleBuffer&, juce::MidiBuffer&,
                                    juce::MidiBuffer*)
{
    return -1;
}

int Processor2::getFlag23()
{
    return 1;
}
int Processor2::getFlag24()
{
    return 1;
}
int Processor2::getFlag25()
{
    return 0;
}
bool Processor2::isSilent()
{
    return false;
}
bool Processor2::isActive()
{
    return true;
}
int Processor2::outputSilence()
{
    return 0;
}
int Processor2::getFlag29()
{
    return 0;
}
int Processor2::getFlag30()
{
    return 0;
}
int Processor2::getFlag32()
{
    return 0;
}

void Processor2::getState (juce::MemoryBlock&) {}
void Processor2::setState (const void*, int) {}

void Processor2::processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, float)
{
    for (const auto event : in)
        handleMidiMessage (event.getMessage(), out);
}

void Processor2::handleNote (int channel, int note, juce::uint8 velocity, juce::MidiBuffer& out)
{
    if (velocity > 0)
        MidiBlock::append (out, juce::MidiMessage::noteOn (channel, note, velocity), 0);
    else
        MidiBlock::append (out, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0), 0);
}

// Maps -12..12 semitones around the centre 8192, adding 0.5 before floor to round to nearest: 0
// gives 8192, 2 gives 9557, and 12 is clamped to 0.9999 and gives 16383.
int Processor2::pitchWheelValueForSemitones (double semitones) noexcept
{
    // Never 0 or 16384: the clamp keeps the value inside the wheel's range on both sides.
    const double v = juce::jlimit (-0.9999, 0.9999, semitones / 12.0);
    return (int) std::floor ((1.0 + v) * 0.5 * 16384.0 + 0.5);
}

void Processor2::handlePitchBend (int channel, double semitones, juce::MidiBuffer& out)
{
    MidiBlock::append (out, juce::MidiMessage::pitchWheel (channel, pitchWheelValueForSemitones (semitones)), 0);
}

void Processor2::handleController (int channel, int controller, int value, juce::MidiBuffer& out)
{
    MidiBlock::append (out, juce::MidiMessage::controllerEvent (channel, controller, value), 0);
}

void Processor2::handleMidiMessage (const juce::MidiMessage& message, juce::MidiBuffer& out)
{
    // JUCE reports a note-on with velocity 0 as a note-off, so it takes the second branch; release
    // velocities are replaced by 0. A wheel value survives the trip through semitones, except 0,
    // which comes out as 1.
    if (message.isNoteOn())
        handleNote (message.getChannel(), message.getNoteNumber(), message.getVelocity(), out);
    else if (message.isNoteOff())
        handleNote (message.getChannel(), message.getNoteNumber(), 0, out);
    else if (message.isPitchWheel())
        handlePitchBend (message.getChannel(), (message.getPitchWheelValue() / 16384.0 * 2.0 - 1.0) * 12.0, out);
    else if (message.isController())
        handleController (message.getChannel(), message.getControllerNumber(), message.getControllerValue(), out);
    else
        MidiBlock::append (out, message, 0);
}

float Processor2::getOutputGain()
{
    return 1.0f;
}

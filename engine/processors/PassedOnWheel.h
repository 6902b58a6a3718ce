#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** How a pitch-wheel message in a player's MIDI chain shows that no MIDI Machine script made it.

    The player's own MIDI handling puts every pitch-wheel message of its input at the sample position
    passedOnWheelPosition instead of 0. A MIDI Machine's default handler (a script without OnBend) keeps
    the position of the wheel it passes on, while the bends a script makes with Bend sit at position 0.
    After the machines the player removes every wheel still at passedOnWheelPosition and so keeps only
    the bends that a script made. The mark is the event's position in the juce::MidiBuffer, so carrying
    it costs no byte and no allocation; nothing after the player's filter ever sees it.
*/
namespace PassedOnWheel
{
/** Far beyond any block, so a marked wheel is never taken for a timed event of the block. */
constexpr int passedOnWheelPosition = 1 << 30;

/** True for a three-byte pitch-wheel message (status 0xE0 to 0xEF). */
inline bool isPitchWheel (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes == 3 && (data[0] & 0xf0) == 0xe0;
}

/** True for a pitch-wheel message that no script made. */
inline bool isPassedOn (const juce::MidiMessageMetadata& event) noexcept
{
    return event.samplePosition == passedOnWheelPosition && isPitchWheel (event.data, event.numBytes);
}
} // namespace PassedOnWheel

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstddef>
#include <vector>

/** Writing a block's MIDI in time linear in its events, without growing a buffer on the audio thread.

    juce::MidiBuffer::addEvent searches the buffer from its start for the place of each event, and its
    addEvents adds one event at a time the same way, so a block of n events costs n^2 (4,000 controllers
    took a quarter of a second). Here events are appended at the end instead; a stage that appended out
    of time order puts them back in order once with a Sorter, which keeps events of one time in the order
    they came, as addEvent does. A block holds at most roomBytes of events (maxEvents short messages,
    fewer with long ones), the room of a buffer made ready with prepare; what does not fit is dropped
    and counted, and the engine tells the log.

    @code
    out.clear();
    for (const auto event : in)
        MidiBlock::append (out, event.data, event.numBytes, 0);
    sorter.sort (out);
    @endcode
*/
namespace MidiBlock
{
/** What each event takes beside its bytes in a juce::MidiBuffer: its time and its size. */
constexpr int headerBytes = 6;
/** The longest message a juce::MidiBuffer holds (its size is kept in 16 bits). */
constexpr int maxMessageBytes = 65535;
/** The room of a block's buffer: what a MIDI Machine may send in one block, several of the longest
    messages, or maxEvents short ones. */
constexpr int roomBytes = 256 * 1024;
/** The most short (three-byte) messages a block holds. */
constexpr int maxEvents = roomBytes / (headerBytes + 3);

/** Gives buffer room for a block; on the message thread. */
void prepare (juce::MidiBuffer& buffer);

/** Appends an event at the end of buffer, whatever its time; false when the buffer would hold more than
    room bytes (at most roomBytes), in which case it is dropped and counted. Allocates only on a buffer
    that was never prepared. */
bool append (juce::MidiBuffer& buffer, const juce::uint8* data, int size, int samplePosition,
             int room = roomBytes) noexcept;

inline bool append (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition) noexcept
{
    return append (buffer, message.getRawData(), message.getRawDataSize(), samplePosition);
}

/** Appends every event of from, in its order, at the end of to (dropping what does not fit). */
void appendAll (juce::MidiBuffer& to, const juce::MidiBuffer& from) noexcept;

/** Makes to a copy of from (dropping what does not fit). */
void copy (const juce::MidiBuffer& from, juce::MidiBuffer& to) noexcept;

/** The places where the audio thread drops MIDI for want of room. */
enum class DropPlace
{
    block,        ///< a block's buffer is full (append)
    machineCall,  ///< one MIDI Machine callback sent more than it may
    machineDelay, ///< a MIDI Machine's queue of delayed messages is full
    numPlaces
};

/** Counts count events dropped at place; lock-free, any thread (the audio thread above all). */
void countDropped (DropPlace place, juce::uint64 count = 1) noexcept;

/** The events dropped at place since the program started; any thread. */
juce::uint64 getNumDropped (DropPlace place) noexcept;

/** The events dropped anywhere since the program started; any thread. */
juce::uint64 getNumDropped() noexcept;

//==============================================================================
/** Puts a buffer's events in time order, keeping the order of events of one time; its workspace is
    made on the message thread for buffers of up to a given size. */
class Sorter
{
public:
    explicit Sorter (int maxBufferBytes = roomBytes);

    /** Sorts buffer unless it is in order already; a buffer larger than the workspace is left as it is. */
    void sort (juce::MidiBuffer& buffer) noexcept;

private:
    struct Entry
    {
        int time, offset;
    };

    std::vector<Entry> entries, merged;
    std::vector<juce::uint8> scratch;
};
} // namespace MidiBlock

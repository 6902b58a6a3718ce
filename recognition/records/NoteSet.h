#pragma once

#include <cstdint>
#include <initializer_list>

/** A set of MIDI notes 28..91 held as one 64-bit mask: bit i stands for note 28 + i.

    The low word holds notes 28..59, the high word 60..91; notes outside the range are never members
    (adding one does nothing). Enumerate members in ascending order with forEach or next:

    @code
    for (int note = set.next (0); note >= 0; note = set.next (note + 1))
        ...
    @endcode
*/
struct NoteSet
{
    static constexpr int lowestNote = 28;
    static constexpr int highestNote = 91;

    std::uint64_t mask = 0;

    //==============================================================================
    constexpr NoteSet() noexcept = default;
    constexpr explicit NoteSet (std::uint64_t bits) noexcept
        : mask (bits)
    {
    }
    NoteSet (std::initializer_list<int> notes) noexcept
    {
        for (int n : notes)
            add (n);
    }

    /** True for a note in 28..91. */
    static constexpr bool isRepresentable (int note) noexcept { return note >= lowestNote && note <= highestNote; }

    /** The bit of a note; 0 for notes outside 28..91. */
    static constexpr std::uint64_t bitOf (int note) noexcept
    {
        return isRepresentable (note) ? (std::uint64_t{1} << (note - lowestNote)) : 0;
    }

    //==============================================================================
    constexpr bool contains (int note) const noexcept { return (mask & bitOf (note)) != 0; }
    void add (int note) noexcept { mask |= bitOf (note); }
    void remove (int note) noexcept { mask &= ~bitOf (note); }

    constexpr bool isEmpty() const noexcept { return mask == 0; }
    int count() const noexcept { return __builtin_popcountll (mask); }

    constexpr NoteSet intersection (NoteSet other) const noexcept { return NoteSet (mask & other.mask); }
    constexpr NoteSet unionWith (NoteSet other) const noexcept { return NoteSet (mask | other.mask); }
    /** The members of this set that are not in other (a and not b). */
    constexpr NoteSet difference (NoteSet other) const noexcept { return NoteSet (mask & ~other.mask); }

    constexpr bool operator== (NoteSet other) const noexcept { return mask == other.mask; }
    constexpr bool operator!= (NoteSet other) const noexcept { return mask != other.mask; }

    /** The lowest member at or above fromNote, or -1. */
    int next (int fromNote) const noexcept
    {
        if (fromNote < lowestNote)
            fromNote = lowestNote;
        if (fromNote > highestNote)
            return -1;
        const std::uint64_t rest = mask >> (fromNote - lowestNote);
        return rest == 0 ? -1 : fromNote + __builtin_ctzll (rest);
    }

    /** The lowest member, or -1 for the empty set. */
    int lowest() const noexcept { return mask == 0 ? -1 : lowestNote + __builtin_ctzll (mask); }
    /** The highest member, or -1 for the empty set. */
    int highest() const noexcept { return mask == 0 ? -1 : lowestNote + 63 - __builtin_clzll (mask); }

    /** The set of the (at most) maxCount lowest members. */
    NoteSet lowestNotes (int maxCount) const noexcept
    {
        NoteSet result;
        std::uint64_t rest = mask;
        for (int i = 0; i < maxCount && rest != 0; ++i)
        {
            const std::uint64_t bit = rest & (~rest + 1);
            result.mask |= bit;
            rest &= ~bit;
        }
        return result;
    }

    /** The set of the (at most) maxCount highest members. */
    NoteSet highestNotes (int maxCount) const noexcept
    {
        NoteSet result;
        std::uint64_t rest = mask;
        for (int i = 0; i < maxCount && rest != 0; ++i)
        {
            const std::uint64_t bit = std::uint64_t{1} << (63 - __builtin_clzll (rest));
            result.mask |= bit;
            rest &= ~bit;
        }
        return result;
    }

    /** Calls f (note) for each member in ascending order. */
    template <typename Fn>
    void forEach (Fn&& f) const
    {
        for (std::uint64_t rest = mask; rest != 0; rest &= rest - 1)
            f (lowestNote + __builtin_ctzll (rest));
    }
};

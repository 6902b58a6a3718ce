#pragma once

/** Indices of the sections' drop-down lists from stored or learned values, always inside the list, so a
    patch or a controller value out of range never selects nothing in one face and something in the other. */
namespace ListIndex
{
/** index clamped to 0..numItems - 1; -1 (nothing) for an empty list. */
int clamped (int numItems, int index) noexcept;

/** The item a learned controller's value 0..1 picks: (numItems - 1) x normalised to the nearest integer,
    halves to even, clamped to the list; a value that is not a number picks the first item. */
int fromNormalised (int numItems, float normalised) noexcept;
} // namespace ListIndex

#pragma once

#include <cstddef>
#include <cstdint>

/** An owned block of floats whose data start on a 16-byte boundary, zeroed when allocated.

    Every array handed to the FFT comes from here (or another 16-byte aligned allocation), so the
    transform can use four-lane vector loads. Not copyable; movable.
*/
class AlignedFloatArray
{
public:
    AlignedFloatArray() noexcept = default;

    /** Allocates n zeroed floats. Throws std::bad_alloc when that cannot be had. */
    explicit AlignedFloatArray (std::size_t n);

    ~AlignedFloatArray();

    AlignedFloatArray (AlignedFloatArray&& other) noexcept;
    AlignedFloatArray& operator= (AlignedFloatArray&& other) noexcept;
    AlignedFloatArray (const AlignedFloatArray&) = delete;
    AlignedFloatArray& operator= (const AlignedFloatArray&) = delete;

    /** Frees what was held, then allocates n zeroed floats (n + 16 floats of room, data aligned to 16 bytes).
        Throws std::bad_alloc when the size cannot be represented or allocated. */
    void allocate (std::size_t n);

    /** Frees the allocation (when owned) and leaves an empty array. */
    void release() noexcept;

    float* getData() noexcept { return data; }
    const float* getData() const noexcept { return data; }
    std::uint32_t getSize() const noexcept { return size; }

    float& operator[] (std::size_t i) noexcept { return data[i]; }
    const float& operator[] (std::size_t i) const noexcept { return data[i]; }

    //==============================================================================
    std::uint32_t size = 0;     ///< number of floats
    float* data = nullptr;      ///< first float; a multiple of 16 bytes
    void* allocation = nullptr; ///< the block actually allocated
    bool owns = false;          ///< frees its allocation when destroyed
};

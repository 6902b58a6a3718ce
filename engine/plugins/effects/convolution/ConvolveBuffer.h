#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace Convolve
{

/** An owned, 16-byte aligned array of samples for the partitioned convolver.

    The convolver hands these arrays straight to the FFT, which wants aligned data, and the spectrum
    arithmetic loads them four values at a time. Resizing always leaves the buffer zeroed, so a resize
    to the same size is also the way to clear it without reallocating.
*/
template <typename T>
class Buffer
{
public:
    Buffer() noexcept = default;

    /** Makes a buffer of n zeroed values. */
    explicit Buffer (std::size_t n) { resize (n); }

    virtual ~Buffer() { clear(); }

    //==============================================================================
    /** Makes the buffer hold n values, reallocating only when the size changes, and zeroes them all. */
    void resize (std::size_t n)
    {
        if (n != size)
        {
            clear();

            if (n > 0)
            {
                data = static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t{alignment}));
                size = n;
            }
        }

        setZero();
    }

    /** Frees the values and leaves an empty buffer. */
    void clear() noexcept
    {
        if (data != nullptr)
            ::operator delete (data, std::align_val_t{alignment});

        data = nullptr;
        size = 0;
    }

    /** Sets every value to zero, keeping the size. */
    void setZero() noexcept { std::fill (data, data + size, T()); }

    /** Exchanges the contents of two buffers without copying. */
    void swap (Buffer& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (size, other.size);
    }

    /** Copies min (size, count) values from source to the start of this buffer. */
    void copyFrom (const T* source, std::size_t count) noexcept
    {
        std::copy (source, source + std::min (size, count), data);
    }

    //==============================================================================
    T* getData() noexcept { return data; }
    const T* getData() const noexcept { return data; }
    std::size_t getSize() const noexcept { return size; }
    bool isEmpty() const noexcept { return size == 0; }

    T& operator[] (std::size_t i) noexcept { return data[i]; }
    const T& operator[] (std::size_t i) const noexcept { return data[i]; }

private:
    static constexpr std::size_t alignment = 16;

    T* data = nullptr;
    std::size_t size = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Buffer)
};

} // namespace Convolve

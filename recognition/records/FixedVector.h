#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

/** A vector with a fixed capacity held inline, so records that cross threads copy without allocating.

    It keeps its elements in insertion order like std::vector; push_back on a full vector does nothing
    and returns false, so callers can refuse rather than overflow.
*/
template <typename T, std::size_t Capacity>
class FixedVector
{
public:
    FixedVector() noexcept = default;

    FixedVector (std::initializer_list<T> items) noexcept
    {
        for (const auto& item : items)
            push_back (item);
    }

    FixedVector (const FixedVector& other) noexcept { copyFrom (other); }

    FixedVector& operator= (const FixedVector& other) noexcept
    {
        if (this != &other)
        {
            clear();
            copyFrom (other);
        }
        return *this;
    }

    ~FixedVector() { clear(); }

    //==============================================================================
    /** Appends a copy of item; false (and nothing changed) when the vector is full. */
    bool push_back (const T& item) noexcept
    {
        if (count >= Capacity)
            return false;
        new (slot (count)) T (item);
        ++count;
        return true;
    }

    /** Removes the element at index, keeping the order of the rest. */
    void erase (std::size_t index) noexcept
    {
        if (index >= count)
            return;
        for (std::size_t i = index; i + 1 < count; ++i)
            (*this)[i] = std::move ((*this)[i + 1]);
        pop_back();
    }

    void pop_back() noexcept
    {
        if (count > 0)
            (*this)[--count].~T();
    }

    void clear() noexcept
    {
        while (count > 0)
            pop_back();
    }

    //==============================================================================
    std::size_t size() const noexcept { return count; }
    static constexpr std::size_t capacity() noexcept { return Capacity; }
    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count == Capacity; }

    T& operator[] (std::size_t i) noexcept { return *std::launder (reinterpret_cast<T*> (slot (i))); }
    const T& operator[] (std::size_t i) const noexcept { return *std::launder (reinterpret_cast<const T*> (slot (i))); }

    T& front() noexcept { return (*this)[0]; }
    T& back() noexcept { return (*this)[count - 1]; }
    const T& back() const noexcept { return (*this)[count - 1]; }

    T* begin() noexcept { return count == 0 ? nullptr : &(*this)[0]; }
    T* end() noexcept { return begin() + count; }
    const T* begin() const noexcept { return count == 0 ? nullptr : &(*this)[0]; }
    const T* end() const noexcept { return begin() + count; }

private:
    void* slot (std::size_t i) noexcept { return storage + i * sizeof (T); }
    const void* slot (std::size_t i) const noexcept { return storage + i * sizeof (T); }

    void copyFrom (const FixedVector& other) noexcept
    {
        for (const auto& item : other)
            push_back (item);
    }

    alignas (T) unsigned char storage[Capacity * sizeof (T)];
    std::size_t count = 0;
};

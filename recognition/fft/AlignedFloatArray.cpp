#include "recognition/fft/AlignedFloatArray.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

AlignedFloatArray::AlignedFloatArray (std::size_t n)
{
    allocate (n);
}

AlignedFloatArray::~AlignedFloatArray()
{
    release();
}

AlignedFloatArray::AlignedFloatArray (AlignedFloatArray&& other) noexcept
    : size (std::exchange (other.size, 0u))
    , data (std::exchange (other.data, nullptr))
    , allocation (std::exchange (other.allocation, nullptr))
    , owns (std::exchange (other.owns, false))
{
}

AlignedFloatArray& AlignedFloatArray::operator= (AlignedFloatArray&& other) noexcept
{
    if (this != &other)
    {
        release();
        size = std::exchange (other.size, 0u);
        data = std::exchange (other.data, nullptr);
        allocation = std::exchange (other.allocation, nullptr);
        owns = std::exchange (other.owns, false);
    }
    return *this;
}

void AlignedFloatArray::allocate (std::size_t n)
{
    release();

    // The size is computed in size_t and checked, so a huge request fails as std::bad_alloc instead of
    // wrapping round to a small block that later writes would overrun.
    constexpr std::size_t slack = 16;
    if (n > std::numeric_limits<std::uint32_t>::max() ||
        n > std::numeric_limits<std::size_t>::max() / sizeof (float) - slack)
        throw std::bad_alloc();

    auto* block = static_cast<char*> (::operator new ((n + slack) * sizeof (float)));

    // The first address inside the block on a 16-byte boundary, searched upward one float at a time.
    auto* first = block;
    while (reinterpret_cast<std::uintptr_t> (first) % 16 != 0)
        first += sizeof (float);

    allocation = block;
    data = reinterpret_cast<float*> (first);
    size = static_cast<std::uint32_t> (n);
    owns = true;
    std::memset (data, 0, n * sizeof (float));
}

void AlignedFloatArray::release() noexcept
{
    if (owns && allocation != nullptr)
        ::operator delete (allocation);

    size = 0;
    data = nullptr;
    allocation = nullptr;
    owns = false;
}

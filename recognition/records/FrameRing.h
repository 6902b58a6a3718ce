#pragma once

/** The last Length values of something measured once per frame, newest at the write index.

    A push first advances the index and then writes there; get (t) reads the value t frames before the
    newest, with a modulo that stays positive for any t.
*/
template <typename T, int Length>
class FrameRing
{
public:
    static constexpr int length = Length;

    void push (const T& value) noexcept
    {
        index = wrap (index + 1);
        values[index] = value;
    }

    const T& get (int framesBack) const noexcept { return values[wrap (index - framesBack)]; }
    const T& newest() const noexcept { return values[index]; }

    void clear() noexcept
    {
        for (auto& v : values)
            v = T();
    }

    int getIndex() const noexcept { return index; }

private:
    static int wrap (int i) noexcept
    {
        const int r = i % Length;
        return r < 0 ? r + Length : r;
    }

    T values[Length] = {};
    int index = 0;
};

#pragma once

/** Receives a value for an attached image object; a player forwards it to such an object when one is
    attached, and nothing in the program attaches one or calls it. */
class ImageSink
{
public:
    virtual ~ImageSink() = default;

    virtual void pushImage (int value) = 0;
};

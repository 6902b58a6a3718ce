#pragma once

#include "recognition/tracks/Track.h"

#include <juce_graphics/juce_graphics.h>

/** What a video renderer draws from: a recorded track. */
class VideoRenderSource
{
public:
    virtual ~VideoRenderSource() = default;
    virtual Track::Ptr getRecordedTrack() const = 0;
};

/** A view that can draw itself into the frames of a video of a recording, frame by frame at given
    times. Nothing in the program renders videos yet; the chord wheel is ready for it. */
class VideoRenderer
{
public:
    virtual ~VideoRenderer() = default;
    /** Called once before the first frame, with the size the renderer draws in. */
    virtual void prepareToRender (VideoRenderSource& source, int width, int height) = 0;
    /** Draws the video frame at timeMs. */
    virtual void renderFrame (juce::Graphics& g, int unused, int timeMs) = 0;
    /** Called after the last frame. */
    virtual void finishRendering() {}
};

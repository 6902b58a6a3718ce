#pragma once

#include "engine/platform/Platform.h"

/** The platform object on Linux: a millisecond tick source (juce::Time::currentTimeMillis, 1000 ticks
    per second) and fixed computer and user names, which nothing in the program reads. */
class LinuxPlatform : public Platform
{
public:
    LinuxPlatform();
    ~LinuxPlatform() override;

    /** "Linux". */
    juce::String getOSName() override;
    /** Milliseconds since 1970. */
    juce::int64 getTicks() override;
    /** 1000. */
    juce::int64 getTicksPerSecond() override;
    juce::String getComputerName() override;
    juce::String getUserName() override;
};

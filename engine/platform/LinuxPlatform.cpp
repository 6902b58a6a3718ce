#include "engine/platform/LinuxPlatform.h"

LinuxPlatform::LinuxPlatform() = default;
LinuxPlatform::~LinuxPlatform() = default;

juce::String LinuxPlatform::getOSName()
{
    return "Linux";
}
juce::int64 LinuxPlatform::getTicks()
{
    return juce::Time::currentTimeMillis();
}
juce::int64 LinuxPlatform::getTicksPerSecond()
{
    return 1000;
}

// Placeholders on purpose: the program never reads them, and the real names would only leak.
juce::String LinuxPlatform::getComputerName()
{
    return "Computer";
}
juce::String LinuxPlatform::getUserName()
{
    return "User";
}

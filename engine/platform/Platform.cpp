#include "engine/platform/Platform.h"

#include <juce_events/juce_events.h>

Platform::Platform() = default;
Platform::~Platform() = default;

void Platform::addObserver (PlatformObserver* observer)
{
    observers.insert (observer);
}
void Platform::removeObserver (PlatformObserver* observer)
{
    observers.erase (observer);
}

bool Platform::isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

int Platform::getQuery11()
{
    return 0;
}
int Platform::getQuery12()
{
    return 0;
}
int Platform::getQuery13()
{
    return 0;
}
int Platform::getDefault14()
{
    return 0;
}
juce::String Platform::getDefault15()
{
    return {};
}
void Platform::getDefault16() {}

juce::File Platform::getUserDataFolder()
{
    // The XDG rule: a relative or empty $XDG_CONFIG_HOME is to be ignored.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base =
        juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : juce::File ("~").getChildFile (".config");
    return base.getChildFile ("Brevanta");
}

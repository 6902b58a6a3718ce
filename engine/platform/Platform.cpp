#include "engine/platform/Platform.h"

#include <juce_events/juce_events.h>

Platform::Platform()
    : launcher (std::make_unique<XdgOpenLauncher>())
{
}

Platform::~Platform() = default;

void Platform::setLauncher (std::unique_ptr<Launcher> newLauncher)
{
    launcher = newLauncher != nullptr ? std::move (newLauncher) : std::make_unique<XdgOpenLauncher>();
}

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
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Korvane");
}

/*
 * Implements what platform objects have in common: the observer set, the launcher and the path of
 * the user's data folder. The set keeps each observer once and owns none, so an observer has to be
 * removed before it is destroyed.
 */
#include "engine/platform/Platform.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

Platform::Platform()
    : launcher (std::make_unique<XdgOpenLauncher>())
{
}

Platform::~Platform() = default;

void Platform::setLauncher (std::unique_ptr<Launcher> newLauncher)
{
    // The launcher is never left null, because getLauncher dereferences it directly. The old one
    // is destroyed here, so no reference from getLauncher may be kept across this call.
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
    // JUCE's application-data folder ignores XDG_CONFIG_HOME, so the variable is read here. A relative
    // value is to be ignored, and "~" is not expanded in it.
    juce::File config;
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/')
        config = juce::File (juce::String::fromUTF8 (configHome));
    else
        config = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return config.getChildFile ("Brevanta");
}

#pragma once

#include "ui/widgets/KVComponent.h"

#include <memory>

class KorvaneInterface;

/** The product name in the logo typeface with the version beside it, as the Updates page heads its
    columns. It takes no mouse clicks. The version is hidden in demo mode (setting "demomode"). */
class LogoComponent : public KVComponent
{
public:
    /** An empty versionText shows the running version. */
    LogoComponent (KorvaneInterface& controller, const juce::String& versionText);
    ~LogoComponent() override;

    void resized() override;

private:
    KorvaneInterface& controller;
    std::unique_ptr<juce::Label> productLabel, versionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoComponent)
};

#pragma once

#include "ui/cards/MainComponentInterface.h"
#include "ui/cards/UiController.h"

#include <memory>
#include <vector>

/** A main component that hosts cards as the real one does: closeOverlay takes the card (or the topmost
    one for null) off by identity and deletes it after the callback, and every call is recorded. */
struct FakeMainComponent : MainComponentInterface
{
    ResourceArchive* resources = nullptr;
    std::vector<std::unique_ptr<juce::Component>> overlays;
    std::vector<juce::Component*> closeRequests;
    int mainScreenEntries = 0;

    juce::Component* show (std::unique_ptr<juce::Component> overlay)
    {
        overlays.push_back (std::move (overlay));
        return overlays.back().get();
    }

    void closeOverlay (juce::Component* overlay) override
    {
        closeRequests.push_back (overlay);
        for (auto i = overlays.size(); i-- > 0;)
            if (overlay == nullptr || overlays[i].get() == overlay)
            {
                deleteAfterCallback (std::move (overlays[i]));
                overlays.erase (overlays.begin() + (long) i);
                return;
            }
    }
    void enterMainScreen() override { ++mainScreenEntries; }
    ResourceArchive* getResources() override { return resources; }
};

/** A controller that reports the loads it is given and records what it is asked. */
struct FakeUiController : UiController
{
    float peak = 0.0f, average = 0.0f;
    juce::StringArray logLines;
    int eulaAcceptances = 0;

    void log (const juce::String& text) override { logLines.add (text); }
    float getAudioSystemValue (bool wantPeak) override { return wantPeak ? peak : average; }
    void setEulaAccepted() override { ++eulaAcceptances; }
    juce::String getProductName() const override { return "Korvane"; }
};

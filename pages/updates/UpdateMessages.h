#pragma once

#include "pages/updates/UpdateCheckerObserver.h"

/** One message from the update checker's thread to the notifier on the message thread. It carries its
    observer and calls the operation of its kind when delivered; reference-counted, so that the reader
    keeps it alive while it is delivered whatever the queue does meanwhile. */
class UpdateMessage : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<UpdateMessage>;

    explicit UpdateMessage (UpdateCheckerObserver* observerToTell)
        : observer (observerToTell)
    {
    }

    /** Calls the observer's operation of this kind. Message thread. */
    virtual void deliver() = 0;
    /** True for the one message that ends a check (failed, latest or new version). */
    virtual bool isOutcome() const { return false; }

protected:
    UpdateCheckerObserver* observer;
};

class UpdateCheckerFailedMessage : public UpdateMessage
{
public:
    UpdateCheckerFailedMessage (UpdateCheckerObserver* o, juce::String reason)
        : UpdateMessage (o)
        , text (std::move (reason))
    {
    }
    void deliver() override { observer->updateCheckFailed (text); }
    bool isOutcome() const override { return true; }

    const juce::String text;
};

class UpdateCheckerLatestMessage : public UpdateMessage
{
public:
    using UpdateMessage::UpdateMessage;
    void deliver() override { observer->latestVersionInstalled(); }
    bool isOutcome() const override { return true; }
};

/** The chosen entry of a newer version, its texts already bounded. */
struct UpdateOffer
{
    juce::String server, version;
    juce::StringArray whatsNew;
    juce::String moreInfo, downloadAddress, sha256;
};

class UpdateCheckerNewVersionMessage : public UpdateMessage
{
public:
    UpdateCheckerNewVersionMessage (UpdateCheckerObserver* o, UpdateOffer offerToSend)
        : UpdateMessage (o)
        , offer (std::move (offerToSend))
    {
    }
    void deliver() override
    {
        observer->newVersionAvailable (offer.server, offer.version, offer.whatsNew, offer.moreInfo,
                                       offer.downloadAddress, offer.sha256);
    }
    bool isOutcome() const override { return true; }

    const UpdateOffer offer;
};

class UpdateCheckerBlacklistMessage : public UpdateMessage
{
public:
    UpdateCheckerBlacklistMessage (UpdateCheckerObserver* o, juce::String instrumentsText)
        : UpdateMessage (o)
        , instruments (std::move (instrumentsText))
    {
    }
    void deliver() override { observer->blacklistReceived (instruments); }

    const juce::String instruments;
};

class UpdateCheckerPageMessage : public UpdateMessage
{
public:
    UpdateCheckerPageMessage (UpdateCheckerObserver* o, juce::var pageToSend)
        : UpdateMessage (o)
        , page (std::move (pageToSend))
    {
    }
    void deliver() override { observer->pageReceived (page); }

    const juce::var page;
};

class UpdateCheckerRecommendationMessage : public UpdateMessage
{
public:
    UpdateCheckerRecommendationMessage (UpdateCheckerObserver* o, juce::var recommendationToSend)
        : UpdateMessage (o)
        , recommendation (std::move (recommendationToSend))
    {
    }
    void deliver() override { observer->recommendationReceived (recommendation); }

    const juce::var recommendation;
};

class UpdateCheckerNoteMessage : public UpdateMessage
{
public:
    UpdateCheckerNoteMessage (UpdateCheckerObserver* o, juce::String noteText)
        : UpdateMessage (o)
        , text (std::move (noteText))
    {
    }
    void deliver() override { observer->updateCheckNote (text); }

    const juce::String text;
};

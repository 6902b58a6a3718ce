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

protected:
    UpdateCheckerObserver* observer;
};

/** A message that hands one value to one observer operation. */
template <typename Value, void (UpdateCheckerObserver::*operation) (const Value&)>
class UpdateCheckerValueMessage : public UpdateMessage
{
public:
    UpdateCheckerValueMessage (UpdateCheckerObserver* o, Value valueToSend)
        : UpdateMessage (o)
        , value (std::move (valueToSend))
    {
    }
    void deliver() override { (observer->*operation) (value); }

    const Value value;
};

using UpdateCheckerFailedMessage = UpdateCheckerValueMessage<juce::String, &UpdateCheckerObserver::updateCheckFailed>;
using UpdateCheckerBlacklistMessage =
    UpdateCheckerValueMessage<juce::String, &UpdateCheckerObserver::blacklistReceived>;
using UpdateCheckerPageMessage = UpdateCheckerValueMessage<juce::var, &UpdateCheckerObserver::pageReceived>;
using UpdateCheckerRecommendationMessage =
    UpdateCheckerValueMessage<juce::var, &UpdateCheckerObserver::recommendationReceived>;
using UpdateCheckerNoteMessage = UpdateCheckerValueMessage<juce::String, &UpdateCheckerObserver::updateCheckNote>;

class UpdateCheckerLatestMessage : public UpdateMessage
{
public:
    using UpdateMessage::UpdateMessage;
    void deliver() override { observer->latestVersionInstalled(); }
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

    const UpdateOffer offer;
};

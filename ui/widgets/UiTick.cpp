#include "ui/widgets/UiTick.h"

#include <algorithm>

namespace UiTick
{
Client::~Client()
{
    if (tick != nullptr)
        tick->release (*this);
}

void Client::startTicking (int newPeriodMs)
{
    periodMs = juce::jmax (1, newPeriodMs);
    if (tick != nullptr)
        tick->take (*this);
    else
        startTimer (periodMs);
}

void Client::stopTicking()
{
    // A client taken by a tick stays with it, paused: started again, it runs in step with the tick at
    // once, where a timer of its own would wake JUCE's timer thread at a moment of its own.
    periodMs = 0;
    stopTimer();
}

//==============================================================================
Tick::~Tick()
{
    for (auto* client : clients)
        if (client != nullptr)
        {
            client->tick = nullptr;
            if (client->isTicking())
                client->startTimer (client->periodMs);
        }
}

void Tick::take (Client& client)
{
    // A client taken while stopped waits in the tick, paused, until it starts.
    client.stopTimer();
    client.everyTicks = juce::jmax (1, (juce::jmax (1, client.periodMs) + periodMs / 2) / periodMs);
    client.countdown = client.everyTicks;
    if (client.tick == this)
        return;
    if (client.tick != nullptr)
        client.tick->release (client);
    client.tick = this;
    clients.push_back (&client);
}

void Tick::takeAll (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* client = dynamic_cast<Client*> (child); client != nullptr && client->isTicking())
            take (*client);
        takeAll (*child);
    }
}

void Tick::release (Client& client)
{
    if (client.tick != this)
        return;
    client.tick = nullptr;
    const auto found = std::find (clients.begin(), clients.end(), &client);
    if (found != clients.end())
    {
        if (running)
            *found = nullptr;
        else
            clients.erase (found);
    }
}

void Tick::run()
{
    running = true;
    // Clients taken during the run wait for the next tick.
    const auto count = clients.size();
    for (size_t i = 0; i < count; ++i)
    {
        auto* client = clients[i];
        if (client == nullptr || ! client->isTicking() || --client->countdown > 0)
            continue;
        client->countdown = client->everyTicks;
        client->timerCallback();
    }
    running = false;
    clients.erase (std::remove (clients.begin(), clients.end(), nullptr), clients.end());
}

int Tick::getNumClients() const noexcept
{
    return (int) std::count_if (clients.begin(), clients.end(),
                                [] (const Client* c) { return c != nullptr && c->isTicking(); });
}
} // namespace UiTick

/*
 * Holds one process-wide function pointer in an atomic and passes command lines to it, answering
 * false while none is set.
 */
#include "app/shell/PluginScanChild.h"

#include <atomic>

namespace PluginScanChild
{
namespace
{
std::atomic<CommandHandler> commandHandler{nullptr};
}

void setCommandHandler (CommandHandler handler) noexcept
{
    commandHandler = handler;
}

bool handleCommandLine (const juce::StringArray& args)
{
    const auto handler = commandHandler.load();
    return handler != nullptr && handler (args);
}
} // namespace PluginScanChild

#pragma once

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <memory>

namespace korvane::test
{

/** Points HOME and XDG_CONFIG_HOME at a fresh folder for the life of a test, so the controller's user
    folder, settings and log start empty; the old values come back afterwards. */
class ScopedUserHome
{
public:
    ScopedUserHome()
    {
        environment.set ("HOME", home.getFile().getFullPathName().toStdString());
        environment.set ("XDG_CONFIG_HOME", getConfigFolder().getFullPathName().toStdString());
    }

    juce::File getHome() const { return home.getFile(); }
    juce::File getConfigFolder() const { return home.getFile().getChildFile ("config"); }
    /** Where the program keeps its settings, log and folders. */
    juce::File getUserFolder() const { return getConfigFolder().getChildFile ("Brevanta"); }

private:
    TemporaryFolder home{"korvane-home"};
    ScopedEnvironment environment;
};

/** A controller as the application makes it (without the crash handler); resources is the application's
    resource archive (a ResourceArchive), which windows draw from. */
inline std::unique_ptr<KorvaneInterface> makeController (int edition = guitarEdition,
                                                         ResourceArchive* resources = nullptr)
{
    setProductIdentity (edition, "2.0.4", false, "Standalone", "");
    return std::make_unique<KorvaneInterface> (resources, edition, "2.0.4", false, "Standalone", "", "Standalone");
}

} // namespace korvane::test

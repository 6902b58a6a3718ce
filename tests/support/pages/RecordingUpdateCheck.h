#pragma once

#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"

#include <vector>

namespace korvane::test
{

/** An update check that only records each request (true: the user asked). */
class RecordingUpdateCheck : public UpdateCheckFront
{
public:
    void startCheck (bool userInitiated) override { requests.push_back (userInitiated); }
    std::vector<bool> requests;
};

/** Services for a main screen under test: the program's pages when programPages is set (else none), and
    an update check that records instead of reaching the server. */
inline ProgramServices makeTestServices (bool programPages)
{
    auto services = programPages ? makeProgramServices (false) : ProgramServices();
    services.makeUpdateCheck = [] (MainComponent&, KorvaneInterface&)
    { return std::unique_ptr<UpdateCheckFront> (std::make_unique<RecordingUpdateCheck>()); };
    return services;
}

/** The recording update check of a main screen made with makeTestServices. */
inline RecordingUpdateCheck& recordedUpdateChecks (MainComponent& main)
{
    return dynamic_cast<RecordingUpdateCheck&> (*main.getUpdateCheck());
}

} // namespace korvane::test

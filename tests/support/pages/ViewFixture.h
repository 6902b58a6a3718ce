// The controller the views are tested with, drawing from the program's archive of an edition.
#pragma once

#include "support/AllocationCounter.h"
#include "support/app/ControllerFixture.h"
#include "support/pages/ViewFrames.h"
#include "support/ui/TestArchives.h"

namespace korvane::test
{

template <int edition>
class ViewTestOf : public ControllerTest
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (edition);
    std::unique_ptr<KorvaneInterface> controller = makeController (edition, archive.get());
};

using ViewTest = ViewTestOf<guitarEdition>;

/** The heap allocations of handing frame to observer times times, after one warm-up delivery whose MIDI
    buffers are then reused; afterEach runs after every delivery (a view's refresh). */
template <typename AfterEach>
std::size_t allocationsOfFrames (CadenzorEngineObserver& observer, const AnalysisFrame& frame, int times,
                                 AfterEach&& afterEach)
{
    juce::MidiBuffer notes, extra;
    notes.ensureSize (1024);
    deliverFrame (observer, frame, notes, extra);
    afterEach();

    AllocationCounter counter;
    for (int k = 0; k < times; ++k)
    {
        observer.frameAnalysed (nullptr, frame, notes, extra);
        afterEach();
    }
    return counter.getCount();
}

inline std::size_t allocationsOfFrames (CadenzorEngineObserver& observer, const AnalysisFrame& frame, int times)
{
    return allocationsOfFrames (observer, frame, times, [] {});
}

} // namespace korvane::test

#pragma once

#include "pages/MainComponent.h"
#include "support/app/ControllerFixture.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"

#include <memory>

namespace korvane::test
{

/** A controller of an edition as the application makes it, drawing from the program's packed archive
    with that edition's colours: what a section panel is built on. */
class SectionTest : public ControllerTest
{
protected:
    SectionTest() { useEdition (guitarEdition); }

    ~SectionTest() override
    {
        main.reset();
        runPendingMessages(); // deferred deletions of cards finish while the controller still exists
    }

    /** The main component on the controller, past the agreement, to host the sections' cards. */
    MainComponent& makeMain()
    {
        controller->setEulaAccepted();
        main = std::make_unique<MainComponent> (*controller, ModeList{{3, "Settings"}});
        main->setSize (960, 657);
        return *main;
    }

    /** Replaces the controller with one of another edition (the old one goes first: one exists at a time). */
    void useEdition (int edition)
    {
        main.reset();
        controller.reset();
        archive = openPackedArchive (edition);
        controller = makeController (edition, archive.get());
    }

    /** A section on the controller, laid out at width x height; main (or none) hosts its cards. */
    template <typename Section>
    std::unique_ptr<Section> makeSection (int width, int height, MainComponent* main = nullptr)
    {
        auto section = std::make_unique<Section> (main, *controller);
        section->setSize (width, height);
        return section;
    }

    std::unique_ptr<ResourceArchive> archive;
    std::unique_ptr<KorvaneInterface> controller;
    std::unique_ptr<MainComponent> main;
};

} // namespace korvane::test

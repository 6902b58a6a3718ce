/*
 * Drives a MidiOutputRouteManager against a fake backend whose ports, refusals and sent messages
 * the tests set and read directly. Most tests add ports, scan by hand, select an output by name or
 * as a destination, and then check the result, the current output and the last error. The order
 * matters there: a new port can be selected only after a scan has listed it, and a port that has
 * gone stays current until the name list is rebuilt. Two tests ask for the finder thread, one of
 * them where no thread can start, and the last one uses the system's own backend.
 */
#include "engine/midi/MidiOutputRouteManager.h"
#include "support/ThreadlessChild.h"
#include "support/engine/FakeMidiBackend.h"

#include <gtest/gtest.h>

namespace
{

using korvane::test::FakeMidiBackend;

// The backend is shared with the manager, so a test can go on changing ports and reading sent
// messages after the manager is built. GoogleTest makes a new fixture for each test, so no port
// carries over.
struct MidiOutputRouting : ::testing::Test
{
    std::shared_ptr<FakeMidiBackend> backend = std::make_shared<FakeMidiBackend>();

    std::unique_ptr<MidiOutputRouteManager> makeManager()
    {
        // Passing false leaves the finder thread out: the list then changes only when a test
        // scans, and no result depends on timing.
        auto m = std::make_unique<MidiOutputRouteManager> ("Korvane", backend, false);
        m->rescanNow();
        return m;
    }
};

// Five ports go in and two come out: both names containing Microsoft, in either letter case, and
// "<error>" are dropped. The survivors keep their position in the backend's list, so Synth B stays
// at 2 instead of closing up to 1.
TEST_F (MidiOutputRouting, ListFiltersNamesAndKeepsSystemIndices)
{
    backend->addOutput ("Synth A", "id-a");
    backend->addOutput ("Microsoft GS Wavetable", "id-ms");
    backend->addOutput ("Synth B", "id-b");
    backend->addOutput ("<error>", "id-err");
    backend->addOutput ("my MICROSOFT thing", "id-ms2");
    auto manager = makeManager();

    std::map<int, juce::String> names;
    // An entry made beforehand under an unrelated key shows that getOutputNames() adds to the map
    // and does not clear it.
    names[7] = "kept";
    manager->getOutputNames (names);
    std::vector<int> keys;
    for (const auto& [id, n] : names)
        keys.push_back (id);
    // The map iterates in ascending key order: -2 is no output, -1 the virtual port, 0 and 2 the
    // two synths, and 7 the entry put in above.
    EXPECT_EQ (keys, (std::vector<int>{-2, -1, 0, 2, 7}));
    EXPECT_EQ (names[-2], juce::String());
    EXPECT_EQ (names[-1], juce::String ("virtualmidi"));
    EXPECT_EQ (names[2], juce::String ("Synth B"));
    EXPECT_EQ (names[7], juce::String ("kept"));

    // A name filtered from the list cannot be selected by typing it either, and the refusal leaves
    // no output current.
    EXPECT_FALSE (manager->selectOutput ("Microsoft GS Wavetable"));
    EXPECT_FALSE (manager->selectOutput ("<error>"));
    EXPECT_EQ (manager->getCurrentName(), juce::String());
}

// The virtual port is created by its first selection and reused from then on. The count stays 1
// after a repeated selection and after a detour through "no output", during which the manager
// still holds the port.
TEST_F (MidiOutputRouting, VirtualSourceIsCreatedOnceAndStaysPublished)
{
    auto manager = makeManager();
    EXPECT_TRUE (manager->selectOutput ({})); // none while none: nothing happens
    EXPECT_TRUE (manager->selectOutput ("virtualmidi"));
    EXPECT_TRUE (manager->selectOutput ("virtualmidi"));
    EXPECT_EQ (backend->virtualSourcesCreated, 1);
    EXPECT_EQ (manager->getCurrentName(), juce::String ("virtualmidi"));
    ASSERT_NE (manager->getCurrentDevice(), nullptr);
    // The name used for selecting and the name the port carries differ: the latter is built from
    // the client name given to the manager.
    EXPECT_EQ (manager->getCurrentDevice()->getName(), juce::String ("Korvane out"));

    EXPECT_TRUE (manager->selectOutput ({}));
    EXPECT_TRUE (manager->hasVirtualDevice());
    EXPECT_TRUE (manager->selectOutput ("virtualmidi"));
    EXPECT_EQ (backend->virtualSourcesCreated, 1);
}

TEST_F (MidiOutputRouting, MissingVirtualSourceFailsAndLeavesTheCurrentOutput)
{
    backend->canCreateVirtual = false;
    backend->addOutput ("Synth A", "id-a");
    auto manager = makeManager();
    ASSERT_TRUE (manager->selectOutput ("Synth A"));
    EXPECT_FALSE (manager->selectOutput ("virtualmidi"));
    // Only the start of the message is fixed here; what follows it is left open.
    EXPECT_TRUE (manager->getLastError().startsWith ("Error opening midi device "));
    EXPECT_EQ (manager->getCurrentName(), juce::String ("Synth A"));

    backend->canCreateVirtual = true; // a later selection tries again
    EXPECT_TRUE (manager->selectOutput ("virtualmidi"));
}

TEST_F (MidiOutputRouting, DuplicateNamesOpenTheLowerIndexByIdentifier)
{
    backend->addOutput ("Twin", "id-first");
    backend->addOutput ("Twin", "id-second");
    auto manager = makeManager();
    ASSERT_TRUE (manager->selectOutput ("Twin"));
    manager->getCurrentDevice()->sendMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // This has to stop the test on failure, because the next line indexes the first element.
    ASSERT_EQ (backend->sentMessages().size(), 1u);
    EXPECT_EQ (backend->sentMessages()[0].port, juce::String ("Twin"));

    // The list moved between the scan and the open: the identifier still finds the same port.
    backend->refusedIdentifiers.add ("id-second");
    EXPECT_TRUE (manager->selectOutput ("Twin"));
}

// Two ways for a selection to fail: the port is not listed yet, or it is listed but the backend
// refuses to open it. In the second case the output that was open stays current.
TEST_F (MidiOutputRouting, UnlistedAndRefusedDestinations)
{
    // Built without makeManager(), because that would scan at once and the test needs a manager
    // that has not scanned yet.
    auto manager = std::make_unique<MidiOutputRouteManager> ("Korvane", backend, false);
    backend->addOutput ("Late Synth", "id-late");
    EXPECT_FALSE (manager->selectOutput ("Late Synth")); // the finder has not listed it yet
    manager->rescanNow();
    EXPECT_TRUE (manager->selectOutput ("Late Synth"));

    backend->addOutput ("Stubborn", "id-stubborn");
    backend->refusedIdentifiers.add ("id-stubborn");
    manager->rescanNow();
    EXPECT_FALSE (manager->selectOutput ("Stubborn"));
    EXPECT_EQ (manager->getCurrentName(), juce::String ("Late Synth"));
}

TEST_F (MidiOutputRouting, UnpluggedDestinationIsDeselectedAtTheNextRebuild)
{
    backend->addOutput ("Synth A", "id-a");
    auto manager = makeManager();
    ASSERT_TRUE (manager->selectOutput ("Synth A"));
    backend->outputs.clear();
    manager->rescanNow();
    EXPECT_EQ (manager->getCurrentName(), juce::String ("Synth A")); // until the list is rebuilt
    std::map<int, juce::String> names;
    // Asking for the names is what rebuilds the list, and the rebuild drops a selection whose port
    // is gone. The two entries left are "no output" and the virtual port.
    manager->getOutputNames (names);
    EXPECT_EQ (names.size(), 2u);
    EXPECT_EQ (manager->getCurrentName(), juce::String());
}

TEST_F (MidiOutputRouting, SameNamedDeviceDoesNotReplaceTheCurrentOne)
{
    backend->addOutput ("Synth A", "id-a");
    auto manager = makeManager();
    ASSERT_TRUE (manager->selectOutput ("Synth A"));
    // The address stays a valid thing to compare with, since the manager keeps holding this device
    // and no other object can take its place in memory.
    auto* before = manager->getCurrentDevice().get();
    auto other = MidiOutputDevice::create (backend->openOutput ("id-a"), "Synth A");
    // A device with the current one's name counts as already selected: the call succeeds but keeps
    // the old device. The reference count of 1 below is the local variable's own reference.
    EXPECT_TRUE (manager->setCurrentDevice (other));
    EXPECT_EQ (manager->getCurrentDevice().get(), before);
    EXPECT_EQ (other->getReferenceCount(), 1); // not taken
}

TEST_F (MidiOutputRouting, DestinationsByIdentifierTellApartConfusableNames)
{
    // Two of one name, one named like our virtual port, one without a name.
    backend->addOutput ("Twin", "id-1");
    backend->addOutput ("Twin", "id-2");
    backend->addOutput ("virtualmidi", "id-v");
    backend->addOutput ("", "id-e");
    auto manager = makeManager();

    // Position in this list is the system index plus 2, because "no output" and the virtual port
    // come first: the twins are at 2 and 3, the port named "virtualmidi" at 4 and the nameless one
    // at 5.
    const auto outputs = manager->getOutputs();
    ASSERT_EQ (outputs.size(), 6u);
    EXPECT_EQ (outputs[0].index, MidiOutputRouteManager::noneId);
    EXPECT_EQ (outputs[1].index, MidiOutputRouteManager::virtualId);
    EXPECT_EQ (outputs[3].identifier, juce::String ("id-2"));

    ASSERT_TRUE (manager->selectDestination (outputs[3]));
    EXPECT_EQ (manager->getCurrentDevice()->getIdentifier(), juce::String ("id-2"));
    EXPECT_EQ (manager->getCurrentDestination().index, 1);
    ASSERT_TRUE (manager->selectDestination (outputs[2])) << "the first twin replaces the second";
    EXPECT_EQ (manager->getCurrentDestination().identifier, juce::String ("id-1"));

    ASSERT_TRUE (manager->selectDestination (outputs[4]));
    EXPECT_EQ (manager->getCurrentDestination().index, 2) << "the device, not our virtual port";
    EXPECT_FALSE (manager->hasVirtualDevice());
    ASSERT_TRUE (manager->selectDestination (outputs[1]));
    EXPECT_EQ (manager->getCurrentDestination().index, MidiOutputRouteManager::virtualId);

    // By name alone an empty string means "no output", so this port can be told from it only by
    // its index or identifier.
    ASSERT_TRUE (manager->selectDestination (outputs[5]));
    EXPECT_EQ (manager->getCurrentDestination().index, 3) << "the nameless device is not 'no output'";
    EXPECT_NE (manager->getCurrentDevice(), nullptr);

    // Unplugged: refused with a reason, and the open output stays.
    backend->outputs.remove (1);
    // The local list is from before the removal, so its entry 3 still names "id-2". The other Twin
    // is still plugged in, and the selection must not fall back to it just because the name
    // matches.
    manager->rescanNow();
    EXPECT_FALSE (manager->selectDestination (outputs[3]));
    EXPECT_EQ (manager->getLastError(), juce::String ("Error opening midi device Twin: no such output"));
    EXPECT_EQ (manager->getCurrentDestination().identifier, juce::String ("id-e"));
    ASSERT_TRUE (manager->selectDestination (outputs[0]));
    EXPECT_EQ (manager->getCurrentDevice(), nullptr);
}

TEST_F (MidiOutputRouting, NoteOffsAre127MessagesAndCreateRejectsNull)
{
    backend->addOutput ("Synth A", "id-a");
    auto device = MidiOutputDevice::create (backend->openOutput ("id-a"), "Synth A");
    device->sendNoteOffs (3);
    const auto sent = backend->sentMessages();
    // Notes 0 to 126 make 127 messages, which is why the last one below carries 126.
    ASSERT_EQ (sent.size(), 127u);
    EXPECT_TRUE (sent.front().message.isNoteOff());
    EXPECT_EQ (sent.front().message.getChannel(), 3);
    EXPECT_EQ (sent.back().message.getNoteNumber(), 126);
    // Without a port there is no device at all, so callers check the returned pointer.
    EXPECT_EQ (MidiOutputDevice::create (nullptr, "x"), nullptr);
}

TEST_F (MidiOutputRouting, FinderThreadScansInTheBackground)
{
    backend->addOutput ("Synth A", "id-a");
    MidiOutputRouteManager manager ("Korvane", backend, true);
    // The scan finishes at an unknown moment, so the selection itself is polled: at most 200 tries
    // 5 ms apart, about a second in all, ending at the first success.
    for (int i = 0; i < 200 && ! manager.selectOutput ("Synth A"); ++i)
        juce::Thread::sleep (5);
    EXPECT_EQ (manager.getCurrentName(), juce::String ("Synth A"));
}

TEST_F (MidiOutputRouting, WithoutAFinderThreadTheListIsReadWhenItIsRebuilt)
{
    if (! korvane::test::isThreadlessChildPossible())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";

    backend->addOutput ("Synth A", "id-a");
    // The lambda's return value comes back as the run's status, so each failure has its own number
    // and 0 means that every step held.
    const auto run = korvane::test::runWhereNoThreadCanStart (
        [this]
        {
            MidiOutputRouteManager manager ("Korvane", backend, true);
            if (! manager.isFinderMissing())
                return 2;
            // A destination that comes later is listed too: nothing waits for a thread that never runs.
            backend->addOutput ("Synth B", "id-b");
            return manager.selectOutput ("Synth A") && manager.selectOutput ("Synth B") ? 0 : 3;
        });
    // The status means something only if the run ended by returning, so the outcome is checked
    // first and stops the test.
    ASSERT_EQ (run.outcome, korvane::test::ThreadlessRun::exited) << run.outcome;
    EXPECT_EQ (run.status, 0) << "2: it claims a finder thread, 3: a destination is not listed";
}

TEST (SystemMidiBackend, WithoutASequencerNothingOpensAndNothingBreaks)
{
    auto system = MidiBackend::createSystemBackend();
    // The usual skip turned round: this test has something to check only on a machine without a
    // sequencer.
    if (system->isAvailable())
        GTEST_SKIP() << "this machine has a MIDI sequencer";
    EXPECT_TRUE (system->getOutputDevices().isEmpty());
    EXPECT_EQ (system->createVirtualOutput ("Korvane out"), nullptr);
    MidiOutputRouteManager manager ("Korvane", system, false);
    EXPECT_FALSE (manager.selectOutput ("virtualmidi"));
    EXPECT_TRUE (manager.getLastError().isNotEmpty());
}

} // namespace

// The script editor's keyboard under real mouse events, sent through its window as the windowing system
// sends them: JUCE then gives it no mouseExit while the button is down.
#include "pages/scripting/KVMidiKeyboardComponent.h"
#include "support/app/ControllerFixture.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;

struct KeyboardInAWindow : ControllerTest
{
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        controller = makeController();
        keys = std::make_unique<KVMidiKeyboardComponent> (*controller);
        keys->setBounds (100, 100, 400, 80);
        keys->addToDesktop (0);
        keys->setVisible (true);
    }

    /** A mouse event of the window's peer at position (in the keyboard's coordinates). */
    void send (juce::Point<float> position, bool buttonDown)
    {
        const auto modifiers = buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
        keys->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    std::unique_ptr<KorvaneInterface> controller;
    std::unique_ptr<KVMidiKeyboardComponent> keys;
};
} // namespace

TEST_F (ControllerTest, TheKeysNameTheirOctavesAsEveryOtherNoteNameDoes)
{
    auto controller = makeController();
    KVMidiKeyboardComponent keys (*controller);
    for (const int note : {36, 48, 60, 72, 96})
        EXPECT_EQ (keys.getWhiteNoteText (note), juce::MidiMessage::getMidiNoteName (note, true, true, 4)) << note;
    EXPECT_EQ (keys.getWhiteNoteText (60), "C4");
}

TEST_F (KeyboardInAWindow, DraggingOffTheKeysWithTheButtonHeldEndsTheNote)
{
    const juce::Point<float> onAKey (200.0f, 70.0f);
    send (onAKey, false); // the pointer arrives
    send (onAKey, true);
    const int held = keys->getMouseNote();
    ASSERT_GE (held, 0);

    send ({200.0f, 75.0f}, true); // a drag on the same key keeps it
    EXPECT_EQ (keys->getMouseNote(), held);

    for (const auto& off :
         {juce::Point<float> (200.0f, -30.0f), juce::Point<float> (-20.0f, 40.0f), juce::Point<float> (450.0f, 40.0f)})
    {
        send (onAKey, true);
        ASSERT_EQ (keys->getMouseNote(), held);
        send (off, true);
        EXPECT_EQ (keys->getMouseNote(), -1) << off.toString();
    }

    send ({200.0f, -30.0f}, false); // let go off the keys: nothing more to end
    EXPECT_EQ (keys->getMouseNote(), -1);
}

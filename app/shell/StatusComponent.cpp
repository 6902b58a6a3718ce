/*
 * Draws a page of text lines, worked out afresh from the controller and from two collections of
 * notes that noteEvent fills. A note event asks for a repaint at once; other changes are found by
 * the timer, which compares the current lines with those last painted. The collections are shared
 * without a lock, so note events have to arrive on the message thread, where painting and the
 * timer run.
 */
#include "app/shell/StatusComponent.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "engine/audio/JuceAudioSystem.h"
#include "ui/resources/ResourceArchive.h"

namespace
{
constexpr int refreshPeriodMs = 500;

juce::String noteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}
} // namespace

StatusComponent::StatusComponent (KorvaneInterface& controllerToUse)
    : CadenzorEngineObserver (true, false)
    , controller (controllerToUse)
{
    // An opaque component must cover its whole area, which the fill at the start of paint() does.
    setOpaque (true);
    controller.addEngineObserver (this);
    // The main screen starts recognition when it opens; this page stands in for it.
    controller.startRecognition();
    // The device's figures change without an engine message (a device starts, the load moves).
    startTimer (refreshPeriodMs);
}

StatusComponent::~StatusComponent()
{
    // Taken off the list before the members go, so that no event reaches destroyed collections.
    controller.removeEngineObserver (this);
}

void StatusComponent::noteEvent (CadenzorPlayer*, int, int note, int velocity)
{
    if (velocity > 0)
    {
        recentNotes.push_back (note);
        // Trimmed after the push: the 13th note-on drops the oldest and leaves 12.
        if ((int) recentNotes.size() > maxRecentNotes)
            recentNotes.pop_front();
        // A set holds a note once however often it is struck, so a single note-off clears it; its
        // order also gives the names lowest first.
        soundingNotes.insert (note);
    }
    else
    {
        // A note-off for a note that is not in the set changes nothing.
        soundingNotes.erase (note);
    }
    repaint();
}

void StatusComponent::timerCallback()
{
    // Lines that read as they did are not drawn again.
    if (getStatusLines() != paintedLines)
        repaint();
}

juce::String StatusComponent::describeAudioDevice() const
{
    auto* system = dynamic_cast<JuceAudioSystem*> (controller.getAudioSystem());
    if (system == nullptr)
        return "no audio system";

    auto& manager = system->getDeviceManager();
    auto* device = manager.getCurrentAudioDevice();
    // The system's own account of the problem goes before the general text, with its line breaks
    // made into spaces to fit a status line.
    if (device == nullptr)
        return system->getDeviceProblem().isNotEmpty() ? system->getDeviceProblem().replace ("\n", " ")
                                                       : juce::String ("no audio device could be opened");

    // The load comes as a fraction: 0.256 reads as 26%.
    return manager.getCurrentAudioDeviceType() + " \"" + device->getName() + "\", " +
           juce::String (device->getCurrentSampleRate(), 0) + " Hz, " +
           juce::String (device->getCurrentBufferSizeSamples()) + " samples a block, load " +
           juce::String (juce::roundToInt (controller.getAudioSystemValue (false) * 100.0f)) + "%";
}

juce::String StatusComponent::getRecentNotesText() const
{
    juce::StringArray names;
    for (int note : recentNotes)
        names.add (noteName (note));
    return names.joinIntoString (" ");
}

juce::String StatusComponent::getSoundingNotesText() const
{
    juce::StringArray names;
    for (int note : soundingNotes)
        names.add (noteName (note));
    return names.joinIntoString (" ");
}

juce::StringArray StatusComponent::getStatusLines() const
{
    const bool recognising = ! controller.isRecognitionStopped();
    // paint() picks the lines to draw in white by the beginnings "Sounding" and "Recent", so those
    // labels must change in both places.
    return {getEditionInstrumentWord() + " edition, version " + getDisplayVersion(),
            recognising ? "Listening to the guitar: recognised notes are played on the patch and sent as MIDI"
                        : "Recognition is stopped",
            "Audio: " + describeAudioDevice(),
            "Patch: " + controller.getCurrentPatchName(),
            "Sounding: " + (soundingNotes.empty() ? juce::String ("-") : getSoundingNotesText()),
            "Recent notes: " + (recentNotes.empty() ? juce::String ("none yet") : getRecentNotesText())};
}

void StatusComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141414));

    // Each removeFromTop() cuts a strip off this area, so the order of the calls below is the
    // layout from top to bottom.
    auto area = getLocalBounds().reduced (40, 36);
    g.setColour (getEditionColour (getEdition(), 0.0f));
    g.setFont (juce::Font (56.0f, juce::Font::bold));
    g.drawText (getProductName(), area.removeFromTop (70), juce::Justification::centredLeft);
    // The rule is a third of the text's width: in a page 920 wide, 840 is left between the margins
    // and the rule is 280.
    g.fillRect (area.removeFromTop (4).withWidth (area.getWidth() / 3));
    area.removeFromTop (24);

    g.setFont (juce::Font (22.0f));
    // Kept as drawn, so that the timer compares against what is on the screen.
    paintedLines = getStatusLines();
    for (const auto& line : paintedLines)
    {
        g.setColour (line.startsWith ("Sounding") || line.startsWith ("Recent") ? juce::Colours::white
                                                                                : juce::Colour (200, 200, 200));
        // Each line has 44 pixels and may wrap once; the six lines take 264.
        g.drawFittedText (line, area.removeFromTop (44), juce::Justification::centredLeft, 2);
    }
}

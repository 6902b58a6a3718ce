/*
 * Lights a row of buttons from two sources that paint joins: lit, which timerCallback refreshes
 * from the polled keyboard state, and heldBy, which the mouse methods set. Vectors of equal
 * length, indexed by button, hold this state. Presses and releases go out through the controller
 * as notes; pressAt records what it sent so that release can end the same note.
 */
#include "pages/views/KVNotesComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "pages/views/TunerDial.h"
#include "pages/views/Visualization.h"
#include "ui/resources/ThemeColours.h"

KVNotesComponent::KVNotesComponent (KorvaneInterface& controllerToUse, int offset, int count, int buttons)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , controller (&controllerToUse)
    , noteOffset (offset)
    , noteCount (juce::jmax (0, count))
    , buttonCount (juce::jlimit (1, 64, buttons)) // one bit of the lit mask per button
    , lit ((size_t) buttonCount, false)
    , heldBy ((size_t) buttonCount, -1)
    , heldNote ((size_t) buttonCount, -1)
    , buttonBounds ((size_t) buttonCount)
{
    // Both registrations hand out this object and are undone in the destructor, so the controller
    // has to outlive the strip.
    addComponentListener (this);
    controller->addObserver (this);
}

KVNotesComponent::~KVNotesComponent()
{
    stopTicking();
    controller->removeObserver (this);
    removeComponentListener (this);
}

//==============================================================================
void KVNotesComponent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        layOutButtons();
}

void KVNotesComponent::layOutButtons()
{
    const int h = getHeight();
    // Squares as tall as the strip are centred in equal cells: width 240, height 16 and 12 buttons
    // give cells of 20, an offset of 2 and button 3 at x = 62.
    const int cell = getWidth() / buttonCount;
    const int offset = (cell - h) / 2;
    for (int i = 0; i < buttonCount; ++i)
        buttonBounds[(size_t) i] = {offset + i * cell, 0, h, h};
    font = juce::Font (ThemeColours::defaultTypefaceName, 0.75f * (float) h, juce::Font::plain);
}

void KVNotesComponent::visibilityChanged()
{
    pollWhile (isVisible());
}

void KVNotesComponent::pollWhile (bool shown)
{
    // On the screen's tick, so that it wakes JUCE's timer thread no more than the screen does.
    if (shown)
        startTicking (pollMs);
    else
        stopTicking();
}

int KVNotesComponent::getBaseNote() const
{
    return controller->getTuning() + noteOffset;
}

int KVNotesComponent::getButtonNote (int i) const
{
    const int note = getBaseNote() + i;
    return juce::isPositiveAndBelow (note, 128) ? note : -1;
}

std::uint64_t KVNotesComponent::findLitButtons (const juce::MidiKeyboardState& state) const
{
    const int base = getBaseNote();
    std::uint64_t mask = 0;
    for (int i = 0; i < noteCount; ++i)
        if (juce::isPositiveAndBelow (base + i, 128) && state.isNoteOnForChannels (0x1, base + i))
            mask |= std::uint64_t{1} << (i % buttonCount);
    return mask;
}

void KVNotesComponent::timerCallback()
{
    auto* state = controller->getKeyboardState (false);
    const int tuning = controller->getTuning();
    // Checked before the keyboard state, which may be null, because the names painted on the
    // buttons depend on the tuning alone.
    if (tuning != lastTuning)
    {
        repaint();
        lastTuning = tuning;
    }
    if (state == nullptr)
        return;

    const auto mask = findLitButtons (*state);
    if (mask != lastMask)
    {
        for (int j = 0; j < buttonCount; ++j)
            lit[(size_t) j] = ((mask >> j) & 1) != 0;
        repaint();
    }
    lastMask = mask;
}

//==============================================================================
bool KVNotesComponent::pressAt (juce::Point<int> position, int source)
{
    bool changed = false;
    for (int i = 0; i < buttonCount; ++i)
    {
        const int note = getButtonNote (i);
        // A held button is passed over even for its own source, so a drag within it does not send
        // the note again. The whole square counts as a hit, not just the circle.
        if (heldBy[(size_t) i] >= 0 || note < 0 || ! buttonBounds[(size_t) i].contains (position))
            continue;
        controller->sendNote (note, velocity);
        heldBy[(size_t) i] = source;
        heldNote[(size_t) i] = note;
        changed = true;
    }
    return changed;
}

void KVNotesComponent::release (int i)
{
    // Velocity 0 ends the note. The number comes from heldNote, as getButtonNote may give another
    // by now; both entries then return to -1, meaning free.
    if (heldNote[(size_t) i] >= 0)
        controller->sendNote (heldNote[(size_t) i], 0);
    heldBy[(size_t) i] = -1;
    heldNote[(size_t) i] = -1;
}

bool KVNotesComponent::releaseOutside (juce::Point<int> position, int source)
{
    bool changed = false;
    for (int i = 0; i < buttonCount; ++i)
        if (heldBy[(size_t) i] == source && ! buttonBounds[(size_t) i].contains (position))
        {
            release (i);
            changed = true;
        }
    return changed;
}

// Only the given source's buttons are released, so lifting one finger leaves notes held by another
// sounding.
bool KVNotesComponent::releaseAll (int source)
{
    bool changed = false;
    for (int i = 0; i < buttonCount; ++i)
        if (heldBy[(size_t) i] == source)
        {
            release (i);
            changed = true;
        }
    return changed;
}

void KVNotesComponent::mouseDown (const juce::MouseEvent& e)
{
    if (pressAt (e.getPosition(), e.source.getIndex()))
        repaint();
}

void KVNotesComponent::mouseDrag (const juce::MouseEvent& e)
{
    // One change per event: leaving a button ends its note now, the next button starts on the next drag.
    const bool released = releaseOutside (e.getPosition(), e.source.getIndex());
    if (released || pressAt (e.getPosition(), e.source.getIndex()))
        repaint();
}

void KVNotesComponent::mouseUp (const juce::MouseEvent& e)
{
    if (releaseAll (e.source.getIndex()))
        repaint();
}

void KVNotesComponent::notesReset()
{
    for (int i = 0; i < buttonCount; ++i)
    {
        const int current = getButtonNote (i);
        // A note held since before a tuning change is ended apart from the button's present one:
        // held 40 with 38 current ends both. Buttons that are not held have their present note
        // ended too.
        if (heldNote[(size_t) i] >= 0 && heldNote[(size_t) i] != current)
            controller->sendNote (heldNote[(size_t) i], 0);
        if (current >= 0)
            controller->sendNote (current, 0);
        heldBy[(size_t) i] = -1;
        heldNote[(size_t) i] = -1;
        lit[(size_t) i] = false;
    }
    repaint();
}

//==============================================================================
void KVNotesComponent::paint (juce::Graphics& g)
{
    const int base = getBaseNote();
    g.setFont (font);
    for (int i = 0; i < buttonCount; ++i)
    {
        const auto square = buttonBounds[(size_t) i];
        // A button held by the mouse lights without waiting for a poll to report its note.
        const bool on = lit[(size_t) i] || heldBy[(size_t) i] >= 0;
        g.setColour (on ? ThemeColours::themeColour : juce::Colour (0xff555555));
        g.fillEllipse (square.toFloat());
        g.setColour (juce::Colour (on ? 0xffffffff : 0xffd3d3d3));
        g.drawText (TunerDial::noteName (base + i), square, juce::Justification::centred, false);
    }
}

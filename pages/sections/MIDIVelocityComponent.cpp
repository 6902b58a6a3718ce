/*
 * Lets the user shape note velocity with gain, tone and curve controls beside a live graph.
 * Attachments carry values between the controls and the patch parameters, and their callbacks
 * redraw the graph and update the warning icon. The constructor therefore works in a fixed order:
 * controls first, then the attachments that take them by reference, then the callbacks, and last a
 * refresh that shows the patch's values.
 */
#include "pages/sections/MIDIVelocityComponent.h"

#include "pages/sections/RowLayout.h"
#include "ui/widgets/KVSlider.h"

MIDIVelocityComponent::MIDIVelocityComponent (MainComponent* main, const SectionContext& context)
    : SectionComponent (context, true)
    , mainComponent (main)
{
    header.reset (addHeader ("MIDI Velocity", this));

    gainTitle.reset (addTitleLabel ("Velocity Gain"));
    gainSlider.reset (addSlider ("This will apply a velocity gain to all notes. Alternatively your guitar's volume "
                                 "knob can be used, although this may affect tracking.",
                                 true, "velocityGain"));

    toneTitle.reset (addTitleLabel ("Velocity Tone"));
    toneSlider.reset (addSlider ("This will apply a velocity gain to high or low notes. Alternatively your guitar's "
                                 "tone knob can be used, although this may affect tracking.",
                                 true, "velocityTone"));

    curveTitle.reset (addTitleLabel ("Velocity Curve"));
    curveList.reset (addList (nullptr,
                              "This can be used to reduce dynamics. Use Velocity Gain first. A hard curve will "
                              "make soft picks harder. A soft curve will make hard picks softer.",
                              "velocityCurve"));
    // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected". The order of the
    // names matters, since the attachment below maps by index.
    int id = 1;
    for (auto* name : {"Very Soft", "Soft", "No Compression", "Hard", "Very Hard"})
        curveList->addItem (name, id++);

    graph = std::make_unique<VelocityGraph> (*controller);
    graph->setComponentID ("velocityGraph");
    addAndMakeVisible (*graph);

    warning.reset (addImage (loadPNG (resources, "Warning"),
                             "A hard curve reduce your dynamical range and expressivity and also amplify spurious "
                             "hits. Always, use good velocity sensitive virtual instruments.",
                             "curveWarning"));

    auto& gain = attachments.add<SliderParameterAttachment> (parameters, velocityGainKey, *gainSlider,
                                                             LearnedValuePolicy::storeLater);
    auto& tone = attachments.add<SliderParameterAttachment> (parameters, velocityToneKey, *toneSlider,
                                                             LearnedValuePolicy::storeLater);
    // The list index is the stored curve plus curveOffset: curve -2 is index 0, "Very Soft", and
    // curve 1 is index 3, "Hard". Adding or reordering names means changing the offset or the
    // meaning of stored patches.
    auto& curve = attachments.add<ListParameterAttachment> (parameters, velocityCurveKey, *curveList,
                                                            LearnedValuePolicy::storeNow,
                                                            ListParameterAttachment::Mapping::byIndex, curveOffset);
    // Whichever of the three values is shown anew, the graph and the warning follow it.
    gain.onShown = tone.onShown = curve.onShown = [this] { showCurve(); };
    // A repaint is enough for a stored gain, because the warning depends on the curve alone.
    gain.onStored = [this] { graph->repaint(); };
    // Storing a tone or a curve refreshes all three attachments, not just the one that changed.
    tone.onStored = curve.onStored = [this] { attachments.refresh(); };

    setHelpAnchors ({{pitchVelocityHelp, graph.get()},
                     {velocityGainHelp, gainTitle.get(), gainSlider.get()},
                     {velocityToneHelp, toneTitle.get(), toneSlider.get()},
                     {velocityCurveHelp, curveTitle.get(), curveList.get()}});
    // Comes after the callbacks are assigned, so they are in place when the patch's values are
    // first shown.
    attachments.refresh();
}

MIDIVelocityComponent::~MIDIVelocityComponent() = default;

// Reads the parameter, not the list's selection. Curve 1 hides the warning and 2 shows it, and so
// does an out-of-range 5, for which the list can only show its nearest entry.
void MIDIVelocityComponent::showCurve()
{
    // A patch may hold any curve number; the list shows the nearest curve there is, the warning the
    // number itself.
    warning->setVisible (parameters.getValue (velocityCurveKey) > 1);
    graph->repaint();
}

void MIDIVelocityComponent::resized()
{
    RowLayout grid;
    grid.width = getWidth();
    layoutRows (grid, 0);
    grid.placeHeader (header.get());

    // The graph spans the panel two rows high; the titled rows follow below it.
    grid.full.place (*graph, 2 * grid.rowHeight);
    // Skips two whole rows with their gaps, while the graph is only two row heights tall. With a
    // row height of 24 and a gap of 6, the rows move down 60 px past a graph of 48 px.
    grid.label.y += 2 * (grid.rowHeight + grid.rowGap);

    grid.placeRow (gainTitle.get(), gainSlider.get());
    grid.placeRow (toneTitle.get(), toneSlider.get());
    grid.placeRow (curveTitle.get(), curveList.get());
    // 30 px left of the list the icon would lie over the end of "Velocity Curve"; it sits in the gap
    // before the list instead, and the title ends where the icon starts.
    warning->setBounds (curveList->getX() - 22, curveList->getY(), 20, 20);
    // Has to follow the curve's placeRow, which sets the bounds adjusted here. With the list at x
    // = 120 the icon covers 98 to 118, leaving 2 px before the list, and the title ends at 97.
    curveTitle->setBounds (curveTitle->getBounds().withRight (warning->getX() - 1));

    registerHelpAnchors();
}

void MIDIVelocityComponent::headerButtonClicked()
{
    showSectionHelp ("MIDI Velocity Help");
}

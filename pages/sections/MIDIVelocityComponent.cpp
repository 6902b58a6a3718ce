#include "pages/sections/MIDIVelocityComponent.h"

#include "pages/sections/ListIndex.h"
#include "pages/sections/RowLayout.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/KVSlider.h"

MIDIVelocityComponent::MIDIVelocityComponent (MainComponent* main, KorvaneInterface& controllerToUse)
    : SectionComponent (controllerToUse, true)
    , mainComponent (main)
{
    header.reset (addHeader ("MIDI Velocity", this));

    gainTitle.reset (addTitleLabel ("Velocity Gain"));
    gainSlider.reset (addSlider (this, 0, 100, 1,
                                 "This will apply a velocity gain to all notes. Alternatively your guitar's volume "
                                 "knob can be used, although this may affect tracking.",
                                 true));

    toneTitle.reset (addTitleLabel ("Velocity Tone"));
    toneSlider.reset (addSlider (this, 0, 100, 1,
                                 "This will apply a velocity gain to high or low notes. Alternatively your guitar's "
                                 "tone knob can be used, although this may affect tracking.",
                                 true));

    curveTitle.reset (addTitleLabel ("Velocity Curve"));
    curveList.reset (addList (this, "This can be used to reduce dynamics. Use Velocity Gain first. A hard curve will "
                                    "make soft picks harder. A soft curve will make hard picks softer."));
    int id = 1;
    for (auto* name : {"Very Soft", "Soft", "No Compression", "Hard", "Very Hard"})
        curveList->addItem (name, id++);
    curveList->setSelectedIndex (ListIndex::clamped (5, controller->getVelocityCurve() + curveOffset), false);

    graph = std::make_unique<VelocityGraph> (*controller);
    addAndMakeVisible (*graph);

    warning.reset (addImage (loadPNG (resources, "Warning"),
                             "A hard curve reduce your dynamical range and expressivity and also amplify spurious "
                             "hits. Always, use good velocity sensitive virtual instruments."));

    refresh();
    controller->addControlObserver (this);
}

MIDIVelocityComponent::~MIDIVelocityComponent()
{
    controller->removeControlObserver (this);
}

void MIDIVelocityComponent::refresh()
{
    gainSlider->slider->setValue (controller->getVelocityGain() * 100.0, juce::dontSendNotification);
    toneSlider->slider->setValue (controller->getVelocityTone() * 100.0, juce::dontSendNotification);
    // A patch may hold any number here; the list shows the nearest curve there is.
    curveList->setSelectedIndex (
        ListIndex::clamped (curveList->comboBox->getNumItems(), controller->getVelocityCurve() + curveOffset), false);
    warning->setVisible (controller->getVelocityCurve() > 1);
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
    grid.label.y += 2 * (grid.rowHeight + grid.rowGap);

    grid.placeRow (gainTitle.get(), gainSlider.get());
    grid.placeRow (toneTitle.get(), toneSlider.get());
    grid.placeRow (curveTitle.get(), curveList.get());
    warning->setBounds (curveList->getX() - 30, curveList->getY(), 20, 20);

    auto& help = HelpRegistry::getInstance();
    help.registerHelp (31, graph.get(), nullptr, nullptr, this);
    help.registerHelp (33, gainTitle.get(), gainSlider.get(), nullptr, this);
    help.registerHelp (32, toneTitle.get(), toneSlider.get(), nullptr, this);
    help.registerHelp (34, curveTitle.get(), curveList.get(), nullptr, this);
}

void MIDIVelocityComponent::headerButtonClicked()
{
    showHelpPages ("MIDI Velocity Help", {31, 33, 32, 34, helpListEnd});
}

void MIDIVelocityComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == toneSlider->slider.get())
    {
        controller->setVelocityTone ((float) (slider->getValue() / 100.0));
        refresh();
    }
    else if (slider == gainSlider->slider.get())
    {
        controller->setVelocityGain ((float) (slider->getValue() / 100.0));
    }
    graph->repaint();
}

void MIDIVelocityComponent::listChanged (KVList* list)
{
    const int index = list->comboBox->getSelectedItemIndex();
    if (list != curveList.get() || index < 0)
        return;
    controller->setVelocityCurve (index - curveOffset);
    refresh();
}

void MIDIVelocityComponent::controlValueApplied (int key, float x)
{
    switch (key)
    {
    case velocityGainKey:
        gainSlider->slider->setValue (x * 100.0f, juce::sendNotificationAsync);
        break;
    case velocityToneKey:
        toneSlider->slider->setValue (x * 100.0f, juce::sendNotificationAsync);
        break;
    case velocityCurveKey:
        curveList->setSelectedIndex (ListIndex::fromNormalised (curveList->comboBox->getNumItems(), x), true);
        break;
    default:
        break;
    }
}

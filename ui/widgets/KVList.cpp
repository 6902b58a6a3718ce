/*
 * Keeps two views of one choice in step: a combo box and an arrow selector holding the same items
 * in the same order. A user's change in one view arrives in comboBoxChanged or selectionChanged,
 * which copies the index silently to the other view and then tells the KVListListeners once.
 * Changes made by code go through the setters, which update both views silently and notify only on
 * request. The list also listens to itself as a component, and that is how the two views get their
 * bounds and visibility.
 */
#include "ui/widgets/KVList.h"

#include "ui/resources/ThemeColours.h"
#include "ui/widgets/ResolutionMode.h"

// GCC 12 takes juce::ListenerList's iterator, which unlinks itself from the list when it goes out of
// scope, for a dangling pointer; the listener calls below are where it is inlined.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")

KVSelectionList::KVSelectionList (ResourceArchive* r)
    : KVComponent (r)
{
    leftButton.reset (addArrowButton (*this, this, resources, "lb", "leftarrow"));
    rightButton.reset (addArrowButton (*this, this, resources, "rb", "rightarrow"));
    label.reset (addLabel ("No items", {}, ThemeColours::defaultTypefaceName));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
}

KVSelectionList::~KVSelectionList() = default;

KVSelectionList::Item KVSelectionList::getItem (int index) const
{
    if (index < 0 || index >= (int) items.size())
        return {};
    return items[(size_t) index];
}

void KVSelectionList::setSelectedIndex (int index, bool notify)
{
    // Selecting the current index again does nothing, even with notify set. An index outside the
    // items is still stored, and the label goes blank because getItem returns the default item.
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    label->setText (getItem (index).text, juce::dontSendNotification);
    if (notify)
        listeners.call ([this] (KVSelectionListListener& l) { l.selectionChanged (this); });
}

void KVSelectionList::setSelectedId (int id, bool notify)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
        {
            setSelectedIndex ((int) i, notify);
            return;
        }
}

void KVSelectionList::clear()
{
    // Set directly, so no listener is told. With -1 in place, a later setSelectedIndex (0) counts
    // as a change and fills the label again.
    selectedIndex = -1;
    items.clear();
    label->setText ({}, juce::dontSendNotification);
}

void KVSelectionList::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto layout = ArrowLayout::forHeight (leftButton.get(), h);
    const int a = layout.arrowWidth, g = layout.gap;
    leftButton->setBounds (0, 0, a, h);
    rightButton->setBounds (w - a, 0, a, h);
    label->setBounds (a + g, 0, w - 2 * a - 2 * g, h);
}

void KVSelectionList::paint (juce::Graphics& g)
{
    // Must match the layout in resized, so that the background lies exactly behind the label: with
    // an arrow width of 10 and a gap of 2, a width of 100 gives x 12 and width 76.
    const auto layout = ArrowLayout::forHeight (leftButton.get(), getHeight());
    const int a = layout.arrowWidth, gap = layout.gap;
    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle ((float) (a + gap), 0.0f, (float) (getWidth() - 2 * a - 2 * gap), (float) getHeight(), 4.0f);
}

void KVSelectionList::buttonClicked (juce::Button* button)
{
    // At index 0 a left click does nothing. With nothing selected (-1) a right click selects item
    // 0, provided there is one.
    if (button == leftButton.get() && selectedIndex > 0)
        setSelectedIndex (selectedIndex - 1, true);
    else if (button == rightButton.get() && selectedIndex + 1 < (int) items.size())
        setSelectedIndex (selectedIndex + 1, true);
}

//==============================================================================
KVList::KVList (ResourceArchive* r)
    : KVComponent (r)
{
    comboBox.reset (addComboBox (this, {}));
    selector.reset (addSelectionList (this, {}));
    selector->setVisible (false);
    addComponentListener (this);
}

KVList::~KVList()
{
    // Must happen here: the Component base destructor runs later and calls the listeners still
    // registered, when the KVList part is already gone.
    removeComponentListener (this);
}

void KVList::addItem (const juce::String& text, int id)
{
    // Ids must be unique and not 0, which juce::ComboBox keeps for "nothing selected". It also
    // refuses an empty text, which would shift its indices against the selector's.
    comboBox->addItem (text, id);
    selector->addItem (text, id);
}

void KVList::notifyListeners()
{
    listeners.call ([this] (KVListListener& l) { l.listChanged (this); });
}

void KVList::setSelectedIndex (int index, bool notify)
{
    comboBox->setSelectedItemIndex (index, juce::dontSendNotification);
    selector->setSelectedIndex (index, false);
    if (notify)
        notifyListeners();
}

void KVList::setSelectedId (int id, bool notify)
{
    comboBox->setSelectedId (id, juce::dontSendNotification);
    selector->setSelectedId (id, false);
    if (notify)
        notifyListeners();
}

void KVList::selectItemByText (const juce::String& text, bool notify)
{
    for (int i = 0; i < comboBox->getNumItems(); ++i)
        if (comboBox->getItemText (i) == text)
            comboBox->setSelectedItemIndex (i, juce::dontSendNotification);
    for (int i = 0; i < selector->getNumItems(); ++i)
        if (selector->getItem (i).text == text)
            selector->setSelectedIndex (i, false);
    if (notify)
        notifyListeners();
}

void KVList::clear()
{
    comboBox->clear (juce::dontSendNotification);
    selector->clear();
}

void KVList::setTooltip (const juce::String& text)
{
    comboBox->setTooltip (text);
    selector->setTooltip (text);
}

void KVList::setResolutionMode (int newFace)
{
    if (newFace == face)
        return;
    // Read from the old face before face changes, so that switching faces does not reveal a list
    // that was hidden.
    const bool wasVisible = face == 0 ? comboBox->isVisible() : selector->isVisible();
    face = newFace;
    comboBox->setVisible (newFace == 0 && wasVisible);
    selector->setVisible (newFace == 1 && wasVisible);
}

void KVList::resized()
{
    // Only the face is chosen here; componentMovedOrResized sets the bounds. A new
    // currentResolutionMode therefore has no effect until the next resize.
    setResolutionMode (isSmallScreenMode (currentResolutionMode) ? 1 : 0);
}

void KVList::componentMovedOrResized (juce::Component& component, bool, bool)
{
    comboBox->setBounds (0, 0, component.getWidth(), component.getHeight());
    selector->setBounds (0, 0, component.getWidth(), component.getHeight());
}

// Passes the list's own visibility on to the face in use, which setResolutionMode later reads to
// decide whether the other face may appear.
void KVList::componentVisibilityChanged (juce::Component& component)
{
    (face == 0 ? static_cast<juce::Component*> (comboBox.get()) : selector.get())->setVisible (component.isVisible());
}

void KVList::comboBoxChanged (juce::ComboBox* box)
{
    // Silent, because a notifying call would come back through selectionChanged and tell the
    // listeners twice.
    selector->setSelectedIndex (box->getSelectedItemIndex(), false);
    notifyListeners();
}

void KVList::selectionChanged (KVSelectionList* list)
{
    const int index = list->getSelectedIndex();
    // The selector can hold an index past its items; index 7 of 3 items becomes -1 here, which
    // deselects the combo box.
    comboBox->setSelectedItemIndex (index < list->getNumItems() ? index : -1, juce::dontSendNotification);
    notifyListeners();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

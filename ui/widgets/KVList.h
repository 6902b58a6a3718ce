#pragma once

#include "ui/widgets/KVComponent.h"

#include <memory>
#include <vector>

class KVSelectionList;
class KVList;

/** Told when the user steps a KVSelectionList. */
class KVSelectionListListener
{
public:
    virtual ~KVSelectionListListener() = default;
    virtual void selectionChanged (KVSelectionList* list) = 0;
};

/** Told once per change of a KVList's selection. */
class KVListListener
{
public:
    virtual ~KVListListener() = default;
    virtual void listChanged (KVList* list) = 0;
};

/** The small-screen face of a list: a label between a left and a right arrow that step through the
    items one at a time, stopping at both ends. */
class KVSelectionList : public KVComponent, public juce::Button::Listener, public juce::SettableTooltipClient
{
public:
    struct Item
    {
        juce::String text;
        int id = -1;
    };

    explicit KVSelectionList (ResourceArchive* resources);
    ~KVSelectionList() override;

    void addItem (const juce::String& text, int id) { items.push_back ({text, id}); }
    int getNumItems() const noexcept { return (int) items.size(); }
    /** The item at index, or the default item (empty text, id -1) outside the items. */
    Item getItem (int index) const;
    int getSelectedIndex() const noexcept { return selectedIndex; }

    void setSelectedIndex (int index, bool notify);
    /** Selects the first item with id; nothing happens when none has it. */
    void setSelectedId (int id, bool notify);
    void clear();

    void addListener (KVSelectionListListener* l) { listeners.add (l); }
    void removeListener (KVSelectionListListener* l) { listeners.remove (l); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    std::unique_ptr<juce::DrawableButton> leftButton, rightButton;
    std::unique_ptr<juce::Label> label;

private:
    std::vector<Item> items;
    int selectedIndex = -1;
    juce::ListenerList<KVSelectionListListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVSelectionList)
};

/** Every drop-down choice of the program: a combo box for the desktop window and an arrow selector for
    the small-screen modes, holding the same items and the same selection. The face follows
    currentResolutionMode when the list is resized. Read the selection from comboBox.
    @code
    list.reset (addList (this, "The MIDI output"));
    list->addItem ("None", 1);
    list->selectItemByText (storedName, false);
    @endcode
*/
class KVList : public KVComponent,
               public juce::ComponentListener,
               public juce::ComboBox::Listener,
               public KVSelectionListListener
{
public:
    explicit KVList (ResourceArchive* resources);
    ~KVList() override;

    void addItem (const juce::String& text, int id);
    void setSelectedIndex (int index, bool notify);
    /** With an id no item has, the combo box shows nothing while the selector keeps its selection: the
        faces then differ until the next selection. */
    void setSelectedId (int id, bool notify);
    /** Selects the last item with exactly this text in both faces; notify tells the listeners even when
        nothing matched. */
    void selectItemByText (const juce::String& text, bool notify);
    /** Empties both faces without notifying. */
    void clear();
    /** The tooltip of both faces. */
    void setTooltip (const juce::String& text);

    void setResolutionMode (int newFace);
    int getFace() const noexcept { return face; }

    void addListener (KVListListener* l) { listeners.add (l); }
    void removeListener (KVListListener* l) { listeners.remove (l); }

    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void selectionChanged (KVSelectionList* list) override;

    std::unique_ptr<juce::ComboBox> comboBox;
    std::unique_ptr<KVSelectionList> selector;

private:
    void notifyListeners();

    int face = 0;
    juce::ListenerList<KVListListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVList)
};

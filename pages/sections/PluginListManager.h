#pragma once

#include "app/controller/KnownPluginLists.h"
#include "engine/plugins/PluginManagerObserver.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "ui/widgets/KVList.h"

class KorvaneInterface;
class MainComponent;
class PluginManager;

/** Binds a drop-down of plug-ins (and, optionally, a drop-down of the loaded plug-in's programs and a
    "Show" button) to one plug-in slot of the player and one of the controller's plug-in lists.

    It fills the lists from the slot and the list (and again whenever the controller's slot lists
    change), loads or clears the slot through the controller when the user chooses, selects programs,
    and rebuilds the program list when the plug-in changes its program itself. The section that makes
    it owns it and deletes it before the lists and the button.
    @code
    instrumentManager = std::make_unique<PluginListManager> (mainComponent, controller, INSTRUMENT,
                                                             KorvaneInterface::instrumentPlugins,
                                                             showButton.get(), instrumentList.get(),
                                                             programList.get());
    @endcode
    Message thread only.
*/
class PluginListManager : public KVListListener, public PluginManagerObserver, private KnownPluginLists::Listener
{
public:
    /** The item ids of the plug-in drop-down; description i of the kind's list has firstPluginId + i. */
    enum ItemIds
    {
        noneId = 1,
        moreId = 2,
        firstPluginId = 3
    };

    /** Listens to the lists and the slot and fills the lists. mainComponent may be null: messages then
        go to the controller's pending message. */
    PluginListManager (MainComponent* mainComponent, KorvaneInterface& controller, int slot, int kind,
                       juce::Component* showButton, KVList* pluginList, KVList* programList);
    ~PluginListManager() override;

    //==============================================================================
    /** "None", the "Where to get more ... ?" entry and the kind's plug-ins, the loaded one selected;
        plug-ins of one shown name in different formats carry their format in brackets. */
    void fillPluginList();
    /** The loaded plug-in's programs, the current one selected. */
    void fillProgramList();
    /** True when the slot holds a processor with an editor of any kind. */
    bool instanceHasEditor() const;
    /** True when description is what the slot holds: the same shown name and the same identifier. */
    bool isCurrentPlugin (const juce::PluginDescription& description) const;

    void listChanged (KVList* list) override;
    void pluginProgramChanged() override;
    void slotListsChanged() override;

    //==============================================================================
    /** The words of the "Where to get more ... ?" entry by plug-in kind ("Instruments" for kind 0). */
    static juce::String getMoreEntryWord (int kind);
    /** "Where to get more " + the kind's word + " ?". */
    static juce::String getMoreEntryText (int kind);

private:
    VSTHostProcessor::Ptr getCurrentProcessor() const;
    void setShowButtonVisible (bool visible);
    void showError (const juce::String& text);
    void choosePlugin (int id);

    MainComponent* mainComponent;
    KorvaneInterface* controller;
    int kind;
    PluginManager* slotManager;
    juce::Component::SafePointer<juce::Component> showButton;
    KVList* pluginList;
    KVList* programList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListManager)
};

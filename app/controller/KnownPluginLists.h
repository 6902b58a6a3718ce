#pragma once

#include "app/controller/OrderedPlugins.h"
#include "app/controller/PluginKinds.h"

class UserFolder;

/** The five lists of plug-ins the slots choose from: the built-ins, the hosted plug-ins the user chose to
    show ("selectedplugins32"), the impulse files of the cabinet and reverb folders, and the MIDI Machine
    scripts; and the built-in scripts written into the user folder.

    Each list keeps the order it was built in (a description that repeats an earlier one replaces it in
    place) and fills in linear time, so thousands of shown plug-ins do not hold up start-up. The
    controller owns one and tells the engine what the lists hold after each rebuild; nothing listens to
    the lists themselves, since they change only in rebuild and rescanMidiMachines.
    @code
    KnownPluginLists lists (user);
    lists.rebuild();
    lists.scanMidiMachines (lists.getList (KnownPluginLists::midiMachinePlugins));
    @endcode
    Message thread only.
*/
class KnownPluginLists : public PluginKinds
{
public:
    /** user gives the folders, the settings and the log. */
    explicit KnownPluginLists (UserFolder& user);

    //==============================================================================
    /** The list of a kind; any other kind gives the instruments. */
    OrderedPlugins& getList (int kind);
    /** Every description of every list, in list order. */
    juce::Array<juce::PluginDescription> getAllDescriptions() const;

    /** Rebuilds the lists (the MIDI Machines' emptied) from the built-ins, the shown plug-ins and the
        impulse folders. */
    void rebuild();
    /** Adds one description per script directly in the "MidiMachine" folder. */
    void scanMidiMachines (OrderedPlugins& list);
    /** Clears the MIDI Machine list and scans again. */
    void rescanMidiMachines();
    void scanCabinets (OrderedPlugins& list);
    void scanReverbs (OrderedPlugins& list);

    void setCabinetFolder (const juce::String& path);
    void setReverbFolder (const juce::String& path);
    /** The impulse folder set for "Cabinet" or "Reverb" (none when its setting is not an absolute path). */
    juce::Array<juce::File> getImpulseFolders (const juce::String& category);

    //==============================================================================
    /** Writes every built-in script that is missing from folder; the names of those that could not be
        written. */
    static juce::StringArray writeMidiMachineTemplates (const juce::File& folder);
    /** Writes one script (UTF-8 and a terminating zero) when its file is missing. */
    static bool writeLuaTemplate (const juce::File& folder, const juce::String& name, const char* text, size_t size);

    /** Most impulse files one folder adds, and most folder entries a scan looks at (a folder of "/"
        must not hold up start-up). */
    static constexpr int maxImpulseFiles = 100;
    static constexpr int maxImpulseScanEntries = 20000;

private:
    void addBuiltInPlugins();
    void scanImpulseFolder (OrderedPlugins& list, const char* settingKey, int kind, const char* logText);

    UserFolder& user;
    OrderedPlugins lists[numPluginKinds];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnownPluginLists)
};

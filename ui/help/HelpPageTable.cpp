/*
 * Holds the wording of the help pages and turns it into the table that the help window reads its
 * pages from. Two values live for the whole program: the product info and the table built from it.
 * updateHelpProductInfo looks for a provider among the components and, when its info differs,
 * hands it to setHelpProductInfo, which stores it and rebuilds the table. The edition and the web
 * address are worked into the texts at that build, while the product and instrument words stay as
 * placeholders until getShownHelpPage fills them into a copy. A table asked for before any info
 * was set is built on demand from the default info.
 */
#include "ui/help/HelpPageTable.h"

#include "ui/resources/Edition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace
{
/** A page as written: its title, its common text and, for the few pages whose wording differs in the
    bass edition, that edition's text. */
struct PageSource
{
    // The last argument may be left out, so a row with one wording for both editions needs only
    // three values. The title stays a bare pointer and must outlive the row, which the string
    // literals in writePages do.
    PageSource (HelpPageId pageId, const char* pageTitle, juce::String common, juce::String bass = {})
        : id (pageId)
        , title (pageTitle)
        , text (std::move (common))
        , bassText (std::move (bass))
    {
    }

    // Key of the page in the finished table. Two rows with one id would end as a single entry, the
    // later row replacing the earlier.
    HelpPageId id;
    // Points at a literal and is turned into a string only when makeHelpPageTable copies it into
    // the page.
    const char* title;
    // Still carries its %product% and %instrument% marks; a web address, where there is one, is
    // already written out.
    juce::String text;
    // Empty means that the bass edition shows the common text too.
    juce::String bassText;
};

/** How the cards of the pages that do not stand beside their control stand. */
struct CardLayoutRow
{
    // Matched against the id of each page while the table is built; the order of the rows does not
    // matter as long as an id stands here once.
    HelpPageId id;
    // Replaces the placement that a fresh HelpPage starts with.
    HelpCardPlacement placement;
    // Name of the picture to go with the text, or "" for a card without one.
    const char* picture;
};

// Pages without a row here keep the placement and picture a default HelpPage has. To change how a
// page's card stands, add or edit its row; the page's text in writePages is not involved.
constexpr CardLayoutRow cardLayouts[] = {
    {introductionHelp, HelpCardPlacement::centred, ""},
    {standaloneHelp, HelpCardPlacement::centred, ""},
    {standaloneWithWorkstationHelp, HelpCardPlacement::centred, ""},
    {pluginInWorkstationHelp, HelpCardPlacement::centred, ""},
    {standaloneWithBundledHostHelp, HelpCardPlacement::centred, "flow_garageband"},
    {trackingIssuesHelp, HelpCardPlacement::centred, ""},
    // The patch strip lies at the top of the page, with room below for a long text.
    {patchHelp, HelpCardPlacement::belowTarget, ""},
};

// Joins the parts with an empty line between them and none at the ends: {"a", "b"} becomes
// "a\n\nb", and a single part comes back unchanged.
juce::String paragraphs (std::initializer_list<juce::String> parts)
{
    // StringArray takes a pointer and an int count, hence the cast of the list's size. It copies
    // the strings, so nothing refers to the list after the return.
    return juce::StringArray (parts.begin(), (int) parts.size()).joinIntoString ("\n\n");
}

/** The sentence that sends the user to a page of the maker's site. */
juce::String seeWebPage (const HelpProductInfo& info, const char* path)
{
    // The path brings its own leading slash, as in "/daw", and nothing is put between it and the
    // address. The address is written in directly instead of through a placeholder, so a new
    // address reaches the pages only when the table is built again.
    return "Please see " + info.serverAddress + path + " for more info.";
}

// Writes all pages afresh on each call, with both wordings of a page side by side;
// makeHelpPageTable picks one. Only the web address is taken from info here, so the product and
// instrument words must be written as placeholders in the texts.
std::vector<PageSource> writePages (const HelpProductInfo& info)
{
    // Takes the edition as a flag instead of reading info.edition, because the tracking page's row
    // needs both versions at once. It holds info by reference and is called only inside this
    // function, while info is still there.
    const auto trackingChecklist = [&info] (bool bass)
    {
        // The first entry is the lead-in, and the numbers are typed into the points themselves.
        // Adding, moving or removing a point means renumbering the ones after it in both branches
        // below.
        juce::StringArray points;
        points.add ("If %product% does not track your playing well, check these points first:");
        points.add ("1. No yellow warning icon may show beside the audio device or the CPU meter. A warning there "
                    "means dropped audio, and dropped audio means missed or wrong notes.");
        points.add ("2. %product% needs a clean, dry signal. Set the amp/effect output to \"Direct\" and try again: "
                    "distortion, chorus or delay before the input confuse the recognition.");
        points.add ("3. Play on the bridge pickup with the tone control fully open, and keep the input level "
                    "below clipping (the input meter must never reach the end of its scale).");
        // Points 1 to 3 are shared. The bass list puts tuning at 4, which moves the request for
        // feedback to 5, and adds the one-note limit as 6; the other list ends with the feedback
        // at 4.
        if (bass)
        {
            points.add ("4. Tune your %instrument% before you play: the recognition expects standard tuning "
                        "unless you changed it on the Tuning setting.");
            points.add ("5. Tell us how it goes. Your feedback on what tracks well and what does not shapes the "
                        "next updates.");
            points.add ("6. Remember its monophonic for now - you can only have one note sounding at any time.");
        }
        else
        {
            points.add ("4. Tell us how it goes. Your feedback on what tracks well and what does not shapes the "
                        "next updates.");
        }
        // Points are parted by single line breaks so that they read as one list, and an empty line
        // sets off the sentence with the web address.
        return points.joinIntoString ("\n") + "\n\n" + seeWebPage (info, "/tracking");
    };

    // Each row gives id, title, common text and, for the introduction and the tracking page alone,
    // a bass text. Row order has no effect on lookup, as the table is keyed by id. A new page
    // needs a row here and must be counted in numHelpPages, or the assertion in makeHelpPageTable
    // fires; the rows marked as not used count as well. Write placeholders exactly as
    // fillHelpPlaceholders spells them, since any other spelling is shown to the user as typed.
    return {
        {introductionHelp, "Introduction",
         paragraphs ({"%product% turns ANY %instrument% into a true polyphonic MIDI guitar, with latency and accuracy "
                      "comparable to expensive and inconvenient hardware MIDI guitar solutions.",
                      "Thus, you can now play thousands of virtual instruments, synths or samplers using your "
                      "%instrument% or integrate your %instrument% as a MIDI controller into most digital audio "
                      "workstations -  with no special hardware requirements!",
                      "%product% also hosts virtual amp simulations and effects which can be layered with MIDI "
                      "instruments and opens up for a new dimension of %instrument% tone.",
                      "Please spend 10 minutes to go through this interactive guide to learn more about it.",
                      "You can navigate by pressing the left/right arrow keys on your keyboard."}),
         paragraphs ({"%product% turns your %instrument% into a MIDI %instrument% without any special pickups or "
                      "hardware requirements. This very early BETA version of Brevanta's bass tracking technology is "
                      "currently limited to monophonic tracking. Tracking will be improved in future updates, "
                      "including its polyphonic abilities, but it is too early to make any bold promises about how it "
                      "will perform.",
                      "Connect your %instrument% to your computer using a %instrument% interface, tune it and select "
                      "backmost pickup. Adjust the recognition sensitivity to fit your setup and you are ready to "
                      "play."})},
        {standaloneHelp, "Standalone",
         paragraphs ({"On its own, %product% is a complete rig: your %instrument% goes in through the audio "
                      "interface, %product% recognises the notes and plays them on the instruments it hosts, "
                      "layered with the amp and effects you pick.",
                      "Choose the audio device on the Setup page, load an instrument in the output stack and play. "
                      "Nothing else is needed."})},
        {standaloneWithWorkstationHelp, "Standalone with Digital Audio Workstation",
         paragraphs ({"%product% can run beside a digital audio workstation and send it the notes you play. It "
                      "opens a MIDI output port of its own, named after the program, which every ALSA or JACK MIDI "
                      "application on this computer can connect to.",
                      "Pick %product%'s own port as the MIDI output, then choose it as the MIDI input of an "
                      "instrument track in your workstation. Let %product% use the audio device directly (ALSA) or "
                      "share it with the workstation through JACK."})},
        {pluginInWorkstationHelp, "Plugin to Digital Audio Workstation",
         paragraphs ({"Inside a digital audio workstation, %product% sits on the track that records your "
                      "%instrument%. The host feeds it the audio, and %product% hands the host the MIDI notes it "
                      "recognises, to drive any instrument track you route them to.",
                      "Keep the host's buffer small: the recognition waits for each buffer before it can answer.",
                      seeWebPage (info, "/daw")})},
        {standaloneWithBundledHostHelp, "Standalone with GarageBand",
         paragraphs ({"GarageBand runs on other systems only. On Linux the same flow works with any workstation "
                      "that takes MIDI from another program: %product% listens to your %instrument%, and its own "
                      "MIDI output port plays the workstation's instruments, as the picture below shows."})},
        {trackingIssuesHelp, "Tracking Issues", trackingChecklist (false), trackingChecklist (true)},
        {setupHelp, "Setup",
         paragraphs ({"The Setup page connects %product% to your hardware: the audio device your %instrument% "
                      "plays into, the channels it uses, and the sample rate and buffer size the device runs at.",
                      "Set it up once; %product% remembers it for the next start."})},
        {midiStackHelp, "The MIDI stack",
         paragraphs ({"The MIDI stack turns what %product% hears into MIDI: recognition, the patch, pitch and "
                      "velocity handling, and the MIDI Machines that reshape the notes.",
                      "Each section of the stack works on the notes the section above it hands down."})},
        {outputStackHelp, "The output stack",
         paragraphs ({"The output stack makes the sound: the instruments that play the recognised notes, the amp, "
                      "cabinet and effects that shape your dry %instrument%, and the master reverb over both.",
                      "%product% hosts LV2, LADSPA and VST3 plug-ins found on this computer.",
                      seeWebPage (info, "/plugins")})},
        {audioDeviceHelp, "Audio Device",
         paragraphs ({"The audio interface your %instrument% is plugged into. %product% lists the devices that ALSA "
                      "offers and, when a JACK server runs, the JACK system.",
                      "Use a device that has a proper %instrument% input; a laptop's microphone input adds noise "
                      "and latency."})},
        {audioChannelsHelp, "Audio Channels",
         paragraphs ({"The input channel that carries your %instrument% and the output channels %product% plays on. "
                      "Only one input channel is recognised, so choose the one your cable is in."})},
        {sampleRateHelp, "Sample Rate",
         paragraphs ({"The number of samples per second the device runs at. 44100 or 48000 is right for almost "
                      "every setup; higher rates cost processing time and do not improve the recognition."})},
        {bufferSizeHelp, "Buffer size",
         paragraphs ({"The number of samples the device hands over at a time. A smaller buffer means less latency "
                      "between your playing and the sound; if you hear clicks or the CPU meter warns, raise it one "
                      "step."})},
        {midiInputsHelp, "MIDI Inputs",
         paragraphs ({"MIDI controllers whose messages %product% takes in: a pedal board for program changes, or "
                      "knobs and sliders for MIDI Learn. Enable the ports you want %product% to listen to."})},
        {instanceNameHelp, "Instance name",
         paragraphs ({"The name of this %product% instance. It names the instance's own MIDI output port, so "
                      "several instances can be told apart in the workstation."})},
        {hostHelp, "Host",
         paragraphs ({"The host that runs %product% and delivers its audio. The host sets the sample rate and the "
                      "buffer size, so change them in the host's own settings."})},
        {inputChannelsHelp, "Input channels",
         paragraphs ({"The host's input channel that carries your %instrument%. Pick the channel the %instrument% "
                      "track records from."})},
        {audioSystemHelp, "Audio System",
         paragraphs ({"The audio system %product% opens its device through: ALSA talks to the hardware directly, "
                      "JACK shares the device with other audio programs. Choose JACK when a workstation or another "
                      "audio program must run at the same time."})},
        {noiseGateHelp, "Noise Gate",
         "Set this as low as possible while keeping quiet when not playing. For legato playing and optimal left "
         "hand articulation (pull-offs, hammer-ons, etc.) set it low. This is a logarithmic dB scale, so at higher "
         "levels one step will make a big difference."},
        {sensitivityHelp, "Sensitivity",
         paragraphs ({"How readily %product% accepts a sound as a note. Raise it when soft notes go missing; lower "
                      "it when notes appear that you did not play."})},
        {tuningHelp, "Tuning",
         paragraphs ({"The tuning of your %instrument%'s strings: standard tuning, or the lowest string dropped to "
                      "D# or D. It tells the recognition where your lowest note lies.",
                      "In this BETA version the tuning cannot be changed: the list shows the patch's tuning."})},
        {noteButtonsHelp, "Note Buttons",
         paragraphs ({"Click a note button to hear the selected instrument play that note without touching your "
                      "%instrument%: a quick check that the output stack makes sound."})},
        {visualisationsHelp, "Visualisations",
         paragraphs ({"The views show what %product% hears and recognises: the waveform of the input and the notes "
                      "found in it. Use them to check the input level and to see how clean your playing tracks."})},
        {patchHelp, "Patch",
         paragraphs ({"Patches are a convenient way to load and save entire setups. A patch is the state of "
                      "everything: Instruments, Amps/Cabinet/Effects, MIDI Machines, etc. - everything that composes "
                      "your sound. Every part of the patch is described in the following pages.",
                      "You can easily switch between different patches using the dropdown or use a hardware MIDI "
                      "controller (such as a pedal floorboard) with MIDI Program Change. If you prefix your patch "
                      "name with a number the patch will be loaded upon MIDI Program Change messages with that "
                      "number (i.e. if you rename a patch \"004 my cello patch\", your cello patch will load when you "
                      "fire program change 4 on your floorboard).",
                      "The MIDI Learn button allows you to assign a MIDI control (like a knob or slider on a MIDI "
                      "controller) to any setting for live control."})},
        {recognitionTypeHelp, "Recognition Type",
         paragraphs ({"How %product% listens: polyphonic recognition follows chords, monophonic recognition follows "
                      "one note at a time and answers faster. Pick monophonic for lead lines and bass parts."})},
        {multiChannelMidiHelp, "Multi-channel MIDI",
         "%product% operates by default only on MIDI Channel 1. A limitation in the MIDI standard (and hence "
         "inherit in all synths) is that one channel only allow one pitch bend and thus %product% will only bend "
         "when one note is sounding. You can use Multi-channel MIDI (sometimes called MIDI MONO) mode to split "
         "each note to its own channel and have 'poly bends' but BEWARE: many synths only listen on channel 1 so "
         "in these cases you must load 6 synth instances in your DAW and setup proper routing."},
        {sustainPedalHelp, "Sustain Pedal",
         paragraphs ({"What a sustain pedal (MIDI controller 64) on your MIDI input does. \"Defined by "
                      "instrument\" hands the pedal to the instrument. \"Stack\" holds the recognised notes until "
                      "you release the pedal, as a piano's sustain does. \"Hold and Switch to Guitar Amp\" holds the "
                      "notes sounding when you press it and plays no new ones until you release it, so a synth pad "
                      "rings behind your lead through the amp."})},
        {midiLearnHelp, "MIDI Learn",
         paragraphs ({"Click MIDI Learn, then a setting, then move a knob, slider or pedal on your MIDI controller: "
                      "the control now drives that setting. Click the setting again while learning to forget the "
                      "assignment."})},
        {pitchBendHelp, "Pitch Bend",
         paragraphs ({"Sends your bends and vibrato as MIDI pitch bend, so the instrument follows the %instrument% "
                      "between the notes. Set the range to the bend range of the instrument you play."})},
        {pitchShiftHelp, "Pitch Shift",
         paragraphs ({"Moves every recognised note up or down by a number of semitones, to play an instrument in "
                      "another register than your %instrument%."})},
        {midiMachineHelp, "MIDI Machine",
         paragraphs ({"MIDI Machines are small scripts that reshape the notes before they reach the instruments: "
                      "arpeggiators, harmonizers, scale filters and more. Stack several; each works on the output "
                      "of the one above it."})},
        {pitchVelocityHelp, "Pitch Velocity",
         paragraphs ({"Makes higher notes louder or softer, to balance an instrument whose upper notes stand out "
                      "too much or too little."})},
        {velocityToneHelp, "Velocity Tone",
         paragraphs ({"Weighs the velocity by pitch. In the middle every note keeps its velocity; turned up, the "
                      "lower notes play softer; turned down, the higher notes play softer. Your %instrument%'s tone "
                      "knob can do a similar job, although it may affect the tracking."})},
        {velocityGainHelp, "Velocity Gain",
         paragraphs ({"Scales every velocity up or down. Raise it when the instruments sound too quiet for the "
                      "strength of your playing."})},
        {velocityCurveHelp, "Velocity Curve",
         paragraphs ({"Shapes how the strength of your playing maps to MIDI velocity. The graph shows the "
                      "velocities that are really sent for each input level."})},
        {outputRouteHelp, "Output Route",
         paragraphs ({"Where the recognised MIDI goes: to the instruments %product% hosts, to a MIDI port (the "
                      "program's own output port or any ALSA or JACK MIDI device), or both."})},
        {unusedHelp36, "Not used", "Not used in application"},
        {unusedHelp37, "Not used", "Not used in application"},
        {panicHelp, "Panic",
         paragraphs ({"Stops every sounding note at once. Use it when a note hangs after a MIDI connection dropped "
                      "or a setting changed while you played."})},
        {instrumentGainHelp, "Instrument Gain",
         paragraphs ({"The level of the instruments in the mix. Balance it against the effect gain so the MIDI "
                      "sound and your %instrument% sit well together."})},
        {instrumentsHelp, "Instruments",
         paragraphs ({"The instrument that plays the recognised notes: a built-in one or any LV2, LADSPA or VST3 "
                      "instrument on this computer.",
                      "Program changes from your MIDI controller select patches, not the instrument's programs (see "
                      "the Patch page)."})},
        {guitarizerHelp, "Guitarizer",
         paragraphs ({"Adds the small imperfections of a real %instrument% to the instrument sound: slight timing "
                      "and pitch spread between the notes of a chord."})},
        {effectGainHelp, "Effect Gain",
         paragraphs ({"The level of your dry %instrument% through the amp, cabinet and effects. Turn it down to hear "
                      "only the instruments."})},
        {effectsHelp, "Effects",
         paragraphs ({"The amp simulation or effect your dry %instrument% runs through: a built-in one or any LV2, "
                      "LADSPA or VST3 effect on this computer.",
                      "Program changes from your MIDI controller select patches, not the effect's programs (see the "
                      "Patch page)."})},
        {cabinetHelp, "Cabinet",
         paragraphs ({"A speaker cabinet after the amp, as an impulse response. Load one of the built-in cabinets or "
                      "a WAV impulse file of your own."})},
        {resetSetupHelp, "Reset Setup",
         paragraphs ({"Returns every setting of the current patch to the start values. Your saved patches are not "
                      "touched."})},
        {instrumentSettingsHelp, "Instruments",
         paragraphs ({"The instrument that plays the recognised notes: a built-in one or any LV2, LADSPA or VST3 "
                      "instrument on this computer."})},
        {effectSettingsHelp, "Effects",
         paragraphs ({"The amp simulation or effect your dry %instrument% runs through: a built-in one or any LV2, "
                      "LADSPA or VST3 effect on this computer."})},
        {outputSettingsHelp, "Output Settings",
         paragraphs ({"The levels and routing of what %product% plays: instruments, effects and reverb, and where "
                      "their sound goes."})},
        {masterReverbHelp, "Master Reverb",
         paragraphs ({"A reverb over the whole output, instruments and %instrument% alike, to put them in one "
                      "room."})},
        {masterSensitivityHelp, "Master Sensitivity",
         paragraphs ({"One control over every sensitivity of the recognition. Use it for quick changes; the single "
                      "settings keep their balance."})},
        {pitchSensitivityHelp, "Pitch Sensitivity",
         paragraphs ({"How far a note may drift from its pitch before %product% hears a new note. Raise it for "
                      "wide vibrato and bends."})},
        {pluginCategoriesHelp, "Plugin Categories",
         paragraphs ({"The kinds of plug-ins %product% found on this computer: instruments and effects, in the LV2, "
                      "LADSPA and VST3 formats. Pick a category to see its plug-ins.",
                      seeWebPage (info, "/plugins")})},
        {pluginListHelp, "Plugin List",
         paragraphs ({"The plug-ins of the selected category. Double-click one to show or hide it in the lists you "
                      "choose instruments and effects from; scan again after you installed new plug-ins."})},
        {pluginOptionsHelp, "Options",
         paragraphs ({"Where %product% looks for plug-ins and how it scans them. Each plug-in is tried in a separate "
                      "process, so a broken one cannot take %product% down."})},
        {userInterfaceHelp, "User Interface",
         paragraphs ({"The controls the selected MIDI Machine shows: the knobs and switches its script declares. "
                      "They are saved with the patch."})},
        {scriptHelp, "Script",
         paragraphs ({"The Lua script of the selected MIDI Machine. It receives every note and can change, add or "
                      "drop notes before they are played."})},
        {scriptApplyHelp, "Apply",
         paragraphs ({"Runs the edited script. If it has an error, the console names the line and the notes pass "
                      "through unchanged."})},
        {scriptPanicHelp, "Panic",
         paragraphs ({"Stops every note the script left sounding, for example after an error in a note-off "
                      "handler."})},
        {newScriptHelp, "New",
         paragraphs ({"Makes a new MIDI Machine script from a short template, in your own folder."})},
        {renameScriptHelp, "Rename",
         paragraphs ({"Gives the selected script a new name. The built-in scripts cannot be renamed."})},
        {deleteScriptHelp, "Delete",
         paragraphs ({"Deletes the selected script from your folder, after you confirm. The built-in scripts cannot "
                      "be deleted."})},
        {scriptEditorHelp, "Script Editor",
         paragraphs ({"Here you write and test your own MIDI Machines. Scripts are plain Lua; the built-in ones are "
                      "good examples to start from."})},
        {machineSelectorHelp, "MIDI Machine Selector",
         paragraphs ({"The scripts you can edit: the built-in MIDI Machines and the ones in your own folder. Pick "
                      "one to open it in the editor."})},
        {consoleHelp, "Console",
         paragraphs ({"What the script prints, and its errors with their line numbers. Print from your script to "
                      "follow what it does."})},
        {keyboardHelp, "Keyboard",
         paragraphs ({"Play notes into the script with the mouse, without your %instrument%, to test it while you "
                      "edit."})},
    };
}

// A static inside the function is made at the first call, so code that runs during program start
// can use it whatever the order of initialisation. Change it through setHelpProductInfo: writing
// to it directly would leave the table with the old edition's texts and the old address. Reads and
// writes take no lock, so callers have to stay on one thread.
HelpProductInfo& productInfo()
{
    // Keeps its default values until setHelpProductInfo is first called.
    static HelpProductInfo info;
    return info;
}

// Decides whether updateHelpProductInfo rebuilds the table. A field that is not compared here can
// change without the help noticing, so a field added to HelpProductInfo that matters to the pages
// belongs in this comparison too.
bool operator== (const HelpProductInfo& a, const HelpProductInfo& b)
{
    return a.productName == b.productName && a.instrumentWord == b.instrumentWord && a.edition == b.edition &&
           a.serverAddress == b.serverAddress;
}

// Empty until the first build, which is how getHelpPageTable tells a table not yet made from one
// that exists. Like the product info, it is made at the first call and shared without a lock.
std::optional<HelpPageTable>& programTable()
{
    static std::optional<HelpPageTable> table;
    return table;
}
} // namespace

// Rebuilds the table every time, even for equal info; updateHelpProductInfo does the comparing.
// The old pages are replaced, so do not keep references to entries of the table across this call.
void setHelpProductInfo (const HelpProductInfo& info)
{
    // Must come before the build, because buildHelpPageTable reads the stored info and not the
    // argument. The other way round, the table would lag one change behind.
    productInfo() = info;
    buildHelpPageTable();
}

// The reference is to the stored info itself, so its contents change with the next
// setHelpProductInfo. Copy it to keep the present values.
const HelpProductInfo& getHelpProductInfo()
{
    return productInfo();
}

// Searches from the nearest place outwards: the component itself, then its parents, then the main
// component of its top-level window. The first provider found wins. With none, or with a null
// content, the product info and the table stay as they were.
void updateHelpProductInfo (juce::Component* content)
{
    // A null content has no parents or window to search, and the calls below would go through the
    // null pointer.
    if (content == nullptr)
        return;
    // The component has to be tested on its own, because findParentComponentOfClass starts at its
    // parent and would pass it over.
    auto* provider = dynamic_cast<HelpProductInfoProvider*> (content);
    if (provider == nullptr)
        provider = content->findParentComponentOfClass<HelpProductInfoProvider>();
    // Reached when no provider lies on the way up, for example when content is the window itself
    // and the provider is the component inside it.
    if (provider == nullptr)
    {
        // For a component without a parent this is the component itself, so top is not null here.
        auto* top = content->getTopLevelComponent();
        auto* window = dynamic_cast<juce::ResizableWindow*> (top);
        // A ResizableWindow can have other children, such as its title bar buttons, so it is asked
        // for its content component instead of its first child. Any other top component is judged
        // by child 0. Either call can give null, and the cast then gives null as well, which the
        // next test catches.
        provider = dynamic_cast<HelpProductInfoProvider*> (window != nullptr ? window->getContentComponent()
                                                                             : top->getChildComponent (0));
    }
    if (provider == nullptr)
        return;
    // Kept as a local value, so that the info compared below is the same one that is stored.
    const auto info = provider->getHelpProductInfo();
    // Skips the rebuild when nothing changed, so calling this each time help is opened costs a
    // search and a comparison instead of writing every page again. Info equal to the defaults
    // leaves the table unbuilt, and getHelpPageTable then makes it at first use.
    if (! (info == productInfo()))
        setHelpProductInfo (info);
}

// Works from info alone and leaves the stored product info and the program's table untouched, so a
// table for another edition can be made beside the one in use. The texts it returns still contain
// their placeholders.
HelpPageTable makeHelpPageTable (const HelpProductInfo& info)
{
    HelpPageTable table;
    // The loop keeps the returned list alive until it ends, so the references taken from page
    // inside the body stay good.
    for (auto& page : writePages (info))
    {
        // The bass text needs both conditions: in the bass edition the tracking page gets its
        // six-point list, while the setup page, which has no bass text, falls back to the common
        // one. In any other edition the common text is taken even where a bass text exists. Both
        // choices are strings held by page, so the reference does not outlive its text.
        const auto& text = (info.edition == bassEdition && page.bassText.isNotEmpty()) ? page.bassText : page.text;
        // Adds the entry if the id is new, otherwise gives the existing one.
        auto& entry = table[page.id];
        // Starts from the defaults, so that no placement or picture set for an earlier row with
        // the same id is carried over.
        entry = HelpPage();
        entry.id = page.id;
        entry.title = page.title;
        entry.text = text;
        // Most pages match no row and keep the defaults. The loop runs to the end, so with two
        // rows for one id the last would count. For patchHelp it sets belowTarget and an empty
        // picture name.
        for (const auto& layout : cardLayouts)
            if (layout.id == page.id)
            {
                entry.placement = layout.placement;
                entry.picture = layout.picture;
            }
    }
    // Checked in debug builds: a forgotten row or an id used twice makes the table smaller than
    // numHelpPages. It compares the number of entries only and does not say which page is missing.
    jassert (table.size() == (size_t) numHelpPages);
    return table;
}

// The one place that fills the program's table, used both for the first build and after a change
// of product info. Building again replaces every page.
void buildHelpPageTable()
{
    programTable() = makeHelpPageTable (productInfo());
}

// Builds the table at the first call if setHelpProductInfo has not done so already. The texts come
// back with their placeholders in them, so use getShownHelpPage for anything the user is to read.
const HelpPageTable& getHelpPageTable()
{
    if (! programTable().has_value())
        buildHelpPageTable();
    // The optional has a value by now, either from before or from the build just above.
    return *programTable();
}

// Gives a page ready for display as a copy of its own, which the caller can keep after the table
// is rebuilt. An id without a page is not an error.
HelpPage getShownHelpPage (HelpPageId id)
{
    const auto& table = getHelpPageTable();
    const auto found = table.find (id);
    // find is used instead of the subscript because the table is const here, and because an
    // unknown id must not add an entry.
    if (found == table.end())
    {
        // A default page that still carries the id asked for, so the caller gets something it can
        // show without checking first. This also covers the -1 that HelpComponent reports when it
        // has no pages.
        HelpPage none;
        none.id = id;
        return none;
    }
    // The words are those in force at the moment of showing. Only the edition and the web address
    // date from when the table was built, and setHelpProductInfo renews both together.
    const auto& info = productInfo();
    // Copied before filling, so the table keeps its placeholders and can be filled again later
    // with other words.
    auto shown = found->second;
    shown.title = fillHelpPlaceholders (shown.title, info);
    shown.text = fillHelpPlaceholders (shown.text, info);
    return shown;
}

// Replaces every occurrence, and text without placeholders comes back unchanged. The product name
// goes in first, so a placeholder inside that name would be filled by the steps after it.
juce::String fillHelpPlaceholders (const juce::String& text, const HelpProductInfo& info)
{
    // replace heeds upper and lower case by default, which keeps the two instrument marks apart.
    // With the instrument word "Guitar", "%instrument%" becomes "guitar" for use within a sentence
    // and "%Instrument%" becomes "Guitar", the word as it was given.
    return text.replace ("%product%", info.productName)
        .replace ("%instrument%", info.instrumentWord.toLowerCase())
        .replace ("%Instrument%", info.instrumentWord);
}

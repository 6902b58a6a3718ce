#pragma once

#include "engine/plugins/scripting/CadenzorAPI.h"
#include "engine/plugins/scripting/DelayedMidiQueue.h"
#include "engine/plugins/scripting/LuaSandbox.h"
#include "engine/queues/PrintLineFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

/** Binds one MIDI Machine script to the program.

    It owns a sandboxed Lua state (LuaSandbox), registers the functions a script may call (Print, Note,
    Bend, Control, Harmonic, Text, Knob, List, File, Include), runs the script text once, keeps the
    callbacks the script defined at that moment and delivers events to them (CadenzorAPI). MIDI a
    script sends goes into the output of the event being delivered, or into the delayed-message queue
    released by the frame call; printed lines and errors wait in a queue of five lines for the script
    editor (popPrintLine); controls declared in OnStart go to the listeners.

    The frame, note, bend and control calls, the file-loaded call, the global accessors and the print
    queue are serialised by one mutex, so the audio thread and the message thread can share a binding.

    A callback that runs past its instruction budget or its time limit (on the audio thread: the rest of
    its machine's share of the block, when that is less), or needs more memory than the cap, stops the
    script: a line saying so goes into the print queue, that call's output is discarded,
    and from then on every callback reports itself as missing (returns false), so the owning machine's
    default handling passes the MIDI through unchanged. An ordinary script error only ends that one
    call, which also reports itself as missing: its MIDI passes on unchanged and its output is dropped.
    The error is printed once for a run of failing calls of one callback; the run ends when a call of
    that callback succeeds.

    For the audio-thread calls to stay free of C++ allocations, every output buffer handed in must have
    room for outputBufferBytes more bytes (juce::MidiBuffer::ensureSize).
*/
class LuaAPI : public CadenzorAPI
{
public:
    /** Receives the controls a script declares in OnStart. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void addTextWidget (const std::string& text, int group) = 0;
        virtual void addKnob (const std::string& name, double min, double max, double step, int group) = 0;
        virtual void addList (const std::string& name, int group, const std::vector<std::string>& items) = 0;
        virtual void addFileWidget (const std::string& name, int group) = 0;
    };

    //==============================================================================
    /** The memory one script's state may hold. */
    static constexpr std::size_t memoryLimitBytes = 32 * 1024 * 1024;
    /** The instructions one callback on the audio thread may run (a few milliseconds). */
    static constexpr std::int64_t audioCallInstructionLimit = 1000000;
    /** The instructions the script text, OnStart, OnEnd, OnFileLoaded or an accessor may run. */
    static constexpr std::int64_t messageCallInstructionLimit = 20000000;
    /** The time one callback on the audio thread may run, in milliseconds, whatever it runs. */
    static constexpr double audioCallTimeLimitMs = 5.0;
    /** The part of each audio block that one MIDI Machine's callbacks may run in together (beginBlock):
        three machines in a row leave at least half of every block to the rest of the chain. */
    static constexpr double blockShare = 1.0 / 6.0;
    /** The least share a block gives, in milliseconds, up to a third of the block: one step of the
        collector takes up to 0.15 ms when the caches are cold, and with a busy block's calls it must fit
        with room to spare (a sixth of a 64-sample block at 44.1 kHz is only 0.242 ms). */
    static constexpr double smallestBlockShareMs = 0.5;

    /** The share of a block of blockMs milliseconds (0 for none) that one machine's callbacks may run. */
    static double shareOfBlock (double blockMs) noexcept;
    /** The time the script text (with everything it includes) or a message-thread callback may take. */
    static constexpr double messageCallTimeLimitMs = 1000.0;
    /** What one Include costs beyond its text: finding and reading a file. */
    static constexpr std::int64_t includeInstructionCost = 10000;
    /** The longest name of a control, text of a Text control or item of a List, in UTF-8 bytes. */
    static constexpr std::size_t maxControlTextBytes = 256;
    /** The most items one List may have. */
    static constexpr int maxListItems = 1024;
    /** The most controls one script may declare. */
    static constexpr int maxControls = 256;
    /** The largest script or included file that is read. */
    static constexpr std::int64_t maxScriptFileBytes = 1024 * 1024;
    /** The most messages one callback may send without a delay; later ones are dropped. */
    static constexpr int maxEventsPerCall = 1024;
    /** The bytes one call may add to an output buffer: its own messages plus every delayed one. */
    static constexpr std::size_t outputBufferBytes = (std::size_t) (maxEventsPerCall + DelayedMidiQueue::capacity) *
                                                     (sizeof (std::int32_t) + sizeof (std::uint16_t) + 3);
    /** Bins of the synthesis spectrum Harmonic writes: 44100 / 262144 Hz each, 0 to 22050 Hz. */
    static constexpr int spectrumSize = 131072;

    //==============================================================================
    /** Builds the binding and runs the script file, which must lie inside folder; on failure error
        receives the reason and no callback will ever run. Relative Include paths resolve inside folder. */
    LuaAPI (const juce::File& script, const juce::File& folder, juce::String& error);

    /** Releases the callbacks, then closes the state. */
    ~LuaAPI() override;

    /** Compiles text (as text, never as a binary chunk) and runs it in the script's state. On failure
        error receives the message, naming the chunk by the start of its text and the line. */
    bool runScript (const juce::String& text, juce::String& error);

    /** Adds a receiver of declared controls (not owned). */
    void addListener (Listener* listener);

    /** True once the script text ran without error: its callbacks are held. */
    bool isLoaded() const noexcept { return callbacks != nullptr; }

    /** True once a limit stopped the script; no callback runs any more. */
    bool isStopped() const noexcept { return stopped.load(); }

    /** How often the script's state has asked the system for memory so far. A callback's own tables and
        strings are Lua's allocations; everything else on the audio thread must not allocate, and this
        count tells the two apart. */
    std::uint64_t getLuaAllocationCount() const noexcept { return sandbox->getSystemAllocationCount(); }

    //==============================================================================
    /** The global's value when it is a number, else 0. */
    double getGlobalNumber (const juce::String& name);
    /** The global's value when it is a string, else the empty text. */
    juce::String getGlobalText (const juce::String& name);
    void setGlobalNumber (const juce::String& name, double value);
    void setGlobalText (const juce::String& name, const juce::String& text);

    /** Starts an audio block of blockMs milliseconds (audio thread): until the next one, the audio-thread
        callbacks together may run shareOfBlock of it, each still at most audioCallTimeLimitMs. A script
        that runs past its share is stopped. Without a block (0, or before the first) each callback has
        the whole audioCallTimeLimitMs. */
    void beginBlock (double blockMs) noexcept;

    /** How much of the block's share its audio-thread callbacks have run so far (the thread's own running
        time; 1 is the whole share); 0 without a block. */
    double getBlockShareUsed() const noexcept { return blockShareMs > 0.0 ? blockUsedMs / blockShareMs : 0.0; }

    /** Takes the oldest waiting printed or error line; false when none waits. Message thread. */
    bool popPrintLine (juce::String& out);

    /** Queues a line of the owning machine's own (a file its control could not read, a state it could not
        restore) with the script's printed lines, where the script editor shows them. Allocates nothing. */
    void addPrintLine (const char* utf8Text) noexcept;

    //==============================================================================
    bool callOnStart (double time, juce::String& description, juce::String& link) override;
    bool callOnEnd (double time) override;
    bool callOnFrame (double time, float framePeriodMs, const NoteTracker& notes,
                      juce::MidiBuffer& output) noexcept override;
    bool callOnNote (double time, int channel, int pitch, int velocity, juce::MidiBuffer& output) noexcept override;
    bool callOnBend (double time, int channel, double semitones, juce::MidiBuffer& output) noexcept override;
    bool callOnControl (double time, int channel, int controller, int value,
                        juce::MidiBuffer& output) noexcept override;
    bool callOnGenerateSound (double time, float* spectrum) noexcept override;
    bool callOnGenerateSoundWithValue (double time, int value, float* spectrum) noexcept override;
    bool callOnFileLoaded (const juce::String& name, const juce::StringArray& lines) override;

    //==============================================================================
    /** Adds a Gaussian line at frequencyHz, width widthCents, to a spectrum of spectrumSize bins. Adds
        nothing for a null spectrum, a frequency or width of 0 or less, or a value that is not finite. */
    static void addHarmonic (float* spectrum, double frequencyHz, double amplitude, double widthCents) noexcept;

    /** Resolves an Include path inside folder: relative, '/' between names, no empty, "." or ".."
        names, no hidden names, no backslash or control character, and the resolved file (every symbolic
        link on the way resolved) must lie inside the folder. */
    static bool resolveIncludePath (const juce::File& folder, const juce::String& path, juce::File& result,
                                    juce::String& error);

    /** Reads the lines of a file chosen for a script's File control: only a regular file that (every
        symbolic link on the way resolved) lies inside one of userFolders, and not above maxScriptFileBytes. */
    static bool readControlFile (const juce::File& file, const juce::Array<juce::File>& userFolders,
                                 juce::StringArray& lines, juce::String& error);

    /** Reads a script file inside folder as text: empty for a missing file; refused when it resolves
        outside the folder, is not a regular file, or is above maxScriptFileBytes. */
    static bool readScriptText (const juce::File& folder, const juce::File& file, juce::String& text,
                                juce::String& error);

private:
    //==============================================================================
    enum Callback
    {
        onStart,
        onEnd,
        onFrame,
        onNote,
        onBend,
        onControl,
        onFileLoaded,
        onGenerateSound,
        numCallbacks
    };

    struct CallbackInfo
    {
        const char* name;
        bool processesMidi; // runs on the audio thread, with the short budget
    };

    static const CallbackInfo callbackInfo[numCallbacks];
    static constexpr int notePoolSize = NoteTracker::maxNotes;

    /** Registry handles of the callbacks as the script text left them, and of the pooled note tables. */
    struct Callbacks
    {
        int functions[numCallbacks];
        bool isFunction[numCallbacks];
        int noteTables[notePoolSize];
    };

    template <typename PushArguments, typename AfterCall>
    bool deliver (Callback which, juce::MidiBuffer* output, PushArguments&& pushArguments,
                  AfterCall&& afterCall) noexcept;

    /** An audio-thread event (note, bend, control) with number arguments, under the mutex. */
    bool deliverEvent (Callback which, double time, juce::MidiBuffer& output,
                       std::initializer_list<double> arguments) noexcept;
    /** OnGenerateSound with Harmonic writing into spectrum for the length of the call. */
    bool deliverSound (double time, float* spectrum, std::initializer_list<double> arguments) noexcept;

    template <typename Function>
    void runAccessor (Function&& fn) noexcept;

    void registerFunctions (juce::String& error);
    void captureCallbacks (juce::String& error);
    void releaseCallbacks() noexcept;
    void fillNoteTable (lua_State* L, int handle, const FrameNote& note, float framePeriodMs);

    void pushPrintLine (const char* text, std::size_t length) noexcept;
    void pushPrintLine (const ScriptLine& line) noexcept;
    void describeStop (LuaSandbox::StopReason reason, ScriptLine& out) const noexcept;
    void stopScript (LuaSandbox::StopReason reason) noexcept;

    // What the script functions do with one message.
    void send (lua_State* L, const juce::MidiMessage& message, int delayArgument) noexcept;

    static LuaAPI& from (lua_State* L) noexcept;
    /** For Text, Knob, List and File: checks their text argument, then gives the binding when controls
        may be declared now (while OnStart runs), else null. */
    static LuaAPI* declarer (lua_State* L, int textArgument);
    /** Counts one more control holding textBytes of names and items against the control cap and the
        script's memory; raises an error (or the stop) when it does not fit. */
    void holdControl (lua_State* L, std::size_t textBytes);
    static int luaPrint (lua_State* L);
    static int luaNote (lua_State* L);
    static int luaBend (lua_State* L);
    static int luaControl (lua_State* L);
    static int luaHarmonic (lua_State* L);
    static int luaText (lua_State* L);
    static int luaKnob (lua_State* L);
    static int luaList (lua_State* L);
    static int luaFile (lua_State* L);
    static int luaInclude (lua_State* L);

    //==============================================================================
    std::unique_ptr<LuaSandbox> sandbox;
    juce::File folder;
    juce::MidiBuffer* currentOutput = nullptr;
    DelayedMidiQueue scheduled;
    // Six slots, five waiting lines. The binding's mutex is held around every push and pop, so a push
    // into a full queue can drop the oldest line itself without racing the reader; the fixed-size
    // lines keep pushes from the audio thread free of allocation.
    PrintLineFifo printLines;
    double currentTime = 0.0;
    std::unique_ptr<Callbacks> callbacks;
    juce::CriticalSection mutex;
    juce::Array<Listener*> listeners;
    float* synthesisSpectrum = nullptr;
    // Lua's own tostring, which Print follows without calling it while the script has not replaced it.
    lua_CFunction luasOwnToString = nullptr;

    // A call's own messages, kept apart until the call has ended without being stopped.
    juce::MidiBuffer callOutput;
    const char* runningName = "the script";
    bool declaringControls = false; // only while OnStart runs
    bool processingMidi = false;    // an audio-thread callback runs: no file reading
    int eventsThisCall = 0;
    bool reportedFullOutput = false;
    bool reportedFullSchedule = false;
    std::atomic<bool> stopped{false};
    // The audio block under way (beginBlock): its length, the share the callbacks may use and what they
    // have used of it; and whether the running call's time limit is what was left of the share.
    double blockLengthMs = 0.0;
    double blockShareMs = 0.0;
    double blockUsedMs = 0.0;
    bool limitedByBlockShare = false;
    // Per callback: whether its last call failed, so a run of failures prints one line.
    bool failing[numCallbacks] = {};
    int numControls = 0;
    // Every file run in this load (the script first), so none runs twice.
    juce::StringArray includedFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaAPI)
};

#pragma once

#include "engine/plugins/effects/ConvolverEffect.h"
#include "engine/plugins/effects/DirectEffect.h"

#include <array>
#include <functional>
#include <memory>

/** The built-in effects that the effect, cabinet and reverb slots offer, and the way back from a
    plug-in description to the effect that gave it.

    An effect's description (Effect::fillInPluginDescription) is what the plug-in lists and the
    patches keep; createFromDescription makes the same effect again. The built-in cabinets and room
    cache their generated impulses in the folders "Cabinets" and "Reverbs", which the caller supplies
    (the engine's sub-folders of those names):

    @code
    const auto subFolder = [&] (const juce::String& name) { return engine.getSubFolder (name); };

    if (auto effect = BuiltInEffects::createFromDescription (description, subFolder))
        effect->prepareForDevice (sampleRate, blockSize); // control side, before its first block
    @endcode
*/
class BuiltInEffects
{
public:
    /** Gives the folder of a name ("Cabinets" or "Reverbs") in which built-in impulses are cached. */
    using SubFolderLookup = std::function<juce::File (const juce::String& folderName)>;

    /** A built-in cabinet or room as the lists of choices offer it. */
    struct ImpulseChoice
    {
        const char* name;
        int kind;
        juce::int64 seed;
    };

    /** "Cabinet 1" to "Cabinet 4" (kind 1) and "Room 1" (kind 100), in the order the lists show them. */
    static const std::array<ImpulseChoice, 5>& getImpulseChoices() noexcept;

    /** The folder in which a kind's built-in impulses are cached: "Cabinets" for kind 1, "Reverbs"
        for kind 100, an empty string for any other kind. */
    static juce::String getFolderNameForKind (int kind);

    /** The effect of a built-in cabinet or room, its impulse found or generated in its kind's folder. */
    static std::unique_ptr<ConvolverEffect> createImpulseChoice (const ImpulseChoice& choice,
                                                                 const SubFolderLookup& getSubFolder);

    /** The built-in effect that a description names, not yet prepared, or null when it names none:
        - format "Cabinet" or "Reverb": a ConvolverEffect of kind 1 or 100 on the file whose full path
          is the identifier (a path that is not absolute gives an effect on no file, which is silent);
        - format "Built-in" with identifier "Direct": a DirectEffect;
        - format "Built-in" with an identifier of digits and one "_" naming kind 1 or 100 and a seed
          other than 0 (e.g. "1_842"): a ConvolverEffect on that built-in impulse, named by the
          description's name.
        Anything else (another identifier, a kind or seed of 0, numbers out of range) is not a
        built-in effect. Runs on the control side: a built-in impulse may be generated here.
    */
    static std::unique_ptr<Effect> createFromDescription (const juce::PluginDescription& description,
                                                          const SubFolderLookup& getSubFolder);

private:
    static std::unique_ptr<ConvolverEffect> createBuiltInImpulse (const juce::String& name, int kind, juce::int64 seed,
                                                                  const SubFolderLookup& getSubFolder);

    BuiltInEffects() = delete;
};

/*
 * Offers a fixed table of built-in impulses and turns a plug-in description back into a new
 * effect. createFromDescription looks at the format first and the identifier second: a cabinet or
 * reverb category leads to an effect on a given file, the built-in format to the direct effect or
 * a generated impulse. Both routes to a generated impulse end in createBuiltInImpulse, which asks
 * the caller's lookup for the folder.
 */
#include "engine/plugins/effects/BuiltInEffects.h"

#include "engine/files/UserFolderChildren.h"
#include "engine/plugins/PluginFormats.h"
#include "engine/plugins/effects/BuiltInImpulse.h"

// A seed picks both the sound and the cache file, so changing one here gives a different impulse.
// Keep it above 0: createFromDescription refuses 0 and a minus sign.
const std::array<BuiltInEffects::ImpulseChoice, 5>& BuiltInEffects::getImpulseChoices() noexcept
{
    static const std::array<ImpulseChoice, 5> choices{{
        {"Cabinet 1", BuiltInImpulse::cabinetKind, 6068929168725971544LL},
        {"Cabinet 2", BuiltInImpulse::cabinetKind, 6345},
        {"Cabinet 3", BuiltInImpulse::cabinetKind, 1642},
        {"Cabinet 4", BuiltInImpulse::cabinetKind, 842},
        {"Room 1", BuiltInImpulse::reverbKind, 128390575181LL},
    }};

    return choices;
}

juce::String BuiltInEffects::getFolderNameForKind (int kind)
{
    if (kind == BuiltInImpulse::cabinetKind)
        return UserFolderChildren::cabinets.name;

    if (kind == BuiltInImpulse::reverbKind)
        return UserFolderChildren::reverbs.name;

    return {};
}

std::unique_ptr<ConvolverEffect> BuiltInEffects::createImpulseChoice (const ImpulseChoice& choice,
                                                                      const SubFolderLookup& getSubFolder)
{
    return createBuiltInImpulse (choice.name, choice.kind, choice.seed, getSubFolder);
}

std::unique_ptr<ConvolverEffect> BuiltInEffects::createBuiltInImpulse (const juce::String& name, int kind,
                                                                       juce::int64 seed,
                                                                       const SubFolderLookup& getSubFolder)
{
    // getSubFolder must hold a function, as calling an empty std::function throws. A kind without
    // a folder name would pass it an empty string.
    return std::make_unique<ConvolverEffect> (name, kind, seed, getSubFolder (getFolderNameForKind (kind)));
}

std::unique_ptr<Effect> BuiltInEffects::createFromDescription (const juce::PluginDescription& description,
                                                               const SubFolderLookup& getSubFolder)
{
    const auto& format = description.pluginFormatName;
    const auto& identifier = description.fileOrIdentifier;

    for (int kind : {BuiltInImpulse::cabinetKind, BuiltInImpulse::reverbKind})
    {
        if (format == ConvolverEffect::getCategoryForKind (kind))
        {
            // juce::File takes only full paths; anything else would be read relative to wherever the
            // program happens to run.
            const auto file = juce::File::isAbsolutePath (identifier) ? juce::File (identifier) : juce::File();
            return std::make_unique<ConvolverEffect> (kind, file);
        }
    }

    if (format != PluginFormats::builtIn.name)
        return nullptr;

    if (identifier == "Direct")
        return std::make_unique<DirectEffect>();

    int kind = 0;
    juce::int64 seed = 0;

    // The digit test also stops a minus sign, which parseIdentifier alone would accept ("1_-5").
    // "1_0" fails on its seed, "2_842" on its kind.
    if (identifier.containsOnly ("0123456789_") && BuiltInImpulse::parseIdentifier (identifier, kind, seed) &&
        seed != 0 && getFolderNameForKind (kind).isNotEmpty())
        return createBuiltInImpulse (description.name, kind, seed, getSubFolder);

    return nullptr;
}

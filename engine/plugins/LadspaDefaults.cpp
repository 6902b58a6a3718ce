#include "engine/plugins/LadspaDefaults.h"

#include "engine/plugins/PluginFormats.h"

#include <ladspa.h>

#include <cmath>

namespace
{
/** The declared default of a port bounded on both sides that JUCE reads with a wrong normalised value. */
bool fixedDefaultOf (LADSPA_PortRangeHintDescriptor hint, float& value)
{
    if (! LADSPA_IS_HINT_HAS_DEFAULT (hint) || LADSPA_IS_HINT_TOGGLED (hint) || ! LADSPA_IS_HINT_BOUNDED_BELOW (hint) ||
        ! LADSPA_IS_HINT_BOUNDED_ABOVE (hint))
        return false;
    if (LADSPA_IS_HINT_DEFAULT_0 (hint))
        value = 0.0f;
    else if (LADSPA_IS_HINT_DEFAULT_1 (hint))
        value = 1.0f;
    else if (LADSPA_IS_HINT_DEFAULT_100 (hint))
        value = 100.0f;
    else if (LADSPA_IS_HINT_DEFAULT_440 (hint))
        value = 440.0f;
    else
        return false;
    return true;
}

/** The normalised value of a default in a range (logarithmic where asked; lower and upper > 0). */
float normalisedDefault (float value, float lower, float upper, bool logarithmic)
{
    if (! (upper > lower))
        return 0.0f;
    float place = 0.0f;
    if (logarithmic && lower > 0.0f && value > 0.0f)
        place = (std::log (value) - std::log (lower)) / (std::log (upper) - std::log (lower));
    else
        place = (value - lower) / (upper - lower);
    return juce::jlimit (0.0f, 1.0f, place);
}
} // namespace

void LadspaDefaults::apply (juce::AudioPluginInstance& instance)
{
    const auto description = instance.getPluginDescription();
    if (description.pluginFormatName != PluginFormats::ladspa.name)
        return;

    // The library is open already (the instance runs from it); this only takes another reference.
    juce::DynamicLibrary library;
    if (! library.open (description.fileOrIdentifier))
        return;
    const auto descriptorAt = (LADSPA_Descriptor_Function) library.getFunction ("ladspa_descriptor");
    if (descriptorAt == nullptr)
        return;

    // JUCE's instance reports the plug-in's own unique id and label; a library may hold several.
    const LADSPA_Descriptor* plugin = nullptr;
    for (unsigned long index = 0; index < 4096; ++index)
    {
        const auto* candidate = descriptorAt (index);
        if (candidate == nullptr)
            break;
        if ((int) candidate->UniqueID == description.uniqueId && candidate->Label != nullptr &&
            instance.getName() == candidate->Label)
        {
            plugin = candidate;
            break;
        }
    }
    if (plugin == nullptr)
        return;

    // JUCE makes one parameter per control port, in the order of the ports.
    const auto& parameters = instance.getParameters();
    int parameter = 0;
    const double rate = instance.getSampleRate() > 0 ? instance.getSampleRate() : 44100.0;
    for (unsigned long port = 0; port < plugin->PortCount; ++port)
    {
        if (! LADSPA_IS_PORT_CONTROL (plugin->PortDescriptors[port]))
            continue;
        if (parameter >= parameters.size())
            return;
        auto* target = parameters[parameter++];
        const auto& range = plugin->PortRangeHints[port];
        float value = 0.0f;
        if (! LADSPA_IS_PORT_INPUT (plugin->PortDescriptors[port]) || ! fixedDefaultOf (range.HintDescriptor, value))
            continue;
        const float scale = LADSPA_IS_HINT_SAMPLE_RATE (range.HintDescriptor) ? (float) rate : 1.0f;
        const float normalised = normalisedDefault (value, range.LowerBound * scale, range.UpperBound * scale,
                                                    LADSPA_IS_HINT_LOGARITHMIC (range.HintDescriptor));
        if (target->getValue() != normalised)
            target->setValue (normalised);
    }
}

#pragma once

#include <lv2/core/lv2.h>

#include <string>

/** Keeps every LV2 instance the host makes to the order the LV2 rules promise a plug-in: an instance is
    activated before it is cleaned up, and deactivated if it is still active then.

    JUCE's LV2 host makes an instance when the plug-in is loaded and, on every prepareToPlay, makes a new
    one and cleans up the old, which was never activated. A plug-in is allowed to be cleaned up unactivated,
    but several of Debian's free in their cleanup what only their activate allocates (the allpass delay
    lines of swh-lv2 free a buffer pointer their instantiate leaves uninitialised), and the program died
    inside the plug-in as soon as one was chosen. Each instance gets a copy of its descriptor whose
    activate, deactivate and cleanup note what was done and, at cleanup, first activate an instance that
    never was and deactivate one that still is. Running is the plug-in's own function, untouched.

    The JUCE source that makes LV2 instances is compiled with its lilv_plugin_instantiate renamed to
    korvane_lilv_plugin_instantiate (cmake/KorvaneJuce.cmake), which makes the instance with lilv and
    guards it, and tells how many of the plug-in's audio and CV ports must be connected: JUCE's host gives
    CV ports no buffer, and audio ports only as many as the channels of its buses, which can be fewer than
    the ports (x42's crossfader has two stereo inputs whose ports share the names left and right, and
    gets one stereo bus), and a plug-in runs such ports as buffers. Message thread (or wherever instances
    are made, prepared and freed), never the audio thread. */
namespace Lv2InstanceGuard
{
/** Gives descriptor a guarded copy for the instance at handle; returns the copy the instance must use
    from now on (itself when there is nothing to guard). The copy lives until its cleanup. */
const LV2_Descriptor* guard (const LV2_Descriptor* descriptor, LV2_Handle handle);

/** The audio and CV ports that a plug-in must have connected to run (those not lv2:connectionOptional),
    when the last instance made on this thread is of the plug-in at uri (ask right after making it, while
    its format lives); -1 each otherwise. */
struct RequiredPorts
{
    int audio = -1;
    int cv = -1;
};
RequiredPorts getRequiredPorts (const std::string& uri);
} // namespace Lv2InstanceGuard

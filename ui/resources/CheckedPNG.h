#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes PNG data only after checking that it is whole: signature, chunk lengths and checksums, a
    sensible header, and image data that inflates to exactly the size the header implies.

    JUCE's PNG reader, built against the system libpng, crashes on the first decoding error instead of
    failing, so data that could be damaged must pass these checks first. Returns the null image for data
    that does not.
*/
juce::Image decodeCheckedPNG (const void* data, size_t size);

/** True when data passes the checks of decodeCheckedPNG. */
bool isWholePNG (const void* data, size_t size);

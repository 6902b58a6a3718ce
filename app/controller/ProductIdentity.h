#pragma once

#include "ui/resources/Edition.h"

#include <juce_core/juce_core.h>

/** The process-wide name, version and edition of the running program, which every page reads.

    The application sets it before anything else runs (setProductIdentity); the controller sets it again
    when it is made, with the edition's final product name. Message thread only.
*/
struct ProductIdentity
{
    juce::String productName;
    juce::String version;
    juce::String wrapperType;
    juce::String extra;
    int edition = guitarEdition;
    bool betaFlag = false;

    /** The one identity of the process. */
    static ProductIdentity& get();
};

//==============================================================================
/** Sets the identity: the product name is getProductNameOf the edition, except that the all-editions
    build keeps "Korvane" here (the controller renames it). */
void setProductIdentity (int edition, const juce::String& version, bool betaFlag, const juce::String& wrapperType,
                         const juce::String& extra);

/** The edition code. */
int getEdition();
/** True when the running edition is the all-editions build or equals code. */
bool editionIncludes (int code);
/** The identity's product name. */
juce::String getProductName();
/** The identity's version text. */
juce::String getProductVersion();
/** True for a beta release. */
bool isBetaBuild();
/** "Guitar", "Bass", "Violin" or "Ombrix" for the editions, "UNDEFINED INSTRUMENT" for any other code. */
juce::String getEditionInstrumentWord();
/** The product name of an edition: "Dulmere" bass, "Satrelle" violin, "Ombrix" all editions, else "Korvane"
    (the user folder's settings file is named after it). */
juce::String getProductNameOf (int edition);
/** The version as shown to the user: a beta version "2.0.4" reads "2.0  BETA 4". */
juce::String formatDisplayVersion (const juce::String& version, bool beta);
/** formatDisplayVersion of the identity's version and beta flag. */
juce::String getDisplayVersion();
/** The update package's file name for a version ("Korvane-2.0.5-Linux.zip"), empty for an empty version. */
juce::String getUpdateArchiveName (const juce::String& version);
/** The build's bitness as the user reads it ("64-bit"). */
juce::String getBitnessWord();

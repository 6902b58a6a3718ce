/*
 * Holds one identity record for the process and answers questions about name, version and edition
 * from it. setProductIdentity overwrites every field, so the getters give what the last call
 * stored; before the first call they see the guitar edition and empty texts. Access is not locked.
 */
#include "app/controller/ProductIdentity.h"

ProductIdentity& ProductIdentity::get()
{
    static ProductIdentity identity;
    return identity;
}

void setProductIdentity (int edition, const juce::String& version, bool betaFlag, const juce::String& wrapperType,
                         const juce::String& extra)
{
    auto& identity = ProductIdentity::get();
    identity.edition = edition;
    identity.productName = edition == allEditions ? juce::String ("Korvane") : getProductNameOf (edition);

    identity.version = version;
    identity.betaFlag = betaFlag;
    identity.wrapperType = wrapperType;
    identity.extra = extra;
}

int getEdition()
{
    return ProductIdentity::get().edition;
}

// The test is one-sided: the all-editions build includes every code, but a single edition asked
// for allEditions answers false.
bool editionIncludes (int code)
{
    const auto edition = getEdition();
    return edition == allEditions || edition == code;
}

juce::String getProductName()
{
    return ProductIdentity::get().productName;
}

juce::String getProductVersion()
{
    return ProductIdentity::get().version;
}

bool isBetaBuild()
{
    return ProductIdentity::get().betaFlag;
}

juce::String getEditionInstrumentWord()
{
    switch (getEdition())
    {
    case guitarEdition:
        return "Guitar";
    case bassEdition:
        return "Bass";
    case violinEdition:
        return "Violin";
    case allEditions:
        return "Ombrix";
    default:
        return "UNDEFINED INSTRUMENT";
    }
}

// An unknown code also gets the last name, whereas getEditionInstrumentWord marks it as undefined.
juce::String getProductNameOf (int edition)
{
    if (edition == allEditions)
        return "Ombrix";
    if (edition == violinEdition)
        return "Satrelle";
    if (edition == bassEdition)
        return "Dulmere";
    return "Korvane";
}

// The word "beta" in the version is enough, even with the flag off. "2.0.4beta1" is cut to "2.0.4"
// and split at its last dot into "2.0  BETA 4", so what follows "beta" is dropped. Without a dot
// the whole stem stands on both sides: "5" gives "5  BETA 5".
juce::String formatDisplayVersion (const juce::String& version, bool beta)
{
    const auto betaAt = version.toLowerCase().lastIndexOf ("beta");

    if (betaAt < 0 && ! beta)
        return version;

    const auto stem = betaAt < 0 ? version : version.substring (0, betaAt);
    const auto dot = stem.lastIndexOfChar ('.');
    const auto before = dot < 0 ? stem : stem.substring (0, dot);
    const auto after = dot < 0 ? stem : stem.substring (dot + 1);
    return before + "  BETA " + after;
}

juce::String getDisplayVersion()
{
    return formatDisplayVersion (getProductVersion(), isBetaBuild());
}

juce::String getUpdateArchiveName (const juce::String& version)
{
    if (version.isEmpty())
        return {};

    // Blanks are replaced in the finished name, so those in the product name and in the version
    // both become '-'.
    return (getProductName() + "-" + version + "-Linux.zip").replaceCharacter (' ', '-');
}

juce::String getBitnessWord()
{
    return juce::String (8 * (int) sizeof (void*)) + "-bit";
}

/*
 * Checks how a version, a beta flag and an edition number turn into the names and version text
 * shown to the user. The identity is state shared by the whole process: setProductIdentity stores
 * it and the getters read it back, so a test sets the identity it needs before it asks.
 */
#include "app/controller/ProductIdentity.h"

#include <gtest/gtest.h>

namespace
{
struct DisplayVersionCase
{
    const char* version;
    bool beta;
    const char* shown;
};

TEST (ProductIdentity, DisplayVersionMarksBetaBuilds)
{
    // The last number becomes the beta number: "2.0.4" splits into "2.0" and "4", joined by two
    // spaces and BETA. Digits after the word beta are dropped, and "7beta", having no dot, uses 7
    // for both parts.
    const DisplayVersionCase cases[] = {
        {"2.0.4", false, "2.0.4"},           {"2.0.4", true, "2.0  BETA 4"},
        {"2.0.4beta", false, "2.0  BETA 4"}, {"2.0.4Beta3", false, "2.0  BETA 4"},
        {"7beta", false, "7  BETA 7"},       {"", false, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatDisplayVersion (c.version, c.beta), juce::String (c.shown)) << c.version << " " << c.beta;
}

TEST (ProductIdentity, EditionsNameTheProductAndInstrument)
{
    struct Case
    {
        int edition;
        const char* name;
        const char* instrument;
    };
    // The number 55 belongs to no edition here and shows the fallback.
    const Case cases[] = {{guitarEdition, "Korvane", "Guitar"},
                          {bassEdition, "Dulmere", "Bass"},
                          {violinEdition, "Satrelle", "Violin"},
                          {allEditions, "Korvane", "Ombrix"},
                          {55, "Korvane", "UNDEFINED INSTRUMENT"}};

    for (const auto& c : cases)
    {
        setProductIdentity (c.edition, "2.0.4", false, "Standalone", "");
        EXPECT_EQ (getProductName(), juce::String (c.name)) << c.edition;
        EXPECT_EQ (getEditionInstrumentWord(), juce::String (c.instrument)) << c.edition;
    }

    setProductIdentity (allEditions, "2.0.4", false, "Standalone", "");
    EXPECT_TRUE (editionIncludes (guitarEdition));
    EXPECT_TRUE (editionIncludes (violinEdition));
    // This call replaces the identity set above, under which guitar was included.
    setProductIdentity (bassEdition, "2.0.4", false, "Standalone", "");
    EXPECT_TRUE (editionIncludes (bassEdition));
    EXPECT_FALSE (editionIncludes (guitarEdition));
}

TEST (ProductIdentity, UpdateArchiveNameSaysLinux)
{
    setProductIdentity (guitarEdition, "2.0.4", false, "Standalone", "");
    EXPECT_EQ (getUpdateArchiveName ("2.0.5"), "Korvane-2.0.5-Linux.zip");
    // A space in the version becomes a hyphen in the file name.
    EXPECT_EQ (getUpdateArchiveName ("2.0.5 rc"), "Korvane-2.0.5-rc-Linux.zip");
    EXPECT_EQ (getUpdateArchiveName (""), "");
    // Eight bits for each byte of a pointer: 8 bytes give "64-bit".
    EXPECT_EQ (getBitnessWord(), juce::String (8 * (int) sizeof (void*)) + "-bit");
}
} // namespace

/*
 * Checks which server addresses are accepted and how a setting becomes the address in use. A
 * setting is tested first, with the built-in default taking the place of a refused one, and paths
 * are then joined to the result. Plain HTTP passes only for the machine itself.
 */
#include "app/controller/ServerAddress.h"

#include <gtest/gtest.h>

TEST (ServerAddress, OnlyHttpsOrLoopbackHttpIsAccepted)
{
    struct
    {
        const char* address;
        bool accepted;
    } cases[] = {
        {"https://www.brevanta.example", true},
        {"https://updates.example:8443/base", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:9000/", true},
        {"http://[::1]:9000", true},
        {"http://www.brevanta.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"ftp://files.example", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https://bad host.example", false},
    };
    // The host must match as a whole: "127.0.0.1.evil.example" merely begins like a loopback
    // address.
    for (const auto& c : cases)
        EXPECT_EQ (ServerAddress::isAcceptable (juce::URL (c.address)), c.accepted) << c.address;
}

TEST (ServerAddress, ARefusedSettingFallsBackToTheDefaultAndSaysWhy)
{
    juce::String reason;
    // An empty setting means the default and is no refusal, so no reason is given.
    EXPECT_EQ (ServerAddress::fromSetting ("", &reason).toString (false), ServerAddress::defaultAddress);
    EXPECT_TRUE (reason.isEmpty());
    EXPECT_EQ (ServerAddress::fromSetting ("http://plain.example", &reason).toString (false),
               ServerAddress::defaultAddress);
    EXPECT_TRUE (reason.contains ("http://plain.example"));
    // Spaces around the address are trimmed, and the reason argument may be left out.
    EXPECT_EQ (ServerAddress::fromSetting (" https://mirror.example ").toString (false), "https://mirror.example");

    // Exactly one slash joins the two parts, whether both bring one or neither does.
    EXPECT_EQ (ServerAddress::withPath (juce::URL ("https://a.example/"), "/plugins").toString (false),
               "https://a.example/plugins");
    EXPECT_EQ (
        ServerAddress::withPath (juce::URL ("https://a.example/base"), "downloads/updateinfo.json").toString (false),
        "https://a.example/base/downloads/updateinfo.json");
    // Only the host is shown, without scheme, port or path.
    EXPECT_EQ (ServerAddress::toDisplayText (juce::URL ("https://www.brevanta.example:8443/x")),
               "www.brevanta.example");
}

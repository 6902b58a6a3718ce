#pragma once

#include "support/ui/TestArchives.h"
#include "ui/lookandfeel/KVLookAndFeel.h"

#include <gtest/gtest.h>

/** A test with the program's look and feel, over the guitar edition's packed archive, as the default of
    every component it makes; the typeface cache is emptied on both sides, so no face of another test's
    archive is drawn with. */
class ProgramLookAndFeelTest : public ::testing::Test
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (10);
    KVLookAndFeel lookAndFeel{archive.get()};

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};

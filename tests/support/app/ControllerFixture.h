#pragma once

#include "support/app/ScopedUserHome.h"

#include <gtest/gtest.h>

namespace korvane::test
{

/** A controller as the application makes it (without the crash handler), in a fresh user folder. */
class ControllerTest : public ::testing::Test
{
protected:
    std::unique_ptr<KorvaneInterface> makeController (int edition = guitarEdition, ResourceArchive* resources = nullptr)
    {
        return korvane::test::makeController (edition, resources);
    }

    ScopedUserHome userHome;
};

} // namespace korvane::test

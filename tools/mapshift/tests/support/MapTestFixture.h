// Base fixture for tests that touch the process-wide map tables: they start and end
// empty, and the test runs in its own scratch working directory.
#pragma once

#include <gtest/gtest.h>

#include "MapTables.h"
#include "TestFiles.h"

namespace maptest
{
class MapTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearMapTables(); }
    void TearDown() override { ClearMapTables(); }

    ScratchDir m_scratch;
};
}

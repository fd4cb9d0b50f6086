// The harness every test process runs in (tests/support).

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "support/TestEnvironment.h"

namespace {

// The child of a death test re-runs this program and ends without its clean-up: its state folder
// is made inside this process's, which removes it.
TEST(TestEnvironment, AChildProcessKeepsItsStateFolderInsideItsStartersFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "state folder %s\n", TestStateRoot().c_str());
            _exit(0);
        },
        testing::ExitedWithCode(0), "state folder " + TestStateRoot() + "/tikkora-test-");
}

} // namespace

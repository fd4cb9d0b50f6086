#include <gtest/gtest.h>

#include "TestEnvironment.h"

int main(int argc, char** argv)
{
    TestStateRoot(); // simulated clock and a private state folder before anything reads them
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

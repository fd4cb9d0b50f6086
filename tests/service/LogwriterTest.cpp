#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include "service/Logwriter.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

// A writer held up (as by a disk that stalls) drops what finds its queue full, counts it, and
// writes what it kept once it goes on; the threads that write never wait.
TEST(LogWriter, AFullQueueDropsAndCountsInsteadOfWaiting)
{
    const std::string file = MakeTestFolder("writer") + "/s.txt";
    std::atomic<bool> heldUp{false};
    std::promise<void> goOn;
    std::shared_future<void> release = goOn.get_future().share();
    TLogWriter writer(10, [&](bool Final) {
        if (!Final) {
            heldUp = true;
            release.wait();
        }
        return false;
    }, "test log");

    writer.AskTick();
    ASSERT_TRUE(PumpUntil([&] { return heldUp.load(); }));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(writer.Write(file, "line " + std::to_string(i) + "\r\n", 1));
    EXPECT_FALSE(writer.Write(file, "a, b and c\r\n", 3)) << "three lines where two fit";
    EXPECT_TRUE(writer.Write(file, "line 8\r\nline 9\r\n", 2));
    EXPECT_FALSE(writer.Write(file, "line 10\r\n", 1));
    EXPECT_EQ(writer.TakeDropped(), 4);
    EXPECT_EQ(writer.TakeDropped(), 0);

    goOn.set_value();
    ASSERT_TRUE(writer.Flush(5000));
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_TRUE(writer.Write(file, "room again\r\n", 1));
}

} // namespace

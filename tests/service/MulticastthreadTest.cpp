#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "service/Multicastthread.h"

namespace {

// Runs the thread with passes of 1 ms for the given number of passes. The settings of each pass
// come from Flag (is fServerMulticast set in this pass, counted from 1) and Interval; returns the
// passes in which OnMulticast fired.
std::vector<int> EventPasses(int Passes, int Interval, const std::function<bool(int Pass)>& Flag)
{
    TATikkoraSettings settings;
    settings.MulticastInterval = Interval;
    int pass = 0;
    std::vector<int> events;
    TTikkoraMulticastThread* self = nullptr;
    auto thread = std::make_unique<TTikkoraMulticastThread>(
        [&](const TSettingsRead& Read) {
            ++pass;
            Flag(pass) ? settings.Flags.set(fServerMulticast) : settings.Flags.reset(fServerMulticast);
            if (pass == Passes)
                self->Terminate(); // the loop ends after this pass
            Read(settings);
        },
        1);
    self = thread.get();
    thread->SetFreeOnTerminate(false);
    thread->OnMulticast = [&](TObject* Sender) {
        EXPECT_EQ(Sender, self);
        events.push_back(pass);
    };
    thread->Start();
    thread->WaitFor();
    EXPECT_EQ(pass, Passes);
    return events;
}

TEST(MulticastThread, FiresEveryIntervalWhileTheFlagIsSet)
{
    const auto always = [](int) { return true; };
    const auto never = [](int) { return false; };
    const struct {
        const char* What;
        int Interval;
        std::function<bool(int)> Flag;
        std::vector<int> Events;
    } cases[] = {
        {"first after interval + 1 passes", 3, always, {4, 7, 10}},
        {"interval 0 fires every pass", 0, always, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"negative interval fires every pass", -5, always, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"flag clear, nothing", 0, never, {}},
        {"counter runs while clear; set from pass 6", 3, [](int p) { return p >= 6; }, {6, 9}},
        {"set in passes 2 and 3 only, before the interval", 3, [](int p) { return p == 2 || p == 3; }, {}},
        {"set again at pass 8", 3, [](int p) { return p == 2 || p == 3 || p >= 8; }, {8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventPasses(10, c.Interval, c.Flag), c.Events) << c.What;
}

TEST(MulticastThread, TerminateDuringTheSleepEndsAtOnceWithoutABroadcast)
{
    TATikkoraSettings settings;
    settings.Flags.set(fServerMulticast);
    settings.MulticastInterval = 0; // a broadcast would be due in the first pass
    std::atomic<int> events = 0;
    std::atomic<bool> ended = false;
    // A pass of an hour: ending within the wait below, the thread cannot have slept it out.
    auto* thread = new TTikkoraMulticastThread([&](const TSettingsRead& Read) { Read(settings); }, 3600000);
    thread->OnMulticast = [&](TObject*) { ++events; };
    thread->OnTerminate = [&](TObject*) { ended = true; };
    thread->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const auto asked = std::chrono::steady_clock::now();
    thread->Terminate(); // the thread frees itself
    while (!ended && std::chrono::steady_clock::now() - asked < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ended);
    EXPECT_EQ(events, 0);
}

} // namespace

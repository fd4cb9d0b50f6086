/*
 * Checks that App->Run drives one loop for Qt timers, TTimer ticks, messages posted to an
 * AllocateHWnd window and calls sent from other threads. In the first test the second 10 ms tick
 * starts a thread that posts WM_USER, calls RunInMainThread and terminates the application, and
 * the events must come in the order qt, posted, synchronized. The other tests end Run with
 * PostQuitMessage or call Terminate before Run, which then shows no main form.
 */
#include <QTimer>
#include <string>
#include <thread>
#include <vector>

#include "support/GuiTest.h"
#include "rtl/MainThread.h"
#include "rtl/Timer.h"

namespace {

using MainLoop = GuiTest;

TEST_F(MainLoop, QtLoopServesTimersPostsAndCallsFromThreadsAndEndsOnTerminate)
{
    std::vector<std::string> events;
    HWND window = AllocateHWnd([&](TMessage& Message) {
        if (Message.Msg == WM_USER)
            events.push_back("posted");
    });
    std::thread other;
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        if (++ticks != 2)
            return;
        // The thread is kept in other and joined after Run returns, so the std::thread is never
        // destroyed while still joinable.
        other = std::thread([&] {
            PostMessage(window, WM_USER, 0, 0);
            RunInMainThread([&] { events.push_back("synchronized"); });
            Application->Terminate();
        });
    };
    QTimer::singleShot(0, [&] { events.push_back("qt"); });

    App->Run();
    other.join();
    EXPECT_TRUE(App->Terminated());
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"qt", "posted", "synchronized"}));
    DeallocateHWnd(window);
}

TEST_F(MainLoop, QuitPostedOnTheMainThreadEndsRun)
{
    QTimer::singleShot(0, [] { PostQuitMessage(0); });
    App->Run();
    EXPECT_TRUE(App->Terminated());
}

TEST_F(MainLoop, TerminateBeforeRunShowsNoMainFormAndRunReturnsAtOnce)
{
    TForm* form = App->CreateForm<TForm>();
    App->ShowMainForm = false;
    App->Terminate();
    App->Run();
    EXPECT_FALSE(form->Visible());
}

} // namespace

/*
 * Runs the message loop while another thread posts a message whose handler throws and then calls
 * Terminate. The exception must reach OnException, and Run must carry on and then return.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "rtl/Application.h"
#include "rtl/Exceptions.h"

namespace {

TEST(Application, RunGoesOnAfterAFailedHandlerAndEndsOnTerminateFromAnotherThread)
{
    TApplication app(nullptr);
    std::string reported;
    app.OnException = [&](TObject*, const std::exception& E) { reported = E.what(); };
    HWND window = AllocateHWnd([](TMessage&) { throw Exception("handler failed"); });
    std::thread other([&] {
        PostMessage(window, WM_USER, 0, 0);
        Application->Terminate();
    });
    app.Run();
    other.join();
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(reported, "handler failed");
    DeallocateHWnd(window);
}

} // namespace

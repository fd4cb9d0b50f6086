#pragma once
// The panel's main window on Qt's offscreen platform, in a state folder of the test's own, on
// the simulated clock, with its message boxes answered and recorded.

#include <functional>
#include <string>
#include <vector>

#include "panel/Main.h"
#include "settings/Data.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/Dialogs.h"

class PanelTest : public GuiTest {
protected:
    PanelTest();
    ~PanelTest() override;

    // Changes the stored settings (before the panel starts).
    static void Configure(const std::function<void(TATikkoraSettings& Settings)>& Change);
    // Lets every user read the stored settings (not write them), as a machine may.
    static void OpenStoreForReading();
    // Stores a clock status as the service does.
    static void StoreClockStatus(const std::string& Host, int32_t Mode, int32_t Diff, TDateTime UtcTime);
    // Makes the main window as the program does, and runs its start.
    TTikkoraPanel* Start();
    // The same, once the main window shows, as it does before a user opens a dialog from it (one
    // shown later takes the activation from that dialog).
    TTikkoraPanel* StartShown();
    // Lets the panel's timers and queued messages run for a while.
    void Run(int Milliseconds);
    // Sets the simulated clock so that UTC now is about Utc.
    static void SetUtcNow(TDateTime Utc);

    std::vector<std::string> BoxTexts() const;

    TTikkoraPanel* Panel = nullptr;
    std::vector<TMessageBoxRequest> Boxes;

private:
    std::string runtime_;
    ScopedEnv runtimeEnv_;
};

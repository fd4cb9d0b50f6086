/*
 * Fixture for panel tests that run without an X display. The constructor gives each test a fresh
 * state folder and a runtime folder, starts the simulated clock at offset zero, sets a 1024 x 768
 * screen, and records every message box instead of showing it. Helpers write settings and clock
 * status to the store, create the panel, and pump its events.
 */
#include "PanelTest.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "base/Clock.h"
#include "base/Paths.h"
#include "rtl/DateTime.h"
#include "rtl/Messages.h"

PanelTest::PanelTest()
    : runtime_((UseFreshStateFolder(), MakeTestFolder("runtime"))), runtimeEnv_("XDG_RUNTIME_DIR", runtime_.c_str())
{
    SetSimulatedClockOffset(0);
    App->SetTitle("Tikkora");
    Screen->SetSizeForTest(1024, 768);
    // Each box goes into Boxes and is answered OK at once, so no test blocks on a dialog.
    SetMessageBoxHook([this](const TMessageBoxRequest& Request) {
        Boxes.push_back(Request);
        return IDOK;
    });
}

PanelTest::~PanelTest()
{
    // Clears the hook and clock offset so the next test starts on the real clock.
    SetMessageBoxHook(nullptr);
    SetSimulatedClockOffset(0);
}

void PanelTest::Configure(const std::function<void(TATikkoraSettings& Settings)>& Change)
{
    TATikkoraSettings settings;
    settings.Load();
    Change(settings);
    ASSERT_TRUE(settings.Save());
}

void PanelTest::OpenStoreForReading()
{
    // Folders get 0755 and settings files 0644 so another user can read the store.
    for (const std::string& folder :
         {TestStateRoot(), std::string(std::getenv("TIKKORA_ROOT")), MachineStateDir(), MachineStateDir() + "/settings"})
        chmod(folder.c_str(), 0755);
    for (const auto& file : std::filesystem::directory_iterator(MachineStateDir() + "/settings"))
        chmod(file.path().c_str(), 0644);
}

void PanelTest::StoreClockStatus(const std::string& Host, int32_t Mode, int32_t Diff, TDateTime UtcTime)
{
    TATikkoraClockStatus status;
    status.Host = Host;
    status.Mode = Mode;
    status.Diff = Diff;
    status.DateTime = UtcTime;
    ASSERT_TRUE(status.Save());
}

TTikkoraPanel* PanelTest::Start()
{
    Panel = App->CreateForm<TTikkoraPanel>();
    return Panel;
}

TTikkoraPanel* PanelTest::StartShown()
{
    Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ActivationWaitMs);
    // Pumps in 10 ms slices until the panel shows or ActivationWaitMs passes.
    while (!Panel->Visible() && std::chrono::steady_clock::now() < end)
        Run(10);
    EXPECT_TRUE(Panel->Visible());
    return Panel;
}

void PanelTest::Run(int Milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        App->ProcessMessages();
        TMessageQueue::ForCurrentThread()->RunFor(5);
    }
}

void PanelTest::SetUtcNow(TDateTime Utc)
{
    SetSimulatedClockOffset(0);
    // The offset is zeroed first so ClockUtcMilliseconds reads real time: if real time is 1000 ms
    // and Utc is 5000 ms, the offset becomes 4000.
    SetSimulatedClockOffset(DateTimeToUnixMs(Utc) - ClockUtcMilliseconds());
}

std::vector<std::string> PanelTest::BoxTexts() const
{
    std::vector<std::string> texts;
    for (const TMessageBoxRequest& box : Boxes)
        texts.push_back(box.Text);
    return texts;
}

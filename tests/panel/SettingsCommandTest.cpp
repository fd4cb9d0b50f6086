// The settings command: the dialog edits the panel's settings; OK saves them, Cancel keeps the
// store as it was.

#include <QTest>

#include "PanelTest.h"
#include "panel/Options.h"

namespace {

class SettingsCommand : public PanelTest {
protected:
    // Starts the panel with its settings dialog made, as the program makes them.
    void StartWithDialog()
    {
        Start();
        App->CreateForm<TOptionForm>();
        Run(700);
    }
    // Opens the settings with Ctrl+S and closes them with Result, after Change.
    void RunSettings(TModalResult Result, const std::function<void(TATikkoraSettings&)>& Change = {})
    {
        bool shown = false;
        WhenModalShown([&](QWidget*) {
            shown = true;
            auto* options = dynamic_cast<TOptionForm*>(Screen->ActiveForm());
            ASSERT_TRUE(options);
            EXPECT_EQ(options->Settings, Panel->Settings.get()) << "the panel's own settings, edited in place";
            if (Change)
                Change(*options->Settings);
            options->SetModalResult(Result);
        });
        QTest::keyClick(Panel->Widget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(shown);
    }
    static int32_t StoredWarningTime()
    {
        TATikkoraSettings settings;
        settings.Load();
        return settings.WarningTime;
    }
};

TEST_F(SettingsCommand, OkSavesWhatTheDialogChangedAndCancelKeepsTheStore)
{
    StartWithDialog();
    RunSettings(mrCancel, [](TATikkoraSettings& Settings) { Settings.WarningTime = 77; });
    EXPECT_NE(StoredWarningTime(), 77);
    RunSettings(mrOk, [](TATikkoraSettings& Settings) { Settings.WarningTime = 78; });
    EXPECT_EQ(StoredWarningTime(), 78);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
}

} // namespace

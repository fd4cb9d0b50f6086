#pragma once
// The settings dialog in a test: under the panel's real main window (the dialog shows its message
// texts), the "Select Server" dialog on a hosts file of the test's own, the settings the dialog
// edits on a store of the test's own, message boxes answered in turn, and a user's clicks, typing
// and picks.

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostFormFixture.h"
#include "panel/Options.h"
#include "settings/Settings.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

class OptionFormTest : public PanelTest {
protected:
    OptionFormTest()
    {
        StartShown();
        Hosts = App->CreateForm<THostForm>();
        Hosts->HostsPath = MakeTestFolder("hosts") + "/hosts.dat";
        Form = App->CreateForm<TOptionForm>();
        Form->Settings = &Settings;
        SetMessageBoxHook([this](const TMessageBoxRequest& Request) {
            Asked.push_back(Request.Caption + ": " + Request.Text);
            const int answer = Answers.empty() ? IDCANCEL : Answers.front();
            if (!Answers.empty())
                Answers.erase(Answers.begin());
            return answer;
        });
        // No remote-access library: no dial-up profiles, unless a test gives some.
        noDialup = std::make_unique<ScopedEnv>("TIKKORA_RASAPI", "/nonexistent/rasapi32.so");
    }
    ~OptionFormTest() override { SetMessageBoxHook(nullptr); }

    // Opens the dialog modally, lets Act work in it (Act closes it), and saves on OK as the panel
    // does.
    TModalResult Run(const std::function<void()>& Act)
    {
        WhenModalShown([&](QWidget*) { Act(); });
        const TModalResult result = Form->ShowModal();
        if (result == mrOk) {
            EXPECT_TRUE(Settings.Save());
        }
        return result;
    }
    // Opens the dialog, lets Change work, then presses OK.
    TModalResult Edit(const std::function<void()>& Change)
    {
        return Run([&] {
            Change();
            Click(Form->OkBtn);
        });
    }
    // A change that changes nothing, so that OK may be pressed.
    void Touch()
    {
        Click(Form->AutoStartBtn);
        Click(Form->AutoStartBtn);
    }

    // The page of a control comes to the front first; disabled controls take no clicks.
    void ShowPageOf(TControl* Control)
    {
        for (TWinControl* parent = Control->Parent(); parent; parent = parent->Parent())
            if (auto* page = dynamic_cast<TTabSheet*>(parent))
                Form->PageControl->SetActivePage(page);
    }
    void Click(TControl* Control)
    {
        ShowPageOf(Control);
        QTest::mouseClick(Control->Widget(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, Control->Widget()->height() / 2));
    }
    // Replaces an edit's text by typing.
    void Type(TEdit* Edit, const std::string& Text)
    {
        ShowPageOf(Edit);
        auto* line = static_cast<QLineEdit*>(Edit->Widget());
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, QString::fromStdString(Text));
    }
    // Picks an item of a drop-down list with the keyboard.
    void Pick(TComboBox* Combo, int Index)
    {
        ShowPageOf(Combo);
        QWidget* combo = Combo->Widget();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(combo, Qt::Key_Up);
        for (int i = 0; i < Index; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
    }
    static std::vector<std::string> Items(TComboBox* Combo)
    {
        std::vector<std::string> items;
        for (int i = 0; i < Combo->Items().Count(); ++i)
            items.push_back(Combo->Items().Strings(i));
        return items;
    }

    TATikkoraSettings Settings;
    TOptionForm* Form;
    THostForm* Hosts;
    std::vector<std::string> Asked; // "caption: text" of each message box
    std::vector<int> Answers; // for the message boxes to come, in order (then Cancel)
    std::unique_ptr<ScopedEnv> noDialup;
};

// The host editor: when OK may be pressed, what it hands back, and what it refuses to close on.

#include <QTest>

#include "Printers.h"
#include "panel/Edithost.h"
#include "support/GuiTest.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

class EditHost : public GuiTest {
protected:
    EditHost() : Editor(NewForm<TEditHostForm>(App.get()))
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& Request) {
            Boxes.push_back(Request.Text);
            return IDOK;
        });
    }
    ~EditHost() override { SetMessageBoxHook(nullptr); }

    TEditHostForm* Editor;
    std::vector<std::string> Boxes;
};

TEST_F(EditHost, OkNeedsANameAndAProtocolAndTheRestMayStayEmpty)
{
    EXPECT_FALSE(Editor->OkBtn->Enabled());
    EXPECT_EQ(Editor->ProtocolCombo->Items().Count(), HostProtocolCount);
    Editor->SetEntry({"", "", -1, "", ""});
    Editor->NameEdit->SetText("ntp.example");
    EXPECT_FALSE(Editor->OkBtn->Enabled()) << "no protocol chosen";

    WhenModalShown([this](QWidget*) {
        // The user picks "Daytime Protocol TCP" with the keyboard.
        Editor->ProtocolCombo->Widget()->setFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(Editor->ProtocolCombo->Widget(), Qt::Key_Down);
        QTest::mouseClick(Editor->OkBtn->Widget(), Qt::LeftButton);
    });
    EXPECT_EQ(Editor->ShowModal(), mrOk);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Editor->Entry(), (THostEntry{"ntp.example", "", 3, "", ""}));

    Editor->NameEdit->SetText("");
    EXPECT_FALSE(Editor->OkBtn->Enabled());
}

TEST_F(EditHost, RefusesWhatTheFileCannotHoldAndDuplicates)
{
    // Blanks at the ends of the fields are dropped; the caller's check comes last.
    Editor->CheckEntry = [](const THostEntry& Entry) {
        return Entry.Name == "taken.example" ? std::string("taken") : std::string();
    };
    struct Case {
        THostEntry entry;
        bool refused;
    } cases[] = {
        {{"  ntp.example ", " A; description ", 0, " CH ", " Bern "}, false},
        {{"a=b", "", 0, "", ""}, true},
        {{"[a", "", 1, "", ""}, true},
        {{";a", "", 2, "", ""}, true},
        {{"   ", "", 2, "", ""}, true},
        {{"ok.example", "", 5, "C;H", ""}, true},
        {{"ok.example", "", 5, "", "Be;rn"}, true},
        {{"taken.example", "", 5, "", ""}, true},
    };
    for (const Case& c : cases) {
        Boxes.clear();
        Editor->SetEntry(c.entry);
        Editor->SetModalResult(mrOk);
        EXPECT_EQ(Editor->CloseQuery(), !c.refused) << c.entry.Name;
        EXPECT_EQ(Boxes.size(), c.refused ? 1u : 0u) << c.entry.Name;
        if (c.refused) {
            EXPECT_FALSE(Boxes[0].empty());
        }
    }
    Editor->SetEntry(cases[0].entry);
    EXPECT_EQ(Editor->Entry(), (THostEntry{"ntp.example", "A; description", 0, "CH", "Bern"}));

    // Cancel refuses nothing.
    Editor->SetEntry({"a=b", "", 0, "", ""});
    Editor->SetModalResult(mrCancel);
    EXPECT_TRUE(Editor->CloseQuery());
}

} // namespace

// The host editor: when OK may be pressed, what it hands back, and what it refuses to close on.

#include <QTest>

#include "PanelTest.h"
#include "Printers.h"
#include "panel/Edithost.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

// The editor under the panel's real main window, whose message texts it shows.
class EditHost : public PanelTest {
protected:
    EditHost() : Editor((Start(), NewForm<TEditHostForm>(App.get()))) {}

    TEditHostForm* Editor;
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

// However it was left (here with the protocol list in use), the editor opens again with the host
// name selected: what the user types goes there, not into the protocol list.
TEST_F(EditHost, OpensEachTimeWithTheCursorInTheHostName)
{
    for (const int opening : {1, 2}) {
        Editor->SetEntry({"ntp.example", "", 0, "", ""});
        WhenModalShown(Editor, [&](QWidget* Window) {
            QWidget* focus = Window->focusWidget();
            EXPECT_EQ(focus, Editor->NameEdit->Widget()) << "opening " << opening;
            if (focus)
                QTest::keyClick(focus, Qt::Key_D);
            Editor->ProtocolCombo->Widget()->setFocus();
            Editor->SetModalResult(mrCancel);
        });
        EXPECT_EQ(Editor->ShowModal(), mrCancel);
        EXPECT_EQ(Editor->ProtocolCombo->ItemIndex(), 0) << "opening " << opening;
        EXPECT_EQ(Editor->NameEdit->Text(), "d") << "the name, selected, is replaced; opening " << opening;
    }
}

TEST_F(EditHost, RefusesWhatTheFileCannotHoldAndDuplicates)
{
    // Blanks at the ends of the fields are dropped; the caller's check comes last.
    Editor->CheckEntry = [](const THostEntry& Entry) {
        return Entry.Name == "taken.example" ? std::string("taken") : std::string();
    };
    const std::string badName = "A host name may not begin with \"[\" or \";\", nor hold \"=\" or a line break.";
    const std::string badPlace = "Country and state may not hold \";\".";
    struct Case {
        THostEntry entry;
        std::string refusal; // "": accepted
    } cases[] = {
        {{"  ntp.example ", " A; description ", 0, " CH ", " Bern "}, ""},
        {{"a=b", "", 0, "", ""}, badName},
        {{"[a", "", 1, "", ""}, badName},
        {{";a", "", 2, "", ""}, badName},
        {{"   ", "", 2, "", ""}, badName},
        {{"ok.example", "", 5, "C;H", ""}, badPlace},
        {{"ok.example", "", 5, "", "Be;rn"}, badPlace},
        {{"taken.example", "", 5, "", ""}, "taken"},
    };
    for (const Case& c : cases) {
        Boxes.clear();
        Editor->SetEntry(c.entry);
        Editor->SetModalResult(mrOk);
        EXPECT_EQ(Editor->CloseQuery(), c.refusal.empty()) << c.entry.Name;
        EXPECT_EQ(BoxTexts(), c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal})
            << c.entry.Name;
    }
    Editor->SetEntry(cases[0].entry);
    EXPECT_EQ(Editor->Entry(), (THostEntry{"ntp.example", "A; description", 0, "CH", "Bern"}));

    // Cancel refuses nothing.
    Editor->SetEntry({"a=b", "", 0, "", ""});
    Editor->SetModalResult(mrCancel);
    EXPECT_TRUE(Editor->CloseQuery());
}

} // namespace

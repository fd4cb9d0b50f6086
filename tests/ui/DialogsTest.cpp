/*
 * Tests the message boxes through their hook: each call builds a TMessageBoxRequest, which a test
 * hook or a queue of preset answers answers instead of a real box. The cases check the buttons,
 * default and Escape answers, icon type and caption that each flag set or dialog type produces.
 * They also check that preset answers come first, and that a real QMessageBox shows plain text
 * over its owner. A separate process checks that the button texts follow the desktop's language.
 */
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/Dialogs.h"

namespace {

class MessageBoxes : public GuiTest {
protected:
    // Clears the hook when each test ends, so a hook that captures a test's locals cannot answer
    // later boxes.
    ~MessageBoxes() override { SetMessageBoxHook(nullptr); }
};

TEST_F(MessageBoxes, FlagsAndMessageDialogsAskForTheirButtonsIconAndKeys)
{
    App->SetTitle("Tikkora");
    TMessageBoxRequest asked;
    // Keeps the last request and answers with its default, so each call returns its Default
    // column.
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        asked = Request;
        return Request.DefaultAnswer;
    });
    struct Case {
        const char* What;
        std::function<int()> Ask;
        std::vector<int> Buttons;
        int Default;
        int Escape;
        TMsgDlgType Type;
        const char* Caption;
    };
    // An EscapeAnswer of 0 marks a box that Escape cannot answer, as with Yes/No. MB_DEFBUTTON3 on
    // a two-button box falls back to the first button. MessageDlg lists its buttons in an order of
    // its own, takes its caption from the dialog type, and ShowMessage uses the application title.
    const Case cases[] = {
        {"OK", [] { return MessageBox("t", "c", MB_OK); }, {IDOK}, IDOK, IDOK, mtCustom, "c"},
        {"OK/Cancel", [] { return MessageBox("t", "c", MB_OKCANCEL | MB_ICONINFORMATION); },
         {IDOK, IDCANCEL}, IDOK, IDCANCEL, mtInformation, "c"},
        {"Yes/No, No preselected", [] { return MessageBox("t", "c", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); },
         {IDYES, IDNO}, IDNO, 0, mtConfirmation, "c"},
        {"Yes/No/Cancel, Cancel preselected",
         [] { return MessageBox("t", "c", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3); },
         {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL, mtWarning, "c"},
        {"Abort/Retry/Ignore", [] { return MessageBox("t", "c", MB_ABORTRETRYIGNORE | MB_ICONERROR); },
         {IDABORT, IDRETRY, IDIGNORE}, IDABORT, 0, mtError, "c"},
        {"a third button that is not there", [] { return MessageBox("t", "c", MB_YESNO | MB_DEFBUTTON3); },
         {IDYES, IDNO}, IDYES, 0, mtCustom, "c"},
        {"dialog Yes/No", [] { return MessageDlg("t", mtConfirmation, {mbNo, mbYes}, 0); },
         {mrYes, mrNo}, mrYes, mrNo, mtConfirmation, "Confirm"},
        {"dialog Retry/Cancel", [] { return MessageDlg("t", mtError, {mbRetry, mbCancel}, 0); },
         {mrCancel, mrRetry}, mrRetry, mrCancel, mtError, "Error"},
        {"dialog without buttons", [] { return MessageDlg("t", mtInformation, {}, 0); },
         {mrOk}, mrOk, mrOk, mtInformation, "Information"},
        {"ShowMessage", [] { ShowMessage("t"); return mrOk; }, {mrOk}, mrOk, mrOk, mtCustom, "Tikkora"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Ask(), c.Default) << c.What;
        EXPECT_EQ(asked.Text, "t") << c.What;
        EXPECT_EQ(asked.Caption, c.Caption) << c.What;
        EXPECT_EQ(asked.Buttons, c.Buttons) << c.What;
        EXPECT_EQ(asked.DefaultAnswer, c.Default) << c.What;
        EXPECT_EQ(asked.EscapeAnswer, c.Escape) << c.What;
        EXPECT_EQ(asked.Type, c.Type) << c.What;
    }
}

TEST_F(MessageBoxes, AnswersSetInAdvanceComeFirstInTheirOrder)
{
    int hooked = 0;
    SetMessageBoxHook([&](const TMessageBoxRequest&) {
        ++hooked;
        return IDYES;
    });
    // Preset answers are used first in, first out and bypass the hook; the hook answers only once
    // the queue is empty.
    SetNextMessageBoxAnswer(IDNO);
    SetNextMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox("Save?", "Save", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageDlg("Save?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrCancel);
    EXPECT_EQ(hooked, 0);
    EXPECT_EQ(MessageBox("Save?", "Save", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(hooked, 1);
}

TEST_F(MessageBoxes, TheRealBoxShowsPlainTextOverItsOwnerAndTakesOnlyTheKeysItHas)
{
    TForm* owner = NewForm<TForm>(App.get());
    owner->Show();
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parent = nullptr;
    bool stayed = false;
    // Runs once the box is modal. It records what the box shows, then tries Escape and close(),
    // neither of which may dismiss a Yes/No box, before Return picks the preselected No.
    WhenModalShown([&](QWidget* Modal) {
        auto* box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        format = box->textFormat();
        parent = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Escape); // a Yes/No box has no Esc
        box->close();
        stayed = box->isVisible();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageBox(owner, "<b>x</b> is not a host", "Hosts", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(text.toStdString(), "<b>x</b> is not a host");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(parent, owner->Widget());
    EXPECT_TRUE(stayed);

    // Where there is a Cancel, Esc answers it.
    WhenModalShown([](QWidget* Modal) { QTest::keyClick(Modal, Qt::Key_Escape); });
    EXPECT_EQ(MessageBox(owner, "Save?", "Save", MB_YESNOCANCEL), IDCANCEL);
}

// The buttons speak the desktop's language, as the system's boxes do (a program of its own: Qt
// takes the language when it starts).
TEST(MessageBoxButtons, SpeakTheDesktopsLanguage)
{
    struct {
        const char* Lang;
        const char* Buttons;
    } const cases[] = {
        {"C", "&Yes|&No|Cancel"},
        {"de_DE.UTF-8", "&Ja|&Nein|Abbrechen"},
        {"fr_FR.UTF-8", "&Oui|&Non|Annuler"},
    };
    for (const auto& c : cases) {
        // Removing LC_ALL, LC_MESSAGES and LANGUAGE lets LANG alone pick the language. The
        // offscreen platform lets the probe run without a display. The probe prints the button
        // texts joined by bars, and its error output is added to a failure.
        const TCommandResult probe =
            RunCommand({"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANGUAGE", std::string("LANG=") + c.Lang,
                        "QT_QPA_PLATFORM=offscreen", BuildDir() + "/tests/ui/ui-forms-probe", "buttons"});
        EXPECT_EQ(probe.Out, std::string(c.Buttons) + "\n") << c.Lang << ": " << probe.Err;
    }
}

} // namespace

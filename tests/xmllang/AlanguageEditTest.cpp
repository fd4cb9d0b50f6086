// The language component's edit mode and its edit dialog, driven with Qt's test keys and
// clicks on the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DemoForm.h"
#include "LanguageTestSupport.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/StdCtrls.h"
#include "xmllang/Alanguage.h"
#include "xmllang/Alanguageform.h"
#include "xmllang/BinaryProfile.h"

namespace {

// What the edit dialog showed.
struct TShown {
    // The dialog's name and class labels and its caption and hint memos, read as the dialog
    // opened, before Act changes anything.
    std::string Name, Class, Caption, Hint;
};

// Builds on LanguageTest's App, NewForm, Use, Profile and Folder; each test creates its own forms
// and deletes them before it ends.
class EditMode : public LanguageTest {
protected:
    // A shown demo form whose language component is primary and in edit mode.
    TDemoForm* EditableForm(const std::string& Name = "DemoForm")
    {
        // The language is loaded and the component made primary before edit mode goes on; the form
        // is shown last, so the test's keys and clicks reach visible widgets.
        auto* form = NewForm<TDemoForm>(App.get(), Name);
        form->Language1->Primary = true;
        Use(form->Language1, "English", false);
        form->Language1->SetEditMode(true);
        form->Show();
        return form;
    }

    // Keys go to the form's top widget, not to the control that is clicked later; Held is the
    // modifier state Qt reports with that key event.
    static void Key(TCustomForm* Form, bool Press, Qt::Key Key, Qt::KeyboardModifiers Held)
    {
        if (Press)
            QTest::keyPress(Form->Widget(), Key, Held);
        else
            QTest::keyRelease(Form->Widget(), Key, Held);
    }
    // Three keys go down (Qt's test presses Shift again with Ctrl) and two come up.
    static void HoldShiftCtrl(TCustomForm* Form)
    {
        Key(Form, true, Qt::Key_Shift, Qt::NoModifier);
        Key(Form, true, Qt::Key_Control, Qt::ShiftModifier);
    }
    static void ReleaseShiftCtrl(TCustomForm* Form)
    {
        Key(Form, false, Qt::Key_Control, Qt::NoModifier);
        Key(Form, false, Qt::Key_Shift, Qt::NoModifier);
    }

    // Holds Shift+Ctrl, clicks Widget at Pos and lets Act answer the edit dialog (when one
    // shows); returns what it showed.
    TShown EditAt(TCustomForm* Form, QWidget* Widget, QPoint Pos, const std::function<void(TALanguageForm*)>& Act)
    {
        // The modal handler is registered before the click because the click does not return until
        // the modal dialog closes, so Act has to run from inside that modal loop.
        TShown shown;
        WhenModalShown([&](QWidget* Modal) {
            TALanguageForm* dialog = nullptr;
            // Looks among Screen's forms for the one whose widget is the modal that opened. Any
            // other modal is a failure and is closed, so the click can return and the test goes
            // on.
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (Screen->Forms(i)->Widget() == Modal)
                    dialog = dynamic_cast<TALanguageForm*>(Screen->Forms(i));
            if (!dialog) {
                ADD_FAILURE() << "not the edit dialog";
                Modal->close();
                return;
            }
            // Read before Act runs, so shown holds what the dialog opened with, not what Act
            // typed.
            shown = {dialog->NameLabel->Caption(), dialog->ClassLabel->Caption(), dialog->CaptionMemo->Text(),
                     dialog->HintMemo->Text()};
            Act(dialog);
        });
        HoldShiftCtrl(Form);
        // With edit mode on and Shift and Ctrl held, the cursor is the hand. After the editing
        // click and its dialog it is back to the arrow, although both keys are still down.
        EXPECT_EQ(Screen->Cursor(), crHandPoint);
        QTest::mouseClick(Widget, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, Pos);
        EXPECT_EQ(Screen->Cursor(), crDefault);
        ReleaseShiftCtrl(Form);
        return shown;
    }

    // QTest clicks at the widget's centre when no position is given.
    static void Press(TButton* Button) { QTest::mouseClick(Button->Widget(), Qt::LeftButton); }
    // Types Text into the memo in place of what it held, "\n" with the Enter key.
    static void Type(TMemo* Memo, const std::string& Text)
    {
        // The memo is cleared first, so it ends up holding exactly Text. Each piece between "\n"s
        // is typed with keyClicks, and Return is sent only between pieces: "Server\nname:" gives
        // "Server", Return, "name:".
        Memo->SetText("");
        // start may equal Text.size(), so an empty Text or a trailing "\n" still runs one round
        // for the empty last piece. end falls back to Text.size() when no further "\n" is found.
        for (size_t start = 0, end = 0; start <= Text.size(); start = end + 1) {
            end = std::min(Text.find('\n', start), Text.size());
            if (start > 0)
                QTest::keyClick(Memo->Widget(), Qt::Key_Return);
            QTest::keyClicks(Memo->Widget(), QString::fromStdString(Text.substr(start, end - start)));
        }
    }
};

TEST_F(EditMode, TheClickPicksTheControlUnderThePointer)
{
    TDemoForm* form = EditableForm();
    // The rows of a list view belong to its viewport child, so the click goes there rather than to
    // the scroll area's frame.
    auto* viewport = static_cast<QAbstractScrollArea*>(form->ListView1->Widget())->viewport();
    const struct {
        const char* what;
        QWidget* widget;
        QPoint pos;
        TShown shown;
    } cases[] = {
        {"a label inside a panel", form->Label1->Widget(), {2, 2},
         {"Label1", "TLabel", "Name:", "Name|The name of the time server"}},
        {"a button", form->Button1->Widget(), {5, 5}, {"Button1", "TButton", "&Apply", "Apply|Applies the settings"}},
        {"a combo box", form->ComboBox1->Widget(), {5, 5}, {"ComboBox1", "TComboBox", "Hours", ""}},
        {"a disabled check box", form->CheckBox1->Widget(), {5, 5}, {"CheckBox1", "TCheckBox", "Adjust the clock", ""}},
        {"the rows of a list view", viewport, {5, 5}, {"ListView1", "TListView", "", ""}},
        {"a password edit, without its text", form->PassEdit->Widget(), {5, 5}, {"PassEdit", "TEdit", "", ""}},
        {"an empty place of the form", form->ClientWidget(), {516, 326},
         {"DemoForm", "TDemoForm", "Language demo", "Demo|The form of the language demo"}},
    };
    // The check box is disabled before any click, so its case shows that a disabled control is
    // still picked under the pointer.
    form->CheckBox1->SetEnabled(false);
    // Snapshot of every text on the form; Cancel is pressed in every case, and the snapshot must
    // still match afterwards.
    const std::vector<std::string> before = FormTexts(form);
    for (const auto& c : cases) {
        const TShown shown = EditAt(form, c.widget, c.pos, [](TALanguageForm* Dialog) { Press(Dialog->CancelBtn); });
        EXPECT_EQ(shown.Name, c.shown.Name) << c.what;
        EXPECT_EQ(shown.Class, c.shown.Class) << c.what;
        EXPECT_EQ(shown.Caption, c.shown.Caption) << c.what;
        EXPECT_EQ(shown.Hint, c.shown.Hint) << c.what;
    }
    EXPECT_EQ(FormTexts(form), before) << "Cancel changes nothing";
    delete form;
}

// Long texts are put into the name and class labels. Then every control in GroupBox1 must end
// inside the group's client area, and no two controls' bounds may overlap.
TEST_F(EditMode, TheDialogShowsLongNamesAndClassesApartAndWhole)
{
    std::unique_ptr<TALanguageForm> dialog(NewForm<TALanguageForm>(App.get()));
    dialog->NameLabel->SetCaption("SNTPServerBroadcastIntervalSpinEdit");
    dialog->ClassLabel->SetCaption("TSettingsDialogForm");
    const TWinControl* group = dialog->GroupBox1;
    for (int i = 0; i < group->ControlCount(); ++i) {
        const TRect a = group->Controls(i)->BoundsRect();
        EXPECT_LE(a.Right, group->ClientRect().Right) << group->Controls(i)->Name();
        for (int k = i + 1; k < group->ControlCount(); ++k) {
            const TRect b = group->Controls(k)->BoundsRect();
            // Two rectangles are apart when one lies wholly to the left of, right of, above or
            // below the other.
            EXPECT_TRUE(a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top)
                << group->Controls(i)->Name() << " over " << group->Controls(k)->Name();
        }
    }
}

TEST_F(EditMode, OkSetsTheTextsAsTypedAndSaveProfileSavesThemToo)
{
    TDemoForm* form = EditableForm();
    EditAt(form, form->Label1->Widget(), {2, 2}, [](TALanguageForm* Dialog) {
        Type(Dialog->CaptionMemo, "Server\nname:");
        Type(Dialog->HintMemo, "Server|The time server");
        Press(Dialog->OBtn);
    });
    EXPECT_EQ(form->Label1->Caption(), "Server\nname:");
    EXPECT_EQ(form->Label1->Hint(), "Server|The time server");
    // OK sets the control's texts on the form but writes no profile file.
    EXPECT_FALSE(std::filesystem::exists(Profile("English"))) << "OK does not save";

    EditAt(form, form->Button1->Widget(), {5, 5}, [](TALanguageForm* Dialog) {
        Type(Dialog->CaptionMemo, "Use");
        Press(Dialog->SaveBtn);
    });
    EXPECT_EQ(form->Button1->Caption(), "Use");
    TABinaryProfile profile;
    std::string error;
    ASSERT_TRUE(ReadBinaryProfile(Profile("English"), profile, error));
    ASSERT_EQ(profile.Records.size(), 1u);
    // Each entry reads as name, class, quoted caption and quoted hint, joined by dots and ended by
    // a tab. The label's line break is escaped, and the label's earlier OK edit is in the saved
    // record too, so Save writes the form's current texts.
    EXPECT_NE(profile.Records[0].Data.find("Button1.TButton.\"Use\".\"Apply|Applies the settings\"\t"),
              std::string::npos)
        << profile.Records[0].Data;
    EXPECT_NE(profile.Records[0].Data.find("Label1.TLabel.\"Server\\nname:\".\"Server|The time server\"\t"),
              std::string::npos)
        << profile.Records[0].Data;

    // A save that fails is said; the texts are set all the same.
    std::filesystem::remove_all(Folder() + "/Language");
    // With the Language folder removed the save must fail; the hook records each message box as
    // caption and text instead of showing it, and answers IDOK.
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        boxes.push_back(Request.Caption + ": " + Request.Text);
        return IDOK;
    });
    EditAt(form, form->Button1->Widget(), {5, 5}, [](TALanguageForm* Dialog) {
        Type(Dialog->CaptionMemo, "Take");
        Press(Dialog->SaveBtn);
    });
    // The hook is removed before the test ends, because its lambda holds boxes by reference and
    // must not outlive it.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(form->Button1->Caption(), "Take");
    EXPECT_EQ(boxes, std::vector<std::string>{"Save Profile: The language profile could not be saved."});
    delete form;
}

// Only MainForm is set up through EditableForm; SecondForm is merely shown. The Shift+Ctrl click
// on SecondForm still opens the dialog, and the OK changes only SecondForm's label.
TEST_F(EditMode, AnotherFormIsEditedByItsOwnComponent)
{
    TDemoForm* main = EditableForm("MainForm");
    auto* second = NewForm<TDemoForm>(App.get(), "SecondForm");
    second->Show();
    const TShown shown = EditAt(second, second->Label1->Widget(), {2, 2}, [](TALanguageForm* Dialog) {
        Type(Dialog->CaptionMemo, "Second");
        Press(Dialog->OBtn);
    });
    EXPECT_EQ(shown.Name, "Label1");
    EXPECT_EQ(second->Label1->Caption(), "Second");
    EXPECT_EQ(main->Label1->Caption(), "Name:");
    delete second;
    delete main;
}

TEST_F(EditMode, OffShiftCtrlAndClicksAreOrdinaryAndOnAgainTheyEdit)
{
    TDemoForm* form = EditableForm();
    int clicks = 0;
    form->Button1->OnClick = [&](TObject*) { ++clicks; };
    // Returns whether the click opened the edit dialog; Cancel closes it unchanged.
    const auto clickButton = [&] {
        bool edited = false;
        EditAt(form, form->Button1->Widget(), {5, 5}, [&](TALanguageForm* Dialog) {
            edited = true;
            Press(Dialog->CancelBtn);
        });
        return edited;
    };
    EXPECT_TRUE(clickButton());
    // A click taken for editing never reaches the button's OnClick.
    EXPECT_EQ(clicks, 0);
    // Off and on alternate. In each off round, a Shift+Ctrl click shows no hand and counts as an
    // ordinary click, so two off rounds bring clicks to 2. Each on round must open the dialog
    // again.
    for (const bool on : {false, true, false, true}) {
        form->Language1->SetEditMode(on);
        if (on) {
            EXPECT_TRUE(clickButton());
            continue;
        }
        HoldShiftCtrl(form);
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_FALSE(form->Language1->EditCursor());
        QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, {5, 5});
        ReleaseShiftCtrl(form);
    }
    EXPECT_EQ(clicks, 2);
    // Shift and Ctrl let go while another program had the keyboard: no key came up, and the
    // next click is an ordinary one.
    HoldShiftCtrl(form);
    // A zero-delay timer runs from the event loop. If the click opened a modal, the timer reports
    // a failure and closes it, so the test cannot hang in it.
    QTimer::singleShot(0, form->Widget(), [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the edit dialog showed";
            modal->close();
        }
    });
    // The click itself carries no modifiers and counts as ordinary, although Shift and Ctrl were
    // pressed and never released.
    QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton, Qt::NoModifier, {5, 5});
    // Lets the timer set above run before the checks.
    QApplication::processEvents();
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(form->Language1->EditCursor());
    ReleaseShiftCtrl(form);
    // Edit mode going off while the hand shows brings the arrow back.
    HoldShiftCtrl(form);
    // Edit mode is switched off while Shift and Ctrl are still held and the hand shows.
    form->Language1->SetEditMode(false);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    ReleaseShiftCtrl(form);
    delete form;
}

TEST_F(EditMode, TheApplicationsOwnHandlerSeesWhatTheHookLeaves)
{
    std::vector<UINT> seen;
    const auto handler = [&](TMsg& Msg, bool&) { seen.push_back(Msg.Message); };
    // The application's handler is set before the component hooks in, so the hook sits in front of
    // it.
    App->OnMessage = handler;
    TDemoForm* form = EditableForm();
    Key(form, true, Qt::Key_Shift, Qt::NoModifier);
    QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton, Qt::ShiftModifier, {5, 5});
    Key(form, false, Qt::Key_Shift, Qt::NoModifier);
    // Shift alone is not the editing combination, so key down, press, release and key up all pass
    // through to the handler in order.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYUP}));
    seen.clear();
    EditAt(form, form->Button1->Widget(), {5, 5}, [](TALanguageForm* Dialog) { Dialog->SetModalResult(mrCancel); });
    // The press of an editing click is kept from the handler, while its release still gets
    // through.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_LBUTTONDOWN), 0) << "the editing click is the hook's";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_LBUTTONUP), 1);

    // A handler put over the hook keeps it in its chain; once the component is gone that link
    // passes everything on.
    int outer = 0;
    // At this point OnMessage holds the component's hook; the new lambda calls it after counting,
    // so the hook stays in the chain.
    const TMessageEvent hook = App->OnMessage;
    App->OnMessage = [&, hook](TMsg& Msg, bool& Handled) {
        ++outer;
        hook(Msg, Handled);
    };
    delete form;
    auto* other = NewForm<TDemoForm>(App.get(), "OtherForm");
    other->Show();
    seen.clear();
    HoldShiftCtrl(other);
    QTest::mouseClick(other->Button1->Widget(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, {5, 5});
    ReleaseShiftCtrl(other);
    // Seven messages: three key downs (Shift, Ctrl and Qt's repeated Shift), the press, the
    // release and two key ups. With no edit mode on OtherForm, the leftover link passes all seven
    // on to the handler.
    EXPECT_EQ(outer, 7);
    EXPECT_EQ(seen.size(), 7u);
    // OtherForm's component is not in edit mode, so holding the keys shows no hand.
    EXPECT_EQ(Screen->Cursor(), crDefault);

    // Without another handler over it, the component takes its hook away with it.
    App->OnMessage = handler;
    TDemoForm* third = EditableForm("ThirdForm");
    // target<decltype(handler)>() is non-null only while OnMessage stores that very lambda type.
    // Creating ThirdForm's editable component puts its hook in place, and deleting that form
    // brings the handler back.
    EXPECT_EQ(App->OnMessage.target<decltype(handler)>(), nullptr);
    delete third;
    EXPECT_NE(App->OnMessage.target<decltype(handler)>(), nullptr);
    delete other;
}

} // namespace

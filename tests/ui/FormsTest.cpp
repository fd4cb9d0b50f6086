/*
 * Exercises the forms layer in one process through the GuiTest fixture: each test builds forms,
 * drives them with QTest's synthetic clicks and keys, and checks the events, results and window
 * states that follow. ShowModal runs its own loop and does not return until the form closes, so
 * each modal test passes its actions to WhenModalShown, which runs them once the modal window is
 * up, and reads the result after ShowModal returns. The exception and position tests change the
 * message-box hook and the screen size, and the fixture's destructor puts both back.
 */
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>
#include <functional>
#include <string>
#include <vector>

#include "os/WindowMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/Timer.h"
#include "support/GuiTest.h"
#include "ui/Dialogs.h"
#include "ui/StdCtrls.h"

namespace {

// The form is both owner and parent of the new control, so it shows inside the form at the given
// client coordinates.
template <class T>
T* Place(TCustomForm* Form, int Left, int Top, int Width, int Height)
{
    auto* control = new T(Form);
    control->SetParent(Form);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

// A dialog as the programs have them: a memo, OK (the default button), Cancel (Esc's) and a
// button that closes nothing.
class TDialogForm : public TForm {
public:
    explicit TDialogForm(TComponent* Owner) : TForm(Owner)
    {
        SetBorderStyle(bsDialog);
        SetClientSize(300, 150);
        Memo = Place<TMemo>(this, 10, 10, 280, 60);
        Edit = Place<TEdit>(this, 10, 80, 280, 21);
        Ok = Place<TButton>(this, 50, 115, 75, 25);
        // A button with a ModalResult closes a modal form with that result; with Default set,
        // Enter in an edit presses it, and the cases below expect mrOk from Enter.
        Ok->ModalResult = mrOk;
        Ok->SetDefault(true);
        CancelBtn = Place<TButton>(this, 130, 115, 75, 25);
        CancelBtn->ModalResult = mrCancel;
        CancelBtn->Cancel = true;
        // Apply has no ModalResult, so a click on it only counts and leaves a modal dialog open.
        Apply = Place<TButton>(this, 210, 115, 75, 25);
        Apply->OnClick = [this](TObject*) { ++Applied; };
    }

    TMemo* Memo;
    TEdit* Edit;
    TButton* Ok;
    TButton* CancelBtn;
    TButton* Apply;
    // Stays 0 unless Apply is clicked, which lets the tests show that neither Enter nor Esc ever
    // reach this button.
    int Applied = 0;
};

// A click as the window system brings it, which a modal form keeps from other windows.
void ClickOnScreen(TControl* Control)
{
    // The click goes to the top-level QWindow, not to the widget, so its position is the control's
    // centre mapped into that window's coordinates.
    QWidget* window = Control->Widget()->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      Control->Widget()->mapTo(window, Control->Widget()->rect().center()));
}

// Focus comes first so the key lands where a user's typing would, and the form's default-button
// and Esc handling sees it.
void Press(TControl* Control, Qt::Key Key)
{
    Control->Widget()->setFocus();
    QTest::keyClick(Control->Widget(), Key);
}

class Forms : public GuiTest {
protected:
    // Clears the hook and the test screen size that some tests set, so the next test gets the
    // normal message box and screen.
    ~Forms() override
    {
        SetMessageBoxHook(nullptr);
        Screen->SetSizeForTest(0, 0);
    }
};

TEST_F(Forms, ShowActivateDeactivateAndHideComeAsTheActiveFormChanges)
{
    std::vector<std::string> log;
    const auto watch = [&](TForm* Form, const std::string& Name) {
        Form->OnShow = [&log, Name](TObject*) { log.push_back(Name + " show"); };
        Form->OnHide = [&log, Name](TObject*) { log.push_back(Name + " hide"); };
        Form->OnActivate = [&log, Name](TObject*) { log.push_back(Name + " activate"); };
        Form->OnDeactivate = [&log, Name](TObject*) { log.push_back(Name + " deactivate"); };
    };
    TForm* a = NewForm<TForm>(App.get());
    TForm* b = NewForm<TForm>(App.get());
    watch(a, "A");
    watch(b, "B");

    a->Show();
    // Activation comes from the window system after Show returns, so the test waits for it, within
    // ActivationWaitMs, before going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->Active(); }, ActivationWaitMs));
    a->Show(); // shown already: nothing
    b->Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->Active(); }, ActivationWaitMs));
    a->BringToFront();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->Active(); }, ActivationWaitMs));
    // B is already inactive here, so hiding it logs only "B hide", with no deactivate.
    b->Hide();
    EXPECT_EQ(log, (std::vector<std::string>{"A show", "A activate", "B show", "A deactivate", "B activate",
                                             "B deactivate", "A activate", "B hide"}));
    EXPECT_EQ(Screen->ActiveForm(), a);
}

TEST_F(Forms, CloseQueryRefusingKeepsTheFormAndOnClosesActionDecidesWhatClosingDoes)
{
    TDialogForm* form = NewForm<TDialogForm>(App.get());
    int asked = 0, closed = 0;
    bool allow = false;
    form->OnCloseQuery = [&](TObject*, bool& CanClose) {
        ++asked;
        CanClose = allow;
    };
    form->OnClose = [&](TObject*, TCloseAction&) { ++closed; };
    form->Show();
    form->Close();
    // Both ways of closing ask OnCloseQuery; with the refusal OnClose never runs, hence asked 2
    // and closed 0.
    form->Widget()->close(); // the window manager's close button
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed, 0);
    form->Hide();

    // A modal form stays open too, and closes once OnCloseQuery agrees.
    bool stayed = false;
    WhenModalShown([&](QWidget*) {
        QTest::mouseClick(form->Ok->Widget(), Qt::LeftButton);
        // Runs from the queue after the refused click has been handled, so it sees the form still
        // shown and its ModalResult set back to mrNone. It then allows closing, and the second
        // click makes asked 4 and closed 1.
        QTimer::singleShot(0, [&] {
            stayed = form->Visible() && form->ModalResult() == mrNone;
            allow = true;
            QTest::mouseClick(form->Ok->Widget(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(closed, 1);

    struct Case {
        TCloseAction Action;
        bool Visible;
        TWindowState State;
        bool Freed;
    };
    const Case cases[] = {{caHide, false, wsNormal, false},
                          {caMinimize, true, wsMinimized, false},
                          {caNone, true, wsNormal, false},
                          {caFree, false, wsNormal, true}};
    for (const Case& c : cases) {
        TForm* other = NewForm<TForm>(App.get());
        // The QPointer goes null when the widget is deleted, which is how caFree is told apart
        // from the other actions.
        const QPointer<QWidget> window = other->Widget();
        other->OnClose = [&c](TObject*, TCloseAction& Action) { Action = c.Action; };
        other->Show();
        other->Close();
        // Lets a free that waits on the event queue happen before the pointer is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.isNull(), c.Freed) << c.Action;
        if (window) {
            EXPECT_EQ(other->Visible(), c.Visible) << c.Action;
            EXPECT_EQ(other->WindowState(), c.State) << c.Action;
        }
    }

    // The main form ends the program unless its OnClose keeps it.
    TForm* main = App->CreateForm<TForm>();
    // With caNone the main form's close is kept from ending the program, so Terminated stays
    // false.
    main->OnClose = [](TObject*, TCloseAction& Action) { Action = caNone; };
    main->Show();
    main->Close();
    EXPECT_FALSE(App->Terminated());
}

TEST_F(Forms, ShowModalReturnsTheResultOfTheButtonOrKeyThatClosedIt)
{
    App->CreateForm<TForm>()->Show();
    TDialogForm* dialog = NewForm<TDialogForm>(App.get());
    struct Case {
        const char* What;
        std::function<void()> Act;
        TModalResult Result;
    };
    // The same dialog is reused for every case; each ShowModal shows it again. Both kinds of
    // close, and Enter on a focused Cancel, give mrCancel, not the default button's mrOk.
    const Case cases[] = {
        {"click on OK", [&] { QTest::mouseClick(dialog->Ok->Widget(), Qt::LeftButton); }, mrOk},
        {"click on Cancel", [&] { QTest::mouseClick(dialog->CancelBtn->Widget(), Qt::LeftButton); }, mrCancel},
        {"Enter in an edit", [&] { Press(dialog->Edit, Qt::Key_Return); }, mrOk},
        {"Enter on the keypad", [&] { Press(dialog->Edit, Qt::Key_Enter); }, mrOk},
        {"Esc in an edit", [&] { Press(dialog->Edit, Qt::Key_Escape); }, mrCancel},
        {"Enter on the focused Cancel button", [&] { Press(dialog->CancelBtn, Qt::Key_Return); }, mrCancel},
        {"the window's close button", [&] { dialog->Widget()->close(); }, mrCancel},
        {"Close", [&] { dialog->Close(); }, mrCancel},
        {"the program's ModalResult", [&] { dialog->SetModalResult(mrRetry); }, mrRetry},
    };
    for (const Case& c : cases) {
        bool modal = false;
        // The callback gets the widget the modal loop shows. The check that it is this dialog, and
        // that Modal() is true, is made before the action closes it.
        WhenModalShown([&](QWidget* Modal) {
            modal = Modal == dialog->Widget() && dialog->Modal();
            c.Act();
        });
        EXPECT_EQ(dialog->ShowModal(), c.Result) << c.What;
        EXPECT_TRUE(modal) << c.What;
        EXPECT_FALSE(dialog->Visible()) << c.What;
        EXPECT_FALSE(dialog->Modal()) << c.What;
    }
    EXPECT_EQ(dialog->Applied, 0);

    // ShowModal on a form that is already shown throws EInvalidOperation instead of entering the
    // loop.
    dialog->Show();
    EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
}

TEST_F(Forms, EnterInAMemoBreaksTheLineAndButtonsWithoutAResultLeaveTheDialogOpen)
{
    TDialogForm* dialog = NewForm<TDialogForm>(App.get());
    bool open = false;
    WhenModalShown([&](QWidget*) {
        Press(dialog->Memo, Qt::Key_A);
        Press(dialog->Memo, Qt::Key_Return);
        Press(dialog->Memo, Qt::Key_B);
        QTest::mouseClick(dialog->Apply->Widget(), Qt::LeftButton);
        Press(dialog->Edit, Qt::Key_Space); // nothing for the dialog keys
        // Queued behind the earlier keys and the click, so open records whether the dialog
        // survived them before Esc closes it with mrCancel.
        QTimer::singleShot(0, [&] {
            open = dialog->Visible();
            Press(dialog->Edit, Qt::Key_Escape);
        });
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(open);
    EXPECT_EQ(dialog->Memo->Text(), "a\nb");
    EXPECT_EQ(dialog->Applied, 1);
}

TEST_F(Forms, F1NoHandlerSwallowedAsksForHelpOnTheFocusedControlsContext)
{
    TDialogForm* form = NewForm<TDialogForm>(App.get());
    form->HelpContext = 100;
    form->Memo->HelpContext = 7;
    std::vector<std::string> asked;
    // The memo has context 7 and the edit none, so F1 in the edit falls back to the form's 100.
    // Only for Data 7 is CallHelp set, and only then is the viewer called: "form 1 7" and "viewer
    // 7", then "form 1 100" alone.
    form->OnHelp = [&](uint16_t Command, intptr_t Data, bool& CallHelp) {
        asked.push_back("form " + std::to_string(Command) + " " + std::to_string(Data));
        CallHelp = Data == 7;
        return true;
    };
    App->HelpSystem = [&](int32_t Context) {
        asked.push_back("viewer " + std::to_string(Context));
        return true;
    };
    form->Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Active(); }, ActivationWaitMs));
    Press(form->Memo, Qt::Key_F1);
    Press(form->Edit, Qt::Key_F1);
    form->OnHelp = nullptr;
    // With the form's handler cleared, the request passes on to the application's handler, which
    // still gets the form's context.
    App->OnHelp = [&](uint16_t, intptr_t Data, bool& CallHelp) {
        asked.push_back("application " + std::to_string(Data));
        CallHelp = false;
        return true;
    };
    Press(form->Edit, Qt::Key_F1);
    form->SetKeyPreview(true);
    // KeyPreview lets the form see the key before the edit. Zeroing it swallows F1, so the press
    // at the next line asks nothing, and the last "application 100" comes from the what's-this
    // request.
    form->OnKeyDown = [](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_F1)
            Key = 0;
    };
    Press(form->Edit, Qt::Key_F1);
    // The title bar's help button asks as F1 does, and leaves no what's-this pointer behind.
    QWhatsThis::enterWhatsThisMode();
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_EQ(asked, (std::vector<std::string>{"form 1 7", "viewer 7", "form 1 100", "application 100",
                                               "application 100"}));
}

TEST_F(Forms, TheOwnerTakesNoInputWhileAModalFormIsOpen)
{
    TForm* owner = App->CreateForm<TForm>();
    auto* button = Place<TButton>(owner, 10, 10, 75, 25);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    owner->Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner->Active(); }, ActivationWaitMs));
    TDialogForm* dialog = NewForm<TDialogForm>(owner);
    WhenModalShown([&](QWidget*) {
        // Sent while the dialog is modal, the click is held back from its owner and clicks stays
        // 0; the same click after ShowModal returns counts.
        ClickOnScreen(button);
        dialog->SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(clicks, 0);
    ClickOnScreen(button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Forms, PositionPlacesTheFormEachTimeItIsShown)
{
    Screen->SetSizeForTest(1000, 800);
    TForm* main = App->CreateForm<TForm>();
    main->SetBounds(100, 50, 400, 300);
    TForm* owner = NewForm<TForm>(App.get());
    owner->SetBounds(500, 400, 300, 200);
    TForm* dialog = NewForm<TForm>(owner);
    struct Case {
        TPosition Position;
        int Left;
        int Top;
    };
    // The screen is 1000 x 800 and the dialog 200 x 100. Centred on the screen it is at
    // (1000-200)/2 = 400 and (800-100)/2 = 350. On the main form at 100, 50, 400 x 300 it is at
    // 100+100 = 200 and 50+100 = 150. On the owner at 500, 400, 300 x 200 it is at 550 and 450.
    // poDesigned keeps 7, 9.
    const Case cases[] = {{poDesigned, 7, 9},
                          {poScreenCenter, 400, 350},
                          {poMainFormCenter, 200, 150},
                          {poOwnerFormCenter, 550, 450}};
    for (const Case& c : cases) {
        dialog->Position = c.Position;
        // Bounds are reset before each of the two shows, so the second show proves the form is
        // placed again each time, not only the first.
        for (int showing = 0; showing < 2; ++showing) {
            dialog->SetBounds(7, 9, 200, 100);
            dialog->Show();
            EXPECT_EQ(dialog->Left(), c.Left) << c.Position;
            EXPECT_EQ(dialog->Top(), c.Top) << c.Position;
            dialog->Hide();
        }
    }
}

TEST_F(Forms, SingleAndDialogBordersKeepTheProgramsSizeAndConstraintsLimitTheOthers)
{
    TForm* dialog = NewForm<TForm>(App.get());
    dialog->SetBorderStyle(bsDialog);
    dialog->SetBounds(0, 0, 300, 200);
    // A dialog border fixes the minimum and maximum to the size, so the user cannot resize it.
    // SetClientSize still changes it, and the fixed size follows.
    EXPECT_EQ(dialog->Widget()->minimumSize(), QSize(300, 200));
    EXPECT_EQ(dialog->Widget()->maximumSize(), QSize(300, 200));
    dialog->SetClientSize(350, 250);
    EXPECT_EQ(dialog->ClientWidth(), 350);
    EXPECT_EQ(dialog->Widget()->maximumSize(), dialog->Widget()->size());

    TForm* sizeable = NewForm<TForm>(App.get());
    // As minimums, 550 x 350 enlarges the 400 x 300 asked for, and these become the widget's
    // minimum size.
    sizeable->SetConstraints({550, 350});
    sizeable->SetBounds(0, 0, 400, 300);
    EXPECT_EQ(sizeable->Width(), 550);
    EXPECT_EQ(sizeable->Height(), 350);
    sizeable->SetBounds(0, 0, 700, 500);
    EXPECT_EQ(sizeable->Width(), 700);
    EXPECT_EQ(sizeable->Widget()->minimumSize(), QSize(550, 350));
    // The maximums clip the current 700 x 500 at once, to 600 x 400, without a new SetBounds.
    sizeable->SetConstraints({0, 0, 600, 400});
    EXPECT_EQ(sizeable->Width(), 600);
    EXPECT_EQ(sizeable->Height(), 400);
}

TEST_F(Forms, AnExceptionEscapingAHandlerIsShownInTheExceptionBoxAndTheLoopGoesOn)
{
    App->SetTitle("Tikkora");
    std::vector<TMessageBoxRequest> boxes;
    // Each request is recorded and answered with IDOK, so no real box opens and the loop runs on.
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        boxes.push_back(Request);
        return IDOK;
    });
    TForm* form = App->CreateForm<TForm>();
    auto* failing = Place<TButton>(form, 10, 10, 75, 25);
    // Its box text keeps the markup as written and gains a closing period, while "Timer failed!"
    // keeps its own punctuation.
    failing->OnClick = [](TObject*) { throw Exception("Host <b>x</b> is unknown"); };
    auto* working = Place<TButton>(form, 10, 40, 75, 25);
    int clicks = 0;
    working->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Active(); }, ActivationWaitMs));
    QTest::mouseClick(failing->Widget(), Qt::LeftButton);
    QTest::mouseClick(working->Widget(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // From a timer of the main thread's queue, and from a Qt handler the layer did not wrap.
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    // The first tick throws. The second queues a Qt handler that throws a std::runtime_error, asks
    // the loop to end 20 ms later, and stops the timer, so Run returns after exactly these two
    // failures.
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 1)
            throw Exception("Timer failed!");
        QTimer::singleShot(0, [] { throw std::runtime_error("Qt handler failed"); });
        QTimer::singleShot(20, [&] { App->Terminate(); });
        timer.SetEnabled(false);
    };
    App->Run();
    // One box comes from the click and one each from the timer and the Qt handler. Every box has
    // the application's title as caption, an error type, OK alone, and the active form as owner.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Text, "Host <b>x</b> is unknown.");
    EXPECT_EQ(boxes[0].Caption, "Tikkora");
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_EQ(boxes[0].Buttons, std::vector<int>{IDOK});
    EXPECT_EQ(boxes[0].Owner, form);
    EXPECT_EQ(boxes[1].Text, "Timer failed!");
    EXPECT_EQ(boxes[2].Text, "Qt handler failed.");

    // One that fails again while the box is open (a timer's, in the box's loop) adds no box.
    SetMessageBoxHook([&](const TMessageBoxRequest& Request) {
        boxes.push_back(Request);
        // A failure raised while a box is open gets no second box. It is written to stderr with
        // its period instead, and boxes grows only by the outer "Failed".
        App->HandleException(Exception("Failed again"));
        return IDOK;
    });
    testing::internal::CaptureStderr();
    App->HandleException(Exception("Failed"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed again.\n");
    EXPECT_EQ(boxes.size(), 4u);
}

// A form with a window for other processes, as the panel has one for the service's reports.
class TEndpointForm : public TForm {
public:
    explicit TEndpointForm(TComponent* Owner) : TForm(Owner)
    {
        SetCaption("Endpoint probe");
        // Gives the form's window the class name that FindWindows looks up below, so messages from
        // outside the program can reach it.
        CreateWindowEndpoint("TTikkoraTestPanel", 8);
    }
    std::vector<std::string> Received;

protected:
    // Only WM_COPYDATA is taken here; every other message goes on to TForm::WndProc, so activation
    // and the rest keep working.
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg != WM_COPYDATA) {
            TForm::WndProc(Message);
            return;
        }
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
        // Builds the string from the pointer and cbData, so the bytes are kept exactly, with no
        // terminator needed.
        Received.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
    }
};

TEST_F(Forms, AFormsWindowTakesCopyDataActivationAndQuitFromOtherProcesses)
{
    auto* form = App->CreateForm<TEndpointForm>();
    bool closed = false;
    form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
    form->Show();
    form->SetWindowState(wsMinimized);
    form->SetCaption("Tikkora Client/Server");
    // The lookup uses the caption set after minimizing, so it finds the window only if the caption
    // change has reached it.
    const auto windows = FindWindows("TTikkoraTestPanel", std::string("Tikkora Client/Server"));
    ASSERT_EQ(windows.size(), 1u);

    const std::string report = "12345678";
    EXPECT_TRUE(SendCopyData(windows[0], 1, {reinterpret_cast<const uint8_t*>(report.data()), report.size()}));
    // Eight bytes are accepted, and seven are refused before WndProc, so Received ends with one
    // report.
    EXPECT_FALSE(SendCopyData(windows[0], 1, {reinterpret_cast<const uint8_t*>(report.data()), 7}));
    // Posted messages wait in the queue and are handled once Run starts. The activation restores
    // the minimized form to wsNormal.
    EXPECT_TRUE(PostWindowMessage(windows[0], WM_ACTIVATE, WA_ACTIVE, 0));
    EXPECT_TRUE(PostWindowMessage(windows[0], WM_QUIT, 0, 0));
    // WM_QUIT ends Run and sets Terminated without going through Close, so OnClose never runs.
    App->Run(); // until the quit
    EXPECT_EQ(form->Received, std::vector<std::string>{report});
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_TRUE(App->Terminated());
    EXPECT_FALSE(closed) << "a quit ends the loop without closing the form";
}

} // namespace

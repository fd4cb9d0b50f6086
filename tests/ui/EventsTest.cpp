/*
 * Tests how Qt input becomes the class library's events. It covers the key code and shift state
 * tables, then, on a shown form, the order of key, mouse, focus and context-menu events. It also
 * covers how handlers swallow or replace keys, and how a previewing form or a parent's pop-up menu
 * takes part. EventForm builds an active form with an edit and a label and logs the edit's key
 * events; swallowKey and swallowChar choose what its handlers swallow. The pop-up tests replace
 * showing a menu with a hook that records the menu and its screen position.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/ComCtrls.h"
#include "ui/StdCtrls.h"

namespace {

TEST(KeyCodes, QtKeysMapToTheVirtualKeysOfTheClassLibrary)
{
    struct Case {
        int QtKey;
        bool Keypad;
        WORD Expected;
    };
    // The Keypad flag selects keypad codes for digits and operators. Shifted symbols map to the
    // key of their unshifted character, so "!" gives '1' and ")" gives '0'. Keys without a virtual
    // key give 0.
    const Case cases[] = {
        {Qt::Key_Return, false, VK_RETURN},  {Qt::Key_Enter, true, VK_RETURN},   {Qt::Key_Escape, false, VK_ESCAPE},
        {Qt::Key_F1, false, VK_F1},          {Qt::Key_F12, false, VK_F12},       {Qt::Key_F24, false, VK_F1 + 23},
        {Qt::Key_Delete, false, VK_DELETE},  {Qt::Key_Insert, false, VK_INSERT}, {Qt::Key_Backspace, false, VK_BACK},
        {Qt::Key_Tab, false, VK_TAB},        {Qt::Key_Backtab, false, VK_TAB},   {Qt::Key_Space, false, VK_SPACE},
        {Qt::Key_PageUp, false, VK_PRIOR},   {Qt::Key_PageDown, false, VK_NEXT}, {Qt::Key_Home, true, VK_HOME},
        {Qt::Key_Left, false, VK_LEFT},      {Qt::Key_Down, false, VK_DOWN},     {Qt::Key_Shift, false, VK_SHIFT},
        {Qt::Key_Control, false, VK_CONTROL}, {Qt::Key_Alt, false, VK_MENU},     {Qt::Key_Menu, false, VK_APPS},
        {Qt::Key_A, false, 'A'},             {Qt::Key_Z, false, 'Z'},            {Qt::Key_0, false, '0'},
        {Qt::Key_9, false, '9'},             {Qt::Key_0, true, VK_NUMPAD0},      {Qt::Key_7, true, VK_NUMPAD0 + 7},
        {Qt::Key_Asterisk, true, VK_MULTIPLY}, {Qt::Key_Plus, true, VK_ADD},     {Qt::Key_Minus, true, VK_SUBTRACT},
        {Qt::Key_Period, true, VK_DECIMAL},  {Qt::Key_Slash, true, VK_DIVIDE},   {Qt::Key_Minus, false, VK_OEM_MINUS},
        {Qt::Key_Exclam, false, '1'},        {Qt::Key_ParenRight, false, '0'},   {Qt::Key_Question, false, VK_OEM_2},
        {Qt::Key_Comma, false, VK_OEM_COMMA}, {Qt::Key_QuoteDbl, false, VK_OEM_7}, {Qt::Key_Adiaeresis, false, 0},
        {Qt::Key_unknown, false, 0},         {Qt::Key_VolumeUp, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromQtKey(c.QtKey, c.Keypad), c.Expected) << std::hex << c.QtKey << " keypad " << c.Keypad;
}

TEST(KeyCodes, ShiftStateHoldsTheModifiersAndButtons)
{
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier, Qt::NoButton), TShiftState{});
    // KeypadModifier has no shift state and is dropped; the flag values are passed as ints.
    EXPECT_EQ(ShiftStateFromQt((Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier).toInt(),
                               (Qt::LeftButton | Qt::MiddleButton).toInt()),
              (TShiftState{ssShift, ssCtrl, ssLeft, ssMiddle}));
    EXPECT_EQ(ShiftStateFromQt(Qt::AltModifier, Qt::RightButton), (TShiftState{ssAlt, ssRight}));
}

using Events = GuiTest;

// A form with an edit and a label, shown and active, that logs its controls' events.
class EventForm : public Events {
protected:
    // The form is shown and made the active window, and the edit gets focus, so QTest key clicks
    // reach the edit as a user's keys would.
    EventForm()
    {
        form = NewForm<TForm>(App.get());
        form->SetClientSize(200, 100);
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 120, 21);
        label = new TLabel(form);
        label->SetParent(form);
        label->SetBounds(10, 50, 60, 17);
        label->SetCaption("Label");
        edit->OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
            // Logs the virtual key and whether Ctrl is held; setting Key to 0 swallows the key.
            log.push_back("down " + std::to_string(Key) + (Shift.count(ssCtrl) ? " ctrl" : ""));
            if (Key == swallowKey)
                Key = 0;
        };
        edit->OnKeyPress = [this](TObject*, char32_t& Key) {
            log.push_back("press " + std::string(1, static_cast<char>(Key)));
            // Zeroing the character swallows it; replacing it, here a lower-case letter by its
            // capital, makes the edit type the replacement.
            if (Key == swallowChar)
                Key = 0;
            else if (Key >= 'a' && Key <= 'z')
                Key = Key - 'a' + 'A';
        };
        edit->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) { log.push_back("up " + std::to_string(Key)); };
        // The form's handler logs with its own prefix, so any key reaching it would show in the
        // log.
        form->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { log.push_back("form down " + std::to_string(Key)); };
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        edit->SetFocus();
    }

    QLineEdit* Line() const { return static_cast<QLineEdit*>(edit->Widget()); }

    TForm* form;
    TEdit* edit;
    TLabel* label;
    std::vector<std::string> log;
    WORD swallowKey = 0;
    char32_t swallowChar = 0;
};

// Keys reach the focused control once: a key the edit leaves to its parents (Escape) does not
// raise the form's OnKeyDown, as it would not in the class library.
TEST_F(EventForm, KeysRaiseDownPressAndUpOnTheControlOnly)
{
    QTest::keyClick(Line(), Qt::Key_B);
    QTest::keyClick(Line(), Qt::Key_Escape);
    QTest::keyClick(Line(), Qt::Key_S, Qt::ControlModifier);
    // Ctrl is logged down first, then S with the Ctrl flag and its control character, and the keys
    // are released in reverse order. No "form down" entry appears, not even for Escape.
    EXPECT_EQ(log, (std::vector<std::string>{"down 66", "press b", "up 66", "down 27", "press \x1b", "up 27",
                                             "down 17 ctrl", "down 83 ctrl", "press \x13", "up 83", "up 17"}));
    EXPECT_EQ(edit->Text(), "B"); // the handler's replacement character was typed
}

TEST_F(EventForm, AHandlerSwallowsAKeyBySettingItToZero)
{
    // Delete is swallowed at key down and x at key press, while y passes through as a capital, so
    // only "Y" lands before "abc".
    swallowKey = VK_DELETE;
    swallowChar = 'x';
    edit->SetText("abc");
    QTest::keyClick(Line(), Qt::Key_Delete); // the caret is at the start: Delete would take the "a"
    QTest::keyClick(Line(), Qt::Key_X);
    QTest::keyClick(Line(), Qt::Key_Y);
    EXPECT_EQ(edit->Text(), "Yabc");
}

// Delete comes from X with the text U+007F, but types no character in the class library.
TEST_F(EventForm, DeleteRaisesNoKeyPress)
{
    edit->SetText("abc");
    // The key event carries the DEL character as its text. Only down and up may be logged, and the
    // text "bc" shows the deletion itself still happened.
    QTest::sendKeyEvent(QTest::Click, Line(), Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
    EXPECT_EQ(log, (std::vector<std::string>{"down 46", "up 46"}));
    EXPECT_EQ(edit->Text(), "bc");
}

class PreviewForm : public TForm {
public:
    using TForm::TForm;
    // Always previewing makes the form's OnKeyDown run before the focused control's.
    bool KeyPreview() const override { return true; }
};

TEST_F(Events, AFormThatPreviewsKeysSeesThemFirstAndMaySwallowThem)
{
    auto* form = NewForm<PreviewForm>(App.get());
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    std::vector<std::string> log;
    form->OnKeyDown = [&](TObject* Sender, WORD& Key, TShiftState) {
        log.push_back(Sender == form ? "form" : "?");
        if (Key == VK_F1)
            Key = 0;
    };
    edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { log.push_back("edit"); };
    form->Show();
    QTest::keyClick(edit->Widget(), Qt::Key_F2);
    QTest::keyClick(edit->Widget(), Qt::Key_F1);
    // F2 reaches the form, then the edit; the form zeroes F1, so it never reaches the edit.
    EXPECT_EQ(log, (std::vector<std::string>{"form", "edit", "form"}));
}

TEST_F(EventForm, MouseEventsCarryButtonShiftAndClientCoordinatesAndClickComesOnRelease)
{
    std::vector<std::string> mouse;
    // ssLeft in Shift and a negative GetKeyState(VK_CONTROL) show that the button and Ctrl are
    // held during the press.
    label->OnMouseDown = [&](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
        mouse.push_back("down " + std::to_string(Button) + " " + std::to_string(X) + "," + std::to_string(Y) +
                        (Shift.count(ssCtrl) ? " ctrl" : "") + (Shift.count(ssLeft) ? " left" : "") +
                        (GetKeyState(VK_CONTROL) < 0 ? " held" : ""));
    };
    label->OnMouseUp = [&](TObject*, TMouseButton Button, TShiftState Shift, int, int) {
        mouse.push_back("up " + std::to_string(Button) + (Shift.count(ssLeft) ? " left" : ""));
    };
    label->OnClick = [&](TObject*) { mouse.push_back("click"); };
    label->OnDblClick = [&](TObject*) { mouse.push_back("double"); };
    form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int X, int Y) {
        mouse.push_back("form " + std::to_string(X) + "," + std::to_string(Y));
    };

    QTest::mouseClick(label->Widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(3, 4));
    QTest::mouseClick(label->Widget(), Qt::RightButton, Qt::NoModifier, QPoint(3, 4));
    QTest::mouseDClick(label->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QTest::mouseClick(form->ClientWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    label->OnMouseMove = [&](TObject*, TShiftState Shift, int X, int Y) {
        mouse.push_back("move " + std::to_string(X) + "," + std::to_string(Y) + (Shift.empty() ? "" : " held"));
    };
    QTest::mouseMove(label->Widget(), QPoint(5, 6));
    // OnClick fires on release, before OnMouseUp and only for the left button, and by then Shift
    // no longer holds ssLeft. The double click adds only "double". The form's own click arrives in
    // its client coordinates, and a move with no button held has an empty Shift.
    EXPECT_EQ(mouse, (std::vector<std::string>{"down 0 3,4 ctrl left held", "click", "up 0", "down 1 3,4", "up 1",
                                               "double", "form 150,80", "move 5,6"}));
}

TEST_F(Events, ADoubleClickInsideAListViewReachesTheListView)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* view = new TListView(form);
    view->SetParent(form);
    view->Columns().Add();
    view->Items().Add()->SetCaption("row");
    int doubles = 0, formDoubles = 0;
    view->OnDblClick = [&](TObject*) { ++doubles; };
    form->OnDblClick = [&](TObject*) { ++formDoubles; };
    form->Show();
    auto* tree = static_cast<QTreeWidget*>(view->Widget());
    // The double click lands on the tree's viewport, a child widget, and must still reach the list
    // view's OnDblClick, not the form's.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(formDoubles, 0);
}

TEST_F(EventForm, FocusRaisesEnterAndExit)
{
    std::vector<std::string> log;
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetTop(40);
    edit->OnExit = [&](TObject*) { log.push_back("exit edit"); };
    other->OnEnter = [&](TObject*) { log.push_back("enter other"); };
    other->SetFocus();
    // Moving the focus raises OnExit of the control that loses it before OnEnter of the one that
    // gains it.
    EXPECT_EQ(log, (std::vector<std::string>{"exit edit", "enter other"}));
}

TEST_F(EventForm, ARightClickPopsUpTheMenuOfTheControlOrOfAParent)
{
    std::vector<std::pair<TPopupMenu*, QPoint>> shown;
    // Stands in for showing the menu, recording which menu would show and at what screen position.
    SetPopupMenuHook([&](TPopupMenu& Menu, int X, int Y) { shown.emplace_back(&Menu, QPoint(X, Y)); });
    auto* menu = reinterpret_cast<TPopupMenu*>(0x1000); // only its address is passed on
    form->SetPopupMenu(menu);
    QWindow* window = form->Widget()->windowHandle();
    const QPoint onLabel = label->Widget()->mapTo(form->Widget(), QPoint(2, 2));
    // The click goes to the form's window over the label, which has no menu of its own, so the
    // form's menu shows at the click's screen position.
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, onLabel);
    SetPopupMenuHook(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, menu);
    EXPECT_EQ(shown[0].second, label->Widget()->mapToGlobal(QPoint(2, 2)));
}

// Before a pop-up menu shows, OnContextPopup of the control under the click and then of its
// parents, each with the click in its own client coordinates, may handle it.
TEST_F(EventForm, OnContextPopupComesBeforeThePopupMenuAndMayTakeItsPlace)
{
    std::vector<TPopupMenu*> shown;
    SetPopupMenuHook([&](TPopupMenu& Menu, int, int) { shown.push_back(&Menu); });
    auto* menu = reinterpret_cast<TPopupMenu*>(0x1000); // only its address is passed on
    form->SetPopupMenu(menu);
    std::vector<std::string> asked;
    bool labelTakesIt = false;
    // Each handler gets the click in its own client coordinates: 2,3 in the label at 10,50 is
    // 12,53 in the form.
    label->OnContextPopup = [&](TObject* Sender, TPoint MousePos, bool& Handled) {
        EXPECT_EQ(Sender, label);
        asked.push_back("label " + std::to_string(MousePos.X) + "," + std::to_string(MousePos.Y));
        Handled = labelTakesIt;
    };
    form->OnContextPopup = [&](TObject*, TPoint MousePos, bool&) {
        asked.push_back("form " + std::to_string(MousePos.X) + "," + std::to_string(MousePos.Y));
    };
    QWindow* window = form->Widget()->windowHandle();
    const QPoint onLabel = label->Widget()->mapTo(form->Widget(), QPoint(2, 3));
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, onLabel);
    EXPECT_EQ(asked, (std::vector<std::string>{"label 2,3", "form 12,53"}));
    EXPECT_EQ(shown, std::vector<TPopupMenu*>{menu});

    asked.clear();
    labelTakesIt = true;
    // Once the label's handler marks the click handled, the form is not asked and no second menu
    // shows.
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, onLabel);
    SetPopupMenuHook(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"label 2,3"}));
    EXPECT_EQ(shown.size(), 1u) << "handled: no menu";
}

} // namespace

/*
 * Checks the controls against the class library they imitate: hint splitting and tool tips,
 * ShowHint inheritance, size limits and OnCanResize, label wrapping, which program changes fire
 * events, enabled state, finding a control by widget or point, modal results, item lists, form
 * loading order and shutdown. Most tests use the GuiTest fixture, build forms with NewForm or
 * CreateForm, and compare the control's properties with its Qt widget. ShownToolTip turns a Qt
 * tool tip into the text a user would read, so the hint tests check the visible result whatever
 * markup the control adds.
 */
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>
#include <functional>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "rtl/Exceptions.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

using Controls = GuiTest;

TEST(Hints, ShortPartBeforeTheBarLongPartAfterIt)
{
    struct Case {
        const char* Hint;
        const char* Short;
        const char* Long;
    };
    // The hint splits at the first bar only, so "a|b|c" gives short "a" and long "b|c". Without a
    // bar, both parts are the whole hint, and a leading bar leaves the short part empty.
    const Case cases[] = {{"Start|Starts the service", "Start", "Starts the service"},
                          {"Only one", "Only one", "Only one"},
                          {"|Long only", "", "Long only"},
                          {"a|b|c", "a", "b|c"}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetShortHint(c.Hint), c.Short) << c.Hint;
        EXPECT_EQ(GetLongHint(c.Hint), c.Long) << c.Hint;
    }
}

// What a tool tip shows: Qt takes a text that looks like markup as markup.
std::string ShownToolTip(const QString& ToolTip)
{
    // Plain text is returned as it stands. Anything Qt would render as markup is parsed the same
    // way and reduced to its visible text, so "<b>x</b>" taken as markup would read "x".
    if (!Qt::mightBeRichText(ToolTip))
        return ToolTip.toStdString();
    QTextDocument shown;
    shown.setHtml(ToolTip);
    return shown.toPlainText().toStdString();
}

// Hints come from language files: their texts show as they stand.
TEST_F(Controls, TooltipShowsTheShortHintAsItStandsAndTheApplicationGetsTheLongOne)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* button = new TButton(form);
    button->SetParent(form);
    TMainMenu menu(form);
    auto* item = new TMenuItem(&menu);
    menu.Items().Add(item);
    // Each pair is a hint and the tool tip a user should read. "<b>x</b>" reads back with its tags
    // only if the control keeps Qt from rendering it as markup.
    const std::pair<const char*, const char*> cases[] = {
        {"Start|Starts the service", "Start"}, {"<b>x</b>|long", "<b>x</b>"}, {"a & b<br>c", "a & b<br>c"}, {"", ""}};
    for (const auto& [hint, shown] : cases) {
        button->SetHint(hint);
        item->SetHint(hint);
        EXPECT_EQ(ShownToolTip(button->Widget()->toolTip()), shown) << hint;
        EXPECT_EQ(ShownToolTip(item->Action()->toolTip()), shown) << hint;
    }
    // The loop ends on the empty hint, so the button must carry no tool tip at all.
    EXPECT_TRUE(button->Widget()->toolTip().isEmpty());

    button->SetHint("Start|Starts the service");
    std::vector<std::string> hints;
    // Records the application's Hint each time it changes: entering the button should set the long
    // part, and leaving should clear it.
    App->OnHint = [&](TObject*) { hints.push_back(App->Hint()); };
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(button->Widget(), &enter);
    QCoreApplication::sendEvent(button->Widget(), &leave);
    EXPECT_EQ(hints, (std::vector<std::string>{"Starts the service", ""}));
}

// A control's tool tip shows while its ShowHint is on; with ParentShowHint it follows its parent,
// and a form shows its controls' hints.
TEST_F(Controls, ToolTipsShowAsShowHintAndParentShowHintSay)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetHint("Panel|the panel");
    auto* button = new TButton(form);
    button->SetParent(panel);
    button->SetHint("Start|Starts the service");
    auto* label = new TLabel(form);
    label->SetHint("Label");
    const auto shown = [&] {
        return ShownToolTip(panel->Widget()->toolTip()) + "," + ShownToolTip(button->Widget()->toolTip()) + "," +
               ShownToolTip(label->Widget()->toolTip());
    };
    // These defaults start the chain all visible: the button follows the panel, the panel follows
    // the form, and the form shows hints.
    EXPECT_TRUE(form->ShowHint());
    EXPECT_TRUE(button->ParentShowHint());
    // The label has a hint but no parent, so it shows nothing until it is placed under the panel.
    EXPECT_EQ(shown(), "Panel,Start,") << "the label is on no form yet";
    label->SetParent(panel);
    EXPECT_EQ(shown(), "Panel,Start,Label");

    // Steps run in order, each on the state the previous one left. Turning the panel off also
    // hides the button and the label that follow it. "Stop", set while hidden, appears only at the
    // end, when form, panel and button all show again.
    const struct {
        const char* Step;
        std::function<void()> Do;
        const char* Shown;
    } steps[] = {
        {"the panel's off", [&] { panel->SetShowHint(false); }, ",,"},
        {"the button's own on", [&] { button->SetShowHint(true); }, ",Start,"},
        {"the button follows again", [&] { button->SetParentShowHint(true); }, ",,"},
        {"a new hint stays hidden", [&] { button->SetHint("Stop"); }, ",,"},
        {"the label moves to the form", [&] { label->SetParent(form); }, ",,Label"},
        {"the form's off", [&] { form->SetShowHint(false); }, ",,"},
        {"the panel follows the form", [&] { panel->SetParentShowHint(true); }, ",,"},
        {"the form's on", [&] { form->SetShowHint(true); }, "Panel,Stop,Label"},
    };
    for (const auto& step : steps) {
        step.Do();
        EXPECT_EQ(shown(), step.Shown) << step.Step;
    }
}

// Every placing of a control, by the program or by its parent's layout, asks OnCanResize and
// keeps within Constraints (the largest size first, as in the class library).
TEST_F(Controls, ConstraintsAndOnCanResizeLimitEveryPlacing)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(400, 300);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 65, 17);
    // Gives bounds as {Left, Top, Width, Height}, so a whole placing compares in one expectation.
    const auto bounds = [](TControl* Control) {
        return std::vector<int>{Control->Left(), Control->Top(), Control->Width(), Control->Height()};
    };

    // The expectations below show the order: smallest width, smallest height, largest width,
    // largest height. The current 65x17 already fits, so nothing moves.
    label->SetConstraints({20, 10, 100, 50});
    EXPECT_EQ(bounds(label), (std::vector<int>{10, 10, 65, 17}));
    // The width 300 is cut to the largest width, 100, and the height 5 is raised to the smallest
    // height, 10; the position 5,6 is kept.
    label->SetBounds(5, 6, 300, 5);
    EXPECT_EQ(bounds(label), (std::vector<int>{5, 6, 100, 10}));
    // Zero means no limit on that side: only the largest width, 40, applies, and the height of 10
    // stays.
    label->SetConstraints({0, 0, 40, 0});
    EXPECT_EQ(bounds(label), (std::vector<int>{5, 6, 40, 10})) << "new limits apply at once";
    // The smallest, 60, is above the largest, 30. A width of 45 exceeds the largest and becomes 30
    // without the smallest applying after it. A width of 10 is below the smallest and not above
    // the largest, so it becomes 60.
    label->SetConstraints({60, 0, 30, 0});
    label->SetWidth(45);
    EXPECT_EQ(label->Width(), 30) << "above the largest: the largest";
    label->SetWidth(10);
    EXPECT_EQ(label->Width(), 60) << "below the smallest, and not above the largest: the smallest";
    label->SetConstraints({});

    std::vector<std::vector<int>> asked;
    bool allow = true;
    // Records each requested size, rounds the width down to tens and lets the placing through only
    // while allow is true.
    label->OnCanResize = [&](TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize) {
        EXPECT_EQ(Sender, label);
        asked.push_back({NewWidth, NewHeight});
        NewWidth = NewWidth / 10 * 10;
        Resize = allow;
    };
    // The handler rounds 57 down to 50; the height of 20 passes unchanged.
    label->SetBounds(0, 0, 57, 20);
    EXPECT_EQ(bounds(label), (std::vector<int>{0, 0, 50, 20}));
    allow = false;
    // With Resize false the whole SetBounds is dropped, so the move to 30,40 is lost along with
    // the size.
    label->SetBounds(30, 40, 90, 90);
    EXPECT_EQ(bounds(label), (std::vector<int>{0, 0, 50, 20})) << "refused: neither moved nor resized";
    // The handler sees the sizes as the program asked them, before its own rounding.
    EXPECT_EQ(asked, (std::vector<std::vector<int>>{{57, 20}, {90, 90}}));
    label->OnCanResize = nullptr;

    // The layout places an aligned control within its constraints too, and so does AutoSize.
    auto* panel = new TPanel(form);
    // The limit is set before alClient, so stretching to the form's 400-pixel client width stops
    // at 150, while the height still follows the form.
    panel->SetConstraints({0, 0, 150, 0});
    panel->SetParent(form);
    panel->SetAlign(alClient);
    EXPECT_EQ(panel->Width(), 150);
    EXPECT_EQ(panel->Height(), form->ClientHeight());
    // AutoSize would widen the label to fit its long caption; the largest width of 25 caps that
    // too.
    label->SetConstraints({0, 0, 25, 0});
    label->SetAutoSize(true);
    label->SetCaption("A caption much wider than its limit");
    EXPECT_EQ(label->Width(), 25);
}

// A wrapped label keeps the width the program gave it and takes the height its text needs there,
// for every text it is given: a translation longer than the first text too.
TEST_F(Controls, AWrappedLabelKeepsItsWidthAndTakesTheHeightOfItsText)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetWordWrap(true);
    // Only the width, 350, is the program's choice; the height passed is the current one and
    // should be replaced by the text's height.
    label->SetBounds(10, 10, 350, label->Height());
    const QFontMetrics metrics = label->Widget()->fontMetrics();
    for (const char* text : {"This will setup a basic configuration to use the program on your computer.",
                             "Dieser Assistent richtet eine Grundkonfiguration ein, mit der Sie das Programm auf "
                             "Ihrem Computer verwenden können.",
                             "Short"}) {
        label->SetCaption(text);
        EXPECT_EQ(label->Width(), 350) << text;
        // The expected height is what Qt's font metrics give for the same text wrapped in a
        // 350-pixel-wide box.
        EXPECT_EQ(label->Height(), metrics.boundingRect(QRect(0, 0, 350, 1000), Qt::TextWordWrap, text).height())
            << text;
    }
}

// As in the class library: a program's change of an edit's text or a check box's state fires
// the event, setting a combo box's index does not; the user's choice does.
TEST_F(Controls, ProgramChangesFireTheEventsTheClassLibraryFires)
{
    TForm* form = NewForm<TForm>(App.get());
    int editChanges = 0, clicks = 0, comboChanges = 0;
    auto* edit = new TEdit(form);
    edit->OnChange = [&](TObject*) { ++editChanges; };
    auto* check = new TCheckBox(form);
    check->OnClick = [&](TObject*) { ++clicks; };
    auto* combo = new TComboBox(form);
    combo->OnChange = [&](TObject*) { ++comboChanges; };
    for (const char* item : {"Minutes", "Hours", "Days"})
        combo->Items().Add(item);

    // The check box is set twice: the second SetChecked(true) changes nothing and must not click
    // again.
    edit->SetText("pool.example");
    check->SetChecked(true);
    check->SetChecked(true);
    combo->SetItemIndex(1);
    EXPECT_EQ(editChanges, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(comboChanges, 0);
    // Setting the index raises no event but still updates the shown text to the second item.
    EXPECT_EQ(combo->Text(), "Hours");

    emit static_cast<QComboBox*>(combo->Widget())->activated(2); // as when the user picks an item
    EXPECT_EQ(comboChanges, 1);

    // In the drop-down-list style, SetText selects the item with that text (index 2 for "Days"),
    // and a text not in the list leaves no selection (-1). Neither raises OnChange, which stays at
    // the one user pick.
    combo->SetStyle(csDropDownList);
    combo->SetText("Days");
    EXPECT_EQ(combo->ItemIndex(), 2);
    combo->SetText("Weeks");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(comboChanges, 1);
}

TEST_F(Controls, TheProgramClearsACheckedRadioButton)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* lan = new TRadioButton(form);
    auto* dialup = new TRadioButton(form);
    lan->SetParent(form);
    dialup->SetParent(form);
    dialup->SetChecked(true);
    // Clearing the only checked button must leave neither checked; clearing one does not check the
    // other.
    dialup->SetChecked(false);
    EXPECT_FALSE(dialup->Checked());
    EXPECT_FALSE(lan->Checked());
    lan->SetChecked(true); // the two still exclude each other
    dialup->SetChecked(true);
    EXPECT_FALSE(lan->Checked());
}

TEST_F(Controls, AnEditShowsTheBeginningOfTheTextTheProgramSets)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetWidth(60);
    form->Show();
    // The text is far wider than the 60-pixel edit, so only part of it can be seen.
    edit->SetText("/var/lib/tikkora/a/rather/long/folder/name/Log");
    auto* line = static_cast<QLineEdit*>(edit->Widget());
    EXPECT_EQ(line->cursorPosition(), 0);
    edit->Grab(); // paints it, scrolling the text to the caret
    // A caret rectangle near the left edge means the edit still shows the text's start after
    // painting.
    EXPECT_LT(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 10);
}

// A disabled text field is drawn on the style's disabled background, not white like an enabled one.
TEST_F(Controls, ADisabledEditLooksDisabled)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(0, 0, 80, 21);
    form->Show();
    // The point 70,10 lies inside the 80x21 edit, which holds no text, so the pixel is its
    // background.
    const auto background = [edit] { return edit->Grab().pixelColor(70, 10); };
    EXPECT_EQ(background(), ColorToQColor(clWindow));
    edit->SetEnabled(false);
    EXPECT_EQ(background(), QApplication::palette().color(QPalette::Disabled, QPalette::Base));
    // Makes sure the disabled colour differs from clWindow, so the checks above really tell the
    // two states apart.
    EXPECT_NE(background(), ColorToQColor(clWindow));
}

TEST_F(Controls, EnabledIsTheControlsOwnStateWhateverItsParents)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* check = new TCheckBox(form);
    check->SetParent(group);
    group->SetEnabled(false);
    EXPECT_FALSE(group->Enabled());
    // Enabled reports the check box's own flag, still true, while Qt disables the widget under a
    // disabled parent.
    EXPECT_TRUE(check->Enabled());
    EXPECT_FALSE(check->Widget()->isEnabled()); // it takes no input all the same
    check->SetEnabled(false);
    // The check box was disabled on its own, so enabling the group again leaves it disabled.
    group->SetEnabled(true);
    EXPECT_FALSE(check->Enabled());
}

// As a language editor finds the control under a click: the deepest control that holds the
// widget clicked, or the child of a panel under a point.
TEST_F(Controls, WidgetsAndPointsLeadToTheirControls)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 100);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetBounds(10, 10, 50, 17);
    auto* button = new TButton(form);
    button->SetParent(panel);
    button->SetBounds(100, 10, 75, 25);
    auto* view = new TListView(form);
    view->SetParent(form);

    // The viewport is a child widget of the view's widget; the lookup goes up to the control that
    // holds it.
    EXPECT_EQ(FindControl(static_cast<QAbstractScrollArea*>(view->Widget())->viewport()), view);
    EXPECT_EQ(FindControl(form->ClientWidget()), form);
    EXPECT_EQ(FindControl(nullptr), nullptr);
    // Points are in the panel's client coordinates: 20,15 falls in the label (10,10, 50x17) and
    // 110,15 in the button (100,10, 75x25).
    EXPECT_EQ(panel->ControlAtPos({20, 15}, true), label);
    EXPECT_EQ(panel->ControlAtPos({110, 15}, true), nullptr); // windowed controls only when asked
    EXPECT_EQ(panel->ControlAtPos({110, 15}, true, true), button);
    // The second argument decides whether a disabled control may be found: false skips the
    // disabled label, and true finds it.
    label->SetEnabled(false);
    EXPECT_EQ(panel->ControlAtPos({20, 15}, false), nullptr);
    EXPECT_EQ(panel->ControlAtPos({20, 15}, true), label);
}

TEST_F(Controls, AButtonGivesItsModalResultToItsFormBeforeItsOnClick)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* ok = new TButton(form);
    ok->SetParent(panel);
    ok->ModalResult = mrOk;
    TModalResult seen = mrNone;
    // The handler reads the form's ModalResult, so seeing mrOk proves the form got it before
    // OnClick ran, even with a panel between button and form.
    ok->OnClick = [&](TObject*) { seen = form->ModalResult(); };
    static_cast<QPushButton*>(ok->Widget())->click();
    EXPECT_EQ(seen, mrOk);
    EXPECT_EQ(form->ModalResult(), mrOk);
    ok->SetDefault(true);
    EXPECT_TRUE(ok->Default());
}

TEST_F(Controls, ItemListsKeepTheirObjectsAndRefuseBadIndexes)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* list = new TListBox(form);
    TObject marker;
    list->Items().Add("a");
    list->Items().AddObject("c", &marker);
    // Insert puts "b" at index 1, moving "c" and its object to index 2.
    list->Items().Insert(1, "b");
    // Text ends every line with CR LF, including the last.
    EXPECT_EQ(list->Items().Text(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(list->Items().Objects(2), &marker);
    // Deleting "a" moves the object with its string to index 1. Two strings remain, so index 2
    // throws.
    list->Items().Delete(0);
    EXPECT_EQ(list->Items().Objects(1), &marker);
    EXPECT_THROW(list->Items().Strings(2), EListError);

    auto* memo = new TMemo(form);
    memo->Lines().Add("first");
    memo->Lines().Add("second");
    memo->Lines().SetStrings(0, "one");
    // The memo's Text joins lines with a bare LF and adds no final break.
    EXPECT_EQ(memo->Text(), "one\nsecond");
}

// A component that writes its Loaded call, with its name, into a log the test owns.
class TLoadProbe : public TComponent {
public:
    TLoadProbe(TComponent* Owner, std::vector<std::string>& Log) : TComponent(Owner), log_(Log) {}
    void Loaded() override { log_.push_back("Loaded " + Name()); }

private:
    // Held by reference, so the test's vector must outlive every probe.
    std::vector<std::string>& log_;
};

class TProbeForm : public TForm {
public:
    // The form owns Outer, which owns Inner, so the expected log shows Loaded reaching a nested
    // component too.
    TProbeForm(TComponent* Owner, std::vector<std::string>& Log) : TForm(Owner)
    {
        auto* outer = new TLoadProbe(this, Log);
        outer->SetName("Outer");
        (new TLoadProbe(outer, Log))->SetName("Inner");
        OnCreate = [&Log](TObject*) { Log.push_back("OnCreate"); };
    }
};

TEST_F(Controls, FormsCallLoadedOnEveryComponentBeforeOnCreateAndListInCreationOrder)
{
    std::vector<std::string> log;
    // CreateForm passes log on to the constructor. Loaded runs on Outer, then on Inner, and only
    // then OnCreate.
    TProbeForm* first = App->CreateForm<TProbeForm>(log);
    EXPECT_EQ(log, (std::vector<std::string>{"Loaded Outer", "Loaded Inner", "OnCreate"}));
    TForm* second = NewForm<TForm>(App.get());
    TForm* third = NewForm<TForm>(App.get());
    EXPECT_EQ(App->MainForm(), first);
    ASSERT_EQ(Screen->FormCount(), 3);
    EXPECT_EQ(Screen->Forms(1), second);
    // Deleting a form removes it from the Screen list and moves the later form up to its index.
    delete second;
    ASSERT_EQ(Screen->FormCount(), 2);
    EXPECT_EQ(Screen->Forms(1), third);
}

TEST_F(Controls, ClientSizeStaysWhenMenuAndStatusBarCome)
{
    TForm* form = NewForm<TForm>(App.get());
    // The menu and status bar added later must enlarge the window rather than take space from the
    // 300x200 client area, both before and after showing.
    form->SetClientSize(300, 200);
    auto* menu = new TMainMenu(form);
    auto* item = new TMenuItem(form);
    item->SetCaption("&File");
    menu->Items().Add(item);
    (new TStatusBar(form))->SetParent(form);
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
    form->Show();
    EXPECT_EQ(form->ClientHeight(), 200);
}

TEST_F(Controls, ClosingTheMainFormEndsTheProgram)
{
    TForm* main = App->CreateForm<TForm>();
    TForm* other = App->CreateForm<TForm>();
    other->Show();
    // Closing a form that is not the main form only hides it; closing the main form terminates the
    // application.
    other->Close();
    EXPECT_FALSE(other->Visible());
    EXPECT_FALSE(App->Terminated());
    main->Show();
    main->Close();
    EXPECT_TRUE(App->Terminated());
}

} // namespace

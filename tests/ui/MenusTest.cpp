/*
 * Checks the menu classes built on Qt actions. The tests cover shortcut texts, radio groups mapped
 * to exclusive QActionGroups by GroupIndex, AutoCheck, the bold default item and the removal of an
 * action when its item is freed. They also cover popups, item hints, a main menu bar whose hiding
 * shrinks the form, Alt opening the menus of a hidden bar, and the route a key takes. The
 * RadioMenu and KeyRoutes fixtures build their menus and logging handlers in their constructors,
 * and each test then drives them through Qt actions, QTest key and mouse events, or the classes'
 * own setters.
 */
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

using Menus = GuiTest;

// ShortCut joins a key and shift states, and scCtrl can also be or-ed onto a key directly. A key
// without a name, such as VK_NUMPAD0, gives empty text just like scNone.
TEST(ShortCuts, TextsAreTheClassLibrarys)
{
    const std::pair<TShortCut, const char*> cases[] = {
        {ShortCut('U', {ssCtrl}), "Ctrl+U"},
        {ShortCut('A', {ssShift, ssCtrl}), "Shift+Ctrl+A"},
        {ShortCut(VK_RETURN, {ssAlt}), "Alt+Enter"},
        {VK_F1, "F1"},
        {VK_F12 | scCtrl, "Ctrl+F12"},
        {'7', "7"},
        {VK_DELETE, "Del"},
        {VK_PRIOR, "PgUp"},
        {VK_ESCAPE, "Esc"},
        {VK_NUMPAD0, ""}, // no name: no shortcut text
        {scNone, ""},
    };
    for (const auto& [shortCut, text] : cases)
        EXPECT_EQ(ShortCutToText(shortCut), text) << shortCut;
}

// A menu with a radio group, a second one, a plain item and an item that checks itself.
class RadioMenu : public Menus {
protected:
    // Seven items: 0 to 2 form radio group 1, 3 and 4 form radio group 2, 5 is plain and 6 checks
    // itself with AutoCheck. Every OnClick records the item's caption.
    RadioMenu()
    {
        for (const char* caption : {"English", "Deutsch", "Français", "Small", "Large", "Plain", "Auto"}) {
            auto* item = new TMenuItem(App.get());
            item->SetCaption(caption);
            item->OnClick = [this, item](TObject*) { clicked.push_back(item->Caption()); };
            menu.Items().Add(item);
            items.push_back(item);
        }
        for (int i = 0; i < 5; ++i) {
            items[i]->SetRadioItem(true);
            items[i]->SetGroupIndex(i < 3 ? 1 : 2);
        }
        items[6]->AutoCheck = true;
    }
    // Besides collecting Checked, asserts that each item's QAction shows the same checked state.
    std::vector<bool> Checks() const
    {
        std::vector<bool> checks;
        for (const TMenuItem* item : items) {
            EXPECT_EQ(item->Action()->isChecked(), item->Checked()) << item->Caption();
            checks.push_back(item->Checked());
        }
        return checks;
    }

    TPopupMenu menu{nullptr};
    std::vector<TMenuItem*> items;
    std::vector<std::string> clicked;
};

TEST_F(RadioMenu, RadioItemsOfAGroupExcludeEachOtherAndAClickChecksOnlyWithAutoCheck)
{
    // Checking 0 after 1 unchecks 1 in group 1, 3 stays checked in group 2, and the plain item 5
    // is unaffected by either group.
    items[1]->SetChecked(true);
    items[3]->SetChecked(true);
    items[5]->SetChecked(true);
    items[0]->SetChecked(true);
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false, true, false, true, false}));
    EXPECT_TRUE(items[0]->Action()->actionGroup()->isExclusive()) << "radio items show radio marks";
    EXPECT_EQ(items[0]->Action()->actionGroup(), items[2]->Action()->actionGroup());
    EXPECT_NE(items[0]->Action()->actionGroup(), items[3]->Action()->actionGroup());
    EXPECT_EQ(items[5]->Action()->actionGroup(), nullptr);

    // The user's clicks: the program decides what is checked, but for the AutoCheck item.
    for (int i : {2, 0, 5, 6, 6, 6})
        items[i]->Action()->trigger();
    // Each trigger calls OnClick, but only the AutoCheck item changes its check. Three triggers
    // turn item 6 on, off and on again, and the radio items 2 and 0 keep their states.
    EXPECT_EQ(clicked, (std::vector<std::string>{"Français", "English", "Plain", "Auto", "Auto", "Auto"}));
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false, true, false, true, true}));

    // Cleared by the program, a group may have none checked.
    items[0]->SetChecked(false);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false, true, false, true, true}));

    // Click on a disabled item does not reach OnClick, so clicked still holds six captions. Hiding
    // the item hides its action as well.
    items[4]->SetEnabled(false);
    items[4]->Click();
    items[4]->SetVisible(false);
    EXPECT_FALSE(items[4]->Action()->isVisible());
    EXPECT_EQ(clicked.size(), 6u) << "a disabled item does not click";
}

// The caption keeps its ampersand as given, while the action's text adds a tab and the shortcut
// text. The default item is bold and becomes the QMenu's default action. FindShortCut skips
// disabled items. Deleting an item removes its action and clears the default, and Clear removes
// all actions.
TEST_F(Menus, ItemsShowTheirShortcutTheDefaultInBoldAndGoWhenFreed)
{
    TPopupMenu menu(nullptr);
    auto* open = new TMenuItem(App.get());
    open->SetCaption("&Open");
    open->SetDefault(true);
    menu.Items().Add(open);
    auto* update = new TMenuItem(App.get());
    update->SetCaption("&Update now !");
    update->SetShortCut(ShortCut('U', {ssCtrl}));
    menu.Items().Add(update);
    EXPECT_EQ(update->Caption(), "&Update now !");
    EXPECT_EQ(update->Action()->text().toStdString(), "&Update now !\tCtrl+U");
    EXPECT_TRUE(open->Action()->font().bold());
    EXPECT_EQ(menu.Menu()->defaultAction(), open->Action());
    EXPECT_EQ(menu.Items().FindShortCut(ShortCut('U', {ssCtrl})), update);
    update->SetEnabled(false);
    EXPECT_EQ(menu.Items().FindShortCut(ShortCut('U', {ssCtrl})), nullptr);

    delete open;
    ASSERT_EQ(menu.Items().Count(), 1);
    EXPECT_EQ(menu.Menu()->defaultAction(), nullptr);
    EXPECT_EQ(menu.Menu()->actions().size(), 1);
    menu.Items().Clear();
    EXPECT_EQ(menu.Menu()->actions().size(), 0);
}

// OnPopup runs before the menu shows, since the menu was still hidden inside it. Changes made
// there, such as disabling the item, therefore appear in the opened menu, which stands at the
// given point.
TEST_F(Menus, APopupMenuOpensAtThePointAfterOnPopup)
{
    TPopupMenu menu(nullptr);
    auto* item = new TMenuItem(App.get());
    item->SetCaption("&Start Service");
    menu.Items().Add(item);
    bool visibleInOnPopup = true;
    menu.OnPopup = [&](TObject*) {
        visibleInOnPopup = menu.Menu()->isVisible();
        item->SetEnabled(false);
    };
    menu.Popup(120, 80);
    EXPECT_TRUE(menu.Menu()->isVisible());
    EXPECT_FALSE(visibleInOnPopup);
    EXPECT_FALSE(menu.Menu()->actions().at(0)->isEnabled());
    EXPECT_EQ(menu.Menu()->pos(), QPoint(120, 80));
    menu.CloseMenu();
    EXPECT_FALSE(menu.Menu()->isVisible());
}

// An item's hint shows while it is pointed at and goes once no menu is open any more (an item
// chosen with the keyboard leaves the pointer where it was); a hint that a control under the
// pointer gave meanwhile stays.
TEST_F(Menus, AnItemsHintGoesOnceTheMenusHaveClosed)
{
    // The hint's part after the bar is what App->Hint shows while the item is hovered. The first
    // pass sets no control hint, so the hint must be empty once the menu has closed. The second
    // pass sets one after closing, and it must survive. ProcessMessages lets queued events run
    // before each check.
    TPopupMenu menu(nullptr);
    auto* item = new TMenuItem(App.get());
    item->SetCaption("&Start");
    item->SetHint("Start|Starts the service");
    menu.Items().Add(item);
    for (const std::string control : {"", "Stops the service"}) {
        menu.Popup(120, 80);
        item->Action()->hover();
        EXPECT_EQ(App->Hint(), "Starts the service");
        menu.CloseMenu();
        if (!control.empty())
            App->SetHint(control);
        App->ProcessMessages();
        EXPECT_EQ(App->Hint(), control);
    }
}

TEST_F(Menus, AHiddenMenuBarLeavesItsRoomToTheClientArea)
{
    // Creating a TMainMenu on the form makes it the form's Menu. Hiding it keeps ClientHeight at
    // 200 and shrinks Height by the bar's height, showing it again restores Height, and deleting
    // it clears form->Menu.
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(300, 200);
    auto* menu = new TMainMenu(form);
    auto* file = new TMenuItem(form);
    file->SetCaption("&File");
    menu->Items().Add(file);
    EXPECT_EQ(form->Menu(), menu);
    const int height = form->Height();
    const int menuHeight = menu->Height();
    EXPECT_GT(menuHeight, 10);
    EXPECT_EQ(form->ClientHeight(), 200);
    menu->SetVisible(false);
    EXPECT_FALSE(menu->Visible());
    EXPECT_EQ(form->ClientHeight(), 200);
    EXPECT_EQ(form->Height(), height - menuHeight);
    menu->SetVisible(true);
    EXPECT_EQ(form->Height(), height);
    delete menu;
    EXPECT_EQ(form->Menu(), nullptr);
}

// Without the bar the menus stay reachable: Alt and an item's underlined letter open its menu
// where the bar would, at the client area's top left.
TEST_F(Menus, AltOpensTheMenusOfAHiddenMenuBar)
{
    // Plain V and Ctrl+Alt+V must leave the View menu closed. Alt+V opens it at the client area's
    // top left in global coordinates. The menu is hidden at the end so it does not outlive the
    // test.
    TForm* form = NewForm<TForm>(App.get());
    auto* menu = new TMainMenu(form);
    auto* file = new TMenuItem(form);
    file->SetCaption("&File");
    menu->Items().Add(file);
    auto* view = new TMenuItem(form);
    view->SetCaption("&View");
    menu->Items().Add(view);
    auto* language = new TMenuItem(form);
    language->SetCaption("&Language");
    view->Add(language);
    menu->SetVisible(false);
    form->Show();
    QMenu* viewMenu = view->Action()->menu();
    ASSERT_NE(viewMenu, nullptr);
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::ControlModifier | Qt::AltModifier})
        QTest::keyClick(form->ClientWidget(), Qt::Key_V, modifiers);
    EXPECT_FALSE(viewMenu->isVisible()) << "only Alt with the letter";
    QTest::keyClick(form->ClientWidget(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(viewMenu->isVisible());
    EXPECT_EQ(viewMenu->pos(), form->ClientWidget()->mapToGlobal(QPoint(0, 0)));
    viewMenu->hide();
}

// Where each key goes: the application's OnMessage, the form's OnShortCut and menu, the
// application's OnShortCut, the main form's menu, then the controls.
class KeyRoutes : public Menus {
protected:
    // The main form is made with CreateForm and its menu has Settings on Ctrl+S. The dialog's menu
    // has Update on Ctrl+U, and the dialog holds an edit that logs each key it gets. The dialog's
    // OnShortCut logs every key and handles only F5. The application's OnShortCut logs every key,
    // adds " ctrl" while Ctrl is down, and handles only F1.
    KeyRoutes()
    {
        main = App->CreateForm<TForm>();
        auto* mainMenu = new TMainMenu(main);
        auto* settings = Item(main, "Settings", ShortCut('S', {ssCtrl}));
        mainMenu->Items().Add(settings);
        dialog = NewForm<TForm>(App.get());
        auto* dialogMenu = new TMainMenu(dialog);
        dialogMenu->Items().Add(Item(dialog, "Update", ShortCut('U', {ssCtrl})));
        edit = new TEdit(dialog);
        edit->SetParent(dialog);
        edit->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { log.push_back("edit " + std::to_string(Key)); };
        dialog->OnShortCut = [this](TWMKey& Msg, bool& Handled) {
            log.push_back("dialog " + std::to_string(Msg.CharCode));
            Handled = Msg.CharCode == VK_F5;
        };
        App->OnShortCut = [this](TWMKey& Msg, bool& Handled) {
            log.push_back("application " + std::to_string(Msg.CharCode) + (GetKeyState(VK_CONTROL) < 0 ? " ctrl" : ""));
            Handled = Msg.CharCode == VK_F1;
        };
    }
    TMenuItem* Item(TCustomForm* Form, const std::string& Caption, TShortCut Key)
    {
        auto* item = new TMenuItem(Form);
        item->SetCaption(Caption);
        item->SetShortCut(Key);
        item->OnClick = [this, Caption](TObject*) { log.push_back(Caption); };
        return item;
    }
    // Keys are sent to the edit's widget, so each one starts at the focused control of the dialog.
    void Type(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QTest::keyClick(edit->Widget(), static_cast<Qt::Key>(Key), Modifiers);
    }

    TForm* main;
    TForm* dialog;
    TEdit* edit;
    std::vector<std::string> log;
};

TEST_F(KeyRoutes, ShortcutsGoToTheFormItsMenuTheApplicationAndTheMainFormsMenuInThatOrder)
{
    main->Show();
    dialog->Show();
    Type(Qt::Key_U, Qt::ControlModifier);  // the dialog's menu
    Type(Qt::Key_F5);                      // the dialog's own
    Type(Qt::Key_F1);                      // the application's
    Type(Qt::Key_S, Qt::ControlModifier);  // the main form's menu
    Type(Qt::Key_F2);                      // nobody's: the edit gets it
    // Trace, with the codes as Windows key codes. Ctrl (17) passes the dialog and the application
    // and reaches the edit, and then the dialog's menu takes U (85). The dialog takes F5 (116),
    // and the application takes F1 (112) after the dialog. The main form's menu takes S (83) after
    // both OnShortCut handlers. Nobody takes F2 (113), so it reaches the edit.
    EXPECT_EQ(log, (std::vector<std::string>{"dialog 17", "application 17 ctrl", "edit 17", // Ctrl itself
                                             "dialog 85", "Update", "dialog 116", "dialog 112", "application 112",
                                             "dialog 17", "application 17 ctrl", "edit 17", "dialog 83",
                                             "application 83 ctrl", "Settings", "dialog 113", "application 113",
                                             "edit 113"}));

    // While the dialog is modal the main form's menu takes no key.
    dialog->Hide();
    log.clear();
    // The callback runs once the modal dialog shows. SetModalResult ends ShowModal, and the log
    // shows Ctrl+S skipping the main form's menu and reaching the edit.
    WhenModalShown([&](QWidget*) {
        Type(Qt::Key_S, Qt::ControlModifier);
        dialog->SetModalResult(mrOk);
    });
    dialog->ShowModal();
    EXPECT_EQ(log, (std::vector<std::string>{"dialog 17", "application 17 ctrl", "edit 17", "dialog 83",
                                             "application 83 ctrl", "edit 83"}));
}

TEST_F(KeyRoutes, OnMessageSeesKeysAndClicksFirstAndMaySwallowThem)
{
    auto* button = new TButton(dialog);
    button->SetParent(dialog);
    button->SetBounds(20, 60, 75, 25);
    button->OnClick = [this](TObject*) { log.push_back("button"); };
    std::vector<std::string> messages;
    bool swallow = false;
    App->OnMessage = [&](TMsg& Msg, bool& Handled) {
        // Message numbers below WM_LBUTTONDOWN are taken as key messages. For keys the low word of
        // LParam is the repeat count and KF_UP_DATA marks a release, while for mouse messages
        // LParam holds x and y.
        const bool key = Msg.Message < WM_LBUTTONDOWN;
        const std::string data = key ? std::to_string(Msg.LParam & 0xFFFF) + (Msg.LParam & KF_UP_DATA ? " up" : "")
                                     : std::to_string(LParamX(Msg.LParam)) + "," + std::to_string(LParamY(Msg.LParam));
        messages.push_back(std::to_string(Msg.Message) + " " + std::to_string(Msg.WParam) + " " +
                           (Msg.Control == edit ? "edit" : Msg.Control == button ? "button" : "?") + " " + data);
        // Setting Handled swallows the message: once swallow is true, B never reaches the edit and
        // the click does not fire the button, which is why Text is "a" and the log holds one
        // button entry.
        Handled = swallow;
    };
    dialog->Show();
    Type(Qt::Key_A);
    QTest::mouseClick(button->Widget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
    swallow = true;
    Type(Qt::Key_B);
    QTest::mouseClick(button->Widget(), Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(edit->Text(), "a");
    EXPECT_EQ(log, (std::vector<std::string>{"dialog 65", "application 65", "edit 65", "button"}));
    // 256 and 257 are WM_KEYDOWN and WM_KEYUP, and 513 and 514 are WM_LBUTTONDOWN and
    // WM_LBUTTONUP. The mouse WParam is the button and key flags: 5 is the left button plus Shift,
    // 4 is Shift alone on release, and 1 and 0 are the same without Shift.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "256 65 edit 1", "257 65 edit 1 up",    // key down and up, repeat count 1
                            "513 5 button 5,6", "514 4 button 5,6", // with Shift; the button is up on release
                            "256 66 edit 1", "257 66 edit 1 up", "513 1 button 5,6", "514 0 button 5,6"}));
}

} // namespace

/*
 * Menus are built from Qt actions: each TMenuItem owns a QAction, and gets a QMenu from Container
 * the first time it needs one, while a main menu's root uses the form's QMenuBar instead. When an
 * action triggers, the item's radio group shows its marks again and Click applies AutoCheck and
 * runs OnClick. Hovering an item copies its long hint into menuHint and into the application's
 * hint. When a submenu hides, a deferred check clears that hint. TMainMenu watches the bar's
 * action events so the form can keep its client size as the bar's height changes.
 */
#include "Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>

#include "Forms.h"
#include "Guard.h"

TShortCut ShortCut(WORD Key, const TShiftState& Shift)
{
    // Only the low byte of Key is kept, so it cannot set the modifier bits: 'A' (0x41) with ssCtrl
    // gives 0x4041.
    TShortCut value = Key & 0xFF;
    if (Shift.count(ssShift))
        value |= scShift;
    if (Shift.count(ssCtrl))
        value |= scCtrl;
    if (Shift.count(ssAlt))
        value |= scAlt;
    return value;
}

std::string ShortCutToText(TShortCut Value)
{
    // For 0x4041 the key is 0x41, named "A", and the result is "Ctrl+A".
    const WORD key = Value & 0xFF;
    std::string name;
    // Digits and capital letters are named by their character, and the 24 keys from VK_F1 are
    // named by number, so VK_F1 + 4 gives "F5".
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        name = std::string(1, static_cast<char>(key));
    else if (key >= VK_F1 && key < VK_F1 + 24)
        name = "F" + std::to_string(key - VK_F1 + 1);
    else {
        static const std::pair<WORD, const char*> names[] = {
            {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},   {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
            {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
            {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},  {VK_INSERT, "Ins"}, {VK_DELETE, "Del"}};
        // A key that is not in the table leaves name empty.
        for (const auto& [code, text] : names)
            if (code == key)
                name = text;
    }
    // A key with no name gives "" even when it has modifiers, so ShowText then shows the caption
    // alone.
    if (name.empty())
        return "";
    // Modifiers always go in the order Shift, Ctrl, Alt, so scShift | scCtrl with 'A' gives
    // "Shift+Ctrl+A".
    std::string text;
    if (Value & scShift)
        text += "Shift+";
    if (Value & scCtrl)
        text += "Ctrl+";
    if (Value & scAlt)
        text += "Alt+";
    return text + name;
}

namespace {

// The hint of the menu item last pointed at, while the application shows it.
std::string menuHint;

// Once no menu is open any more, the hint of the item last pointed at goes, as it goes when the
// pointer leaves the menus: an item chosen with the keyboard leaves the pointer where it was. A
// hint that a control under the pointer gave meanwhile stays.
void ClearHintOnceMenusClosed()
{
    // The zero-delay timer runs after the current event is handled, when activePopupWidget tells
    // whether another menu is still open. Comparing with menuHint leaves a hint that was set since
    // then.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (GuiApplication && !QApplication::activePopupWidget() && GuiApplication->Hint() == menuHint)
            GuiApplication->SetHint("");
    });
}

} // namespace

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), action_(new QAction)
{
    // The checks are shown again before Click, so the marks follow checked_ rather than Qt's
    // toggle, and OnClick sees the program's state.
    QObject::connect(action_, &QAction::triggered, [this] {
        Guarded([this] {
            // Qt toggles a checkable action on its own; here the program decides.
            for (TMenuItem* item : RadioGroup())
                item->ShowChecks();
            Click();
        });
    });
    QObject::connect(action_, &QAction::hovered, [this] {
        // menuHint is kept so ClearHintOnceMenusClosed can tell whether the application's hint is
        // still this item's.
        menuHint = GetLongHint(hint_);
        if (GuiApplication)
            GuiApplication->SetHint(menuHint);
    });
}

TMenuItem::~TMenuItem()
{
    // The parent's items_ must not keep this pointer. Children lose their parent_, so freeing them
    // later does not call Remove on this item.
    if (parent_)
        parent_->Remove(this);
    for (TMenuItem* item : items_)
        item->parent_ = nullptr;
    // After this, no lambda that captures this runs for the action's signals.
    QObject::disconnect(action_, nullptr, nullptr, nullptr);
    // Later: the action or its submenu may be the one whose click runs now.
    if (subMenu_)
        subMenu_.release()->deleteLater();
    action_->deleteLater();
}

void TMenuItem::SetCaption(const std::string& Value)
{
    caption_ = Value;
    // For a separator, ShowText clears the text.
    action_->setSeparator(Value == "-");
    ShowText();
}

void TMenuItem::SetShortCut(TShortCut Value)
{
    shortCut_ = Value;
    ShowText();
}

// The shortcut's name goes after a tab, where menus show it.
void TMenuItem::ShowText()
{
    if (action_->isSeparator()) {
        action_->setText(""); // menus would show a separator's text beside its line
        return;
    }
    const std::string shortCut = ShortCutToText(shortCut_);
    // With the caption "Open" and Ctrl+O, the text is "Open\tCtrl+O".
    action_->setText(QString::fromStdString(shortCut.empty() ? caption_ : caption_ + "\t" + shortCut));
}

void TMenuItem::SetHint(const std::string& Value)
{
    hint_ = Value;
    // The tooltip gets the short part of the hint; hovering uses the long part.
    action_->setToolTip(PlainToolTip(GetShortHint(Value)));
}

void TMenuItem::SetChecked(bool Value)
{
    // Checking a radio item unchecks the rest of its group. Unchecking one leaves the others
    // alone, and the whole group's marks are shown again.
    if (Value && radioItem_)
        for (TMenuItem* item : RadioGroup())
            item->checked_ = false;
    checked_ = Value;
    for (TMenuItem* item : RadioGroup())
        item->ShowChecks();
}

// A mark shows only on a checked item, as a radio mark in a radio group.
void TMenuItem::ShowChecks()
{
    action_->setCheckable(checked_);
    action_->setChecked(checked_);
}

std::vector<TMenuItem*> TMenuItem::RadioGroup()
{
    // An item that is not a radio item, or has no parent, is a group of its own.
    if (!radioItem_ || !parent_)
        return {this};
    std::vector<TMenuItem*> group;
    for (TMenuItem* item : parent_->items_)
        if (item->radioItem_ && item->groupIndex_ == groupIndex_)
            group.push_back(item);
    return group;
}

// Radio items share a Qt action group (which draws radio marks) with the items they exclude.
void TMenuItem::JoinRadioGroup()
{
    const bool visible = action_->isVisible();
    const bool enabled = action_->isEnabled();
    QActionGroup* group = nullptr;
    // Takes the action group of another member that already has one.
    if (radioItem_ && parent_)
        for (TMenuItem* item : RadioGroup())
            if (item != this && item->action_->actionGroup())
                group = item->action_->actionGroup();
    if (radioItem_ && parent_ && !group) {
        // Parenting the group to the parent's action lets Qt free it with that action.
        // ExclusiveOptional lets every member be unchecked.
        group = new QActionGroup(parent_->action_);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    // The action leaves its old group when RadioItem is turned off or GroupIndex moves it to
    // another group.
    if (QActionGroup* old = action_->actionGroup(); old && old != group)
        old->removeAction(action_);
    if (group)
        group->addAction(action_);
    // Joining a group sets the action's visibility and state from the group's.
    action_->setVisible(visible);
    action_->setEnabled(enabled);
    // Checking again unchecks the other members of the group it has just joined.
    if (radioItem_ && checked_)
        SetChecked(true);
    else
        ShowChecks();
}

bool TMenuItem::Enabled() const { return action_->isEnabled(); }

void TMenuItem::SetEnabled(bool Value) { action_->setEnabled(Value); }

bool TMenuItem::Visible() const { return action_->isVisible(); }

void TMenuItem::SetVisible(bool Value) { action_->setVisible(Value); }

void TMenuItem::SetDefault(bool Value)
{
    default_ = Value;
    QFont font = action_->font();
    font.setBold(Value);
    action_->setFont(font);
    // Only a parent that has a submenu can hold a default action. Add calls this again after
    // adding the item, so a Default set earlier still takes effect.
    if (parent_ && parent_->subMenu_) {
        if (Value)
            parent_->subMenu_->setDefaultAction(action_);
        else if (parent_->subMenu_->defaultAction() == action_)
            parent_->subMenu_->setDefaultAction(nullptr);
    }
}

void TMenuItem::SetRadioItem(bool Value)
{
    radioItem_ = Value;
    JoinRadioGroup();
}

void TMenuItem::SetGroupIndex(uint8_t Value)
{
    groupIndex_ = Value;
    JoinRadioGroup();
}

QWidget* TMenuItem::Container()
{
    if (!container_) {
        // A main menu's root already has the bar as container_, so it never makes a submenu.
        subMenu_ = std::make_unique<QMenu>();
        QObject::connect(subMenu_.get(), &QMenu::aboutToHide, ClearHintOnceMenusClosed);
        action_->setMenu(subMenu_.get());
        container_ = subMenu_.get();
    }
    return container_;
}

void TMenuItem::Add(TMenuItem* Item)
{
    // An item with a parent is moved from it, never held twice.
    if (Item->parent_)
        Item->parent_->Remove(Item);
    Item->parent_ = this;
    items_.push_back(Item);
    Container()->addAction(Item->action_);
    Item->JoinRadioGroup();
    // The parent now has a submenu, so the stored Default can be applied.
    Item->SetDefault(Item->default_);
}

void TMenuItem::Remove(TMenuItem* Item)
{
    // An item that is not one of this item's items is ignored.
    if (Item->parent_ != this)
        return;
    std::erase(items_, Item);
    if (container_)
        container_->removeAction(Item->action_);
    Item->parent_ = nullptr;
    if (subMenu_ && subMenu_->defaultAction() == Item->action_)
        subMenu_->setDefaultAction(nullptr);
}

void TMenuItem::Clear()
{
    // Each delete runs the item's destructor, which calls Remove and shrinks items_, so the loop
    // ends.
    while (!items_.empty())
        delete items_.back();
}

TMenuItem* TMenuItem::FindShortCut(TShortCut Value)
{
    // The search goes depth-first in order: an item is tried before its submenu. A disabled match
    // is passed over, but its own items are still searched.
    for (TMenuItem* item : items_) {
        if (item->shortCut_ == Value && item->Enabled())
            return item;
        if (TMenuItem* found = item->FindShortCut(Value))
            return found;
    }
    return nullptr;
}

void TMenuItem::Click()
{
    // A disabled item neither changes Checked nor runs OnClick.
    if (!Enabled())
        return;
    // A radio item always becomes checked; any other item toggles.
    if (AutoCheck)
        SetChecked(radioItem_ || !checked_);
    if (OnClick)
        OnClick(this);
}

// Keeps the form's client size while the menu bar's items (and so its height) change.
class TMenuBarWatcher : public QObject {
public:
    // The filter is a child of the bar, so Qt frees it with the bar.
    TMenuBarWatcher(QMenuBar& Bar, TMainMenu& Menu) : QObject(&Bar), menu_(Menu) { Bar.installEventFilter(this); }

    // The bar takes the event first (its size follows), then the form; the event is used up.
    bool eventFilter(QObject* Bar, QEvent* Event) override
    {
        const auto type = Event->type();
        if (type != QEvent::ActionAdded && type != QEvent::ActionRemoved && type != QEvent::ActionChanged)
            return false;
        // The bar handles the event first, so its sizeHint is up to date when Changed sizes the
        // form. Returning true stops Qt from delivering the event to the bar a second time.
        Bar->event(Event);
        menu_.Changed();
        return true;
    }

private:
    TMainMenu& menu_;
};

TMainMenu::TMainMenu(TCustomForm* Owner)
    : TComponent(Owner), form_(Owner), root_(std::make_unique<TMenuItem>(nullptr))
{
    auto* bar = new QMenuBar;
    // The form's widget is used as a QMainWindow, which takes the bar as its menu bar.
    static_cast<QMainWindow*>(Owner->Widget())->setMenuBar(bar);
    root_->container_ = bar;
    new TMenuBarWatcher(*bar, *this);
    // The form must know its menu before ApplyClientSize, so it counts the bar's height.
    Owner->menu_ = this;
    Owner->ApplyClientSize();
}

TMainMenu::~TMainMenu()
{
    if (form_)
        form_->menu_ = nullptr;
}

void TMainMenu::SetVisible(bool Value)
{
    visible_ = Value;
    // container_ is null if the bar was already destroyed.
    if (root_->container_)
        root_->container_->setVisible(Value);
    Changed();
}

void TMainMenu::Changed()
{
    if (form_)
        form_->ApplyClientSize();
}

int TMainMenu::Height() const
{
    return visible_ && root_->container_ ? root_->container_->sizeHint().height() : 0;
}

bool TMainMenu::PopupByMnemonic(TShortCut Key)
{
    // Only Alt with no other modifier counts, and only while the bar is hidden. For example, Alt+F
    // is scAlt | 'F'.
    if (visible_ || !form_ || (Key & (scShift | scCtrl | scAlt)) != scAlt)
        return false;
    // The key is compared with the mnemonic of each item's caption, such as "&File".
    const QKeySequence pressed(Qt::ALT | static_cast<Qt::Key>(Key & 0xFF));
    for (TMenuItem* item : root_->items_) {
        if (!item->SubMenu() || !item->Enabled() || !item->Visible() ||
            QKeySequence::mnemonic(QString::fromStdString(item->Caption())) != pressed)
            continue;
        // The top left of the client area is mapped to screen coordinates for popup.
        item->SubMenu()->popup(form_->ClientWidget()->mapToGlobal(QPoint(0, 0)));
        return true;
    }
    return false;
}

TPopupMenu::TPopupMenu(TComponent* Owner) : TComponent(Owner), root_(std::make_unique<TMenuItem>(nullptr))
{
    // The static is set up once, so the first TPopupMenu installs the hook that opens menus on
    // right clicks.
    static const bool rightClicksOpenMenus = [] {
        SetPopupMenuHook([](TPopupMenu& Menu, int X, int Y) { Menu.Popup(X, Y); });
        return true;
    }();
    (void)rightClicksOpenMenus;
    // Making the root's QMenu now means Menu is never null.
    root_->Container();
    // aboutToShow comes before every showing, so OnPopup can change the items first.
    QObject::connect(Menu(), &QMenu::aboutToShow, [this] {
        if (OnPopup)
            Guarded([this] { OnPopup(this); });
    });
}

TPopupMenu::~TPopupMenu() = default;

QMenu* TPopupMenu::Menu() const { return root_->SubMenu(); }

void TPopupMenu::Popup(int X, int Y) { Menu()->popup(QPoint(X, Y)); }

void TPopupMenu::CloseMenu() { Menu()->hide(); }

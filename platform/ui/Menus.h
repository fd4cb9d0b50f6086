#pragma once
// Menus: the main menu of a form, pop-up menus and their items, each item a Qt action; an item
// with items of its own opens a submenu. A caption "-" makes a separator. The hint's long part
// goes to the application's hint while the item is highlighted.
//
// As in the class library, a click checks nothing by itself (unless AutoCheck): the program
// sets Checked. Radio items with the same parent and GroupIndex exclude each other and show as
// radio marks. The Default item shows in bold (a tray icon's double click runs it). A ShortCut
// shows beside the caption and clicks the item when its form, or the main form, gets the key
// (see Forms.h for the order in which keys go).

#include <QAction>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "rtl/Component.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;
class TCustomForm;

// A key with its modifiers: the virtual key code plus scShift, scCtrl and scAlt.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

TShortCut ShortCut(WORD Key, const TShiftState& Shift);
// "Ctrl+U", "Shift+Ctrl+A", "F1", "Del": the names the class library shows in menus.
std::string ShortCutToText(TShortCut Value);

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* Owner);
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& Value);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value);
    bool Checked() const { return checked_; }
    void SetChecked(bool Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    bool Visible() const;
    void SetVisible(bool Value);
    bool Default() const { return default_; }
    void SetDefault(bool Value);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool Value);
    uint8_t GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(uint8_t Value);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut Value);
    // A click toggles Checked (a radio item's checks it) before OnClick.
    bool AutoCheck = false;

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int Index) const { return items_.at(static_cast<size_t>(Index)); }
    // Item goes at the end of this item's submenu (it stays owned by its owner).
    void Add(TMenuItem* Item);
    // Removes the item from this item's submenu (its owner still frees it).
    void Remove(TMenuItem* Item);
    // Frees every item of the submenu.
    void Clear();
    TMenuItem* Parent() const { return parent_; }
    // The enabled item of Value in this item's submenus, at any depth, or null.
    TMenuItem* FindShortCut(TShortCut Value);

    // Runs OnClick as a click of the user does.
    void Click();

    QAction* Action() const { return action_; }

    int32_t HelpContext = 0;
    TNotifyEvent OnClick;

private:
    friend class TMainMenu;
    friend class TPopupMenu;
    // Where the items go: the menu bar of a main menu's root, else a submenu made on demand.
    QWidget* Container();
    QMenu* SubMenu() const { return subMenu_.get(); }
    void ShowText();
    void ShowChecks();
    // The radio items that exclude each other with this one, this one included.
    std::vector<TMenuItem*> RadioGroup();
    void JoinRadioGroup();

    QPointer<QAction> action_;
    QPointer<QWidget> container_;
    std::unique_ptr<QMenu> subMenu_;
    std::string caption_;
    std::string hint_;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
    bool checked_ = false;
    bool default_ = false;
    bool radioItem_ = false;
    uint8_t groupIndex_ = 0;
    TShortCut shortCut_ = scNone;
};

// The menu bar of a form, at the top of the window (outside the client area). Alt with an
// item's underlined letter opens its menu, also while the bar is hidden.
class TMainMenu : public TComponent {
public:
    // The menu bar of Owner, which must be a form.
    explicit TMainMenu(TCustomForm* Owner);
    ~TMainMenu() override;
    // The root item: its items are the menu bar's.
    TMenuItem& Items() { return *root_; }
    // A hidden menu bar leaves its room to the client area; its shortcuts still work.
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    // The bar's height; 0 while it is hidden.
    int Height() const;
    // While the bar is hidden, Alt with the underlined letter of one of its items (Key, a
    // shortcut) opens that item's menu at the top left of the form's client area, as the bar
    // would below itself; true when one opened.
    bool PopupByMnemonic(TShortCut Key);

private:
    friend class TCustomForm;
    friend class TMenuBarWatcher;
    // Keeps the form's client size when the bar's height may have changed.
    void Changed();

    TCustomForm* form_;
    std::unique_ptr<TMenuItem> root_;
    bool visible_ = true;
};

// A menu that opens at a point: on a right click on a control whose PopupMenu it is, or by
// Popup. OnPopup comes each time it opens, before it shows, so that items can be set up.
class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* Owner);
    ~TPopupMenu() override;
    TMenuItem& Items() { return *root_; }
    // Opens the menu with its top left corner at a screen point and returns at once; a chosen
    // item's OnClick comes later.
    void Popup(int X, int Y);
    // Closes the menu when it is open.
    void CloseMenu();
    QMenu* Menu() const;

    TNotifyEvent OnPopup;

private:
    std::unique_ptr<TMenuItem> root_;
};

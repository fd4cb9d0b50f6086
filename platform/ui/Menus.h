#pragma once
// The main menu of a form and its items, each item a Qt action; an item with items of its own
// opens a submenu. A caption "-" makes a separator. The hint's long part goes to the
// application's hint while the item is highlighted.

#include <QAction>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Component.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TCustomForm;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* Owner);
    ~TMenuItem() override;

    std::string Caption() const;
    void SetCaption(const std::string& Value);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value);
    bool Checked() const;
    void SetChecked(bool Value);
    bool Enabled() const;
    void SetEnabled(bool Value);

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int Index) const { return items_.at(static_cast<size_t>(Index)); }
    // Item goes at the end of this item's submenu (it stays owned by its owner).
    void Add(TMenuItem* Item);
    TMenuItem* Parent() const { return parent_; }

    QAction* Action() const { return action_; }

    int32_t HelpContext = 0;
    TNotifyEvent OnClick;

private:
    friend class TMainMenu;
    // Where the items go: the menu bar of a main menu's root, else a submenu made on demand.
    QWidget* Container();

    QPointer<QAction> action_;
    QPointer<QWidget> container_;
    std::unique_ptr<QMenu> subMenu_;
    std::string hint_;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
};

class TMainMenu : public TComponent {
public:
    // The menu bar of Owner, which must be a form.
    explicit TMainMenu(TCustomForm* Owner);
    ~TMainMenu() override;
    // The root item: its items are the menu bar's.
    TMenuItem& Items() { return *root_; }

private:
    std::unique_ptr<TMenuItem> root_;
};

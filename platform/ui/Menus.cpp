#include "Menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "Controls.h"
#include "Forms.h"

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), action_(new QAction)
{
    QObject::connect(action_, &QAction::triggered, [this] {
        if (OnClick)
            OnClick(this);
    });
    QObject::connect(action_, &QAction::hovered, [this] {
        if (GuiApplication)
            GuiApplication->SetHint(GetLongHint(hint_));
    });
}

TMenuItem::~TMenuItem()
{
    if (parent_)
        std::erase(parent_->items_, this);
    for (TMenuItem* item : items_)
        item->parent_ = nullptr;
    delete action_.data();
}

std::string TMenuItem::Caption() const { return action_->isSeparator() ? "-" : action_->text().toStdString(); }

void TMenuItem::SetCaption(const std::string& Value)
{
    action_->setSeparator(Value == "-");
    action_->setText(QString::fromStdString(Value));
}

void TMenuItem::SetHint(const std::string& Value)
{
    hint_ = Value;
    action_->setToolTip(QString::fromStdString(GetShortHint(Value)));
}

bool TMenuItem::Checked() const { return action_->isChecked(); }

void TMenuItem::SetChecked(bool Value)
{
    action_->setCheckable(action_->isCheckable() || Value);
    action_->setChecked(Value);
}

bool TMenuItem::Enabled() const { return action_->isEnabled(); }

void TMenuItem::SetEnabled(bool Value) { action_->setEnabled(Value); }

QWidget* TMenuItem::Container()
{
    if (!container_) {
        subMenu_ = std::make_unique<QMenu>();
        action_->setMenu(subMenu_.get());
        container_ = subMenu_.get();
    }
    return container_;
}

void TMenuItem::Add(TMenuItem* Item)
{
    if (Item->parent_)
        std::erase(Item->parent_->items_, Item);
    Item->parent_ = this;
    items_.push_back(Item);
    Container()->addAction(Item->action_);
}

TMainMenu::TMainMenu(TCustomForm* Owner) : TComponent(Owner), root_(std::make_unique<TMenuItem>(nullptr))
{
    auto* bar = new QMenuBar;
    static_cast<QMainWindow*>(Owner->Widget())->setMenuBar(bar);
    root_->container_ = bar;
    Owner->ApplyClientSize();
}

TMainMenu::~TMainMenu() = default;

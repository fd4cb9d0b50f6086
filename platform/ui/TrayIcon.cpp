/*
 * Wraps QSystemTrayIcon as a component. The constructor gives it a drawn clock face and routes its
 * activations to OnClick or DoubleClicked. A static test override can decide Available, which
 * HideForm uses to choose between hiding the form into the tray and minimising it.
 */
#include "TrayIcon.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "Forms.h"
#include "Guard.h"
#include "Menus.h"

namespace {

// Set only through SetAvailableForTest; while empty, Qt is asked.
std::optional<bool> availableForTest;

// Drawn at 32×32 as a white dial with a dark rim and two hands from the centre.
QIcon ClockFace()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 60, 90), 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.drawLine(QPointF(16, 16), QPointF(16, 7));
    painter.drawLine(QPointF(16, 16), QPointF(23, 19));
    return QIcon(pixmap);
}

} // namespace

TTrayIcon::TTrayIcon(TComponent* Owner) : TComponent(Owner), icon_(std::make_unique<QSystemTrayIcon>())
{
    icon_->setIcon(ClockFace());
    // A double click goes to DoubleClicked and a single click (Trigger) to OnClick. Other reasons,
    // such as the context click, are ignored here.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason Reason) {
        Guarded([&] {
            if (Reason == QSystemTrayIcon::DoubleClick)
                DoubleClicked();
            else if (Reason == QSystemTrayIcon::Trigger && OnClick)
                OnClick(this);
        });
    });
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::Available()
{
    return availableForTest ? *availableForTest : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetAvailableForTest(std::optional<bool> Value) { availableForTest = Value; }

void TTrayIcon::SetHint(const std::string& Value)
{
    hint_ = Value;
    icon_->setToolTip(PlainToolTip(Value));
}

void TTrayIcon::SetPopupMenu(TPopupMenu* Value)
{
    popupMenu_ = Value;
    icon_->setContextMenu(Value ? Value->Menu() : nullptr);
}

bool TTrayIcon::Visible() const { return icon_->isVisible(); }

void TTrayIcon::SetVisible(bool Value) { icon_->setVisible(Value); }

void TTrayIcon::SetIcon(const QImage& Image) { icon_->setIcon(QIcon(QPixmap::fromImage(Image))); }

void TTrayIcon::DoubleClicked()
{
    if (OnDblClick) {
        OnDblClick(this);
        return;
    }
    // Reached only without OnDblClick; a menu with no default action leaves the double click doing
    // nothing.
    if (const QMenu* menu = icon_->contextMenu(); menu && menu->defaultAction())
        menu->defaultAction()->trigger();
}

void TTrayIcon::HideForm(TCustomForm* Form)
{
    // The icon is shown before the form hides, so the form stays reachable.
    if (Available()) {
        SetVisible(true);
        Form->Hide();
        return;
    }
    Form->SetWindowState(wsMinimized);
    Form->Show();
}

void TTrayIcon::ShowForm(TCustomForm* Form) { Form->BringToFront(); }

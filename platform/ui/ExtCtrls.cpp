#include "ExtCtrls.h"

#include <QPainter>
#include <QWidget>

class TPanelWidget : public QWidget {
public:
    explicit TPanelWidget(TPanel& Panel) : panel_(Panel) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ColorToQColor(panel_.color_));
        if (panel_.bevelOuter_ != bvNone) {
            const bool raised = panel_.bevelOuter_ == bvRaised;
            const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
            const QRect r = rect().adjusted(0, 0, -1, -1);
            painter.setPen(raised ? light : dark);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(raised ? dark : light);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, QString::fromStdString(panel_.Text()));
    }

private:
    TPanel& panel_;
};

TPanel::TPanel(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new TPanelWidget(*this));
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut Value)
{
    bevelOuter_ = Value;
    Invalidate();
}

void TPanel::SetColor(TColor Value)
{
    color_ = Value;
    Invalidate();
}

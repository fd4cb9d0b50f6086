#include "Controls.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "Forms.h"

std::string GetShortHint(const std::string& Hint) { return Hint.substr(0, Hint.find('|')); }

std::string GetLongHint(const std::string& Hint)
{
    const size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

namespace {

// Hands the long hint of the control under the mouse to the application.
class THintWatcher : public QObject {
public:
    THintWatcher(TControl& Control, QObject* Parent) : QObject(Parent), control_(Control) {}

    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (GuiApplication && Event->type() == QEvent::Enter)
            GuiApplication->SetHint(GetLongHint(control_.Hint()));
        else if (GuiApplication && Event->type() == QEvent::Leave)
            GuiApplication->SetHint("");
        return false;
    }

private:
    TControl& control_;
};

} // namespace

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl()
{
    SetParent(nullptr);
    delete widget_.data();
}

void TControl::SetWidget(QWidget* Widget)
{
    widget_ = Widget;
    Widget->installEventFilter(new THintWatcher(*this, Widget));
}

void TControl::SetParent(TWinControl* Parent)
{
    if (parent_ == Parent)
        return;
    if (parent_) {
        auto& siblings = parent_->controls_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = Parent;
    if (!widget_)
        return;
    const QRect bounds = widget_->geometry();
    widget_->setParent(Parent ? Parent->ClientWidget() : nullptr);
    widget_->setGeometry(bounds);
    if (Parent) {
        Parent->controls_.push_back(this);
        widget_->setVisible(visible_);
    }
}

void TControl::SetText(const std::string& Value)
{
    text_ = Value;
    Invalidate();
}

void TControl::SetHint(const std::string& Value)
{
    hint_ = Value;
    if (widget_)
        widget_->setToolTip(QString::fromStdString(GetShortHint(Value)));
}

void TControl::SetVisible(bool Value)
{
    visible_ = Value;
    if (widget_ && (parent_ || !Value))
        widget_->setVisible(Value);
}

bool TControl::Enabled() const { return !widget_ || widget_->isEnabled(); }

void TControl::SetEnabled(bool Value)
{
    if (widget_)
        widget_->setEnabled(Value);
}

int TControl::Left() const { return widget_ ? widget_->x() : 0; }
int TControl::Top() const { return widget_ ? widget_->y() : 0; }
int TControl::Width() const { return widget_ ? widget_->width() : 0; }
int TControl::Height() const { return widget_ ? widget_->height() : 0; }

void TControl::SetBounds(int Left, int Top, int Width, int Height)
{
    if (widget_)
        widget_->setGeometry(Left, Top, std::max(Width, 0), std::max(Height, 0));
}

TRect TControl::ClientRect() const { return {0, 0, Width(), Height()}; }

void TControl::Invalidate()
{
    if (widget_)
        widget_->update();
}

QImage TControl::Grab() const { return widget_ ? widget_->grab().toImage() : QImage(); }

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

TWinControl::~TWinControl()
{
    // Children outlive the visual tie: they may be freed later by their owner.
    for (TControl* control : std::vector<TControl*>(controls_))
        control->SetParent(nullptr);
}

// The widget of a control that paints itself.
class TPaintWidget : public QWidget {
public:
    explicit TPaintWidget(TGraphicControl& Control) : control_(Control) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TCanvas canvas(painter);
        control_.Paint(canvas);
    }
    void mouseReleaseEvent(QMouseEvent*) override { control_.Click(); }

private:
    TGraphicControl& control_;
};

TGraphicControl::TGraphicControl(TComponent* Owner) : TControl(Owner) { SetWidget(new TPaintWidget(*this)); }

void TGraphicControl::SetColor(TColor Value)
{
    color_ = Value;
    parentColor_ = false;
    Invalidate();
}

TCustomLabel::TCustomLabel(TComponent* Owner) : TGraphicControl(Owner) { SetBounds(0, 0, 65, 17); }

void TCustomLabel::SetText(const std::string& Value)
{
    TGraphicControl::SetText(Value);
    AdjustSize();
}

void TCustomLabel::SetAlignment(TAlignment Value)
{
    alignment_ = Value;
    Invalidate();
}

void TCustomLabel::SetTransparent(bool Value)
{
    transparent_ = Value;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value)
{
    autoSize_ = Value;
    AdjustSize();
}

void TCustomLabel::AdjustSize()
{
    if (!autoSize_ || !Widget())
        return;
    const QFontMetrics metrics = Widget()->fontMetrics();
    const QSize size = metrics.size(Qt::TextShowMnemonic, QString::fromStdString(Text()));
    SetBounds(Left(), Top(), size.width(), std::max(size.height(), metrics.height()));
}

void TCustomLabel::Paint(TCanvas& Canvas)
{
    if (!transparent_ && !ParentColor()) {
        Canvas.Brush.Color = Color();
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(ClientRect());
    }
    QPainter& painter = Canvas.Painter();
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    painter.setPen(Widget()->palette().color(Enabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(Widget()->rect(), horizontal[alignment_] | Qt::AlignTop | Qt::TextShowMnemonic,
                     QString::fromStdString(Text()));
}

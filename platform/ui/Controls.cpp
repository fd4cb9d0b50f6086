#include "Controls.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "ControlEvents.h"

std::string GetShortHint(const std::string& Hint) { return Hint.substr(0, Hint.find('|')); }

std::string GetLongHint(const std::string& Hint)
{
    const size_t bar = Hint.find('|');
    return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

QCursor CursorToQCursor(TCursor Cursor)
{
    static const std::pair<TCursor, Qt::CursorShape> shapes[] = {
        {crNone, Qt::BlankCursor},        {crArrow, Qt::ArrowCursor},      {crCross, Qt::CrossCursor},
        {crIBeam, Qt::IBeamCursor},       {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},  {crUpArrow, Qt::UpArrowCursor},
        {crHourGlass, Qt::WaitCursor},    {crDrag, Qt::DragMoveCursor},    {crNoDrop, Qt::ForbiddenCursor},
        {crHSplit, Qt::SplitHCursor},     {crVSplit, Qt::SplitVCursor},    {crNo, Qt::ForbiddenCursor},
        {crAppStart, Qt::BusyCursor},     {crHelp, Qt::WhatsThisCursor},   {crHandPoint, Qt::PointingHandCursor},
        {crSizeAll, Qt::SizeAllCursor},
    };
    for (const auto& [cursor, shape] : shapes)
        if (cursor == Cursor)
            return QCursor(shape);
    return QCursor(Qt::ArrowCursor);
}

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl()
{
    if (widget_)
        DetachControl(*widget_);
    SetParent(nullptr);
    delete widget_.data();
}

void TControl::SetWidget(QWidget* Widget)
{
    widget_ = Widget;
    AttachControl(*Widget, *this);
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

void TControl::SetCursor(TCursor Value)
{
    cursor_ = Value;
    if (!widget_)
        return;
    if (Value == crDefault)
        widget_->unsetCursor();
    else
        widget_->setCursor(CursorToQCursor(Value));
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

TWinControl::~TWinControl()
{
    // Children outlive the visual tie: they may be freed later by their owner.
    for (TControl* control : std::vector<TControl*>(controls_))
        control->SetParent(nullptr);
}

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }

void TWinControl::SetFocus()
{
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) const
{
    const auto hit = [&](TControl* Control) {
        const TRect r{Control->Left(), Control->Top(), Control->Left() + Control->Width(),
                      Control->Top() + Control->Height()};
        return Control->Visible() && (AllowDisabled || Control->Enabled()) && Pos.X >= r.Left && Pos.X < r.Right &&
               Pos.Y >= r.Top && Pos.Y < r.Bottom;
    };
    for (bool windowed : {true, false}) {
        if (windowed && !AllowWinControls)
            continue;
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
            if ((dynamic_cast<TWinControl*>(*it) != nullptr) == windowed && hit(*it))
                return *it;
    }
    return nullptr;
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char32_t& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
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
private:
    TGraphicControl& control_;
};

TGraphicControl::TGraphicControl(TComponent* Owner) : TControl(Owner)
{
    SetWidget(new TPaintWidget(*this));
    ClickOnMouseUp = true;
}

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

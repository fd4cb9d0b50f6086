/*
 * Builds the controls on Qt widgets: each TControl owns one QWidget, given through SetWidget,
 * which marks it for the event filter, and copies its text, hint, font, colour, cursor, visibility
 * and bounds onto that widget. A TWinControl keeps its children in controls_, which
 * TControl::SetParent updates. Realign lays the children out by passing each child's align,
 * anchors, bounds and placement snapshot (from Placed) to the free AlignControls and, for
 * AutoSize, to AutoSizeExtent, repeating until sizes settle. TGraphicControl draws through a
 * TPaintWidget that calls Paint with a canvas, and TCustomLabel sizes itself to its text.
 */
#include "Controls.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "ControlEvents.h"

// The part before the first '|', or the whole hint when there is none: "Save|Saves the file" gives
// "Save".
std::string GetShortHint(const std::string& Hint) { return Hint.substr(0, Hint.find('|')); }

std::string GetLongHint(const std::string& Hint)
{
    const size_t bar = Hint.find('|');
    // "Save|Saves the file" gives "Saves the file"; a hint without a bar is its own long hint.
    return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

QString PlainToolTip(const std::string& Text)
{
    QString text = QString::fromStdString(Text);
    // CRLF becomes one newline first, so each line break shows once; empty text stays empty, so
    // the widget gets no tool tip.
    text.replace("\r\n", "\n");
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QCursor CursorToQCursor(TCursor Cursor)
{
    // A linear search; crNo and crNoDrop both show Qt's forbidden cursor, and any cursor not
    // listed falls back to the arrow.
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


TControl::TControl(TComponent* Owner) : TComponent(Owner)
{
    // Changes made through Font() reach the widget here, and FontChanged also drops ParentFont.
    font_.OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl()
{
    // Unmarked first, so events sent while the widget dies find no control; SetParent(nullptr)
    // then leaves the parent's list and realigns it, and data() is null when the widget is already
    // gone, making the delete do nothing.
    if (widget_)
        DetachControl(*widget_);
    SetParent(nullptr);
    delete widget_.data();
}

void TControl::SetWidget(QWidget* Widget)
{
    // No null check: Widget must exist, and AttachControl marks it for the event filter.
    widget_ = Widget;
    AttachControl(*Widget, *this);
    UseDefaultFont();
}

void TControl::SetParent(TWinControl* Parent)
{
    if (parent_ == Parent)
        return;
    TWinControl* old = parent_;
    if (old) {
        auto& siblings = old->controls_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = Parent;
    if (!widget_)
        return;
    const QRect bounds = widget_->geometry();
    // Bounds are saved around setParent, and Qt hides a widget it reparents, so the visibility is
    // set again below.
    widget_->setParent(Parent ? Parent->ClientWidget() : nullptr);
    widget_->setGeometry(bounds);
    if (Parent) {
        Parent->controls_.push_back(this);
        widget_->setVisible(visible_);
    }
    // The placement is recorded against the new parent's client size; the hint is reapplied
    // because ShowHint may come from the new parent; both parents lay out again.
    Placed();
    ShowHintChanged();
    if (old)
        old->Realign();
    if (Parent)
        Parent->Realign();
}

void TControl::SetText(const std::string& Value)
{
    text_ = Value;
    Invalidate();
}

void TControl::SetHint(const std::string& Value)
{
    hint_ = Value;
    ShowHintChanged();
}

// With ParentShowHint but no parent, the control's own value counts.
bool TControl::ShowHint() const { return parentShowHint_ && parent_ ? parent_->ShowHint() : showHint_; }

void TControl::SetShowHint(bool Value)
{
    showHint_ = Value;
    // Setting the value directly stops following the parent.
    parentShowHint_ = false;
    ShowHintChanged();
}

void TControl::SetParentShowHint(bool Value)
{
    parentShowHint_ = Value;
    ShowHintChanged();
}

void TControl::ShowHintChanged()
{
    if (widget_)
        widget_->setToolTip(ShowHint() ? PlainToolTip(GetShortHint(hint_)) : QString());
    // Children follow because their inherited ShowHint may have changed; only the short hint
    // becomes the tool tip.
    if (auto* windowed = dynamic_cast<TWinControl*>(this))
        for (TControl* control : windowed->controls_)
            control->ShowHintChanged();
}

void TControl::SetVisible(bool Value)
{
    visible_ = Value;
    // A parentless widget is a top-level window, so it is hidden here but never shown; visible_ is
    // applied later by SetParent.
    if (widget_ && (parent_ || !Value))
        widget_->setVisible(Value);
    if (parent_)
        parent_->Realign();
}

// The control's own state: one inside a disabled parent takes no input but stays Enabled, as
// in the class library.
bool TControl::Enabled() const { return !widget_ || !widget_->testAttribute(Qt::WA_ForceDisabled); }

void TControl::SetEnabled(bool Value)
{
    if (widget_)
        widget_->setEnabled(Value);
}

// Without a widget, position and size read as 0.
int TControl::Left() const { return widget_ ? widget_->x() : 0; }
int TControl::Top() const { return widget_ ? widget_->y() : 0; }
int TControl::Width() const { return widget_ ? widget_->width() : 0; }
int TControl::Height() const { return widget_ ? widget_->height() : 0; }

void TControl::SetBounds(int Left, int Top, int Width, int Height)
{
    if (!widget_)
        return;
    // Placed records this as the user's own placement, which layout passes keep as the reference.
    SetLayoutBounds(Bounds(Left, Top, Width, Height));
    Placed();
    if (parent_)
        parent_->Realign();
}

void TControl::SetLayoutBounds(const TRect& Rect)
{
    int width = Rect.Width(), height = Rect.Height();
    // CheckNewSize may veto the size or change it; negative sizes become 0.
    if (!CheckNewSize(width, height))
        return;
    const QSize old = widget_->size();
    widget_->setGeometry(Rect.Left, Rect.Top, std::max(width, 0), std::max(height, 0));
    // A hidden widget hears of its new size only when shown; its children are placed now.
    if (auto* windowed = dynamic_cast<TWinControl*>(this); windowed && widget_->size() != old)
        windowed->Realign();
}

// The largest size wins: with MinWidth 50 and MaxWidth 200, width 300 becomes 200 and 20 becomes
// 50; a limit of 0 means none, and with Min above Max the Max applies.
bool TControl::CheckNewSize(int& Width, int& Height)
{
    if (!CanResize(Width, Height))
        return false;
    // The largest size first, as the class library applies them.
    const auto limit = [](int& Size, int Min, int Max) {
        if (Max > 0 && Size > Max)
            Size = Max;
        else if (Min > 0 && Size < Min)
            Size = Min;
    };
    limit(Width, constraints_.MinWidth, constraints_.MaxWidth);
    limit(Height, constraints_.MinHeight, constraints_.MaxHeight);
    return true;
}

bool TControl::CanResize(int& NewWidth, int& NewHeight)
{
    bool resize = true;
    // OnCanResize may change the size or set resize to false to veto it.
    if (OnCanResize)
        OnCanResize(this, NewWidth, NewHeight, resize);
    return resize;
}

void TControl::SetConstraints(const TSizeConstraints& Value)
{
    constraints_ = Value;
    ApplyConstraints();
}

// Reapplying the current bounds clamps them to the new constraints.
void TControl::ApplyConstraints() { SetBounds(Left(), Top(), Width(), Height()); }

void TControl::Placed()
{
    placed_ = BoundsRect();
    // Without a parent the client size stays empty.
    placedIn_ = {};
    if (parent_) {
        const TRect client = parent_->ClientRect();
        placedIn_ = {client.Width(), client.Height()};
    }
}

TRect TControl::ClientRect() const { return {0, 0, Width(), Height()}; }

void TControl::SetAlign(TAlign Value)
{
    align_ = Value;
    if (parent_)
        parent_->Realign();
}

void TControl::SetAnchors(const TAnchors& Value)
{
    // Only the placement is recorded; the children are not aligned again.
    anchors_ = Value;
    Placed();
}

void TControl::SetAutoSize(bool Value)
{
    autoSize_ = Value;
    AdjustSize();
}

TFont& TControl::Font()
{
    // With ParentFont, each read copies the parent's font when it differs; followingParentFont_
    // stops FontChanged from treating that copy as the control's own change.
    if (parentFont_ && parent_ && !parent_->Font().SameAs(font_)) {
        followingParentFont_ = true;
        font_.Assign(parent_->Font());
        followingParentFont_ = false;
    }
    return font_;
}

void TControl::FontChanged()
{
    if (followingParentFont_)
        return;
    // Any direct change to the font ends ParentFont.
    parentFont_ = false;
    if (widget_)
        widget_->setFont(FontToQFont(font_));
    ApplyPalette();
}

void TControl::SetParentFont(bool Value)
{
    parentFont_ = Value;
    // A default QFont sets no attributes, so Qt gives the widget its parent's font.
    if (widget_)
        widget_->setFont(Value ? QFont() : FontToQFont(font_));
    ApplyPalette();
}

TColor TControl::Color() const { return parentColor_ && parent_ ? parent_->Color() : color_; }

void TControl::SetColor(TColor Value)
{
    color_ = Value;
    parentColor_ = false;
    ApplyPalette();
}

void TControl::SetParentColor(bool Value)
{
    parentColor_ = Value;
    ApplyPalette();
}

// Being SetColor, this also ends ParentColor.
void TControl::SetDefaultColor(TColor Value) { SetColor(Value); }

QPalette::ColorRole TControl::ColorRole() const
{
    // Scroll areas such as text fields and lists fill their viewport from Base; other widgets fill
    // from their own background role.
    return qobject_cast<QAbstractScrollArea*>(widget_) ? QPalette::Base : widget_->backgroundRole();
}

// Only what the control sets is its own; the rest of the palette comes from its parent, as
// ParentFont and ParentColor want.
void TControl::ApplyPalette()
{
    if (!widget_)
        return;
    // A fresh palette sets only the roles assigned below, so Qt takes the others from the parent
    // widget.
    QPalette palette;
    // The font colour goes to the Active and Inactive groups only, so disabled text keeps the
    // style's colour.
    if (!parentFont_)
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(group, role, ColorToQColor(font_.Color()));
    // A control that paints itself fills its background in Paint (or leaves it, when transparent).
    // A text field or list takes the style's background while disabled, so that it looks so.
    if (!parentColor_ && !PaintsBackground) {
        if (ColorRole() == QPalette::Base) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, QPalette::Base, ColorToQColor(color_));
        } else {
            palette.setColor(ColorRole(), ColorToQColor(color_));
        }
        // Only a widget whose role is Window needs to fill its own background to show the colour.
        widget_->setAutoFillBackground(ColorRole() == QPalette::Window);
    }
    widget_->setPalette(palette);
    widget_->update();
}

void TControl::Invalidate()
{
    if (widget_)
        widget_->update();
}

// An empty image when there is no widget.
QImage TControl::Grab() const { return widget_ ? widget_->grab().toImage() : QImage(); }

void TControl::SetCursor(TCursor Value)
{
    cursor_ = Value;
    if (!widget_)
        return;
    // crDefault unsets the cursor, so the widget shows its parent's.
    if (Value == crDefault)
        widget_->unsetCursor();
    else
        widget_->setCursor(CursorToQCursor(Value));
}

// These event methods call their handler only when one is set; the ControlEvents filter calls them
// and checks after each call whether the handler freed the control.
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

void TControl::DoContextPopup(const TPoint& MousePos, bool& Handled)
{
    if (OnContextPopup)
        OnContextPopup(this, MousePos, Handled);
}

TWinControl::~TWinControl()
{
    // Children outlive the visual tie: they may be freed later by their owner.
    destroying_ = true;
    // A copy, because SetParent erases each child from controls_; destroying_ keeps the Realign
    // that SetParent asks for from touching this control.
    for (TControl* control : std::vector<TControl*>(controls_))
        control->SetParent(nullptr);
}

TRect TWinControl::ClientRect() const
{
    QWidget* client = ClientWidget();
    if (!client)
        return {};
    // A form's client area is what its window's layout leaves. A hidden window hears of a new
    // size only when shown, so its layout is made to look at the size now.
    if (client != Widget() && Widget()->layout()) {
        if (!Widget()->isVisible())
            Widget()->layout()->invalidate();
        // Activating the layout sizes the client widget so its width and height below are current.
        Widget()->layout()->activate();
    }
    return {0, 0, client->width(), client->height()};
}

void TWinControl::Realign()
{
    if (!Widget() || destroying_)
        return;
    // A nested call, for example from a child that resized itself, only asks the running pass for
    // another round.
    if (aligning_) {
        alignAgain_ = true;
        return;
    }
    aligning_ = true;
    // Sizes settle in a few rounds: a child that fits itself or this control asks again.
    for (int round = 0; round < 8; ++round) {
        alignAgain_ = false;
        TRect area = ClientRect();
        AdjustClientRect(area);
        AlignControls(area);
        const std::vector<TControl*> children = ClientControls();
        if (AutoSize() && !children.empty()) {
            std::vector<TAlignItem> items;
            for (TControl* control : children)
                items.push_back({control->align_, control->anchors_, control->visible_, control->BoundsRect(), {}, {}});
            // The border between the outer size and the area: width 200 with area.Right 190 gives
            // a frame of 10.
            const TPoint frame{Width() - area.Right, Height() - area.Bottom};
            const TPoint size = AutoSizeExtent(items, Align(), {Width(), Height()}, frame);
            if (size != TPoint{Width(), Height()}) {
                // The new size also becomes the recorded placement, and the parent lays out again,
                // as its child changed.
                SetLayoutBounds(Bounds(Left(), Top(), size.X, size.Y));
                Placed();
                alignAgain_ = true;
                if (Parent())
                    Parent()->Realign();
            }
        }
        if (!alignAgain_)
            break;
    }
    aligning_ = false;
}

void TWinControl::AlignControls(const TRect& Area)
{
    const TRect client = ClientRect();
    const std::vector<TControl*> children = ClientControls();
    std::vector<TAlignItem> items;
    for (TControl* control : children)
        items.push_back({control->align_, control->anchors_, control->visible_, control->BoundsRect(),
                         control->placed_, control->placedIn_});
    // Area is the client rect after AdjustClientRect, while the full client size goes with it.
    const std::vector<TRect> bounds = ::AlignControls(Area, {client.Width(), client.Height()}, items);
    // Only children whose bounds changed are moved.
    for (size_t i = 0; i < children.size(); ++i)
        if (bounds[i] != items[i].Bounds)
            PlaceControl(*children[i], bounds[i]);
}

std::vector<TControl*> TWinControl::ClientControls() const
{
    std::vector<TControl*> children;
    // Only children whose widget sits directly in the client widget take part in layout.
    for (TControl* control : controls_)
        if (control->Widget() && control->Widget()->parentWidget() == ClientWidget())
            children.push_back(control);
    return children;
}

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }

void TWinControl::SetFocus()
{
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
}

// isEnabled is false inside a disabled parent too.
bool TWinControl::CanFocus() const { return Widget() && Widget()->isVisible() && Widget()->isEnabled(); }

bool TWinControl::TabStop() const { return Widget() && (Widget()->focusPolicy() & Qt::TabFocus); }

void TWinControl::SetTabStop(bool Value)
{
    // Only the Tab bit changes, so focus by click stays as it was.
    if (Widget())
        Widget()->setFocusPolicy(Value ? Qt::FocusPolicy(Widget()->focusPolicy() | Qt::TabFocus)
                                       : Qt::FocusPolicy(Widget()->focusPolicy() & ~Qt::TabFocus));
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) const
{
    const auto hit = [&](TControl* Control) {
        // Right and bottom are exclusive: Left 10 and Width 20 hit X from 10 to 29.
        const TRect r{Control->Left(), Control->Top(), Control->Left() + Control->Width(),
                      Control->Top() + Control->Height()};
        return Control->Visible() && (AllowDisabled || Control->Enabled()) && Pos.X >= r.Left && Pos.X < r.Right &&
               Pos.Y >= r.Top && Pos.Y < r.Bottom;
    };
    // Windowed children are searched first, then the others, each from the last added back, so the
    // topmost wins.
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
    // Key is by reference; a handler that sets it to 0 swallows the key, which the event filter
    // reads.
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
    // Setting Key to 0 swallows the character; another value is typed in its place.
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
    // The control deletes this widget in its destructor, so control_ lives while the widget
    // paints.
    explicit TPaintWidget(TGraphicControl& Control) : control_(Control) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Font() also resolves ParentFont before the canvas copies it.
        TCanvas canvas(painter);
        canvas.Font.Assign(control_.Font());
        control_.Paint(canvas);
    }

private:
    TGraphicControl& control_;
};

TGraphicControl::TGraphicControl(TComponent* Owner) : TControl(Owner)
{
    SetWidget(new TPaintWidget(*this));
    // The event filter clicks a graphic control on the left button's release inside it;
    // ApplyPalette leaves its background to Paint.
    ClickOnMouseUp = true;
    PaintsBackground = true;
}

TCustomLabel::TCustomLabel(TComponent* Owner) : TGraphicControl(Owner)
{
    // The default size is refitted to the text at once by AutoSize.
    SetBounds(0, 0, 65, 17);
    SetAutoSize(true);
}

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

void TCustomLabel::SetLayout(TTextLayout Value)
{
    layout_ = Value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value)
{
    wordWrap_ = Value;
    AdjustSize();
    Invalidate();
}

int TCustomLabel::TextFlags() const
{
    static const int horizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    static const int vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // alignment_ indexes left, right and centre and layout_ top, centre and bottom;
    // TextShowMnemonic underlines the letter after '&'.
    return horizontal[alignment_] | vertical[layout_] | Qt::TextShowMnemonic | (wordWrap_ ? Qt::TextWordWrap : 0);
}

void TCustomLabel::AdjustSize()
{
    if (!AutoSize() || !Widget())
        return;
    const QFontMetrics metrics = Widget()->fontMetrics();
    const QString text = QString::fromStdString(Text());
    // A wrapped label measures its lines within its current width, at least 1.
    const int width = wordWrap_ ? std::max(Width(), 1) : QWIDGETSIZE_MAX;
    const QSize size = metrics.boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), TextFlags(), text).size();
    // A wrapped label keeps its width: the lines break there, and a narrower label would break
    // them anew (a later, longer text too).
    const int newWidth = wordWrap_ ? width : text.isEmpty() ? metrics.horizontalAdvance(' ') : size.width();
    // Right-justified labels keep their right edge: Left 100, Width 50 and a new width 30 give
    // Left 120.
    const int left = alignment_ == taRightJustify ? Left() + Width() - newWidth : Left();
    // An empty text still gets one space's width and one line's height, so the label stays
    // visible.
    SetBounds(left, Top(), newWidth, std::max(size.height(), metrics.height()));
}

void TCustomLabel::Paint(TCanvas& Canvas)
{
    // A transparent label, or one that follows its parent's colour, leaves the parent's background
    // showing.
    if (!transparent_ && !ParentColor()) {
        Canvas.Brush.Color = Color();
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(ClientRect());
    }
    QPainter& painter = Canvas.Painter();
    // The Disabled group holds the style's colour, since ApplyPalette sets only Active and
    // Inactive.
    painter.setPen(Widget()->palette().color(Enabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(Widget()->rect(), TextFlags(), QString::fromStdString(Text()));
}

bool FocusInTextField()
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // A combo box counts only when it can be edited.
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
           qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus);
}

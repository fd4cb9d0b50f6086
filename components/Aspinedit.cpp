/*
 * Provides the spin edit: a line edit with an up/down button pair that steps a numeric value.
 * TATimerSpeedButton is one arrow button that repeats its click on a timer while held.
 * TASpinButton stacks two of them, moves a focus rectangle between them and reports their clicks
 * as OnUpClick and OnDownClick. TASpinEdit embeds a TASpinButton in its frame, turns those clicks
 * into steps of Increment, limits the value to MinValue..MaxValue, and formats it with Digits
 * decimals. An event filter makes the line edit select all on focus and refuse clipboard changes
 * while editing is off.
 */
#include "Aspinedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "rtl/FloatText.h"
#include "rtl/Timer.h"
#include "ui/Dialogs.h"

namespace {

// The built-in glyphs: black triangles of 7, 5, 3 and 1 pixels in a 9 x 6 picture.
void LoadBuiltInGlyph(TATimerSpeedButton& Button, bool Up)
{
    QImage image(9, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int row = 0; row < 4; ++row) {
        // Row 0 of the up arrow is one pixel at x 4 and row 3 spans x 1..7. The rows go to y 1..4,
        // so y 0 and 5 stay empty, and the down arrow reverses the rows.
        const int half = Up ? row : 3 - row;
        for (int x = 4 - half; x <= 4 + half; ++x)
            image.setPixelColor(x, row + 1, Qt::black);
    }
    TBitmap glyph;
    glyph.SetImage(image);
    Button.SetGlyph(glyph);
}

// A picture with pixels and none of them see-through.
bool Opaque(const QImage& Image)
{
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (qAlpha(Image.pixel(x, y)) != 255)
                return false;
    // An image with no pixels never enters the loops, so the isNull test makes it count as not
    // opaque.
    return !Image.isNull();
}

// The rectangle (Right and Bottom outside it) dotted by inverting every other pixel, as the
// class library draws the focus.
void DrawFocusRect(QPainter& Painter, const QRect& Rect)
{
    Painter.save();
    // XOR with white inverts the pixels beneath, and only every other border pixel, by (x+y)
    // parity, is drawn.
    Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    Painter.setPen(Qt::white);
    for (int y = Rect.top(); y <= Rect.bottom(); ++y)
        for (int x = Rect.left(); x <= Rect.right(); ++x)
            if ((y == Rect.top() || y == Rect.bottom() || x == Rect.left() || x == Rect.right()) && (x + y) % 2 == 0)
                Painter.drawPoint(x, y);
    Painter.restore();
}

} // namespace

// The speed button's widget: a tool button that draws the focus rectangle over itself.
class TSpeedButtonWidget : public QToolButton {
public:
    explicit TSpeedButtonWidget(const TATimerSpeedButton& Button) : button_(Button) { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        QToolButton::paintEvent(Event);
        // The rectangle is drawn only while the button's state holds tbFocusRect.
        if (!button_.TimeBtnState().count(tbFocusRect))
            return;
        QPainter painter(this);
        const int shift = isDown() ? 1 : 0;
        // The rectangle sits 3 pixels inside the edge and moves one pixel with the pressed look.
        DrawFocusRect(painter, rect().adjusted(3, 3, -3, -3).translated(shift, shift));
    }

private:
    const TATimerSpeedButton& button_;
};

TATimerSpeedButton::TATimerSpeedButton(TComponent* Owner) : TControl(Owner)
{
    auto* button = new TSpeedButtonWidget(*this);
    SetWidget(button);
    // Each Qt click goes through Click, so OnClick handlers fire for mouse and key alike.
    QObject::connect(button, &QToolButton::clicked, [this] { Click(); });
}

TATimerSpeedButton::~TATimerSpeedButton() = default;

QToolButton* TATimerSpeedButton::Button() const { return static_cast<QToolButton*>(Widget()); }

bool TATimerSpeedButton::Down() const { return Button()->isDown(); }

void TATimerSpeedButton::SetTimeBtnState(const TATimeBtnState& Value)
{
    // An unchanged state causes no repaint.
    if (Value == state_)
        return;
    state_ = Value;
    Invalidate();
}

void TATimerSpeedButton::SetGlyph(const TBitmap& Value)
{
    glyph_.Assign(Value);
    QImage image = glyph_.Image().convertToFormat(QImage::Format_ARGB32);
    // In a fully opaque glyph, the bottom-left pixel's colour is taken as background. Every pixel
    // of that colour becomes transparent; glyphs that already have alpha are left as they are.
    if (Opaque(image)) {
        const QRgb see = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == see)
                    image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    QIcon icon;
    if (!image.isNull()) {
        icon.addPixmap(QPixmap::fromImage(image));
        // The disabled icon comes from a greyed copy, so a disabled button draws its glyph dimmed.
        icon.addPixmap(QPixmap::fromImage(GreyedCopy(image)), QIcon::Disabled);
    }
    Button()->setIcon(icon);
    Button()->setIconSize(image.size());
}

void TATimerSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TControl::MouseDown(Button, Shift, X, Y);
    if (!state_.count(tbAllowTimer))
        return;
    // The timer is created on the first press and reused afterwards.
    if (!repeatTimer_) {
        repeatTimer_ = std::make_unique<TTimer>(nullptr);
        repeatTimer_->OnTimer = [this](TObject*) { TimerExpired(); };
    }
    // Disabling and enabling restarts the wait, so each press waits 2500 before its first repeat.
    // TimerExpired then shortens the interval to 1000 and clicks only while the button is still
    // down.
    repeatTimer_->SetEnabled(false);
    repeatTimer_->SetInterval(2500);
    repeatTimer_->SetEnabled(true);
}

void TATimerSpeedButton::TimerExpired()
{
    repeatTimer_->SetInterval(1000);
    if (Down())
        Click();
}

void TATimerSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TControl::MouseUp(Button, Shift, X, Y);
    // Releasing stops repeating, and the next press sets the long first wait again.
    if (repeatTimer_)
        repeatTimer_->SetEnabled(false);
}

// The spin button's widget: the focused button shows the focus rectangle while the window
// system's focus is here.
class TSpinButtonWidget : public QWidget {
public:
    // The raw pointer is cleared by Forget from the spin button's destructor, so focus events
    // arriving after it are ignored.
    explicit TSpinButtonWidget(TASpinButton& Button) : button_(&Button) {}
    // The spin button goes before its widget.
    void Forget() { button_ = nullptr; }

protected:
    void focusInEvent(QFocusEvent* Event) override
    {
        QWidget::focusInEvent(Event);
        if (button_)
            button_->ShowFocusRect(true);
    }
    void focusOutEvent(QFocusEvent* Event) override
    {
        QWidget::focusOutEvent(Event);
        if (button_)
            button_->ShowFocusRect(false);
    }

private:
    TASpinButton* button_;
};

TASpinButton::TASpinButton(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new TSpinButtonWidget(*this));
    up_ = new TATimerSpeedButton(this);
    down_ = new TATimerSpeedButton(this);
    // The focus rectangle starts on the up button.
    focusedButton_ = up_;
    for (TATimerSpeedButton* button : {up_, down_}) {
        button->SetTimeBtnState({tbAllowTimer});
        button->SetParent(this);
        LoadBuiltInGlyph(*button, button == up_);
        // Left presses on either button route focus through BtnMouseDown, and both buttons repeat
        // while held.
        button->OnMouseDown = [this, button](TObject*, TMouseButton MouseButton, TShiftState, int, int) {
            BtnMouseDown(button, MouseButton);
        };
    }
    up_->OnClick = [this](TObject*) {
        if (OnUpClick)
            OnUpClick(this);
    };
    down_->OnClick = [this](TObject*) {
        if (OnDownClick)
            OnDownClick(this);
    };
    SetBounds(0, 0, 20, 25);
}

TASpinButton::~TASpinButton()
{
    if (auto* widget = static_cast<TSpinButtonWidget*>(Widget()))
        widget->Forget();
}

void TASpinButton::SetBounds(int Left, int Top, int Width, int Height)
{
    // Width is at least 15. With height 25, up gets 12 rows and down starts at row 11 with height
    // 14, overlapping up by one row.
    Width = std::max(Width, 15);
    TWinControl::SetBounds(Left, Top, Width, Height);
    up_->SetBounds(0, 0, Width, Height / 2);
    down_->SetBounds(0, up_->Height() - 1, Width, Height - up_->Height() + 1);
}

void TASpinButton::SetFocusControl(TWinControl* Value)
{
    focusControl_ = Value;
    focusWidget_ = Value ? Value->Widget() : nullptr;
}

void TASpinButton::SetUpGlyph(const TBitmap* Value)
{
    if (Value)
        up_->SetGlyph(*Value);
    else
        LoadBuiltInGlyph(*up_, true);
}

void TASpinButton::SetDownGlyph(const TBitmap* Value)
{
    if (Value)
        down_->SetGlyph(*Value);
    else
        LoadBuiltInGlyph(*down_, false);
}

void TASpinButton::BtnMouseDown(TATimerSpeedButton* Button, TMouseButton MouseButton)
{
    // Only the left button moves focus: it goes to FocusControl when that can take it, otherwise
    // to the spin button itself if it is a tab stop.
    if (MouseButton != mbLeft)
        return;
    SetFocusBtn(Button);
    TWinControl* target = FocusControl();
    if (target && target->TabStop() && target->CanFocus() && !target->Focused())
        target->SetFocus();
    else if (TabStop() && !Focused() && CanFocus())
        SetFocus();
}

void TASpinButton::SetFocusBtn(TATimerSpeedButton* Button)
{
    // Without the ability to take focus the rectangle never moves. When it does move, it is erased
    // from the old button and shown on the new one only while focused.
    if (!TabStop() || !CanFocus() || Button == focusedButton_)
        return;
    ShowFocusRect(false);
    focusedButton_ = Button;
    if (Focused())
        ShowFocusRect(true);
}

void TASpinButton::ShowFocusRect(bool Show)
{
    TATimeBtnState state = focusedButton_->TimeBtnState();
    if (Show)
        state.insert(tbFocusRect);
    else
        state.erase(tbFocusRect);
    focusedButton_->SetTimeBtnState(state);
}

void TASpinButton::KeyDown(WORD& Key, TShiftState Shift)
{
    // Up and Down move the rectangle to their button and click it, and Space clicks whichever
    // button has it. The key is then passed on.
    switch (Key) {
    case VK_UP:
        SetFocusBtn(up_);
        up_->Click();
        break;
    case VK_DOWN:
        SetFocusBtn(down_);
        down_->Click();
        break;
    case VK_SPACE: focusedButton_->Click(); break;
    default: break;
    }
    TWinControl::KeyDown(Key, Shift);
}

// What the class library's edit does that Qt's line edit would do otherwise: selecting all on
// entering, and refusing the clipboard while the text may not be edited.
class TSpinEditFilter : public QObject {
public:
    TSpinEditFilter(TASpinEdit& Edit, QObject* Parent) : QObject(Parent), edit_(Edit) {}

    bool eventFilter(QObject*, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress: {
            const auto& key = *static_cast<QKeyEvent*>(Event);
            // Returning true swallows paste and cut keys only while the text may not be edited.
            return (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut)) && !Editable();
        }
        case QEvent::FocusIn:
            if (edit_.AutoSelect && static_cast<QFocusEvent*>(Event)->reason() != Qt::MouseFocusReason)
                QMetaObject::invokeMethod(edit_.Edit(), &QLineEdit::selectAll, Qt::QueuedConnection);
            return false;
        case QEvent::ContextMenu: return !Editable();
        case QEvent::MouseButtonRelease: // the X selection's paste
            return static_cast<QMouseEvent*>(Event)->button() == Qt::MiddleButton && !Editable();
        default: return false;
        }
    }

private:
    bool Editable() const { return edit_.EditorEnabled && !edit_.ReadOnly(); }

    TASpinEdit& edit_;
};

// The button is a 15 x 17 child with this edit as its focus control, so clicking an arrow focuses
// the edit.
TASpinEdit::TASpinEdit(TComponent* Owner) : TEdit(Owner)
{
    button_ = new TASpinButton(this);
    button_->SetBounds(0, 0, 15, 17);
    button_->SetParent(this);
    button_->SetFocusControl(this);
    button_->OnUpClick = [this](TObject* Sender) { UpClick(Sender); };
    button_->OnDownClick = [this](TObject* Sender) { DownClick(Sender); };
    Edit()->installEventFilter(new TSpinEditFilter(*this, Edit()));
    SetText("0");
    // Bounds are set again now that button_ exists, because SetBounds does not place the button
    // while it is null.
    SetBounds(Left(), Top(), Width(), Height());
}

double TASpinEdit::CheckValue(double Value) const
{
    // Equal limits mean no limit. With MinValue 0 and MaxValue 10, 12 becomes 10 and -3 becomes 0.
    if (MaxValue == MinValue)
        return Value;
    if (Value < MinValue)
        return MinValue;
    return Value > MaxValue ? MaxValue : Value;
}

double TASpinEdit::Value()
{
    double value;
    // Text that is not a number is replaced by MinValue, which is also the result.
    if (TryStrToFloat(Text(), value))
        return value;
    SetValue(MinValue);
    return MinValue;
}

void TASpinEdit::SetValue(double Value)
{
    // Digits 2 gives the pattern "0.00" and Digits 0 gives "0". If formatting throws, the clamped
    // MinValue is formatted instead.
    const std::string pattern = Digits > 0 ? "0." + std::string(static_cast<size_t>(Digits), '0') : "0";
    std::string text;
    try {
        text = FormatFloat(pattern, CheckValue(Value));
    } catch (const std::exception&) {
        text = FormatFloat(pattern, CheckValue(MinValue));
    }
    SetText(text);
}

void TASpinEdit::UpClick(TObject*)
{
    // A read-only edit beeps instead of stepping.
    if (ReadOnly())
        MessageBeep(0);
    else
        SetValue(Value() + Increment);
}

void TASpinEdit::DownClick(TObject*)
{
    if (ReadOnly())
        MessageBeep(0);
    else
        SetValue(Value() - Increment);
}

bool TASpinEdit::IsValidChar(char Key) const
{
    const auto code = static_cast<unsigned char>(Key);
    // Enter (13) is rejected, while other control characters pass.
    bool valid = Key == DecimalSeparator() || Key == '+' || Key == '-' || (Key >= '0' && Key <= '9') ||
                 (code < 32 && code != 13);
    // With EditorEnabled off, printable characters and backspace (8) are rejected too: '5' and 8
    // fail, but control characters still pass.
    if (valid && !EditorEnabled && (code >= 32 || code == 8))
        valid = false;
    return valid;
}

void TASpinEdit::KeyDown(WORD& Key, TShiftState Shift)
{
    // The arrows step the value before the key reaches the edit.
    if (Key == VK_UP)
        UpClick(this);
    else if (Key == VK_DOWN)
        DownClick(this);
    TEdit::KeyDown(Key, Shift);
}

void TASpinEdit::KeyPress(char32_t& Key)
{
    // Characters above ASCII and characters IsValidChar rejects become 0 with a beep, and a zeroed
    // key is never passed on.
    if (Key > 0x7F || !IsValidChar(static_cast<char>(Key))) {
        Key = 0;
        MessageBeep(0);
    }
    if (Key != 0)
        TEdit::KeyPress(Key);
}

void TASpinEdit::DoExit()
{
    // On leaving, a value outside the limits is rewritten clamped. Non-numeric text has already
    // become MinValue through Value.
    const double value = Value();
    if (CheckValue(value) != value)
        SetValue(value);
    TEdit::DoExit();
}

int TASpinEdit::MinHeight() const
{
    const int text = QFontMetrics(Widget()->font()).height();
    const int system = QFontMetrics(QApplication::font()).height();
    // For a font height of 16 in both: 16 + 4 + 4 + 2 = 26.
    return text + std::min(system, text) / 4 + 4 * 1 + 2;
}

// The button sits in the client area inside the edit's frame, at its top right with a pixel to
// spare at the right and the bottom: the class library's (width - button width - 5, 0) with
// height - 5 inside the two pixels of a 3-D edge on each side.
void TASpinEdit::SetBounds(int Left, int Top, int Width, int Height)
{
    TEdit::SetBounds(Left, Top, Width, std::max(Height, MinHeight()));
    if (!button_)
        return;
    // With frame 2, width 100, height 26 and button width 15, the client area is 96 x 22 and the
    // button goes to x 82, y 2 with height 21.
    const int frame = Edit()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Edit());
    const int clientWidth = this->Width() - 2 * frame;
    const int clientHeight = this->Height() - 2 * frame;
    button_->SetBounds(frame + clientWidth - button_->Width() - 1, frame, button_->Width(), clientHeight - 1);
    // The right text margin of button width + 2 keeps typed text from running under the button.
    Edit()->setTextMargins(0, 0, button_->Width() + 2, 0);
}

#include "Aspinedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "rtl/FloatText.h"
#include "rtl/Timer.h"
#include "ui/Dialogs.h"

namespace {

// The built-in glyphs: black triangles of 7, 5, 3 and 1 pixels in a 9 x 6 picture.
QIcon Glyph(bool Up)
{
    QImage image(9, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int row = 0; row < 4; ++row) {
        const int half = Up ? row : 3 - row;
        for (int x = 4 - half; x <= 4 + half; ++x)
            image.setPixelColor(x, row + 1, Qt::black);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

TATimerSpeedButton::TATimerSpeedButton(TComponent* Owner) : TControl(Owner)
{
    auto* button = new QToolButton;
    button->setFocusPolicy(Qt::NoFocus);
    SetWidget(button);
    QObject::connect(button, &QToolButton::pressed, [this] { MouseDown(); });
    QObject::connect(button, &QToolButton::released, [this] { MouseUp(); });
    QObject::connect(button, &QToolButton::clicked, [this] { Click(); });
}

TATimerSpeedButton::~TATimerSpeedButton() = default;

QToolButton* TATimerSpeedButton::Button() const { return static_cast<QToolButton*>(Widget()); }

bool TATimerSpeedButton::Down() const { return Button()->isDown(); }

void TATimerSpeedButton::MouseDown()
{
    if (!AllowRepeat)
        return;
    if (!repeatTimer_) {
        repeatTimer_ = std::make_unique<TTimer>(nullptr);
        repeatTimer_->OnTimer = [this](TObject*) { TimerExpired(); };
    }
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

void TATimerSpeedButton::MouseUp()
{
    if (repeatTimer_)
        repeatTimer_->SetEnabled(false);
}

TASpinButton::TASpinButton(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new QWidget);
    up_ = new TATimerSpeedButton(this);
    down_ = new TATimerSpeedButton(this);
    for (TATimerSpeedButton* button : {up_, down_}) {
        button->AllowRepeat = true;
        button->SetParent(this);
        static_cast<QToolButton*>(button->Widget())->setIcon(Glyph(button == up_));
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

void TASpinButton::SetBounds(int Left, int Top, int Width, int Height)
{
    Width = std::max(Width, 15);
    TWinControl::SetBounds(Left, Top, Width, Height);
    up_->SetBounds(0, 0, Width, Height / 2);
    down_->SetBounds(0, up_->Height() - 1, Width, Height - up_->Height() + 1);
}

// The keys, the focus and the clipboard of the spin edit's line edit.
class TSpinEditFilter : public QObject {
public:
    TSpinEditFilter(TASpinEdit& Edit, QObject* Parent) : QObject(Parent), edit_(Edit) {}

    bool eventFilter(QObject*, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress: return KeyPress(*static_cast<QKeyEvent*>(Event));
        case QEvent::FocusIn:
            if (edit_.AutoSelect && static_cast<QFocusEvent*>(Event)->reason() != Qt::MouseFocusReason)
                QMetaObject::invokeMethod(edit_.Edit(), &QLineEdit::selectAll, Qt::QueuedConnection);
            return false;
        case QEvent::FocusOut: {
            const double value = edit_.Value();
            if (edit_.CheckValue(value) != value)
                edit_.SetValue(value);
            return false;
        }
        case QEvent::ContextMenu: return !Editable();
        case QEvent::MouseButtonRelease: // the X selection's paste
            return static_cast<QMouseEvent*>(Event)->button() == Qt::MiddleButton && !Editable();
        default: return false;
        }
    }

private:
    bool Editable() const { return edit_.EditorEnabled && !edit_.ReadOnly(); }

    bool KeyPress(QKeyEvent& Key)
    {
        if (Key.key() == Qt::Key_Up)
            edit_.UpClick(&edit_);
        else if (Key.key() == Qt::Key_Down)
            edit_.DownClick(&edit_);
        if (Key.matches(QKeySequence::Paste) || Key.matches(QKeySequence::Cut))
            return !Editable();
        const QString text = Key.text();
        if (text.size() != 1)
            return false;
        const char16_t code = text[0].unicode();
        if (code > 0x7F || !edit_.IsValidChar(static_cast<char>(code))) {
            MessageBeep(0);
            return true;
        }
        return false;
    }

    TASpinEdit& edit_;
};

TASpinEdit::TASpinEdit(TComponent* Owner) : TEdit(Owner)
{
    button_ = new TASpinButton(this);
    button_->SetBounds(0, 0, 15, 17);
    button_->SetParent(this);
    button_->OnUpClick = [this](TObject* Sender) { UpClick(Sender); };
    button_->OnDownClick = [this](TObject* Sender) { DownClick(Sender); };
    Edit()->installEventFilter(new TSpinEditFilter(*this, Edit()));
    SetText("0");
    SetBounds(Left(), Top(), Width(), Height());
}

double TASpinEdit::CheckValue(double Value) const
{
    if (MaxValue == MinValue)
        return Value;
    if (Value < MinValue)
        return MinValue;
    return Value > MaxValue ? MaxValue : Value;
}

double TASpinEdit::Value()
{
    double value;
    if (TryStrToFloat(Text(), value))
        return value;
    SetValue(MinValue);
    return MinValue;
}

void TASpinEdit::SetValue(double Value)
{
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
    bool valid = Key == DecimalSeparator() || Key == '+' || Key == '-' || (Key >= '0' && Key <= '9') ||
                 (code < 32 && code != 13);
    if (valid && !EditorEnabled && (code >= 32 || code == 8))
        valid = false;
    return valid;
}

int TASpinEdit::MinHeight() const
{
    const int text = QFontMetrics(Widget()->font()).height();
    const int system = QFontMetrics(QApplication::font()).height();
    return text + std::min(system, text) / 4 + 4 * 1 + 2;
}

void TASpinEdit::SetBounds(int Left, int Top, int Width, int Height)
{
    TEdit::SetBounds(Left, Top, Width, std::max(Height, MinHeight()));
    if (!button_)
        return;
    button_->SetBounds(this->Width() - button_->Width() - 2, 1, button_->Width(), this->Height() - 2);
    Edit()->setTextMargins(0, 0, button_->Width() + 2, 0);
}
